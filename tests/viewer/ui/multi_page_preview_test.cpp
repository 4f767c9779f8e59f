// The print preview inside a display window, driven by synthesised clicks:
// it takes the frame's place and gives it back, its bar's bitmap buttons
// show their four faces, the page counter follows Next and the wheel, the
// page fits at step 0 and a click on it zooms where it was clicked, Zoom In
// and Out stop at the last and first step, Landscape lays the pages out
// again and Print prints them as previewed.

#include "viewer/ui/multi_page_preview.h"

#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/toolbar.h>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui/fonts.h"
#include "resources/resource_ids.h"
#include "support/card_days.h"
#include "support/settings_file.h"
#include "support/ui/input.h"
#include "support/ui/wx_test_env.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/report_texts.h"

using namespace kestrum::testing;
using namespace testsupport;

namespace {

// A driver's fortnight of busy days: a few pages of activities.
Bytes BusyCard() {
  CardSpec spec;
  for (int d = 0; d < 14; ++d) {
    std::vector<uint16_t> changes = {In(0, 0)};
    // Entry i starts at hour 5 + i and minute 10 * (i % 3) with activity i % 4: i = 1 gives 06:10,
    // i = 2 gives 07:20, i = 3 gives 08:00. The hour grows with each entry, so the times stay in
    // ascending order. With the one at midnight that makes 12 changes a day, 168 in 14 days.
    for (int i = 1; i < 12; ++i) changes.push_back(In(static_cast<uint8_t>(i % 4), M(5 + i, 10 * (i % 3))));
    spec.days.push_back({kMon + static_cast<uint32_t>(d) * 86400, static_cast<uint16_t>(200 + d), changes});
  }
  return BuildCard(spec);
}

// The middle of a window in screen coordinates, as the mouse simulator needs it.
wxPoint Centre(wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// Each test gets a loaded document, its activity rows and a frame with a menu bar, a tool bar and
// a content panel. The preview covers that frame, so the tests can check what it hides and what it
// gives back.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    report_test::SetUpReportTexts();
    // The card's contents come from memory; nothing is written to disk.
    ASSERT_TRUE(m_doc.Core().OpenBytes("/data/driver.ddd", BusyCard()));
    CDailyActivityList* days = m_doc.Core().GetDailyActivityList();
    ASSERT_NE(days, nullptr);
    // Every day is selected before the lists are filled, so the report covers the whole fortnight.
    for (uint32_t i = 0; i < days->GetDayCount(); ++i) days->SelectDay(i);
    CTableModel shifts, daysList, week, timeline;
    // The order of the five models is fixed: activities first, timeline last. Only the first
    // outlives SetUp; the timeline test fills its own set.
    CTableModel* lists[] = {&m_activity, &shifts, &daysList, &week, &timeline};
    ASSERT_TRUE(m_doc.Core().FillActivityLists(lists));
    // Guards the premise of the paging tests: with too few rows there would be no third page to
    // turn to.
    ASSERT_GT(m_activity.GetItemCount(), 100u);

    m_frame = new wxFrame(nullptr, wxID_ANY, "Kestrum - driver.ddd", wxPoint(0, 0), wxSize(1100, 900));
    auto* menu = new wxMenu;
    menu->Append(wxID_PRINT, "&Print...");
    auto* menus = new wxMenuBar;
    menus->Append(menu, "&File");
    m_frame->SetMenuBar(menus);
    wxToolBar* tools = m_frame->CreateToolBar();
    tools->AddTool(wxID_PRINT, "Print", wxArtProvider::GetBitmap(wxART_PRINT, wxART_TOOLBAR));
    tools->Realize();
    m_content = new wxPanel(m_frame);
    m_frame->Show();
    Pump(200);
    // Paper and orientation are pinned because page counts and the fit of a page would otherwise
    // depend on the machine's default printer settings.
    m_defaults.SetPaperId(wxPAPER_A4);
    m_defaults.SetOrientation(wxPORTRAIT);
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    Pump(50);
  }

