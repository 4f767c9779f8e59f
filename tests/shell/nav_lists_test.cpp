// The navigator's lists from a real store: which rows each tab shows, their
// images, reminder lights and send states, the sort keys, the filter, and
// the one-pass identity grouping checked against the store's own queries.

#include "shell/nav_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/shell/nav_fixture.h"

namespace {

using namespace navtest;

class NavListsTest : public NavStoreTest {
 protected:
  // The tab does not limit the fill: tests read the lists of other tabs from the same result. A
  // fill also writes light and send state into the store's records and leaves them in its sort
  // order, so an earlier fill can affect a later one. The check is an EXPECT because a function
  // that returns a value cannot use ASSERT.
  NavLists Fill(int tab, int key = kNavDefaultSortKey, int filter = 0) {
    NavLists lists;
    NavFillOptions options;
    options.tab = tab;
    options.sortKey = key;
    options.filterIndex = filter;
    options.now = CurrentFileTime();
    EXPECT_TRUE(FillNavLists(m_store, options, lists));
    return lists;
  }
  // Column 0 holds the image and has no text; 1 is the name, 2 the date, 3 the activities and 4
  // the send state.
  static std::vector<std::string> Column(const CTableModel& list, std::size_t column) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetItemText(r, column));
    return out;
  }
  static std::vector<int> Images(const CTableModel& list) {
    std::vector<int> out;
    for (std::size_t r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetItemImage(r));
    return out;
  }
  // The fleet of the navigator's window tests: three drivers, two vehicles.
  void AddFleet() {
    // Both SMITH files carry the same card number and so make one driver. The last argument for
    // jones.esm adds the lead-in that makes the store correct the file.
    AddCard({"smith_old.esm", "SMITH", "ANNA", "D0000000000001", 40});
    AddCard({"smith_new.esm", "SMITH", "ANNA", "D0000000000001", 5});
    AddCard({"brown.esm", "BROWN", "BEN", "D0000000000002", 22});
    AddCard({"jones.esm", "JONES", "CARL", "D0000000000003", 29, true});
    AddVu({"ab1.ddd", "AB-123", "VINAB123000000001", 30});
    AddVu({"ab2.ddd", "AB-123", "VINAB123000000001", 20});
    AddVu({"ab3.ddd", "AB-123", "VINAB123000000001", 10});
    AddVu({"cd.ddd", "CD-456", "VINCD456000000001", 85});
    Rebuild();
    ASSERT_TRUE(m_store.MarkSent(IdOf("ab1.ddd"), true));
  }
};

