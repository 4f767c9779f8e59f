#include "shell/ui/kestrumh_app.h"

#include <unistd.h>
#include <wx/docview.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/bytes.h"
#include "core/file_types.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui/fonts.h"
#include "core/ui/layout_ui.h"
#include "core/ui/message_box.h"
#include "core/ui/user_locale.h"
#include "download/ui/card_status_dlg.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/ui_events.h"
#include "platform/ui_log.h"
#include "platform/ui_message_box.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"
#include "resources/version.h"
#include "shell/autostart.h"
#include "shell/open_stored_file.h"
#include "shell/ui/about_dlg.h"
#include "shell/ui/main_frame_commands.h"
#include "shell/ui/options_dlg.h"
#include "shell/ui/splash_dlg.h"
#include "shell/ui/ui_pump.h"
#include "shell/ui/web_dialog.h"
#include "store/email_settings.h"
#include "store/file_store.h"
#include "store/startup_imports.h"
#include "store/ui/file_progress_status.h"
#include "store/ui/folder_browser.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::single_instance::Command;
using platform::single_instance::Instance;
using platform::single_instance::Request;
using platform::single_instance::SendResult;

namespace {

constexpr const char* kInstanceName = "kestrum";
// How long a "-RESTART" start waits for the old instance to let go.
constexpr std::chrono::milliseconds kRestartWait = 20s;
// How long a second start waits for the running instance's answer.
constexpr std::chrono::milliseconds kForwardWait = 5s;
// How long the listener waits for the user-interface thread to show the window.
constexpr std::chrono::milliseconds kShowWait = 3s;
constexpr auto kSplashTime = 3s;
constexpr const char* kLanguagePrefix = "Kestrum_";

// Set when shut-down left a worker running: the process then ends without
// running any destructor the worker could still need.
std::atomic<bool> g_workersLeftRunning{false};

// Set once the toolkit has started and the windows may be made: a start
// that never gets there had no display.
std::atomic<bool> g_windowsStarted{false};

// The exit status of a start that found no display (docs/man/Kestrum.1).
constexpr int kExitNoDisplay = 3;

// The signal that asked the program to end (0 while none has), and whether
// the start has come far enough for the program to close as Exit does.
std::atomic<int> g_endSignal{0};
std::atomic<bool> g_takingEndRequests{false};

enum class Forward { Done, NoInstance, NoAnswer };

// A second start: hands the command line to the running instance.
Forward ForwardToRunningInstance(const std::string& folder, const CCustomCommandLineInfo& info) {
  using platform::single_instance::Send;
  SendResult result = SendResult::Done;
  if (info.m_bStop) {
    result = Send(folder, kInstanceName, {Command::ReallyClose, {}}, kForwardWait);
  } else {
    result = Send(folder, kInstanceName, {Command::Show, {}}, kForwardWait);
    for (const std::string& file : info.m_files) {
      if (result != SendResult::Done) break;
      if (!file.empty() && file.size() < PATH_MAX)
        result = Send(folder, kInstanceName, {Command::OpenFile, file}, kForwardWait);
    }
  }
  switch (result) {
    case SendResult::Done:
      return Forward::Done;
    case SendResult::NoInstance:
      return Forward::NoInstance;
    case SendResult::Refused:
    case SendResult::TimedOut:
      break;
  }
  std::fputs("Kestrum: an instance is running but does not answer\n", stderr);
  return Forward::NoAnswer;
}

// A box of start-up, with no owner, shown as every box of the program.
void ShowStartBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  const std::unique_ptr<wxMessageDialogBase> box =
      MakeMessageBox(nullptr, text, caption, MessageButtons::Ok, icon);
  platform::ui::ShowMessageBoxModal(*box, caption);
}

// Shows text in an error box where there is a display, before any window
// of the program exists: a start from a menu or from autostart has nobody
// reading stderr.
void ShowErrorBox(const std::string& text) { ShowStartBox(text, g_TextTable.GetText(2), MessageIcon::Error); }

class StartFailureApp : public wxApp {
 public:
  explicit StartFailureApp(std::string text) : m_text(std::move(text)) {}
  bool OnInit() override {
    platform::ui::InstallWxLogging();
    ShowErrorBox(m_text);
    return false;
  }

 private:
  std::string m_text;
};

void ShowStartFailure(int argc, char** argv, const std::string& text) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return;
  wxApp::SetInstance(new StartFailureApp(text));
  // A display that does not answer: the line on stderr is all there is.
  platform::ui::HoldWxLogging();
  wxEntry(argc, argv);
}

