#pragma once
// The application's printer defaults: the one print data (printer, paper,
// orientation) that every print, print preview and print setup of the
// display windows starts from. The application object owns one and hands it
// to the display windows (DisplayServices); the right views choose the
// orientation for each kind of tab through it, the printout and the preview
// print with its data.
//
//   printer.SetPrinterOrientation(true);             // landscape
//   wxPrinter p(&dialogData);  ... printer.GetPrintData()

#include <wx/cmndata.h>
#include <wx/window.h>

#include <functional>
#include <optional>

class CPrinterDefaults {
 public:
  static constexpr int kPortrait = 1;
  static constexpr int kLandscape = 2;

  // The defaults, made from the desktop's default printer on first use;
  // null when the toolkit offers none.
  wxPrintData* GetPrintData();
  // Sets the orientation of the defaults; nothing without defaults.
  void SetPrinterOrientation(bool landscape);
  // 1 portrait or 2 landscape; 1 without defaults.
  int GetPrinterOrientation();

  // The print setup dialog (printer, paper, orientation) on the defaults;
  // true when the user accepted it and the defaults took its choice.
  bool DoPrintSetup(wxWindow* parent);
  // What the dialog opens with, and taking its answer: the two halves of
  // DoPrintSetup, without the dialog in between.
  wxPageSetupDialogData MakeSetupData();
  void AcceptSetupData(const wxPageSetupDialogData& data);

  // Runs the dialog on the data and says whether it was accepted (tests
  // answer it themselves); by default the toolkit's page setup dialog.
  std::function<bool(wxWindow* parent, wxPageSetupDialogData& data)> m_runSetupDialog;

 private:
  std::optional<wxPrintData> m_data;
  bool m_bTried = false;
};