TEST_F(NavListsTest, EachTabShowsItsRowsWithImagesRemindersAndSendStates) {
  AddFleet();
  const NavLists lists = Fill(kNavTabDrivers);
  EXPECT_EQ(lists.records, 8u);
  EXPECT_FALSE(lists.otherFiles);

  // Drivers: the newest file of each, by name descending, with its light:
  // 5 days green, 22 days amber, 29 days red (defaults 21 and 28).
  const CTableModel& drivers = lists.lists[kNavTabDrivers];
  // The order follows the whole text shown, first names before surname: CARL, BEN, ANNA. By
  // surname alone SMITH would come first.
  EXPECT_EQ(Column(drivers, 1), (std::vector<std::string>{"CARL JONES", "BEN BROWN", "ANNA SMITH"}));
  EXPECT_EQ(Images(drivers), (std::vector<int>{kReminderRed, kReminderAmber, kReminderGreen}));
  // A row's data is the id of the record it stands for, here the 5 days old file and not the one
  // of 40 days.
  EXPECT_EQ(drivers.GetItemData(2), static_cast<uint32_t>(IdOf("smith_new.esm")));
  // The cell starts with a code, 8 for all sent, 9 for some and 10 for none, followed by the text.
  // An identity with a single file gets the wording for one file, as the next check shows.
  EXPECT_EQ(drivers.GetItemText(2, 4), "10 0 of 2 files have been sent");
  EXPECT_EQ(drivers.GetItemText(0, 4), "10 This file has not been sent");
  EXPECT_EQ(drivers.GetItemText(0, 0), "");

  // Card Files: every card file; the one read through a unit is marked corrected.
  const CTableModel& cards = lists.lists[kNavTabCardFiles];
  EXPECT_EQ(cards.GetItemCount(), 4u);
  for (std::size_t r = 0; r < cards.GetItemCount(); ++r) {
    const bool corrected = cards.GetItemText(r, 1) == "jones.esm";
    EXPECT_EQ(cards.GetItemImage(r), corrected ? kNavImageCardCorrected : kNavImageCardFile) << r;
    // A row of this tab speaks for its own file only, so the SMITH files do not show the "0 of 2"
    // of the Drivers tab.
    EXPECT_EQ(cards.GetItemText(r, 4), "10 This file has not been sent") << r;
    EXPECT_FALSE(cards.GetItemText(r, 2).empty()) << r;
    EXPECT_FALSE(cards.GetItemText(r, 3).empty()) << r;
  }

  // Vehicles: 3 files with 1 sent is code 9 "1 of 3"; 85 days is amber.
  const CTableModel& vehicles = lists.lists[kNavTabVehicles];
  EXPECT_EQ(Column(vehicles, 1), (std::vector<std::string>{"CD-456", "AB-123"}));
  // Vehicles have wider limits than cards: 85 days is past the amber limit of 78 but not yet red,
  // while a card is red at 29 days.
  EXPECT_EQ(Images(vehicles), (std::vector<int>{kReminderAmber, kReminderGreen}));
  EXPECT_EQ(vehicles.GetItemText(1, 4), "9 1 of 3 files have been sent");
  EXPECT_EQ(vehicles.GetItemData(1), static_cast<uint32_t>(IdOf("ab3.ddd")));

  const CTableModel& units = lists.lists[kNavTabVuFiles];
  EXPECT_EQ(units.GetItemCount(), 4u);
  EXPECT_EQ(Images(units), std::vector<int>(4, kNavImageVuFile));
  EXPECT_EQ(lists.lists[kNavTabOther].GetItemCount(), 0u);
  const long sent = FindNavRow(units, IdOf("ab1.ddd"));
  // FindNavRow gives a negative number when no row has the id. That has to stop the test here,
  // since the cast below would turn it into a huge row index.
  ASSERT_GE(sent, 0);
  EXPECT_EQ(units.GetItemText(static_cast<std::size_t>(sent), 4), "8 This file has been sent");
  EXPECT_EQ(units.GetItemText(static_cast<std::size_t>(sent), 2).empty(), false) << "the download time";

  // What the fill left in the records: the newest carry the light and the
  // identity's send state, the others their file image and own state.
  for (const StoredFileRecord& r : m_store.CopyRecords()) {
    if (r.m_szFileName == "jones.esm") {
      EXPECT_EQ(r.m_nNavState, kReminderRed);
    } else if (r.m_szFileName == "ab3.ddd") {
      EXPECT_EQ(r.m_nNavState, kReminderGreen);
      EXPECT_EQ(r.m_nSendState, kSendStatePartlySent);
    } else if (r.m_szFileName == "smith_old.esm") {
      EXPECT_EQ(r.m_nNavState, kNavImageCardFile);
      EXPECT_EQ(r.m_nSendState, kSendStateNotSent);
    } else if (r.m_szFileName == "ab1.ddd") {
      EXPECT_EQ(r.m_nNavState, kNavImageVuFile);
      EXPECT_EQ(r.m_nSendState, kSendStateSent);
    }
  }
}

// Control characters of a holder's name (line ends from a card) and of a
// file's own name are drawn by their codes, as the decoder's tree shows such
// bytes: a line break would leave only part of the name in the row.
TEST_F(NavListsTest, ControlCharactersOfNamesAreShownByTheirCodes) {
  // The fields are file, surname, first names. A hex escape runs on while hex digits follow, so
  // \x01 ends at the W; a letter from A to F there would become part of the number. Each control
  // byte is expected as two hex digits in angle brackets, such as 0x0D as <0D>.
  AddCard({"tab\there.esm", "Y\r\nZ\x7F", "X\x01W", "D0000000000009", 3});
  Rebuild();
  const NavLists lists = Fill(kNavTabDrivers);
  EXPECT_EQ(Column(lists.lists[kNavTabDrivers], 1), std::vector<std::string>{"X<01>W Y<0D><0A>Z<7F>"});
  EXPECT_EQ(Column(lists.lists[kNavTabCardFiles], 1), std::vector<std::string>{"tab<09>here.esm"});
}

