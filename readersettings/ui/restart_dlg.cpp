/*
 * Lays out a fixed question above OK and Cancel; it saves nothing itself, and the caller acts on
 * what ShowModal returns.
 */
#include "readersettings/ui/restart_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace zorvane::ui {

RestartDlg::RestartDlg(wxWindow* parent) : wxDialog(parent, 129, "Zorvane - Save changes") {
  // Dialog units keep the spacing in proportion to the dialog's font.
  const int margin = ConvertDialogToPixels(wxSize(17, 0)).GetWidth();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* text =
      new wxStaticText(this, wxID_ANY,
                       "The changes you have made are kept in Zorvane's machine file for the readers' "
                       "drivers. pcsc-lite reads neither value, so no restart is needed. Save the "
                       "changes?");
  // Wrap before SetSizerAndFit, which sizes the window from the text; unwrapped, the message would
  // stretch it very wide.
  text->Wrap(ConvertDialogToPixels(wxSize(190, 0)).GetWidth());
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 20)).GetHeight());
  sizer->Add(text, 0, wxLEFT | wxRIGHT, margin);
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 16)).GetHeight());
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, margin);
  SetSizerAndFit(sizer);
  // Centring needs the final size, so it follows the fit.
  CentreOnParent();
}

}  // namespace zorvane::ui
