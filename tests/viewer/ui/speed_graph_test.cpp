// The speed graph window and its launcher under Xvfb: the graph of two
// driving sessions of the sample vehicle unit with the launcher clicked, a
// second click replacing the window, the hint without a selection, the
// pointer readout's time round midnight and a driver name holding markup,
// the threshold input refusing 0 and 151, the status strip's zoom buttons
// within their bounds, and the least canvas of a small window.

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/text_table.h"
#include "core/ui/page_host.h"
#include "support/ui/page_test_support.h"
#include "support/ui/wx_test_env.h"
#include "tests/support/fake_main_frame.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"
#include "viewer/document.h"
#include "viewer/ui/speed_graph_dialog.h"
#include "viewer/ui/speed_graph_launcher.h"

namespace {

using kestrum::testing::ElementScreenRect;
using kestrum::testing::EvaluateInPage;
using kestrum::testing::Pump;

// Pumps until done() holds; generous, as the machine may be busy.
// The graph is a web page drawn by WebKit's own processes: on a busy machine
// the sample unit's every session takes it well past half a minute.
bool Eventually(const std::function<bool()>& done) { return kestrum::testing::PumpUntil(done, 120000); }

const std::string& kWebData = kestrum::testing::SetUpWebViewTests();

constexpr uint32_t kDay = 0x68BCCB00;  // 2025-09-07 00:00 UTC

// A session of the speed graph text: start, end, driver and one speed a second.
std::string Session(uint32_t start, const std::string& driver, const std::vector<int>& speeds) {
  std::string text = FormatDateTimeText(start) + "+" + FormatDateTimeText(start + 60) + "+" + driver;
  for (int v : speeds) text += "+" + std::to_string(v);
  return text + ";";
}

std::vector<int> Ramp(int from, int to, int n = 60) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(from + (to - from) * i / (n - 1));
  return v;
}

// The selection a display window would hand over: a document and its
// session list.
class FakeSelection : public ISpeedGraphSelection {
 public:
  CKestrumhDocCore* GetSpeedGraphDocument() override { return document; }
  const CTableModel& GetSpeedSessionRows() override { return rows; }
  CKestrumhDocCore* document = nullptr;
  CTableModel rows;
};

bool WaitForGraph(CSpeedGraph& graph) {
  return Eventually([&] { return graph.GetWindow() && graph.GetWindow()->IsGraphShown(); });
}

std::string Graph(CSpeedGraph& graph, const std::string& script) {
  return EvaluateInPage(*graph.GetWindow()->GraphPage(), script).value_or("<no answer>");
}

void MoveTo(const wxPoint& point) {
  wxUIActionSimulator sim;
  sim.MouseMove(point);
  Pump(150);
}

void ClickAt(const wxPoint& point) {
  MoveTo(point);
  wxUIActionSimulator().MouseClick();
  Pump(150);
}

// Where second `second` of the graph lies on the screen, at half the plot's height.
wxPoint ScreenPointOfSecond(CSpeedGraph& graph, int second) {
  CPageHost& page = *graph.GetWindow()->GraphPage();
  const wxRect svg = ElementScreenRect(page, "graph");
  const nlohmann::json p = nlohmann::json::parse(Graph(graph, "JSON.stringify(plot)"), nullptr, false);
  if (svg.IsEmpty() || !p.is_object()) return {};
  const double zoom = page.GetZoomFactor();
  const double x = p["left"].get<double>() + (second + 0.5) * p["scale"].get<double>();
  const double y = p["top"].get<double>() + p["height"].get<double>() / 2;
  return wxPoint(svg.x + static_cast<int>(x * zoom), svg.y + static_cast<int>(y * zoom));
}

class SpeedGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    ASSERT_FALSE(kWebData.empty());
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    Pump(50);
  }

  // A display-like frame holding the launcher.
  CSpeedGraphLauncher* MakeLauncher() {
    m_frame = new wxFrame(nullptr, wxID_ANY, "Driving sessions", wxPoint(700, 600), wxSize(400, 80));
    auto* launcher = new CSpeedGraphLauncher(m_frame, m_selection, m_graph);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(launcher, 0, wxEXPAND);
    m_frame->SetSizer(sizer);
    m_frame->Show();
    m_frame->Layout();
    Pump(100);
    return launcher;
  }

  void ClickLauncher(CSpeedGraphLauncher* launcher) {
    // The graph window opens over the display window: the user brings the
    // display window forward to click again.
    m_frame->Raise();
    Pump(100);
    ClickAt(launcher->GetButton()->GetScreenRect().GetPosition() + launcher->GetButton()->GetSize() / 2);
  }

  // The driving sessions of every day of the sample unit in folder, in the
  // selection's list (none selected yet).
  void ListSampleSessions(CKestrumhDocCore& doc, const std::string& folder) {
    ASSERT_TRUE(doc.OpenBytes(folder + "/unit.ddd", testsupport::WrapVuSampleFolder(folder)));
    CTableModel days;
    ASSERT_TRUE(doc.FillSpeedDayList(days));
    for (std::size_t i = 0; i < days.GetItemCount(); ++i) days.SetSelected(i, true);
    ASSERT_TRUE(doc.ApplyDaySelection(days, DisplayPane::SpeedSessions));
    m_selection.document = &doc;
    ASSERT_TRUE(doc.FillSpeedSessionList(m_selection.rows));
  }

  FakeMainFrame m_mainFrame;
  FakeSelection m_selection;
  CSpeedGraph m_graph;
  wxFrame* m_frame = nullptr;
};

TEST_F(SpeedGraphTest, GraphsTwoSessionsOfTheSampleUnit) {
  const std::string folder = testsupport::SampleFolder("vu-gen1-a");
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  CKestrumhDocCore doc;
  ListSampleSessions(doc, folder);
  if (HasFatalFailure()) return;
  // Sessions 25 and 26 of the unit drive at up to 86 km/h: above the
  // threshold of 75 in places.
  ASSERT_GT(m_selection.rows.GetItemCount(), 27u);
  m_selection.rows.SetSelected(25, true);
  m_selection.rows.SetSelected(26, true);
  CSpeedGraphLauncher* launcher = MakeLauncher();
  EXPECT_EQ(launcher->GetButton()->GetLabel(), "Graph selected sessions");
  EXPECT_EQ(launcher->GetBackgroundColour(), wxColour(252, 252, 254));

  ClickLauncher(launcher);
  ASSERT_TRUE(WaitForGraph(m_graph));
  CSpeedGraphDialog* window = m_graph.GetWindow();
  EXPECT_EQ(window->GetTitle(), "Kestrum Speed Graph");
  EXPECT_EQ(std::count(window->GetSpeedData().begin(), window->GetSpeedData().end(), ';'), 2);
  EXPECT_EQ(Graph(m_graph, "String(document.querySelectorAll('#curves path.curve').length)"), "2");
  EXPECT_EQ(Graph(m_graph, "document.getElementById('timespan').textContent"), "00:02:00");
  // The second curve starts right after the first, past the zigzag mark.
  EXPECT_EQ(Graph(m_graph, "String(document.querySelectorAll('#curves path.squiggle').length)"), "2");
  EXPECT_EQ(
      Graph(m_graph, "document.querySelectorAll('#curves path.curve')[1].getAttribute('d').split(' ')[0]"),
      "M" + Graph(m_graph, "(plot.left+60.5*plot.scale).toFixed(2)"));
  // Red from the threshold up: the gradient turns red at 74.5 of 150 km/h.
  EXPECT_EQ(Graph(m_graph, "document.getElementById('graph').getAttribute('data-threshold')"), "75");
  EXPECT_EQ(
      Graph(m_graph,
            "(function(){var s=document.querySelectorAll('#speedfill stop');"
            "return s[s.length-2].getAttribute('offset')+' '+s[s.length-2].getAttribute('stop-color');})()"),
      Graph(m_graph, "String(74.5/150)") + " rgb(222,32,47)");
  EXPECT_NE(Graph(m_graph, "document.getElementById('graph').getAttribute('data-speeding')"), "0");
  EXPECT_EQ(Graph(m_graph, "getComputedStyle(document.getElementById('speedline')).strokeDasharray"),
            "5px, 4px");
  EXPECT_EQ(Graph(m_graph, "document.getElementById('speedline').getAttribute('visibility')"), "visible");
  MoveTo(ScreenPointOfSecond(m_graph, 70));  // into the second session
  EXPECT_TRUE(Eventually([&] {
    return Graph(m_graph, "document.getElementById('status').textContent")
               .rfind("Current Position: Time: ", 0) == 0;
  }));
  EXPECT_EQ(Graph(m_graph, "document.getElementById('status').textContent").find("Time: 00:00:10"), 18u);
  EXPECT_TRUE(kestrum::testing::SaveScreenshot(window, "speed_graph_two_sessions"));

  // A second click with another selection replaces the window.
  m_selection.rows.SetSelected(25, false);
  ClickLauncher(launcher);
  ASSERT_TRUE(Eventually([&] { return m_graph.GetWindow() != window && m_graph.GetWindow() != nullptr; }));
  ASSERT_TRUE(WaitForGraph(m_graph));
  EXPECT_EQ(Graph(m_graph, "String(document.querySelectorAll('#curves path.curve').length)"), "1");
  EXPECT_EQ(wxTopLevelWindows.GetCount(), 3u);  // the launcher's frame, the graph and the hidden page anchor
  EXPECT_TRUE(m_mainFrame.Messages().empty());
}

