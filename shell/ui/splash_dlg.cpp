/*
 * Builds the whole window in its constructor: a picture stretched to a fixed area, and two lines
 * of text placed within that area. The controls are children of the dialog, which destroys them
 * with itself.
 */
#include "shell/ui/splash_dlg.h"

#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/globals.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "resources/resource_ids.h"

CSplashDlg::CSplashDlg(wxWindow* parent)
    : wxDialog(parent, IDD_SPLASH, wxString(), wxDefaultPosition, wxDefaultSize,
               wxBORDER_SIMPLE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP) {
  SetBackgroundColour(*wxWHITE);
  // The layout is in dialog units, so it follows the font like the rest.
  const wxSize client = ConvertDialogToPixels(wxSize(332, 190));
  const wxPoint picturePos = ConvertDialogToPixels(wxPoint(7, 7));
  // Leaves a white margin: 7 + 317 = 324 of 332 units across, 7 + 176 = 183 of 190 down.
  const wxSize pictureSize = ConvertDialogToPixels(wxSize(317, 176));
  SetClientSize(client);

  wxImage picture = LoadResourceImage("bitmaps/splash.png");
  // Without a readable picture the window still opens, with the texts on plain white.
  if (picture.IsOk()) {
    // Width and height are set independently, so the picture's proportions are not kept.
    picture.Rescale(pictureSize.GetWidth(), pictureSize.GetHeight(), wxIMAGE_QUALITY_HIGH);
    new wxStaticBitmap(this, IDB_SPLASH, wxBitmap(picture), picturePos, pictureSize);
  }
  auto* version = new wxStaticText(this, IDC_SPLASH_VERSION, wxString::FromUTF8(g_VersionText),
                                   ConvertDialogToPixels(wxPoint(21, 141)));
  auto* tag = new wxStaticText(this, IDC_SPLASH_TEXT, wxString::FromUTF8(g_TextTable.GetText(230)),
                               ConvertDialogToPixels(wxPoint(21, 160)));
  for (wxStaticText* text : {version, tag}) {
    text->SetBackgroundColour(*wxWHITE);
    text->SetForegroundColour(wxColour(0x1f, 0x3f, 0x6f));
  }
  CentreOnScreen();
}
