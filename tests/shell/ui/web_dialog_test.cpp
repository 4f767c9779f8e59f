// The web page dialog against a local HTTPS server with a test CA: pages
// fetched by the web-pages worker (a thread of the test standing in for the
// main frame's worker) and by the Check for Update command, shown, sized,
// placed, closed through their links and their close box, and refused over
// plain HTTP. Links are clicked with synthesised mouse input.

#include "shell/ui/web_dialog.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "core/globals.h"
#include "core/ui/page_host.h"
#include "platform/ini.h"
#include "shell/https_test_server.h"
#include "support/fake_main_frame.h"
#include "support/settings_file.h"
#include "support/ui/input.h"
#include "support/ui/page_test_support.h"

using namespace kestrum::testing;

namespace {

// Initialising a namespace-scope reference calls the function before the first test body runs, so
// what it sets up is there before any web view is made. The name is not read again below; the call
// is what counts.
const std::string& kWebData = SetUpWebViewTests();

// A page as the maker's server would send it: its markers, a short text and
// the two close links.
std::string MakerPage(const std::string& markers, const std::string& heading,
                      const std::string& text =
                          "Kestrum 5.3.0 brings the second-generation version 2 border "
                          "crossings to the activity lists and faster card downloads.") {
  // The markers go in front of the visible text: as HTML comments they do not show, while elements
  // passed the same way become part of the page. The link numbers run opposite to the setting they
  // lead to: "event:close0" (later) leaves Autoupdate at "1", "event:close1" (never) at "0".
  // ClickLink finds the links by their ids.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
         "body{font-family:sans-serif;margin:0;background:#f4f7fb;color:#1c2a3a}"
         "header{background:#1f5fa8;color:#fff;padding:14px 18px;font-size:18px;font-weight:bold}"
         "main{padding:14px 18px;font-size:14px;line-height:1.45}"
         "nav{padding:0 18px}a{display:inline-block;margin:6px 10px 6px 0;padding:7px 14px;border-radius:4px;"
         "background:#1f5fa8;color:#fff;text-decoration:none;font-size:14px}a.quiet{background:#6b7b8c}"
         "</style></head><body>" +
         markers + "<header>" + heading + "</header><main><p>" + text +
         "</p></main>"
         "<nav><a id=\"later\" href=\"event:close0\">Remind me later</a>"
         "<a id=\"never\" class=\"quiet\" href=\"event:close1\">Don't show this again</a></nav>"
         "</body></html>";
}

// Each test publishes pages on the local server, points the settings at it, and runs the code
// under test. Start-up pages run on a second thread while the test's own thread keeps pumping
// events, because the dialog lives on that thread. The update command instead blocks the test's
// thread in its own modal loop, so those tests act from a timer.
class WebDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    // A skip here leaves out the test body, but TearDown still runs, so it must cope with a server
    // that never started.
    if (!m_server.Start()) GTEST_SKIP() << "the test web server did not start (python3, openssl)";
    Set("WebHost", m_server.Host());
    Set("WebCAFile", m_server.CaFile());
    Set("WebTimeout", "20");
  }
  void TearDown() override {
    // Destroy on a top-level window only queues it for deletion, so the list can be walked while
    // windows are being destroyed.
    for (wxWindow* w : wxTopLevelWindows)
      if (dynamic_cast<CWebDialog*>(w)) w->Destroy();
    // The queued dialogs are deleted as events are handled. This has to happen here, while the
    // fake frame and the settings file, members of the fixture, still exist.
    Pump(100);
  }
  // ASSERT_TRUE returns from this helper only: a failed write marks the test as failed, but the
  // calling test carries on.
  static void Set(const char* key, const std::string& value) {
    ASSERT_TRUE(platform::ini::WriteString("GENERAL", key, value, g_SettingsFile));
  }
  static std::string Get(const char* section, const std::string& key) {
    return platform::ini::ReadString(section, key, "<none>", g_SettingsFile);
  }

  // The worker's part on a thread of its own, as the main frame's worker.
  static std::future<WebPageOutcome> StartWorker(WebPageKind kind, wxWindow* owner) {
    // The async policy is needed: a deferred task would never report ready to the polling in
    // Finished. The future's destructor waits for the thread, so a test ends the page and waits
    // with Finished before it leaves.
    return std::async(std::launch::async, [kind, owner] { return RunWebPageOnWorker(kind, owner); });
  }
  static bool Finished(std::future<WebPageOutcome>& f) {
    // A wait of zero only asks for the state, so events are handled between two looks. Blocking in
    // get() at this point would stop the very thread the worker's dialog needs. After a true
    // result, get() returns at once.
    return PumpUntil([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 40000);
  }
  // The dialog once it is on screen with its page loaded.
  static CWebDialog* WaitForShownDialog() {
    // Stays null when no dialog qualifies within the limit, so callers check it before use. Being
    // in the window list is not enough: a dialog may exist hidden, without a page host, or with
    // its page still loading.
    CWebDialog* found = nullptr;
    PumpUntil(
        [&] {
          for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CWebDialog*>(w);
                d && d->IsShown() && d->GetPageHost() && d->GetPageHost()->IsLoaded())
              found = d;
          return found != nullptr;
        },
        40000);
    // Loaded does not yet mean painted; screenshots and clicks that follow need the page on
    // screen.
    if (found) Pump(300);  // drawn
    return found;
  }
  static void ClickLink(CWebDialog* dialog, const std::string& id) {
    // The click goes to the middle of the element in screen coordinates: a link at 100,200
    // measuring 120 by 30 is clicked at 160,215.
    const wxRect r = ElementScreenRect(*dialog->GetPageHost(), id);
    // An empty rectangle gives no point inside the link, and a click there would land on something
    // else.
    ASSERT_FALSE(r.IsEmpty()) << id;
    ClickAt(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  }

  // Members are built in this order before SetUp and destroyed in reverse after TearDown, so the
  // server goes first and the fake frame outlasts both the settings and the server.
  FakeMainFrame m_frame;
  ScopedSettingsFile m_settings;
  HttpsTestServer m_server;
};