// A start that cannot keep its running mark anywhere ends, saying why.
int CannotStart(int argc, char** argv, const std::string& problem) {
  std::fprintf(stderr, "Kestrum: cannot start: %s\n", problem.c_str());
  ShowStartFailure(argc, argv, g_TextTable.FormatText(1965, problem));
  return 2;
}

// The one line of a start that could not open its display.
std::string NoDisplayText() {
  std::string names;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    names += (names.empty() ? "" : ", ") + std::string(variable) + "=" + value;
  }
  return names.empty() ? g_TextTable.GetText(1971) : g_TextTable.FormatText(1972, names);
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

std::string SelfExecutable() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

void PostToMainFrame(wxEventType type, const std::string& text = {}) {
  platform::ui::PostToUi([type, text] {
    if (CMainFrame* frame = GetMainFrame()) {
      auto* event = new CRegisteredMessageEvent(type);
      event->text = text;
      wxQueueEvent(frame, event);
    }
  });
}

// A signal asked the program to end (on the signals' own thread): it closes
// as a second start's -STOP closes it, also from the tray, once the start
// has come that far.
void RequestEnd(int signal) {
  std::fprintf(stderr, "Kestrum: closing on signal %d (%s)\n", signal, ::strsignal(signal));
  g_endSignal = signal;
  if (g_takingEndRequests.load()) PostToMainFrame(EVT_KESTRUM_REALLY_CLOSE);
}

// From here on a signal closes the program; one that came earlier does so now.
void TakeEndRequests() {
  g_takingEndRequests = true;
  if (g_endSignal.load() != 0) PostToMainFrame(EVT_KESTRUM_REALLY_CLOSE);
}

}  // namespace

// ---- the program ----------------------------------------------------------------

int CKestrumhApp::Main(int argc, char** argv) {
  CCustomCommandLineInfo info;
  info.ParseCommandLine(argc, argv);
  // Answered at once, with nothing started and nothing written.
  if (info.m_bHelp) {
    std::fputs(g_TextTable.GetText(1973).c_str(), stdout);
    return 0;
  }
  if (info.m_bVersion) {
    std::printf("%s %d.%d.%d\n", g_TextTable.GetText(2).c_str(), KESTRUM_VERSION_MAJOR, KESTRUM_VERSION_MINOR,
                KESTRUM_VERSION_PATCH);
    return 0;
  }
  // Made absolute where it was given: the running instance has another
  // current folder.
  if (!info.m_strFileName.empty()) info.m_strFileName = AbsolutePath(info.m_strFileName);
  for (std::string& file : info.m_files)
    if (!file.empty()) file = AbsolutePath(file);

  // Only an instance of this user's that holds the lock in this user's own
  // folder counts as running: a folder that cannot be used is said so, by
  // name, and never taken for a running program.
  std::string problem;
  const std::string folder = platform::single_instance::RuntimeFolder(&problem);
  if (folder.empty()) return CannotStart(argc, argv, problem);
  std::unique_ptr<Instance> instance = Instance::Claim(
      folder, kInstanceName, info.m_bRestart ? kRestartWait : std::chrono::milliseconds(0), &problem);
  if (!instance && !problem.empty()) return CannotStart(argc, argv, problem);
  StartMode mode = StartMode::Run;
  if (!instance) {
    switch (ForwardToRunningInstance(folder, info)) {
      case Forward::Done:
        return 0;
      case Forward::NoInstance:
        // It ended just now.
        instance = Instance::Claim(folder, kInstanceName, 1s, &problem);
        if (!instance && !problem.empty()) return CannotStart(argc, argv, problem);
        if (!instance) mode = StartMode::AlreadyRunning;
        break;
      case Forward::NoAnswer:
        mode = StartMode::AlreadyRunning;
        break;
    }
  }
  // STOP with no instance running (or beside one that is ending) ends here.
  if (mode == StartMode::Run && info.m_bStop) return 0;

  // Logout, shutdown, kill and Ctrl+C close the program as Exit does.
  std::optional<platform::signals::EndRequests> signals;
  if (mode == StartMode::Run) signals.emplace(RequestEnd);
  wxApp::SetInstance(new CKestrumhApp(std::move(info), std::move(instance), mode));
  // The toolkit's word that it found no display would go to a message box,
  // which cannot be shown either.
  platform::ui::HoldWxLogging();
  int code = wxEntry(argc, argv);
  if (!g_windowsStarted.load()) {
    std::fprintf(stderr, "%s\n", NoDisplayText().c_str());
    code = kExitNoDisplay;
  }
  // A start that could not reach the running program has failed.
  if (mode == StartMode::AlreadyRunning) code = 1;
  if (g_workersLeftRunning.load()) {
    std::fflush(nullptr);
    _exit(code);
  }
  return code;
}