// The hint belongs to the display window the user works in: owned by it (the
// main window is not asked to show it, and so is not raised over it).
TEST_F(SpeedGraphTest, WithoutASelectionTheLauncherExplainsOverItsWindow) {
  CKestrumhDocCore doc;
  m_selection.document = &doc;
  m_selection.rows.AddRow({"a session"}, kNoImage, 0);  // there, but not selected
  CSpeedGraphLauncher* launcher = MakeLauncher();
  ClickLauncher(launcher);
  ASSERT_TRUE(Eventually([&] { return !m_mainFrame.Messages().empty(); })) << "no message box";
  const auto boxes = m_mainFrame.CallsOf("ShowMessage");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, g_TextTable.GetText(1811));
  EXPECT_EQ(boxes[0].owner, m_frame) << "the box is not the display window's";
  EXPECT_EQ(boxes[0].b, static_cast<int>(MessageIcon::Information));
  EXPECT_EQ(m_graph.GetWindow(), nullptr);
}

// All sessions of the sample unit graphed from a display window low on the
// screen: the graph window opens over that window, inside the screen's work
// area, and every start label ends inside the graph's canvas.
TEST_F(SpeedGraphTest, AllSessionsOpenOverTheDisplayWindowWithEveryLabelInside) {
  const std::string folder = testsupport::SampleFolder("vu-gen1-a");
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  CKestrumhDocCore doc;
  ListSampleSessions(doc, folder);
  if (HasFatalFailure()) return;
  for (std::size_t i = 0; i < m_selection.rows.GetItemCount(); ++i) m_selection.rows.SetSelected(i, true);
  CSpeedGraphLauncher* launcher = MakeLauncher();
  const wxRect work = wxDisplay(0u).GetClientArea();
  m_frame->Move(work.GetRight() - 450, work.GetBottom() - 120);
  Pump(200);
  ClickLauncher(launcher);
  ASSERT_TRUE(WaitForGraph(m_graph));
  CSpeedGraphDialog* window = m_graph.GetWindow();
  Pump(500);
  const wxRect shown = window->GetScreenRect(), display = m_frame->GetScreenRect();
  EXPECT_TRUE(work.Contains(shown)) << "the graph window leaves the work area: " << shown.x << "," << shown.y
                                    << " " << shown.width << "x" << shown.height;
  // Centred over the display window as far as the work area lets it be.
  const int centre = display.x + display.width / 2;
  const int wanted = std::clamp(centre - shown.width / 2, work.x, work.GetRight() + 1 - shown.width);
  EXPECT_NEAR(shown.x, wanted, 12);
  EXPECT_TRUE(shown.Intersects(display)) << "the graph window is not over its display window";

  EXPECT_EQ(Graph(m_graph, "String(sessions.length)"), std::to_string(m_selection.rows.GetItemCount()));
  const std::string outside =
      Graph(m_graph,
            "(function(){var w=document.documentElement.clientWidth,out=[];"
            "document.querySelectorAll('#labels text').forEach(function(t){var r=t.getBoundingClientRect();"
            "if(r.right>w||r.left<0)out.push(t.textContent+' '+Math.round(r.left)+'..'+Math.round(r.right)+' "
            "of '+w);});"
            "return out.join('; ');})()");
  EXPECT_EQ(outside, "") << "start labels past the canvas";
  EXPECT_GT(std::stoi(Graph(m_graph, "String(document.querySelectorAll('#labels text').length)")), 3);
  EXPECT_TRUE(kestrum::testing::SaveScreenshot(window, "speed_graph_all_sessions"));
}