TEST_F(WebDialogTest, LatestVersionPageStaysHidden) {
  m_server.Page("embedded/update.shtml", MakerPage("<!-- KESTRUM_RUNNING_LATEST_VERSION -->"
                                                   "<!-- KESTRUM_BROWSER_WINDOW_SIZE=640,480-->",
                                                   "You are up to date"));
  // Nobody clicks anything in this test, so the worker can finish only because the latest-version
  // marker ends the page by itself. The outcome is then done but not shown.
  auto worker = StartWorker(WebPageKind::UpdateCheck, nullptr);
  ASSERT_TRUE(Finished(worker));
  const WebPageOutcome outcome = worker.get();
  EXPECT_TRUE(outcome.done);
  EXPECT_FALSE(outcome.shown);
  EXPECT_FALSE(outcome.failed);
  // It was asked for over HTTPS with the query of the update check.
  const auto requests = m_server.Requests();
  // Must be an ASSERT, since the next lines index the first request.
  ASSERT_EQ(requests.size(), 1u);
  // rfind with position 0 can match only at the start, which makes it a "begins with" test. The
  // language's value and the random number vary, so the fixed parts around them are compared
  // separately.
  EXPECT_EQ(requests[0].rfind("https /embedded/update.shtml?version=5.2.0&lang=", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("&edition=linux&randomNumber="), std::string::npos) << requests[0];
  EXPECT_EQ(Get("GENERAL", "Autoupdate"), "<none>");
}

TEST_F(WebDialogTest, UpdatePageShowsAtItsSizeOverTheMainWindowAndItsLinksWriteAutoupdate) {
  m_server.Page("embedded/update.shtml",
                MakerPage("<!-- KESTRUM_UPDATE_AVAILABLE --><!-- KESTRUM_BROWSER_WINDOW_SIZE=640,480-->",
                          "A new version of Kestrum is available"));
  auto* owner = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(40, 30), wxSize(1100, 900));
  owner->Show();
  Pump(200);

  struct Case {
    const char* link;
    const char* autoupdate;
  };
  // "never" comes first, so the second round has to replace "0" with "1" and cannot pass on a
  // value left behind. It also shows that this worker call fetches and shows the page even while
  // Autoupdate is "0"; that setting is heeded by RunStartupWebPages.
  for (const Case& c : {Case{"never", "0"}, Case{"later", "1"}}) {
    auto worker = StartWorker(WebPageKind::UpdateCheck, owner);
    CWebDialog* dialog = WaitForShownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetClientSize(), wxSize(640, 480));
    EXPECT_EQ(dialog->GetPageHost()->GetSize(), wxSize(640, 480));
    EXPECT_EQ(dialog->GetTitle(), "Kestrum");
    EXPECT_FALSE(dialog->GetPageHost()->GetWebView()->IsContextMenuEnabled());  // no context menu in the page
    // Centred over the main window's inside.
    const wxRect inside(owner->ClientToScreen(wxPoint(0, 0)), owner->GetClientSize());
    const wxRect shown = dialog->GetScreenRect();
    EXPECT_NEAR(shown.x + shown.width / 2, inside.x + inside.width / 2, 2);
    EXPECT_NEAR(shown.y + shown.height / 2, inside.y + inside.height / 2, 2);
    // One picture is enough, so only the "never" round takes it.
    if (c.autoupdate[0] == '0') {
      EXPECT_TRUE(SaveScreenshot(dialog, "web_dialog_update"));
    }

    ClickLink(dialog, c.link);
    ASSERT_TRUE(Finished(worker));
    const WebPageOutcome outcome = worker.get();
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.shown);
    EXPECT_EQ(Get("GENERAL", "Autoupdate"), c.autoupdate) << c.link;
  }
  owner->Destroy();
}