CKestrumhApp::CKestrumhApp(CCustomCommandLineInfo info, std::unique_ptr<Instance> instance, StartMode mode)
    : m_CmdInfo(std::move(info)), m_instance(std::move(instance)), m_mode(mode) {
  // The toolkit's own command-line parsing would refuse "-STOP".
  SetAppName("Kestrum");
}

CKestrumhApp::~CKestrumhApp() {
  if (m_associations.joinable()) m_associations.join();
  if (m_workersAbandoned.load()) {
    // A worker still running may use the store: it is never freed.
    (void)m_FileStore.release();
  }
}

bool CKestrumhApp::OnInit() {
  g_windowsStarted = true;
  platform::ui::InstallWxLogging();
  platform::ui::AttachWxUi();
  UseUserLocale();
  if (m_mode == StartMode::AlreadyRunning) {
    ShowAlreadyRunning();
    return false;
  }
  return InitInstance();
}

void CKestrumhApp::ShowAlreadyRunning() {
  InitProgramGlobals();
  g_TextTable.Init(GetProgramDataFolder(), kLanguagePrefix, g_SettingsFile, false, m_languageFilter);
  // The caption is still empty at this point of a start.
  ShowStartBox(g_TextTable.GetText(1040), {}, MessageIcon::Information);
}

bool CKestrumhApp::InitInstance() {
  m_languageFilter = CTextTable::kAnyLanguage;
  m_bRestart = false;
  // Sockets, OLE and control containment need no start on Linux.

  std::string problem;
  const bool dataRoot = InitProgramGlobals(&problem);
  g_TextTable.Init(GetProgramDataFolder(), kLanguagePrefix, g_SettingsFile, false, m_languageFilter);
  if (!dataRoot) {
    // Nowhere to keep settings and files: the program stops rather than
    // put them anywhere else.
    const std::string text = g_TextTable.FormatText(1966, g_DataFolder, problem);
    std::fprintf(stderr, "%s\n", text.c_str());
    ShowErrorBox(text);
    return false;
  }
  ProtectClearPassword(g_SettingsFile);
  m_strLanguage = g_TextTable.GetLanguageCode();
  InitVersionText();
  unsigned major = 0, minor = 0, patch = 0, build = 0;
  std::sscanf(GetProductVersion().c_str(), "%u,%u,%u,%u", &major, &minor, &patch, &build);
  m_strVersion = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);

  ShowSplash();
  if (g_TextTable.Init(GetProgramDataFolder(), kLanguagePrefix, g_SettingsFile, true, m_languageFilter) ==
      1) {
    if (m_Splash != nullptr) m_Splash->Hide();  // it stays on top: the box would be under it
    ShowStartBox(g_TextTable.GetText(820), g_TextTable.GetText(2), MessageIcon::Information);
    if (m_Splash != nullptr) m_Splash->Show();
  }
  m_strLanguage = g_TextTable.GetLanguageCode();
  BuildTitle();

  CreateStoreFolders();

  // The main frame and its navigator are made, still hidden, while the
  // splash shows its time: the start page loads meanwhile. Nothing before
  // the splash ends may ask the user anything (the splash stays on top), so
  // other starts, stick arrivals and the imports are taken after it.
  m_FileStore = std::make_unique<CFileStore>();
  CreateDisplayWindows();
  m_pMainFrame = new CMainFrame(*this);
  SetMainWindow(m_pMainFrame);
  CreateStoreProgressWindow(m_pMainFrame, *m_FileStore);
  InstallFolderBrowser([this]() -> wxWindow* { return m_pMainFrame; });
  CreateMainFonts(m_pMainFrame);
  m_pMainFrame->ApplyMainFont();
  m_pMainFrame->OpenNavigator();
  EndSplash();

  ListenToOtherStarts();
  TakeEndRequests();
  m_pMainFrame->InitStickWatch();
  // Installed, login starts the installed program, not a build's that the
  // entry may still name.
  if (!RefreshAutostart()) std::fputs("Kestrum: the autostart entry could not be updated\n", stderr);
  UpdateFileAssociations();
  ImportAtStartUp();
  // Closed during those imports (a second start's -STOP): nothing more
  // starts and the window is not shown; the frame goes, and the program
  // ends, once the message loop runs.
  if (m_pMainFrame->IsExiting()) return true;

  m_pMainFrame->ShowAtStartUp(m_CmdInfo.m_bTray);
  m_pMainFrame->SetAutoReadPane();
  m_FileStore->StartWatching();
  // The status window lives as long as the main frame; the first failure to
  // find the smart-card service or a reader is reported once, in a box.
  new CCardStatusDlg(m_pMainFrame, m_CardMonitor);
  m_CardMonitor.StartPolling(true);
  m_pMainFrame->SetFocus();

  // The files of the command line open once the message loop runs, one
  // after another.
  for (const std::string& file : m_CmdInfo.m_files)
    if (!file.empty() && file.size() < PATH_MAX) PostToMainFrame(EVT_KESTRUM_OPEN_FILE, file);
  if (platform::ini::ReadInt("GENERAL", "NoHtml", 0, g_SettingsFile) == 0) {
    m_pMainFrame->StartWebThread([owner = m_pMainFrame] { RunStartupWebPages(owner); });
  }
  // The autoplay canceller has no counterpart on Linux: the desktops ask no
  // program before they open a new volume.
  m_pMainFrame->CreateRetryDialog();

  BindCommandRows(*this, ApplicationCommands(), *this);
  return true;
}

