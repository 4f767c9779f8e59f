#pragma once
// CWebDialog: one of the maker's web pages in a dialog of its own: the update
// check at start-up, the update page of the Check for Update command and the
// important message (shell/web_page.h has the rules).
//
// The dialog is made hidden. The page is fetched over HTTPS on a worker
// (shell/web_fetch.h), never by the web view: the markers are read from what
// was fetched, and the page is shown with the page host's ShowFetchedHtml,
// under its policy for pages from the network (no network, no window, no
// script of the page; only a link the user clicks reaches the dialog). The
// page then makes the dialog show itself (at the page's size, kept to the
// screen, else 400 x 300 pixels, centred over its owner), end unseen, or stay
// hidden. A close link, the close box or a failed fetch ends it: the
// done flag is set and the window hides; the creator then destroys it.
//
// Every window is made and used on the user-interface thread; only the
// fetch runs on a worker. The update command's dialog shows at once, with a
// waiting line and Cancel while its page is fetched; it runs as a modal
// dialog, so that a closing program ends it as it ends every other one, and
// its ending cancels the fetch.
//
// Entry points:
//   the main frame's web-pages worker, on its own thread:
//     RunStartupWebPages(mainFrame);       // the whole body of the worker
//   the Check for Update command, on the user-interface thread:
//     RunUpdateCommand(mainFrame);

#include <wx/dialog.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/web_fetch.h"
#include "shell/web_page.h"

class CPageHost;

class CWebDialog : public wxDialog {
 public:
  // The end code of every ending.
  static constexpr int kEndCode = 11;

  // Hidden, with the program's icon and the kind's caption, 400 x 300 pixels
  // centred on the screen. owner: the main frame, or null.
  CWebDialog(wxWindow* owner, WebPageKind kind);
  ~CWebDialog() override;

  WebPageKind Kind() const { return m_kind; }

  // The fetch's outcome, on the user-interface thread: a failure ends the
  // dialog (the update command then says text 1565); a page is read for its
  // markers and then shown, ended or left hidden as it asks.
  void ShowFetchedPage(const WebFetchResult& result);

  // Fetches the kind's page on a worker thread of its own and hands it to
  // ShowFetchedPage (the update command, which runs on this thread).
  void StartFetch();

  // Shows the dialog before its page is there: the waiting line and Cancel,
  // at 400 x 300 pixels over the owner.
  void ShowWaiting();
  // The waiting line is on screen (no page yet).
  bool IsWaiting() const;

  // Runs modally until the dialog has ended (by the page, the user, a
  // failure, or a closing program's EndModal). kEndCode.
  int RunModal();
  // Ends the modal run; the dialog is then done and its fetch cancelled.
  void EndModal(int code) override;

  // Called once when the dialog ends (after it has hidden).
  void SetDoneHandler(std::function<void()> handler) { m_onDone = std::move(handler); }

  bool IsDone() const { return m_bDone; }
  bool WasShown() const { return m_bShown; }
  bool HasFailed() const { return m_bFailed; }
  std::optional<unsigned> MessageId() const { return m_messageId; }
  // Null until a page is shown.
  CPageHost* GetPageHost() const { return m_pHost; }

 private:
  struct FetchLink;

  void OnPageLoaded();
  void OnPageEvent(const std::string& rest);
  void ShowPage();
  void PlaceOverOwner();
  // The page did not come: the dialog ends; the update command says why.
  void Fail(const std::string& why);
  void End();

  WebPageKind m_kind;
  wxWindow* m_pOwner;
  CPageHost* m_pHost = nullptr;
  PageSize m_size = kDefaultPageSize;
  std::optional<unsigned> m_messageId;
  bool m_bShown = false;
  bool m_bFailed = false;
  bool m_bDone = false;
  bool m_bShowWhenLoaded = false;
  wxWindow* m_pWaiting = nullptr;  // the waiting line and Cancel
  std::function<void()> m_onDone;
  std::shared_ptr<FetchLink> m_fetch;
};

// The fetch of a kind's page as the dialog does it: the address from the
// settings ([GENERAL] WebHost, refused unless it names an HTTPS server), the
// CA file and the time-out; cancel, when given, ends it early. A refused
// address is a failure without any connection.
WebFetchResult FetchPageOfKind(WebPageKind kind, const std::atomic<bool>* cancel = nullptr);

// How a page run on the worker ended.
struct WebPageOutcome {
  bool done = false;    // the dialog ended (by the page, a link, the user or a failure)
  bool shown = false;   // it was on screen
  bool failed = false;  // the fetch failed
};

// One start-up page, from the main frame's web-pages worker (not the
// user-interface thread): fetches it on this thread, then makes a modeless
// CWebDialog owned by owner on the user-interface thread and waits, without
// ever blocking on that thread, until the dialog is done (it destroys itself)
// or the main frame starts closing (the dialog is then destroyed). owner is
// touched only on the user-interface thread while the worker still waits.
WebPageOutcome RunWebPageOnWorker(WebPageKind kind, wxWindow* owner);

// The body of the main frame's web-pages worker: the update check when
// [GENERAL] Autoupdate is not 0 (default 1), then, unless the main frame is
// closing, the important message.
void RunStartupWebPages(wxWindow* owner);

// The Check for Update command, on the user-interface thread: the update page
// over owner (the main frame; null: the screen), until it ends.
void RunUpdateCommand(wxWindow* owner);
