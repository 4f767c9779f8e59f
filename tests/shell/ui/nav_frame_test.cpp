// The navigator under Xvfb on a store in a temporary data root, driven by
// the synthesised mouse and keyboard: the tabs and their lists, sorting by
// every column both ways, the reminder lights with default and changed
// settings, the filter, marking and removing a driver's files through the
// related-files dialog, the start page with the selected file's details (a
// hostile holder name shown as text), opening and sending through the main
// frame's handlers, the Other Files tab and refreshes that keep the
// selection. Each tab and the start page are saved as screenshots.

#include "shell/ui/nav_frame.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/generic/printps.h>
#include <wx/log.h>
#include <wx/print.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <vector>

#include "core/ui/diagnostic_dlg.h"
#include "core/ui/fonts.h"
#include "core/ui/page_host.h"
#include "resources/resource_ids.h"
#include "shell/ui/nav_filter.h"
#include "shell/ui/nav_list_printout.h"
#include "shell/ui/nav_right_view.h"
#include "shell/ui/nav_style_list.h"
#include "shell/ui/related_file_dialog.h"
#include "store/store_refresh_signal.h"
#include "store/stored_file_meta.h"
#include "store/ui/store_ui_fixture.h"
#include "support/sample_records.h"
#include "support/ui/gtk_pdf_export.h"
#include "support/ui/input.h"
#include "support/ui/legibility.h"
#include "support/ui/page_test_support.h"
#include "support/ui/pdf_pages.h"
#include "support/vu_file_builder.h"
#include "tests/shell/nav_fixture.h"
#include "tests/viewer/ui/display_windows_host.h"
#include "viewer/ui/disp_frame.h"
#include "viewer/ui/display_filter.h"
#include "viewer/ui/display_left_view.h"
#include "viewer/ui/my_list_ctrl.h"

namespace {

using kestrum::testing::ClickAt;
using kestrum::testing::ElementScreenRect;
using kestrum::testing::EvaluateInPage;
using kestrum::testing::Pump;
using kestrum::testing::PumpUntil;
using kestrum::testing::SaveScreenshot;
using kestrum::testing::WaitForPage;
using storeuitest::ModalDriver;
using storeuitest::QuestionFrame;

const std::string& kWebData = kestrum::testing::SetUpWebViewTests();

// Pumps until done() holds; generous, as the machine may be busy.
bool Eventually(const std::function<bool()>& done) { return PumpUntil(done, 30000); }

class NavWindowTest : public navtest::NavStoreTest {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    ASSERT_FALSE(kWebData.empty());
    NavStoreTest::SetUp();
    CreateMainFonts(nullptr);
    m_main = std::make_unique<QuestionFrame>(m_store);
    m_main->m_bInTray = false;
  }
  void TearDown() override {
    if (m_top) m_top->Destroy();
    Pump(100);
    EXPECT_FALSE(StoreRefreshSignal::IsConnected()) << "the navigator let go of the store's signal";
    m_main.reset();
  }

  // The fleet: three drivers (5 and 40, 22 and 29 days old), two vehicles,
  // and the shared sample downloads where they are found.
  void AddFleet(bool samples = true) {
    AddCard({"smith_new.esm", "SMITH", "ANNA", "D0000000000001", 5, false, navtest::kDay});
    AddCard({"smith_old.esm", "SMITH", "ANNA", "D0000000000001", 40, false, navtest::kDay - 40 * 86400});
    AddCard({"brown.esm", "BROWN", "BEN", "D0000000000002", 22, false, navtest::kDay - 5 * 86400});
    AddCard({"jones.esm", "JONES", "CARL", "D0000000000003", 29, true, navtest::kDay - 10 * 86400});
    AddVu({"ab1.ddd", "AB-123", "VINAB123000000001", 30});
    AddVu({"ab2.ddd", "AB-123", "VINAB123000000001", 20});
    AddVu({"ab3.ddd", "AB-123", "VINAB123000000001", 10});
    AddVu({"cd.ddd", "CD-456", "VINCD456000000001", 85});
    if (samples) AddSamples();
    Rebuild();
    ASSERT_TRUE(m_store.MarkSent(IdOf("ab1.ddd"), true));
  }
  void AddSamples() {
    const std::string card = testsupport::SampleFolder("card-gen2-a");
    const std::string vu = testsupport::SampleFolder("vu-gen1-a");
    if (!std::filesystem::exists(card) || !std::filesystem::exists(vu)) return;
    const navtest::Bytes cardFile = testsupport::WrapCardSample(testsupport::LoadSampleRecords(card));
    const navtest::Bytes vuFile = testsupport::WrapVuSampleFolder(vu);
    if (!cardFile.empty()) navtest::SetAgeInDays(Card("sample_card.ddd", cardFile), 2);
    if (!vuFile.empty()) Vu("sample_vu.ddd", vuFile);
    m_samples = !cardFile.empty() && !vuFile.empty();
  }

  void Open(const wxSize& size = wxSize(1020, 620)) {
    m_top = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(10, 10), size);
    m_nav = CreateNavigator(m_top, m_store);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_nav, 1, wxEXPAND);
    m_top->SetSizer(sizer);
    m_nav->SetOpenFileHandler([this](const std::string& path, uint8_t type) {
      m_opened.push_back({path, type});
    });
    m_nav->SetSendFilesHandler([this](const NavSendRequest& request) { m_sent.push_back(request); });
    m_top->Show();
    m_top->Layout();
    ASSERT_TRUE(WaitForPage(*Host()));
    Pump(200);
  }
  CNavLeftView* Left() const { return m_nav->GetLeftView(); }
  CPageHost* Host() const { return m_nav->GetRightView()->GetPageHost(); }
  CMyListCtrl* List(int tab) const { return Left()->GetList(tab); }
  const CTableModel& Rows(int tab) const { return Left()->GetRows(tab); }

  std::vector<std::string> Names(int tab) const {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < Rows(tab).GetItemCount(); ++r) out.push_back(Rows(tab).GetItemText(r, 1));
    return out;
  }
  long RowOf(int tab, const std::string& name) const {
    for (std::size_t r = 0; r < Rows(tab).GetItemCount(); ++r)
      if (Rows(tab).GetItemText(r, 1) == name) return static_cast<long>(r);
    return -1;
  }
  wxPoint RowPoint(int tab, long row, int column = 1) const {
    CMyListCtrl* list = List(tab);
    const wxRect r = list->GetItemRect(row);
    int x = r.x;
    for (int c = 0; c < column; ++c) x += list->GetColumnWidth(c);
    return list->ClientToScreen(
        wxPoint(x + std::min(12, list->GetColumnWidth(column) / 2), r.y + r.height / 2));
  }
  void ClickRow(int tab, const std::string& name) {
    const long row = RowOf(tab, name);
    ASSERT_GE(row, 0) << name;
    ClickAt(RowPoint(tab, row));
    ASSERT_TRUE(Eventually([&] {
      return Left()->GetSelectedId() ==
             static_cast<int32_t>(Rows(tab).GetItemData(static_cast<std::size_t>(row)));
    })) << name;
  }
  // Clicks the tab with the mouse.
  void ClickTab(int tab) {
    wxNotebook* tabs = Left()->GetTabs();
    for (int x = 4; x < tabs->GetSize().GetWidth(); x += 4) {
      long flags = 0;
      if (tabs->HitTest(wxPoint(x, 12), &flags) == tab) {
        ClickAt(tabs->ClientToScreen(wxPoint(x + 6, 12)));
        ASSERT_TRUE(Eventually([&] { return Left()->GetCurrentTab() == tab; })) << tab;
        Pump(100);
        return;
      }
    }
    FAIL() << "no tab " << tab;
  }
  void ClickHeader(int tab, int column) {
    CMyListCtrl* list = List(tab);
    const wxRect r = list->Header()->ColumnRect(column);
    ClickAt(list->Header()->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    Pump(100);
  }
  std::string PageText(const std::string& id) {
    return EvaluateInPage(*Host(), "document.getElementById('" + id + "').textContent").value_or("?");
  }
  // Waits until the page shows the text in the element.
  bool PageShows(const std::string& id, const std::string& text) {
    std::string last;
    const bool ok = Eventually([&] { return (last = PageText(id)) == text; });
    if (!ok) ADD_FAILURE() << id << " shows \"" << last << "\", not \"" << text << "\"";
    return ok;
  }
  void ClickInPage(const std::string& id) {
    const wxRect box = ElementScreenRect(*Host(), id);
    ASSERT_FALSE(box.IsEmpty()) << id;
    ClickAt(wxPoint(box.x + std::min(20, box.width / 2), box.y + box.height / 2));
  }
  bool SentOnDisk(const std::string& path) { return ReadStoredFileMeta(MetaFilePathOf(path)).m_bSent; }
  // Another thread gets the index lock at once.
  bool IndexLockFree() {
    return std::async(std::launch::async,
                      [this] {
                        if (!m_store.LockIndex()) return false;
                        m_store.UnlockIndex();
                        return true;
                      })
        .get();
  }

  struct Opened {
    std::string path;
    uint8_t type;
  };
  std::unique_ptr<QuestionFrame> m_main;
  wxFrame* m_top = nullptr;
  CNavFrame* m_nav = nullptr;
  std::vector<Opened> m_opened;
  std::vector<NavSendRequest> m_sent;
  bool m_samples = false;
};

