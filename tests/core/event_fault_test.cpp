/*
 * Tests the list of card events and faults at two levels. The first tests fill a CEventFaultList
 * by hand: Allocate sets the limits, the adds use them up, then days are sorted or selected. The
 * later ones build a card file in memory, let CESM_File parse it, and check the list that
 * BuildEventFaultList makes from the records, already sorted by day. A day is the timestamp of its
 * midnight, kept in a table beside the items.
 */
#include "core/event_fault.h"

#include <gtest/gtest.h>

#include "core/esm_file.h"
#include "tests/support/card_elements.h"
#include "tests/support/card_file_builder.h"

namespace {

using namespace testsupport;

// Midnight UTC, an exact multiple of 86400, so it serves both as a time and as the day value the
// list derives from a time. Offsets below 86400 stay within that day.
constexpr uint32_t kDay = 1577836800;  // 2020-01-01

TEST(EventFaultList, SortKeepsTheOrderWithinADay) {
  CEventFaultList list;
  ASSERT_TRUE(list.Allocate(2, 1, 0, false));
  ASSERT_TRUE(list.AddEventFault(kEventKind, kDay + 86400 + 10, kDay + 86400 + 20, 5, {"first"}, 0, 0));
  ASSERT_TRUE(list.AddEventFault(kFaultKind, kDay + 100, kDay + 200, 0x35, {"fault"}, 0, 0));
  ASSERT_TRUE(list.AddEventFault(kEventKind, kDay + 86400 + 5, kDay + 86400 + 30, 3, {"second"}, 0, 0));
  EXPECT_EQ(list.GetEventDay(0), kDay + 86400) << "day table in first-seen order before sorting";
  // Sorting must move the items and the day table together. The fault, added second but a day
  // earlier, comes to the front. The other two share a day, and as "first" begins at second 10 and
  // "second" at second 5, a sort by begin time would swap them.
  list.SortByDay(EventList::EventsFaults);
  const auto& items = list.Items(EventList::EventsFaults);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].m_strText1, "fault");
  EXPECT_EQ(items[1].m_strText1, "first") << "same day: insertion order, not begin time";
  EXPECT_EQ(items[2].m_strText1, "second");
  EXPECT_EQ(list.GetEventDay(0), kDay);
  EXPECT_EQ(list.GetEventDay(1), kDay + 86400);
  EXPECT_EQ(list.DayTable(EventList::EventsFaults)[1].m_nCount, 2u);
  EXPECT_EQ(items[1].m_nDay, kDay + 86400);
}

TEST(EventFaultList, BoundsOfItemsAndDays) {
  CEventFaultList list;
  ASSERT_TRUE(list.Allocate(1, 0, 1, true));
  EXPECT_TRUE(list.AddEventFault(kEventKind, kDay, kDay, 1, {}, 1, 2));
  EXPECT_FALSE(list.AddEventFault(kEventKind, kDay, kDay, 1, {}, 1, 2)) << "no more items than allocated";
  // The place for events and faults is taken by now, yet this add succeeds: overspeeding has a
  // limit of its own, the third argument of Allocate.
  EXPECT_TRUE(list.AddOverspeed(kEventKind, kDay + 60, kDay + 120, 7, "", "CARD1", 1, 95, 88, 3));
  EXPECT_FALSE(list.AddOverspeed(kEventKind, kDay, kDay, 7, "", "", 1, 0, 0, 0));
  EXPECT_EQ(list.Items(EventList::EventsFaults).size(), 1u);
  const EventFaultItem& o = list.Items(EventList::Overspeed).at(0);
  EXPECT_EQ(o.m_nMaxSpeed, 95u);
  EXPECT_EQ(o.m_nAverageSpeed, 88u);
  EXPECT_EQ(o.m_nSimilarEvents, 3u);
  EXPECT_EQ(o.m_strText2, "CARD1");
  EXPECT_TRUE(list.FromVU());

  // One day is stored, so index 1 is just past the end. An index out of range on either side gives
  // 0.
  EXPECT_EQ(list.GetEventDay(-1), 0u);
  EXPECT_EQ(list.GetEventDay(1), 0u);
  EXPECT_EQ(list.GetOverspeedDay(0), kDay);
  EXPECT_FALSE(list.SelectDay(1, EventList::EventsFaults)) << "an index out of range changes nothing";
  EXPECT_FALSE(list.SelectDay(-5, EventList::Overspeed));
}

