#include "shell/ui/main_frame_base.h"

#include <dlfcn.h>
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
#include "platform/process.h"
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

// The window manager writes a box's caption on its frame and cuts one that
// is wider than the box in the middle ("Kestru…nloader"). The toolkit makes
// the box's window only once the box runs: then the box is made at least as
// wide as its caption in a bold title font, with room for the frame's icon
// and buttons.
constexpr int kCaptionFrameRoom = 140;

void WidenForCaption(wxDialog& box, const wxString& caption, const std::shared_ptr<bool>& open) {
  using SizeRequest = void (*)(void*, int, int);
  static auto sizeRequest = reinterpret_cast<SizeRequest>(dlsym(RTLD_DEFAULT, "gtk_widget_set_size_request"));
  if (sizeRequest == nullptr || caption.empty()) return;
  wxScreenDC dc;
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.MakeBold();
  font.MakeLarger();
  dc.SetFont(font);
  const int width = dc.GetTextExtent(caption).x + kCaptionFrameRoom;
  wxTheApp->CallAfter([&box, open, width] {
    if (*open && box.GetHandle() != nullptr) sizeRequest(box.GetHandle(), width, -1);
  });
}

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

std::string WrapMessageText(const std::string& text, std::size_t columns) {
  std::string out = text;
  std::size_t lineStart = 0;
  std::size_t blank = std::string::npos;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n') {
      lineStart = i + 1;
      blank = std::string::npos;
    } else if (out[i] == ' ') {
      blank = i;
    }
    // A line that is a path stays whole: broken at a blank in a folder's
    // name it would read as two.
    if (out[lineStart] == '/') continue;
    // Bytes that continue a UTF-8 character take no column.
    std::size_t width = 0;
    for (std::size_t j = lineStart; j <= i; ++j) width += (static_cast<unsigned char>(out[j]) & 0xC0) != 0x80;
    if (width > columns && blank != std::string::npos && blank > lineStart) {
      out[blank] = '\n';
      lineStart = blank + 1;
      blank = std::string::npos;
    }
  }
  return out;
}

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

  m_nStatusPhase = 1;
  g_MainFrame.store(this, std::memory_order_release);
}

CMainFrameBase::~CMainFrameBase() {
  MainFrameServices* self = this;
  g_MainFrame.compare_exchange_strong(self, nullptr);
  m_alive.reset();
  m_timer->Stop();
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
  OnUi([this, text, keepEnd] {
    m_lastingStatusMessage = text;
    m_lastingKeepEnd = keepEnd;
    m_transientShown = false;
    ShowStatusText(text, keepEnd);
  });
}

void CMainFrameBase::SetTransientStatusMessage(const std::string& text) {
  OnUi([this, text] {
    m_transientShown = true;
    ShowStatusText(text, false);
  });
}

void CMainFrameBase::EndTransientStatusMessage() {
  OnUi([this] {
    if (!m_transientShown) return;
    m_transientShown = false;
    ShowStatusText(m_lastingStatusMessage, m_lastingKeepEnd);
  });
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

void CMainFrameBase::ShowCardProgressBar(bool show) { ShowBar(DownloadBar::Card, show); }
void CMainFrameBase::ShowVuProgressBar(bool show) { ShowBar(DownloadBar::Vu, show); }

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
    if (m_bClosing.load() || (!question->begun && std::chrono::steady_clock::now() >= takeUpBy)) {
      question->gaveUp = true;
      return answer;
    }
  }
  return question->answer;
}