TEST_F(NavWindowTest, EachTabListsItsFilesWithLightsAndTips) {
  AddFleet();
  Open();
  const int drivers = m_samples ? 4 : 3;
  ClickTab(kNavTabDrivers);
  EXPECT_EQ(Rows(kNavTabDrivers).GetItemCount(), static_cast<std::size_t>(drivers));
  const long jones = RowOf(kNavTabDrivers, "CARL JONES");
  const long brown = RowOf(kNavTabDrivers, "BEN BROWN");
  const long smith = RowOf(kNavTabDrivers, "ANNA SMITH");
  ASSERT_GE(jones, 0);
  EXPECT_EQ(Rows(kNavTabDrivers).GetItemImage(static_cast<std::size_t>(jones)), kReminderRed);
  EXPECT_EQ(Rows(kNavTabDrivers).GetItemImage(static_cast<std::size_t>(brown)), kReminderAmber);
  EXPECT_EQ(Rows(kNavTabDrivers).GetItemImage(static_cast<std::size_t>(smith)), kReminderGreen);
  // The light's and the send state's tips.
  EXPECT_EQ(List(kNavTabDrivers)->OnToolTipText(CMyListCtrl::CellToolId(jones, 0)).value_or(""),
            "Last downloaded more than 28 days ago");
  EXPECT_EQ(List(kNavTabDrivers)->OnToolTipText(CMyListCtrl::CellToolId(smith, 4)).value_or(""),
            "0 of 2 files have been sent");
  EXPECT_EQ(List(kNavTabDrivers)->GetHeaderToolTip(0), "Download reminder");
  EXPECT_TRUE(SaveScreenshot(m_top, "nav_drivers"));

  ClickTab(kNavTabCardFiles);
  EXPECT_EQ(Rows(kNavTabCardFiles).GetItemCount(), static_cast<std::size_t>(drivers + 1));
  const long corrected = RowOf(kNavTabCardFiles, "jones.esm");
  EXPECT_EQ(Rows(kNavTabCardFiles).GetItemImage(static_cast<std::size_t>(corrected)), kNavImageCardCorrected);
  EXPECT_EQ(List(kNavTabCardFiles)->OnToolTipText(CMyListCtrl::CellToolId(corrected, 0)).value_or(""),
            "This file contains errors that have been corrected");
  EXPECT_TRUE(SaveScreenshot(m_top, "nav_card_files"));

  ClickTab(kNavTabVehicles);
  const long ab = RowOf(kNavTabVehicles, "AB-123");
  ASSERT_GE(ab, 0);
  EXPECT_EQ(Rows(kNavTabVehicles).GetItemText(static_cast<std::size_t>(ab), 4),
            "9 1 of 3 files have been sent");
  EXPECT_EQ(Rows(kNavTabVehicles).GetItemImage(static_cast<std::size_t>(RowOf(kNavTabVehicles, "CD-456"))),
            kReminderAmber);
  EXPECT_TRUE(SaveScreenshot(m_top, "nav_vehicles"));

  ClickTab(kNavTabVuFiles);
  EXPECT_EQ(Rows(kNavTabVuFiles).GetItemCount(), static_cast<std::size_t>(m_samples ? 5 : 4));
  EXPECT_TRUE(SaveScreenshot(m_top, "nav_vu_files"));
  EXPECT_EQ(Left()->GetTabCount(), 4);
}

// Under the light and the dark theme: the filter bar's label and the
// lists' rows read on their grounds; screenshots of the Drivers and the VU
// Files tab named after the theme.
using ThemedNavWindowTest = NavWindowTest;

TEST_F(ThemedNavWindowTest, FilterBarAndRowsRead) {
  AddFleet();
  Open();
  for (int tab : {kNavTabDrivers, kNavTabVuFiles}) {
    ClickTab(tab);
    const kestrum::testing::Legibility shot(m_top, tab == kNavTabDrivers ? "nav-drivers" : "nav-vu-files");
    shot.ExpectReadable(Left()->GetFilter()->FindWindow(IDC_NAV_FILTER_LABEL), "\"Showing files:\"");
    CMyListCtrl* list = List(tab);
    ASSERT_GT(list->GetItemCount(), 1u);
    for (long row : {0L, 1L}) {
      for (int column : {1, 2}) {
        wxRect cell = list->GetItemRect(row);
        for (int c = 0; c < column; ++c) cell.x += list->GetColumnWidth(c);
        cell.width = list->GetColumnWidth(column);
        shot.ExpectReadable(wxRect(list->ClientToScreen(cell.GetTopLeft()), cell.GetSize()),
                            "tab " + std::to_string(tab) + " row " + std::to_string(row) + " column " +
                                std::to_string(column));
      }
    }
  }
}

