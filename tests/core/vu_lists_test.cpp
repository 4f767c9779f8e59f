// The lists a vehicle-unit file gives: the daily activity list built by the
// parse, the events-faults-overspeeding list and the speed sessions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/bytes.h"
#include "core/codepage.h"
#include "core/daily_activity.h"
#include "core/event_fault.h"
#include "core/speed_session.h"
#include "core/vu_file.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"

using namespace testsupport;

namespace {

// An exact multiple of 86400 (20338 days), so a time can be written as kDay plus an offset and a
// list's day field compared with kDay itself: kDay + 2 * 86400 + 100 must give the day kDay + 2 *
// 86400.
constexpr uint32_t kDay = 0x68BCCB00;  // 2025-09-07 00:00 UTC
constexpr uint32_t kHour = 3600;
constexpr uint32_t kMinute = 60;

// A technical-data block that lifts a small file above the minimum size.
Bytes Filler() { return VuFileBuilder().Block(0x05, EncodeTechnicalG1(6)).Data(); }

// Keeps a file's bytes together with the object parsed from them. The daily list's items point at
// card records inside these bytes, so the buffer must stay alive and unchanged for as long as
// those items are read. Tests look at ok first, since a failed parse leaves the daily list empty.
struct Parsed {
  Bytes bytes;
  CVU_File vu;
  bool ok = false;
  // The parameter has been moved from by the time the body runs, so Parse has to be given the
  // member's buffer. That also makes the record pointers refer to memory this object owns.
  explicit Parsed(Bytes b) : bytes(std::move(b)) { ok = vu.Parse(bytes.data(), bytes.size()); }
};

// Builds a day holding activity changes only. The odometer value matters just to the test that
// checks distances, which sets its own; cards, conditions and load operations are added by the
// caller where needed.
VuDayFields DayWith(uint32_t date, std::vector<uint16_t> changes) {
  VuDayFields d;
  d.date = date;
  d.odometer = 1000;
  d.changes = std::move(changes);
  return d;
}

// Falls back to an empty static day when the list has no entry i, so a missing day shows up as a
// failed expectation instead of a null dereference. The result refers into the list vu holds, so
// read it before vu parses again, and check m_nItems before indexing m_pItems.
const DailyActivityDay& DayAt(const CVU_File& vu, int i) {
  static const DailyActivityDay none;
  const DailyActivityDay* d = vu.GetDailyActivityList()->GetDayEntry(i);
  return d ? *d : none;
}

}  // namespace

// ---- daily activity list -------------------------------------------------------

TEST(VuDailyList, CardRecordsLinkedInTheFileForEachGeneration) {
  // The same day is encoded in both record layouts, block 0x02 for the first generation and 0x22
  // for the second. The expectations are shared; only the pointer that carries the card record
  // differs.
  for (int generation : {1, 2}) {
    SCOPED_TRACE(generation);
    // The first argument is the slot and the last two are the activity code and the minute of the
    // day. These four changes and the one condition added below make the five items expected. The
    // changes keep their stored order, which puts the 08:00 change at index 2 and the 10:00 one at
    // index 4.
    VuDayFields day = DayWith(kDay, {ChangeInfo(0, 0, 1, 0, 0), ChangeInfo(0, 0, 0, 3, 8 * 60),
                                     ChangeInfo(1, 0, 1, 0, 0), ChangeInfo(0, 0, 0, 2, 10 * 60)});
    // The co-driver's record is stored first and its range also covers 08:00, as it has no
    // withdrawal. Choosing a record by time alone would link CODRIVER to the driving change, so
    // this order proves that the slot is compared too.
    day.cards.push_back({.surname = "CODRIVER", .insertion = kDay + 7 * kHour, .slot = 1});
    // In use from 07:00:30 to 09:00, so it holds the 08:00 change but not the 10:00 one.
    day.cards.push_back(
        {.surname = "DRIVER", .insertion = kDay + 7 * kHour + 30, .withdrawal = kDay + 9 * kHour});
    day.conditions.push_back({kDay + 5 * kHour, 3});  // ferry, before the driving change
    const Bytes block = generation == 1 ? EncodeActivitiesG1(day) : EncodeActivitiesG2(day, false);
    Parsed p(VuFileBuilder().Block(generation == 1 ? 0x02 : 0x22, block).Raw(Filler()).Data());
    ASSERT_TRUE(p.ok);
    const auto list = p.vu.GetDailyActivityList();
    ASSERT_EQ(list->GetDayCount(), 1u);
    const DailyActivityDay& d = DayAt(p.vu, 0);
    EXPECT_EQ(d.m_nDay, kDay);
    EXPECT_EQ(d.m_nPresenceCounter, 0u);
    // The distance is the difference from the odometer of the day before. The first day of a file
    // has none before it, and -1 marks that, which keeps it apart from a real distance of 0.
    EXPECT_EQ(d.m_nDistance, -1);
    ASSERT_EQ(d.m_nItems, 5u);
    // The condition goes between the 00:00 and the 08:00 change.
    EXPECT_EQ(d.m_pItems[1].m_nCondition, 3);
    EXPECT_EQ(d.m_pItems[1].m_nMinute, 5u * 60);
    // The 08:00 driving change links the driver's record (the first of slot 0
    // whose range holds 08:00), which lies in the file's bytes.
    const ActivityItem& driving = d.m_pItems[2];
    const uint8_t* record = generation == 1 ? driving.m_pCardRecordG1 : driving.m_pCardRecordG2;
    ASSERT_NE(record, nullptr);
    // An item has one pointer for each record layout. The other must stay null, because the same
    // offset means different fields in the two layouts: the insertion time is at 94 in the first
    // and at 95 in the second.
    EXPECT_EQ(generation == 1 ? driving.m_pCardRecordG2 : driving.m_pCardRecordG1, nullptr);
    EXPECT_GE(record, p.bytes.data());
    EXPECT_LT(record, p.bytes.data() + p.bytes.size());
    // Offset 1 skips the code page byte that stands before the 35 characters of the surname.
    EXPECT_EQ(CopyTrimmedField(record + 1, 35), "DRIVER");
    // The 10:00 work change is after the driver's withdrawal.
    EXPECT_EQ(d.m_pItems[4].m_pCardRecordG1, nullptr);
    EXPECT_EQ(d.m_pItems[4].m_pCardRecordG2, nullptr);
  }
}