void CKestrumhApp::CreateDisplayWindows() {
  m_docManager = std::make_unique<wxDocManager>();
  DisplayServices services;
  services.store = m_FileStore.get();
  services.printer = &m_PrinterDefaults;
  services.speedGraph = &m_SpeedGraph;
  services.frameOpened = [](wxFrame* frame) {
    if (CMainFrame* main = GetMainFrame()) main->AddDisplayFrame(frame);
  };
  services.frameClosed = [](wxFrame* frame) {
    if (CMainFrame* main = GetMainFrame()) main->RemoveDisplayFrame(frame);
  };
  services.makeMainWindow = [this](wxFrame* frame) { SetMainWindow(frame); };
  services.restoreMainWindow = [this] {
    if (CMainFrame* main = GetMainFrame()) SetMainWindow(main);
  };
  // Options, Check for Update and About of a display window's menu are the
  // application's commands, with their update rules.
  services.mainFrameCommand = [this](int command) {
    wxCommandEvent event(wxEVT_MENU, WxId(command));
    ProcessEvent(event);
  };
  m_DisplayWindows = std::make_unique<CDisplayWindows>(*m_docManager, std::move(services));
}

void CKestrumhApp::ImportAtStartUp() {
  // The questions and the progress window of these imports show unless the
  // program starts in the tray.
  m_pMainFrame->m_bInTray = m_CmdInfo.m_bTray;
  RunStartupImports(*m_FileStore);
}

int CKestrumhApp::OnExit() {
  if (m_instance) m_instance->SetHandler(nullptr);
  if (m_FileStore) m_FileStore->FreeIndex();
  StopCardMonitor();
  if (m_associations.joinable()) m_associations.join();
  // The display windows go before their bookkeeping and the documents'
  // manager do.
  if (m_DisplayWindows) m_DisplayWindows->CloseAll();
  DeletePendingObjects();
  m_DisplayWindows.reset();
  if (m_docManager) m_docManager->CloseDocuments(true);
  m_docManager.reset();
  const int code = CMultiTopApp::OnExit();
  platform::ui::DetachUi();
  if (m_workersAbandoned.load()) g_workersLeftRunning = true;
  if (m_bRestart) Restart();
  return code;
}

void CKestrumhApp::Restart() {
  const std::string self = SelfExecutable();
  // The new start waits for this one's lock, which goes with the process.
  if (self.empty() || !platform::process::StartProgram({self, "-RESTART"})) {
    std::fputs("Kestrum: the program could not be started again\n", stderr);
  }
}

int CKestrumhApp::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_SHOW && !static_cast<wxShowEvent&>(event).IsShown()) {
    // A dialog or window of the program went: GTK repaints only part of
    // what it covered, and on some displays not even that, so the main
    // window is drawn afresh once it has gone.
    auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject());
    if (window != nullptr && window != m_pMainFrame) CMainFrame::PostRedraw();
  }
  if (type == wxEVT_CONTEXT_MENU || type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP ||
      type == wxEVT_RIGHT_DCLICK) {
    if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()); window && IsBrowserWindow(window)) {
      return Event_Processed;
    }
  }
  return Event_Skip;
}

// ---- splash and title -------------------------------------------------------------

void CKestrumhApp::ShowSplash() {
  if (m_Splash == nullptr) {
    m_Splash = new CSplashDlg(nullptr);
    m_splashShownAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  }
  m_Splash->Show();
  m_Splash->Raise();
  m_Splash->Update();
  m_bSplashShown = true;
  PumpWithoutUserInput();
}

