/*
 * Checks how a day's activity changes are merged with specific conditions, load records and
 * vehicle-unit card records, and how the days are found in a card's cyclic activity buffer. The
 * DailyActivityList tests hand byte arrays straight to AddDay and compare the resulting items in
 * order. The CardDailyActivity tests build a card file, parse it and let the model build the list,
 * so they cover the walk through the buffer as well as the merge. Record times are in seconds
 * since 1970, while items hold minutes of their day. Items link to card records inside the
 * caller's bytes, so those arrays have to outlive the use of the list.
 */
#include "core/daily_activity.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/esm_file.h"
#include "tests/support/card_elements.h"
#include "tests/support/card_file_builder.h"

namespace {

using namespace testsupport;

constexpr uint32_t kDay = 1577836800;  // 2020-01-01 00:00 UTC
constexpr uint32_t H = 3600;

// Writes two bytes for each word in the order given, without sorting, so a case can hold changes
// that go back in time.
Bytes Changes(const std::vector<uint16_t>& words) {
  Bytes b;
  for (uint16_t w : words) AppendU16(b, w);
  return b;
}

// Puts the parts end to end with nothing between them, which also lets a case add a cut-off record
// after whole ones.
Bytes Join(const std::vector<Bytes>& parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// A vehicle-unit card insertion record of the given generation.
Bytes CardRecord(int generation, uint8_t slot, uint32_t insertion, uint32_t withdrawal) {
  Bytes r(generation == 1 ? kCardRecordG1Size : kCardRecordG2Size, 0);
  // The three fields lie one byte further on in a generation 2 record: insertion at 95 instead of
  // 94, slot at 102 instead of 101, withdrawal at 103 instead of 102. The other bytes stay zero.
  const std::size_t shift = generation == 1 ? 0 : 1;
  SetU32(r, 94 + shift, insertion);
  r[101 + shift] = slot;
  SetU32(r, 102 + shift, withdrawal);
  return r;
}

// The fields that the merge tests compare for each item. Crew and card status are not among them;
// ChangeBitsAreDecoded covers those.
struct Expected {
  uint32_t minute;
  uint8_t activity;
  uint8_t condition;
  uint8_t slot;
};

void ExpectItems(const DailyActivityDay& day, const std::vector<Expected>& expected, const char* what) {
  // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test goes
  // on with its next check.
  ASSERT_EQ(day.m_pItems.size(), expected.size()) << what;
  EXPECT_EQ(day.m_nItems, expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(day.m_pItems[i].m_nMinute, expected[i].minute) << what << " #" << i;
    EXPECT_EQ(day.m_pItems[i].m_nActivity, expected[i].activity) << what << " #" << i;
    EXPECT_EQ(day.m_pItems[i].m_nCondition, expected[i].condition) << what << " #" << i;
    EXPECT_EQ(day.m_pItems[i].m_nSlot, expected[i].slot) << what << " #" << i;
  }
}

// The two kinds of added record follow different rules. A condition goes before the first change
// at or after its time and keeps the activity of the change before it. A load goes before the
// first change later than its time and takes the slot of that change. Both need a later change to
// be placed against; without one they are left out.
TEST(DailyActivityList, MergeCases) {
  struct Case {
    const char* what;
    Bytes changes, conditions, extras;
    std::vector<Expected> items;
  };
  const uint16_t work0 = ChangeInfo(kActivityWork, 0);
  // Each case lists its name, changes, conditions, extras and expected items. Record times are
  // seconds from kDay: 5 * H is 18000 seconds, which is minute 300, so it falls between the
  // changes at 0 and 480.
  const Case cases[] = {
      {"a ferry condition between work and driving takes the work change's bits",
       Changes({work0, ChangeInfo(kActivityDriving, 480)}),
       SpecificCondition(kDay + 5 * H, 3),
       {},
       {{0, kActivityWork, 0, 0}, {300, kActivityWork, 3, 0}, {480, kActivityDriving, 0, 0}}},
      {"a condition at 00:00 is never added",
       Changes({work0, ChangeInfo(kActivityDriving, 480)}),
       SpecificCondition(kDay, 1),
       {},
       {{0, kActivityWork, 0, 0}, {480, kActivityDriving, 0, 0}}},
      {"a condition at a change's time goes before the change",
       Changes({work0, ChangeInfo(kActivityDriving, 480)}),
       SpecificCondition(kDay + 8 * H, 1),
       {},
       {{0, kActivityWork, 0, 0}, {480, kActivityWork, 1, 0}, {480, kActivityDriving, 0, 0}}},
      {"a condition after the last change is not added",
       Changes({work0, ChangeInfo(kActivityDriving, 480)}),
       SpecificCondition(kDay + 20 * H, 1),
       {},
       {{0, kActivityWork, 0, 0}, {480, kActivityDriving, 0, 0}}},
      {"a condition of another day is not added",
       Changes({work0, ChangeInfo(kActivityDriving, 480)}),
       SpecificCondition(kDay + 86400 + 5 * H, 1),
       {},
       {{0, kActivityWork, 0, 0}, {480, kActivityDriving, 0, 0}}},
      {"condition type 0 is not added",
       Changes({work0, ChangeInfo(kActivityDriving, 480)}),
       SpecificCondition(kDay + 5 * H, 0),
       {},
       {{0, kActivityWork, 0, 0}, {480, kActivityDriving, 0, 0}}},
      {"with the co-driver slot first, no condition of the day is added",
       Changes({ChangeInfo(kActivityWork, 0, 1), ChangeInfo(kActivityDriving, 480)}),
       SpecificCondition(kDay + 5 * H, 3),
       {},
       {{0, kActivityWork, 0, 1}, {480, kActivityDriving, 0, 0}}},
      {"a load at 06:30 between changes at 06:00 and 07:00 takes the 07:00 change's bits",
       Changes({ChangeInfo(kActivityWork, 360), ChangeInfo(kActivityDriving, 420, 1)}),
       {},
       LoadUnloadRecord(kDay + 6 * H + 30 * 60, 1),
       {{360, kActivityWork, 0, 0}, {390, kActivityLoad, 0, 1}, {420, kActivityDriving, 0, 1}}},
      {"an extra at a change's time goes after it, with the next change",
       Changes({ChangeInfo(kActivityWork, 360), ChangeInfo(kActivityDriving, 420)}),
       {},
       LoadUnloadRecord(kDay + 6 * H, 2),
       {{360, kActivityWork, 0, 0}, {360, kActivityUnload, 0, 0}, {420, kActivityDriving, 0, 0}}},
      {"an extra after the last change is not added",
       Changes({ChangeInfo(kActivityWork, 360)}),
       {},
       LoadUnloadRecord(kDay + 8 * H, 3),
       {{360, kActivityWork, 0, 0}}},
      {"a partial record at the end of an array is ignored",
       Join({Changes({work0}), Bytes{0x18}}),
       Join({SpecificCondition(kDay + 60, 1), Bytes{1, 2}}),
       {},
       {{0, kActivityWork, 0, 0}}},
  };
  for (const Case& c : cases) {
    // A new list for each case, so that the day under test is at index 0.
    CDailyActivityList list;
    DailyActivityInput in;
    in.day = kDay;
    in.changeInfos = c.changes;
    in.conditions = c.conditions;
    in.extras = c.extras;
    list.AddDay(in);
    ASSERT_EQ(list.GetDayCount(), 1u) << c.what;
    ExpectItems(*list.GetDayEntry(0), c.items, c.what);
    // The counted number has to match the items held, so a record that the merge leaves out must
    // not be counted either.
    EXPECT_EQ(list.GetDayEntry(0)->m_nItemsCounted, c.items.size()) << c.what << ": nothing was dropped";
  }
}

TEST(DailyActivityList, ItemsCountedAndDayFields) {
  // Two change infos, a condition that is added and one that falls after the
  // last change: counted = 2 + the one added.
  const Bytes changes = Changes({ChangeInfo(kActivityWork, 0), ChangeInfo(kActivityDriving, 480)});
  const Bytes conditions = Join({SpecificCondition(kDay + 5 * H, 1), SpecificCondition(kDay + 20 * H, 2)});
  CDailyActivityList list;
  DailyActivityInput in;
  in.day = kDay;
  // AddDay takes the counter as a plain number and stores it unchanged; the BCD digits of a card
  // record are decoded before this point. The distance of -1 checks that the sign is kept.
  in.presenceCounter = 17;
  in.distance = -1;
  in.changeInfos = changes;
  in.conditions = conditions;
  list.AddDay(in);
  const DailyActivityDay& day = *list.GetDayEntry(0);
  EXPECT_EQ(day.m_nItemsCounted, 3u);
  EXPECT_EQ(day.m_nPresenceCounter, 17u);
  EXPECT_EQ(day.m_nDistance, -1);
  EXPECT_EQ(day.m_nDay, kDay);
}

TEST(DailyActivityList, ChangeBitsAreDecoded) {
  // Minute 1439 is the last of the day, and slot, crew and card status are all set, so a shift or
  // mask that takes in a neighbouring bit shows up in one of the checks below.
  const Bytes changes = Changes({ChangeInfo(kActivityAvailability, 1439, 1, 1, 1)});
  CDailyActivityList list;
  DailyActivityInput in;
  in.day = kDay;
  in.changeInfos = changes;
  list.AddDay(in);
  const ActivityItem& item = list.GetDayEntry(0)->m_pItems.at(0);
  EXPECT_EQ(item.m_nMinute, 1439u);
  EXPECT_EQ(item.m_nActivity, kActivityAvailability);
  EXPECT_EQ(item.m_nSlot, 1);
  EXPECT_EQ(item.m_nCrew, 1);
  EXPECT_EQ(item.m_nCardStatus, 1);
}

TEST(DailyActivityList, CardRecordsInForce) {
  // The changes are at 01:00 and 20:00 in the driver slot and at 10:00 in the co-driver slot. A
  // record in the driver slot can therefore match only the first and the third.
  const Bytes changes = Changes({ChangeInfo(kActivityWork, 60), ChangeInfo(kActivityDriving, 600, 1),
                                 ChangeInfo(kActivityBreak, 1200)});
  struct Case {
    const char* what;
    int generation;
    Bytes records;
    // index of the record each change links to, -1 for none
    int expected[3];
  };
  const uint32_t kNone = 0xFFFFFFFF;  // negative: no insertion / no withdrawal that day
  // A change gets a record when the slots agree and its minute lies from the insertion minute to
  // the withdrawal minute, both included. In the flooring case, insertion at 3659 seconds and
  // withdrawal at 3601 both become minute 60, so the change at 01:00 still matches although the
  // seconds are in reverse order.
  const Case cases[] = {
      {"withdrawal 0xFFFFFFFF covers the rest of the day",
       1,
       CardRecord(1, 0, kDay + 30 * 60, kNone),
       {0, -1, 0}},
      {"insertion 0xFFFFFFFF counts from the day's start",
       2,
       CardRecord(2, 0, kNone, kDay + 2 * H),
       {0, -1, -1}},
      {"the slot of the record must match the change's slot",
       1,
       Join({CardRecord(1, 1, kDay, kDay + 86399), CardRecord(1, 0, kDay, kDay + 86399)}),
       {1, 0, 1}},
      {"times are floored to the minute", 1, CardRecord(1, 0, kDay + 3659, kDay + 3601), {0, -1, -1}},
      {"the first record in array order wins",
       2,
       Join({CardRecord(2, 0, kDay, kDay + 86399), CardRecord(2, 0, kDay, kDay + 86399)}),
       {0, -1, 0}},
  };
  for (const Case& c : cases) {
    CDailyActivityList list;
    DailyActivityInput in;
    in.day = kDay;
    in.changeInfos = changes;
    (c.generation == 1 ? in.cardRecordsG1 : in.cardRecordsG2) = c.records;
    list.AddDay(in);
    const auto& items = list.GetDayEntry(0)->m_pItems;
    ASSERT_EQ(items.size(), 3u);
    const std::size_t size = c.generation == 1 ? kCardRecordG1Size : kCardRecordG2Size;
    for (int i = 0; i < 3; ++i) {
      // Compares addresses, not contents: the item has to point into the array that was passed in.
      // This also tells the two identical records of the last case apart. The index is turned into
      // a byte offset with the record size of that generation.
      const uint8_t* expected = c.expected[i] < 0 ? nullptr : c.records.data() + c.expected[i] * size;
      const uint8_t* got = c.generation == 1 ? items[i].m_pCardRecordG1 : items[i].m_pCardRecordG2;
      EXPECT_EQ(got, expected) << c.what << " #" << i;
      // The pointer for the other generation has to stay null, because the two record layouts
      // place their fields differently.
      EXPECT_EQ(c.generation == 1 ? items[i].m_pCardRecordG2 : items[i].m_pCardRecordG1, nullptr) << c.what;
    }
  }
}

TEST(DailyActivityList, RecordsOutOfTimeOrderKeepTheirStoredOrder) {
  // Files keep their records in time order; when one does not, the items of
  // a span between two changes come in the order the records are stored.
  const Bytes changes = Changes({ChangeInfo(kActivityWork, 0), ChangeInfo(kActivityWork, 360),
                                 ChangeInfo(kActivityDriving, 480), ChangeInfo(kActivityBreak, 1439)});
  const Bytes conditions =
      Join({SpecificCondition(kDay + 7 * H + 30 * 60, 2), SpecificCondition(kDay + 6 * H + 15 * 60, 1)});
  // The last extra lies in the day's last minutes, before the change at 23:59.
  const Bytes extras =
      Join({LoadUnloadRecord(kDay + 6 * H + 45 * 60, 2), LoadUnloadRecord(kDay + 6 * H + 30 * 60, 1),
            LoadUnloadRecord(kDay + 1435 * 60, 3)});
  // Within one span the conditions come first and the extras after them, each in stored order.
  // Between 360 and 480 that gives 450 and 375 from the conditions, then 405 and 390 from the
  // extras, so the minutes go back inside the span. The extra at 1435 waits for the span that ends
  // at 1439.
  const std::vector<Expected> expected = {
      {0, kActivityWork, 0, 0},      {360, kActivityWork, 0, 0},        {450, kActivityWork, 2, 0},
      {375, kActivityWork, 1, 0},    {405, kActivityUnload, 0, 0},      {390, kActivityLoad, 0, 0},
      {480, kActivityDriving, 0, 0}, {1435, kActivityLoadUnload, 0, 0}, {1439, kActivityBreak, 0, 0}};
  // The same records read once for many days give the same day.
  const DailyRecordIndex shared(conditions, extras);
  // Runs the day twice, once with the raw arrays and once with the shared index. Only one of the
  // two sources is set in each run, and the items have to be the same.
  for (const bool useIndex : {false, true}) {
    CDailyActivityList list;
    DailyActivityInput in;
    in.day = kDay;
    in.changeInfos = changes;
    if (useIndex) {
      in.records = &shared;
    } else {
      in.conditions = conditions;
      in.extras = extras;
    }
    list.AddDay(in);
    ExpectItems(*list.GetDayEntry(0), expected, useIndex ? "records read once" : "records of the day");
  }
}

TEST(DailyActivityList, CardRecordInForceAsTheSlotsTakeTurns) {
  // A: 10:00-12:00 and B: 08:00-18:00 in the driver slot, C: 13:00-14:00 in
  // the co-driver slot. The first record in array order wins, whatever the
  // record found for the change before; a vehicle unit's day lists the
  // driver's changes, then the co-driver's from earlier times again.
  const Bytes records =
      Join({CardRecord(1, 0, kDay + 10 * H, kDay + 12 * H), CardRecord(1, 0, kDay + 8 * H, kDay + 18 * H),
            CardRecord(1, 1, kDay + 13 * H, kDay + 14 * H)});
  struct Step {
    uint16_t minute;
    uint8_t slot;
    int record;  // -1 for none
  };
  // Both ends of a record's time count. At 12:00 A is still in force and wins over B; one minute
  // later only B covers the time. At 19:00 B has ended too. The co-driver's changes then start
  // again at 12:00, where C is not yet in force; it covers 13:00 and 14:00 but not 14:01.
  const Step steps[] = {{7 * 60, 0, -1}, {9 * 60, 0, 1},      {9 * 60 + 59, 0, 1}, {10 * 60 + 30, 0, 0},
                        {11 * 60, 0, 0}, {12 * 60, 0, 0},     {12 * 60 + 1, 0, 1}, {13 * 60, 0, 1},
                        {17 * 60, 0, 1}, {19 * 60, 0, -1},    {12 * 60, 1, -1},    {13 * 60, 1, 2},
                        {14 * 60, 1, 2}, {14 * 60 + 1, 1, -1}};
  std::vector<uint16_t> words;
  for (const Step& step : steps) words.push_back(ChangeInfo(kActivityWork, step.minute, step.slot));
  const Bytes changes = Changes(words);
  // Without extras, then with a load at 09:30: it falls between the second
  // and third changes, and the changes after it are added without merging,
  // each still with its record.
  const Bytes load = LoadUnloadRecord(kDay + 9 * H + 30 * 60, 1);
  for (const bool withLoad : {false, true}) {
    CDailyActivityList list;
    DailyActivityInput in;
    in.day = kDay;
    in.changeInfos = changes;
    in.cardRecordsG1 = records;
    // Lets the co-driver's changes start at 12:00 after the driver's last one at 19:00. Read as a
    // single run, the step back would end the record there and mark the day as damaged.
    in.slotsApart = true;
    if (withLoad) in.extras = load;
    list.AddDay(in);
    EXPECT_FALSE(list.GetDayEntry(0)->IsDamaged());
    const auto& items = list.GetDayEntry(0)->m_pItems;
    ASSERT_EQ(items.size(), std::size(steps) + (withLoad ? 1 : 0)) << withLoad;
    // `at` walks the items while `i` walks the steps. They are equal until the load is passed, and
    // from then on `at` is one ahead.
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i, ++at) {
      // The load at minute 570 lies between the changes at 540 and 599, so it stands before step
      // 2. It carries no card record of its own, though B is in force at that time.
      if (withLoad && i == 2) {
        EXPECT_EQ(items[at].m_nMinute, 9u * 60 + 30) << "load before change " << i;
        EXPECT_EQ(items[at].m_pCardRecordG1, nullptr) << "load before change " << i;
        ++at;
      }
      const uint8_t* expected =
          steps[i].record < 0 ? nullptr : records.data() + steps[i].record * kCardRecordG1Size;
      EXPECT_EQ(items[at].m_nMinute, steps[i].minute) << "change " << i << ", load " << withLoad;
      EXPECT_EQ(items[at].m_pCardRecordG1, expected)
          << "change " << i << " at minute " << steps[i].minute << ", load " << withLoad;
    }
  }
}

// A day never holds more than its 24 hours: a record whose changes go back
// in time (or name a minute past the day) is taken up to the change before,
// and the day is marked as damaged with the number of changes left out. A
// card's changes of both slots make one run; a vehicle unit lists each
// slot's run on its own, and only the run that goes back is cut.
TEST(DailyActivityList, ChangesGoingBackEndTheRecord) {
  // `slotsApart` chooses between one run for both slots and a run for each slot. `items` is what
  // remains without any condition, and `dropped` is the number of changes left out.
  struct Case {
    const char* what;
    bool slotsApart;
    std::vector<uint16_t> changes;
    std::vector<Expected> items;
    uint32_t dropped;
  };
  // A change that goes back takes the rest of its run with it. In the first case 00:30 is left out
  // together with the 00:00 before it, which makes 2. In the last case the driver's 00:00 and
  // 00:30 are left out, while the co-driver's change at 150 belongs to another run and stays.
  // Minute 1440 is the first one past the day.
  const Case cases[] = {
      {"23:30 then 00:00 on a card: the record ends at 23:30",
       false,
       {ChangeInfo(kActivityBreak, 0), ChangeInfo(kActivityDriving, 480), ChangeInfo(kActivityWork, 1410),
        ChangeInfo(kActivityBreak, 0), ChangeInfo(kActivityDriving, 30)},
       {{0, kActivityBreak, 0, 0}, {480, kActivityDriving, 0, 0}, {1410, kActivityWork, 0, 0}},
       2},
      {"two changes at one minute are sound",
       false,
       {ChangeInfo(kActivityBreak, 0), ChangeInfo(kActivityDriving, 480), ChangeInfo(kActivityWork, 480)},
       {{0, kActivityBreak, 0, 0}, {480, kActivityDriving, 0, 0}, {480, kActivityWork, 0, 0}},
       0},
      {"a minute past the day (24:00 and later) ends the record",
       false,
       {ChangeInfo(kActivityBreak, 0), ChangeInfo(kActivityWork, 1439), ChangeInfo(kActivityDriving, 1440)},
       {{0, kActivityBreak, 0, 0}, {1439, kActivityWork, 0, 0}},
       1},
      {"a card going back in the other slot ends the record too",
       false,
       {ChangeInfo(kActivityWork, 480), ChangeInfo(kActivityDriving, 600, 1), ChangeInfo(kActivityWork, 540)},
       {{480, kActivityWork, 0, 0}, {600, kActivityDriving, 0, 1}},
       1},
      {"a unit's co-driver run after the driver's is sound",
       true,
       {ChangeInfo(kActivityBreak, 0), ChangeInfo(kActivityWork, 1410), ChangeInfo(kActivityBreak, 0, 1),
        ChangeInfo(kActivityAvailability, 150, 1)},
       {{0, kActivityBreak, 0, 0},
        {1410, kActivityWork, 0, 0},
        {0, kActivityBreak, 0, 1},
        {150, kActivityAvailability, 0, 1}},
       0},
      {"a unit's driver run going back is cut; its co-driver run stays",
       true,
       {ChangeInfo(kActivityBreak, 0), ChangeInfo(kActivityWork, 1410), ChangeInfo(kActivityBreak, 0),
        ChangeInfo(kActivityWork, 30), ChangeInfo(kActivityAvailability, 150, 1)},
       {{0, kActivityBreak, 0, 0}, {1410, kActivityWork, 0, 0}, {150, kActivityAvailability, 0, 1}},
       2},
  };
  for (const Case& c : cases) {
    // With a condition at 05:00, so that the merge runs too: it is added
    // once, where the first run passes it.
    const Bytes changes = Changes(c.changes);
    for (const bool withCondition : {false, true}) {
      const Bytes conditions = withCondition ? SpecificCondition(kDay + 5 * H, 3) : Bytes{};
      CDailyActivityList list;
      DailyActivityInput in;
      in.day = kDay;
      in.changeInfos = changes;
      in.conditions = conditions;
      in.slotsApart = c.slotsApart;
      list.AddDay(in);
      const DailyActivityDay& day = *list.GetDayEntry(0);
      EXPECT_EQ(day.m_nChangesDropped, c.dropped) << c.what;
      EXPECT_EQ(day.IsDamaged(), c.dropped > 0) << c.what;
      // The condition goes before the first driver-slot change at or after
      // it, with the bits of the change before that one.
      std::vector<Expected> items = c.items;
      // Works out where the condition at minute 300 belongs. For changes at 0, 480 and 1410 it
      // goes to index 1 with the activity of the change at 0. When the first change is already
      // later, as with 480 in the fourth case, there is none before it and the condition takes
      // that change's own activity. The loop ends at the first co-driver item.
      for (std::size_t j = 0; withCondition && j < items.size() && items[j].slot == 0; ++j) {
        if (items[j].minute < 300) continue;
        const uint8_t activity = items[j == 0 ? 0 : j - 1].activity;
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(j), Expected{300, activity, 3, 0});
        // The condition is added once, and the insertion has shifted the later items, so the
        // search must not go on.
        break;
      }
      ExpectItems(day, items, c.what);
    }
    // The separate count of taken changes has to agree with what AddDay kept, so that both follow
    // the same rule on where a run ends. Conditions play no part in it.
    EXPECT_EQ(TakenActivityChanges(changes, c.slotsApart), c.changes.size() - c.dropped) << c.what;
  }
}