// Two days in one file show what is carried from one day to the next and what is not: the odometer
// is compared with the previous day's, while the load operations must stay with the block they
// were stored in.
TEST(VuDailyList, DistancesAndEachDaysOwnLoadOperations) {
  VuDayFields first = DayWith(kDay, {ChangeInfo(0, 0, 0, 2, 0), ChangeInfo(0, 0, 0, 3, 7 * 60)});
  first.odometer = 5000;
  first.loadUnload = {{kDay + 6 * kHour + 30 * kMinute, 1}};
  // The three operations at 01:00, 02:00 and 03:00 all fall between the changes at 00:00 and
  // 12:00, so they take the indexes 1 to 3 and the driving change moves to index 4. Their codes 2,
  // 3 and 1 become unload, load/unload and load.
  VuDayFields second = DayWith(kDay + 86400, {ChangeInfo(0, 0, 0, 2, 0), ChangeInfo(0, 0, 0, 3, 12 * 60)});
  second.odometer = 5321;
  second.loadUnload = {
      {kDay + 86400 + 1 * kHour, 2}, {kDay + 86400 + 2 * kHour, 3}, {kDay + 86400 + 3 * kHour, 1}};
  Parsed p(VuFileBuilder()
               .Block(0x32, EncodeActivitiesG2(first, true))
               .Block(0x32, EncodeActivitiesG2(second, true))
               .Raw(Filler())
               .Data());
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.vu.GetDailyActivityList()->GetDayCount(), 2u);
  const DailyActivityDay& d1 = DayAt(p.vu, 0);
  const DailyActivityDay& d2 = DayAt(p.vu, 1);
  EXPECT_EQ(d1.m_nDistance, -1);
  // 5321 - 5000 = 321, the second day's odometer less the first day's.
  EXPECT_EQ(d2.m_nDistance, 321);
  // Day 1: work, load at 06:30 (with the 07:00 change's bits), driving.
  ASSERT_EQ(d1.m_nItems, 3u);
  EXPECT_EQ(d1.m_pItems[1].m_nActivity, kActivityLoad);
  EXPECT_EQ(d1.m_pItems[1].m_nMinute, 6u * 60 + 30);
  // Day 2: its own three operations, none of day 1's.
  ASSERT_EQ(d2.m_nItems, 5u);
  EXPECT_EQ(d2.m_pItems[1].m_nActivity, kActivityUnload);
  EXPECT_EQ(d2.m_pItems[2].m_nActivity, kActivityLoadUnload);
  EXPECT_EQ(d2.m_pItems[3].m_nActivity, kActivityLoad);
  EXPECT_EQ(d2.m_nItemsCounted, 5u);

  // Version 1 blocks carry no load/unload operations.
  Parsed v1(VuFileBuilder().Block(0x22, EncodeActivitiesG2(first, false)).Raw(Filler()).Data());
  // The same day fields as above, with the load operation still set in them, but written without
  // it because the encoder's flag is false. Just the two activity changes are left as items.
  ASSERT_TRUE(v1.ok);
  EXPECT_EQ(DayAt(v1.vu, 0).m_nItems, 2u);
}

