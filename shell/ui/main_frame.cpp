#include "shell/ui/main_frame.h"

#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <set>
#include <thread>

#include "core/globals.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/fonts.h"
#include "core/ui/layout_ui.h"
#include "platform/ini.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"
#include "shell/arrived_volume.h"
#include "shell/ui/main_frame_commands.h"
#include "shell/ui/multi_top_app.h"
#include "shell/ui/nav_frame.h"
#include "shell/ui/nav_right_view.h"
#include "shell/ui/navigator_slot.h"
#include "shell/ui/ui_pump.h"
#include "store/file_store.h"
#include "store/imports.h"
#include "store/mail_result.h"
#include "store/mailer.h"
#include "store/ui/file_progress_status.h"
#include "store/ui/pomrick_dialog.h"

namespace {

constexpr const char* kPlacementName = "NAVWND";
constexpr int kToolWidth = 48;
constexpr int kToolHeight = 32;
constexpr std::chrono::milliseconds kWaitStep{50};
constexpr std::chrono::seconds kStartPageWait{5};

// The toolbar's buttons in the order of its pictures.
struct ToolButton {
  int id;
  int text;
};
constexpr ToolButton kToolButtons[] = {
    {ID_READ_CARD, 102},
    {ID_READ_VU_FILES, 105},
    {ID_CONNECT_VU, 1181},
    {ID_REPORTS, 103},
    {ID_BACKUP, 104},
    {ID_SEND_FILES, 1182},
    {0, 0},
    {ID_USER_GUIDE, 301},
};

// One picture of a strip of 48 x 32 pictures.
wxBitmap ToolPicture(const wxImage& strip, int index) {
  if (!strip.IsOk() || (index + 1) * kToolWidth > strip.GetWidth()) return wxBitmap();
  return wxBitmap(strip.GetSubImage(wxRect(index * kToolWidth, 0, kToolWidth, kToolHeight)));
}

CMultiTopApp* TopApp() { return dynamic_cast<CMultiTopApp*>(wxTheApp); }

// The prepared stick's folder, asking for it with the retry window until it
// comes, the user cancels or the program closes. On the user-interface
// thread the user goes on being served (Cancel must work); a worker shows
// and hides the window through that thread.
std::string WaitForPreparedStick(const StickAccess& stick, bool backup) {
  if (!stick.findFolder) return {};
  std::string folder = stick.findFolder(backup);
  if (!folder.empty() || !stick.showRetry || !stick.retryCancelled) return folder;
  const bool ui = wxIsMainThread();
  auto onUi = [ui](const std::function<void()>& fn) {
    if (ui) {
      fn();
    } else {
      platform::ui::RunOnUi(fn);
    }
  };
  onUi([&] { stick.showRetry(backup); });
  // On the user-interface thread this loop is a modal run of its own: a
  // close that comes in through it lets the frame go only once it is left.
  std::optional<CMainFrameBase::ModalRun> run;
  if (ui) run.emplace();
  while (folder.empty() && !stick.retryCancelled() && !mainframe::IsClosing()) {
    if (ui && wxTheApp != nullptr) wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    folder = stick.findFolder(backup);
  }
  if (!mainframe::IsClosing() && stick.hideRetry) onUi([&] { stick.hideRetry(); });
  return folder;
}

// Files dropped on the window, handed on once the drop has ended (a
// question inside the drop would hold the dragging program).
class FileDrop : public wxFileDropTarget {
 public:
  explicit FileDrop(CMainFrame& frame) : m_frame(frame) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(std::string(name.fn_str()));
    m_frame.CallAfter([frame = &m_frame, paths] { frame->OnDropFiles(paths); });
    return true;
  }

 private:
  CMainFrame& m_frame;
};

}  // namespace

CMainFrame* GetMainFrame() {
  return wxIsMainThread() ? dynamic_cast<CMainFrame*>(g_MainFrame.load(std::memory_order_acquire)) : nullptr;
}

