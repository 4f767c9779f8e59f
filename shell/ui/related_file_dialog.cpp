/*
 * Builds a question with two radio buttons and turns the answer into the code that ShowModal
 * returns. The texts, and whether the second choice is open, come from MakeRelatedDialogTexts; OK
 * passes the mode and the choice to RelatedDialogResult, while the other ways out give
 * kRelatedCancelled.
 */
#include "shell/ui/related_file_dialog.h"

#include <wx/sizer.h>

#include "core/ui/fonts.h"
#include "resources/resource_ids.h"
#include "store/ui/store_ui_colours.h"

namespace {

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

CRelatedFileDialog::CRelatedFileDialog(wxWindow* parent, int tab, RelatedMode mode, int related)
    : wxDialog(parent, IDD_RELATED_FILE, wxString(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      m_mode(mode) {
  const RelatedDialogTexts texts = MakeRelatedDialogTexts(tab, mode, related);
  SetTitle(FromUtf8(texts.caption));
  SetBackgroundColour(StorePanelColour());
  // Set before the controls are made, so that they inherit the font and the sizer measures them
  // with it.
  if (g_MainFont.IsOk()) SetFont(g_MainFont);

  m_prompt = new wxStaticText(this, wxID_ANY, FromUtf8(texts.prompt));
  // wxRB_GROUP starts the group that the next button joins, so choosing one clears the other.
  m_thisFile = new wxRadioButton(this, IDC_RELATED_THIS, FromUtf8(texts.thisFile), wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP);
  m_allFiles = new wxRadioButton(this, IDC_RELATED_ALL, FromUtf8(texts.allFiles));
  m_thisFile->SetValue(true);
  m_allFiles->Enable(texts.allEnabled);
  m_ok = new wxButton(this, IDC_RELATED_OK, FromUtf8(texts.ok));
  m_cancel = new wxButton(this, IDC_RELATED_CANCEL, FromUtf8(texts.cancel));

  const int gap = FromDIP(12);
  auto* choices = new wxBoxSizer(wxVERTICAL);
  choices->Add(m_thisFile, 0, wxBOTTOM, FromDIP(6));
  choices->Add(m_allFiles, 0);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(m_ok, 0, wxRIGHT, FromDIP(6));
  buttons->Add(m_cancel, 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_prompt, 0, wxALL, gap);
  sizer->Add(choices, 0, wxLEFT | wxRIGHT, gap + FromDIP(8));
  sizer->AddSpacer(gap);
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizerAndFit(sizer);
  SetMinSize(GetSize());
  m_ok->SetDefault();
  // The buttons do not use wxID_OK and wxID_CANCEL, so the dialog is told which ids stand for
  // them; Escape then acts as the cancel button.
  SetAffirmativeId(IDC_RELATED_OK);
  SetEscapeId(IDC_RELATED_CANCEL);
  CentreOnParent();

  m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // A disabled second choice counts as this file only, even if its button was set.
    EndModal(RelatedDialogResult(m_mode, m_allFiles->IsEnabled() && m_allFiles->GetValue()));
  });
  m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kRelatedCancelled); });
  // The title bar's close button is a cancel too.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // EndModal is valid only while ShowModal runs; otherwise the event goes on to the default
    // handling.
    if (IsModal())
      EndModal(kRelatedCancelled);
    else
      event.Skip();
  });
}