TEST_F(NavListsTest, RemindersFollowTheSettings) {
  AddFleet();
  struct Case {
    const char* comment;
    const char* key;
    const char* value;
    std::vector<int> drivers;  // JONES 29, BROWN 22, SMITH 5 days
  };
  // Amber is the first gate: with amber at 30 and red still at 28, a card of 29 days is green
  // although it is past the red limit. With amber at 4 the card of 5 days turns amber, and 29 days
  // stays red.
  const Case cases[] = {
      {"defaults 21 and 28", nullptr, nullptr, {kReminderRed, kReminderAmber, kReminderGreen}},
      {"amber at 30: 29 days is green",
       "AmberTime-CARD",
       "30",
       {kReminderGreen, kReminderGreen, kReminderGreen}},
      {"red at 30: 29 days amber", "RedTime-CARD", "30", {kReminderAmber, kReminderAmber, kReminderGreen}},
      {"amber at 4: 5 days is amber", "AmberTime-CARD", "4", {kReminderRed, kReminderAmber, kReminderAmber}},
  };
  for (const Case& c : cases) {
    // Clears what the case before wrote, so each case changes one limit against the defaults. The
    // first case has no key and runs on the defaults alone.
    platform::ini::DeleteSection("SETTINGS", g_SettingsFile);
    if (c.key) platform::ini::WriteString("SETTINGS", c.key, c.value, g_SettingsFile);
    EXPECT_EQ(Images(Fill(kNavTabDrivers).lists[kNavTabDrivers]), c.drivers) << c.comment;
  }
  // The card legends below expect the default limits, so the last case's setting must be gone
  // first.
  platform::ini::DeleteSection("SETTINGS", g_SettingsFile);
  const auto card = NavReminderLegends(false);
  EXPECT_EQ(card[0], "Last downloaded less than 21 days ago");
  EXPECT_EQ(card[1], "Last downloaded more than 21 days ago");
  EXPECT_EQ(card[2], "Last downloaded more than 28 days ago");
  platform::ini::WriteString("SETTINGS", "RedTime-vU", "120", g_SettingsFile);  // read without regard to case
  const auto vu = NavReminderLegends(true);
  // Only the red limit was written, so the amber limit in this text is still the default of 78.
  EXPECT_EQ(vu[0], "Last downloaded less than 78 days ago");
  EXPECT_EQ(vu[2], "Last downloaded more than 120 days ago");
}

TEST_F(NavListsTest, SendStatesOfADriverOrVehicle) {
  struct Case {
    int files;
    int unsent;
    const char* cell;
  };
  // The second number counts unsent files, while the text tells the sent ones: 3 files with 2
  // unsent reads "1 of 3".
  const Case cases[] = {
      {1, 0, "8 This file has been sent"},      {1, 1, "10 This file has not been sent"},
      {3, 0, "8 All 3 files have been sent"},   {3, 2, "9 1 of 3 files have been sent"},
      {3, 3, "10 0 of 3 files have been sent"},
  };
  for (const Case& c : cases) {
    int32_t code = 0;
    const std::string cell = IdentitySendStateCell(c.files, c.unsent, &code);
    EXPECT_EQ(cell, c.cell);
    // atoi stops at the space after the leading digits, so this ties the code handed back through
    // the pointer to the code the cell begins with.
    EXPECT_EQ(code, std::atoi(c.cell));
  }
}