TEST(DailyActivityList, FullDayWithAllConditions) {
  Bytes changes;
  // One change for every minute of the day, going through the four activities in turn.
  for (uint16_t m = 0; m < 1440; ++m) AppendU16(changes, ChangeInfo(static_cast<uint8_t>(m % 4), m));
  Bytes conditions;
  for (int i = 0; i < 56; ++i) {
    // The conditions are 25 minutes apart, from minute 1 to minute 1376 (60 + 55 * 1500 = 82560
    // seconds). None falls at 00:00 or after the last change at 1439, where it would be left out.
    const Bytes c = SpecificCondition(kDay + 60 + static_cast<uint32_t>(i) * 1500, 1);
    conditions.insert(conditions.end(), c.begin(), c.end());
  }
  CDailyActivityList list;
  DailyActivityInput in;
  in.day = kDay;
  in.changeInfos = changes;
  in.conditions = conditions;
  list.AddDay(in);
  const DailyActivityDay& day = *list.GetDayEntry(0);
  EXPECT_EQ(day.m_nItems, 1440u + 56u) << "every change and every condition of the day";
  EXPECT_EQ(day.m_nItemsCounted, 1440u + 56u);
  // Equal minutes are allowed, because each condition shares its minute with a change.
  for (std::size_t i = 1; i < day.m_pItems.size(); ++i)
    EXPECT_LE(day.m_pItems[i - 1].m_nMinute, day.m_pItems[i].m_nMinute) << i;
}

