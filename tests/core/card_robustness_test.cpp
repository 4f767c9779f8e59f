// Card files cut short at every length and corrupted at random: the model
// must give a clean failure or a partial result and never read outside the
// bytes it was given. Run under the sanitizers (build-asan) these catch every
// stray read: each corrupted file sits in an allocation of exactly its
// length, and a truncated one has the bytes after its end poisoned.

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <filesystem>
#include <memory>
#include <random>

#include "core/esm_file.h"
#include "tests/support/card_elements.h"
#include "tests/support/sample_records.h"

namespace {

using namespace testsupport;

volatile uint64_t g_sink = 0;

// Everything a caller may ask of a model, parsed or not; returns a checksum
// so that nothing is optimised away.
uint64_t Exercise(const uint8_t* bytes, std::size_t n) {
  CESM_File model;
  uint64_t sum = static_cast<uint64_t>(model.Parse(bytes, n));
  std::string text, number;
  uint8_t nation = 0;
  CardHolderData holder;
  sum += model.GetHolderName(text, &number) + text.size() + number.size();
  sum += model.GetHolderData(holder) + holder.surname.size();
  sum += model.GetExpiryDate(text);
  sum += model.GetDrivingLicence(text, &nation, &number) + nation;
  CardVehicleUsed v;
  for (uint32_t i = 0; model.GetVehicleRecord(i, v); ++i) sum += v.firstUse + v.registration.size();
  sum += model.GetRegistrationAt(1577836800, 600, text);
  uint64_t first = 0, last = 0;
  sum += static_cast<uint64_t>(model.GetActivityPeriod(&text, &first, &last)) + first + last;
  if (const auto list = model.BuildDailyActivityList()) {
    for (const DailyActivityDay& day : list->Days())
      for (const ActivityItem& item : day.m_pItems) sum += item.m_nMinute + item.m_nActivity;
  }
  if (const auto list = model.BuildEventFaultList()) {
    for (const EventFaultItem& item : list->Items(EventList::EventsFaults))
      sum += item.m_nBegin + item.m_strText1.size();
  }
  return sum;
}

// The first n bytes of the file in an allocation of their own.
std::unique_ptr<uint8_t[]> ExactCopy(const std::vector<uint8_t>& file, std::size_t n) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[n == 0 ? 1 : n]);
  std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n), exact.get());
  return exact;
}

uint64_t ExerciseCopy(const std::vector<uint8_t>& file, std::size_t n) {
  return Exercise(ExactCopy(file, n).get(), n);
}

// The file in one allocation whose bytes from a given length on are made
// unreadable to the address sanitizer (a no-op elsewhere), so that a read
// past a truncated end is caught without copying the file for every length.
class TruncatedView {
 public:
  explicit TruncatedView(const Bytes& file) : m_size(file.size()), m_bytes(ExactCopy(file, file.size())) {}
  ~TruncatedView() { ASAN_UNPOISON_MEMORY_REGION(m_bytes.get(), m_size); }
  TruncatedView(const TruncatedView&) = delete;
  TruncatedView& operator=(const TruncatedView&) = delete;

  const uint8_t* Prefix(std::size_t n) {
    ASAN_UNPOISON_MEMORY_REGION(m_bytes.get(), m_size);
    ASAN_POISON_MEMORY_REGION(m_bytes.get() + n, m_size - n);
    return m_bytes.get();
  }

 private:
  std::size_t m_size;
  std::unique_ptr<uint8_t[]> m_bytes;
};

// Rounds of the file with 1 to maxFlips random bytes overwritten, each run
// through the whole model; returns how many of them still parsed.
int ExerciseCorrupted(const Bytes& file, uint32_t seed, int rounds, int maxFlips) {
  std::mt19937 random(seed);
  int parsed = 0;
  for (int round = 0; round < rounds; ++round) {
    Bytes bad = file;
    const int flips = 1 + static_cast<int>(random() % static_cast<uint32_t>(maxFlips));
    for (int i = 0; i < flips; ++i) bad[random() % bad.size()] = static_cast<uint8_t>(random());
    g_sink = g_sink + ExerciseCopy(bad, bad.size());
    CESM_File model;
    parsed += model.Parse(bad.data(), bad.size());
  }
  return parsed;
}

TEST(CardRobustness, SmallCardTruncatedAtEveryLength) {
  const Bytes file = SmallDriverCard();
  CESM_File whole;
  ASSERT_EQ(whole.Parse(file.data(), file.size()), 1) << whole.GetParseError();
  TruncatedView view(file);
  uint64_t sum = 0;
  for (std::size_t n = 0; n <= file.size(); ++n) sum += Exercise(view.Prefix(n), n);
  EXPECT_NE(sum, 0u);
}

TEST(CardRobustness, SmallCardRandomlyCorrupted) {
  EXPECT_GT(ExerciseCorrupted(SmallDriverCard(), 20260101, 10000, 8), 0)
      << "some corrupted files still parse";
}

TEST(CardRobustness, RandomBytes) {
  std::mt19937 random(7);
  uint64_t sum = 0;
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes(1000 + random() % 3000);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    if (round % 2) {  // a plausible start: EF Application Identification of a driver card
      const Bytes start = {0x05, 0x01, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x00};
      std::copy(start.begin(), start.end(), bytes.begin());
    }
    sum += ExerciseCopy(bytes, bytes.size());
  }
  g_sink = g_sink + sum;  // random bytes seldom parse: the test is that nothing goes astray
}

class SampleRobustness : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string folder = SampleFolder(GetParam());
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
    std::string error;
    std::vector<SampleRecord> records;
    ASSERT_TRUE(LoadWrappedCardSample(folder, records, m_file, &error)) << error;
  }
  Bytes m_file;
};

TEST_P(SampleRobustness, TruncatedAtEveryLength) {
  // Parsing alone at every length; the whole model at every 61st length and
  // around every element boundary, where a cut file may still parse.
  std::vector<bool> full(m_file.size() + 1, false);
  for (std::size_t n = 0; n <= m_file.size(); n += 61) full[n] = true;
  for (std::size_t at = 0; at + 5 <= m_file.size();) {
    for (std::size_t d = 0; d < 12 && at + d <= m_file.size(); ++d) full[at + d] = true;
    at += 5 + (std::size_t{m_file[at + 3]} << 8 | m_file[at + 4]);
  }
  TruncatedView view(m_file);
  uint64_t sum = 0;
  for (std::size_t n = 0; n <= m_file.size(); ++n) {
    if (full[n]) {
      sum += Exercise(view.Prefix(n), n);
    } else {
      CESM_File model;
      sum += static_cast<uint64_t>(model.Parse(view.Prefix(n), n));
    }
  }
  EXPECT_NE(sum, 0u);
}

TEST_P(SampleRobustness, RandomlyCorrupted) { ExerciseCorrupted(m_file, 99, 200, 16); }

INSTANTIATE_TEST_SUITE_P(Samples, SampleRobustness, ::testing::Values("card-gen1-a", "card-gen2-a"),
                         [](const auto& info) { return SampleTestName(info.param); });

}  // namespace
