#include "shell/ui/main_frame_base.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/generic/msgdlgg.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>

#include "core/bytes.h"
#include "core/file_types.h"
#include "core/globals.h"
#include "core/layout_rules.h"
#include "core/page_content.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/message_box.h"
#include "platform/linux/ui/toolkit.h"
#include "platform/process.h"
#include "platform/ui_message_box.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"
#include "shell/menu_texts.h"
#include "shell/user_guide.h"

namespace {

constexpr int kPaneWidths[] = {-1, 250, 130};
// When a window is drawn a second time after a dialog has gone.
constexpr int kRedrawAgain = 300;
constexpr int kPaneMinimum = 80;
constexpr int kPanePadding = 24;  // the pane's borders and the size grip
constexpr const char* kPaneTexts[] = {"  ", "Ready", " "};
constexpr int kBalloonSeconds = 10;
constexpr int kTrayCallbackMessage = 0x8000 + 10;

// Timer 1 of the frame on a wx timer (held, not inherited: both have a Start).
class WxStatusTimer : public StatusTimer {
 public:
  explicit WxStatusTimer(CMainFrameBase& frame) : m_timer(frame) {}
  void Start(int milliseconds) override { m_timer.Start(milliseconds, wxTIMER_CONTINUOUS); }
  void Stop() override { m_timer.Stop(); }

 private:
  class Ticker : public wxTimer {
   public:
    explicit Ticker(CMainFrameBase& frame) : m_frame(frame) {}
    void Notify() override { m_frame.OnStatusTimer(); }

   private:
    CMainFrameBase& m_frame;
  };
  Ticker m_timer;
};

}  // namespace

CMainFrameBase::CMainFrameBase(wxWindow* parent, const wxString& title, const wxPoint& pos,
                               const wxSize& size, std::unique_ptr<StatusTimer> timer)
    : wxFrame(parent, wxID_ANY, title, pos, size),
      m_timer(timer ? std::move(timer) : std::make_unique<WxStatusTimer>(*this)),
      m_panes(*this, *m_timer, m_nStatusPhase) {
  SetIcons(LoadProgramIcons());
  m_wndStatusBar = CreateStatusBar(3, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, WxId(IDW_STATUS_BAR));
  m_wndStatusBar->SetStatusWidths(3, kPaneWidths);
  m_wndStatusBar->SetMinHeight(22);
  for (int i = 0; i < 3; ++i) m_wndStatusBar->SetStatusText(kPaneTexts[i], i);
  m_wndStatusBar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    LayoutStatusPanes();
    CallAfter([this] { ReapplyStatusMessage(); });
  });

  Bind(EVT_ID_MAINFRAME_SHOW_PROGRESS, &CMainFrameBase::OnShowProgress, this);
  Bind(EVT_ID_MAINFRAME_SHOW_PROGRESS_VU, &CMainFrameBase::OnShowProgressVu, this);

  // The icon is in the notification area from the window's creation on,
  // whether or not the window is shown.
  // Its commands go to this frame, never to a display window that happens
  // to be the application's top window.
  m_Tray.Create(this, kTrayCallbackMessage, g_MessageCaption, LoadProgramIcon(16), IDR_TRAY_MENU, nullptr, "",
                BalloonIcon::Warning, 20);
  m_Tray.SetMenuDefaultItem(0, true);

  m_transientTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowPendingTransient(); });

  m_nStatusPhase = 1;
  g_MainFrame.store(this, std::memory_order_release);
}

CMainFrameBase::~CMainFrameBase() {
  MainFrameServices* self = this;
  g_MainFrame.compare_exchange_strong(self, nullptr);
  m_alive.reset();
  m_timer->Stop();
  m_transientTimer.Stop();
  m_Tray.RemoveTrayIcon();
}

// ---- status bar ----------------------------------------------------------------