TEST(DailyActivityList, DayIndexAndSelection) {
  CDailyActivityList list;
  // Days without changes are still added, so the index and selection checks need no records.
  for (uint32_t d = 0; d < 3; ++d) {
    DailyActivityInput in;
    in.day = kDay + d * 86400;
    list.AddDay(in);
  }
  // An index outside the list gives 0 instead of a day, on either side of the range.
  EXPECT_EQ(list.GetDay(-1), 0u);
  EXPECT_EQ(list.GetDay(3), 0u);
  EXPECT_EQ(list.GetDay(2), kDay + 2 * 86400);
  EXPECT_FALSE(list.SelectDay(3)) << "an index out of range changes nothing";
  EXPECT_FALSE(list.SelectDay(-1));
  EXPECT_TRUE(list.SelectDay(1));
  EXPECT_EQ(list.GetDayEntry(1)->m_bSelected, 1u);
  EXPECT_EQ(list.GetDayEntry(0)->m_bSelected, 0u);
  list.ClearSelection();
  EXPECT_EQ(list.GetDayEntry(1)->m_bSelected, 0u);
  list.Free();
  EXPECT_EQ(list.GetDayCount(), 0u);
}

// ---- the card builder ------------------------------------------------------

Bytes CardWithActivity(const Bytes& activity, uint16_t structureLength, uint8_t cardType = 1) {
  CardFileBuilder b;
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 1, structureLength, 2, 112, cardType))
      .Add(0x0504, kG1Data, activity);
  return b.PadTo(1000).Bytes();
}