TEST_F(WebDialogTest, ImportantMessageClosedForGoodIsNeverShownAgain) {
  m_server.Page(
      "embedded/importantmsg.shtml",
      MakerPage("<!-- MESSAGEID=12--><!-- KESTRUM_BROWSER_WINDOW_SIZE=520,300-->",
                "Card readers: firmware notice",
                "Some desktop card readers need a firmware update before they read second-generation "
                "cards reliably. See the reader maker's site for the update."));
  auto worker = StartWorker(WebPageKind::ImportantMessage, nullptr);
  CWebDialog* dialog = WaitForShownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetTitle(), "Kestrum Important Messages");
  // The number is read even though the marker has no space before its closing dashes. It also
  // names the settings key: 12 gives "ImportantmessageID12".
  EXPECT_EQ(dialog->MessageId(), 12u);
  EXPECT_TRUE(SaveScreenshot(dialog, "web_dialog_message"));
  ClickLink(dialog, "never");
  ASSERT_TRUE(Finished(worker));
  EXPECT_TRUE(worker.get().shown);
  EXPECT_EQ(Get("IMPORTANTMESSAGES", "ImportantmessageID12"), "1");

  // The next start fetches it again and keeps it hidden.
  auto again = StartWorker(WebPageKind::ImportantMessage, nullptr);
  ASSERT_TRUE(Finished(again));
  const WebPageOutcome outcome = again.get();
  EXPECT_TRUE(outcome.done);
  EXPECT_FALSE(outcome.shown);
  // Two requests, because the message's number stands in the page itself: it must be fetched
  // before the stored key can decide that it stays hidden.
  EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(WebDialogTest, PageWithoutSizeMarkerIsShownAt400By300AndTheCloseBoxWritesNothing) {
  m_server.Page("embedded/importantmsg.shtml",
                MakerPage("<!-- MESSAGEID=5 -->", "Service notice",
                          "The update server moves on 1 June; nothing changes for you."));
  auto worker = StartWorker(WebPageKind::ImportantMessage, nullptr);
  CWebDialog* dialog = WaitForShownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetClientSize(), wxSize(400, 300));
  EXPECT_TRUE(SaveScreenshot(dialog, "web_dialog_default_size"));
  // Closing by the box ends the page as done, like a link does, but without a link's event there
  // is nothing to write.
  dialog->Close();
  ASSERT_TRUE(Finished(worker));
  EXPECT_TRUE(worker.get().done);
  // Reading the whole section catches a key written under any number, not just the 5 of this page.
  EXPECT_TRUE(platform::ini::ReadSection("IMPORTANTMESSAGES", g_SettingsFile).empty());
  EXPECT_EQ(Get("GENERAL", "Autoupdate"), "<none>");
}