CMainFrame::CMainFrame(CMainFrameHost& host, std::unique_ptr<StatusTimer> timer)
    : CMainFrameBase(nullptr, wxString::FromUTF8(g_MessageCaption), wxDefaultPosition, wxSize(960, 680),
                     std::move(timer)),
      m_host(host) {
  if (CMultiTopApp* app = TopApp()) app->AddTopWindow(this);
  SetMenuBar(CreateMainMenuBar());
  TranslateMenu();
  CreateTextToolBar();
  // The smallest size the window can be dragged to.
  SetSizeHints(400, 300);
  // The window is still in the tray here: placed, not shown (start-up shows it).
  const bool placed = IsWindowPlacementSaved(kPlacementName);
  RestoreWindowPlacement(this, kPlacementName, false);
  // The first start has no place of the user's: the middle of the screen,
  // not its corner.
  if (!placed) CentreOnScreen();
  if (!m_bInTray.load()) Show();
  BindCommands();
  BindNavigatorCommands();
  m_exitTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DestroyOnceUnwound(); });
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseWindow, this);
  Bind(wxEVT_ACTIVATE, &CMainFrame::OnActivate, this);
  // The tray the window was hidden in went away: the window shows.
  Bind(EVT_TRAY_GONE, [this](wxCommandEvent&) {
    if (m_bInTray.load() && !m_exiting) ShowFromTray();
  });
  Bind(EVT_KESTRUM_SHOW, [this](CRegisteredMessageEvent& e) {
    OnShowMessage();
    e.result = 0;
  });
  Bind(EVT_KESTRUM_REALLY_CLOSE, [this](CRegisteredMessageEvent& e) {
    OnExit();
    e.result = 0;
  });
  Bind(EVT_KESTRUM_OPEN_FILE, [this](CRegisteredMessageEvent& e) {
    OnOpenFileMessage(e.text);
    e.result = 0;
  });
  SetDropTarget(new FileDrop(*this));
}

CMainFrame::~CMainFrame() {
  // A frame that goes without OnExit (a test, a failed start) still waits
  // for its workers; the store they use belongs to the application.
  if (!m_exiting) StopWorkers(std::chrono::milliseconds(0));
  *m_alive = false;
  m_mountWatch.Stop();
  m_StickDlg.reset();  // removes its volume-arrival handler
  if (CMultiTopApp* app = TopApp()) {
    app->RemoveTopWindow(this);
    // A box asked after this (a later frame's, with no owner) must not take
    // the frame that is gone as its parent.
    if (app->MainWindow() == this) app->SetMainWindow(nullptr);
  }
}

// ---- start-up ---------------------------------------------------------------------

void CMainFrame::CreateTextToolBar() {
  m_wndToolBar = wxFrame::CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT | wxTB_NODIVIDER,
                                        WxId(IDW_TEXT_TOOLBAR));
  m_wndToolBar->SetToolBitmapSize(wxSize(kToolWidth, kToolHeight));
  const wxImage normal = LoadResourceImage("bitmaps/toolbar.png");
  const wxImage disabled = LoadResourceImage("bitmaps/toolbar_disabled.png");
  int picture = 0;
  for (const ToolButton& button : kToolButtons) {
    if (button.id == 0) {
      m_wndToolBar->AddSeparator();
      continue;
    }
    const wxString label = wxString::FromUTF8(g_TextTable.GetText(button.text));
    wxToolBarToolBase* tool = m_wndToolBar->AddTool(WxId(button.id), label, ToolPicture(normal, picture),
                                                    ToolPicture(disabled, picture), wxITEM_NORMAL);
    // The tool tip of a command is its text-table text, none when there is none.
    tool->SetShortHelp(wxString::FromUTF8(g_TextTable.GetText(button.id, true)));
    ++picture;
  }
  m_wndToolBar->Realize();
}

void CMainFrame::BindCommands() { BindCommandRows(*this, MainFrameCommands(), *this); }

void CMainFrame::OpenNavigator() {
  if (m_pNavFrame == nullptr) {
    m_pNavFrame = CreateNavigatorWindow(*this);
    SendSizeEvent();
    AcceptDropsEverywhere();
  }
  m_pNavFrame->Show();
  m_pNavFrame->SetFocus();
}