TEST_F(NavListsTest, OtherFilesGetTheirOwnList) {
  AddCard({"driver.esm", "SMITH", "ANNA", "", 3});
  // AddOther puts the file in the card folder, yet it must not show among the card files: the list
  // is chosen by what the content reads as, not by the folder.
  AddOther("notes.bin");
  Rebuild();
  const NavLists lists = Fill(kNavTabCardFiles);
  EXPECT_TRUE(lists.otherFiles);
  ASSERT_EQ(lists.lists[kNavTabOther].GetItemCount(), 1u);
  EXPECT_EQ(lists.lists[kNavTabOther].GetItemText(0, 1), "notes.bin");
  EXPECT_EQ(lists.lists[kNavTabOther].GetItemImage(0), kNavImageOtherFile);
  EXPECT_EQ(lists.lists[kNavTabCardFiles].GetItemCount(), 1u);
  EXPECT_EQ(lists.lists[kNavTabDrivers].GetItemCount(), 1u) << "an unknown file is nobody's latest";

  // The flag follows the index: once the file is gone and the index is built again, no other file
  // is left.
  std::filesystem::remove(m_card + "/notes.bin");
  Rebuild();
  EXPECT_FALSE(Fill(kNavTabCardFiles).otherFiles);
}

TEST_F(NavListsTest, SortKeys) {
  // Column clicks: the same column turns round, another sorts descending.
  struct Click {
    int key;
    int column;
    int next;
  };
  // A key is the column number plus one, positive for descending and negative for ascending.
  // Clicking column 1 turns 2 into -2, clicking column 2 instead gives 3, and column 7, which does
  // not exist, leaves the key as it was.
  for (const Click& c : {Click{2, 1, -2}, Click{-2, 1, 2}, Click{2, 2, 3}, Click{-3, 0, 1}, Click{5, 4, -5},
                         Click{-5, 4, 5}, Click{4, 7, 4}}) {
    EXPECT_EQ(NextNavSortKey(c.key, c.column), c.next) << c.key << " " << c.column;
  }
  // On the two file tabs the name column shows file names, so key 2 becomes the store's key 10
  // with its sign kept. The Drivers and Vehicles tabs pass their keys through.
  EXPECT_EQ(NavStoreSortKey(kNavTabCardFiles, 2), 10);
  EXPECT_EQ(NavStoreSortKey(kNavTabVuFiles, -2), -10);
  EXPECT_EQ(NavStoreSortKey(kNavTabDrivers, 2), 2);
  EXPECT_EQ(NavStoreSortKey(kNavTabVehicles, -3), -3);
  EXPECT_EQ(NavSortColumn(-4), 3);
  EXPECT_TRUE(NavSortAscending(-4));

  // Kept per tab; nothing saved or a key naming no column is the default.
  EXPECT_EQ(ReadNavSortKey(1), kNavDefaultSortKey);
  ASSERT_TRUE(WriteNavSortKey(1, -4));
  // Writing does not check the key, so 9 is saved with success; it is the read that turns it into
  // the default.
  ASSERT_TRUE(WriteNavSortKey(3, 9));
  EXPECT_EQ(ReadNavSortKey(1), -4);
  EXPECT_EQ(ReadNavSortKey(0), kNavDefaultSortKey);
  EXPECT_EQ(ReadNavSortKey(3), kNavDefaultSortKey);
}