  // A report on list 0 of the Activities pane. Pane and list number are given twice, for the
  // source and for its columns, and must agree.
  ReportSource Source(const CTableModel& rows) {
    return ReportSource{&m_doc, DisplayPane::Activities, 0,
                        report_test::Columns(false, DisplayPane::Activities, 0), rows};
  }

  CMultiPagePreviewView* Open(PreviewHooks hooks = {}) {
    CMultiPagePreviewView* view =
        DoPrintPreviewInFrame(m_frame, Source(m_activity), m_defaults, std::move(hooks));
    // Gives the preview time to lay itself out and paint its first page before anything is
    // measured.
    Pump(300);
    return view;
  }

  // Ids from 32767 up are translated by WxId, smaller ones are used as they are. A click on Close
  // or Print takes the preview away, so afterwards the tests ask FindPrintPreview instead of using
  // the view.
  void Click(CMultiPagePreviewView* view, int controlId) {
    wxWindow* control = view->GetBar()->FindWindow(controlId < 32767 ? controlId : WxId(controlId));
    ASSERT_NE(control, nullptr) << controlId;
    ClickAt(Centre(control));
    Pump(200);
  }

  std::string Counter(CMultiPagePreviewView* view) { return view->GetPageText()->GetLabel().utf8_string(); }

  ScopedSettingsFile m_settings;
  CKestrumhDoc m_doc;
  CTableModel m_activity;
  // The preview writes the orientation chosen in it back here, which the landscape test relies on.
  wxPrintData m_defaults;
  wxFrame* m_frame = nullptr;
  wxPanel* m_content = nullptr;
};