TEST_F(NavWindowTest, EveryColumnSortsBothWaysAndTheChoiceIsKept) {
  AddFleet(false);
  Open();
  ClickTab(kNavTabCardFiles);
  EXPECT_EQ(Left()->GetSortKey(), 2);
  EXPECT_EQ(Names(kNavTabCardFiles),
            (std::vector<std::string>{"smith_old.esm", "smith_new.esm", "jones.esm", "brown.esm"}));
  struct Step {
    int column;
    int key;
    std::vector<std::string> names;
  };
  const Step steps[] = {
      {1, -2, {"brown.esm", "jones.esm", "smith_new.esm", "smith_old.esm"}},
      {2, 3, {"smith_new.esm", "brown.esm", "jones.esm", "smith_old.esm"}},  // newest file first
      {2, -3, {"smith_old.esm", "jones.esm", "brown.esm", "smith_new.esm"}},
      {3, 4, {"smith_new.esm", "brown.esm", "jones.esm", "smith_old.esm"}},  // latest activities first
      {3, -4, {"smith_old.esm", "jones.esm", "brown.esm", "smith_new.esm"}},
  };
  for (const Step& s : steps) {
    ClickHeader(kNavTabCardFiles, s.column);
    ASSERT_TRUE(Eventually([&] { return Left()->GetSortKey() == s.key; })) << s.key;
    EXPECT_EQ(Names(kNavTabCardFiles), s.names) << "key " << s.key;
  }
  // The image column: the corrected file at one end, then the other end.
  ClickHeader(kNavTabCardFiles, 0);
  EXPECT_EQ(Left()->GetSortKey(), 1);
  EXPECT_EQ(Names(kNavTabCardFiles).front(), "jones.esm");
  ClickHeader(kNavTabCardFiles, 0);
  EXPECT_EQ(Left()->GetSortKey(), -1);
  EXPECT_EQ(Names(kNavTabCardFiles).back(), "jones.esm");
  // The send state on the Vehicles tab: the partly sent vehicle at one end.
  ClickTab(kNavTabVehicles);
  ClickHeader(kNavTabVehicles, 4);
  EXPECT_EQ(Left()->GetSortKey(), 5);
  EXPECT_EQ(Names(kNavTabVehicles), (std::vector<std::string>{"CD-456", "AB-123"}));
  ClickHeader(kNavTabVehicles, 4);
  EXPECT_EQ(Left()->GetSortKey(), -5);
  EXPECT_EQ(Names(kNavTabVehicles), (std::vector<std::string>{"AB-123", "CD-456"}));
  // Drivers by name both ways.
  ClickTab(kNavTabDrivers);
  ClickHeader(kNavTabDrivers, 1);
  EXPECT_EQ(Left()->GetSortKey(), -2);
  EXPECT_EQ(Names(kNavTabDrivers), (std::vector<std::string>{"ANNA SMITH", "BEN BROWN", "CARL JONES"}));
  ClickHeader(kNavTabDrivers, 1);
  EXPECT_EQ(Names(kNavTabDrivers), (std::vector<std::string>{"CARL JONES", "BEN BROWN", "ANNA SMITH"}));
  ClickHeader(kNavTabDrivers, 0);  // the lights: red first
  EXPECT_EQ(Names(kNavTabDrivers), (std::vector<std::string>{"CARL JONES", "BEN BROWN", "ANNA SMITH"}));
  ClickHeader(kNavTabDrivers, 0);
  EXPECT_EQ(Names(kNavTabDrivers), (std::vector<std::string>{"ANNA SMITH", "BEN BROWN", "CARL JONES"}));

  // Each tab keeps its key and the tab itself is kept, across a restart.
  ClickTab(kNavTabCardFiles);
  m_top->Destroy();
  m_top = nullptr;
  Pump(100);
  EXPECT_EQ(ReadNavSortKey(kNavTabCardFiles), -1);
  EXPECT_EQ(ReadNavSortKey(kNavTabVehicles), -5);
  EXPECT_EQ(ReadNavSortKey(kNavTabDrivers), -1);
  Open();
  EXPECT_EQ(Left()->GetCurrentTab(), kNavTabCardFiles);
  EXPECT_EQ(Left()->GetSortKey(), -1);
  EXPECT_EQ(Names(kNavTabCardFiles).back(), "jones.esm");
}

TEST_F(NavWindowTest, RemindersFollowChangedSettings) {
  AddFleet(false);
  Open();
  auto lights = [&] {
    return std::vector<int>{
        Rows(kNavTabDrivers).GetItemImage(static_cast<std::size_t>(RowOf(kNavTabDrivers, "CARL JONES"))),
        Rows(kNavTabDrivers).GetItemImage(static_cast<std::size_t>(RowOf(kNavTabDrivers, "BEN BROWN"))),
        Rows(kNavTabDrivers).GetItemImage(static_cast<std::size_t>(RowOf(kNavTabDrivers, "ANNA SMITH")))};
  };
  // 29, 22 and 5 days with the defaults 21 and 28.
  EXPECT_EQ(lights(), (std::vector<int>{kReminderRed, kReminderAmber, kReminderGreen}));
  // The options page wrote amber 30 and red 40: 29 days is green now.
  platform::ini::WriteString("SETTINGS", "AmberTime-CARD", "30", g_SettingsFile);
  platform::ini::WriteString("SETTINGS", "RedTime-CARD", "40", g_SettingsFile);
  m_nav->OptionsChanged();
  EXPECT_EQ(lights(), (std::vector<int>{kReminderGreen, kReminderGreen, kReminderGreen}));
  EXPECT_EQ(List(kNavTabDrivers)->OnToolTipText(CMyListCtrl::CellToolId(0, 0)).value_or(""),
            "Last downloaded less than 30 days ago");
  // Red at 28 and amber at 22 again... and a vehicle's 85 days red with red 80.
  platform::ini::WriteString("SETTINGS", "AmberTime-CARD", "21", g_SettingsFile);
  platform::ini::WriteString("SETTINGS", "RedTime-CARD", "28", g_SettingsFile);
  platform::ini::WriteString("SETTINGS", "RedTime-VU", "80", g_SettingsFile);
  m_nav->OptionsChanged();
  EXPECT_EQ(lights(), (std::vector<int>{kReminderRed, kReminderAmber, kReminderGreen}));
  EXPECT_EQ(Rows(kNavTabVehicles).GetItemImage(static_cast<std::size_t>(RowOf(kNavTabVehicles, "CD-456"))),
            kReminderRed);
  EXPECT_EQ(List(kNavTabVehicles)
                ->OnToolTipText(CMyListCtrl::CellToolId(RowOf(kNavTabVehicles, "CD-456"), 0))
                .value_or(""),
            "Last downloaded more than 80 days ago");
}

TEST_F(NavWindowTest, FilterChosenWithTheKeyboardHidesOldFiles) {
  AddCard({"recent.esm", "NEW", "ANNA", "", 10});
  AddCard({"spring.esm", "MID", "BEN", "", 120});
  AddCard({"ancient.esm", "OLD", "CARL", "", 400});
  Rebuild();
  Open();
  ClickTab(kNavTabCardFiles);
  EXPECT_EQ(Rows(kNavTabCardFiles).GetItemCount(), 3u);
  wxChoice* choice = Left()->GetFilter()->Choice();
  EXPECT_EQ(choice->GetString(0), "All files");
  EXPECT_EQ(Left()->GetFilter()->Label()->GetLabel(), "Showing files:");
  choice->SetFocus();
  Pump(100);
  wxUIActionSimulator sim;
  sim.Char(WXK_DOWN);
  ASSERT_TRUE(Eventually([&] { return Left()->GetFilter()->GetFilterIndex() == 1; }));
  EXPECT_EQ(Names(kNavTabCardFiles), (std::vector<std::string>{"spring.esm", "recent.esm"}));
  EXPECT_EQ(Names(kNavTabDrivers), (std::vector<std::string>{"BEN MID", "ANNA NEW"}));
  sim.Char(WXK_DOWN);
  ASSERT_TRUE(Eventually([&] { return Left()->GetFilter()->GetFilterIndex() == 2; }));
  EXPECT_EQ(Names(kNavTabCardFiles), std::vector<std::string>{"recent.esm"});
  EXPECT_TRUE(SaveScreenshot(m_top, "nav_filter"));
}