TEST_F(NavListsTest, EachColumnSortsBothWays) {
  // File names and holder names run in opposite directions: a_new is CID and c_old is ADA. Key 2
  // must therefore order Card Files and Drivers in opposite ways, which shows a mix-up of the two
  // names. The last argument sets the activity day for key 4.
  AddCard({"b_mid.esm", "MID", "BEA", "", 10, false, kDay - 10 * kSecondsPerDay});
  AddCard({"a_new.esm", "NEW", "CID", "", 2, true, kDay});
  AddCard({"c_old.esm", "OLD", "ADA", "", 30, false, kDay - 20 * kSecondsPerDay});
  Rebuild();
  ASSERT_TRUE(m_store.MarkSent(IdOf("b_mid.esm"), true));
  struct Case {
    int tab;
    int key;
    std::vector<std::string> names;
  };
  // For the send state only b_mid.esm has code 8; a_new.esm and c_old.esm tie at 10 and keep the
  // starting order, a before c, in both directions. On Drivers, CID at 2 days and BEA at 10 are
  // both green and tie in the same way for the image.
  const Case cases[] = {
      // Card Files: name sorts by file name.
      {kNavTabCardFiles, 2, {"c_old.esm", "b_mid.esm", "a_new.esm"}},
      {kNavTabCardFiles, -2, {"a_new.esm", "b_mid.esm", "c_old.esm"}},
      {kNavTabCardFiles, 3, {"a_new.esm", "b_mid.esm", "c_old.esm"}},  // newest first
      {kNavTabCardFiles, -3, {"c_old.esm", "b_mid.esm", "a_new.esm"}},
      {kNavTabCardFiles, 4, {"a_new.esm", "b_mid.esm", "c_old.esm"}},  // latest activities first
      {kNavTabCardFiles, -4, {"c_old.esm", "b_mid.esm", "a_new.esm"}},
      // Image: the corrected file (5) against plain ones (3), equal ones in
      // the order the store's sort left them.
      {kNavTabCardFiles, 1, {"a_new.esm", "c_old.esm", "b_mid.esm"}},
      {kNavTabCardFiles, -1, {"b_mid.esm", "c_old.esm", "a_new.esm"}},
      // Send state: not sent (10) before sent (8) descending.
      {kNavTabCardFiles, 5, {"a_new.esm", "c_old.esm", "b_mid.esm"}},
      {kNavTabCardFiles, -5, {"b_mid.esm", "a_new.esm", "c_old.esm"}},
      // Drivers: name sorts by holder, image by the light (30 days red).
      {kNavTabDrivers, 2, {"CID NEW", "BEA MID", "ADA OLD"}},
      {kNavTabDrivers, -2, {"ADA OLD", "BEA MID", "CID NEW"}},
      {kNavTabDrivers, 1, {"ADA OLD", "CID NEW", "BEA MID"}},
      {kNavTabDrivers, -1, {"CID NEW", "BEA MID", "ADA OLD"}},
      {kNavTabDrivers, 3, {"CID NEW", "BEA MID", "ADA OLD"}},
      {kNavTabDrivers, -3, {"ADA OLD", "BEA MID", "CID NEW"}},
  };
  for (const Case& c : cases) {
    // Start from one order, so each case shows what its own key does.
    Fill(c.tab, c.tab == kNavTabDrivers ? 2 : -2);
    // The lists are indexed by tab number, so the tab that was sorted is also the list to read.
    EXPECT_EQ(Column(Fill(c.tab, c.key).lists[static_cast<std::size_t>(c.tab)], 1), c.names)
        << "tab " << c.tab << " key " << c.key;
  }
}

TEST_F(NavListsTest, MarkedRecordIsSelected) {
  AddFleet();
  {
    // Holds the index while the pointer from ByName is in use. The inner scope gives the lock back
    // before the fill.
    CFileStore::IndexLock lock(m_store);
    StoredFileRecord* r = ByName("ab3.ddd");
    ASSERT_NE(r, nullptr);
    m_store.SetNavigatorMark(*r, true);
  }
  const NavLists lists = Fill(kNavTabVehicles);
  // ab3.ddd is a row of its own under the unit files and, as the newest file, also stands for
  // AB-123 under Vehicles. One mark therefore selects a row in both lists.
  EXPECT_EQ(lists.lists[kNavTabVehicles].SelectedRows(),
            std::vector<std::size_t>{
                static_cast<std::size_t>(FindNavRow(lists.lists[kNavTabVehicles], IdOf("ab3.ddd")))});
  EXPECT_EQ(lists.lists[kNavTabVuFiles].SelectedRows().size(), 1u);
  EXPECT_TRUE(lists.lists[kNavTabDrivers].SelectedRows().empty());
}