TEST_F(PreviewTest, TakesTheFramesPlaceWithItsBarAndPages) {
  CMultiPagePreviewView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FindPrintPreview(m_frame), view);
  EXPECT_EQ(DoPrintPreviewInFrame(m_frame, Source(m_activity), m_defaults), view);  // one preview a frame
  // The content and tool bar are hidden while the menu bar stays, and the preview fills the client
  // area that is left.
  EXPECT_FALSE(m_content->IsShown());
  EXPECT_FALSE(m_frame->GetToolBar()->IsShown());
  EXPECT_TRUE(m_frame->GetMenuBar()->IsShown());
  EXPECT_EQ(view->GetSize(), m_frame->GetClientSize());

  const int pages = view->GetPageCount();
  ASSERT_GE(pages, 3);
  EXPECT_EQ(pages, view->GetPrintout()->GetPageCount());
  // The expected text comes from the same table entry, filled with the current page and the page
  // count, so the test doesn't depend on its wording.
  EXPECT_EQ(Counter(view), g_TextTable.FormatText(1130, 1, pages));
  for (int id : {IDC_PREVIEW_PRINT, IDC_PREVIEW_SETUP, IDC_PREVIEW_PREVIOUS, IDC_PREVIEW_NEXT,
                 IDC_PREVIEW_ZOOM_IN, IDC_PREVIEW_ZOOM_OUT}) {
    CMappedBitmapButton* button = view->GetButton(id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->GetFaceCount(), 4) << id;
    EXPECT_EQ(button->GetSize(), wxSize(23, 22)) << id;
    EXPECT_TRUE(button->GetToolTipText().length() > 0) << id;
  }
  // At step 0 on page 1 there is nothing to zoom out of and no page before, so both buttons are
  // disabled; face 3 is the disabled look.
  EXPECT_FALSE(view->GetButton(IDC_PREVIEW_ZOOM_OUT)->IsEnabled());
  EXPECT_EQ(view->GetButton(IDC_PREVIEW_ZOOM_OUT)->GetCurrentFace(), 3);
  EXPECT_TRUE(view->GetButton(IDC_PREVIEW_ZOOM_IN)->IsEnabled());
  EXPECT_FALSE(view->GetButton(IDC_PREVIEW_PREVIOUS)->IsEnabled());
  EXPECT_TRUE(view->GetPortrait()->GetValue());
  EXPECT_TRUE(view->GetPageScrollBar()->IsShown());

  // The whole page fits the canvas, and the page drawn is as large as the
  // view takes it to be.
  const wxRect page = view->GetPageRect();
  const wxSize client = view->GetCanvas()->GetClientSize();
  EXPECT_LE(page.GetRight(), client.x);
  EXPECT_LE(page.GetBottom(), client.y);
  // Fitting alone would also hold for a tiny page, so it must fill more than 80 % of the canvas
  // height too.
  EXPECT_GT(page.height, client.y * 8 / 10);
  // Two pixels are allowed for rounding between the printout's size and the view's.
  EXPECT_NEAR(view->GetPrintout()->LastPageDeviceSize().x, page.width, 2);
  EXPECT_NEAR(view->GetPrintout()->LastPageDeviceSize().y, page.height, 2);
  EXPECT_TRUE(SaveScreenshot(m_frame, "print_preview_whole_page"));

  // Next, then the wheel, turn the pages.
  Click(view, IDC_PREVIEW_NEXT);
  EXPECT_EQ(view->GetCurrentPage(), 2);
  EXPECT_EQ(Counter(view), g_TextTable.FormatText(1130, 2, pages));
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  wheel.m_wheelRotation = -120;
  wheel.m_wheelDelta = 120;
  wheel.m_linesPerAction = 3;
  // One notch down, sent straight to the canvas, turns one page: from 2 to 3.
  view->GetCanvas()->GetEventHandler()->ProcessEvent(wheel);
  Pump(100);
  EXPECT_EQ(Counter(view), g_TextTable.FormatText(1130, 3, pages));
  EXPECT_TRUE(view->GetButton(IDC_PREVIEW_PREVIOUS)->IsEnabled());

  // A click on the page zooms in by a step, keeping the clicked point.
  const wxRect before = view->GetPageRect();
  // A quarter across and a third down: off the centre, so zooming about the middle of the page
  // would be noticed.
  const wxPoint clicked = view->GetCanvas()->GetScreenPosition() + before.GetPosition() +
                          wxPoint(before.width / 4, before.height / 3);
  ClickAt(clicked);
  Pump(300);
  EXPECT_EQ(view->GetZoomStep(), 1);
  EXPECT_FALSE(view->GetPageScrollBar()->IsShown());
  // Works back to the ratio the whole page had, as page height grows in proportion to the ratio. A
  // page going from 800 to 1000 pixels at ratio 1.0 would have had 800 / 1000 * 1.0 = 0.8.
  const double fit = static_cast<double>(before.height) / view->GetPageRect().height * view->GetZoomRatio();
  EXPECT_NEAR(view->GetZoomRatio(), PreviewZoomRatio(1, fit), 0.02);
  {
    const wxPoint inCanvas = view->GetCanvas()->ScreenToClient(clicked);
    // Adds the scroll offset, so that the point and the page rectangle can be compared after the
    // zoom has scrolled the canvas.
    const wxPoint onPage = view->GetCanvas()->CalcUnscrolledPosition(inCanvas);
    const wxRect after = view->GetPageRect();
    // The same place of the page (a third down) is under the mouse, to a
    // scroll unit; a page narrower than the canvas stays in its middle.
    EXPECT_NEAR(onPage.y - after.y, after.height / 3, 12);
    if (after.width < view->GetCanvas()->GetClientSize().x)
      EXPECT_NEAR(after.x + after.width / 2, view->GetCanvas()->GetSize().x / 2, 2);
    else
      EXPECT_NEAR(onPage.x - after.x, after.width / 4, 12);
  }

  // Zoom In up to the fourth step (1.5 times the real size), then the last.
  Click(view, IDC_PREVIEW_ZOOM_IN);
  // From step 1 two clicks lead to step 3, and two more below to step 5, the last one.
  Click(view, IDC_PREVIEW_ZOOM_IN);
  EXPECT_EQ(view->GetZoomStep(), 3);
  EXPECT_DOUBLE_EQ(view->GetZoomRatio(), 1.5);
  EXPECT_TRUE(SaveScreenshot(m_frame, "print_preview_zoom_150"));
  Click(view, IDC_PREVIEW_ZOOM_IN);
  Click(view, IDC_PREVIEW_ZOOM_IN);
  EXPECT_EQ(view->GetZoomStep(), 5);
  EXPECT_DOUBLE_EQ(view->GetZoomRatio(), 4.0);
  EXPECT_FALSE(view->GetButton(IDC_PREVIEW_ZOOM_IN)->IsEnabled());
  Click(view, IDC_PREVIEW_ZOOM_IN);  // disabled: nothing happens
  EXPECT_EQ(view->GetZoomStep(), 5);
  Click(view, IDC_PREVIEW_ZOOM_OUT);
  EXPECT_EQ(view->GetZoomStep(), 4);
  // Going back to the whole page keeps the page being read, still the third, and brings back the
  // page scroll bar that zooming had hidden.
  view->SetZoomStep(0);
  Pump(200);
  EXPECT_EQ(view->GetCurrentPage(), 3);
  EXPECT_TRUE(view->GetPageScrollBar()->IsShown());

  // Six clicks on the page come back to the whole page.
  for (int i = 0; i < 6; ++i) {
    // Read again in each round, since every click changes the page's size and place.
    const wxRect r = view->GetPageRect();
    // A zoomed page can be larger than the canvas, and its centre then lies outside the window.
    // For a page 3000 wide at x = 0 in a canvas 1000 wide, the centre 1500 is replaced by 500,
    // which can be clicked.
    const wxPoint inCanvas(std::min(r.x + r.width / 2, view->GetCanvas()->GetClientSize().x / 2),
                           std::min(r.y + r.height / 2, view->GetCanvas()->GetClientSize().y / 2));
    ClickAt(view->GetCanvas()->ClientToScreen(inCanvas));
    Pump(150);
    // The steps run 1, 2, 3, 4, 5 and then 0: a click at the last step wraps round, unlike the
    // Zoom In button, which is disabled there.
    EXPECT_EQ(view->GetZoomStep(), (i + 1) % 6);
  }

  // Close preview gives the frame its windows back.
  Click(view, IDC_PREVIEW_CLOSE);
  Pump(200);
  EXPECT_EQ(FindPrintPreview(m_frame), nullptr);
  EXPECT_TRUE(m_content->IsShown());
  EXPECT_TRUE(m_frame->GetToolBar()->IsShown());
}