TEST_F(NavWindowTest, MarkAndRemoveADriversFilesThroughTheQuestion) {
  AddFleet(false);
  Open();
  ClickTab(kNavTabDrivers);
  ClickRow(kNavTabDrivers, "ANNA SMITH");
  ASSERT_TRUE(PageShows("VALUE1", "ANNA SMITH"));

  // The context menu offers marking as sent for an unsent file.
  std::unique_ptr<wxMenu> menu(Left()->BuildContextMenu());
  EXPECT_NE(menu->FindItem(ID_NAV_MARK_SENT), nullptr);
  EXPECT_EQ(menu->FindItem(ID_NAV_MARK_NOT_SENT), nullptr);
  EXPECT_TRUE(menu->IsEnabled(ID_NAV_SEND));

  // Mark as sent, all files of the driver: asked with no lock and no busy flag.
  ModalDriver driver;
  driver.Then([&](wxDialog* dialog) {
    auto* related = dynamic_cast<CRelatedFileDialog*>(dialog);
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(related->GetTitle(), "Mark as sent");
    EXPECT_EQ(related->ThisFile()->GetLabel(), "Latest file only");
    EXPECT_EQ(related->AllFiles()->GetLabel(), "All 2 files for this driver");
    EXPECT_TRUE(related->AllFiles()->IsEnabled());
    EXPECT_TRUE(related->ThisFile()->GetValue());
    EXPECT_TRUE(IndexLockFree()) << "asked while the index lock was held";
    EXPECT_FALSE(m_main->m_bIndexBusy.load()) << "asked while the index was busy";
    EXPECT_TRUE(SaveScreenshot(dialog, "nav_related_dialog"));
    storeuitest::Click(related->AllFiles());
    Pump(100);
    storeuitest::Click(related->OkButton());
  });
  EXPECT_TRUE(m_nav->DoCommand(ID_NAV_MARK_SENT));
  EXPECT_EQ(driver.Opened(), 1);
  EXPECT_TRUE(SentOnDisk(m_card + "/smith_new.esm"));
  EXPECT_TRUE(SentOnDisk(m_card + "/smith_old.esm"));
  EXPECT_FALSE(SentOnDisk(m_card + "/brown.esm"));
  EXPECT_FALSE(m_main->m_bIndexBusy.load());
  // The selection is back on the driver, whose files are all sent now.
  const long smith = RowOf(kNavTabDrivers, "ANNA SMITH");
  EXPECT_EQ(Left()->GetSelectedId(),
            static_cast<int32_t>(Rows(kNavTabDrivers).GetItemData(static_cast<std::size_t>(smith))));
  EXPECT_EQ(Rows(kNavTabDrivers).GetItemText(static_cast<std::size_t>(smith), 4),
            "8 All 2 files have been sent");
  EXPECT_TRUE(PageShows("VALUE7", "Sent"));

  // Mark the latest file only as not sent again.
  driver.Then([&](wxDialog* dialog) {
    auto* related = dynamic_cast<CRelatedFileDialog*>(dialog);
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(related->GetTitle(), "Mark as not sent");
    storeuitest::Click(related->OkButton());
  });
  EXPECT_TRUE(m_nav->DoCommand(ID_NAV_MARK_NOT_SENT));
  EXPECT_FALSE(SentOnDisk(m_card + "/smith_new.esm"));
  EXPECT_TRUE(SentOnDisk(m_card + "/smith_old.esm"));
  EXPECT_EQ(
      Rows(kNavTabDrivers).GetItemText(static_cast<std::size_t>(RowOf(kNavTabDrivers, "ANNA SMITH")), 4),
      "9 1 of 2 files have been sent");

  // Cancel changes nothing.
  driver.Then([&](wxDialog* dialog) {
    storeuitest::Click(dynamic_cast<CRelatedFileDialog*>(dialog)->CancelButton());
  });
  EXPECT_TRUE(m_nav->DoCommand(ID_NAV_MARK_SENT));
  EXPECT_FALSE(SentOnDisk(m_card + "/smith_new.esm"));

  // Remove all the driver's files from the start page's task link.
  driver.Then([&](wxDialog* dialog) {
    auto* related = dynamic_cast<CRelatedFileDialog*>(dialog);
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(related->GetTitle(), "Remove file(s)");
    EXPECT_EQ(related->AllFiles()->GetLabel(), "All 2 files for this driver");
    EXPECT_TRUE(IndexLockFree());
    storeuitest::Click(related->AllFiles());
    Pump(100);
    storeuitest::Click(related->OkButton());
  });
  ClickInPage("TASKTEXT3");
  ASSERT_TRUE(Eventually([&] { return driver.Opened() == 4 && RowOf(kNavTabDrivers, "ANNA SMITH") < 0; }));
  EXPECT_EQ(navtest::FilesIn(g_DeletedFolder), (std::vector<std::string>{"smith_new.esm", "smith_old.esm"}));
  EXPECT_EQ(Names(kNavTabCardFiles), (std::vector<std::string>{"jones.esm", "brown.esm"}));
  EXPECT_TRUE(m_main->Messages().empty());
  EXPECT_TRUE(PageShows("TITLE", "No file selected"));
}

TEST_F(NavWindowTest, FailedRemovalIsReported) {
  AddFleet(false);
  Open();
  ClickTab(kNavTabVuFiles);
  ClickRow(kNavTabVuFiles, "cd.ddd");
  // The deleted-files folder cannot be made: the move fails.
  std::filesystem::remove_all(g_DeletedFolder);
  m_tmp.WriteFile("blocker", "x");
  g_DeletedFolder = m_tmp / "blocker";
  m_main->ScriptAnswers({MessageAnswer::Cancel});
  ModalDriver driver;
  driver.Then([&](wxDialog* dialog) {
    auto* related = dynamic_cast<CRelatedFileDialog*>(dialog);
    ASSERT_NE(related, nullptr);
    EXPECT_FALSE(related->AllFiles()->IsEnabled()) << "one file of this vehicle";
    EXPECT_EQ(
        related->Prompt()->GetLabel(),
        "There is only one file associated with this vehicle.\nConfirm that you want to remove file(s).");
    storeuitest::Click(related->OkButton());
  });
  EXPECT_TRUE(m_nav->DoCommand(ID_NAV_REMOVE));
  const std::vector<std::string> messages = m_main->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("cd.ddd"), std::string::npos) << "the store's question about the move";
  EXPECT_EQ(messages[1], "Files not successfully removed.");
  EXPECT_TRUE(std::filesystem::exists(m_vu + "/cd.ddd"));
}

TEST_F(NavWindowTest, StartPageShowsTheSelectionAndAHostileNameAsText) {
  AddCard({"hostile.esm", "<script>window.hit=1</script>", "<img src=x onerror=hit=2>", "D0000000000099", 3});
  AddFleet();
  Open();
  ClickTab(kNavTabCardFiles);
  ClickRow(kNavTabCardFiles, "hostile.esm");
  const std::string name = "<img src=x onerror=hit=2> <script>window.hit=1</script>";
  ASSERT_TRUE(PageShows("VALUE1", name));
  EXPECT_EQ(PageText("TITLE"), "Driver's Card Details");
  EXPECT_EQ(PageText("NAME1"), "Driver");
  EXPECT_EQ(PageText("NAME5"), "File Name");
  EXPECT_EQ(PageText("VALUE5"), "hostile.esm");
  EXPECT_EQ(PageText("NAME7"), "Sent Status");
  EXPECT_EQ(PageText("VALUE7"), "Not sent");
  EXPECT_EQ(EvaluateInPage(*Host(), "String(typeof window.hit)").value_or(""), "undefined");
  EXPECT_EQ(EvaluateInPage(*Host(), "String(document.querySelectorAll('img, script').length)").value_or(""),
            "2")
      << "the page's own picture and script only";
  EXPECT_EQ(EvaluateInPage(*Host(), "document.getElementById('TASKS').style.display").value_or(""), "inline");
  EXPECT_EQ(PageText("TASKTEXT1"), "View this file");
  EXPECT_EQ(PageText("TASKTEXT2"), "Send file(s)");
  EXPECT_EQ(PageText("TASKTEXT3"), "Remove file(s)");
  EXPECT_EQ(m_main->StatusMessages().back(), m_card + "/hostile.esm");
  EXPECT_TRUE(SaveScreenshot(m_top, "nav_start_page_hostile"));

  // A second-generation sample: its generation beside the file date; the
  // Drivers tab speaks of the latest file.
  if (m_samples) {
    ClickTab(kNavTabDrivers);
    const CTableModel& rows = Rows(kNavTabDrivers);
    long sample = -1;
    for (std::size_t r = 0; r < rows.GetItemCount(); ++r)
      if (static_cast<int32_t>(rows.GetItemData(r)) == IdOf("sample_card.ddd")) sample = static_cast<long>(r);
    ASSERT_GE(sample, 0);
    ClickAt(RowPoint(kNavTabDrivers, sample));
    ASSERT_TRUE(PageShows("NAME5", "Latest File Name"));
    EXPECT_EQ(PageText("VALUE5"), "sample_card.ddd");
    EXPECT_EQ(PageText("NAME6"), "Latest File Date");
    const std::string date = PageText("VALUE6");
    EXPECT_EQ(date.substr(date.size() - 5), " (G2)") << date;
    EXPECT_TRUE(SaveScreenshot(m_nav->GetRightView(), "nav_start_page"));
  }

  // A vehicle-unit file sent to a folder.
  ClickTab(kNavTabVuFiles);
  ClickRow(kNavTabVuFiles, "ab1.ddd");
  m_store.SetSendAction(IdOf("ab1.ddd"), "2");
  ClickRow(kNavTabVuFiles, "ab2.ddd");
  ClickRow(kNavTabVuFiles, "ab1.ddd");
  ASSERT_TRUE(PageShows("VALUE1", "AB-123"));
  EXPECT_EQ(PageText("NAME2"), "VIN");
  EXPECT_EQ(PageText("VALUE2"), "VINAB123000000001");
  EXPECT_EQ(PageText("VALUE6").rfind("Sent to folder: ", 0), 0u) << PageText("VALUE6");
}