std::unique_ptr<wxMessageDialogBase> MakeMessageBox(wxWindow* owner, const std::string& text,
                                                    const std::string& caption, MessageButtons buttons,
                                                    MessageIcon icon) {
  long style = 0;
  switch (buttons) {
    case MessageButtons::Ok:
      style = wxOK;
      break;
    case MessageButtons::OkCancel:
    case MessageButtons::RetryCancel:
      style = wxOK | wxCANCEL;
      break;
    case MessageButtons::RetrySkipCancel:
      style = wxYES_NO | wxCANCEL;
      break;
    case MessageButtons::YesNo:
      style = wxYES_NO;
      break;
    case MessageButtons::YesNoCancel:
      style = wxYES_NO | wxCANCEL;
      break;
  }
  switch (icon) {
    case MessageIcon::None:
      style |= wxICON_NONE;
      break;
    case MessageIcon::Information:
      style |= wxICON_INFORMATION;
      break;
    case MessageIcon::Warning:
      style |= wxICON_WARNING;
      break;
    case MessageIcon::Error:
      style |= wxICON_ERROR;
      break;
    case MessageIcon::Question:
      style |= wxICON_QUESTION;
      break;
  }
  // GTK 3 draws no icon in its own message box whatever the style asks; the
  // toolkit's generic box draws the desktop's icon for the kind (and has
  // none for a box of no kind). A path in the text may not be UTF-8: its
  // bytes are shown as well as they go.
  const std::string shown = pages::ValidUtf8(text);
  const wxString message = wxString::FromUTF8(icon == MessageIcon::None ? shown : WrapMessageText(shown));
  const wxString title = wxString::FromUTF8(caption);
  std::unique_ptr<wxMessageDialogBase> box;
  // The three-way copy-failure box stays the toolkit's own: its buttons
  // answer their mnemonics there as the user expects.
  if (icon == MessageIcon::None || buttons == MessageButtons::RetrySkipCancel) {
    box = std::make_unique<wxMessageDialog>(owner, message, title, style);
  } else {
    box = std::make_unique<wxGenericMessageDialog>(owner, message, title, style);
    // Ctrl+C copies the box's whole text, as the toolkit's own box lets its
    // text be selected and copied (to pass an error on, say).
    box->Bind(wxEVT_CHAR_HOOK, [shown](wxKeyEvent& event) {
      if (event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'C' || event.GetKeyCode() == 'c') &&
          wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(shown)));
        wxTheClipboard->Close();
        return;
      }
      event.Skip();
    });
  }
  // The buttons' own words, as text: GTK shows a stock Retry button as OK.
  const auto label = [](int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); };
  if (buttons == MessageButtons::RetryCancel) box->SetOKCancelLabels(label(1161), label(465));
  if (buttons == MessageButtons::RetrySkipCancel)
    box->SetYesNoCancelLabels(label(1161), label(1162), label(465));
  // Escape answers as the toolkit's own box does: No where there is no
  // Cancel, OK where OK is the only button.
  if (buttons == MessageButtons::YesNo) box->SetEscapeId(wxID_NO);
  if (buttons == MessageButtons::Ok) box->SetEscapeId(wxID_OK);
  return box;
}

// The toolkit's own box (the copy-failure box) once its window exists,
// reached without GTK headers as the size request above:
//  - GTK 3 draws no icon in it whatever kind it is told: it is given the
//    desktop's icon for its kind as its image;
//  - its label wraps at about 50 characters, breaking a path at a blank in
//    a folder's name: the label may grow to its longest line (within reason).
constexpr int kLongestBoxLine = 150;

void FinishToolkitBox(wxMessageDialogBase& box, const std::shared_ptr<bool>& open) {
  if (dynamic_cast<wxMessageDialog*>(&box) == nullptr) return;
  const long kind = box.GetMessageDialogStyle() & wxICON_MASK;
  const char* name = kind == wxICON_WARNING       ? "dialog-warning"
                     : kind == wxICON_ERROR       ? "dialog-error"
                     : kind == wxICON_QUESTION    ? "dialog-question"
                     : kind == wxICON_INFORMATION ? "dialog-information"
                                                  : nullptr;
  int longest = 0;
  for (const wxString& line : wxSplit(box.GetMessage(), '\n', '\0'))
    longest = std::max(longest, static_cast<int>(line.length()));
  longest = std::min(longest, kLongestBoxLine);
  struct GList {
    void* data;
    GList* next;
    GList* prev;
  };
  using NewImage = void* (*)(const char*, int);
  using SetPointer = void (*)(void*, void*);
  using GetPointer = void* (*)(void*);
  using SetInt = void (*)(void*, int);
  static auto newImage = reinterpret_cast<NewImage>(dlsym(RTLD_DEFAULT, "gtk_image_new_from_icon_name"));
  static auto setImage = reinterpret_cast<SetPointer>(dlsym(RTLD_DEFAULT, "gtk_message_dialog_set_image"));
  static auto show = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_show"));
  static auto messageArea =
      reinterpret_cast<GetPointer>(dlsym(RTLD_DEFAULT, "gtk_message_dialog_get_message_area"));
  static auto children =
      reinterpret_cast<GList* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_container_get_children"));
  static auto freeList = reinterpret_cast<void (*)(GList*)>(dlsym(RTLD_DEFAULT, "g_list_free"));
  static auto labelType = reinterpret_cast<std::size_t (*)()>(dlsym(RTLD_DEFAULT, "gtk_label_get_type"));
  static auto isA =
      reinterpret_cast<int (*)(void*, std::size_t)>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  static auto maxWidth = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "gtk_label_set_max_width_chars"));
  constexpr int kGtkIconSizeDialog = 6;
  wxTheApp->CallAfter([&box, open, name, longest] {
    if (!*open || box.GetHandle() == nullptr) return;
    if (name != nullptr && newImage != nullptr && setImage != nullptr && show != nullptr) {
      void* image = newImage(name, kGtkIconSizeDialog);
      setImage(box.GetHandle(), image);
      show(image);
    }
    if (messageArea == nullptr || children == nullptr || freeList == nullptr || labelType == nullptr ||
        isA == nullptr || maxWidth == nullptr)
      return;
    GList* list = children(messageArea(box.GetHandle()));
    for (GList* item = list; item != nullptr; item = item->next)
      if (isA(item->data, labelType())) maxWidth(item->data, longest);
    freeList(list);
  });
}