TEST_F(PreviewTest, LandscapeLaysOutAgainAndPrintKeepsIt) {
  bool orientationHook = false;
  std::optional<wxPrintData> printed;
  bool closed = false;
  PreviewHooks hooks;
  hooks.orientationChosen = [&](bool landscape) { orientationHook = landscape; };
  // The data is copied, so it can be checked once the preview has closed. An empty optional means
  // that the hook was not called.
  hooks.print = [&](const wxPrintData& data) { printed = data; };
  hooks.closed = [&] { closed = true; };
  CMultiPagePreviewView* view = Open(hooks);
  ASSERT_NE(view, nullptr);
  int w = 0, h = 0;
  view->GetPrintout()->GetPageSizePixels(&w, &h);
  EXPECT_LT(w, h);
  const int portraitPages = view->GetPageCount();

  Click(view, IDC_PREVIEW_LANDSCAPE);
  // The flag starts false, so true shows both that the hook ran and that it was told landscape.
  EXPECT_TRUE(orientationHook);
  EXPECT_EQ(m_defaults.GetOrientation(), wxLANDSCAPE);
  EXPECT_TRUE(view->GetLandscape()->GetValue());
  view->GetPrintout()->GetPageSizePixels(&w, &h);
  EXPECT_GT(w, h);
  EXPECT_GT(view->GetPageCount(), portraitPages);  // fewer lines a page
  // The new layout has another page count, and the counter shows it, starting from page 1.
  EXPECT_EQ(Counter(view), g_TextTable.FormatText(1130, 1, view->GetPageCount()));
  EXPECT_TRUE(SaveScreenshot(m_frame, "print_preview_landscape"));

  // Print: the preview closes and the report prints in landscape, as seen.
  Click(view, IDC_PREVIEW_PRINT);
  Pump(300);
  EXPECT_TRUE(closed);
  ASSERT_TRUE(printed.has_value());
  EXPECT_EQ(printed->GetOrientation(), wxLANDSCAPE);
  EXPECT_EQ(FindPrintPreview(m_frame), nullptr);
  EXPECT_TRUE(m_content->IsShown());
}