// The block states the size of its records, and the reader must step by that size while reading
// the fields from the start of each record. Sizes above and below the nominal ones show both sides
// of the rule, and a size too small for the fields must drop those records without failing the
// parse.
TEST(VuDailyList, RecordSizesOtherThanNominal) {
  // At nominal sizes the day has four items: two changes, the condition at 05:00 and the load at
  // 06:00. The card is inserted at 07:00, before the driving change at 08:00, so that change has a
  // record to link to.
  VuDayFields day = DayWith(kDay, {ChangeInfo(0, 0, 0, 2, 0), ChangeInfo(0, 0, 0, 3, 8 * 60)});
  day.cards.push_back({.surname = "LONGREC", .insertion = kDay + 7 * kHour});
  day.conditions.push_back({kDay + 5 * kHour, 1});
  day.loadUnload = {{kDay + 6 * kHour, 1}};
  struct Case {
    const char* name;
    VuG2Sizes sizes;
    uint32_t items;   // items of the day
    bool cardLinked;  // the driving change has its card record
  };
  // Dropping one kind of record leaves the others in place. Without readable cards the count stays
  // 4 and only the link is lost; without conditions and loads it falls from 4 to 2. Changes are
  // the exception: without them the condition and the load give no items either, so the count is
  // 0.
  const Case cases[] = {
      {"nominal", {}, 4, true},
      // Longer records: every field still read from the start of each record.
      {"longer", {.cardRecord = 140, .change = 4, .condition = 8, .loadUnload = 64}, 4, true},
      // Card records too short for the fields read are skipped.
      {"short card records", {.cardRecord = 100}, 4, false},
      // Change infos of one byte cannot be read: the day has no items.
      {"one-byte changes", {.change = 1}, 0, false},
      // Conditions and load records too short are skipped.
      {"short conditions and loads", {.condition = 4, .loadUnload = 4}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p(VuFileBuilder().Block(0x32, EncodeActivitiesG2(day, true, c.sizes)).Raw(Filler()).Data());
    ASSERT_TRUE(p.ok);
    const DailyActivityDay& d = DayAt(p.vu, 0);
    ASSERT_EQ(d.m_nItems, c.items);
    // With no items there is no last element, and calling back() on an empty container is
    // undefined.
    if (c.items == 0) continue;
    // The condition and the load are both earlier than 08:00 and go in before this change, so it
    // is the last item in every remaining case.
    const ActivityItem& driving = d.m_pItems.back();
    EXPECT_EQ(driving.m_nActivity, kActivityDriving);
    // Has to be an ASSERT, because the lines below read through the pointer whenever a link is
    // expected.
    ASSERT_EQ(driving.m_pCardRecordG2 != nullptr, c.cardLinked);
    if (c.cardLinked) {
      EXPECT_EQ(CopyTrimmedField(driving.m_pCardRecordG2 + 1, 35), "LONGREC");
      // The insertion time follows the names (72 bytes), the card number with its generation (19)
      // and the expiry date (4), which makes offset 95. It is read correctly from the 140-byte
      // records too, since the extra bytes come at the end.
      EXPECT_EQ(ReadBigEndian32(driving.m_pCardRecordG2 + 95), kDay + 7 * kHour);
    }
  }
}

// Parse puts a new list in place and does not clear the old one, so a caller that holds the shared
// pointer keeps its days. After any parse, successful or not, the getter must return a list and
// not null.
TEST(VuDailyList, ReparseLeavesAHeldListIntact) {
  Parsed first(VuFileBuilder()
                   .Block(0x02, EncodeActivitiesG1(DayWith(kDay, {ChangeInfo(0, 0, 0, 3, 60)})))
                   .Raw(Filler())
                   .Data());
  ASSERT_TRUE(first.ok);
  const std::shared_ptr<CDailyActivityList> held = first.vu.GetDailyActivityList();
  const Bytes other = Filler();
  // The filler has no activity block, so this parse succeeds and yields a list with no days, which
  // tells the new list apart from the held one.
  EXPECT_TRUE(first.vu.Parse(other.data(), other.size()));
  EXPECT_EQ(first.vu.GetDailyActivityList()->GetDayCount(), 0u);
  ASSERT_EQ(held->GetDayCount(), 1u);
  EXPECT_EQ(held->GetDayEntry(0)->m_pItems[0].m_nMinute, 60u);
  // A failed parse also leaves an empty list.
  EXPECT_FALSE(first.vu.Parse(other.data(), 10));
  ASSERT_NE(first.vu.GetDailyActivityList(), nullptr);
  EXPECT_EQ(first.vu.GetDailyActivityList()->GetDayCount(), 0u);
}

// ---- events, faults and overspeeding ----------------------------------------

TEST(VuEventFaultList, FieldsOfEachGeneration) {
  // The card numbers have 16 characters here, and the list is expected to show the first 14. The
  // two X stand where the replacement and renewal indexes are, which must not appear in the text.
  // Each of the four numbers differs, so a mix-up of slot or of begin and end would show.
  const VuEventFields event{.type = 0x05,
                            .purpose = 2,
                            .begin = kDay + 2 * 86400 + 100,
                            .end = kDay + 2 * 86400 + 900,
                            .driverBegin = "D1000000000001XX",
                            .codriverBegin = "D2000000000002XX",
                            .driverEnd = "D3000000000003XX",
                            .codriverEnd = "D4000000000004XX",
                            .similar = 7};
  const VuEventFields fault{
      .type = 0x31, .purpose = 3, .begin = kDay + 50, .end = kDay + 80, .driverBegin = "D5000000000005"};
  // Begins on the day between the fault's and the event's, so the day checks at the end can tell
  // the three records apart.
  const VuEventFields overspeed{.type = 0x07,
                                .purpose = 4,
                                .begin = kDay + 86400 + 10,
                                .end = kDay + 86400 + 130,
                                .driverBegin = "D6000000000006",
                                .similar = 3,
                                .maxSpeed = 104,
                                .averageSpeed = 95};
  const VuEventFields empty{};  // begin 0: an unused slot
  for (int generation : {1, 2}) {
    SCOPED_TRACE(generation);
    // The event is passed before the fault although it begins two days later, so the expected
    // order of the items can come only from sorting. The unused slots behind the event and the
    // overspeeding record must not add items.
    const Bytes block = generation == 1 ? EncodeEventsFaultsG1({event, empty}, {fault}, {overspeed, empty})
                                        : EncodeEventsFaultsG2({event, empty}, {fault}, {overspeed, empty});
    Parsed p(VuFileBuilder().Block(generation == 1 ? 0x03 : 0x33, block).Raw(Filler()).Data());
    ASSERT_TRUE(p.ok);
    const auto list = p.vu.BuildEventFaultList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->FromVU());
    const auto& items = list->Items(EventList::EventsFaults);
    ASSERT_EQ(items.size(), 2u);
    // Sorted by day: the fault of the earlier day comes first.
    EXPECT_EQ(items[0].m_nKind, kFaultKind);
    EXPECT_EQ(items[0].m_nType, 0x31u);
    EXPECT_EQ(items[0].m_nPurpose, 3u);
    EXPECT_EQ(items[0].m_strText2, "D5000000000005");
    EXPECT_EQ(items[0].m_nSimilarEvents, 0u);
    const EventFaultItem& e = items[1];
    EXPECT_EQ(e.m_nKind, kEventKind);
    EXPECT_EQ(e.m_nType, 0x05u);
    EXPECT_EQ(e.m_nPurpose, 2u);
    EXPECT_EQ(e.m_nBegin, event.begin);
    EXPECT_EQ(e.m_nEnd, event.end);
    // The begin time cut down to midnight: the event starts 100 seconds into its day.
    EXPECT_EQ(e.m_nDay, kDay + 2 * 86400);
    // The first text stays empty for these records. The four card numbers follow in the order
    // driver and co-driver at the begin, then driver and co-driver at the end.
    EXPECT_EQ(e.m_strText1, "");
    EXPECT_EQ(e.m_strText2, "D1000000000001");
    EXPECT_EQ(e.m_strText3, "D2000000000002");
    EXPECT_EQ(e.m_strText4, "D3000000000003");
    EXPECT_EQ(e.m_strText5, "D4000000000004");
    EXPECT_EQ(e.m_nSimilarEvents, 7u);
    const auto& over = list->Items(EventList::Overspeed);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].m_nKind, kEventKind);
    EXPECT_EQ(over[0].m_nType, 0x07u);
    EXPECT_EQ(over[0].m_nMaxSpeed, 104u);
    EXPECT_EQ(over[0].m_nAverageSpeed, 95u);
    EXPECT_EQ(over[0].m_nSimilarEvents, 3u);
    EXPECT_EQ(over[0].m_strText2, "D6000000000006");
    // Each of the two lists has its own index: 0 means the overspeeding record here and, in the
    // next line, the fault, which sorted to the front of the other list.
    EXPECT_EQ(list->GetOverspeedDay(0), kDay + 86400);
    EXPECT_EQ(list->GetEventDay(0), kDay);
  }
}

