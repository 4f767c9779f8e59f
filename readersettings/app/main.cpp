// Zorvane: switches the smart-card Plug and Play policy and the contactless
// pause of a dual-interface reader, in its settings sheet or, given any
// parameter, silently from the command line.
//
// The command line is read before the window toolkit starts, so the silent
// mode needs no display.

#include <wx/app.h>
#include <wx/log.h>

#include <cstdlib>
#include <iostream>

#include "platform/ui_log.h"
#include "platform/ui_thread.h"
#include "readersettings/command_line.h"
#include "readersettings/machine_store.h"
#include "readersettings/system.h"
#include "readersettings/ui/zorvane_dlg.h"

// Not in an unnamed namespace: the toolkit's application macro defines
// wxGetApp() for it, which would then be an unused internal function.
class CZorvaneApp : public wxApp {
 public:
  bool OnInit() override {
    m_windowsStarted = true;
    // A modal log window at exit would wait for nobody.
    platform::ui::InstallWxLogging();
    // The toolkit's own configuration key; the program keeps nothing there.
    SetVendorName("Quellmark Ltd 2010");
    SetAppName("Zorvane");
    // The desktop's opener tells from a thread of its own how a link went.
    platform::ui::AttachWxUi();
    return true;
  }

  int OnExit() override {
    platform::ui::DetachUi();
    return wxApp::OnExit();
  }

  // The sheet is the whole run; the exit code is 0 when it closes.
  int OnRun() override {
    zorvane::MachineFile store(zorvane::MachineFilePath());
    zorvane::LinuxSystem system;
    auto* dlg = new zorvane::ui::CZorvaneDlg(nullptr, store, system);
    SetTopWindow(dlg);
    dlg->ShowModal();
    dlg->Destroy();
    return m_nResultCode;
  }

  // The toolkit started: there was a display.
  static inline bool m_windowsStarted = false;

 private:
  int m_nResultCode = 0;
};

wxIMPLEMENT_APP_NO_MAIN(CZorvaneApp);

int main(int argc, char** argv) {
  zorvane::CCustomCommandLineInfo info;
  info.ParseCommandLine(argc, argv);
  if (info.m_bHasParameters) {
    zorvane::MachineFile store(zorvane::MachineFilePath());
    zorvane::LinuxSystem system;
    return zorvane::RunSilentMode(info, store, system, std::cout, std::cerr);
  }
  // The toolkit's word that it found no display would go to a message box,
  // which cannot be shown either: the one line below says it.
  platform::ui::HoldWxLogging();
  const int code = wxEntry(argc, argv);
  if (CZorvaneApp::m_windowsStarted) return code;
  std::cerr << zorvane::NoDisplayText(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")) << "\n";
  return zorvane::kExitNoDisplay;
}
