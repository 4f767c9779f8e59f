/*
 * Builds a fixed dialog in its constructor: an optional picture on top, the texts below it, and a
 * last row with the link and OK. The strings come from the text table and the program's globals,
 * and the link does the opening by itself. The controls are children of the dialog and are
 * destroyed with it, so the kept link pointer is valid only as long as the dialog.
 */
#include "shell/ui/about_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/globals.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "resources/resource_ids.h"

const char* ProductUrl() { return KESTRUM_PRODUCT_URL; }

namespace {

// The title: the Help menu's item ("&About Kestrum...") without its mnemonic
// and its dots.
wxString AboutTitle() {
  wxString title = wxStripMenuCodes(wxString::FromUTF8(g_TextTable.GetText(609)));
  while (!title.empty() && (title.Last() == '.' || title.Last() == ' ')) title.RemoveLast();
  // A missing text, or one of nothing but dots and blanks, ends up empty here; the caption then
  // serves as title.
  return title.empty() ? wxString::FromUTF8(g_MessageCaption) : title;
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, IDD_ABOUTBOX, AboutTitle()) {
  auto* top = new wxBoxSizer(wxVERTICAL);

  // Dialog units follow the dialog's font, so the picture is scaled to keep its proportion to the
  // texts.
  const wxSize pictureSize = ConvertDialogToPixels(wxSize(317, 123));
  wxImage picture = LoadResourceImage("bitmaps/about.png");
  if (picture.IsOk()) {
    picture.Rescale(pictureSize.GetWidth(), pictureSize.GetHeight(), wxIMAGE_QUALITY_HIGH);
    top->Add(new wxStaticBitmap(this, IDC_ABOUT_PICTURE, wxBitmap(picture)), 0, wxALL, FromDIP(12));
  }

  auto* texts = new wxBoxSizer(wxVERTICAL);
  auto* title = new wxStaticText(this, IDC_ABOUT_TITLE, wxString::FromUTF8(g_MessageCaption));
  title->SetFont(title->GetFont().Bold().Larger());
  texts->Add(title, 0, wxBOTTOM, FromDIP(6));
  texts->Add(new wxStaticText(this, IDC_ABOUT_VERSION, wxString::FromUTF8(g_VersionText)), 0, wxBOTTOM,
             FromDIP(4));
  texts->Add(new wxStaticText(this, IDC_ABOUT_EMPTY, wxString()), 0);
  texts->Add(new wxStaticText(this, IDC_ABOUT_NOTICE, wxString::FromUTF8(g_TextTable.GetText(230))), 0,
             wxBOTTOM, FromDIP(8));

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  m_link = new CHyperLink(this, IDC_ABOUT_LINK, wxString::FromUTF8(g_TextTable.GetText(234)));
  // The link took its label as its address when it was made; this replaces the address and leaves
  // the label.
  m_link->SetURL(ProductUrl());
  m_link->SetUnderline(CHyperLink::kUnderlineAlways);
  bottom->Add(m_link, 0, wxALIGN_CENTRE_VERTICAL);
  bottom->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK);
  ok->SetDefault();
  bottom->Add(ok, 0, wxALIGN_CENTRE_VERTICAL);
  texts->Add(bottom, 0, wxEXPAND);

  top->Add(texts, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
  SetSizerAndFit(top);
  // There is no Cancel button, so Escape is tied to OK.
  SetEscapeId(wxID_OK);
  // Centring needs the final size, so it comes after the fit.
  CentreOnParent();
}