TEST_F(NavListsTest, FilterCountsMonthsFromToday) {
  using namespace std::chrono;
  // A fixed today keeps the month arithmetic the same on whatever day the test runs.
  const year_month_day june15{year{2025}, month{6}, day{15}};
  auto at = [](int y, int m, int d) {
    return static_cast<uint64_t>(TimeRealToFileTime(
        static_cast<int32_t>(sys_days{year{y} / m / d}.time_since_epoch().count() * 86400)));
  };
  struct Case {
    const char* comment;
    int y, m, d;
    bool vu;
    int filter;
    bool shown;
  };
  // Filter 0 shows all, 1 keeps six months and 2 keeps three. A file whose day of the month is
  // before today's counts one month more: 13 March to 15 June is 3 + 1 = 4 and is hidden, while 15
  // and 20 March count 3 and stay. Likewise 14 December counts 7 and 15 December 6. Dates after
  // today are shown.
  const Case cases[] = {
      {"13 March: four months counted", 2025, 3, 13, false, 2, false},
      {"15 March: three months", 2025, 3, 15, false, 2, true},
      {"20 March: three months", 2025, 3, 20, false, 2, true},
      {"a file of next year", 2026, 1, 1, false, 2, true},
      {"later this year", 2025, 9, 1, false, 2, true},
      {"14 December of last year, six months filter", 2024, 12, 14, false, 1, false},
      {"15 December of last year, six months filter", 2024, 12, 15, false, 1, true},
      {"years ago, all files", 2019, 1, 1, false, 0, true},
      {"vehicle unit downloaded 13 March", 2025, 3, 13, true, 2, false},
      {"vehicle unit downloaded 20 March", 2025, 3, 20, true, 2, true},
  };
  for (const Case& c : cases) {
    StoredFileRecord r;
    r.m_nType = c.vu ? kStoredTypeVehicleUnit : 1;
    if (c.vu) {
      // A unit's date is its download time, in seconds since 1970. If the last write were used
      // instead, the 13 March case would be shown, as that time is set to today.
      r.m_tDownload = sys_days{year{c.y} / c.m / c.d}.time_since_epoch().count() * 86400 + 3600;
      r.m_ftLastWrite = at(2025, 6, 15);  // copied today: does not count
    } else {
      // File times count in steps of 100 ns, so one hour is 3600 * 10,000,000 steps.
      r.m_ftLastWrite = at(c.y, c.m, c.d) + 36000000000ull;  // 01:00
    }
    EXPECT_EQ(NavFilterAccepts(r, c.filter, june15), c.shown) << c.comment;
  }
  EXPECT_EQ(UtcDayOfFileTime(at(2025, 3, 13)), (year_month_day{year{2025}, month{3}, day{13}}));
}

TEST_F(NavListsTest, FilterHidesOldFilesFromEveryList) {
  AddCard({"recent.esm", "NEW", "ANNA", "", 10});
  AddCard({"ancient.esm", "OLD", "BEN", "", 200});
  AddVu({"old.ddd", "AB-123", "", 300});
  Rebuild();
  // Filter 1 keeps six months, which is at most 184 days. The ages of 200 and 300 days are past
  // that on any date the test runs.
  const NavLists lists = Fill(kNavTabCardFiles, 2, 1);
  EXPECT_EQ(Column(lists.lists[kNavTabCardFiles], 1), std::vector<std::string>{"recent.esm"});
  EXPECT_EQ(Column(lists.lists[kNavTabDrivers], 1), std::vector<std::string>{"ANNA NEW"});
  EXPECT_EQ(lists.lists[kNavTabVehicles].GetItemCount(), 0u);
  // A hidden vehicle still gets its light.
  for (const StoredFileRecord& r : m_store.CopyRecords())
    if (r.m_szFileName == "old.ddd") {
      EXPECT_EQ(r.m_nNavState, kReminderRed);
    }
}