// Each sample goes through the field decoder directly and then through whole files, in every place
// where a list item shows a card number. If the decoder's own check passes and a later one fails,
// the fault is in how the list reads the field.
TEST(VuEventFaultList, CardNumbersTrimmedAsEveryFieldIs) {
  using namespace std::string_literals;
  // The 14 characters read of each card number, trimmed and decoded as any
  // other text field of the files is.
  const struct {
    // A std::string built from literals with the s suffix, because some samples contain a zero
    // byte that would end a plain C string early. A zero byte ends the text: two FF bytes, D12, a
    // zero and more characters give D12, and a zero in first place gives an empty text.
    std::string number;
    // UTF-8 text. The byte E9 becomes the two bytes C3 A9. FF is dropped in front of the text or
    // when it fills the field, but after other text it is a character like any other and becomes
    // C3 BF.
    const char* expected;
  } cases[] = {
      {"  D123 \t      "s, "D123"},
      {"\xFF\xFF"
       "D12\0XYZ00000"s,
       "D12"},
      {"D1\xE9"
       "00000000000"s,
       "D1\xC3\xA9"
       "00000000000"},
      {"              "s, ""},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, ""},
      {"\0D100000000000"s, ""},
      {"A B \xFF         "s, "A B \xC3\xBF"},
      {"D1000000000001"s, "D1000000000001"},
  };
  for (const auto& c : cases) {
    // The decoder below is told to read 14 bytes, so a shorter sample would make it read past its
    // characters.
    ASSERT_EQ(c.number.size(), 14u);
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(DecodeTachographField(1, reinterpret_cast<const uint8_t*>(c.number.data()), 14), c.expected);
    const VuEventFields event{.type = 5,
                              .begin = kDay + 100,
                              .driverBegin = c.number,
                              .codriverBegin = c.number,
                              .driverEnd = c.number,
                              .codriverEnd = c.number};
    const VuEventFields overspeed{.type = 7, .begin = kDay + 200, .driverBegin = c.number};
    for (int generation : {1, 2}) {
      SCOPED_TRACE(generation);
      // The same record serves as event and as fault, which gives two items with four numbers each
      // to compare. An overspeeding record has just the driver's number at the begin.
      const Bytes block = generation == 1 ? EncodeEventsFaultsG1({event}, {event}, {overspeed})
                                          : EncodeEventsFaultsG2({event}, {event}, {overspeed});
      Parsed p(VuFileBuilder().Block(generation == 1 ? 0x03 : 0x33, block).Raw(Filler()).Data());
      ASSERT_TRUE(p.ok);
      const auto list = p.vu.BuildEventFaultList();
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->Items(EventList::EventsFaults).size(), 2u);
      for (const EventFaultItem& item : list->Items(EventList::EventsFaults))
        for (const std::string* text :
             {&item.m_strText2, &item.m_strText3, &item.m_strText4, &item.m_strText5})
          EXPECT_EQ(*text, c.expected);
      ASSERT_EQ(list->Items(EventList::Overspeed).size(), 1u);
      EXPECT_EQ(list->Items(EventList::Overspeed)[0].m_strText2, c.expected);
    }
  }
}

// When a file has event blocks of both generations, the records are not merged: the second
// generation's replace the first's. Testing both block orders rules out a rule of first or last
// block wins. The differing types, 0x05 and 0x0A, show which record was kept.
TEST(VuEventFaultList, SecondGenerationEventsWinInEitherOrder) {
  const VuEventFields g1{
      .type = 0x05, .begin = kDay + 100, .end = kDay + 200, .driverBegin = "D1000000000001"};
  const VuEventFields g2{
      .type = 0x0A, .begin = kDay + 300, .end = kDay + 400, .driverBegin = "D2000000000002"};
  const Bytes first = EncodeEventsFaultsG1({g1}, {}, {});
  const Bytes second = EncodeEventsFaultsG2({g2}, {}, {});
  for (const bool g2First : {false, true}) {
    SCOPED_TRACE(g2First);
    VuFileBuilder b;
    if (g2First)
      b.Block(0x33, second).Block(0x03, first);
    else
      b.Block(0x03, first).Block(0x33, second);
    Parsed p(b.Raw(Filler()).Data());
    ASSERT_TRUE(p.ok);
    const auto list = p.vu.BuildEventFaultList();
    ASSERT_NE(list, nullptr);
    // One item, not two, so the first-generation event is gone entirely.
    ASSERT_EQ(list->Items(EventList::EventsFaults).size(), 1u);
    EXPECT_EQ(list->Items(EventList::EventsFaults)[0].m_nType, 0x0Au);
    EXPECT_EQ(list->Items(EventList::EventsFaults)[0].m_strText2, "D2000000000002");
  }
}