TEST_F(SpeedGraphTest, PointerReadoutRoundMidnightAndDriverAsText) {
  const std::string driver = "<b>O'Brien & \"Sons\"</b><img src=x onerror=\"window.pwned=1\">";
  // 23:59:50 for 60 s; then a session of another day at 08:00:00.
  m_graph.Show(Session(kDay + 86400 - 10, driver, Ramp(20, 100)) +
               Session(kDay + 8 * 3600, "PLAIN, PAUL", Ramp(50, 50)));
  ASSERT_TRUE(WaitForGraph(m_graph));
  EXPECT_EQ(Graph(m_graph, "timeLabel('x 23:59:50', 15)"), "00:00:05");
  MoveTo(ScreenPointOfSecond(m_graph, 15));
  std::string status;
  EXPECT_TRUE(Eventually([&] {
    status = Graph(m_graph, "document.getElementById('status').textContent");
    return status.find("00:00:05") != std::string::npos;
  })) << status;
  const std::string speed = std::to_string(Ramp(20, 100)[15]);
  EXPECT_EQ(status, "Current Position: Time: 00:00:05, Speed: " + speed + " km/h, Driver: " + driver);
  EXPECT_EQ(Graph(m_graph, "String(document.getElementById('status').children.length)"), "0");
  EXPECT_EQ(Graph(m_graph, "String(document.images.length)"), "2");  // the two zoom pictures
  EXPECT_TRUE(kestrum::testing::SaveScreenshot(m_graph.GetWindow(), "speed_graph_midnight_readout"));
  MoveTo(ScreenPointOfSecond(m_graph, 61));  // the second session's first second
  EXPECT_TRUE(Eventually([&] {
    status = Graph(m_graph, "document.getElementById('status').textContent");
    return status.find("Time: 08:00:01, Speed: 50 km/h, Driver: PLAIN, PAUL") != std::string::npos;
  })) << status;
  EXPECT_EQ(Graph(m_graph, "typeof window.pwned"), "undefined");
}

TEST_F(SpeedGraphTest, DriverNamesHoldingTheSeparatorsStayWhole) {
  // The data joins fields with "+" and ends sessions with ";": a name holding
  // either still gives its sessions and speeds.
  m_graph.Show(Session(kDay + 3600, "SMITH; JONES + SON", Ramp(10, 20)) +
               Session(kDay + 7200, "", Ramp(30, 40)) + Session(kDay + 9000, "A;B+C;", Ramp(50, 60)));
  ASSERT_TRUE(WaitForGraph(m_graph));
  EXPECT_EQ(Graph(m_graph, "sessions.map(function(s){return s.driver+'|'+s.speeds.length;}).join('/')"),
            "SMITH; JONES + SON|60/|60/A;B+C;|60");
  EXPECT_EQ(Graph(m_graph, "document.getElementById('timespan').textContent"), "00:03:00");
  // Bytes that are no speed data draw nothing and break nothing.
  m_graph.GetWindow()->GraphPage()->CallFunction("showSpeedData", {"x+y;;+;\u0000<b>+12:00:00+"});
  EXPECT_TRUE(Eventually([&] { return Graph(m_graph, "String(sessions.length)") == "0"; }));
  EXPECT_EQ(Graph(m_graph, "document.getElementById('timespan').textContent"), "00:00:00");
}

TEST_F(SpeedGraphTest, ThresholdTakesOneTo150AndRefusesTheRest) {
  m_graph.Show(Session(kDay + 3600, "DRIVER, ANNA", Ramp(0, 150)));
  ASSERT_TRUE(WaitForGraph(m_graph));
  CPageHost& page = *m_graph.GetWindow()->GraphPage();
  const auto entries = [&] {
    return Graph(m_graph, "document.getElementById('threshold').getAttribute('data-entries')");
  };
  const auto enter = [&](const std::string& text) {
    ClickAt(ElementScreenRect(page, "threshold").GetPosition() + wxSize(8, 6));
    ASSERT_TRUE(Eventually([&] { return Graph(m_graph, "document.activeElement.id") == "threshold"; }));
    const std::string before = entries();
    wxUIActionSimulator sim;
    sim.Char('a', wxMOD_CONTROL);
    sim.Text(text.c_str());
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(Eventually([&] { return entries() != before; })) << text;  // the page took the entry
  };
  const auto applied = [&] {
    return Graph(m_graph, "document.getElementById('graph').getAttribute('data-threshold')");
  };
  const auto message = [&] { return Graph(m_graph, "document.getElementById('message').textContent"); };
  const std::string refused = "Value not supported. Please enter a number between 1 and 150";
  struct Case {
    const char* typed;
    const char* threshold;  // in effect afterwards
    bool refused;
  };
  const Case cases[] = {
      {"0", "75", true},      // below the range: the old colouring stays
      {"151", "75", true},    // above it
      {"1", "1", false},      // the least
      {"abc", "1", true},     // no number
      {"150", "150", false},  // the most
      {"90", "90", false},
  };
  for (const Case& c : cases) {
    enter(c.typed);
    EXPECT_EQ(applied(), c.threshold) << c.typed;
    EXPECT_EQ(message(), c.refused ? refused : "") << c.typed;
    EXPECT_EQ(Graph(m_graph, "document.getElementById('threshold').value"), c.threshold) << c.typed;
  }
  // With 90 km/h, the seconds above it are speeding.
  const std::vector<int> speeds = Ramp(0, 150);
  EXPECT_EQ(Graph(m_graph, "document.getElementById('graph').getAttribute('data-speeding')"),
            std::to_string(std::count_if(speeds.begin(), speeds.end(), [](int v) { return v > 90; })));
}

