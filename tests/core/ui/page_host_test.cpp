// The page host under Xvfb: a page of the embedded resources loads (once,
// whatever the view reports for its empty start page), an "event:" link
// clicked with the mouse is vetoed and reported, hostile text set through the
// host shows as text and runs nothing, nothing a page or the program asks
// for outside the program's scheme reaches the network, zoom takes effect,
// and hosts may come and go in any order.

#include "core/ui/page_host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/page_content.h"
#include "support/silent_server.h"
#include "support/ui/page_test_support.h"
#include "support/ui/wx_test_env.h"

namespace {

using kestrum::testing::ElementScreenRect;
using kestrum::testing::EvaluateInPage;
using kestrum::testing::Pump;
using kestrum::testing::WaitForPage;

// Pumps until done() holds; generous, as the machine may be busy.
bool Eventually(const std::function<bool()>& done) { return kestrum::testing::PumpUntil(done, 30000); }

const std::string& kWebData = kestrum::testing::SetUpWebViewTests();

class PageHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    ASSERT_FALSE(kWebData.empty());
    m_frame = new wxFrame(nullptr, wxID_ANY, "Page host", wxPoint(20, 20), wxSize(640, 420));
    m_host = new CPageHost(m_frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_host, 1, wxEXPAND);
    m_frame->SetSizer(sizer);
    m_frame->Show();
    m_frame->Layout();
    ASSERT_NE(m_host->GetWebView(), nullptr);
    m_host->SetEventHandler([this](const std::string& rest) { m_events.push_back(rest); });
    m_host->SetLoadedHandler([this] { ++m_loads; });
    Pump(100);
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    Pump(50);
  }

  // Shows a page of the test's own under the host's policy.
  void Show(const std::string& body, const std::string& head = {}) {
    m_host->ShowHtml("<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + head +
                     "</head><body style=\"margin:0;font:16px sans-serif\">" + body + "</body></html>");
    ASSERT_TRUE(WaitForPage(*m_host));
  }

  void Click(const std::string& id) {
    const wxRect box = ElementScreenRect(*m_host, id);
    ASSERT_FALSE(box.IsEmpty()) << id;
    wxUIActionSimulator sim;
    sim.MouseMove(box.x + box.width / 2, box.y + box.height / 2);
    Pump(50);
    sim.MouseClick();
    Pump(50);
  }

  wxFrame* m_frame = nullptr;
  CPageHost* m_host = nullptr;
  std::vector<std::string> m_events;
  int m_loads = 0;
};

TEST_F(PageHostTest, LoadsAPageOfTheEmbeddedResourcesOnce) {
  EXPECT_FALSE(m_host->IsLoaded());
  EXPECT_FALSE(m_host->SetElementText("statustext", "too early"));  // nothing to fill yet
  ASSERT_TRUE(m_host->LoadPage("SPEEDSTATUS.HTM"));
  EXPECT_EQ(m_host->GetAddress(), "kestrum://html/SPEEDSTATUS.HTM");
  ASSERT_TRUE(WaitForPage(*m_host));
  Pump(500);  // the view's second loaded notification, if any, comes meanwhile
  EXPECT_EQ(m_loads, 1);
  EXPECT_EQ(EvaluateInPage(*m_host, "document.getElementById('statustext').textContent"),
            "Speed status goes here!");
  // Its pictures come from the same scheme.
  EXPECT_TRUE(Eventually([&] {
    return EvaluateInPage(*m_host, "String(document.querySelector('#zoomin img').naturalWidth)") == "16";
  }));
  EXPECT_EQ(EvaluateInPage(*m_host, "location.href"), "kestrum://html/SPEEDSTATUS.HTM");

  // A name in another letter case finds the same page; a missing page is
  // refused and leaves the shown one alone.
  ASSERT_TRUE(m_host->LoadPage("speedstatus.htm"));
  ASSERT_TRUE(WaitForPage(*m_host));
  EXPECT_EQ(m_loads, 2);
  EXPECT_FALSE(m_host->LoadPage("no-such-page.htm"));
  EXPECT_FALSE(m_host->LoadPage("../texts_en.txt"));
  EXPECT_TRUE(m_host->IsLoaded());
  EXPECT_EQ(m_host->GetAddress(), "kestrum://html/speedstatus.htm");
}