TEST_F(PreviewTest, TimelineChartsInLandscape) {
  // The days are still selected from SetUp; only the lists are filled again, because the fixture
  // keeps just the activities.
  CDailyActivityList* days = m_doc.Core().GetDailyActivityList();
  ASSERT_NE(days, nullptr);
  CTableModel activity, shifts, daysList, week, timeline;
  CTableModel* lists[] = {&activity, &shifts, &daysList, &week, &timeline};
  ASSERT_TRUE(m_doc.Core().FillActivityLists(lists));
  m_defaults.SetOrientation(wxLANDSCAPE);
  CMultiPagePreviewView* view =
      DoPrintPreviewInFrame(m_frame,
                            ReportSource{&m_doc, DisplayPane::Activities, 4,
                                         report_test::Columns(false, DisplayPane::Activities, 4), timeline},
                            m_defaults);
  ASSERT_NE(view, nullptr);
  Pump(300);
  EXPECT_EQ(view->GetPrintout()->Shape().form, ReportForm::Timeline);
  EXPECT_EQ(Counter(view), g_TextTable.FormatText(1130, 1, view->GetPageCount()));
  EXPECT_TRUE(SaveScreenshot(m_frame, "print_preview_timeline"));
  view->SetZoomStep(2);
  Pump(300);
  EXPECT_TRUE(SaveScreenshot(m_frame, "print_preview_timeline_real_size"));
}

TEST_F(PreviewTest, PrintSetupChoiceSetsTheRadios) {
  // Starts in the opposite orientation, so that the setup's choice makes a visible change.
  m_defaults.SetOrientation(wxLANDSCAPE);
  int setups = 0;
  PreviewHooks hooks;
  // Takes the place of the setup dialog: it changes the data it is handed and returns true, as for
  // a dialog closed with OK.
  hooks.printSetup = [&](wxWindow*, wxPrintData& data) {
    ++setups;
    data.SetOrientation(wxPORTRAIT);  // the user picks portrait there
    return true;
  };
  CMultiPagePreviewView* view = Open(hooks);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->GetLandscape()->GetValue());
  Click(view, IDC_PREVIEW_SETUP);
  EXPECT_EQ(setups, 1);
  EXPECT_TRUE(view->GetPortrait()->GetValue());
  EXPECT_FALSE(view->GetLandscape()->GetValue());
  EXPECT_EQ(view->GetPreviewPrintData().GetOrientation(), wxPORTRAIT);
  int w = 0, h = 0;
  view->GetPrintout()->GetPageSizePixels(&w, &h);
  // The pages were laid out again too, not just the radio buttons switched.
  EXPECT_LT(w, h);
}