TEST(EventFaultList, SelectionFollowsTheDay) {
  CEventFaultList list;
  ASSERT_TRUE(list.Allocate(3, 0, 0, false));
  // The two items of the first day are not neighbours, as the list is not sorted here. Selecting
  // has to go by the day of an item and cannot mark one unbroken run.
  list.AddEventFault(kEventKind, kDay + 10, kDay + 20, 1, {}, 0, 0);
  list.AddEventFault(kEventKind, kDay + 86400, kDay + 86500, 1, {}, 0, 0);
  list.AddEventFault(kEventKind, kDay + 30, kDay + 40, 1, {}, 0, 0);
  ASSERT_TRUE(list.SelectDay(0, EventList::EventsFaults));
  const auto& items = list.Items(EventList::EventsFaults);
  EXPECT_EQ(items[0].m_bSelected, 1u);
  EXPECT_EQ(items[1].m_bSelected, 0u);
  EXPECT_EQ(items[2].m_bSelected, 1u);
  list.ClearSelection(EventList::EventsFaults);
  for (const auto& item : items) EXPECT_EQ(item.m_bSelected, 0u);
  list.Free();
  EXPECT_TRUE(list.Items(EventList::EventsFaults).empty());
  EXPECT_EQ(list.GetEventDay(0), 0u);
}

TEST(CardEventFaults, WalksEveryRecordOfBothFiles) {
  // 12 events per type: 72 event records; 24 faults per type: 48 fault records.
  std::vector<Bytes> events, faults;
  events.push_back(EventRecord(0x05, kDay + 86400 + 60, kDay + 86400 + 120, "ABC-1"));
  for (int i = 0; i < 70; ++i) events.push_back(EventRecord(0, 0, 0, ""));  // empty slots
  // The slots before this one are empty and it is the last, so a walk that ended at the first
  // empty slot, or one record short, would lose this event.
  events.push_back(EventRecord(0x03, kDay + 60, kDay + 90, "XYZ-2"));       // the 72nd record
  faults.push_back(EventRecord(0x35, kDay + 600, kDay + 900, "XYZ-2"));
  for (int i = 0; i < 46; ++i) faults.push_back(EventRecord(0, 0, 0, ""));
  faults.push_back(EventRecord(0x31, kDay + 2 * 86400, kDay + 2 * 86400 + 5, "Q"));  // the 48th record
  CardFileBuilder b;
  b.Add(0x0501, kG1Data, ApplicationIdentification(12, 24, 100, 2))
      .Add(0x0502, kG1Data, EventRecords(events, 72))
      .Add(0x0503, kG1Data, EventRecords(faults, 48));
  const Bytes file = b.PadTo(1000).Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1) << model.GetParseError();
  const auto list = model.BuildEventFaultList();
  ASSERT_TRUE(list);
  const auto& items = list->Items(EventList::EventsFaults);
  ASSERT_EQ(items.size(), 4u) << "empty slots give no items";
  // Sorted by day: the event of day 1, the fault of day 1, the event of day 2,
  // the fault of day 3.
  EXPECT_EQ(items[0].m_nType, 0x03u);
  EXPECT_EQ(items[0].m_nKind, kEventKind);
  EXPECT_EQ(items[0].m_strText1, "XYZ-2");
  EXPECT_EQ(items[0].m_nBegin, kDay + 60);
  EXPECT_EQ(items[0].m_nEnd, kDay + 90);
  EXPECT_EQ(items[1].m_nKind, kFaultKind);
  EXPECT_EQ(items[2].m_strText1, "ABC-1");
  EXPECT_EQ(items[3].m_nType, 0x31u);
  EXPECT_EQ(list->GetOverspeedDay(0), 0u) << "a card list has no overspeeding";
  EXPECT_EQ(list->GetOverspeedDay(1), 0u);
  EXPECT_FALSE(list->FromVU());
}