TEST_F(PageHostTest, EventLinksAreVetoedAndReported) {
  Show(
      "<p><a id=\"plain\" href=\"event:task1\" style=\"font-size:40px\">View this file</a></p>"
      "<p><a id=\"escaped\" href=\"event:status:Zoom%20in%20%26%20out\" "
      "style=\"font-size:40px\">Status</a></p>"
      "<p><a id=\"blank\" href=\"event:close1\" target=\"_blank\" style=\"font-size:40px\">Close</a></p>");
  Click("plain");
  ASSERT_TRUE(Eventually([&] { return m_events.size() == 1; }));
  EXPECT_EQ(m_events[0], "task1");
  Click("escaped");
  ASSERT_TRUE(Eventually([&] { return m_events.size() == 2; }));
  EXPECT_EQ(m_events[1], "status:Zoom in & out");
  Click("blank");  // a link meant for a new window is an event all the same
  ASSERT_TRUE(Eventually([&] { return m_events.size() == 3; }));
  EXPECT_EQ(m_events[2], "close1");
  // A script's navigation too, upper-case scheme included; the page stays.
  ASSERT_TRUE(m_host->RunScript("location.href = 'EVENT:zoomin'"));
  ASSERT_TRUE(Eventually([&] { return m_events.size() == 4; }));
  EXPECT_EQ(m_events[3], "zoomin");
  Pump(300);
  EXPECT_TRUE(m_host->IsLoaded());
  EXPECT_EQ(m_loads, 1);
  EXPECT_EQ(EvaluateInPage(*m_host, "location.href"), "kestrum://html/page.htm");
}

TEST_F(PageHostTest, AFetchedPageRunsNoScriptAndOnlyTheUsersClickIsAnEvent) {
  // What a hostile server could send: script that follows an event link and
  // calls eval, in every form a page can hold script.
  m_host->ShowFetchedHtml(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
      "<script>document.title='inline';location='event:close1';eval(\"document.title='eval'\");</script>"
      "<script src=\"page.js\"></script>"
      "</head><body style=\"margin:0;font:16px sans-serif\" onload=\"location='event:onload'\">"
      "<img src=\"missing.png\" onerror=\"location='event:onerror'\">"
      "<p><a id=\"never\" href=\"event:close1\" style=\"font-size:40px\">Don't show this again</a></p>"
      "<p><a id=\"script\" href=\"javascript:location='event:javascript'\" "
      "style=\"font-size:40px\">Run</a></p>"
      "<meta http-equiv=\"refresh\" content=\"0;url=event:refresh\">"
      "</body></html>");
  ASSERT_TRUE(WaitForPage(*m_host));
  EXPECT_TRUE(m_host->ShowsFetchedPage());
  Pump(1000);
  EXPECT_TRUE(m_events.empty()) << m_events.front();
  // The program's own calls into the page still work; the page's script never ran.
  EXPECT_EQ(EvaluateInPage(*m_host, "document.title"), "");
  Click("script");
  Pump(500);
  // Navigations that are not a click on a link: a script's (here the
  // program's own, as the page's cannot run), a new window.
  ASSERT_TRUE(m_host->RunScript("location.href='event:scripted'"));
  ASSERT_TRUE(m_host->RunScript("window.open('event:opened')"));
  Pump(1000);
  EXPECT_TRUE(m_events.empty()) << m_events.front();
  EXPECT_EQ(EvaluateInPage(*m_host, "location.href"), "kestrum://html/page.htm");

  // The user's click on the same link is the event.
  Click("never");
  ASSERT_TRUE(Eventually([&] { return m_events.size() == 1; }));
  EXPECT_EQ(m_events[0], "close1");

  // A page of the program's own afterwards runs its script again.
  Show("<p id=\"p\">-</p>", "<script>document.title='ours';</script>");
  EXPECT_FALSE(m_host->ShowsFetchedPage());
  EXPECT_EQ(EvaluateInPage(*m_host, "document.title"), "ours");
}