// The one-pass grouping gives what the store's own per-record queries give,
// with letter case and equal times among the files of one holder.
TEST_F(NavListsTest, LatestAndRelatedAgreeWithTheStore) {
  AddCard({"a1.esm", "SMITH", "ANNA", "D0000000000009", 8});
  // The names differ only in letter case and the card number is the same, so this file belongs to
  // the same driver as a1.esm. a3.esm has the same name but another number and makes a driver of
  // its own.
  AddCard({"a2.esm", "Smith", "anna", "D0000000000009", 8});  // same time, same identity folded
  AddCard({"a3.esm", "SMITH", "ANNA", "D0000000000010", 8});  // another card of the same name
  AddCard({"b1.esm", "BROWN", "BEN", "D0000000000011", 3});
  SetAgeInDays(m_card + "/a2.esm", 8);
  // The two ages may have been taken from the clock in different seconds. Copying the write time
  // makes the tie exact, and it is done before the rebuild so that the index reads the final
  // times.
  const auto when = std::filesystem::last_write_time(m_card + "/a1.esm");
  std::filesystem::last_write_time(m_card + "/a2.esm", when);
  Rebuild();
  ASSERT_TRUE(m_store.MarkSent(IdOf("a1.esm"), true));
  const NavLists lists = Fill(kNavTabDrivers);
  const CTableModel& drivers = lists.lists[kNavTabDrivers];
  // Held for the whole walk, because the loop follows the records' own m_pNext links.
  CFileStore::IndexLock lock(m_store);
  int latest = 0;
  for (const StoredFileRecord* r = m_store.GetFirstRecord(); r; r = r->m_pNext) {
    const bool isLatest = m_store.IsLatestOfIdentity(*r);
    latest += isLatest;
    const long row = FindNavRow(drivers, r->m_nId);
    EXPECT_EQ(row >= 0, isLatest) << r->m_szFileName;
    if (row < 0) continue;
    int32_t ids[kNavMaxRelated];
    const int related = m_store.GetRelatedIds(r->m_nId, ids, kNavMaxRelated, false);
    // GetRelatedIds leaves out the file asked about, so the file is added back here if it is
    // unsent and by related + 1 below. With a1.esm sent and a2.esm not, either one as the latest
    // gives 1 unsent of 2, so the cell does not depend on how the tie falls.
    const int unsent = m_store.GetRelatedIds(r->m_nId, ids, kNavMaxRelated, true) + (r->m_bSent ? 0 : 1);
    EXPECT_EQ(drivers.GetItemText(static_cast<std::size_t>(row), 4),
              IdentitySendStateCell(related + 1, unsent, nullptr))
        << r->m_szFileName;
  }
  // Four files make three drivers, since a1.esm and a2.esm share one; exactly one of the two tied
  // files may count as the latest.
  EXPECT_EQ(latest, 3);
  EXPECT_EQ(drivers.GetItemCount(), 3u);
}

}  // namespace

namespace {

// The measured columns' widths depend on the rows' texts, not their order.
TEST(NavColumnShapeTest, OrderDoesNotCountTextsDo) {
  CTableModel a;
  a.AddRow({"", "x", "01/02/2024 10:00:00", "01/01/2024 - 01/02/2024", "10 t"}, 3, 1);
  a.AddRow({"", "y", "05/02/2024 10:00:00", "No activities", "8 t"}, 3, 2);
  CTableModel b;
  // Holds the dates and activities of the first table in reverse order, with other names, send
  // states, images and ids. Only columns 2 and 3 agree, and that has to be enough for an equal
  // shape.
  b.AddRow({"", "other name", "05/02/2024 10:00:00", "No activities", "10 u"}, 5, 7);
  b.AddRow({"", "z", "01/02/2024 10:00:00", "01/01/2024 - 01/02/2024", "9 v"}, 0, 9);
  EXPECT_EQ(NavColumnShape(a), NavColumnShape(b)) << "names, images and send states are not measured";
  // Repeats a row already there, so no new text comes in: the shape must count rows and not just
  // the distinct texts.
  b.AddRow({"", "z", "01/02/2024 10:00:00", "01/01/2024 - 01/02/2024", "9 v"}, 0, 9);
  EXPECT_NE(NavColumnShape(a), NavColumnShape(b)) << "one row more";
  CTableModel c;
  c.AddRow({"", "x", "01/02/2024 10:00:00", "01/01/2024 - 01/02/2024", "10 t"}, 3, 1);
  // The date differs by one second and has the same number of characters, yet the shape must
  // change: the texts count, not their lengths.
  c.AddRow({"", "y", "05/02/2024 10:00:01", "No activities", "8 t"}, 3, 2);
  EXPECT_NE(NavColumnShape(a), NavColumnShape(c)) << "another date";
  EXPECT_NE(NavColumnShape(CTableModel()), NavColumnShape(a));
}

}  // namespace