void CMainFrameBase::LayoutStatusPanes() {
  if (m_wndStatusBar == nullptr) return;
  // Panes 1 and 2 keep their widths, or grow to their texts where the
  // desktop's font is larger than those widths were made for. Pane 0
  // stretches but never below 80 pixels; panes 1 and 2 then reach past the
  // right edge.
  auto fit = [this](int pane) {
    const int text = m_wndStatusBar->GetTextExtent(m_wndStatusBar->GetStatusText(pane)).GetWidth();
    return std::max(kPaneWidths[pane], text + kPanePadding);
  };
  const int one = fit(1);
  const int two = fit(2);
  const int widths[3] = {
      m_wndStatusBar->GetClientSize().GetWidth() - one - two < kPaneMinimum ? kPaneMinimum : -1, one, two};
  int current[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) current[i] = m_wndStatusBar->GetStatusWidth(i);
  if (current[0] != widths[0] || current[1] != widths[1] || current[2] != widths[2]) {
    m_wndStatusBar->SetStatusWidths(3, widths);
  }
}

void CMainFrameBase::ApplyStatusFont(const wxFont& font) {
  if (m_wndStatusBar == nullptr || !font.IsOk()) return;
  m_wndStatusBar->SetFont(font);
  LayoutStatusPanes();
  m_wndStatusBar->Refresh();
  ReapplyStatusMessage();
}

// ---- threads ----------------------------------------------------------------