TEST_F(PageHostTest, AnEventHandlerMayDestroyTheWindow) {
  Show("<a id=\"close\" href=\"event:close0\" style=\"font-size:40px\">Close</a>");
  bool closed = false;
  m_host->SetEventHandler([&](const std::string&) {
    delete m_frame;  // at once, not deferred: the handler runs outside WebKit's call
    m_frame = nullptr;
    closed = true;
  });
  Click("close");
  ASSERT_TRUE(Eventually([&] { return closed; }));
  Pump(300);
}

TEST_F(PageHostTest, HostileTextShowsAsTextAndRunsNothing) {
  Show("<p>Driver: <span id=\"driver\">-</span></p><p>Vehicle: <span id=\"vrn\">-</span></p>",
       "<script>function echo(a,b,c){document.getElementById('vrn').textContent=a;return "
       "JSON.stringify([a,b,c]);}"
       "</script>");
  const std::string hostile =
      "</span><script>window.pwned=1</script><img src=x onerror=\"window.pwned=2\"> & &amp; \"quoted\" "
      "'single' "
      "\\ \xE2\x80\xA8 M\xC3\xBCller";
  ASSERT_TRUE(m_host->SetElementText("driver", hostile));
  // An id that is no id changes nothing and breaks nothing.
  ASSERT_TRUE(m_host->SetElementText("driver\"); window.pwned=3; (\"", "x"));
  std::optional<std::string> echoed;
  ASSERT_TRUE(m_host->CallFunction("echo", {hostile, 42, true}, [&](bool ok, const std::string& result) {
    echoed = ok ? result : "failed";
  }));
  ASSERT_TRUE(Eventually([&] { return echoed.has_value(); }));
  EXPECT_EQ(*echoed, nlohmann::json::array({hostile, 42, true}).dump());
  EXPECT_EQ(EvaluateInPage(*m_host, "document.getElementById('driver').textContent"), hostile);
  EXPECT_EQ(EvaluateInPage(*m_host, "document.getElementById('vrn').textContent"), hostile);
  EXPECT_EQ(EvaluateInPage(*m_host, "String(document.getElementById('driver').children.length)"), "0");
  EXPECT_EQ(EvaluateInPage(*m_host, "String(document.querySelectorAll('img,script').length)"),
            "1");  // echo's own
  Pump(300);       // an image error handler, had one been made, would have run by now
  EXPECT_EQ(EvaluateInPage(*m_host, "typeof window.pwned"), "undefined");
  EXPECT_FALSE(m_host->CallFunction("alert(1);echo", {}));  // only a plain function name is called
  m_frame->SetSize(wxSize(900, 200));
  EXPECT_TRUE(kestrum::testing::SaveScreenshot(m_frame, "page_host_hostile_text"));
}