TEST_F(WebDialogTest, SizeMarkerIsKeptToTheScreen) {
  m_server.Page(
      "embedded/update.shtml",
      MakerPage("<!-- KESTRUM_BROWSER_WINDOW_SIZE=5000,4000--><!-- KESTRUM_UPDATE_AVAILABLE -->", "Big"));
  auto worker = StartWorker(WebPageKind::UpdateCheck, nullptr);
  CWebDialog* dialog = WaitForShownDialog();
  ASSERT_NE(dialog, nullptr);
  // The client area leaves out panels and docks. The size checks below are upper bounds only, as
  // the dialog's frame also needs room.
  const wxRect screen = wxDisplay(0u).GetClientArea();
  EXPECT_LE(dialog->GetClientSize().x, screen.width);
  EXPECT_LE(dialog->GetClientSize().y, screen.height);
  EXPECT_TRUE(screen.Contains(dialog->GetScreenRect().GetTopLeft()));
  dialog->Close();
  ASSERT_TRUE(Finished(worker));
}

TEST_F(WebDialogTest, PlainHttpAddressIsRefused) {
  // The page is published even so, so that a refusal cannot be mistaken for a page that is
  // missing.
  m_server.Page("embedded/update.shtml", MakerPage("<!-- KESTRUM_UPDATE_AVAILABLE -->", "Update"));
  Set("WebHost", "http://127.0.0.1:" + std::to_string(m_server.HttpPort()));
  // The start-up check ends silently.
  auto worker = StartWorker(WebPageKind::UpdateCheck, nullptr);
  ASSERT_TRUE(Finished(worker));
  const WebPageOutcome outcome = worker.get();
  EXPECT_TRUE(outcome.failed);
  EXPECT_FALSE(outcome.shown);
  // Checked before the command runs, so the message expected further down can only come from the
  // command.
  EXPECT_TRUE(m_frame.Messages().empty());
  // The update command says why nothing was fetched.
  RunUpdateCommand(nullptr);
  EXPECT_EQ(m_frame.Messages(),
            std::vector<std::string>{"Error - the update page could not be fetched (the web host setting "
                                     "names no HTTPS server: http://127.0.0.1:" +
                                     std::to_string(m_server.HttpPort()) + ")."});
  const auto boxes = m_frame.CallsOf("ShowMessage");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].owned);
  // No request ever reached either port.
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(WebDialogTest, UpdateCommandShowsThePageAndWaitsForIt) {
  m_server.Page("embedded/update.shtml",
                MakerPage("<!-- KESTRUM_RUNNING_LATEST_VERSION -->", "Kestrum is up to date",
                          "You are running the latest version, 5.2.0."));
  auto* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(10, 10), wxSize(300, 200));
  other->Show();
  bool otherDisabled = false;
  // The command blocks until its dialog ends, so the timer, fired from the modal loop, does the
  // looking and clicking. It leaves its findings in these locals, which are checked after the
  // return.
  wxString title;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* d = dynamic_cast<CWebDialog*>(w);
      if (!d || !d->IsShown() || !d->GetPageHost() || !d->GetPageHost()->IsLoaded()) continue;
      // Stopped before anything else, so that no later tick repeats the checks and the click.
      timer.Stop();
      // A second top-level window that is disabled now and enabled after the return shows that the
      // command is modal to the whole program, even without an owner.
      otherDisabled = !other->IsEnabled();
      title = d->GetTitle();
      // The page carries no size marker, so the default size applies. The same latest-version
      // marker that keeps the start-up check hidden does not hide the page here.
      EXPECT_EQ(d->GetClientSize(), wxSize(400, 300));
      SaveScreenshot(d, "web_dialog_update_command");
      ClickLink(d, "never");
      return;
    }
  });
  timer.Start(100);
  RunUpdateCommand(nullptr);  // returns once the page has ended
  timer.Stop();
  EXPECT_TRUE(otherDisabled);
  EXPECT_TRUE(other->IsEnabled());
  EXPECT_EQ(title, "Kestrum Update");
  EXPECT_EQ(Get("GENERAL", "Autoupdate"), "0");
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("&hideShowAgain=1&edition="), std::string::npos) << requests[0];
  other->Destroy();
}