TEST_F(NavWindowTest, EmptyStoreShowsHowToGetFiles) {
  Open(wxSize(800, 480));
  ASSERT_TRUE(PageShows("TITLE", "No files loaded"));
  EXPECT_EQ(PageText("NAME1"), "Download or import");
  EXPECT_EQ(EvaluateInPage(*Host(), "document.getElementById('TASKS').style.display").value_or(""), "none");
  EXPECT_EQ(Rows(kNavTabDrivers).GetItemCount(), 0u);
  EXPECT_TRUE(SaveScreenshot(m_top, "nav_empty_store"));
}

TEST_F(NavWindowTest, OpenAndSendGoToTheMainFramesHandlers) {
  AddFleet(false);
  // A valid card without a day of activities or events.
  testsupport::CardFileBuilder empty;
  empty.Add(0x0501, testsupport::kG1Data, testsupport::ApplicationIdentification(1, 1, 200, 2));
  testsupport::HolderFields holder;
  holder.surname = "EMPTY";
  holder.cardNumber = "D0000000000077";
  empty.Add(0x0520, testsupport::kG1Data, testsupport::Identification(holder));
  empty.PadTo(1000);
  Card("empty.esm", empty.Bytes());
  Rebuild();
  Open();
  ClickTab(kNavTabCardFiles);

  // Double click opens.
  const long brown = RowOf(kNavTabCardFiles, "brown.esm");
  wxUIActionSimulator sim;
  sim.MouseMove(RowPoint(kNavTabCardFiles, brown));
  Pump(50);
  sim.MouseDblClick();
  ASSERT_TRUE(Eventually([&] { return m_opened.size() == 1; }));
  EXPECT_EQ(m_opened[0].path, m_card + "/brown.esm");
  EXPECT_EQ(m_opened[0].type, 1);
  // Enter opens the selected file; the start page's first link too.
  ClickRow(kNavTabCardFiles, "jones.esm");
  sim.Char(WXK_RETURN);
  ASSERT_TRUE(Eventually([&] { return m_opened.size() == 2; }));
  EXPECT_EQ(m_opened[1].path, m_card + "/jones.esm");
  ClickInPage("TASKTEXT1");
  ASSERT_TRUE(Eventually([&] { return m_opened.size() == 3; }));
  // Ctrl+O.
  List(kNavTabCardFiles)->Body()->SetFocus();
  sim.Char('o', wxMOD_CONTROL);
  ASSERT_TRUE(Eventually([&] { return m_opened.size() == 4; }));

  // A file with nothing to report opens nothing.
  const std::optional<StoredFileRecord> nothing = m_store.GetRecordCopy(IdOf("empty.esm"));
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->m_bHasPeriod || nothing->m_bHasEvents);
  EXPECT_TRUE(nothing->m_bValid);
  if (nothing->m_bValid) {
    ClickRow(kNavTabCardFiles, "empty.esm");
    EXPECT_TRUE(m_nav->DoCommand(ID_REPORTS));
    EXPECT_EQ(m_opened.size(), 4u);
    ASSERT_FALSE(m_main->Messages().empty());
    EXPECT_EQ(m_main->Messages().back(), "This file contains no activities to report");
  }
  // File Diagnostics on the selected file, modally over the navigator.
  ClickRow(kNavTabCardFiles, "jones.esm");
  wxUpdateUIEvent diagnostics(WxId(ID_FILE_DIAGNOSTICS));
  EXPECT_TRUE(m_nav->UpdateCommand(diagnostics));
  EXPECT_TRUE(diagnostics.GetEnabled());
  ModalDriver driver;
  std::size_t decoded = 0;
  driver.Then([&](wxDialog* dialog) {
    auto* shown = dynamic_cast<CDiagnosticDlg*>(dialog);
    ASSERT_NE(shown, nullptr);
    driver.When([shown] { return !shown->IsFilling(); },
                [&, shown] {
                  decoded = shown->GetItemCount();
                  storeuitest::Click(shown->GetOkButton());
                });
  });
  EXPECT_TRUE(m_nav->DoCommand(ID_FILE_DIAGNOSTICS));
  EXPECT_EQ(driver.Opened(), 1);
  EXPECT_GT(decoded, 10u) << "the card's elements in the tree";

  // A right click selects the row under it and brings up the menu.
  const long smithRow = RowOf(kNavTabCardFiles, "smith_new.esm");
  wxTimer dismiss;
  dismiss.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxUIActionSimulator().Char(WXK_ESCAPE); });
  dismiss.StartOnce(800);
  wxUIActionSimulator right;
  right.MouseMove(RowPoint(kNavTabCardFiles, smithRow));
  Pump(50);
  right.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(
      Eventually([&] { return Left()->GetSelectedId() == IdOf("smith_new.esm") && !dismiss.IsRunning(); }));
  Pump(300);

  // A file gone from the disk.
  ClickRow(kNavTabCardFiles, "brown.esm");
  std::filesystem::remove(m_card + "/brown.esm");
  wxUpdateUIEvent update(WxId(ID_REPORTS));
  EXPECT_TRUE(m_nav->UpdateCommand(update));
  EXPECT_TRUE(update.GetEnabled());
  EXPECT_TRUE(m_nav->DoCommand(ID_REPORTS));
  EXPECT_EQ(m_main->Messages().back(), "This file is no longer available");
  EXPECT_EQ(m_opened.size(), 4u);

  // Send from the start page: the busy flag is set and the wizard gets the inputs.
  ClickTab(kNavTabVehicles);
  ClickRow(kNavTabVehicles, "AB-123");
  ClickInPage("TASKTEXT2");
  ASSERT_TRUE(Eventually([&] { return m_sent.size() == 1; }));
  EXPECT_TRUE(m_main->m_bBusy.load());
  EXPECT_EQ(m_sent[0].tab, kNavTabVehicles);
  EXPECT_EQ(m_sent[0].selectedId, IdOf("ab3.ddd"));
  EXPECT_EQ(m_sent[0].related, 3);
  EXPECT_EQ(m_sent[0].relatedUnsent, 2);
  EXPECT_EQ(m_sent[0].callerId, 0);
  // While busy the link and the command do nothing, the menu greys Send.
  ClickInPage("TASKTEXT2");
  EXPECT_TRUE(m_nav->DoCommand(ID_NAV_SEND));
  Pump(300);
  EXPECT_EQ(m_sent.size(), 1u);
  std::unique_ptr<wxMenu> menu(Left()->BuildContextMenu());
  EXPECT_FALSE(menu->IsEnabled(ID_NAV_SEND));
  // The main frame's own Send Files (it set the flag itself).
  m_nav->SendFiles(-1);
  ASSERT_EQ(m_sent.size(), 2u);
  EXPECT_EQ(m_sent[1].callerId, -1);
  m_main->m_bBusy = false;

  // View styles: the menu's checks follow the choice.
  EXPECT_TRUE(m_nav->DoCommand(ID_VIEW_LIST));
  wxUpdateUIEvent list(WxId(ID_VIEW_LIST));
  wxUpdateUIEvent lineUp(WxId(ID_VIEW_LINEUP));
  EXPECT_TRUE(m_nav->UpdateCommand(list));
  EXPECT_TRUE(m_nav->UpdateCommand(lineUp));
  EXPECT_TRUE(list.GetChecked());
  EXPECT_FALSE(lineUp.GetEnabled());
  wxUpdateUIEvent other(WxId(ID_BACKUP));
  EXPECT_FALSE(m_nav->UpdateCommand(other)) << "not the navigator's";
}

