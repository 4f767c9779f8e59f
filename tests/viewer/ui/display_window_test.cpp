// The display window of a stored card and vehicle-unit file: its tabs,
// panes, sub-tabs and lists, with a screenshot of each; the tab remembered
// per file kind (an index out of range shows pane 1); the window's title,
// menu and toolbar.

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/renderer.h>

#include <algorithm>
#include <set>

#include "core/layout.h"
#include "core/text_table.h"
#include "support/ui/window_manager.h"
#include "support/ui/wx_test_env.h"
#include "tests/store/store_fixture.h"
#include "tests/support/card_elements.h"
#include "tests/viewer/ui/display_fixture.h"
#include "viewer/ui/flat_splitter.h"
#include "viewer/ui/icon_header.h"
#include "viewer/ui/mini_calendar.h"
#include "viewer/ui/slot_select_dlg.h"
#include "viewer/ui/text_toolbar.h"

namespace {

using namespace displaytest;
using namespace kestrum::testing;

class DisplayWindowTest : public DisplayTest {
 protected:
  // Shows every top tab and sub-tab with the left view's days selected,
  // saving a screenshot of each as <name>-<tab>-<sub-tab>.
  void ShowEveryTab(CDispFrame* frame, const std::string& name) {
    CDisplayFrame* child = frame->GetChild();
    wxNotebook* tabs = child->GetTabs();
    for (std::size_t t = 0; t < tabs->GetPageCount(); ++t) {
      SelectTab(tabs, static_cast<int>(t));
      const DisplayPane pane = child->GetActivePane();
      CDisplayLeftView* left = child->GetLeftView(pane);
      CDisplayRightView* right = child->GetRightView(pane);
      ASSERT_NE(left, nullptr);
      ASSERT_NE(right, nullptr);
      EXPECT_EQ(child->GetActiveRightView(), right);
      // The list shows; a few days chosen (a range from the second row) so
      // the right view has rows to show.
      SelectTab(left->GetTabs(), 0);
      CMyListCtrl* days = left->GetDayList();
      ASSERT_GT(days->GetItemCount(), 0u);
      ClickAt(CellPoint(days, 0));
      if (days->GetItemCount() > 2) ClickAt(CellPoint(days, 2), wxMOD_SHIFT);
      for (std::size_t s = 0; s < right->GetListCount(); ++s) {
        SelectTab(right->GetSubTabs(), static_cast<int>(s));
        EXPECT_EQ(right->GetShownList(), right->GetList(s));
        EXPECT_TRUE(right->GetShownList()->IsShownOnScreen());
        EXPECT_TRUE(SaveScreenshot(frame, name + "-" + std::to_string(t + 1) + "-" + std::to_string(s + 1)));
      }
      // The calendar tab with the same days marked.
      if (left->GetCalendar() != nullptr) {
        SelectTab(left->GetTabs(), 1);
        EXPECT_TRUE(left->GetCalendar()->IsShownOnScreen());
        EXPECT_TRUE(SaveScreenshot(frame, name + "-" + std::to_string(t + 1) + "-calendar"));
        SelectTab(left->GetTabs(), 0);
      }
    }
  }
};

TEST_F(DisplayWindowTest, CardSampleShowsEveryTab) {
  const Bytes bytes = Sample("card-gen1-a");
  if (bytes.empty()) GTEST_SKIP() << "no sample records";
  const std::string path = StoreCard("card-gen1-a.esm", bytes);
  CDispFrame* frame = Open(path, false);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->GetChild(), nullptr);
  EXPECT_EQ(frame->GetPath(), path);
  EXPECT_EQ(m_opened, std::vector<wxFrame*>{frame});
  CDisplayFrame* child = frame->GetChild();
  EXPECT_FALSE(child->IsVU());
  // The caption names the card holder.
  EXPECT_TRUE(frame->GetTitle().StartsWith(wxString::FromUTF8(g_MessageCaption + " - ")));
  EXPECT_EQ(frame->GetTitle(), wxString::FromUTF8(g_MessageCaption + " - " + child->GetSubject()));
  wxNotebook* tabs = child->GetTabs();
  ASSERT_EQ(tabs->GetPageCount(), 2u);
  EXPECT_EQ(tabs->GetPageText(0), "Activities");
  // The card sample's file is in the store: the filter names it.
  ASSERT_EQ(child->GetFilter()->GetCombo()->GetCount(), 1u);
  EXPECT_NE(child->GetFilter()->GetCombo()->GetString(0).Find("(card-gen1-a)"), wxNOT_FOUND);
  EXPECT_EQ(child->GetFilter()->GetAcceptedSelection(), 0);
  // Activities: five sub-tabs; the left view's calendar from the store's period.
  CDisplayRightView* right = child->GetRightView(DisplayPane::Activities);
  ASSERT_EQ(right->GetListCount(), 5u);
  EXPECT_NE(child->GetLeftView(DisplayPane::Activities)->GetCalendar(), nullptr);
  EXPECT_EQ(child->GetRightView(DisplayPane::SpeedSessions), nullptr);
  ShowEveryTab(frame, "display-card");
}