TEST_F(PageHostTest, NothingOutsideTheSchemeReachesTheNetwork) {
  SilentServer server;
  ASSERT_GT(server.Port(), 0);
  const std::string web = "http://127.0.0.1:" + std::to_string(server.Port());
  // The listener itself is reachable: a plain connection counts.
  {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(probe);
    ASSERT_TRUE(Eventually([&] { return server.Connections() == 1; }));
  }
  Show("<img src=\"" + web +
           "/img.png\"><img src=\"zoomin.svg\" id=\"own\">"
           "<iframe src=\"" +
           web + "/frame\"></iframe><video src=\"" + web +
           "/v.mp4\" autoplay></video>"
           "<object data=\"" +
           web + "/object\"></object><embed src=\"" + web +
           "/embed\">"
           "<div style=\"width:10px;height:10px;background:url(" +
           web +
           "/bg.png)\"></div>"
           "<form id=\"form\" action=\"" +
           web +
           "/form\" method=\"post\"><input name=\"q\" value=\"1\"></form>"
           "<a id=\"link\" href=\"" +
           web +
           "/link\" style=\"font-size:40px\">outside</a>"
           "<script src=\"" +
           web +
           "/script.js\"></script>"
           "<script>"
           "try{fetch('" +
           web +
           "/fetch')}catch(e){}"
           "try{var x=new XMLHttpRequest();x.open('GET','" +
           web +
           "/xhr');x.send()}catch(e){}"
           "try{new WebSocket('ws://127.0.0.1:" +
           std::to_string(server.Port()) +
           "/ws')}catch(e){}"
           "try{navigator.sendBeacon('" +
           web +
           "/beacon','x')}catch(e){}"
           "try{new EventSource('" +
           web +
           "/events')}catch(e){}"
           "try{new Worker('" +
           web +
           "/worker.js')}catch(e){}"
           "try{var i=new Image();i.src='" +
           web +
           "/new-image.png'}catch(e){}"
           "</script>",
       "<link rel=\"stylesheet\" href=\"" + web + "/style.css\"><link rel=\"preconnect\" href=\"" + web +
           "\"><link rel=\"prefetch\" href=\"" + web + "/prefetch\"><link rel=\"icon\" href=\"" + web +
           "/favicon.ico\"><base href=\"" + web + "/base/\">");
  // The page's own picture came (relative to its own address despite the base element).
  EXPECT_TRUE(Eventually([&] {
    return EvaluateInPage(*m_host, "String(document.getElementById('own').naturalWidth)") == "16";
  }));
  // Navigations: a click, a form, a new window, a refresh, and the program's own call.
  Click("link");
  m_host->RunScript("document.getElementById('form').submit()");
  Pump(200);
  m_host->RunScript("window.open('" + web + "/open')");
  Pump(200);
  m_host->RunScript("window.open('event:opened')");  // a window is never opened, but the event counts
  ASSERT_TRUE(Eventually([&] { return m_events.size() == 1; }));
  EXPECT_EQ(m_events[0], "opened");
  m_events.clear();
  m_host->RunScript("location.href='" + web + "/location'");
  Pump(200);
  m_host->RunScript("var m=document.createElement('meta');m.httpEquiv='refresh';m.content='0;url=" + web +
                    "/refresh';document.head.appendChild(m)");
  Pump(200);
  m_host->GetWebView()->LoadURL(wxString::FromUTF8(web + "/program"));
  Pump(1500);
  EXPECT_EQ(server.Connections(), 1) << "a request left the program";
  EXPECT_TRUE(m_events.empty());
  EXPECT_TRUE(m_host->IsLoaded());
  EXPECT_EQ(EvaluateInPage(*m_host, "location.href"), "kestrum://html/page.htm");
}

TEST_F(PageHostTest, ZoomScalesThePage) {
  Show("<p id=\"p\">Zoom</p>");
  const std::optional<std::string> before = EvaluateInPage(*m_host, "String(window.innerWidth)");
  ASSERT_TRUE(before);
  m_host->SetZoomFactor(2.0);
  EXPECT_NEAR(m_host->GetZoomFactor(), 2.0, 1e-6);
  EXPECT_TRUE(Eventually([&] {
    const std::optional<std::string> after = EvaluateInPage(*m_host, "String(window.innerWidth)");
    return after && std::abs(std::stoi(*after) * 2 - std::stoi(*before)) <= 2;
  }));
}

TEST_F(PageHostTest, HostsMayComeAndGoInAnyOrder) {
  // The first host of this test goes first; later hosts still get their pages.
  ASSERT_TRUE(m_host->LoadPage("SPEEDSTATUS.HTM"));
  ASSERT_TRUE(WaitForPage(*m_host));
  for (int round = 0; round < 3; ++round) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Second", wxPoint(700, 20), wxSize(300, 200));
    auto* host = new CPageHost(frame);
    frame->Show();
    m_frame->Destroy();
    m_frame = frame;
    m_host = host;
    Pump(100);
    ASSERT_TRUE(host->LoadPage("SPEEDSTATUS.HTM"));
    ASSERT_TRUE(WaitForPage(*host)) << "round " << round;
    EXPECT_EQ(EvaluateInPage(*host, "document.getElementById('statustext').textContent"),
              "Speed status goes here!");
  }
}

}  // namespace