// The builder returns null when neither list would have a record, and callers must check for that.
// One record in either list is enough to get an object, whose other list is then empty.
TEST(VuEventFaultList, WhatGivesAListAndWhatNot) {
  const VuEventFields over{.type = 7, .begin = kDay + 10, .maxSpeed = 99};
  // Only overspeeding: an empty first list and a filled second one.
  Parsed onlyOverspeed(
      VuFileBuilder().Block(0x03, EncodeEventsFaultsG1({}, {}, {over})).Raw(Filler()).Data());
  ASSERT_TRUE(onlyOverspeed.ok);
  auto list = onlyOverspeed.vu.BuildEventFaultList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->Items(EventList::EventsFaults).empty());
  EXPECT_EQ(list->Items(EventList::Overspeed).size(), 1u);
  // No records at all, or no events block: no list.
  Parsed none(VuFileBuilder().Block(0x03, EncodeEventsFaultsG1({}, {}, {})).Raw(Filler()).Data());
  // Here the block exists but holds no records; below there is no such block. Both give null, so a
  // caller cannot tell the two apart.
  EXPECT_EQ(none.vu.BuildEventFaultList(), nullptr);
  Parsed noBlock(Filler());
  EXPECT_EQ(noBlock.vu.BuildEventFaultList(), nullptr);
  // Records shorter than the fields read are skipped, longer ones read by
  // their stride.
  const VuEventFields event{.type = 9, .begin = kDay + 20, .driverBegin = "D7000000000007", .similar = 2};
  // An event of 86 bytes has type, purpose, two times and four card numbers (1 + 1 + 4 + 4 + 4 *
  // 19 = 86) but ends before the count of similar events, so it is skipped. A fault has no such
  // count to read and is complete at 86 bytes, as the next file shows; here it gets only 82.
  Parsed shortRecords(VuFileBuilder()
                          .Block(0x33, EncodeEventsFaultsG2({event}, {event}, {over},
                                                            {.event = 86, .fault = 82, .overspeed = 31}))
                          .Raw(Filler())
                          .Data());
  // Records too short to use do not make the file invalid: the parse succeeds, and just the list
  // is missing.
  ASSERT_TRUE(shortRecords.ok);
  EXPECT_EQ(shortRecords.vu.BuildEventFaultList(), nullptr);
  // The fault records of the version-2 sample are 86 bytes (no manufacturer
  // data): every field the list reads is there.
  Parsed sampleSized(
      VuFileBuilder().Block(0x33, EncodeEventsFaultsG2({}, {event}, {}, {.fault = 86})).Raw(Filler()).Data());
  ASSERT_TRUE(sampleSized.ok);
  list = sampleSized.vu.BuildEventFaultList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Items(EventList::EventsFaults).size(), 1u);
  EXPECT_EQ(list->Items(EventList::EventsFaults)[0].m_strText2, "D7000000000007");
  Parsed longRecords(VuFileBuilder()
                         .Block(0x33, EncodeEventsFaultsG2({event, event}, {}, {}, {.event = 120}))
                         .Raw(Filler())
                         .Data());
  ASSERT_TRUE(longRecords.ok);
  list = longRecords.vu.BuildEventFaultList();
  ASSERT_NE(list, nullptr);
  // Both records are kept although they are identical, so nothing removes duplicates. The second
  // one comes out right only if the reader moves on by 120 bytes, the size given in the block.
  ASSERT_EQ(list->Items(EventList::EventsFaults).size(), 2u);
  for (const auto& item : list->Items(EventList::EventsFaults)) {
    EXPECT_EQ(item.m_nType, 9u);
    EXPECT_EQ(item.m_strText2, "D7000000000007");
    EXPECT_EQ(item.m_nSimilarEvents, 2u);
  }
}

// ---- speed sessions ---------------------------------------------------------------

namespace {

const uint32_t k10 = kDay + 10 * kHour;

// One speed block: a start time and 60 values, one for each second of that minute.
VuSpeedBlockFields Minute(uint32_t start, uint8_t speed) { return {start, std::vector<uint8_t>(60, speed)}; }

// Puts the speed blocks behind an activity day that starts driving at 09:59, one minute before
// k10, and adds the filler to reach the minimum size.
Bytes SpeedFile(const std::vector<VuSpeedBlockFields>& blocks,
                const std::vector<VuCardRecordFields>& cards = {}, int generation = 1) {
  VuDayFields day = DayWith(kDay, {ChangeInfo(0, 0, 0, 3, 9 * 60 + 59)});
  day.cards = cards;
  VuFileBuilder file;
  if (generation == 1)
    file.Block(0x02, EncodeActivitiesG1(day)).Block(0x04, EncodeSpeedG1(blocks));
  else
    file.Block(0x22, EncodeActivitiesG2(day, false)).Block(0x24, EncodeSpeedG2(blocks));
  return file.Raw(Filler()).Data();
}

}  // namespace