TEST(CardEventFaults, DayOrderedFilesKeepEventsBeforeFaultsWithinADay) {
  // Each array in day order (within a day, times may go back): the list
  // holds the days in order, a day's events before its faults, and each in
  // stored order.
  const std::vector<Bytes> events = {EventRecord(0x01, kDay + 10 * 3600, kDay + 11 * 3600, "E1"),
                                     EventRecord(0x02, kDay + 8 * 3600, kDay + 9 * 3600, "E2"),
                                     EventRecord(0x03, kDay + 86400 + 60, kDay + 86400 + 120, "E3")};
  const std::vector<Bytes> faults = {EventRecord(0x31, kDay + 60, kDay + 120, "F1"),
                                     EventRecord(0x32, kDay + 86400, kDay + 86400 + 5, "F2"),
                                     EventRecord(0x33, kDay + 3 * 86400, kDay + 3 * 86400 + 5, "F3")};
  CardFileBuilder b;
  // One event per type gives 6 slots and two faults per type give 4, so the three records in each
  // array leave some slots empty.
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 2, 100, 2))
      .Add(0x0502, kG1Data, EventRecords(events, 6))
      .Add(0x0503, kG1Data, EventRecords(faults, 4));
  const Bytes file = b.PadTo(1000).Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1) << model.GetParseError();
  const auto list = model.BuildEventFaultList();
  ASSERT_TRUE(list);
  std::vector<std::string> order;
  for (const EventFaultItem& item : list->Items(EventList::EventsFaults)) order.push_back(item.m_strText1);
  // E1 begins at 10:00 and E2 at 8:00, yet their stored order holds, and F1 at 00:01 still follows
  // both. On the next day E3 precedes F2, which begins a minute earlier.
  EXPECT_EQ(order, (std::vector<std::string>{"E1", "E2", "F1", "E3", "F2", "F3"}));
  ASSERT_EQ(list->EventDayCount(), 3u);
  EXPECT_EQ(list->GetEventDay(0), kDay);
  // Nothing happened on kDay + 2 * 86400, so that day has no entry and the third entry is the day
  // after it.
  EXPECT_EQ(list->GetEventDay(2), kDay + 3 * 86400);
}

TEST(CardEventFaults, RegistrationIsDecodedFromItsCodePage) {
  CardFileBuilder b;
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 0, 100, 2))
      .Add(0x0502, kG1Data, EventRecords({EventRecord(1, kDay, kDay + 1, "\xC0\xC1-7", 0x12, 5)}, 6));
  const Bytes file = b.PadTo(1000).Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
  const auto list = model.BuildEventFaultList();
  ASSERT_TRUE(list);
  // In ISO 8859-5 the bytes C0 and C1 are the Cyrillic letters U+0420 and U+0421. Read as Latin-1
  // they would become U+00C0 and U+00C1, so ignoring the code page fails here.
  EXPECT_EQ(list->Items(EventList::EventsFaults).at(0).m_strText1, "\u0420\u0421-7");
}

TEST(CardEventFaults, NoListCases) {
  struct Case {
    const char* what;
    Bytes file;
  };
  // These files parse without error but give a null pointer, not an empty list. The second case
  // has one event and one fault per type, so it is the kind of card that rules the list out, not
  // the counts.
  const Case cases[] = {
      {"no events or faults per type",
       CardFileBuilder().Add(0x0501, kG1Data, ApplicationIdentification(0, 0, 100, 2)).PadTo(1000).Bytes()},
      {"not a driver card", CardFileBuilder()
                                .Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 100, 2, 112, 4))
                                .PadTo(1000)
                                .Bytes()},
      {"no EF Application Identification", CardFileBuilder().PadTo(1000).Bytes()},
  };
  for (const Case& c : cases) {
    CESM_File model;
    ASSERT_EQ(model.Parse(c.file.data(), c.file.size()), 1) << c.what;
    EXPECT_EQ(model.BuildEventFaultList(), nullptr) << c.what;
  }
}

TEST(CardEventFaults, LaterApplicationIdentificationCannotWidenTheRecords) {
  // The events element was checked against 1 event per type (144 bytes); a
  // later copy of EF Application Identification claims 12. Only the 6
  // records the element holds are read.
  CardFileBuilder b;
  // Six records of 24 bytes make the 144. Twelve per type would mean 72 records, or 1728 bytes,
  // and a reader going by the later count would run past the element into the data stored after
  // it.
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 0, 100, 2))
      .Add(0x0502, kG1Data, EventRecords({EventRecord(1, kDay, kDay + 1)}, 6))
      .Add(0x0501, kG1Data, ApplicationIdentification(12, 0, 100, 2))
      .Add(0x0002, kG1Data, EventRecords({EventRecord(2, kDay + 5, kDay + 6)}, 40));
  const Bytes file = b.Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
  const auto list = model.BuildEventFaultList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Items(EventList::EventsFaults).size(), 1u);
}

}  // namespace