std::vector<uint32_t> DaysOf(const CESM_File& model) {
  std::vector<uint32_t> days;
  const auto list = model.BuildDailyActivityList();
  // The marker keeps a missing list apart from an empty one: the first gives {0xDEAD}, the second
  // an empty vector.
  if (!list) return {0xDEAD};
  for (const auto& d : list->Days()) days.push_back(d.m_nDay);
  return days;
}

TEST(CardDailyActivity, CyclicBufferCases) {
  // A record is a 12-byte header and two bytes for each change, so r1 and r3 take 14 bytes and r2
  // takes 16. The offsets in the cases below rest on these sizes.
  const Bytes r1 = DailyRecord(kDay, 1, 10, {ChangeInfo(kActivityWork, 0)});
  const Bytes r2 =
      DailyRecord(kDay + 86400, 2, 20, {ChangeInfo(kActivityDriving, 0), ChangeInfo(kActivityBreak, 60)});
  const Bytes r3 = DailyRecord(kDay + 2 * 86400, 3, 30, {ChangeInfo(kActivityWork, 0)});
  const uint16_t S = 100;
  // Overwrites the record's own length at bytes 2 and 3 while its real bytes stay the same. The
  // record is taken by value, so r2 can be used again unchanged.
  auto withLength = [](Bytes record, uint16_t length) {
    SetU16(record, 2, length);
    return record;
  };
  Bytes truncatedElement = DriverActivityData(S, {r1, r2});
  // The first 4 bytes hold the two pointers. After them come the 14 bytes of r1 and only 6 of the
  // 16 bytes of r2.
  truncatedElement.resize(4 + r1.size() + 6);  // the element ends inside the second record

  struct Case {
    const char* what;
    Bytes activity;
    uint16_t structureLength;
    std::vector<uint32_t> days;  // {0xDEAD} for no list
  };
  // A length of 11 is one less than the header, and a length of 0 would keep the walk on the same
  // spot. A length of 90 from byte 14 reaches 104, past the 100 bytes of the structure. With the
  // oldest record at 90, r1 has 10 bytes at the end of the buffer and its other 4 at the start.
  const Case cases[] = {
      {"two days", DriverActivityData(S, {r1, r2}), S, {kDay, kDay + 86400}},
      {"oldest record 10 bytes before the end: the buffer's last bytes come first",
       DriverActivityData(S, {r1, r2, r3}, S - 10),
       S,
       {kDay, kDay + 86400, kDay + 2 * 86400}},
      {"newest pointer stops the walk",
       [&] {
         Bytes a = DriverActivityData(S, {r1, r2, r3});
         // Pointers count from the first byte after the 4-byte pointer header. The value 14 is
         // where r2 starts, so r3 is not listed although its bytes are sound.
         SetU16(a, 2, static_cast<uint32_t>(r1.size()));  // newest = second record
         return a;
       }(),
       S,
       {kDay, kDay + 86400}},
      {"a record of length 0 ends the list", DriverActivityData(S, {r1, withLength(r2, 0), r3}), S, {kDay}},
      {"a record of length 11 ends the list", DriverActivityData(S, {r1, withLength(r2, 11), r3}), S, {kDay}},
      {"a record running past the structure ends the list",
       DriverActivityData(S, {r1, withLength(r2, 90)}),
       S,
       {kDay}},
      {"an empty card gives an empty list", DriverActivityData(S, {}), S, {}},
      {"oldest pointer outside the structure",
       [&] {
         Bytes a = DriverActivityData(S, {r1});
         // The offsets of the structure run from 0 to 99, so 100 is the first value outside it.
         SetU16(a, 0, S);
         return a;
       }(),
       S,
       {0xDEAD}},
      {"newest pointer outside the structure",
       [&] {
         Bytes a = DriverActivityData(S, {r1});
         SetU16(a, 2, 0xFFFF);
         return a;
       }(),
       S,
       {0xDEAD}},
      {"structure length 0", DriverActivityData(S, {r1}), 0, {0xDEAD}},
      {"element shorter than the structure: the records it holds", truncatedElement, S, {kDay}},
      {"a wrapped buffer whose element ends after the oldest record: the records before the gap",
       [&] {
         Bytes a = DriverActivityData(S, {r1, r2, r3}, 30);
         // From offset 30, r1 fills bytes 30 to 43, r2 fills 44 to 59 and r3 would fill 60 to 73.
         // With 62 buffer bytes left, only the first two are whole.
         a.resize(4 + 62);  // r3 (from byte 60) reaches past the element's end
         return a;
       }(),
       S,
       {kDay, kDay + 86400}},
      {"a wrapped buffer whose element ends before the oldest record: nothing",
       [&] {
         Bytes a = DriverActivityData(S, {r1, r2, r3}, 90);
         // Only 80 buffer bytes remain, so the oldest record at 90 is not there to start from. The
         // pointers still lie inside the structure, so the result is an empty list and not a
         // missing one.
         a.resize(4 + 80);
         return a;
       }(),
       S,
       {}},
  };
  for (const Case& c : cases) {
    const Bytes file = CardWithActivity(c.activity, c.structureLength);
    CESM_File model;
    ASSERT_EQ(model.Parse(file.data(), file.size()), 1) << c.what;
    EXPECT_EQ(DaysOf(model), c.days) << c.what;
  }
}