TEST(VuSpeedSessions, ConsecutiveMinutesMakeASession) {
  // Blocks at 10:00, 10:01 and 10:03. The second starts exactly 60 seconds after the first and
  // joins its session; the missing minute 10:02 makes the third start a new one.
  Parsed p(SpeedFile({Minute(k10, 50), Minute(k10 + 60, 70), Minute(k10 + 180, 30)}));
  ASSERT_TRUE(p.ok);
  const auto list = p.vu.BuildSpeedSessionList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetSessionCount(), 2u);
  const SpeedSession& a = list->Sessions()[0];
  EXPECT_EQ(a.m_nStart, k10);
  // The end is the start of the last block plus 60 seconds, so it is the first second after the
  // session.
  EXPECT_EQ(a.m_nEnd, k10 + 120);
  EXPECT_EQ(a.m_nMaxSpeed, 70u);
  // (60 * 50 + 60 * 70) / 120 = 60.
  EXPECT_EQ(a.m_nAverageSpeed, 60u);
  EXPECT_EQ(a.m_nDay, kDay);
  const std::string aText = a.SpeedsText();
  // The values are joined by plus signs with none at either end, so 120 values have 119 of them.
  EXPECT_EQ(std::count(aText.begin(), aText.end(), '+'), 119);
  const SpeedSession& b = list->Sessions()[1];
  EXPECT_EQ(b.m_nStart, k10 + 180);
  EXPECT_EQ(b.m_nEnd, k10 + 240);
  const std::string bText = b.SpeedsText();
  EXPECT_EQ(std::count(bText.begin(), bText.end(), '+'), 59);
  ASSERT_EQ(list->GetDayCount(), 1u);
  // Sessions are grouped by day, so both belong to one day entry with a count of 2.
  EXPECT_EQ(list->Days()[0].m_nCount, 2u);
  EXPECT_EQ(list->GetDay(0), kDay);
  // An index outside the list, above or below, gives 0 and not an error.
  EXPECT_EQ(list->GetDay(1), 0u);
  EXPECT_EQ(list->GetDay(-1), 0u);
  // Selecting a day marks all of its sessions, here both.
  EXPECT_TRUE(list->SelectDay(0));
  EXPECT_TRUE(list->Sessions()[0].m_bSelected && list->Sessions()[1].m_bSelected);
  list->ClearSelection();
  EXPECT_FALSE(list->Sessions()[0].m_bSelected);
}

TEST(VuSpeedSessions, ValuesTextAndZeroBlocks) {
  // The fields hold no speed values, and the file then gives 60 zeros. Standing still is still a
  // session: it is listed with a maximum and an average of 0.
  VuSpeedBlockFields zeros{k10, {}};
  Parsed p(SpeedFile({zeros}));
  auto list = p.vu.BuildSpeedSessionList();
  ASSERT_EQ(list->GetSessionCount(), 1u);
  const SpeedSession& s = list->Sessions()[0];
  EXPECT_EQ(s.m_nMaxSpeed, 0u);
  EXPECT_EQ(s.m_nAverageSpeed, 0u);
  std::string expected = "0";
  for (int i = 1; i < 60; ++i) expected += "+0";
  EXPECT_EQ(s.SpeedsText(), expected);

  // A block with time 0 opens no session: its values count into the next.
  Parsed q(SpeedFile({Minute(0, 90), Minute(k10, 10)}));
  list = q.vu.BuildSpeedSessionList();
  ASSERT_EQ(list->GetSessionCount(), 1u);
  EXPECT_EQ(list->Sessions()[0].m_nStart, k10);
  EXPECT_EQ(list->Sessions()[0].m_nMaxSpeed, 90u);
  // (60 * 90 + 60 * 10) / 120 = 50, so the values of the time-0 block count in the average as well
  // as in the maximum and the text.
  EXPECT_EQ(list->Sessions()[0].m_nAverageSpeed, 50u);
  std::string both = "90";
  for (int i = 1; i < 60; ++i) both += "+90";
  for (int i = 0; i < 60; ++i) both += "+10";
  EXPECT_EQ(list->Sessions()[0].SpeedsText(), both) << "the time-0 block's values come first";

  // Every width of value, and the values of one session only.
  std::vector<uint8_t> widths(60, 7);
  // The smallest and largest numbers of one, two and three digits that a byte can hold. They
  // replace the first six of the 60 sevens.
  const uint8_t samples[] = {0, 9, 10, 99, 100, 255};
  std::copy(std::begin(samples), std::end(samples), widths.begin());
  Parsed r(SpeedFile({{k10, widths}, Minute(k10 + 600, 1)}));
  list = r.vu.BuildSpeedSessionList();
  ASSERT_EQ(list->GetSessionCount(), 2u);
  std::string expectedWidths = "0+9+10+99+100+255";
  for (int i = 6; i < 60; ++i) expectedWidths += "+7";
  EXPECT_EQ(list->Sessions()[0].SpeedsText(), expectedWidths);
  EXPECT_EQ(list->Sessions()[0].m_nMaxSpeed, 255u);
  // 60 values of one digit and 59 plus signs make 119 characters. A longer text would mean that
  // values of the first session had run into the second.
  EXPECT_EQ(list->Sessions()[1].SpeedsText().size(), 60u * 2 - 1);

  // No speed block: no list.
  Parsed none(Filler());
  EXPECT_EQ(none.vu.BuildSpeedSessionList(), nullptr);
  // Second-generation blocks shorter than 64 bytes are skipped.
  Parsed shortBlocks(
      VuFileBuilder().Block(0x24, EncodeSpeedG2({Minute(k10, 5)}, {.speed = 40})).Raw(Filler()).Data());
  list = shortBlocks.vu.BuildSpeedSessionList();
  // Unlike the event list, this one is not null when every record was skipped: the block was
  // there, so an empty list is returned.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetSessionCount(), 0u);
  // Longer ones are stepped by their own size: the values of each block are
  // read, never the bytes between blocks.
  Parsed longBlocks(VuFileBuilder()
                        .Block(0x24, EncodeSpeedG2({Minute(k10, 5), Minute(k10 + 60, 6)}, {.speed = 70}))
                        .Raw(Filler())
                        .Data());
  list = longBlocks.vu.BuildSpeedSessionList();
  ASSERT_NE(list, nullptr);
  // One session means that the second block's start time was read as 10:01. Stepping by 64 bytes
  // and not 70 would read it from the wrong place.
  ASSERT_EQ(list->GetSessionCount(), 1u);
  std::string fivesAndSixes = "5";
  for (int i = 1; i < 60; ++i) fivesAndSixes += "+5";
  for (int i = 0; i < 60; ++i) fivesAndSixes += "+6";
  EXPECT_EQ(list->Sessions()[0].SpeedsText(), fivesAndSixes);
}