void CMainFrameBase::OnUi(std::function<void()> fn) {
  if (wxIsMainThread()) {
    fn();
    return;
  }
  // Posted, never waited for: the user-interface thread may itself be
  // waiting for this worker (a window that goes stops its download).
  std::weak_ptr<bool> alive = m_alive;
  platform::ui::PostToUi([alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

// ---- status pane 0 ----------------------------------------------------------

void CMainFrameBase::SetStatusMessage(const std::string& text, bool keepEnd) {
  const uint64_t change = CoverTransient();
  OnUi([this, text, keepEnd, change] {
    m_lastingChangesApplied = change;
    m_lastingStatusMessage = text;
    m_lastingKeepEnd = keepEnd;
    m_transientShown = false;
    ShowStatusText(text, keepEnd);
    ShowPendingTransient();
  });
}

void CMainFrameBase::SetTransientStatusMessage(const std::string& text) {
  {
    std::lock_guard lock(m_transientMutex);
    m_pendingTransient = PendingTransient{text, m_lastingChanges};
    if (m_transientQueued) return;  // the show already asked for takes this text
    m_transientQueued = true;
  }
  OnUi([this] { ShowPendingTransient(); });
}

void CMainFrameBase::EndTransientStatusMessage() {
  const uint64_t change = CoverTransient();
  OnUi([this, change] {
    m_lastingChangesApplied = change;
    if (m_transientShown) {
      m_transientShown = false;
      ShowStatusText(m_lastingStatusMessage, m_lastingKeepEnd);
    }
    ShowPendingTransient();
  });
}

uint64_t CMainFrameBase::CoverTransient() {
  std::lock_guard lock(m_transientMutex);
  m_pendingTransient.reset();
  return ++m_lastingChanges;
}

void CMainFrameBase::ShowPendingTransient() {
  const auto now = std::chrono::steady_clock::now();
  std::string text;
  {
    std::lock_guard lock(m_transientMutex);
    // A text given after a lasting change waits for that change to be shown
    // first (the change's own call shows it then).
    if (!m_pendingTransient || m_pendingTransient->after != m_lastingChangesApplied) {
      m_transientQueued = false;
      return;
    }
    if (now < m_transientShownAt + kTransientEvery) {
      if (!m_transientTimer.IsRunning())
        m_transientTimer.StartOnce(static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(m_transientShownAt + kTransientEvery - now)
                .count()));
      return;
    }
    text = std::move(m_pendingTransient->text);
    m_pendingTransient.reset();
    m_transientQueued = false;
  }
  m_transientShownAt = now;
  m_transientShown = true;
  ShowStatusText(text, false);
}

void CMainFrameBase::ShowStatusText(const std::string& given, bool keepEnd) {
  // A path in the text is the file system's bytes: shown with replacement
  // characters where those are not UTF-8.
  const std::string text = pages::ValidUtf8(given);
  m_lastStatusMessage = text;
  m_lastKeepEnd = keepEnd;
  if (m_wndStatusBar == nullptr) return;
  wxClientDC dc(this);
  dc.SetFont(m_wndStatusBar->GetFont());
  wxRect pane;
  m_wndStatusBar->GetFieldRect(0, pane);
  const auto measure = [&dc](const std::string& s) {
    return dc.GetTextExtent(wxString::FromUTF8(s)).GetWidth();
  };
  const std::string shown = ShortenStatusText(text, pane.GetWidth(), keepEnd, measure);
  m_wndStatusBar->SetStatusText(wxString::FromUTF8(shown), 0);
  m_wndStatusBar->SetToolTip(wxString::FromUTF8(text));
}

void CMainFrameBase::ReapplyStatusMessage() {
  if (!m_lastStatusMessage.empty()) ShowStatusText(m_lastStatusMessage, m_lastKeepEnd);
}

// ---- panes 1 and 2 ----------------------------------------------------------

void CMainFrameBase::SetReaderStatusText(const std::string& text) {
  OnUi([this, text] { m_panes.SetReaderStatusText(text); });
}

void CMainFrameBase::SetVuStatusText(const std::string& text) {
  OnUi([this, text] { m_panes.SetVuStatusText(text); });
}

void CMainFrameBase::UpdateReaderPane() { m_panes.UpdateReaderPane(); }

void CMainFrameBase::SetAutoReadPane() {
  OnUi([this] { SetPaneText(2, AutoReadPaneText()); });
}

void CMainFrameBase::SetPaneText(int pane, const std::string& text) {
  if (m_wndStatusBar == nullptr) return;
  m_wndStatusBar->SetStatusText(wxString::FromUTF8(text), pane);
  if (pane != 0) LayoutStatusPanes();
}

// ---- progress bars ------------------------------------------------------------

void CMainFrameBase::ReportProgress(wxEventType type, int position, int range) {
  // Posted: reports reach the bar in the order they were made, and the
  // worker goes on at once.
  OnUi([this, type, position, range] {
    CRegisteredMessageEvent event(type);
    event.SetEventObject(this);
    event.wParam = position;
    event.lParam = range;
    ProcessWindowEvent(event);
  });
}

void CMainFrameBase::ReportCardProgress(int position, int range) {
  ReportProgress(EVT_ID_MAINFRAME_SHOW_PROGRESS, position, range);
}

void CMainFrameBase::ReportVuProgress(int position, int range) {
  ReportProgress(EVT_ID_MAINFRAME_SHOW_PROGRESS_VU, position, range);
}

void CMainFrameBase::OnShowProgress(CRegisteredMessageEvent& event) {
  m_panes.OnShowProgress(DownloadBar::Card, static_cast<int>(event.wParam), static_cast<int>(event.lParam));
  event.result = 0;
}

void CMainFrameBase::OnShowProgressVu(CRegisteredMessageEvent& event) {
  m_panes.OnShowProgress(DownloadBar::Vu, static_cast<int>(event.wParam), static_cast<int>(event.lParam));
  event.result = 0;
}

void CMainFrameBase::StartStatusTimer() {
  OnUi([this] { m_panes.StartStatusTimer(); });
}

void CMainFrameBase::StopStatusTimer() {
  OnUi([this] { m_panes.StopStatusTimer(); });
}

void CMainFrameBase::OnStatusTimer() { m_panes.OnStatusTimer(); }

void CMainFrameBase::CreateBar(DownloadBar bar, const std::string& message) {
  CProgressBar& progress = Bar(bar);
  if (progress.Create(message, 95, 100, false, 1, m_wndStatusBar)) progress.Show(true);
}

bool CMainFrameBase::HasBar(DownloadBar bar) const { return Bar(bar).HasWindow(); }

void CMainFrameBase::SetBarRange(DownloadBar bar, int range) { Bar(bar).SetRange(0, range, 1); }

void CMainFrameBase::SetBarText(DownloadBar bar, const std::string& message) { Bar(bar).SetText(message); }

void CMainFrameBase::SetBarPos(DownloadBar bar, int position) {
  Bar(bar).SetPos(position);
  if (auto* gauge = Bar(bar).Gauge()) gauge->Refresh();
}

void CMainFrameBase::ShowBar(DownloadBar bar, bool show) {
  if (m_wndStatusBar == nullptr || !Bar(bar).HasWindow()) return;
  Bar(bar).Show(show);
  Bar(bar).Gauge()->Refresh();
}

void CMainFrameBase::ClearBar(DownloadBar bar) {
  Bar(bar).Clear();
  if (auto* gauge = Bar(bar).Gauge()) gauge->Refresh();
}

// ---- balloon and messages -------------------------------------------------------

void CMainFrameBase::ShowTrayBalloon(const std::string& text, BalloonKind kind) {
  OnUi([this, text, kind] {
    if (!m_bInTray.load()) return;
    m_Tray.ShowBalloon(text, g_MessageCaption.c_str(),
                       kind == BalloonKind::Error ? BalloonIcon::Error : BalloonIcon::Info, kBalloonSeconds);
  });
}

MessageAnswer CMainFrameBase::ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon,
                                          bool owned, const std::string& caption) {
  MessageAnswer answer = DefaultAnswer(buttons);
  const std::string title = caption.empty() ? g_MessageCaption : caption;
  auto ask = [&] { answer = RunMessageBox(owned ? this : nullptr, text, title, buttons, icon); };
  if (wxIsMainThread()) {
    ask();
    return answer;
  }
  // A worker waits for the user's answer; nobody to ask gives the default.
  // The program closing answers at once as Cancel would (the default): the
  // box may still be up, on the stack below the closing, and the worker must
  // not hold the close up waiting for it. The box's own answer, when it
  // comes, goes to the shared state the worker has left.
  struct Question {
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false;
    bool answered = false;
    bool gaveUp = false;  // the worker went on without an answer: nothing is asked
    MessageAnswer answer = MessageAnswer::Cancel;
  };
  auto question = std::make_shared<Question>();
  question->answer = answer;
  if (m_bClosing.load()) return answer;
  const std::weak_ptr<bool> alive = m_alive;
  const bool posted = platform::ui::PostToUi([this, question, alive, text, title, buttons, icon, owned] {
    {
      std::lock_guard lock(question->mutex);
      if (question->gaveUp) return;
      question->begun = true;
    }
    MessageAnswer given = question->answer;
    if (alive.lock() && !m_bClosing.load())
      given = RunMessageBox(owned ? this : nullptr, text, title, buttons, icon);
    std::lock_guard lock(question->mutex);
    question->answer = given;
    question->answered = true;
    question->changed.notify_all();
  });
  if (!posted) return answer;
  constexpr auto kCloseLook = std::chrono::milliseconds(20);
  const auto takeUpBy = std::chrono::steady_clock::now() + platform::ui::kDefaultUiWait;
  std::unique_lock lock(question->mutex);
  while (!question->answered) {
    // Looked at often: the closing flag is set without a word to the question.
    question->changed.wait_for(lock, kCloseLook);
    if (question->answered) break;
    if (m_bClosing.load()) {
      question->gaveUp = true;
      return answer;
    }
    if (!question->begun && std::chrono::steady_clock::now() >= takeUpBy) {
      // The window's thread is too busy to take the question up: the worker
      // goes on with the default. A box that only tells (OK alone) is still
      // shown once that thread gets to it: what it says is not lost.
      if (buttons != MessageButtons::Ok) question->gaveUp = true;
      return answer;
    }
  }
  return question->answer;
}

MessageAnswer CMainFrameBase::ShowMessageOver(wxWindow* owner, const std::string& text,
                                              MessageButtons buttons, MessageIcon icon,
                                              const std::string& caption) {
  wxCHECK_MSG(wxIsMainThread(), DefaultAnswer(buttons), "a window's box is shown on the UI thread");
  return RunMessageBox(owner, text, caption.empty() ? g_MessageCaption : caption, buttons, icon);
}

MessageAnswer CMainFrameBase::RunMessageBox(wxWindow* owner, const std::string& text,
                                            const std::string& caption, MessageButtons buttons,
                                            MessageIcon icon) {
  std::unique_ptr<wxMessageDialogBase> box = MakeMessageBox(owner, text, caption, buttons, icon);
  m_openBoxes.push_back(box.get());
  // The program may close while the box is up (a second start's -STOP):
  // then this frame is gone when the box returns.
  const std::weak_ptr<bool> alive = m_alive;
  const int result = platform::ui::ShowMessageBoxModal(*box, caption);
  if (!alive.expired()) {
    std::erase(m_openBoxes, box.get());
    // GTK repaints only the part of the window the box covered, and on some
    // displays not even that whole (a web page shown while the box was over
    // it keeps a grey hole): the windows are drawn afresh.
    RedrawShownWindowsSoon();
  }
  return MessageAnswerOf(result, buttons);
}

void CMainFrameBase::RedrawShownWindowsSoon() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (window->IsShown() && !window->IsBeingDeleted()) RedrawSoon(window);
  }
}