// The items of every day, field by field, for comparing two lists.
std::vector<std::vector<uint32_t>> ItemsOf(const CDailyActivityList& list) {
  std::vector<std::vector<uint32_t>> days;
  for (const DailyActivityDay& d : list.Days()) {
    // The signed distance is cast so that it fits the vector; a negative one wraps, but equal
    // values stay equal. The card record pointers are left out, since they depend on where the
    // caller's bytes lie.
    std::vector<uint32_t> fields{d.m_nDay, d.m_nPresenceCounter, static_cast<uint32_t>(d.m_nDistance),
                                 d.m_nItems};
    for (const ActivityItem& item : d.m_pItems)
      fields.insert(fields.end(), {item.m_nMinute, item.m_nActivity, item.m_nCardStatus, item.m_nCrew,
                                   item.m_nSlot, item.m_nCondition});
    days.push_back(std::move(fields));
  }
  return days;
}

TEST(CardDailyActivity, RecordCutByTheEndOfTheBufferReadsAsAWhole) {
  // The oldest record starts `k` bytes before the end of the buffer and goes
  // on at its start: cut in its header, between two changes, inside a
  // change, or not at all.
  const Bytes r1 = DailyRecord(kDay, 7, 10,
                               {ChangeInfo(kActivityWork, 0), ChangeInfo(kActivityDriving, 61, 1),
                                ChangeInfo(kActivityBreak, 0x7FF), ChangeInfo(kActivityAvailability, 1000)});
  const Bytes r2 =
      DailyRecord(kDay + 86400, 8, 20, {ChangeInfo(kActivityDriving, 5), ChangeInfo(kActivityWork, 600)});
  const uint16_t S = 100;
  // The same records with the oldest at offset 0 serve as the reference. ItemsOf copies the values
  // out, so the file and the model can go when the lambda returns.
  const auto expected = [&] {
    const Bytes file = CardWithActivity(DriverActivityData(S, {r1, r2}), S);
    CESM_File model;
    EXPECT_EQ(model.Parse(file.data(), file.size()), 1);
    return ItemsOf(*model.BuildDailyActivityList());
  }();
  // Without this, two lists that both came out empty would agree and the comparison below would
  // prove nothing.
  ASSERT_EQ(expected.size(), 2u);
  // A cut after 3 bytes splits the header, 12 falls right behind it and 14 behind the first
  // change. The cuts at 15 and 19 split the second and the fourth change, and at 20 the whole
  // record lies at the end of the buffer.
  for (uint16_t k : {3, 12, 14, 15, 19, 20}) {
    const Bytes file = CardWithActivity(DriverActivityData(S, {r1, r2}, static_cast<uint16_t>(S - k)), S);
    CESM_File model;
    ASSERT_EQ(model.Parse(file.data(), file.size()), 1) << k;
    const auto list = model.BuildDailyActivityList();
    ASSERT_TRUE(list) << k;
    EXPECT_EQ(ItemsOf(*list), expected) << "oldest record cut " << k << " bytes before the end";
  }
}