// A driver is named for a session only if the card was in for all of it, from the first minute to
// the end. The three blocks run from 09:59 to 10:02, and the same result is expected from both
// record layouts.
TEST(VuSpeedSessions, DriversInsertedThroughout) {
  const uint32_t start = kDay + 9 * kHour + 59 * kMinute;
  const std::vector<VuSpeedBlockFields> blocks = {Minute(start, 40), Minute(start + 60, 40),
                                                  Minute(start + 120, 40)};
  struct Case {
    const char* name;
    std::vector<VuCardRecordFields> cards;
    std::string drivers;
  };
  // The withdrawal in the first case, start + 190 = 10:02:10, is cut to 10:02 and reaches the
  // session's end. In the second, start + 100 = 10:00:40 becomes 10:00 and falls short, so the
  // driver is left out.
  const Case cases[] = {
      // Times are floored to the minute: 09:59:30 .. 10:02:10 covers 09:59 .. 10:02.
      {"floored",
       {{.surname = "MEIER", .firstNames = "ANNA", .insertion = start + 30, .withdrawal = start + 190}},
       "MEIER, ANNA"},
      // Withdrawn before the session ends.
      {"withdrawn early", {{.surname = "MEIER", .insertion = start, .withdrawal = start + 100}}, ""},
      // A card still inserted (withdrawal FFFFFFFF) is not named.
      {"still inserted", {{.surname = "MEIER", .insertion = start}}, ""},
      // Two records of one driver name him once; another driver is joined.
      {"two records",
       {{.surname = "MEIER", .firstNames = "ANNA", .insertion = start - 60, .withdrawal = start + 200},
        {.surname = "MEIER", .firstNames = "ANNA", .insertion = start - 30, .withdrawal = start + 300},
        {.surname = "KOSKI",
         .firstNames = "EINO",
         .insertion = start - 60,
         .withdrawal = start + 300,
         .slot = 1}},
       "MEIER, ANNA & KOSKI, EINO"},
  };
  for (int generation : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (generation == 1 ? " G1" : " G2"));
      // Both slots' changes, so that each record is linked to an item.
      VuDayFields day =
          DayWith(kDay, {ChangeInfo(0, 0, 0, 3, 9 * 60 + 59), ChangeInfo(0, 0, 0, 2, 10 * 60 + 1),
                         ChangeInfo(1, 0, 0, 0, 9 * 60 + 59)});
      day.cards = c.cards;
      VuFileBuilder file;
      if (generation == 1)
        file.Block(0x02, EncodeActivitiesG1(day)).Block(0x04, EncodeSpeedG1(blocks));
      else
        file.Block(0x22, EncodeActivitiesG2(day, false)).Block(0x24, EncodeSpeedG2(blocks));
      Parsed p(file.Raw(Filler()).Data());
      ASSERT_TRUE(p.ok);
      const auto list = p.vu.BuildSpeedSessionList();
      ASSERT_EQ(list->GetSessionCount(), 1u);
      EXPECT_EQ(list->Sessions()[0].m_nEnd, start + 180);
      EXPECT_EQ(list->Sessions()[0].m_strDrivers, c.drivers);
    }
  }
}

TEST(VuSpeedSessions, DriverNamesDecodedFromTheirCodePage) {
  // DC and D6 are single-byte accented letters in the card's code page and must come out as the
  // UTF-8 pairs C3 9C and C3 96. The card is withdrawn 86000 seconds into the day, at 23:53:20.
  VuCardRecordFields card{.surname =
                              "M\xDC"
                              "LLER",
                          .firstNames = "J\xD6RG",
                          .insertion = kDay,
                          .withdrawal = kDay + 86000};
  VuDayFields day = DayWith(kDay, {ChangeInfo(0, 0, 0, 3, 60)});
  day.cards = {card};
  Parsed p(VuFileBuilder().Block(0x02, EncodeActivitiesG1(day)).Raw(Filler()).Data());
  ASSERT_TRUE(p.ok);
  // The range from 01:00 to 02:00 lies within the card's time in the slot. The next one runs to
  // midnight, past the withdrawal, so it names nobody.
  EXPECT_EQ(p.vu.GetDriverNames(kDay + 3600, kDay + 7200), "M\xC3\x9CLLER, J\xC3\x96RG");
  EXPECT_EQ(p.vu.GetDriverNames(kDay + 3600, kDay + 86400), "");
}

// ---- the shared samples ------------------------------------------------------

namespace {

// A file that is missing or is not valid JSON makes parse throw, which ends the calling test as
// failed.
nlohmann::json ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

// Maps the names used in the golden files to the activity codes. An unknown name gives -1, so that
// it is not taken for one of the four activities.
int ActivityCodeOf(const std::string& name) {
  if (name == "BREAK_REST") return kActivityBreak;
  if (name == "AVAILABILITY") return kActivityAvailability;
  if (name == "WORK") return kActivityWork;
  if (name == "DRIVING") return kActivityDriving;
  return -1;
}

}  // namespace