void CMainFrameBase::RedrawSoon(wxWindow* window) {
  if (window == nullptr) return;
  window->Refresh();
  const wxWeakRef<wxWindow> weak(window);
  auto* timer = new wxTimer;
  timer->Bind(wxEVT_TIMER, [weak, timer](wxTimerEvent&) {
    if (weak && weak->IsShown() && !weak->IsBeingDeleted()) weak->Refresh();
    wxTheApp->CallAfter([timer] { delete timer; });
  });
  timer->StartOnce(kRedrawAgain);
}

void CMainFrameBase::EndModalWindows() {
  // Every dialog of the desktop's toolkit on the screen (a file or folder
  // chooser, a print dialog, page setup, the toolkit's own message box) gets
  // the response Cancel gives it: each runs a loop of its own that only its
  // response ends, and some are no windows of wx at all.
  platform::toolkit::CancelToolkitDialogs();
  // The program's own dialogs and the generic boxes end through their modal
  // loops; a native dialog of wx (a chooser) that is not among the top-level
  // windows is still among those under way.
  std::vector<wxDialog*> dialogs = m_modalDialogs.Open();
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window)) dialogs.push_back(dialog);
  for (wxDialog* dialog : dialogs)
    if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
}

int CMainFrameBase::ModalDialogs::Enter(wxDialog* dialog) {
  m_open.push_back(dialog);
  return wxID_NONE;
}