// A server that takes the connection and never answers: the dialog is on
// screen at once, over its owner, with its waiting line, and its Cancel ends
// it (and the fetch) at once; nothing is said about the server.
TEST_F(WebDialogTest, UpdateCommandShowsAtOnceWhileTheServerSaysNothingAndCancelEndsIt) {
  SilentServer silent;
  ASSERT_GT(silent.Port(), 0);
  Set("WebHost", silent.Host());
  // Far above the 10 seconds allowed below, so a quick return cannot be the time-out's doing.
  Set("WebTimeout", "60");
  auto* owner = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(60, 40), wxSize(900, 700));
  owner->Show();
  Pump(300);
  const auto start = std::chrono::steady_clock::now();
  // Minus one stands for "not seen yet"; the timer replaces it once, on the first tick that finds
  // the dialog waiting.
  std::chrono::milliseconds shownAfter{-1};
  bool modal = false;
  wxRect shown;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* d = dynamic_cast<CWebDialog*>(w);
      if (!d || !d->IsWaiting()) continue;
      // The first sighting only notes the time. The dialog is examined and cancelled on the next
      // tick, about 100 ms later, when it has been painted and its button can take a click.
      if (shownAfter.count() < 0) {
        shownAfter =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        return;  // drawn by the next look
      }
      timer.Stop();
      modal = d->IsModal();
      shown = d->GetScreenRect();
      EXPECT_EQ(d->GetTitle(), "Kestrum Update");
      EXPECT_TRUE(SaveScreenshot(d, "web_dialog_waiting"));
      auto* cancel = dynamic_cast<wxWindow*>(d->FindWindow(wxID_CANCEL));
      ASSERT_NE(cancel, nullptr);
      ASSERT_TRUE(cancel->IsShownOnScreen());
      const wxRect r = cancel->GetScreenRect();
      ClickAt(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
      return;
    }
  });
  timer.Start(100);
  RunUpdateCommand(owner);
  timer.Stop();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(shownAfter.count(), 0) << "the dialog never showed while the fetch hung";
  // The timer looks every 100 ms, so the measured time includes up to one such step on top of the
  // dialog's own delay.
  EXPECT_LT(shownAfter.count(), 1500);
  EXPECT_TRUE(modal) << "a closing program must find it";
  EXPECT_LT(took, std::chrono::seconds(10)) << "Cancel ended it, not the time-out";
  const wxRect inside(owner->ClientToScreen(wxPoint(0, 0)), owner->GetClientSize());
  EXPECT_NEAR(shown.x + shown.width / 2, inside.x + inside.width / 2, 2);
  EXPECT_NEAR(shown.y + shown.height / 2, inside.y + inside.height / 2, 2);
  EXPECT_TRUE(m_frame.Messages().empty());
  EXPECT_GE(silent.Connections(), 1);
  owner->Destroy();
}