TEST_F(PreviewTest, OnePageHasNoPageScrollBarAndNothingToPreviewChangesNothing) {
  CTableModel one;
  // A copy of the first activity row, enough for exactly one page.
  one.AddRow(m_activity.Rows()[0].cells, m_activity.Rows()[0].image, m_activity.Rows()[0].itemData);
  CMultiPagePreviewView* view = DoPrintPreviewInFrame(m_frame, Source(one), m_defaults);
  ASSERT_NE(view, nullptr);
  Pump(200);
  EXPECT_EQ(view->GetPageCount(), 1);
  EXPECT_FALSE(view->GetPageScrollBar()->IsShown());
  EXPECT_FALSE(view->GetButton(IDC_PREVIEW_NEXT)->IsEnabled());
  // Closed before the next attempt, because opening a preview in a frame that has one returns that
  // one, and the empty report would never be tried.
  view->ClosePreview();
  Pump(100);

  CTableModel none;
  // Without rows the result is null, and the frame's own windows must still be showing.
  EXPECT_EQ(DoPrintPreviewInFrame(m_frame, Source(none), m_defaults), nullptr);
  Pump(100);
  EXPECT_TRUE(m_content->IsShown());
  EXPECT_TRUE(m_frame->GetToolBar()->IsShown());
  EXPECT_EQ(FindPrintPreview(m_frame), nullptr);
}

TEST_F(PreviewTest, BitmapButtonFacesFollowItsState) {
  // The buttons stand on a plain panel here, without a preview around them.
  auto* panel = new wxPanel(m_content, wxID_ANY, wxPoint(20, 20), wxSize(200, 60));
  auto* button = new CMappedBitmapButton(panel, wxID_HIGHEST + 1);
  auto* other = new CMappedBitmapButton(panel, wxID_HIGHEST + 2);
  button->SetPosition(wxPoint(10, 10));
  other->SetPosition(wxPoint(60, 10));
  ASSERT_TRUE(button->LoadBitmaps(IDB_PREVIEW_PRINT));
  ASSERT_TRUE(other->LoadBitmaps(IDB_PREVIEW_NEXT));
  // This temporary button is destroyed at the end of the statement and leaves the panel again.
  EXPECT_FALSE(CMappedBitmapButton(panel, wxID_ANY).LoadBitmaps(9999));  // no such bitmap: no faces
  EXPECT_EQ(button->GetSize(), wxSize(23, 22));
  int clicks = 0;
  button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
  m_content->Layout();
  Pump(200);
  // The focus goes to the other button so that the first one starts with its normal face. Faces
  // are numbered 0 normal, 1 pressed, 2 focused, 3 disabled.
  other->SetFocus();
  Pump(50);
  EXPECT_EQ(button->GetCurrentFace(), 0);
  EXPECT_EQ(other->GetCurrentFace(), 2);  // focused
  button->Disable();
  EXPECT_EQ(button->GetCurrentFace(), 3);
  button->Enable();

  // Held down: the pressed face; released on it: one click.
  wxUIActionSimulator sim;
  sim.MouseMove(Centre(button));
  Pump(50);
  sim.MouseDown();
  Pump(100);
  EXPECT_EQ(button->GetCurrentFace(), 1);
  sim.MouseUp();
  Pump(100);
  EXPECT_EQ(clicks, 1);
  // The click also gave the button the focus, so it comes back to the focused face and not to the
  // normal one.
  EXPECT_EQ(button->GetCurrentFace(), 2);

  // The transparent face takes the desktop's button face colour, also
  // after a colour change.
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  wxSysColourChangedEvent change;
  button->GetEventHandler()->ProcessEvent(change);
  EXPECT_EQ(button->GetFaceCount(), 4);
  const wxImage normal = button->GetFace(0).ConvertToImage();
  // The sampled pixel lies near the left edge, halfway down the 22-pixel face, where the
  // background shows.
  EXPECT_EQ(wxColour(normal.GetRed(2, 11), normal.GetGreen(2, 11), normal.GetBlue(2, 11)), face);
}

}  // namespace