void CMainFrame::AcceptDropsEverywhere() {
  // The frame's own target covers its inside, the start page included (its
  // web view takes no drop itself), but not the toolbar, which GTK keeps
  // beside it.
  if (m_wndToolBar != nullptr && m_wndToolBar->GetDropTarget() == nullptr)
    m_wndToolBar->SetDropTarget(new FileDrop(*this));
}

void CMainFrame::WaitForStartPage() {
  // The window shows with its start page drawn, not grey: the page loads
  // while the window is still hidden, for a few seconds at most.
  const auto until = std::chrono::steady_clock::now() + kStartPageWait;
  auto loaded = [this] {
    return m_pNavFrame == nullptr || m_pNavFrame->GetRightView() == nullptr ||
           m_pNavFrame->GetRightView()->IsPageLoaded();
  };
  while (!loaded() && std::chrono::steady_clock::now() < until) {
    PumpWithoutUserInput();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void CMainFrame::ApplyMainFont() { ApplyStatusFont(g_MainFont); }

void CMainFrame::ShowAtStartUp(bool inTray) {
  // Without a tray to live in the window shows, whatever the command line.
  const bool hidden = inTray && CanHideToTray();
  m_bInTray = hidden;
  if (!hidden) {
    WaitForStartPage();
    Show();
    Raise();
  }
  Update();
}

// ---- window handling ------------------------------------------------------------------

void CMainFrame::OnActivate(wxActivateEvent& event) {
  event.Skip();
  // The title never names a child window.
  SetTitle(wxString::FromUTF8(g_MessageCaption));
  if (!event.GetActive()) {
    if (CMultiTopApp* app = TopApp()) app->OnTopWindowDeactivate(this);
  }
}

void CMainFrame::HideToTray() {
  m_host.ShowDisplayFrames(true);
  Hide();
  m_bInTray = true;
}

void CMainFrame::ShowFromTray() {
  m_host.ShowDisplayFrames(false);
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
  m_bInTray = false;
}

void CMainFrame::OnTrayShowHide() {
  // Where the desktop has no tray the window never hides there: it could
  // not be brought back.
  if (IsShown() && !IsIconized() && CanHideToTray()) {
    HideToTray();
  } else {
    ShowFromTray();
  }
}

void CMainFrame::OnShowMessage() { ShowFromTray(); }

void CMainFrame::OnOpenFileMessage(const std::string& path) {
  if (path.empty()) return;
  m_pendingFiles.push_back(path);
  // Files handed over while the question about an earlier one is up (its
  // box's loop runs this handler) wait for their turn: each is asked about
  // once the one before is answered and shown, so its question comes in
  // front of the window that answer opened, never stacked behind it.
  if (m_openingFiles) return;
  m_openingFiles = true;
  const wxWeakRef<CMainFrame> self(this);
  while (self && !m_exiting && !m_pendingFiles.empty()) {
    const std::string next = m_pendingFiles.front();
    m_pendingFiles.pop_front();
    m_host.OpenDocumentFile(next);
  }
  if (self) m_openingFiles = false;
}

void CMainFrame::OnCloseWindow(wxCloseEvent& event) {
  if (m_exiting) {
    event.Skip();
    return;
  }
  const bool toTray = platform::ini::ReadInt("GENERAL", "StartWithWin", 0, g_SettingsFile) == 1;
  if (toTray && event.CanVeto() && CanHideToTray()) {
    event.Veto();
    OnTrayShowHide();
    return;
  }
  OnExit();
}

void CMainFrame::OnExit() {
  if (m_exiting) return;
  m_exiting = true;
  EndModalWindows();
  StopWorkers();
  if (CMultiTopApp* app = TopApp()) app->RemoveTopWindow(this);
  CloseAllDisplayFrames();
  m_Tray.RemoveTrayIcon();
  SaveWindowPlacement(this, kPlacementName);
  DestroyOnceUnwound();
}

void CMainFrame::DestroyOnceUnwound() {
  // A modal window ended above belongs to this frame, and the code that ran
  // it goes on once its loop has unwound: the frame goes after that.
  // A timer, not a posted call: the loop of the window must get to its
  // own end between two looks. A store operation that let this close in
  // through its progress window is still on the stack the same way: it
  // stops at its next file, and its window must outlive it.
  if (IsModalWindowOpen() || CFileProgressStatus::IsOperationPumping()) {
    m_exitTimer.StartOnce(20);
    return;
  }
  Destroy();
  // Hidden windows (progress, retry, card status) must not keep the program up.
  if (wxTheApp != nullptr) wxTheApp->ExitMainLoop();
}

void CMainFrame::CloseAllDisplayFrames() {
  const std::vector<wxFrame*> frames = m_DisplayFrames;  // each removes itself
  for (wxFrame* frame : frames) frame->Close(true);
}

void CMainFrame::ToggleToolbar() {
  if (m_wndToolBar == nullptr) return;
  m_wndToolBar->Show(!m_wndToolBar->IsShown());
  SendSizeEvent();
}

void CMainFrame::ToggleStatusBar() {
  if (m_wndStatusBar == nullptr) return;
  m_wndStatusBar->Show(!m_wndStatusBar->IsShown());
  SendSizeEvent();
}

MessageAnswer CMainFrame::Ask(const std::string& text, MessageButtons buttons, MessageIcon icon) {
  return ShowMessage(text, buttons, icon, false, {});
}

MessageAnswer CMainFrame::ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon,
                                      bool owned, const std::string& caption) {
  if (m_bClosing.load()) return DefaultAnswer(buttons);
  return CMainFrameBase::ShowMessage(text, buttons, icon, owned, caption);
}

MessageAnswer CMainFrame::RunMessageBox(wxWindow* owner, const std::string& text, const std::string& caption,
                                        MessageButtons buttons, MessageIcon icon) {
  // While the program closes nobody is asked: a worker that wants an answer
  // gets the one that does nothing.
  if (m_bClosing.load()) return DefaultAnswer(buttons);
  return CMainFrameBase::RunMessageBox(owner, text, caption, buttons, icon);
}

void CMainFrame::PostRedraw() {
  platform::ui::PostToUi([] {
    if (CMainFrame* frame = GetMainFrame(); frame != nullptr && !frame->m_bInTray.load()) RedrawSoon(frame);
  });
}

// ---- workers --------------------------------------------------------------------------

bool CMainFrame::StartBackupThread(const std::string& folder, bool onStick) {
  if (m_bClosing.load()) return false;
  m_strBackupFolder = folder;
  CFileStore* store = &m_host.Store();
  // The worker has its own copy of the folder and reaches the frame only
  // through g_MainFrame, which is null once the frame is gone.
  return m_backup.Start([store, folder, onStick] {
    if (g_MainFrame.load() == nullptr) return;
    mainframe::SetBusy(true);
    PostRedraw();
    store->BackupFiles(folder, onStick);
    mainframe::SetBusy(false);
    PostRedraw();
  });
}

bool CMainFrame::StartTransferThread(int result, bool skipSent, bool withRelated, int32_t id) {
  if (m_bClosing.load() || (result != 11 && result != 12)) return false;
  m_nSendResult = result;
  CFileStore* store = &m_host.Store();
  StickAccess stick;
  {
    std::lock_guard lock(m_stickMutex);
    stick = m_stick;
  }
  return m_transfer.Start([store, stick, result, skipSent, withRelated, id] {
    if (g_MainFrame.load() == nullptr) return;
    mainframe::SetBusy(true);
    PostRedraw();
    if (result == 11) {
      store->OnTransferToFolder("", 11, skipSent, withRelated, id);
    } else {
      // The stick's transfer folder, waited for on this thread.
      const std::string folder = WaitForPreparedStick(stick, false);
      // A stick pulled during the copy is asked for again with the same window.
      if (!folder.empty())
        store->OnTransferToFolder(folder, 12, skipSent, withRelated, id,
                                  [stick] { return WaitForPreparedStick(stick, false); });
    }
    if (!mainframe::IsClosing()) mainframe::SetBusy(false);
    PostRedraw();
    store->NotifyNavigator();
  });
}

bool CMainFrame::StartMailThread(MailJob job) {
  if (m_bClosing.load() || !job.send) return false;
  {
    std::lock_guard lock(m_mailMutex);
    m_cancelMail = job.cancel;
  }
  CFileStore* store = &m_host.Store();
  return m_mail.Start([store, job = std::move(job)] {
    if (g_MainFrame.load() == nullptr) return;
    mainframe::SetBusy(true);
    PostRedraw();
    const MailOutcome outcome = job.send();
    const uint32_t code = outcome.code;
    MarkMailedFiles(*store, code, job.sendList, !job.smtp);
    if (code == 0) {
      const std::size_t files = std::set<int32_t>(job.sendList.begin(), job.sendList.end()).size();
      if (job.smtp)
        mainframe::ShowInformation(
            files > 1 ? g_TextTable.FormatText(1147, static_cast<unsigned>(files)) : g_TextTable.GetText(982),
            false);
    } else {
      // No box while the program closes (the frame answers for nobody then).
      mainframe::ShowMessage(MailResultText(code, outcome.problem), MessageButtons::Ok, MailResultIcon(code),
                             false);
    }
    mainframe::SetBusy(false);
    PostRedraw();
    store->Refresh();
    store->NotifyNavigator();
  });
}

void CMainFrame::OnBackup(const BackupSheet& runSheet) {
  if (m_bBusy.load() || !runSheet) return;
  m_bBusy = true;
  std::string folder;
  const int result = runSheet(folder);
  m_bBusy = false;  // the sheet has cleared it, whatever its result
  if (result == 11) {
    StartBackupThread(folder);
    return;
  }
  if (result != 12) return;
  m_bBusy = true;
  PostRedraw();
  const std::string stick = WaitForStick(true);
  if (!m_bClosing.load()) m_bBusy = false;
  if (!stick.empty()) StartBackupThread(stick, true);
}

void CMainFrame::SetStickAccess(StickAccess access) {
  std::lock_guard lock(m_stickMutex);
  m_stick = std::move(access);
}

std::string CMainFrame::WaitForStick(bool backup) {
  StickAccess stick;
  {
    std::lock_guard lock(m_stickMutex);
    stick = m_stick;
  }
  return WaitForPreparedStick(stick, backup);
}

bool CMainFrame::StartWebThread(std::function<void()> pages) {
  if (m_bClosing.load() || !pages) return false;
  return m_web.Start([pages = std::move(pages)] {
    if (g_MainFrame.load() == nullptr || mainframe::IsClosing()) return;
    pages();
  });
}

void CMainFrame::AddWorkerToWaitFor(std::string name, std::function<bool()> running) {
  m_otherWorkers.push_back({std::move(name), std::move(running)});
}

int CMainFrame::StopWorkers(std::chrono::milliseconds limit) {
  m_bClosing = true;
  if (m_mail.IsRunning()) {
    std::function<void()> cancel;
    {
      std::lock_guard lock(m_mailMutex);
      cancel = m_cancelMail;
    }
    if (cancel) cancel();
  }
  m_host.StopCardMonitor();
  CancelVuDownload();
  // No arrival starts new work now.
  m_mountWatch.Stop();
  WorkerSlot* slots[] = {&m_transfer, &m_backup, &m_mail, &m_web};
  auto anyRunning = [&] {
    if (IsVuWorkerRunning()) return true;
    for (WorkerSlot* slot : slots) {
      if (slot->IsRunning()) return true;
    }
    for (const OtherWorker& other : m_otherWorkers) {
      if (other.running()) return true;
    }
    return false;
  };
  // The user-interface thread keeps serving the workers while it waits (a
  // worker may be waiting for a call it made there); the user's own input
  // waits till later.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (anyRunning() && std::chrono::steady_clock::now() < deadline) {
    if (wxIsMainThread()) PumpWithoutUserInput();
    std::this_thread::sleep_for(kWaitStep);
  }
  int left = 0;
  for (WorkerSlot* slot : slots) {
    if (slot->JoinIfEnded()) continue;
    std::fprintf(stderr, "Kestrum: the %s worker has not ended; the program goes on without it\n",
                 slot->Name().c_str());
    slot->Abandon();
    ++left;
  }
  for (const OtherWorker& other : m_otherWorkers) {
    if (!other.running()) continue;
    std::fprintf(stderr, "Kestrum: the %s worker has not ended; the program goes on without it\n",
                 other.name.c_str());
    ++left;
  }
  if (IsVuWorkerRunning()) {
    std::fputs("Kestrum: the vehicle-unit download has not ended; the program goes on without it\n", stderr);
    ++left;
  }
  if (left > 0) m_host.OnWorkersAbandoned();
  return left;
}

