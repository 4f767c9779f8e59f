// The anonymized sample cards, wrapped into whole card download files, read
// through the card model and compared with the outside decoder's golden files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/esm_file.h"
#include "tests/support/card_golden.h"
#include "tests/support/iso_time.h"
#include "tests/support/sample_records.h"

namespace {

using namespace testsupport;

// The order of the table has to follow the activity codes 0 to 3. A larger code has no entry and
// comes back as OTHER rather than being read past the end of the table.
const char* ActivityName(uint8_t code) {
  static const char* const kNames[] = {"BREAK", "AVAILABILITY", "WORK", "DRIVING"};
  return code < 4 ? kNames[code] : "OTHER";
}

class CardSampleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string folder = SampleFolder(GetParam());
    // A skip in SetUp keeps the test body from running, so a missing sample folder is not reported
    // as a failure.
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
    std::string error;
    ASSERT_TRUE(LoadWrappedCardSample(folder, m_records, m_file, &error)) << error;
    // The golden loader takes the sample records as input, so it has to come after the loader that
    // fills them.
    ASSERT_TRUE(LoadCardGolden(m_records, m_golden, &error)) << error;
    ASSERT_EQ(m_model.Parse(m_file.data(), m_file.size()), 1) << m_model.GetParseError();
  }

  std::vector<SampleRecord> m_records;
  CardGolden m_golden;
  // Members are destroyed in reverse order, so standing before m_model keeps the parsed bytes
  // alive until the model is gone.
  std::vector<uint8_t> m_file;
  CESM_File m_model;
};

TEST_P(CardSampleTest, HolderCardAndLicence) {
  CardHolderData holder;
  ASSERT_TRUE(m_model.GetHolderData(holder));
  EXPECT_EQ(holder.cardNumber, m_golden.cardNumber);
  EXPECT_EQ(holder.surname, m_golden.surname);
  EXPECT_EQ(holder.firstNames, m_golden.firstNames);
  EXPECT_EQ(IsoTime(holder.expiry).substr(0, 10), m_golden.expiry);
  EXPECT_EQ(holder.issuingNation, m_golden.issuingNation);
  char birth[48];
  std::snprintf(birth, sizeof birth, "%04u-%02u-%02u", holder.birthYear, holder.birthMonth, holder.birthDay);
  EXPECT_EQ(birth, m_golden.birthDate);

  std::string name, number;
  ASSERT_TRUE(m_model.GetHolderName(name, &number));
  EXPECT_EQ(name, m_golden.firstNames + " " + m_golden.surname);
  EXPECT_EQ(number, m_golden.cardNumber);

  std::string licence;
  uint8_t nation = 0;
  // The return value has to agree with whether the golden file has a licence; the outputs are
  // compared only when it has one.
  EXPECT_EQ(m_model.GetDrivingLicence(licence, &nation, nullptr), m_golden.licenceNumber.has_value());
  if (m_golden.licenceNumber) {
    EXPECT_EQ(licence, *m_golden.licenceNumber);
    EXPECT_EQ(nation, *m_golden.licenceNation);
  }
  EXPECT_EQ(m_model.m_nCardType, 1);
}

TEST_P(CardSampleTest, VehiclesUsed) {
  std::vector<CardVehicleUsed> used;
  CardVehicleUsed v;
  // The walk ends at the first index the model refuses. Entries with a first use of 0 are passed
  // over, so a position in `used` can differ from the record index.
  for (uint32_t i = 0; m_model.GetVehicleRecord(i, v); ++i)
    if (v.firstUse != 0) used.push_back(v);
  ASSERT_EQ(used.size(), m_golden.vehicles.size());
  for (std::size_t i = 0; i < used.size(); ++i) {
    const GoldenVehicle& g = m_golden.vehicles[i];
    EXPECT_EQ(used[i].registration, g.registration) << i;
    EXPECT_EQ(used[i].nation, g.nation) << i;
    EXPECT_EQ(IsoTime(used[i].firstUse), g.firstUse) << i;
    EXPECT_EQ(IsoTime(used[i].lastUse), g.lastUse) << i;
    EXPECT_EQ(used[i].odometerBegin, g.odometerBegin) << i;
    EXPECT_EQ(used[i].odometerEnd, g.odometerEnd) << i;
  }
  // The registration in use at noon of the first vehicle's day.
  std::string registration;
  const uint32_t firstUse = used.front().firstUse;
  // Dividing and multiplying by 86400 drops the time of day: 1577880000 (12:00) becomes 1577836800
  // (00:00). The check counts on the sample's first vehicle being the one in use at noon, so a new
  // sample has to meet that too.
  EXPECT_TRUE(m_model.GetRegistrationAt(firstUse / 86400 * 86400, 12 * 60, registration));
  EXPECT_EQ(registration, m_golden.vehicles.front().registration);
}