TEST(DailyActivityList, CopyHoldsItsOwnItems) {
  // Held by pointer so that the source can be destroyed before the copies are looked at.
  auto original = std::make_unique<CDailyActivityList>();
  for (uint32_t d = 0; d < 40; ++d) {
    const Bytes changes =
        Changes({ChangeInfo(kActivityWork, static_cast<uint16_t>(d)), ChangeInfo(kActivityDriving, 900)});
    DailyActivityInput in;
    in.day = kDay + d * 86400;
    in.changeInfos = changes;
    original->AddDay(in);
  }
  const auto expected = ItemsOf(*original);
  CDailyActivityList copy(*original);
  CDailyActivityList assigned;
  assigned = *original;
  CDailyActivityList moved(std::move(*original));
  EXPECT_EQ(ItemsOf(moved), expected) << "a moved list keeps its items";
  // The source is destroyed and the moved list is freed before the copies are read. A copy that
  // still shared storage with either of them would show it in the checks that follow.
  original.reset();
  moved.Free();
  EXPECT_EQ(ItemsOf(copy), expected);
  EXPECT_EQ(ItemsOf(assigned), expected);
  EXPECT_EQ(copy.GetDayEntry(39)->m_pItems.front().m_nMinute, 39u);
}

TEST(CardDailyActivity, DayFieldsFromTheRecord) {
  const Bytes r =
      DailyRecord(kDay + 12345, 1234, 567, {ChangeInfo(kActivityWork, 0), ChangeInfo(kActivityDriving, 75)});
  const Bytes file = CardWithActivity(DriverActivityData(200, {r}), 200);
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
  const auto list = model.BuildDailyActivityList();
  ASSERT_TRUE(list);
  const DailyActivityDay& day = *list->GetDayEntry(0);
  EXPECT_EQ(day.m_nDay, kDay) << "the record date floored to midnight";
  EXPECT_EQ(day.m_nPresenceCounter, 1234u) << "BCD";
  EXPECT_EQ(day.m_nDistance, 567);
  EXPECT_EQ(day.m_nItems, 2u);
}