void CMainFrameBase::ModalDialogs::Exit(wxDialog* dialog) {
  const auto last = std::find(m_open.rbegin(), m_open.rend(), dialog);
  if (last != m_open.rend()) m_open.erase(std::next(last).base());
}

bool CMainFrameBase::IsModalWindowOpen() const {
  // A dialog that was ended is still open until its ShowModal has returned.
  if (!m_openBoxes.empty() || s_modalRuns > 0 || !m_modalDialogs.Open().empty()) return true;
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal()) return true;
  }
  return false;
}

// ---- volume arrival, display frames ---------------------------------------------

void CMainFrameBase::SetVolumeArrivalHandler(VolumeArrivalHandler handler) {
  std::lock_guard lock(m_handlerMutex);
  m_volumeHandler = std::move(handler);
}

bool CMainFrameBase::HasVolumeArrivalHandler() const {
  std::lock_guard lock(m_handlerMutex);
  return static_cast<bool>(m_volumeHandler);
}

bool CMainFrameBase::OfferArrivedVolume(const std::string& mountPoint) {
  VolumeArrivalHandler handler;
  {
    std::lock_guard lock(m_handlerMutex);
    handler = m_volumeHandler;
  }
  return handler && handler(mountPoint);
}

void CMainFrameBase::AddDisplayFrame(wxFrame* frame) { m_DisplayFrames.push_back(frame); }

void CMainFrameBase::RemoveDisplayFrame(wxFrame* frame) { std::erase(m_DisplayFrames, frame); }

// ---- menus ---------------------------------------------------------------------