// ---- arrived volumes and dropped files --------------------------------------------------

unsigned CMainFrame::OnDeviceChange(const std::string& mountPoint) {
  if (OfferArrivedVolume(mountPoint)) return 0;
  const ArrivedVolumeSettings settings = ReadArrivedVolumeSettings();
  if (!settings.autoRead) return 0;
  CFileStore& store = m_host.Store();
  const std::vector<std::string> folders = ArrivedVolumeFolders(mountPoint);
  unsigned count = 0;
  for (const std::string& folder : folders) {
    ImportFolderTree(store, folder, true, false, true, &count, 0, 0, nullptr, false, OverwritePolicy::Ask,
                     kQuietNone, nullptr);
  }
  if (count == 0) return 0;
  const std::string reading = g_TextTable.GetText(1051) + " " + g_TextTable.FormatText(1054, 1u, count);
  SetStatusMessage(reading, false);
  StoreProgress* progress = settings.autoShow ? store.GetProgressWindow() : nullptr;
  bool cancelled = false;
  if (progress != nullptr) {
    progress->ClearClosedByUser();
    progress->SetContinue(true);
    progress->SetText(reading);
    cancelled = !progress->SetProgress(0, static_cast<int>(count));
    progress->Show(true);
  }
  unsigned imported = 0;
  if (!cancelled) {
    for (const std::string& folder : folders) {
      if (!ImportFolderTree(store, folder, true, settings.autoDelete, false, &imported, count, 1051, progress,
                            false, OverwritePolicy::Ask, kQuietNone, nullptr)) {
        break;
      }
    }
  }
  bool failed = cancelled;
  if (progress != nullptr) {
    failed = !progress->ShouldContinue();
    progress->Show(false);
  }
  if (failed) {
    SetStatusMessage("", false);
    ShowTrayBalloon(g_TextTable.GetText(1058), BalloonKind::Error);
    return imported;
  }
  const std::string done = g_TextTable.FormatText(1055, imported);
  SetStatusMessage(g_TextTable.GetText(1051) + " " + done, false);
  ShowTrayBalloon(g_TextTable.GetText(1057) + " : " + done, BalloonKind::Information);
  return imported;
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Drawn whole under the question (a drag over the start page leaves the
  // window's native parts undrawn), and again afterwards, whatever the
  // answer.
  PostRedraw();
  struct RedrawAfter {
    ~RedrawAfter() { PostRedraw(); }
  } redraw;
  const std::string question = paths.size() == 1
                                   ? g_TextTable.GetText(830)
                                   : g_TextTable.FormatText(831, static_cast<unsigned>(paths.size()));
  if (Ask(question, MessageButtons::YesNo, MessageIcon::Question) != MessageAnswer::Yes) return;
  CFileStore& store = m_host.Store();
  StoredFileRecord shown;
  for (const std::string& path : paths) {
    if (path.size() >= PATH_MAX) continue;
    StoredFileRecord record;
    // The first file the store refuses ends the drop.
    if (store.AddFile(path, false, &record, OverwritePolicy::Ask, kQuietNone) != AddFileOutcome::Imported)
      break;
    shown = record;
  }
  // One file dropped is shown as well; of many, none is (a window each
  // would bury the desktop).
  if (paths.size() == 1 && !shown.m_szPath.empty()) m_host.OpenInDisplayFrame(shown.m_szPath, shown.m_nType);
}