TEST(CardDailyActivity, ConditionsAndLoadsFromTheCard) {
  // Goes through the parser with conditions and loads stored in their own card elements. The
  // placing is that of MergeCases: the end of the ferry at 09:00 keeps the driving activity that
  // began at 08:00.
  const Bytes file = SmallDriverCard();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1) << model.GetParseError();
  const auto list = model.BuildDailyActivityList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetDayCount(), 2u);
  // Day 1: work 00:00, ferry 05:00, driving 08:00, end of ferry 09:00, break 10:00.
  ExpectItems(*list->GetDayEntry(0),
              {{0, kActivityWork, 0, 0},
               {300, kActivityWork, 3, 0},
               {480, kActivityDriving, 0, 0},
               {540, kActivityDriving, 4, 0},
               {600, kActivityBreak, 0, 0}},
              "day 1");
  // Day 2: the load at 06:30 before the 07:00 work change.
  ExpectItems(*list->GetDayEntry(1),
              {{0, kActivityWork, 0, 0},
               {360, kActivityDriving, 0, 0},
               {390, kActivityLoad, 0, 0},
               {420, kActivityWork, 0, 0},
               {900, kActivityBreak, 0, 0}},
              "day 2");
}

TEST(CardDailyActivity, ShortSpecificConditionsElement) {
  // One 5-byte condition record: read as one record, not as 56.
  CardFileBuilder b;
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 100, 2))
      .Add(0x0504, kG1Data,
           DriverActivityData(
               100,
               {DailyRecord(kDay, 1, 1, {ChangeInfo(kActivityWork, 0), ChangeInfo(kActivityBreak, 600)})}))
      .Add(0x0522, kG1Data, SpecificCondition(kDay + H, 1));
  // Begins with a well-formed condition at 02:00. A read past the end of the one-record element
  // could turn it into an extra item before the change at 600.
  b.Add(0x0002, kG1Data, Join({SpecificCondition(kDay + 2 * H, 2), Bytes(1000, 0)}));
  const Bytes file = b.Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
  const auto list = model.BuildDailyActivityList();
  ASSERT_TRUE(list);
  ExpectItems(*list->GetDayEntry(0),
              {{0, kActivityWork, 0, 0}, {60, kActivityWork, 1, 0}, {600, kActivityBreak, 0, 0}},
              "the condition in the next element is not read");
}