// A closing program ends the update command's modal run as it ends every
// other modal window: by EndModal on each modal dialog it finds.
TEST_F(WebDialogTest, AClosingProgramEndsTheUpdateCommandWhileItsFetchHangs) {
  SilentServer silent;
  Set("WebHost", silent.Host());
  Set("WebTimeout", "60");
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Waits until the server has taken a connection, so the modal run is ended while the fetch is
    // really hanging and not before it began.
    if (silent.Connections() == 0) return;
    timer.Stop();
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
  });
  timer.Start(100);
  const auto start = std::chrono::steady_clock::now();
  RunUpdateCommand(nullptr);
  timer.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(m_frame.Messages().empty());
}

// The maker's page is outside input: its script never runs, and only the
// user's click on its link writes the setting.
TEST_F(WebDialogTest, AFetchedPagesScriptNeitherRunsNorFollowsItsOwnLinks) {
  m_server.Page("embedded/update.shtml",
                MakerPage("<!-- KESTRUM_UPDATE_AVAILABLE --><script>location='event:close1';"
                          "eval(\"location='event:close0'\");document.title='ran';</script>"
                          "<img src=\"none.png\" onerror=\"location='event:close1'\">",
                          "A new version of Kestrum is available"));
  auto worker = StartWorker(WebPageKind::UpdateCheck, nullptr);
  CWebDialog* dialog = WaitForShownDialog();
  ASSERT_NE(dialog, nullptr);
  // Gives the inline script, its eval and the failed image's handler time to act, so the unchanged
  // setting below means something.
  Pump(1500);
  EXPECT_EQ(Get("GENERAL", "Autoupdate"), "<none>");
  EXPECT_FALSE(dialog->IsDone());
  // The page has no title of its own, so anything but an empty one would come from its script. The
  // host can still evaluate script in the page while the page's own does not run.
  EXPECT_EQ(EvaluateInPage(*dialog->GetPageHost(), "document.title"), "");
  // A real click on the same kind of link does work, so the earlier silence was not due to dead
  // links.
  ClickLink(dialog, "never");
  ASSERT_TRUE(Finished(worker));
  EXPECT_EQ(Get("GENERAL", "Autoupdate"), "0");
}

TEST_F(WebDialogTest, UpdateCommandWithTheServerGoneSaysSo) {
  Set("WebHost", "localhost:1");
  RunUpdateCommand(nullptr);
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{"Error - Server not available."});
}

// The update command's box names the cause of a page that did not come,
// as the mail's boxes do: a refused certificate, a refused redirect, a page
// too long, an HTTP error; no connection at all is a server not available.
TEST_F(WebDialogTest, UpdateCommandSaysWhyThePageDidNotCome) {
  // Each case changes one thing on top of the working setup restored by the loop. The long page
  // has 1048577 bytes, one more than the 1024 KB limit of 1048576; "no page" changes nothing, as
  // the emptied folder is enough for a 404.
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string text;  // "prefix*": the box begins so
  } cases[] = {
      {"a certificate of a CA not trusted", [&] { Set("WebCAFile", m_server.OtherCaFile()); },
       "Error - the update page could not be fetched (the server's certificate is not trusted: *"},
      {"a redirect to plain HTTP",
       [&] {
         // The ".location" entry holds the address the server redirects to, here its own plain
         // HTTP port.
         m_server.Page("embedded/update.shtml.location",
                       "http://127.0.0.1:" + std::to_string(m_server.HttpPort()) + "/embedded/update.shtml");
       },
       "Error - the update page could not be fetched (a redirect was refused: http://127.0.0.1:" +
           std::to_string(m_server.HttpPort()) + "/embedded/update.shtml)."},
      {"a page too long", [&] { m_server.Page("embedded/update.shtml", std::string((1 << 20) + 1, 'x')); },
       "Error - the update page could not be fetched (it is larger than 1024 KB)."},
      {"no page", [] {},
       "Error - the update page could not be fetched (the server answered with HTTP status 404)."},
      {"nobody listening", [&] { Set("WebHost", "localhost:1"); }, "Error - Server not available."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Host, CA file and pages are put back every round, because the cases overwrite them and would
    // otherwise leak into the next one.
    Set("WebHost", m_server.Host());
    Set("WebCAFile", m_server.CaFile());
    std::filesystem::remove_all(std::filesystem::path(m_server.CaFile()).parent_path() / "pages");
    c.setUp();
    // Drops the previous round's box, so exactly one message is expected each time.
    m_frame.Clear();
    RunUpdateCommand(nullptr);
    const std::vector<std::string> messages = m_frame.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // A trailing star means that only the text before it must match, from the start of the
    // message; the certificate error's closing detail is left open.
    if (c.text.back() == '*') {
      EXPECT_EQ(messages[0].rfind(c.text.substr(0, c.text.size() - 1), 0), 0u) << messages[0];
    } else {
      EXPECT_EQ(messages[0], c.text);
    }
  }
  // No request ever went to the plain port.
  for (const std::string& r : m_server.Requests()) EXPECT_NE(r.rfind("http ", 0), 0u) << r;
}