// Control bytes in the holder's name: the title, which the window manager
// draws, shows each as its code, as the lists do (a box with the code);
// nothing of the name is dropped.
TEST_F(DisplayWindowTest, ControlBytesOfTheHoldersNameShowInTheTitleAsTheirCode) {
  // A window manager draws the title, as on the user's desktop.
  const ScopedWindowManager manager;
  testsupport::HolderFields holder;
  holder.firstNames = std::string("JANE\x1F") + "X";
  holder.surname = std::string("DO\x01") + "E\x7F";
  Bytes card = testsupport::SmallDriverCard();
  const Bytes plain = testsupport::Identification();
  const Bytes odd = testsupport::Identification(holder);
  ASSERT_EQ(plain.size(), odd.size());
  const auto at = std::search(card.begin(), card.end(), plain.begin(), plain.end());
  ASSERT_NE(at, card.end());
  std::copy(odd.begin(), odd.end(), at);
  CDispFrame* frame = Open(StoreCard("control.esm", card), false);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->GetChild(), nullptr);
  EXPECT_EQ(frame->GetChild()->GetSubject(),
            "JANE\x1FX DO\x01"
            "E\x7F");
  EXPECT_EQ(frame->GetTitle().utf8_string(), g_MessageCaption + " - JANE<1F>X DO<01>E<7F>");
  if (manager.Running()) {
    Pump(500);
    const wxRect window = frame->GetScreenRect();
    EXPECT_TRUE(SaveScreenRect(wxRect(window.x, std::max(0, window.y - 30), window.width, 60),
                               ScreenshotPath("display-card-control-bytes-title")));
  }
}

// One sample a test: each tab of a unit drawn and looked at takes minutes
// under the sanitizers on a busy machine.
class DisplaySampleTest : public DisplayWindowTest, public ::testing::WithParamInterface<const char*> {};
class DisplayUnitSampleTest : public DisplaySampleTest {};

TEST_P(DisplayUnitSampleTest, VehicleUnitSamplesShowEveryTab) {
  const char* sample = GetParam();
  const Bytes bytes = Sample(sample);
  if (bytes.empty()) GTEST_SKIP() << "no sample records";
  const std::string path = StoreVu(std::string(sample) + ".ddd", bytes);
  CDispFrame* frame = Open(path, true);
  ASSERT_NE(frame, nullptr);
  CDisplayFrame* child = frame->GetChild();
  ASSERT_TRUE(child->IsVU());
  wxNotebook* tabs = child->GetTabs();
  ASSERT_EQ(tabs->GetPageCount(), 4u);
  EXPECT_EQ(tabs->GetPageText(3), "Detailed Speed");
  EXPECT_EQ(child->GetRightView(DisplayPane::Activities)->GetListCount(), 3u);
  EXPECT_NE(child->GetRightView(DisplayPane::SpeedSessions)->GetLauncher(), nullptr);
  EXPECT_EQ(child->GetRightView(DisplayPane::SpeedSessions)->GetSlotPanel(), nullptr);
  ShowEveryTab(frame, std::string("display-") + sample);
  frame->Close(true);
  Pump(100);
}

