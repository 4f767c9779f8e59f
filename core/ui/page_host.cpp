#include "core/ui/page_host.h"

#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/weakref.h>
#include <wx/webview.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/page_content.h"
#include "platform/linux/ui/toolkit.h"

namespace {

constexpr std::string_view kEventPrefix = "event:";

bool StartsWithNoCase(const wxString& text, std::string_view prefix) {
  return text.length() >= prefix.size() &&
         text.Left(prefix.size()).Lower() == wxString::FromUTF8(prefix.data(), prefix.size());
}

std::string ToUtf8(const wxString& text) {
  const wxScopedCharBuffer buffer = text.utf8_str();
  return std::string(buffer.data(), buffer.length());
}

// Serves kestrum://html/... from the embedded resources; HTML gets the page
// policy in front of its markup.
class CPageResourceHandler : public wxWebViewHandler {
 public:
  CPageResourceHandler()
      : wxWebViewHandler(wxString::FromUTF8(pages::kScheme.data(), pages::kScheme.size())) {}

  wxFSFile* GetFile(const wxString& uri) override {
    const std::optional<std::string> name = pages::ResourceNameOfAddress(ToUtf8(uri));
    if (!name) return nullptr;
    const std::optional<std::span<const unsigned char>> data = pages::FindPageResource(*name);
    if (!data) {
      wxLogTrace(kPageHostTrace, "no page resource for %s", uri);
      return nullptr;
    }
    const std::string mime = pages::MimeTypeOfName(*name);
    wxInputStream* stream = nullptr;
    if (pages::IsHtmlName(*name)) {
      const std::string html = pages::InsertPagePolicy(
          std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
      wxMemoryOutputStream out;
      out.Write(html.data(), html.size());
      stream = new wxMemoryInputStream(out);
    } else {
      // The embedded bytes live as long as the program.
      stream = new wxMemoryInputStream(data->data(), data->size());
    }
    return new wxFSFile(stream, uri, wxString::FromUTF8(mime), wxString(), wxDateTime::Now());
  }
};

// The hidden web view that registers the scheme handler for the whole
// process. It never keeps the application running.
class CPageAnchor : public wxFrame {
 public:
  CPageAnchor() : wxFrame(nullptr, wxID_ANY, "Kestrum pages") {
    m_pView = wxWebView::New(this, wxID_ANY);
    if (m_pView) m_pView->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new CPageResourceHandler));
  }
  bool ShouldPreventAppExit() const override { return false; }
  bool IsReady() const { return m_pView != nullptr; }

 private:
  wxWebView* m_pView = nullptr;
};

wxWeakRef<CPageAnchor>& Anchor() {
  static wxWeakRef<CPageAnchor> anchor;
  return anchor;
}

bool EnsureAnchor() {
  if (!Anchor()) Anchor() = new CPageAnchor;
  return Anchor()->IsReady();
}

// The script that calls a page function on a JSON argument list.
std::string CallText(std::string_view function, std::initializer_list<ScriptArg> args) {
  std::string script(function);
  script += '(';
  bool first = true;
  for (const ScriptArg& arg : args) {
    if (!first) script += ',';
    script += arg.Json();
    first = false;
  }
  script += ')';
  return script;
}

}  // namespace

ScriptArg::ScriptArg(std::string_view text) : m_json(pages::JsonQuote(text)) {}

ScriptArg::ScriptArg(double number) {
  if (!std::isfinite(number)) {
    m_json = "null";
    return;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", number);
  m_json = buffer;
}

CPageHost::CPageHost(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE) {
  // Before the first web view makes WebKit's default context.
  if (!platform::toolkit::KeepWebsiteDataInMemory())
    wxLogTrace(kPageHostTrace, "WebKit keeps its website data on disk");
  if (!EnsureAnchor()) {
    wxLogTrace(kPageHostTrace, "no web view backend");
    return;
  }
  m_pView = wxWebView::New(this, wxID_ANY);
  wxCHECK_RET(m_pView, "the web view could not be created");
  m_pView->EnableContextMenu(false);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pView, 1, wxEXPAND);
  SetSizer(sizer);
  m_pView->Bind(wxEVT_WEBVIEW_NAVIGATING, &CPageHost::OnNavigating, this);
  m_pView->Bind(wxEVT_WEBVIEW_NEWWINDOW, &CPageHost::OnNewWindow, this);
  m_pView->Bind(wxEVT_WEBVIEW_LOADED, &CPageHost::OnLoaded, this);
  m_pView->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, &CPageHost::OnScriptResult, this);
  ReplaceNewWindowHandler();
  platform::toolkit::WatchNavigationDecisions();
  platform::toolkit::RefuseOwnDrops(m_pView->GetNativeBackend());
}

CPageHost::~CPageHost() {
  // No answer reaches this host any more.
  m_pendingScripts.clear();
  if (m_bOwnCreateHandler) platform::toolkit::DisconnectNewWindowHandler(m_pView->GetNativeBackend());
  if (m_pView && m_nScriptsRunning > 0 && Anchor()) KeepViewUntilAnswered();
}

