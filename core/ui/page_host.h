#pragma once
// CPageHost: a panel showing one of the program's own HTML pages in a web view
// (wxWebView on WebKitGTK), the way every window of the program shows a page:
// the speed graph and its status strip, the vehicle-unit download status
// page, the navigator's start page and the web page dialog.
//
// Pages. A page and its pictures are files below resources/html, built into
// the program (resources/embed_resources.cmake picks up every file there; no
// CMake edit). They are served under the program's own scheme, at
// pages::PageAddress(name) = "kestrum://html/" + the path below
// resources/html, so relative links between them work ("zoomin.svg" from
// "SPEEDSTATUS.HTM"). Names are matched exactly, then without regard to
// letter case. Write a page as UTF-8 with <meta charset="utf-8">, keep every
// script and style inline or in a file beside it, and give every element the
// program fills an id.
//
// Nothing reaches the network. Every page shown (a resource or HTML handed to
// ShowHtml) gets pages::kPagePolicy (a fetched page pages::kFetchedPagePolicy), a content security policy
// that allows scripts, styles, pictures and fonts only from the program's scheme (and data: pictures) and no
// connection, frame, object or form target at all; every navigation to another scheme is vetoed. No window is
// ever opened: window.open and links with a target open nothing (wxWidgets 3.2 would hand WebKit the same
// view back, which aborts the program; the host answers WebKit's request itself), though an "event:" address
// among them still counts as an event. The browser's context menu is off.
//
// Events. A page talks to its window by navigating to an address beginning
// with "event:" (a link href="event:task1", or location = "event:zoomin"; a
// page from the network only through a link the user clicks).
// The host vetoes that navigation and hands the rest of the address, with
// percent escapes decoded ("event:status:Zoom%20in" gives "status:Zoom in"),
// to the event handler. Pages should escape what they append with
// encodeURIComponent.
//
// Values into a page only as text. SetElementText sets an element's
// textContent; CallFunction calls one of the page's own functions with its
// arguments as JSON literals. No value the program passes ever becomes markup
// or script. RunScript takes script text of the program's own, never data.
//
// Loading. LoadPage and ShowHtml start a load; the page counts as loaded once
// its document is complete at the address asked for (the view's own loaded
// notification also fires for the empty page it starts with, before the
// page's elements exist). Until then the setters change nothing and return
// false; the loaded handler is the place to fill the page, and runs again for
// each later load.
//
// Every handler (event, loaded, script result) is called from the event loop
// after WebKit's own notification has returned, never inside it, so a
// handler may close or destroy the window holding the host. All script runs
// are asynchronous and run in the order they were asked for; never call
// wxWebView::RunScript (the blocking form) on the host's view, as it yields to
// the event loop and would mix its answer with the host's.
//
// One scheme handler serves every host of the process: WebKit lets a scheme
// be registered once, and calls the web view that registered it for every
// request of every view. A hidden web view owned by the host module, made with
// the first host and kept until the toolkit shuts down, holds that
// registration, so hosts may come and go in any order.

#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

class wxWebView;
class wxWebViewEvent;

// The trace mask of the page host (wxLogTrace): blocked navigations and
// failed scripts.
inline constexpr const char* kPageHostTrace = "kestrum-pages";

// One argument of CallFunction: a string, a number or a flag, written as a
// JSON literal.
class ScriptArg {
 public:
  ScriptArg(std::string_view text);
  ScriptArg(const char* text) : ScriptArg(std::string_view(text)) {}
  ScriptArg(const std::string& text) : ScriptArg(std::string_view(text)) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) ScriptArg(T number)
      : m_json(std::to_string(number)) {}
  ScriptArg(double number);
  ScriptArg(bool flag) : m_json(flag ? "true" : "false") {}

  const std::string& Json() const { return m_json; }

 private:
  std::string m_json;
};

class CPageHost : public wxPanel {
 public:
  // The rest of an "event:" address, percent escapes decoded.
  using EventHandler = std::function<void(const std::string& rest)>;
  using LoadedHandler = std::function<void()>;
  // ok: the script ran without an exception; result: its value as text
  // (an object as JSON), or the exception's text.
  using ResultHandler = std::function<void(bool ok, const std::string& result)>;