// The Activity Calendar as a file opens it: every day of the day list in
// one of its months, and the first look at it shows a month with data (the
// last day with data; the latest chosen day once days are chosen).
TEST_F(DisplayWindowTest, TheActivityCalendarOpensOnTheFilesDays) {
  struct Case {
    const char* name;
    bool vu;
  };
  for (const Case& c : {Case{"vu-gen1-a", true}, Case{"vu-gen2v2-a", true}, Case{"vu-built", true},
                        Case{"card-gen1-a", false}}) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const Bytes bytes = name == "vu-built" ? storetest::VuFile() : Sample(name);
    if (bytes.empty()) GTEST_SKIP() << "no sample records";
    const std::string path = c.vu ? StoreVu(name + ".ddd", bytes) : StoreCard(name + ".esm", bytes);
    CDispFrame* frame = Open(path, c.vu);
    ASSERT_NE(frame, nullptr);
    CDisplayLeftView* left = frame->GetChild()->GetLeftView(DisplayPane::Activities);
    CFPSMiniCalendarCtrl* calendar = left->GetCalendar();
    ASSERT_NE(calendar, nullptr);
    CKestrumhDocCore& core = frame->GetDocument()->Core();
    std::vector<CalendarDate> days;
    for (std::size_t row = 0; row < left->GetDayRows().GetItemCount(); ++row) {
      const uint32_t position = left->GetDayRows().GetItemData(row);
      if (position == kExplanatoryRow) continue;
      days.push_back(CalendarDate::FromTime(core.GetItemDay(position, DisplayPane::Activities)));
    }
    ASSERT_FALSE(days.empty());
    // Every day of the list has its cell in the calendar.
    for (const CalendarDate& day : days)
      EXPECT_FALSE(calendar->GetDayRect(day).IsEmpty()) << day.year << "-" << day.month;

    // First look: the last day with data is in view.
    SelectTab(left->GetTabs(), 1);
    Pump(200);
    const CalendarDate last = *std::max_element(days.begin(), days.end());
    const wxRect client(calendar->GetClientSize());
    EXPECT_TRUE(client.Contains(calendar->GetDayRect(last)))
        << last.year << "-" << last.month << "-" << last.day;
    EXPECT_TRUE(SaveScreenshot(frame, "display-calendar-opens-" + name));

    // The first day of the list chosen: the calendar scrolls to it when it
    // is shown again.
    SelectTab(left->GetTabs(), 0);
    ClickAt(CellPoint(left->GetDayList(), 0));
    SelectTab(left->GetTabs(), 1);
    Pump(200);
    CalendarDate chosen;
    int position = 0;
    ASSERT_TRUE(calendar->NextMarkedDay(position, chosen));
    EXPECT_TRUE(client.Contains(calendar->GetDayRect(chosen))) << chosen.year << "-" << chosen.month;
    EXPECT_TRUE(SaveScreenshot(frame, "display-calendar-chosen-" + name));
    frame->Close(true);
    Pump(100);
  }
}

// A window opened for the first time (no placement saved) at the test's
// 1280 x 1024 screen: wide enough for the first list's every column, no
// column wider than its cells and heading need.
TEST_F(DisplayWindowTest, AFirstWindowFitsItsWidestList) {
  struct Case {
    const char* name;
    bool vu;
  };
  for (const Case& c : {Case{"vu-gen1-a", true}, Case{"card-gen1-a", false}}) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const Bytes bytes = Sample(name);
    if (bytes.empty()) GTEST_SKIP() << "no sample records";
    const std::string path = c.vu ? StoreVu(name + ".ddd", bytes) : StoreCard(name + ".esm", bytes);
    CDispFrame* frame = m_windows->OpenInDisplayFrame(path, c.vu ? 6 : 1);
    ASSERT_NE(frame, nullptr);
    Pump(300);
    const wxRect area = wxDisplay(0u).GetClientArea();
    EXPECT_GE(frame->GetSize().GetWidth(), 900);
    EXPECT_TRUE(area.Contains(frame->GetRect())) << frame->GetRect().x << "," << frame->GetRect().width;
    CDisplayLeftView* left = frame->GetChild()->GetLeftView(DisplayPane::Activities);
    CDisplayRightView* right = frame->GetChild()->GetRightView(DisplayPane::Activities);
    // Every day, chosen with the select-all bar.
    wxCheckBox* all = left->GetSelectAllBar()->GetCheckBox();
    ASSERT_TRUE(all->IsShownOnScreen());
    ClickAt(all->ClientToScreen(wxPoint(8, all->GetSize().y / 2)));
    ASSERT_TRUE(all->GetValue());
    Pump(300);
    SelectTab(right->GetSubTabs(), 0);
    CMyListCtrl* list = right->GetShownList();
    ASSERT_GT(list->GetItemCount(), 0u);
    EXPECT_LE(list->GetTotalColumnWidth(), list->Body()->GetClientSize().GetWidth());
    for (int col = 0; col < list->GetColumnCount(); ++col)
      EXPECT_LE(list->GetColumnWidth(col), list->GetColumnContentWidth(col, true)) << "column " << col;
    EXPECT_TRUE(SaveScreenshot(frame, "display-first-size-" + name));
    // The left view keeps its width from top tab to top tab.
    wxNotebook* tabs = frame->GetChild()->GetTabs();
    std::set<int> leftWidths;
    for (std::size_t t = 0; t < tabs->GetPageCount(); ++t) {
      SelectTab(tabs, static_cast<int>(t));
      leftWidths.insert(
          frame->GetChild()->GetLeftView(frame->GetChild()->GetActivePane())->GetSize().GetWidth());
    }
    EXPECT_EQ(leftWidths.size(), 1u);
    frame->Close(true);
    Pump(200);
    // Closing saved its placement: the next window would open as this one
    // was left; the next case is a first time again.
    EXPECT_GT(ReadWindowPlacement("DISPWND").width, 0);
    WriteWindowPlacement("DISPWND", WindowPlacement{});
  }
}