TEST_F(SpeedGraphTest, StatusStripZoomsTheGraphInStepsWithinBounds) {
  m_graph.Show(Session(kDay + 3600, "DRIVER, ANNA", Ramp(10, 90)));
  ASSERT_TRUE(WaitForGraph(m_graph));
  CSpeedGraphDialog* window = m_graph.GetWindow();
  CPageHost& status = *window->StatusPage();
  EXPECT_EQ(EvaluateInPage(status, "document.getElementById('statustext').textContent"), "100 %");
  ClickAt(ElementScreenRect(status, "zoomin").GetPosition() + wxSize(10, 10));
  ASSERT_TRUE(Eventually([&] { return window->GetZoomPercent() == 110; }));
  EXPECT_NEAR(window->GraphPage()->GetZoomFactor(), 1.1, 1e-6);
  ClickAt(ElementScreenRect(status, "zoomout").GetPosition() + wxSize(10, 10));
  ASSERT_TRUE(Eventually([&] { return window->GetZoomPercent() == 100; }));
  // The strip itself stays where it is.
  EXPECT_EQ(EvaluateInPage(status, "location.href"), "kestrum://html/SPEEDSTATUS.HTM");
  EXPECT_TRUE(status.IsLoaded());
  for (int i = 0; i < 20; ++i) window->ZoomBy(-CSpeedGraphDialog::kZoomStep);
  EXPECT_EQ(window->GetZoomPercent(), 10);
  EXPECT_NEAR(window->GraphPage()->GetZoomFactor(), 0.1, 1e-6);
  for (int i = 0; i < 60; ++i) window->ZoomBy(CSpeedGraphDialog::kZoomStep);
  EXPECT_EQ(window->GetZoomPercent(), 500);
  EXPECT_TRUE(Eventually([&] {
    return EvaluateInPage(status, "document.getElementById('statustext').textContent") == "500 %";
  }));
  // The graph page's "status:" events write the strip's text, as text.
  window->GraphPage()->RunScript("location.href='event:status:'+encodeURIComponent('<i>Zoom</i> & more')");
  EXPECT_TRUE(Eventually([&] {
    return EvaluateInPage(status, "document.getElementById('statustext').textContent") ==
           "<i>Zoom</i> & more";
  }));
}

TEST_F(SpeedGraphTest, ASmallWindowKeepsACanvas) {
  m_graph.Show(Session(kDay + 3600, "DRIVER, ANNA", Ramp(10, 90)));
  ASSERT_TRUE(WaitForGraph(m_graph));
  CSpeedGraphDialog* window = m_graph.GetWindow();
  window->SetClientSize(wxSize(100, 60));  // below the window's least size
  Pump(300);
  EXPECT_GE(window->GetClientSize().GetHeight(), window->FromDIP(220));
  // Zoomed out as far as the page goes (80 pixels a step while the amount
  // is at most 120), its canvas keeps a height of its own.
  for (int i = 0; i < 5; ++i) window->GraphPage()->RunScript("zoomOut()");
  EXPECT_TRUE(Eventually([&] { return Graph(m_graph, "String(zoom)") == "160"; }));
  EXPECT_EQ(Graph(m_graph, "document.getElementById('graph').getAttribute('data-plot-height')"), "90");
  EXPECT_TRUE(kestrum::testing::SaveScreenshot(window, "speed_graph_small_window"));
}

}  // namespace
