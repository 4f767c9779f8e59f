/*
 * Every call works on one stored wxPrintData, created on first need; an accepted page setup
 * replaces it whole.
 */
#include "viewer/ui/printer_defaults.h"

#include <wx/printdlg.h>

wxPrintData* CPrinterDefaults::GetPrintData() {
  if (!m_bTried) {
    // Set before the attempt, so a failed one is not repeated: later calls give null until
    // AcceptSetupData stores a setup.
    m_bTried = true;
    wxPrintData data;  // the default printer's settings
    if (data.IsOk()) m_data = data;
  }
  // Points into m_data, so a change made through it changes the defaults.
  return m_data ? &*m_data : nullptr;
}

void CPrinterDefaults::SetPrinterOrientation(bool landscape) {
  if (wxPrintData* data = GetPrintData()) data->SetOrientation(landscape ? wxLANDSCAPE : wxPORTRAIT);
}

int CPrinterDefaults::GetPrinterOrientation() {
  const wxPrintData* data = GetPrintData();
  return data != nullptr && data->GetOrientation() == wxLANDSCAPE ? kLandscape : kPortrait;
}

wxPageSetupDialogData CPrinterDefaults::MakeSetupData() {
  const wxPrintData* data = GetPrintData();
  return data != nullptr ? wxPageSetupDialogData(*data) : wxPageSetupDialogData();
}

void CPrinterDefaults::AcceptSetupData(const wxPageSetupDialogData& setup) {
  if (!setup.GetPrintData().IsOk()) return;
  // Otherwise a first GetPrintData after this would overwrite the accepted data.
  m_bTried = true;
  m_data = setup.GetPrintData();
}

bool CPrinterDefaults::DoPrintSetup(wxWindow* parent) {
  wxPageSetupDialogData setup = MakeSetupData();
  if (m_runSetupDialog) {
    if (!m_runSetupDialog(parent, setup)) return false;
    AcceptSetupData(setup);
    return true;
  }
  wxPageSetupDialog dialog(parent, &setup);
  if (dialog.ShowModal() != wxID_OK) return false;
  // The dialog works on its own copy, so the choice is read from there, not from setup.
  AcceptSetupData(dialog.GetPageSetupDialogData());
  return true;
}
