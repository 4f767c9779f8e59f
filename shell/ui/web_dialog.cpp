#include "shell/ui/web_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/page_host.h"
#include "platform/ini.h"
#include "platform/linux/ui/toolkit.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"
#include "shell/ui/main_frame_base.h"

namespace {

constexpr const char* kWebTrace = "kestrum-web";

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

constexpr int kWaitingText = 1564;  // "Connecting to the update server..."
constexpr int kCancelText = 271;    // "Cancel"

wxRect WorkAreaOf(const wxWindow* window) {
  const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
  return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

// The closing flag of the main frame, for a fetch to end early; null
// without a frame. The frame outlives its workers.
const std::atomic<bool>* ClosingFlag() {
  MainFrameServices* frame = g_MainFrame.load();
  return frame ? &frame->m_bClosing : nullptr;
}

// While the update page runs modally, the toolkit's grab sends every input
// to the dialog: the main window's close request from the window manager is
// dropped before any handler sees it, and its close box does nothing until
// the page ends. The toolkit's own event handler is wrapped for as long as
// the page runs: a close request for that window closes it as its close box does at other
// times, and every event then goes on to the toolkit as before.
class CloseRequestsDuringModalRun {
 public:
  explicit CloseRequestsDuringModalRun(wxWindow* window) : m_window(window) {
    if (window == nullptr) return;
    m_gdkWindow = platform::toolkit::WindowOf(window->GetHandle());
    if (m_gdkWindow != nullptr) platform::toolkit::InterceptEvents(&Handle, this);
  }
  ~CloseRequestsDuringModalRun() {
    if (m_gdkWindow != nullptr) platform::toolkit::RestoreEventHandling();
  }
  CloseRequestsDuringModalRun(const CloseRequestsDuringModalRun&) = delete;
  CloseRequestsDuringModalRun& operator=(const CloseRequestsDuringModalRun&) = delete;

 private:
  static void Handle(void* event, void* data) {
    auto* self = static_cast<CloseRequestsDuringModalRun*>(data);
    if (platform::toolkit::IsCloseRequestFor(event, self->m_gdkWindow)) {
      // Not from inside the toolkit's event handling: the close runs next.
      const wxWeakRef<wxWindow> window(self->m_window);
      wxTheApp->CallAfter([window] {
        if (window && !window->IsBeingDeleted()) window->Close();
      });
    }
    platform::toolkit::PassEventOn(event);
  }

  wxWindow* m_window;
  void* m_gdkWindow = nullptr;
};

}  // namespace

// The link between the dialog and its fetch thread: the thread holds it
// until its result has been handed over, the dialog clears its pointer when
// it goes. Both sides touch the pointer only on the user-interface thread.
struct CWebDialog::FetchLink {
  CWebDialog* dialog = nullptr;
  std::atomic<bool> cancel{false};
};

CWebDialog::CWebDialog(wxWindow* owner, WebPageKind kind)
    : wxDialog(owner, IDD_WEB_PAGE, Text(WebPageCaptionText(kind)), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      m_kind(kind),
      m_pOwner(owner) {
  SetIcons(LoadProgramIcons());
  SetSizer(new wxBoxSizer(wxVERTICAL));

  // The waiting line, shown while the update command's page is fetched.
  auto* waiting = new wxPanel(this);
  auto* line = new wxStaticText(waiting, wxID_ANY, Text(kWaitingText), wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL);
  auto* cancel = new wxButton(waiting, wxID_CANCEL, Text(kCancelText));
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->AddStretchSpacer();
  column->Add(line, 0, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT, 16);
  column->Add(cancel, 0, wxALIGN_CENTRE_HORIZONTAL | wxTOP, 16);
  column->AddStretchSpacer();
  waiting->SetSizer(column);
  GetSizer()->Add(waiting, 1, wxEXPAND);
  waiting->Hide();
  m_pWaiting = waiting;

  SetClientSize(m_size.width, m_size.height);
  CentreOnScreen();

  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { End(); });  // the close box writes nothing
  // The dialog's own cancel (Escape outside the page) ends it as the close
  // box does, so it never hides without being done; Enter does nothing.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { End(); }, wxID_CANCEL);
  Bind(
      wxEVT_BUTTON, [](wxCommandEvent&) {}, wxID_OK);
}

CWebDialog::~CWebDialog() {
  if (m_fetch) {
    m_fetch->cancel = true;
    m_fetch->dialog = nullptr;
  }
}

void CWebDialog::StartFetch() {
  m_fetch = std::make_shared<FetchLink>();
  m_fetch->dialog = this;
  std::thread([link = m_fetch, kind = m_kind] {
    WebFetchResult result = FetchPageOfKind(kind, &link->cancel);
    platform::ui::PostToUi([link, result = std::move(result)] {
      if (link->dialog) link->dialog->ShowFetchedPage(result);
    });
  }).detach();
}

void CWebDialog::ShowFetchedPage(const WebFetchResult& result) {
  if (m_bDone) return;
  if (!result.ok) {
    wxLogTrace(kWebTrace, "page of kind %d not fetched: %s", static_cast<int>(m_kind),
               wxString::FromUTF8(result.problem));
    Fail(WebFetchFailureText(result));
    return;
  }
  const WebPageMarkers markers = ReadWebPageMarkers(result.body);
  const wxRect work = WorkAreaOf(m_pOwner ? m_pOwner : this);
  if (markers.size) m_size = ClampPageSize(*markers.size, {work.width, work.height});
  if (m_kind == WebPageKind::ImportantMessage) m_messageId = markers.messageId;

  switch (DecideWebPage(m_kind, markers, g_SettingsFile)) {
    case WebPageAction::EndUnseen:
      End();
      return;
    case WebPageAction::StayHidden:
      return;
    case WebPageAction::Show:
      break;
  }
  m_pHost = new CPageHost(this);
  // Loaded out of sight behind the waiting line, if that is up.
  m_pHost->Hide();
  GetSizer()->Add(m_pHost, 1, wxEXPAND);
  m_pHost->SetEventHandler([this](const std::string& rest) { OnPageEvent(rest); });
  m_pHost->SetLoadedHandler([this] { OnPageLoaded(); });
  m_bShowWhenLoaded = true;
  m_pHost->ShowFetchedHtml(result.body);
}

void CWebDialog::ShowWaiting() {
  if (m_bDone || m_bShown) return;
  m_pWaiting->Show();
  SetClientSize(m_size.width, m_size.height);
  Layout();
  PlaceOverOwner();
  Show();
  Raise();
}

bool CWebDialog::IsWaiting() const { return m_pWaiting->IsShown() && IsShown(); }

void CWebDialog::OnPageLoaded() {
  if (!m_bShowWhenLoaded || m_bDone) return;
  m_bShowWhenLoaded = false;
  ShowPage();
}

void CWebDialog::ShowPage() {
  m_bShown = true;
  m_pWaiting->Hide();
  m_pHost->Show();
  SetClientSize(m_size.width, m_size.height);
  Layout();
  PlaceOverOwner();
  Show();
  Raise();
  Refresh();
  // The owner is drawn afresh too, once the page is on screen: GTK leaves
  // parts of it unpainted when a window comes up over it while a message
  // box is being closed.
  if (m_pOwner != nullptr && m_pOwner->IsShown()) CMainFrameBase::RedrawSoon(m_pOwner);
}

void CWebDialog::PlaceOverOwner() {
  // Centred over the owner's inside (else the screen), and on the screen.
  const wxRect work = WorkAreaOf(m_pOwner ? m_pOwner : this);
  wxRect area = work;
  if (m_pOwner && m_pOwner->IsShown())
    area = wxRect(m_pOwner->ClientToScreen(wxPoint(0, 0)), m_pOwner->GetClientSize());
  const wxSize outer = GetSize();
  wxPoint pos(area.x + (area.width - outer.x) / 2, area.y + (area.height - outer.y) / 2);
  pos.x = std::max(work.x, std::min(pos.x, work.GetRight() + 1 - outer.x));
  pos.y = std::max(work.y, std::min(pos.y, work.GetBottom() + 1 - outer.y));
  Move(pos);
}

void CWebDialog::OnPageEvent(const std::string& rest) {
  if (m_bDone) return;
  if (HandleWebPageEvent(m_kind, rest, m_messageId, g_SettingsFile)) End();
}

void CWebDialog::Fail(const std::string& why) {
  m_bFailed = true;
  // The window goes before the box says why: no window without its page
  // stands behind the box.
  End();
  if (m_kind == WebPageKind::UpdateCommand)
    mainframe::ShowMessage(why.empty() ? g_TextTable.GetText(1565) : why, MessageButtons::Ok,
                           MessageIcon::Error, false);
}

void CWebDialog::End() {
  if (m_bDone) return;
  m_bDone = true;
  if (m_fetch) m_fetch->cancel = true;
  if (IsModal()) {
    wxDialog::EndModal(kEndCode);
  } else {
    Hide();
  }
  if (m_onDone) {
    const auto handler = std::move(m_onDone);
    m_onDone = nullptr;
    handler();
  }
}

int CWebDialog::RunModal() {
  if (m_bDone) return kEndCode;
  if (!IsShown()) ShowWaiting();
  // The toolkit's own modal run, which a closing program finds and ends
  // (EndModal below); every other window is disabled meanwhile, as the
  // toolkit's grab alone leaves them looking usable.
  const wxWindowDisabler disabler(this);
  ShowModal();
  return kEndCode;
}

void CWebDialog::EndModal(int code) {
  if (!m_bDone) {
    // Ended from outside (the program closes): done, and the fetch stops.
    m_bDone = true;
    if (m_fetch) m_fetch->cancel = true;
    m_onDone = nullptr;
  }
  if (IsModal()) wxDialog::EndModal(code);
}

WebFetchResult FetchPageOfKind(WebPageKind kind, const std::atomic<bool>* cancel) {
  const WebPageSettings settings = LoadWebPageSettings(g_SettingsFile);
  const std::optional<std::string> address = BuildWebPageAddress(kind, settings.host, CurrentWebPageQuery());
  if (!address) {
    WebFetchResult refused;
    refused.problem = "the web host setting names no HTTPS server: " + settings.host;
    refused.trouble = WebFetchTrouble::NotHttps;
    refused.detail = settings.host;
    return refused;
  }
  WebFetchOptions options;
  options.caFile = settings.caFile;
  options.timeout = std::chrono::seconds(settings.timeoutSeconds);
  options.cancel = cancel;
  return FetchWebPage(*address, options);
}

namespace {

// A start-up page between its worker and the user-interface thread. The
// dialog pointer is touched only on the user-interface thread; the worker
// reads the flags.
struct WorkerPage {
  CWebDialog* dialog = nullptr;
  std::atomic<bool> done{false};
  std::atomic<bool> abandoned{false};
  std::atomic<bool> shown{false};
  std::atomic<bool> failed{false};
};

}  // namespace

WebPageOutcome RunWebPageOnWorker(WebPageKind kind, wxWindow* owner) {
  WebPageOutcome outcome;
  if (mainframe::IsClosing()) return outcome;
  const WebFetchResult result = FetchPageOfKind(kind, ClosingFlag());
  if (mainframe::IsClosing()) return outcome;

  auto page = std::make_shared<WorkerPage>();
  const bool posted = platform::ui::PostToUi([page, kind, owner, result] {
    if (page->abandoned || mainframe::IsClosing()) {
      page->done = true;
      return;
    }
    auto* dialog = new CWebDialog(owner, kind);
    page->dialog = dialog;
    dialog->SetDoneHandler([page, dialog] {
      page->shown = dialog->WasShown();
      page->failed = dialog->HasFailed();
      page->dialog = nullptr;
      dialog->Destroy();
      page->done = true;
    });
    dialog->ShowFetchedPage(result);
  });
  if (!posted) return outcome;

  while (!page->done && !mainframe::IsClosing()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!page->done) {
    // The main frame is closing: the dialog goes without waiting for it.
    page->abandoned = true;
    platform::ui::PostToUi([page] {
      if (page->dialog) {
        page->shown = page->dialog->WasShown();
        page->dialog->SetDoneHandler({});
        page->dialog->Destroy();
        page->dialog = nullptr;
      }
    });
  }
  outcome.done = page->done;
  outcome.shown = page->shown;
  outcome.failed = page->failed;
  return outcome;
}

void RunStartupWebPages(wxWindow* owner) {
  if (platform::ini::ReadInt(kWebSection, "Autoupdate", 1, g_SettingsFile) != 0 && !mainframe::IsClosing())
    RunWebPageOnWorker(WebPageKind::UpdateCheck, owner);
  if (!mainframe::IsClosing()) RunWebPageOnWorker(WebPageKind::ImportantMessage, owner);
}

void RunUpdateCommand(wxWindow* owner) {
  if (owner != nullptr && !owner->IsShown()) owner = nullptr;  // in the tray: over the screen
  // A program that closes meanwhile ends the dialog; its frame (the owner)
  // waits until this has returned.
  const CMainFrameBase::ModalRun run;
  auto* dialog = new CWebDialog(owner, WebPageKind::UpdateCommand);
  dialog->StartFetch();
  {
    const CloseRequestsDuringModalRun closeBox(owner);
    dialog->RunModal();
  }
  dialog->Destroy();
  // GTK repaints only what the dialog covered, and not always that.
  if (owner != nullptr && !owner->IsBeingDeleted()) CMainFrameBase::RedrawSoon(owner);
}