int ShowMessageBoxModal(wxMessageDialogBase& box, const std::string& caption) {
  const auto open = std::make_shared<bool>(true);
  WidenForCaption(box, wxString::FromUTF8(caption), open);
  FinishToolkitBox(box, open);
  const int result = box.ShowModal();
  *open = false;
  return result;
}

MessageAnswer CMainFrameBase::RunMessageBox(wxWindow* owner, const std::string& text,
                                            const std::string& caption, MessageButtons buttons,
                                            MessageIcon icon) {
  std::unique_ptr<wxMessageDialogBase> box = MakeMessageBox(owner, text, caption, buttons, icon);
  m_openBoxes.push_back(box.get());
  // The program may close while the box is up (a second start's -STOP):
  // then this frame is gone when the box returns.
  const std::weak_ptr<bool> alive = m_alive;
  const int result = ShowMessageBoxModal(*box, caption);
  if (!alive.expired()) {
    std::erase(m_openBoxes, box.get());
    // GTK repaints only the part of the window the box covered, and on some
    // displays not even that whole: the window is drawn afresh.
    if (IsShown() && !IsBeingDeleted()) RedrawSoon(this);
  }
  switch (result) {
    case wxID_OK:
      return buttons == MessageButtons::RetryCancel ? MessageAnswer::Retry : MessageAnswer::Ok;
    case wxID_YES:
      return buttons == MessageButtons::RetrySkipCancel ? MessageAnswer::Retry : MessageAnswer::Yes;
    case wxID_NO:
      return buttons == MessageButtons::RetrySkipCancel ? MessageAnswer::Skip : MessageAnswer::No;
    default:
      return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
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
  // The toolkit's own message box runs a loop of its own, which only its
  // response ends (reached as the tray's error trap is, without GTK
  // headers); the generic boxes and the program's dialogs end through their
  // modal loops.
  using Response = void (*)(void*, int);
  static auto response = reinterpret_cast<Response>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
  constexpr int kGtkResponseCancel = -6;
  const auto endNative = [](wxDialog* box) {
    if (response != nullptr && box->GetHandle() != nullptr) response(box->GetHandle(), kGtkResponseCancel);
  };
  for (wxDialog* box : m_openBoxes) {
    if (dynamic_cast<wxMessageDialog*>(box) != nullptr) endNative(box);
  }
  const auto running = [this](const wxDialog* dialog) {
    const std::vector<wxDialog*>& open = m_modalDialogs.Open();
    return std::find(open.begin(), open.end(), dialog) != open.end();
  };
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog == nullptr) continue;
    // Native message boxes that other code runs itself end the same way as ours.
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
      const bool ours = std::find(m_openBoxes.begin(), m_openBoxes.end(), dialog) != m_openBoxes.end();
      if (!ours && running(box)) endNative(box);
      continue;
    }
    if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  }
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

bool CMainFrameBase::CanHideToTray() const { return m_Tray.IsEnabled() && !m_Tray.IsHidden(); }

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