TEST_P(CardSampleTest, DaysAndActivities) {
  const auto list = m_model.BuildDailyActivityList();
  ASSERT_TRUE(list);
  // Stops the test on a different day count, because the loop below uses one index for both lists.
  ASSERT_EQ(list->GetDayCount(), m_golden.days.size());
  for (std::size_t d = 0; d < m_golden.days.size(); ++d) {
    const DailyActivityDay& day = *list->GetDayEntry(static_cast<int64_t>(d));
    const GoldenDay& g = m_golden.days[d];
    EXPECT_EQ(IsoTime(day.m_nDay).substr(0, 10), g.date);
    EXPECT_EQ(day.m_nDistance, static_cast<int32_t>(g.distance)) << g.date;
    EXPECT_EQ(day.m_nPresenceCounter, g.presenceCounter) << g.date;
    // The outside decoder leaves out change infos of value 0000 (break in the
    // driver slot, single, card inserted, from 00:00); the data dictionary
    // gives that value no special meaning and the model keeps it.
    std::vector<const ActivityItem*> items;
    for (const ActivityItem& item : day.m_pItems)
      if (!(item.m_nMinute == 0 && item.m_nActivity == 0 && item.m_nSlot == 0 && item.m_nCrew == 0 &&
            item.m_nCardStatus == 0))
        items.push_back(&item);
    // The samples' days run to 23:30 and then from 00:00 again: the model
    // takes each up to the change that goes back and marks it damaged.
    std::size_t taken = 1;
    while (taken < g.changes.size() && g.changes[taken].minute >= g.changes[taken - 1].minute) ++taken;
    // `taken` starts at 1, so a day without golden changes needs this line to get 0. With golden
    // minutes 480, 1410, 30 the loop stops at 2: two items are expected and the day is damaged.
    taken = std::min(taken, g.changes.size());
    EXPECT_EQ(day.IsDamaged(), taken < g.changes.size()) << g.date;
    ASSERT_EQ(items.size(), taken) << g.date;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->m_nMinute, g.changes[i].minute) << g.date << " #" << i;
      EXPECT_STREQ(ActivityName(items[i]->m_nActivity), g.changes[i].activity.c_str()) << g.date << " #" << i;
      EXPECT_EQ(items[i]->m_nSlot, g.changes[i].slot) << g.date << " #" << i;
      EXPECT_EQ(items[i]->m_nCrew != 0, g.changes[i].crew) << g.date << " #" << i;
      EXPECT_EQ(items[i]->m_nCardStatus == 0, g.changes[i].cardInserted) << g.date << " #" << i;
    }
  }
  uint64_t first = 0, last = 0;
  ASSERT_EQ(m_model.GetActivityPeriod(nullptr, &first, &last), 1);
  EXPECT_EQ(IsoTime(static_cast<uint32_t>(first)).substr(0, 10), m_golden.days.front().date);
  EXPECT_EQ(IsoTime(static_cast<uint32_t>(last)).substr(0, 10), m_golden.days.back().date);
}

TEST_P(CardSampleTest, EventsAndFaults) {
  const auto list = m_model.BuildEventFaultList();
  ASSERT_TRUE(list);
  // Multisets compare the records whatever their order, yet still count duplicates: a record
  // listed twice on one side and once on the other fails.
  std::multiset<std::string> events, faults, goldenEvents, goldenFaults;
  uint32_t previousDay = 0;
  for (const EventFaultItem& item : list->Items(EventList::EventsFaults)) {
    EXPECT_GE(item.m_nDay, previousDay) << "sorted by day";
    previousDay = item.m_nDay;
    // The key has to be built in the same form as the golden keys below: type, begin, end and
    // registration, parted by blanks.
    const std::string key = std::to_string(item.m_nType) + " " + IsoTime(item.m_nBegin) + " " +
                            IsoTime(item.m_nEnd) + " " + item.m_strText1;
    (item.m_nKind == kFaultKind ? faults : events).insert(key);
  }
  for (const auto& e : m_golden.events)
    goldenEvents.insert(std::to_string(e.type) + " " + e.begin + " " + e.end + " " + e.registration);
  for (const auto& f : m_golden.faults)
    goldenFaults.insert(std::to_string(f.type) + " " + f.begin + " " + f.end + " " + f.registration);
  EXPECT_EQ(events, goldenEvents);
  EXPECT_EQ(faults, goldenFaults);
}

TEST_P(CardSampleTest, GenerationOfTheFile) {
  // The expected generation comes from the sample records and not from the model, so the two are
  // found independently.
  const bool secondGeneration = FindSampleRecord(m_records, "EF_IDENTIFICATION", 2) != nullptr;
  EXPECT_EQ(m_model.m_nGeneration, secondGeneration ? 2 : 1);
  EXPECT_FALSE(m_model.m_bWrapped);
}

// GoogleTest wants test names of letters, digits and underscores, so the folder names with their
// dashes go through SampleTestName.
INSTANTIATE_TEST_SUITE_P(Samples, CardSampleTest, ::testing::Values("card-gen1-a", "card-gen2-a"),
                         [](const auto& info) { return SampleTestName(info.param); });

}  // namespace