TEST_F(NavWindowTest, OtherFilesTabComesAndGoesAndRefreshesKeepTheSelection) {
  AddFleet(false);
  Open();
  ClickTab(kNavTabVuFiles);
  ClickRow(kNavTabVuFiles, "ab2.ddd");
  const int32_t ab2 = IdOf("ab2.ddd");

  // An unrecognised file arrives: the store's signal refills the lists.
  AddOther("notes.bin");
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_TRUE(m_store.NotifyNavigator());
  ASSERT_TRUE(Eventually([&] { return Left()->HasOtherFilesTab(); }));
  EXPECT_EQ(Left()->GetSelectedId(), ab2) << "the selection survives the refill";
  EXPECT_EQ(Left()->GetCurrentTab(), kNavTabVuFiles);
  ClickTab(kNavTabOther);
  EXPECT_EQ(Names(kNavTabOther), std::vector<std::string>{"notes.bin"});
  ClickRow(kNavTabOther, "notes.bin");
  ASSERT_TRUE(PageShows("NAME1", "File Name"));
  EXPECT_TRUE(SaveScreenshot(m_top, "nav_other_files"));

  // Removed while its tab is shown: the tab goes and VU Files is shown.
  std::filesystem::remove(m_card + "/notes.bin");
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_TRUE(m_store.NotifyNavigator());
  ASSERT_TRUE(
      Eventually([&] { return !Left()->HasOtherFilesTab() && Left()->GetCurrentTab() == kNavTabVuFiles; }));
  EXPECT_TRUE(Eventually([&] { return Left()->GetSelectedId() == ab2; }))
      << "VU Files shows its remembered file";
  EXPECT_EQ(Left()->GetTabCount(), 4);

  // A second time, to see the page come back.
  AddOther("more.bin");
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_TRUE(m_store.NotifyNavigator());
  ASSERT_TRUE(Eventually([&] { return Left()->HasOtherFilesTab(); }));
  ClickTab(kNavTabOther);
  EXPECT_EQ(Names(kNavTabOther), std::vector<std::string>{"more.bin"});

  // Many signals from a worker give one refill each time the view gets to it.
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) m_store.NotifyNavigator();
  });
  worker.join();
  Pump(300);
  EXPECT_EQ(Names(kNavTabOther), std::vector<std::string>{"more.bin"});

  // An older file chosen on VU Files shows its vehicle's row on Vehicles.
  ClickTab(kNavTabVuFiles);
  ClickRow(kNavTabVuFiles, "ab1.ddd");
  ClickTab(kNavTabVehicles);
  EXPECT_EQ(Left()->GetSelectedId(), IdOf("ab3.ddd"));
  EXPECT_TRUE(PageShows("VALUE4", "ab3.ddd"));
}

// A card whose name is not UTF-8 (Latin-1, as sticks and shares write it)
// is listed under a name that shows, and a double click opens it by its own
// bytes in a display window with its filter entry and calendar; a double
// click on a file of Other Files says what the file is.
TEST_F(NavWindowTest, ALatin1NamedCardOpensAndAnOtherFileIsToldFromItsRow) {
  const std::string latin1 = "Fahrer_J\xfcrgen.ddd";
  AddCard({latin1, "FAHRER", "JUERGEN", "D0000000000009", 3, false, navtest::kDay});
  const std::string notes = AddOther("Kestrum notes.ddd");
  Rebuild();
  Open();
  DisplayServices services;
  services.store = &m_store;
  auto display = std::make_unique<displaytest::DisplayWindowsHost>(services);
  CDispFrame* shown = nullptr;
  m_nav->SetOpenFileHandler([&](const std::string& path, uint8_t type) {
    shown = display->Windows().OpenInDisplayFrame(path, type);
  });

  ClickTab(kNavTabCardFiles);
  const std::string listed = "Fahrer_J\xef\xbf\xbdrgen.ddd";  // U+FFFD for the byte that is not UTF-8
  const long row = RowOf(kNavTabCardFiles, listed);
  ASSERT_GE(row, 0) << "listed under a name that shows";
  wxUIActionSimulator sim;
  sim.MouseMove(RowPoint(kNavTabCardFiles, row));
  Pump(50);
  sim.MouseDblClick();
  ASSERT_TRUE(Eventually([&] { return shown != nullptr; })) << "the display window opens";
  shown->SetSize(0, 0, 1100, 760);
  Pump(300);
  EXPECT_EQ(shown->GetPath(), m_card + "/" + latin1);
  ASSERT_NE(shown->GetChild(), nullptr);
  wxChoice* combo = shown->GetChild()->GetFilter()->GetCombo();
  ASSERT_EQ(combo->GetCount(), 1u);
  EXPECT_EQ(combo->GetSelection(), 0);
  EXPECT_NE(shown->GetChild()->GetLeftView(DisplayPane::Activities)->GetCalendar(), nullptr);
  EXPECT_TRUE(SaveScreenshot(shown, "nav_latin1_card_display"));
  display.reset();

  ClickTab(kNavTabOther);
  const long other = RowOf(kNavTabOther, "Kestrum notes.ddd");
  ASSERT_GE(other, 0);
  const std::size_t before = m_main->Messages().size();
  sim.MouseMove(RowPoint(kNavTabOther, other));
  Pump(50);
  sim.MouseDblClick();
  ASSERT_TRUE(Eventually([&] { return m_main->Messages().size() > before; }));
  EXPECT_EQ(m_main->Messages().back(), g_TextTable.FormatText(196, notes));
}

// A long driver's name in a list just wide enough for every column's
// content: after a restart (the navigator made again on the widths it
// saved) the name is whole, the send-state column no wider than its mark.
TEST_F(NavWindowTest, DriversNamesAreWholeWhileTheListHasRoom) {
  AddFleet(false);
  AddCard({"long.esm", "LICHTENSTEIN-HOHENBERG", "MAXIMILIAN ALEXANDER", "D0000000000009", 3, false,
           navtest::kDay});
  Rebuild();
  Open(wxSize(1400, 600));
  CMyListCtrl* list = List(kNavTabDrivers);
  int needed = 0;
  for (int c = 0; c < list->GetColumnCount(); ++c) needed += list->GetColumnContentWidth(c, true);
  // The frame narrowed until the list holds the columns' content and 10
  // pixels more.
  const int spare = list->Body()->GetClientSize().GetWidth() - needed - 10;
  ASSERT_GT(spare, 0);
  const wxSize size(m_top->GetSize().GetWidth() - spare, 600);
  m_top->SetSize(size);
  Pump(300);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first start" : "after a restart");
    if (run == 1) {
      m_top->Destroy();
      Pump(200);
      Open(size);
    }
    list = List(kNavTabDrivers);
    ASSERT_TRUE(Eventually([&] { return list->GetItemCount() == 4; }));
    Pump(300);
    EXPECT_GE(list->GetColumnWidth(1), list->GetColumnContentWidth(1, false)) << "the name is cut";
    for (int c = 2; c < list->GetColumnCount(); ++c)
      EXPECT_GE(list->GetColumnWidth(c), list->GetColumnContentWidth(c, false)) << "column " << c;
    EXPECT_LE(list->GetTotalColumnWidth(), list->Body()->GetClientSize().GetWidth());
    EXPECT_TRUE(SaveScreenshot(m_top, run == 0 ? "nav_long_name" : "nav_long_name_restarted"));
  }
}