void CKestrumhApp::EndSplash() {
  if (!m_bSplashShown) return;
  const auto shown = std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_splashShownAt));
  while (std::chrono::steady_clock::now() < shown + kSplashTime) {
    PumpWithoutUserInput();
    std::this_thread::sleep_for(10ms);
  }
  m_Splash->Destroy();
  m_Splash = nullptr;
  m_bSplashShown = false;
}

void CKestrumhApp::BuildTitle() { g_MessageCaption = g_TextTable.GetText(2) + " " + g_TextTable.GetText(1); }

// ---- other starts --------------------------------------------------------------------

void CKestrumhApp::ListenToOtherStarts() {
  if (!m_instance) return;
  m_instance->SetHandler([](const Request& request) {
    switch (request.command) {
      case Command::Show: {
        // Sent: the second start ends once the window is in front.
        bool shown = false;
        platform::ui::RunOnUi(
            [&shown] {
              if (CMainFrame* frame = GetMainFrame()) {
                frame->OnShowMessage();
                shown = true;
              }
            },
            kShowWait);
        return shown;
      }
      case Command::ReallyClose:
        PostToMainFrame(EVT_KESTRUM_REALLY_CLOSE);
        return true;
      case Command::OpenFile:
        PostToMainFrame(EVT_KESTRUM_OPEN_FILE, request.path);
        return true;
    }
    return false;
  });
}

// ---- host of the main frame ---------------------------------------------------------

void CKestrumhApp::OpenDocumentFile(const std::string& path) {
  ImportAndShowFile(*m_FileStore, path,
                    [this](const std::string& stored, int kind) { OpenInDisplayFrame(stored, kind); });
}

void CKestrumhApp::OpenInDisplayFrame(const std::string& path, int kind) {
  if (m_DisplayWindows) m_DisplayWindows->OpenInDisplayFrame(path, kind);
}

void CKestrumhApp::ShowDisplayFrames(bool hide) {
  if (m_DisplayWindows) m_DisplayWindows->ShowDisplayFrames(hide);
}

void CKestrumhApp::StopCardMonitor() {
  // A polling thread held up in the smart-card service is left to end by
  // itself: what it touches is shared with it.
  if (!m_CardMonitor.StopPolling()) std::fputs("Kestrum: the card reader monitor has not stopped\n", stderr);
}
bool CKestrumhApp::IsCardReading() const { return m_CardMonitor.IsReading(); }
void CKestrumhApp::RequestCardRead() { m_CardMonitor.RequestRead(); }
bool CKestrumhApp::CanReadCard() const { return m_CardMonitor.CanReadCard(); }

// ---- commands ----------------------------------------------------------------------------

void CKestrumhApp::OnAppAbout() {
  if (m_bAboutOpen) return;
  m_bAboutOpen = true;
  CAboutDlg about(m_pMainFrame != nullptr && m_pMainFrame->IsShown() ? m_pMainFrame : nullptr);
  about.ShowModal();
  m_bAboutOpen = false;
}

void CKestrumhApp::OnOptions() {
  if (!CanOpenOptions()) return;
  m_bOptionsOpen = true;
  wxWindow* owner = m_pMainFrame != nullptr && m_pMainFrame->IsShown() ? m_pMainFrame : nullptr;
  const OptionsOutcome outcome = RunOptionsDialog(owner, *m_FileStore, m_CardMonitor);
  if (m_pMainFrame != nullptr) {
    m_pMainFrame->SetAutoReadPane();
    m_pMainFrame->OptionsChanged();
  }
  UpdateFileAssociations();
  m_bOptionsOpen = false;
  if (outcome.restartRequested) {
    // The program ends as a second start's -STOP ends it, then starts anew.
    RequestRestart();
    PostToMainFrame(EVT_KESTRUM_REALLY_CLOSE);
  }
}

void CKestrumhApp::UpdateFileAssociations() {
  // Asked for while a run goes on (an Options change during the start-up
  // run): that run applies the settings once more when it is through.
  m_associationsAgain = true;
  if (m_associationsRunning.exchange(true)) return;
  if (m_associations.joinable()) m_associations.join();
  m_associations = std::thread([this] {
    for (;;) {
      while (m_associationsAgain.exchange(false)) {
        if (!ApplyFileTypeSettings())
          std::fputs("Kestrum: the file associations could not be updated\n", stderr);
      }
      m_associationsRunning = false;
      // A request that came after the last look and found this run still on.
      if (!m_associationsAgain.load() || m_associationsRunning.exchange(true)) break;
    }
  });
}