// Every column heading of every list reads whole at the window's first
// size, the activity icon beside Drive, Work, Available and Break included:
// each column is at least as wide as the toolkit's header renderer says
// its title and icon take.
TEST_P(DisplaySampleTest, EveryHeadingFitsAtTheFirstSize) {
  int icons = 0;
  const char* sample = GetParam();
  {
    const Bytes bytes = Sample(sample);
    if (bytes.empty()) GTEST_SKIP() << "no sample records";
    const std::string name = sample;
    const bool vu = name.rfind("vu-", 0) == 0;
    CDispFrame* frame = Open(vu ? StoreVu(name + ".ddd", bytes) : StoreCard(name + ".esm", bytes), vu);
    ASSERT_NE(frame, nullptr);
    CDisplayFrame* child = frame->GetChild();
    wxNotebook* tabs = child->GetTabs();
    for (std::size_t t = 0; t < tabs->GetPageCount(); ++t) {
      SelectTab(tabs, static_cast<int>(t));
      const DisplayPane pane = child->GetActivePane();
      wxCheckBox* all = child->GetLeftView(pane)->GetSelectAllBar()->GetCheckBox();
      if (!all->GetValue()) ClickAt(all->ClientToScreen(wxPoint(8, all->GetSize().y / 2)));
      Pump(200);
      CDisplayRightView* right = child->GetRightView(pane);
      for (std::size_t s = 0; s < right->GetListCount(); ++s) {
        SelectTab(right->GetSubTabs(), static_cast<int>(s));
        CMyListCtrl* list = right->GetShownList();
        if (list->GetItemCount() == 0) continue;
        auto* header = list->Header();
        auto* iconHeader = dynamic_cast<CIconHeader*>(header);
        wxBitmap canvas(400, header->GetSize().y);
        wxMemoryDC dc(canvas);
        for (int col = 0; col < list->GetColumnCount(); ++col) {
          const wxString title = list->GetColumnHeader(col);
          if (title.empty()) continue;
          // What the toolkit's header needs for the title and its icon: the
          // width its renderer reports when drawing them.
          wxHeaderButtonParams params;
          params.m_labelText = title;
          params.m_labelFont = header->GetFont();
          if (iconHeader != nullptr && iconHeader->GetColumnIcon(col).IsOk()) {
            params.m_labelBitmap = iconHeader->GetColumnIcon(col);
            ++icons;
          }
          const int needed = wxRendererNative::Get().DrawHeaderButton(
              header, dc, wxRect(0, 0, 400, header->GetSize().y), 0, wxHDR_SORT_ICON_NONE, &params);
          EXPECT_LE(needed, list->GetColumnWidth(col))
              << "tab " << t << ", list " << s << ": \"" << title << "\" is cut";
        }
        if (iconHeader != nullptr) {
          const wxRect shown = header->GetScreenRect();
          EXPECT_TRUE(SaveScreenRect(
              wxRect(shown.x, shown.y, std::min(list->GetTotalColumnWidth(), shown.width), shown.height),
              ScreenshotPath("display-headings-" + name + "-" + std::to_string(s))));
        }
      }
    }
    frame->Close(true);
    Pump(200);
    WriteWindowPlacement("DISPWND", WindowPlacement{});
  }
  // The card's Shifts and Days have their activities' icons.
  if (std::string(sample).rfind("card-", 0) == 0) {
    EXPECT_GE(icons, 4);
  }
}