// The window as the main frame will size it: the start page keeps 250
// pixels, the lists the rest, and at least 100.
TEST_F(NavWindowTest, ColumnsFollowTheWindowWidth) {
  AddFleet(false);
  Open(wxSize(1000, 500));
  auto widths = [&] {
    return std::make_pair(Left()->GetSize().GetWidth(), m_nav->GetRightView()->GetSize().GetWidth());
  };
  ASSERT_TRUE(Eventually([&] { return widths().second >= 248 && widths().second <= 252; }))
      << widths().second;
  EXPECT_GT(widths().first, 600);
  // Narrow, the lists keep 100 pixels, or what their tab control needs
  // where the toolkit cannot draw it narrower (it warns of each layout below
  // that, which fails the test, once the toolkit has laid the window out).
  ASSERT_GT(Left()->GetLeastWidth(), 0) << "the toolkit was not asked";
  m_top->SetSize(wxSize(300, 400));
  const int least = std::max(100, Left()->GetLeastWidth());
  ASSERT_TRUE(Eventually([&] { return widths().first >= least - 1 && widths().first <= least + 2; }))
      << widths().first << " of least " << least;
  Pump(300);
  // The Other Files tab arriving in the narrow window: the lists take what
  // the tab control needs with it.
  AddOther("notes.bin");
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_TRUE(m_store.NotifyNavigator());
  ASSERT_TRUE(Eventually([&] { return Left()->HasOtherFilesTab(); }));
  const int withOther = std::max(100, Left()->GetLeastWidth());
  ASSERT_TRUE(Eventually([&] { return widths().first >= withOther - 1 && widths().first <= withOther + 2; }))
      << widths().first << " of least " << withOther;
  Pump(300);
  EXPECT_TRUE(SaveScreenshot(m_top, "nav_narrow"));
  m_top->SetSize(wxSize(700, 400));
  ASSERT_TRUE(Eventually([&] { return widths().second >= 248 && widths().second <= 252; }))
      << widths().second;
}

// ---- view styles ---------------------------------------------------------------------

struct StyleCase {
  int command;
  long flag;
  const char* shot;
};

TEST_F(NavWindowTest, ViewStylesShowTheListsWithTheirLightsSelectionAndTips) {
  AddFleet(false);
  Open();
  ClickTab(kNavTabDrivers);
  // Reverse name order, chosen in the report: every style keeps it.
  ClickHeader(kNavTabDrivers, 1);
  ClickHeader(kNavTabDrivers, 1);
  const std::vector<std::string> order = Names(kNavTabDrivers);
  ASSERT_EQ(order.size(), 3u);
  ASSERT_GT(order.front(), order.back());

  const StyleCase cases[] = {{ID_VIEW_LARGEICON, wxLC_ICON, "nav_style_icons"},
                             {ID_VIEW_SMALLICON, wxLC_SMALL_ICON, "nav_style_small_icons"},
                             {ID_VIEW_LIST, wxLC_LIST, "nav_style_list"}};
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.shot);
    ASSERT_TRUE(m_nav->DoCommand(c.command));
    Pump(100);
    CNavStyleList* styled = Left()->GetStyleList(kNavTabDrivers);
    ASSERT_EQ(Left()->GetShownList(kNavTabDrivers), styled);
    EXPECT_TRUE(styled->IsShownOnScreen());
    EXPECT_FALSE(List(kNavTabDrivers)->IsShown());
    EXPECT_TRUE(styled->HasFlag(c.flag));
    // The rows in the list's order, each with its light.
    ASSERT_EQ(styled->GetItemCount(), static_cast<int>(order.size()));
    for (std::size_t r = 0; r < order.size(); ++r) {
      EXPECT_EQ(styled->GetItemText(static_cast<long>(r)).utf8_string(), order[r]);
      wxListItem item;
      item.SetId(static_cast<long>(r));
      item.SetMask(wxLIST_MASK_IMAGE);
      ASSERT_TRUE(styled->GetItem(item));
      EXPECT_EQ(item.GetImage(), Rows(kNavTabDrivers).GetItemImage(r));
    }
    // The menu's checks.
    for (const int command :
         {ID_VIEW_SMALLICON, ID_VIEW_LARGEICON, ID_VIEW_LIST, ID_VIEW_DETAILS, ID_VIEW_LINEUP}) {
      wxUpdateUIEvent update(WxId(command));
      ASSERT_TRUE(m_nav->UpdateCommand(update));
      EXPECT_EQ(update.GetChecked(), command == c.command) << command;
      if (command == ID_VIEW_LINEUP) {
        EXPECT_EQ(update.GetEnabled(), c.command != ID_VIEW_LIST);
      }
    }

    // A click on an item selects its driver; the start page follows.
    const long jones = styled->FindItem(-1, "CARL JONES");
    ASSERT_GE(jones, 0);
    const wxRect box = styled->ItemRect(jones);
    const wxPoint point = styled->ClientToScreen(box.GetPosition() + wxSize(box.width / 2, box.height / 2));
    ClickAt(point);
    ASSERT_TRUE(Eventually([&] { return Left()->GetSelectedId() == IdOf("jones.esm"); }));
    EXPECT_EQ(styled->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), jones);
    EXPECT_TRUE(PageShows("VALUE1", "CARL JONES"));
    // Its tip holds the light's legend and the columns the style leaves out.
    wxWindow* body = styled->GetMainWindowOfCompositeControl();
    const std::string tip = styled->TipAt(body->ScreenToClient(point));
    EXPECT_NE(tip.find("CARL JONES"), std::string::npos) << tip;
    EXPECT_NE(tip.find("Last downloaded more than 28 days ago"), std::string::npos) << tip;
    EXPECT_NE(tip.find("Last File Date: "), std::string::npos) << tip;
    EXPECT_NE(tip.find("This file has not been sent"), std::string::npos) << tip;
    EXPECT_TRUE(Eventually([&] { return body->GetToolTipText().utf8_string() == tip; }))
        << "the pointer's tip";
    EXPECT_TRUE(SaveScreenshot(m_top, c.shot));

    // Enter opens the selected driver's file.
    const std::size_t opened = m_opened.size();
    wxUIActionSimulator sim;
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(Eventually([&] { return m_opened.size() == opened + 1; }));
    EXPECT_EQ(m_opened.back().path, m_card + "/jones.esm");

    // Another tab in the style, with the file remembered for its kind.
    ClickTab(kNavTabCardFiles);
    CNavStyleList* files = Left()->GetStyleList(kNavTabCardFiles);
    ASSERT_EQ(Left()->GetShownList(kNavTabCardFiles), files);
    EXPECT_EQ(files->GetItemCount(), static_cast<int>(Rows(kNavTabCardFiles).GetItemCount()));
    const long selected = files->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(files->GetItemText(selected).utf8_string(), "jones.esm");
    ClickTab(kNavTabDrivers);
  }
  // Back to the report, the selection kept; Other Files is a report in
  // every style.
  ASSERT_TRUE(m_nav->DoCommand(ID_VIEW_DETAILS));
  Pump(100);
  EXPECT_EQ(Left()->GetShownList(kNavTabDrivers), List(kNavTabDrivers));
  EXPECT_TRUE(List(kNavTabDrivers)->IsShownOnScreen());
  EXPECT_EQ(Left()->GetSelectedId(), IdOf("jones.esm"));
  EXPECT_EQ(Names(kNavTabDrivers), order);
  EXPECT_EQ(Left()->GetStyleList(kNavTabOther), nullptr);
}