void CPageHost::KeepViewUntilAnswered() {
  // wxWidgets 3.2 hands WebKit's answer to a script to the view object
  // itself: a view destroyed with answers outstanding would be called after
  // it is gone. Such a view waits, hidden on the anchor, for its last answer
  // and then goes; until then it navigates nowhere.
  m_pView->Unbind(wxEVT_WEBVIEW_NAVIGATING, &CPageHost::OnNavigating, this);
  m_pView->Unbind(wxEVT_WEBVIEW_NEWWINDOW, &CPageHost::OnNewWindow, this);
  m_pView->Unbind(wxEVT_WEBVIEW_LOADED, &CPageHost::OnLoaded, this);
  m_pView->Unbind(wxEVT_WEBVIEW_SCRIPT_RESULT, &CPageHost::OnScriptResult, this);
  if (wxSizer* sizer = GetSizer()) sizer->Detach(m_pView);
  wxWebView* view = m_pView;
  m_pView = nullptr;
  view->Hide();
  view->Reparent(Anchor());
  view->Bind(wxEVT_WEBVIEW_NAVIGATING, [](wxWebViewEvent& event) { event.Veto(); });
  view->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent& event) { event.Veto(); });
  auto left = std::make_shared<int>(m_nScriptsRunning);
  view->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, [view, left](wxWebViewEvent&) {
    // Destroyed once wxWidgets is done with the answer.
    if (--*left == 0) view->CallAfter([view] { view->Destroy(); });
  });
}

void CPageHost::ReplaceNewWindowHandler() {
#if !wxCHECK_VERSION(3, 3, 0)
  // wxWidgets 3.2 answers WebKit's "create" signal (a page's window.open, a
  // link with a target) with the same view again, which the WebKit of this
  // platform aborts the whole program on. Each host puts a handler of its
  // own in place of wx's (which has its control as data) that opens nothing
  // and passes an "event:" address on.
  const platform::toolkit::NewWindowRequest onCreate = [](void* host, const std::string& address,
                                                          bool byUser) {
    static_cast<CPageHost*>(host)->TakeEvent(wxString::FromUTF8(address), byUser);
  };
  if (!platform::toolkit::ReplaceNewWindowHandler(m_pView->GetNativeBackend(), m_pView, onCreate, this)) {
    wxLogTrace(kPageHostTrace, "new-window handler not replaced");
    return;
  }
  m_bOwnCreateHandler = true;
#endif
}

bool CPageHost::LoadPage(std::string_view name) {
  const std::string address = pages::PageAddress(name);
  const std::optional<std::string> resource = pages::ResourceNameOfAddress(address);
  if (!m_pView || !resource || !pages::FindPageResource(*resource)) return false;
  StartLoad(address);
  m_bFetched = false;
  EnablePageScript(true);
  m_pView->LoadURL(wxString::FromUTF8(address));
  return true;
}

void CPageHost::ShowHtml(std::string_view html, std::string_view baseName) {
  ShowPageText(html, baseName, false);
}

void CPageHost::ShowFetchedHtml(std::string_view html, std::string_view baseName) {
  ShowPageText(html, baseName, true);
}

void CPageHost::ShowPageText(std::string_view html, std::string_view baseName, bool fetched) {
  if (!m_pView) return;
  const std::string address = pages::PageAddress(baseName);
  StartLoad(address);
  m_bFetched = fetched;
  // Two locks on a fetched page's script: the view runs none of its
  // markup's, and its policy allows none.
  EnablePageScript(!fetched);
  const std::string page = pages::InsertPagePolicy(pages::ValidUtf8(html),
                                                   fetched ? pages::kFetchedPagePolicy : pages::kPagePolicy);
  m_pView->SetPage(wxString::FromUTF8(page), wxString::FromUTF8(address));
}

void CPageHost::EnablePageScript(bool enable) {
  platform::toolkit::SetMarkupScript(m_pView->GetNativeBackend(), enable);
}

void CPageHost::StartLoad(const std::string& address) {
  m_strAddress = address;
  m_bLoaded = false;
  ++m_nGeneration;
}

bool CPageHost::SetElementText(std::string_view id, std::string_view text) {
  return RunScriptText("(function(){var e=document.getElementById(" + pages::JsonQuote(id) +
                           ");if(e!==null)e.textContent=" + pages::JsonQuote(text) + ";})()",
                       {});
}

bool CPageHost::CallFunction(std::string_view function, std::initializer_list<ScriptArg> args,
                             ResultHandler onResult) {
  if (!pages::IsScriptIdentifier(function)) {
    wxLogTrace(kPageHostTrace, "refused to call %s: not a plain function name",
               wxString::FromUTF8(std::string(function)));
    return false;
  }
  return RunScriptText(CallText(function, args), std::move(onResult));
}