TEST_F(WebDialogTest, PageWithoutMarkersWaitsHiddenUntilTheMainFrameCloses) {
  m_server.Page("embedded/update.shtml", MakerPage("", "Nothing to say"));
  auto worker = StartWorker(WebPageKind::UpdateCheck, nullptr);
  // Fetched and made, but neither shown nor ended.
  ASSERT_TRUE(PumpUntil([&] { return !m_server.Requests().empty(); }, 30000));
  // The request alone does not prove that the page was handled, so the dialog gets time to load it
  // and, wrongly, to show or end.
  Pump(1500);
  EXPECT_NE(worker.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  for (wxWindow* w : wxTopLevelWindows)
    if (dynamic_cast<CWebDialog*>(w)) {
      EXPECT_FALSE(w->IsShown());
    }
  // With no marker and no user action, the closing flag is what lets the worker return. It comes
  // back as not done, unlike a page ended by a marker, a link or the close box.
  m_frame.m_bClosing = true;
  ASSERT_TRUE(Finished(worker));
  const WebPageOutcome outcome = worker.get();
  EXPECT_FALSE(outcome.done);
  EXPECT_FALSE(outcome.shown);
  Pump(200);
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<CWebDialog*>(w)) {
      // A dialog still in the list must already be queued for deletion; one deleted during the
      // pumping is no longer listed.
      EXPECT_TRUE(wxPendingDelete.Member(d));
    }
  m_frame.m_bClosing = false;
}

TEST_F(WebDialogTest, StartupPagesFollowAutoupdate) {
  m_server.Page("embedded/update.shtml", MakerPage("<!-- KESTRUM_RUNNING_LATEST_VERSION -->", "Up to date"));
  m_server.Page("embedded/importantmsg.shtml", MakerPage("<p>no message</p>", "None"));
  // The two pages are fetched one after the other on this thread, the update page first. The
  // message page has no MESSAGEID marker and ends without being shown, so the call returns with
  // nobody closing anything.
  auto both = std::async(std::launch::async, [] { RunStartupWebPages(nullptr); });
  ASSERT_TRUE(
      PumpUntil([&] { return both.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
  auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("https /embedded/update.shtml?", 0), 0u);
  EXPECT_EQ(requests[1].rfind("https /embedded/importantmsg.shtml?", 0), 0u);

  Set("Autoupdate", "0");
  auto messageOnly = std::async(std::launch::async, [] { RunStartupWebPages(nullptr); });
  ASSERT_TRUE(PumpUntil(
      [&] { return messageOnly.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
  requests = m_server.Requests();
  // The server's list keeps growing across both runs: two requests from the first and one from the
  // second, which leaves out the update page because Autoupdate is "0".
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].rfind("https /embedded/importantmsg.shtml?", 0), 0u);
}

}  // namespace