  explicit CPageHost(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
  ~CPageHost() override;
  CPageHost(const CPageHost&) = delete;
  CPageHost& operator=(const CPageHost&) = delete;

  // ---- loading ----
  // Starts loading the page of that name below resources/html; false (the
  // shown page stays) when there is no such file.
  bool LoadPage(std::string_view name);
  // Shows HTML from elsewhere (the web page dialog's fetched page) under the
  // same policy; relative addresses in it resolve below resources/html as if
  // it were the page baseName.
  void ShowHtml(std::string_view html, std::string_view baseName = "page.htm");
  // Shows HTML that came from the network (the maker's pages): as ShowHtml,
  // but none of its scripts runs (pages::kFetchedPagePolicy, and script in
  // markup off for the view), and an "event:" address counts only when the
  // user clicked a link to it, never when the page (or anything but the
  // user) navigates there. The program's own calls into the page still work.
  void ShowFetchedHtml(std::string_view html, std::string_view baseName = "page.htm");
  // The page shown came from the network.
  bool ShowsFetchedPage() const { return m_bFetched; }
  // The page asked for last has loaded (and nothing else was asked since).
  bool IsLoaded() const { return m_bLoaded; }
  // The address of the page shown or loading; empty before the first load.
  const std::string& GetAddress() const { return m_strAddress; }

  void SetEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }
  void SetLoadedHandler(LoadedHandler handler) { m_onLoaded = std::move(handler); }

  // ---- values into the page: only as text; false when no page is loaded ----
  // The element's textContent; an id the page lacks changes nothing.
  bool SetElementText(std::string_view id, std::string_view text);
  // Calls the page's function (a plain identifier, else false) with the
  // arguments; its value goes to onResult when given.
  bool CallFunction(std::string_view function, std::initializer_list<ScriptArg> args,
                    ResultHandler onResult = {});
  // Runs script text of the program's own (never data from a file or the
  // user: pass those through CallFunction); its value goes to onResult.
  bool RunScript(std::string_view script, ResultHandler onResult = {});

  // ---- zoom: 1.0 is 100 % ----
  void SetZoomFactor(double factor);
  double GetZoomFactor() const;

  // The browser's context menu; off unless enabled.
  void EnableContextMenu(bool enable);

  // The view itself, for placing focus and for tests; null when no web view
  // backend could be created.
  wxWebView* GetWebView() const { return m_pView; }

 private:
  void StartLoad(const std::string& address);
  void ShowPageText(std::string_view html, std::string_view baseName, bool fetched);
  // Script in the page's markup on or off (the program's own calls run either way).
  void EnablePageScript(bool enable);
  bool RunScriptText(const std::string& script, ResultHandler onResult);
  void OnNavigating(wxWebViewEvent& event);
  void OnNewWindow(wxWebViewEvent& event);
  void OnLoaded(wxWebViewEvent& event);
  void OnScriptResult(wxWebViewEvent& event);
  void CheckLoaded(uint64_t generation);
  // Vetoes an "event:" address and queues its rest for the event handler;
  // false for any other address.
  // byUser: the user clicked a link to it; a fetched page's event counts
  // only then.
  bool TakeEvent(const wxString& url, bool byUser);
  void ReplaceNewWindowHandler();
  void KeepViewUntilAnswered();

  wxWebView* m_pView = nullptr;
  std::string m_strAddress;
  uint64_t m_nGeneration = 0;  // counts loads; a late answer about an old one is ignored
  bool m_bLoaded = false;
  bool m_bFetched = false;
  bool m_bOwnCreateHandler = false;
  EventHandler m_onEvent;
  LoadedHandler m_onLoaded;
  uintptr_t m_nNextScript = 1;
  std::map<uintptr_t, ResultHandler> m_pendingScripts;
  int m_nScriptsRunning = 0;  // asked of the view and not answered yet
};