wxMenuBar* CMainFrameBase::CreateMainMenuBar() {
  auto* file = new wxMenu;
  file->Append(WxId(ID_READ_CARD), "Read Card");
  file->Append(WxId(ID_READ_VU_FILES), "Read VU Files");
  file->Append(WxId(ID_CONNECT_VU), "Connect to VU");
  file->Append(WxId(ID_REPORTS), "Reports");
  file->Append(WxId(ID_BACKUP), "Backup");
  file->Append(WxId(ID_SEND_FILES), "Send Files");
  file->AppendSeparator();
  auto* import = new wxMenu;
  import->Append(WxId(ID_IMPORT_FOLDERS), "Import Entire Folders");
  import->Append(WxId(ID_IMPORT_FILES), "Select Files to Import");
  import->Append(WxId(ID_IMPORT_OTHER), "From Other Software");
  file->AppendSubMenu(import, "Import Files");
  file->AppendSeparator();
  file->Append(WxId(ID_EXIT), "Exit");
  auto* view = new wxMenu;
  view->AppendCheckItem(WxId(ID_VIEW_TOOLBAR), "Toolbar");
  view->AppendCheckItem(WxId(ID_VIEW_STATUS_BAR), "Status Bar");
  view->AppendSeparator();
  view->Append(WxId(ID_FILE_DIAGNOSTICS), "File Diagnostics");
  view->AppendSeparator();
  view->Append(WxId(ID_OPTIONS), "Options");
  auto* help = new wxMenu;
  help->Append(WxId(ID_USER_GUIDE), "User Guide");
  help->Append(WxId(ID_CHECK_UPDATE), "Check for Update");
  help->AppendSeparator();
  help->Append(WxId(ID_APP_ABOUT), "About");
  auto* bar = new wxMenuBar;
  bar->Append(file, "File");
  bar->Append(view, "View");
  bar->Append(help, "Help");
  return bar;
}

void CMainFrameBase::TranslateMenu(wxMenuBar* menuBar) {
  if (menuBar == nullptr) menuBar = GetMenuBar();
  if (menuBar == nullptr) return;
  for (const MenuText& entry : MainMenuTexts()) {
    const wxString text = wxString::FromUTF8(g_TextTable.GetText(entry.text));
    switch (entry.kind) {
      case MenuText::Kind::BarPopup:
        if (static_cast<std::size_t>(entry.first) < menuBar->GetMenuCount())
          menuBar->SetMenuLabel(entry.first, text);
        break;
      case MenuText::Kind::SubPopup:
        if (static_cast<std::size_t>(entry.first) < menuBar->GetMenuCount()) {
          wxMenu* popup = menuBar->GetMenu(entry.first);
          if (static_cast<std::size_t>(entry.second) < popup->GetMenuItemCount()) {
            popup->FindItemByPosition(entry.second)->SetItemLabel(text);
          }
        }
        break;
      case MenuText::Kind::Command:
        if (wxMenuItem* item = menuBar->FindItem(WxId(entry.first))) item->SetItemLabel(text);
        break;
    }
  }
}

// A tray that went away leaves the icon enabled (it goes in again when a
// tray comes back), but nothing hidden now could be brought back.
bool CMainFrameBase::CanHideToTray() const {
  return m_Tray.IsEnabled() && !m_Tray.IsHidden() && m_Tray.IsTrayThere();
}

// ---- user guide ------------------------------------------------------------------

void CMainFrameBase::OpenUserGuide(const std::string& destination) {
  OnUi([this, destination] {
    const std::string file = FindUserGuide(GetProgramDataFolder(), g_TextTable.GetLanguageCode());
    if (file.empty()) {
      RunMessageBox(nullptr, g_TextTable.GetText(570), g_MessageCaption, MessageButtons::Ok,
                    MessageIcon::Warning);
      return;
    }
    // The viewer the desktop opens PDF files with, told the destination
    // where it takes one. The desktop's opener says on stderr only that it
    // found nothing for PDF files, and ends: the user is told, with the
    // guide's place, so it can be opened by other means.
    const std::string viewer = DesktopEntryProgram(QueryDefaultApplication("application/pdf"));
    std::weak_ptr<bool> alive = m_alive;
    const auto noViewer = [this, alive, file] {
      platform::ui::PostToUi([this, alive, file] {
        if (alive.lock())
          RunMessageBox(nullptr, g_TextTable.FormatText(577, file), g_MessageCaption, MessageButtons::Ok,
                        MessageIcon::Warning);
      });
    };
    const std::vector<std::string> command = UserGuideCommand(file, destination, viewer);
    const bool opener = command.front() == kDesktopOpener;
    const bool started = StartExternalProgram(command, [noViewer, opener](int code) {
      if (opener && code == kOpenerFoundNoProgram) noViewer();
    });
    if (!started) noViewer();
  });
}

bool CMainFrameBase::StartExternalProgram(const std::vector<std::string>& argv,
                                          std::function<void(int exitCode)> ended) {
  return platform::process::StartProgram(argv, std::move(ended));
}