TEST(CardDailyActivity, LoadCountGivenAfterAnEmptyLoadElement) {
  // EF Load Unload Operations is checked against the count known when it is
  // read; a count given later must not make the builder read past it.
  CardFileBuilder b;
  // The order of the elements is the point of the test: the empty load element comes first, then
  // the count of 50, then an element holding a well-formed load at 01:00. That load would fit
  // between the changes at 0 and 600, so reading it would make three items.
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 100, 2))
      .Add(0x0504, kG1Data,
           DriverActivityData(
               100,
               {DailyRecord(kDay, 1, 1, {ChangeInfo(kActivityWork, 0), ChangeInfo(kActivityBreak, 600)})}))
      .Add(0x0529, kG2Data, Bytes{})
      .Add(0x0525, kG2Data, ApplicationIdentificationV2(0, 50, 0))
      .Add(0x0002, kG1Data, Join({Bytes{0, 0}, LoadUnloadRecord(kDay + H, 1), Bytes(1000, 0)}));
  const Bytes file = b.Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1) << model.GetParseError();
  const auto list = model.BuildDailyActivityList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetDayEntry(0)->m_nItems, 2u) << "no load item read from the next element";
}

TEST(CardDailyActivity, ActivityPeriod) {
  const Bytes r1 = DailyRecord(kDay, 1, 10, {ChangeInfo(kActivityWork, 0)});
  // Two days without records lie between the two, so the period has to come from the dates of the
  // first and last record and not from the number of days.
  const Bytes r2 = DailyRecord(kDay + 3 * 86400, 2, 20, {ChangeInfo(kActivityWork, 0)});
  {
    const Bytes file = CardWithActivity(DriverActivityData(100, {r1, r2}), 100);
    CESM_File model;
    ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
    std::string text;
    uint64_t first = 0, last = 0;
    EXPECT_EQ(model.GetActivityPeriod(&text, &first, &last), 1);
    EXPECT_EQ(first, kDay);
    EXPECT_EQ(last, kDay + 3 * 86400);
    EXPECT_EQ(text, FormatDateText(kDay) + " - " + FormatDateText(kDay + 3 * 86400));
  }
  {
    const Bytes file = CardWithActivity(DriverActivityData(100, {}), 100);
    CESM_File model;
    ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
    std::string text;
    // A start value other than 0 shows whether the call writes to it. For an empty list it returns
    // 0 and gives a text, but leaves the time as it was; the last argument shows that an output
    // may be null.
    uint64_t first = 7;
    EXPECT_EQ(model.GetActivityPeriod(&text, &first, nullptr), 0);
    EXPECT_EQ(text, "No activities");
    EXPECT_EQ(first, 7u);
  }
  {
    // With this card type no list is built at all, which differs from the empty list above: there
    // the text is replaced, here it is not.
    const Bytes file = CardWithActivity(DriverActivityData(100, {r1}), 100, 3);  // a control card
    CESM_File model;
    ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
    std::string text = "unchanged";
    EXPECT_EQ(model.GetActivityPeriod(&text, nullptr, nullptr), 0);
    EXPECT_EQ(text, "unchanged") << "no list: the outputs stay as they were";
  }
}

}  // namespace