// Compares the lists built from a real file with values stored beside it as JSON. Without the
// sample folder the test is skipped, so a run that reports no failure does not prove that these
// checks were made.
TEST(VuListsSamples, Gen1ListsAgreeWithTheGoldenValues) {
  const std::string folder = SampleFolder("vu-gen1-a");
  if (!std::filesystem::exists(folder)) {
    GTEST_SKIP() << "no shared samples at " << folder;
  }
  Parsed p(WrapVuSampleFolder(folder));
  ASSERT_TRUE(p.ok);

  // Days: every activity change with its slot, crew and card status, and the
  // card records of each day with their slot.
  std::vector<std::filesystem::path> dayFiles;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find("ACTIVITIES") != std::string::npos &&
        e.path().extension() == ".json")
      dayFiles.push_back(e.path());
  // A directory is listed in no fixed order. The golden files are matched to the parsed days by
  // index, so they must be sorted by name into the order in which the days lie in the file.
  std::sort(dayFiles.begin(), dayFiles.end());
  const auto list = p.vu.GetDailyActivityList();
  ASSERT_EQ(list->GetDayCount(), dayFiles.size());
  for (std::size_t i = 0; i < dayFiles.size(); ++i) {
    SCOPED_TRACE(dayFiles[i].filename().string());
    const auto golden = ReadJson(dayFiles[i]);
    const DailyActivityDay& day = *list->GetDayEntry(static_cast<int64_t>(i));
    EXPECT_EQ(day.m_nDay, DayOf(static_cast<uint32_t>(GoldenTime(golden["dateOfDay"]))));
    const auto& changes = golden["activityChanges"];
    // Conditions would add items of their own, so this equality also says that the sample's days
    // have none. The loop below relies on it when it uses one index for both sides.
    ASSERT_EQ(day.m_nItems, changes.size());
    for (std::size_t k = 0; k < changes.size(); ++k) {
      const ActivityItem& item = day.m_pItems[k];
      EXPECT_EQ(item.m_nMinute, changes[k]["timeOfChangeMinutes"].get<uint32_t>());
      EXPECT_EQ(item.m_nActivity, ActivityCodeOf(changes[k]["activity"]));
      EXPECT_EQ(item.m_nSlot, changes[k]["slot"] == "CO_DRIVER_SLOT" ? 1 : 0);
      EXPECT_EQ(item.m_nCrew != 0, changes[k]["crew"].get<bool>());
      // A card status of 0 means that a card is inserted, hence the comparison with 0 against a
      // flag called inserted.
      EXPECT_EQ(item.m_nCardStatus == 0, changes[k]["inserted"].get<bool>());
    }
    const auto cards = golden.value("cardIwData", nlohmann::json::array());
    // Uses the day's index for the block too, so blocks and list days must be in the same order.
    const VuActivityBlock& block = p.vu.m_ActivityBlocks[i];
    ASSERT_EQ(block.m_CardRecords.m_nCount, cards.size());
    for (std::size_t k = 0; k < cards.size(); ++k) {
      const uint8_t* r = block.m_CardRecords.Record(static_cast<uint32_t>(k));
      // In a first-generation record the insertion time (4 bytes at 94) and the odometer (3 bytes)
      // come before the slot, which puts it at 101.
      EXPECT_EQ(r[101], cards[k]["cardSlotNumber"] == "CO_DRIVER_SLOT" ? 1 : 0);
      EXPECT_EQ(ReadBigEndian32(r + 94), GoldenTime(cards[k]["cardInsertionTime"]));
    }
  }

  // Events, faults and overspeeding (the sample holds events only).
  const auto golden = ReadJson(folder + "/007-EVENTS_AND_FAULTS_GEN1.golden.json");
  const auto events = p.vu.BuildEventFaultList();
  ASSERT_NE(events, nullptr);
  const auto& items = events->Items(EventList::EventsFaults);
  const auto goldenEvents = golden.value("events", nlohmann::json::array());
  const auto goldenFaults = golden.value("faults", nlohmann::json::array());
  std::size_t used = 0;
  // Records with a begin time of 0 are unused slots that the list leaves out, so they must not be
  // counted here either.
  for (const auto& e : goldenEvents) used += GoldenTime(e["beginTime"]) != 0;
  for (const auto& e : goldenFaults) used += GoldenTime(e["beginTime"]) != 0;
  ASSERT_EQ(items.size(), used);
  // All begin on one day, so the sort keeps the stored order.
  for (std::size_t k = 0; k < goldenEvents.size(); ++k) {
    // The index k serves both sides, which needs every golden event to be in use and to stand
    // before the faults in the list.
    EXPECT_EQ(items[k].m_nKind, kEventKind);
    EXPECT_EQ(items[k].m_nBegin, GoldenTime(goldenEvents[k]["beginTime"]));
    EXPECT_EQ(items[k].m_nEnd, GoldenTime(goldenEvents[k]["endTime"]));
    EXPECT_EQ(items[k].m_nSimilarEvents, goldenEvents[k]["similarEventsNumber"].get<uint32_t>());
  }
  EXPECT_EQ(events->Items(EventList::Overspeed).size(),
            golden.value("overspeedingEvents", nlohmann::json::array()).size());

  // Speed: one session per run of consecutive minutes.
  const auto speedGolden = ReadJson(folder + "/008-DETAILED_SPEED_GEN1.golden.json")["speedBlocks"];
  const auto sessions = p.vu.BuildSpeedSessionList();
  ASSERT_NE(sessions, nullptr);
  std::size_t expected = 0;
  int64_t last = -1;
  uint32_t maximum = 0, sessionMax = 0;
  std::vector<uint32_t> maxima;
  for (const auto& b : speedGolden) {
    const int64_t t = GoldenTime(b["beginDate"]);
    // Works out the sessions independently from the golden blocks. The first block opens a run, as
    // does any block that does not start 60 seconds after the one before: starts of 600, 660 and
    // 780 give two runs, because 780 is not 720.
    if (last < 0 || t != last + 60) {
      // The maximum of a run is known only when the next run begins, so it is stored at that point
      // and then reset. The last run has no successor, and its maximum is added after the loop.
      if (last >= 0) maxima.push_back(sessionMax);
      ++expected;
      sessionMax = 0;
    }
    last = t;
    for (const auto& v : b["speedsKmh"]) sessionMax = std::max(sessionMax, v.get<uint32_t>());
    maximum = std::max(maximum, sessionMax);
  }
  maxima.push_back(sessionMax);
  ASSERT_EQ(sessions->GetSessionCount(), expected);
  for (std::size_t k = 0; k < expected; ++k) EXPECT_EQ(sessions->Sessions()[k].m_nMaxSpeed, maxima[k]);
}