TEST_F(DisplayWindowTest, TabsAreRememberedPerKindAndAnUnknownIndexShowsPaneOne) {
  const std::string unit = StoreVu("AB-123.ddd", storetest::VuFile());
  const std::string card = StoreCard("SMITH.esm", storetest::CardFile());
  // A saved index the vehicle-unit tabs do not have.
  SetLayout("TYPE-VU-View", 5);
  CDispFrame* frame = Open(unit, true);
  ASSERT_NE(frame, nullptr);
  CDisplayFrame* child = frame->GetChild();
  EXPECT_EQ(child->GetTabs()->GetSelection(), 0);
  EXPECT_EQ(child->GetActivePane(), DisplayPane::Activities);
  EXPECT_TRUE(child->GetInnerFrame(DisplayPane::Activities)->IsShownOnScreen());
  EXPECT_FALSE(child->GetInnerFrame(DisplayPane::Overspeed)->IsShownOnScreen());
  // A tab change is saved under the kind's key; the card's stays apart.
  SelectTab(child->GetTabs(), 2);
  EXPECT_EQ(GetLayout("TYPE-VU-View"), 2);
  EXPECT_EQ(child->GetActivePane(), DisplayPane::Overspeed);
  EXPECT_TRUE(child->GetInnerFrame(DisplayPane::Overspeed)->IsShownOnScreen());
  EXPECT_EQ(GetLayout("TYPE-CARD-View"), -99);
  frame->Close(true);
  Pump(100);
  // The next window of that kind opens on it; the filter bar came along.
  frame = Open(unit, true);
  ASSERT_NE(frame, nullptr);
  child = frame->GetChild();
  EXPECT_EQ(child->GetTabs()->GetSelection(), 2);
  EXPECT_TRUE(child->GetFilter()->IsShownOnScreen());
  EXPECT_EQ(child->GetFilter()->GetParent(), child->GetTabs()->GetPage(2));
  // A card opens on its own saved tab.
  SetLayout("TYPE-CARD-View", 1);
  CDispFrame* cardFrame = Open(card, false);
  ASSERT_NE(cardFrame, nullptr);
  EXPECT_EQ(cardFrame->GetChild()->GetActivePane(), DisplayPane::EventsFaults);
  EXPECT_EQ(m_windows->Frames().size(), 2u);
}

TEST_F(DisplayWindowTest, PlacementIsRestoredAndSaved) {
  SetLayout("DISPWND-X", 120);
  SetLayout("DISPWND-Y", 90);
  SetLayout("DISPWND-W", 1000);
  SetLayout("DISPWND-H", 720);
  CDispFrame* frame = m_windows->OpenInDisplayFrame(StoreCard("SMITH.esm", storetest::CardFile()), 1);
  ASSERT_NE(frame, nullptr);
  Pump(200);
  EXPECT_EQ(frame->GetSize(), wxSize(1000, 720));
  frame->SetSize(60, 50, 1040, 760);
  Pump(100);
  frame->Close(true);
  Pump(100);
  EXPECT_EQ(GetLayout("DISPWND-W"), 1040);
  EXPECT_EQ(GetLayout("DISPWND-H"), 760);
  EXPECT_EQ(GetLayout("DISPWND-State"), 0);
}

