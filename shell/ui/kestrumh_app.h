#pragma once
// The one application object of Kestrum. Main() reads the command line and
// settles the single instance before any window exists (a second start that
// only forwards needs no display); OnInit then runs the start-up in order:
// folders, text table, splash, main frame, navigator, the workers; OnExit
// stops what the application owns and restarts the program when a restart
// was asked for.
//
// It owns the file store and the display windows' bookkeeping, answers the
// application-wide commands (About, Options, Check for Update) and is the
// main frame's host.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "download/card_monitor.h"
#include "platform/single_instance.h"
#include "shell/command_line.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/multi_top_app.h"
#include "viewer/ui/display_windows.h"
#include "viewer/ui/printer_defaults.h"
#include "viewer/ui/speed_graph_dialog.h"

class CSplashDlg;
class wxDocManager;

class CKestrumhApp : public CMultiTopApp, public CMainFrameHost {
 public:
  // The program: returns its exit code.
  static int Main(int argc, char** argv);

  // How the start goes on once the single instance is settled.
  enum class StartMode {
    Run,             // the first instance: the whole program
    AlreadyRunning,  // a running instance could not be reached: text 1040, then the end
  };
  CKestrumhApp(CCustomCommandLineInfo info, std::unique_ptr<platform::single_instance::Instance> instance,
               StartMode mode);
  ~CKestrumhApp() override;

  bool OnInit() override;
  int OnExit() override;
  // Right clicks and context menus in the program's web pages go nowhere.
  int FilterEvent(wxEvent& event) override;

  // ---- CMainFrameHost ----
  CFileStore& Store() override { return *m_FileStore; }
  void OpenDocumentFile(const std::string& path) override;
  void OpenInDisplayFrame(const std::string& path, int kind) override;
  void ShowDisplayFrames(bool hide) override;
  void StopCardMonitor() override;
  bool IsCardReading() const override;
  void RequestCardRead() override;
  bool CanReadCard() const override;
  void OnWorkersAbandoned() override { m_workersAbandoned = true; }
  wxPrintData* PrintData() override { return m_PrinterDefaults.GetPrintData(); }

  // ---- application commands ----
  void OnAppAbout();
  bool IsAboutOpen() const { return m_bAboutOpen; }
  // The Options command: the options sheet, modally; afterwards the
  // automatic-reading pane, the navigator and the file associations follow
  // the new settings, and a language change asked for now restarts the
  // program.
  void OnOptions();
  // Options opens unless it is open already or a card is being read.
  bool CanOpenOptions() const { return !m_bOptionsOpen && !IsCardReading(); }

  // After a language change: the program starts again with "-RESTART" once
  // it has ended.
  void RequestRestart() { m_bRestart = true; }

  // [FILES] ESM, DDD and TGD into the desktop's file associations (at
  // start-up and after the options sheet), on a thread of its own: the
  // desktop's tools may take their time.
  void UpdateFileAssociations();

  CMainFrame* MainFrame() const { return m_pMainFrame; }
  const CCustomCommandLineInfo& CommandLine() const { return m_CmdInfo; }
  // "5.2.0" and the two-letter language code, for the web pages and the
  // user guide.
  const std::string& Version() const { return m_strVersion; }
  const std::string& Language() const { return m_strLanguage; }

 private:
  bool InitInstance();
  void ShowSplash();
  void EndSplash();
  void BuildTitle();
  void ListenToOtherStarts();
  void ShowAlreadyRunning();
  void Restart();
  void CreateDisplayWindows();
  void ImportAtStartUp();

  CCustomCommandLineInfo m_CmdInfo;
  std::unique_ptr<platform::single_instance::Instance> m_instance;
  StartMode m_mode;
  std::unique_ptr<CFileStore> m_FileStore;
  CCardMonitor m_CardMonitor;
  CPrinterDefaults m_PrinterDefaults;
  CSpeedGraph m_SpeedGraph;
  std::unique_ptr<wxDocManager> m_docManager;
  std::unique_ptr<CDisplayWindows> m_DisplayWindows;
  CMainFrame* m_pMainFrame = nullptr;
  CSplashDlg* m_Splash = nullptr;
  int64_t m_splashShownAt = 0;  // seconds since 1970
  bool m_bSplashShown = false;
  std::string m_strVersion;
  bool m_bOptionsOpen = false;
  bool m_bAboutOpen = false;
  std::string m_strLanguage;
  std::string m_languageFilter = "XX";
  bool m_bRestart = false;
  std::atomic<bool> m_workersAbandoned{false};
  std::thread m_associations;
  std::atomic<bool> m_associationsRunning{false};
  std::atomic<bool> m_associationsAgain{false};  // asked for since the run's last look
};