bool CPageHost::RunScript(std::string_view script, ResultHandler onResult) {
  return RunScriptText(std::string(script), std::move(onResult));
}

bool CPageHost::RunScriptText(const std::string& script, ResultHandler onResult) {
  if (!m_pView || !m_bLoaded) return false;
  void* token = nullptr;
  if (onResult) {
    const uintptr_t id = m_nNextScript++;
    m_pendingScripts.emplace(id, std::move(onResult));
    token = reinterpret_cast<void*>(id);
  }
  ++m_nScriptsRunning;
  m_pView->RunScriptAsync(wxString::FromUTF8(script), token);
  return true;
}

void CPageHost::SetZoomFactor(double factor) {
  if (m_pView) m_pView->SetZoomFactor(static_cast<float>(factor));
}

double CPageHost::GetZoomFactor() const { return m_pView ? m_pView->GetZoomFactor() : 1.0; }

void CPageHost::EnableContextMenu(bool enable) {
  if (m_pView) m_pView->EnableContextMenu(enable);
}

bool CPageHost::TakeEvent(const wxString& url, bool byUser) {
  if (!StartsWithNoCase(url, kEventPrefix)) return false;
  if (m_bFetched && !byUser) {
    // Vetoed all the same, but nothing happens.
    wxLogTrace(kPageHostTrace, "event %s of a fetched page not asked for by the user", url);
    return true;
  }
  const std::string rest = pages::PercentDecode(ToUtf8(url.Mid(kEventPrefix.size())));
  // Queued: the handler may close the window, which must not happen inside
  // WebKit's own notification. A host destroyed meanwhile drops the call.
  CallAfter([this, rest] {
    if (m_onEvent) {
      const EventHandler handler = m_onEvent;
      handler(rest);
    }
  });
  return true;
}

void CPageHost::OnNavigating(wxWebViewEvent& event) {
  const wxString url = event.GetURL();
  if (TakeEvent(url, platform::toolkit::DecidingUsersClickTo(ToUtf8(url)))) {
    event.Veto();
    return;
  }
  const std::string address = ToUtf8(url);
  if (address == "about:blank") return;  // the empty page every view starts with
  if (pages::ResourceNameOfAddress(address)) {
    // One of our pages, asked for by the program or by a link of a page.
    if (pages::ResourceNameOfAddress(address) != pages::ResourceNameOfAddress(m_strAddress))
      StartLoad(address);
    return;
  }
  wxLogTrace(kPageHostTrace, "navigation to %s blocked", url);
  event.Veto();
}

void CPageHost::OnNewWindow(wxWebViewEvent& event) {
  // No page opens a window; an "event:" link with a target still counts.
  TakeEvent(event.GetURL(), platform::toolkit::DecidingUsersClickTo(ToUtf8(event.GetURL())));
  event.Veto();
}

void CPageHost::OnLoaded(wxWebViewEvent&) {
  // This also fires for the empty start page, sometimes reporting the
  // address of the load that follows it: ask the document itself.
  const uint64_t generation = m_nGeneration;
  if (m_bLoaded || m_strAddress.empty()) return;
  const uintptr_t id = m_nNextScript++;
  m_pendingScripts.emplace(id, [this, generation](bool ok, const std::string& result) {
    if (!ok || generation != m_nGeneration || m_bLoaded) return;
    const std::size_t bar = result.find('|');
    if (bar == std::string::npos || result.substr(0, bar) != "complete") return;
    const std::optional<std::string> shown = pages::ResourceNameOfAddress(result.substr(bar + 1));
    if (!shown || shown != pages::ResourceNameOfAddress(m_strAddress)) return;
    CheckLoaded(generation);
  });
  ++m_nScriptsRunning;
  m_pView->RunScriptAsync("document.readyState+'|'+location.href", reinterpret_cast<void*>(id));
}

void CPageHost::CheckLoaded(uint64_t generation) {
  if (generation != m_nGeneration || m_bLoaded) return;
  m_bLoaded = true;
  if (m_onLoaded) {
    const LoadedHandler handler = m_onLoaded;
    handler();
  }
}

void CPageHost::OnScriptResult(wxWebViewEvent& event) {
  if (m_nScriptsRunning > 0) --m_nScriptsRunning;
  const auto id = reinterpret_cast<uintptr_t>(event.GetClientData());
  const auto it = m_pendingScripts.find(id);
  if (event.IsError()) wxLogTrace(kPageHostTrace, "page script failed: %s", event.GetString());
  if (it == m_pendingScripts.end()) return;
  ResultHandler handler = std::move(it->second);
  m_pendingScripts.erase(it);
  const bool ok = !event.IsError();
  const std::string result = ToUtf8(event.GetString());
  // Queued, as for events: the handler may destroy the window.
  CallAfter([handler = std::move(handler), ok, result] { handler(ok, result); });
}