TEST_F(NavWindowTest, IconStyleFollowsStoreRefreshesAndTheContextMenu) {
  AddFleet(false);
  Open();
  ClickTab(kNavTabVuFiles);
  ASSERT_TRUE(m_nav->DoCommand(ID_VIEW_SMALLICON));
  Pump(100);
  CNavStyleList* styled = Left()->GetStyleList(kNavTabVuFiles);
  const long cd = styled->FindItem(-1, "cd.ddd");
  ASSERT_GE(cd, 0);
  const wxRect box = styled->ItemRect(cd);
  ClickAt(styled->ClientToScreen(box.GetPosition() + wxSize(box.width / 2, box.height / 2)));
  ASSERT_TRUE(Eventually([&] { return Left()->GetSelectedId() == IdOf("cd.ddd"); }));

  // A new download arrives: the list grows and keeps its selection.
  AddVu({"ef.ddd", "EF-789", "VINEF789000000001", 3});
  Rebuild();
  m_store.NotifyNavigator();
  ASSERT_TRUE(Eventually([&] { return styled->GetItemCount() == 5; }));
  const long selected = styled->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  ASSERT_GE(selected, 0);
  EXPECT_EQ(styled->GetItemText(selected).utf8_string(), "cd.ddd");
  EXPECT_EQ(Left()->GetSelectedId(), IdOf("cd.ddd"));

  // A right click on another item selects it for the menu.
  const long ef = styled->FindItem(-1, "ef.ddd");
  ASSERT_GE(ef, 0);
  const wxRect efBox = styled->ItemRect(ef);
  wxUIActionSimulator sim;
  sim.MouseMove(styled->ClientToScreen(efBox.GetPosition() + wxSize(efBox.width / 2, efBox.height / 2)));
  Pump(50);
  // The menu is modal: Escape closes it once it is up.
  wxTimer escape;
  escape.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxUIActionSimulator().Char(WXK_ESCAPE); });
  escape.StartOnce(700);
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(Eventually([&] { return Left()->GetSelectedId() == IdOf("ef.ddd"); }));
  Pump(900);
}

// ---- printing ------------------------------------------------------------------------

// Prints the printout into a PostScript file on A4.
bool PrintToPostScript(wxPrintout& printout, const std::string& base) {
  wxPrintData data;
  data.SetPaperId(wxPAPER_A4);
  data.SetPrintMode(wxPRINT_MODE_FILE);
  data.SetFilename(wxString::FromUTF8(base + ".ps"));
  wxPrintDialogData dialogData(data);
  dialogData.SetFromPage(1);
  dialogData.SetToPage(9999);
  wxPostScriptPrinter printer(&dialogData);
  const wxLogLevel level = wxLog::GetLogLevel();
  wxLog::SetLogLevel(wxLOG_Info);  // no font metric files: the estimates serve
  const bool printed = printer.Print(nullptr, &printout, false);
  wxLog::SetLogLevel(level);
  return printed;
}

TEST_F(NavWindowTest, PrintedListHoldsEveryRowOnceInOrderOnNumberedPages) {
  AddFleet(false);
  for (int i = 0; i < 70; ++i) {
    const std::string number = std::to_string(100 + i);
    AddCard({"extra" + number + ".esm", "DRIVER" + number, "EVA", "", 3.0 + i % 20, false, navtest::kDay});
  }
  Rebuild();
  Open();
  ClickTab(kNavTabCardFiles);
  const std::vector<std::string> names = Names(kNavTabCardFiles);
  ASSERT_EQ(names.size(), 74u);

  CNavListPrintout printout(Left()->MakePrintSource());
  const std::string base = m_tmp / "navlist";
  ASSERT_TRUE(PrintToPostScript(printout, base));
  // The first page is kept as a picture too, to be looked at.
  const std::vector<std::string> pages = kestrum::testing::PostScriptPages(base, false, "nav_print_page1");
  const int count = printout.GetPageCount();
  ASSERT_GE(count, 2) << "74 rows at " << printout.GetRowsPerPage() << " a page";
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(count));
  std::size_t next = 0;  // the next row expected
  for (int p = 0; p < count; ++p) {
    SCOPED_TRACE(p + 1);
    const std::string& page = pages[static_cast<std::size_t>(p)];
    EXPECT_NE(page.find("Card Files"), std::string::npos);
    EXPECT_NE(page.find("Showing files: All files"), std::string::npos);
    EXPECT_NE(page.find("File Name"), std::string::npos);
    EXPECT_NE(page.find("Sent Status"), std::string::npos);
    EXPECT_NE(page.find("Page " + std::to_string(p + 1) + " of " + std::to_string(count)), std::string::npos);
    EXPECT_NE(page.find("Printed by"), std::string::npos);
    // This page's rows, in the list's order, each once.
    std::size_t at = 0;
    int onPage = 0;
    while (next < names.size()) {
      const std::size_t found = page.find(names[next], at);
      if (found == std::string::npos) break;
      at = found + names[next].size();
      ++next;
      ++onPage;
    }
    EXPECT_LE(onPage, printout.GetRowsPerPage());
  }
  EXPECT_EQ(next, names.size()) << "row " << (next < names.size() ? names[next] : "") << " is missing";
  EXPECT_NE(pages.front().find("This file has not been sent"), std::string::npos);

  // The commands: enabled with rows; the preview opens in a window of its own.
  wxUpdateUIEvent print(WxId(ID_FILE_PRINT));
  ASSERT_TRUE(m_nav->UpdateCommand(print));
  EXPECT_TRUE(print.GetEnabled());
  ASSERT_TRUE(m_nav->DoCommand(ID_FILE_PRINT_PREVIEW));
  wxPreviewFrame* preview = nullptr;
  ASSERT_TRUE(Eventually([&] {
    for (wxWindow* w : wxTopLevelWindows)
      if ((preview = dynamic_cast<wxPreviewFrame*>(w)) != nullptr && w->IsShownOnScreen()) return true;
    return false;
  }));
  Pump(300);
  EXPECT_TRUE(SaveScreenshot(preview, "nav_print_preview"));
  preview->Close(true);
  Pump(200);
}

// Through GTK's own printing, the long and the short way round: the list
// lies on the sheet where the printout put it, half an inch from every
// edge (GTK's margins for a turned sheet would move a landscape page 22
// points to the right, its right edge near the paper's).
TEST_F(NavWindowTest, PrintedListKeepsHalfAnInchFromEveryEdgeInBothOrientations) {
  AddFleet(false);
  Rebuild();
  Open();
  ClickTab(kNavTabCardFiles);
  for (const wxPrintOrientation orientation : {wxPORTRAIT, wxLANDSCAPE}) {
    SCOPED_TRACE(orientation == wxPORTRAIT ? "portrait" : "landscape");
    CNavListPrintout printout(Left()->MakePrintSource());
    wxPrintData data;
    data.SetPaperId(wxPAPER_A4);
    data.SetOrientation(orientation);
    data.SetQuality(600);
    const std::string pdf = m_tmp / (orientation == wxPORTRAIT ? "portrait.pdf" : "landscape.pdf");
    ASSERT_TRUE(kestrum::testing::PrintThroughGtkToPdf(printout, data, pdf));
    const std::vector<kestrum::testing::PdfPageWords> pages = kestrum::testing::PdfWordBoxes(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const kestrum::testing::PdfPageWords& page = pages[0];
    EXPECT_EQ(page.width > page.height, orientation == wxLANDSCAPE);
    ASSERT_FALSE(page.words.empty());
    constexpr double kHalfInch = 36.0, kSlack = 1.0;  // points
    double left = page.width, right = 0;
    for (const kestrum::testing::PdfWord& word : page.words) {
      left = std::min(left, word.left);
      right = std::max(right, word.right);
      EXPECT_GE(word.top, kHalfInch - kSlack) << word.text;
      EXPECT_LE(word.bottom, page.height - kHalfInch + kSlack) << word.text;
    }
    EXPECT_NEAR(left, kHalfInch, kSlack) << "the title and the rows start at the left margin";
    EXPECT_LE(right, page.width - kHalfInch + kSlack);
    if (orientation == wxLANDSCAPE) kestrum::testing::SavePdfPage(pdf, 1, 70, "nav_print_landscape");
  }
}

TEST_F(NavWindowTest, PrintIsDisabledForAnEmptyList) {
  Open();
  wxUpdateUIEvent print(WxId(ID_FILE_PRINT));
  wxUpdateUIEvent preview(WxId(ID_PRINT_PREVIEW));
  ASSERT_TRUE(m_nav->UpdateCommand(print));
  ASSERT_TRUE(m_nav->UpdateCommand(preview));
  EXPECT_FALSE(print.GetEnabled());
  EXPECT_FALSE(preview.GetEnabled());
  EXPECT_FALSE(Left()->PrintList(true));
}

}  // namespace