TEST_F(DisplayWindowTest, MenuToolbarAndCommandState) {
  CDispFrame* frame = Open(StoreCard("SMITH.esm", storetest::CardFile()), false);
  ASSERT_NE(frame, nullptr);
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&File");
  EXPECT_EQ(bar->FindItem(WxId(ID_FILE_PRINT_SETUP))->GetItemLabelText(), "Print Setup...");
  EXPECT_EQ(bar->FindItem(WxId(ID_EXPORT_TO_FILE))->GetItemLabelText(), "Export To File");
  EXPECT_EQ(bar->FindItem(WxId(ID_APP_ABOUT))->GetItemLabelText(), "About Kestrum...");
  CTextToolBar* tools = frame->GetTextToolBar();
  ASSERT_NE(tools, nullptr);
  ASSERT_EQ(tools->GetToolsCount(), 5u);
  EXPECT_EQ(tools->GetToolByPos(0)->GetLabel(), "Print Preview");
  EXPECT_EQ(tools->GetToolByPos(2)->GetLabel(), "Export Data");
  EXPECT_TRUE(tools->GetToolByPos(3)->IsSeparator());
  EXPECT_EQ(tools->GetToolByPos(4)->GetLabel(), "User Guide");

  auto enabled = [&](int command) {
    wxUpdateUIEvent e(WxId(command));
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    return e.GetSetEnabled() && e.GetEnabled();
  };
  // No day chosen: the lists are empty, so no export, print or setup.
  EXPECT_FALSE(enabled(ID_EXPORT_TO_FILE));
  EXPECT_FALSE(enabled(ID_FILE_PRINT_SETUP));
  EXPECT_TRUE(enabled(ID_FILE_DIAGNOSTICS));
  EXPECT_TRUE(enabled(ID_USER_GUIDE));
  // The main frame's commands go to it.
  EXPECT_TRUE(enabled(ID_OPTIONS));
  for (const int command : {ID_OPTIONS, ID_CHECK_UPDATE, ID_APP_ABOUT}) {
    wxCommandEvent e(wxEVT_MENU, WxId(command));
    frame->ProcessWindowEvent(e);
  }
  EXPECT_EQ(m_commands, (std::vector<int>{ID_OPTIONS, ID_CHECK_UPDATE, ID_APP_ABOUT}));
  CDisplayLeftView* left = frame->GetChild()->GetLeftView(DisplayPane::Activities);
  ClickAt(CellPoint(left->GetDayList(), 0));
  EXPECT_TRUE(enabled(ID_EXPORT_TO_FILE));
  EXPECT_TRUE(enabled(ID_FILE_PRINT_SETUP));
  // The Timeline has rows but is never exported.
  CDisplayRightView* right = frame->GetChild()->GetActiveRightView();
  SelectTab(right->GetSubTabs(), 4);
  EXPECT_GT(right->GetShownRows()->GetItemCount(), 0u);
  EXPECT_FALSE(enabled(ID_EXPORT_TO_FILE));
  EXPECT_TRUE(enabled(ID_FILE_PRINT_SETUP));
  SelectTab(right->GetSubTabs(), 0);
  EXPECT_TRUE(enabled(ID_EXPORT_TO_FILE));

  // A print preview takes the place of the file's part; the list commands
  // wait until it ends.
  auto* preview = new wxPanel(frame);
  frame->BeginPreview(preview);
  Pump(100);
  EXPECT_TRUE(frame->IsInPreview());
  EXPECT_TRUE(preview->IsShownOnScreen());
  EXPECT_FALSE(frame->GetChild()->IsShown());
  EXPECT_FALSE(tools->IsShown());
  EXPECT_FALSE(enabled(ID_EXPORT_TO_FILE));
  EXPECT_FALSE(enabled(ID_FILE_PRINT_SETUP));
  EXPECT_EQ(preview->GetSize().x, frame->GetClientSize().x);
  frame->EndPreview();
  preview->Destroy();
  Pump(100);
  EXPECT_FALSE(frame->IsInPreview());
  EXPECT_TRUE(frame->GetChild()->IsShownOnScreen());
  EXPECT_TRUE(tools->IsShown());
  EXPECT_TRUE(enabled(ID_EXPORT_TO_FILE));

  // View > Toolbar hides and shows the bar, its item checked while shown.
  wxCommandEvent toggle(wxEVT_MENU, WxId(ID_VIEW_TOOLBAR));
  frame->ProcessWindowEvent(toggle);
  EXPECT_FALSE(tools->IsShown());
  frame->ProcessWindowEvent(toggle);
  EXPECT_TRUE(tools->IsShown());
}

INSTANTIATE_TEST_SUITE_P(Samples, DisplaySampleTest,
                         ::testing::Values("card-gen1-a", "card-gen2-a", "vu-gen1-a", "vu-gen2v2-a"),
                         [](const auto& info) { return testsupport::SampleTestName(info.param); });
INSTANTIATE_TEST_SUITE_P(Samples, DisplayUnitSampleTest, ::testing::Values("vu-gen1-a", "vu-gen2v2-a"),
                         [](const auto& info) { return testsupport::SampleTestName(info.param); });

}  // namespace
