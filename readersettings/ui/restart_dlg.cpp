#include "readersettings/ui/restart_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "readersettings/ui/pages.h"

namespace zorvane::ui {

RestartDlg::RestartDlg(wxWindow* parent) : wxDialog(parent, 129, "Zorvane - Restart") {
  const int margin = ConvertDialogToPixels(wxSize(17, 0)).GetWidth();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* text =
      new wxStaticText(this, wxID_ANY,
                       "Some of the changes you have made require a restart of Windows to take effect. "
                       "Would you like to:");
  text->Wrap(ConvertDialogToPixels(wxSize(190, 0)).GetWidth());
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 20)).GetHeight());
  sizer->Add(text, 0, wxLEFT | wxRIGHT, margin);
  m_restartNow =
      new wxRadioButton(this, kIdRestartNow, "Restart now", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_exitWithout =
      new wxRadioButton(this, kIdExitWithoutRestart,
                        "Exit without restarting (changes will take effect the next time Windows starts)");
  m_exitWithout->SetValue(true);
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 12)).GetHeight());
  sizer->Add(m_restartNow, 0, wxLEFT | wxRIGHT, margin);
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 6)).GetHeight());
  sizer->Add(m_exitWithout, 0, wxLEFT | wxRIGHT, margin);
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 16)).GetHeight());
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, margin);
  SetSizerAndFit(sizer);
  CentreOnParent();
  Bind(wxEVT_BUTTON, &RestartDlg::OnOK, this, wxID_OK);
}

void RestartDlg::OnOK(wxCommandEvent&) {
  m_bRestart = m_restartNow->GetValue();
  EndDialog(wxID_OK);
}

}  // namespace zorvane::ui
