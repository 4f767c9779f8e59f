/*
 * Checks how the age of a stored file becomes a green, amber or red reminder. The first test hands
 * GetReminderLevel hand-made records and a fixed time, changing one setting per row. The second
 * imports real file bytes through the store, rebuilds its index and reads the levels of the
 * resulting records against the current clock.
 */
#include "store/reminders.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;

// FILETIME counts steps of 100 ns: 86400 seconds times 10,000,000.
constexpr uint64_t kDayTicks = 864000000000ull;

using ReminderTest = StoreTest;

TEST_F(ReminderTest, LevelsByAge) {
  const uint64_t now = static_cast<uint64_t>(TimeRealToFileTime(1750000000));
  struct Case {
    const char* comment;
    bool vu;
    double ageDays;
    const char* key;  // a setting to change first, or null
    const char* value;
    int level;
  };
  const Case cases[] = {
      {"card, 20 days", false, 20, nullptr, nullptr, kReminderGreen},
      {"card, exactly 21 days is not older", false, 21, nullptr, nullptr, kReminderGreen},
      {"card, 22 days", false, 22, nullptr, nullptr, kReminderAmber},
      {"card, 28.5 days", false, 28.5, nullptr, nullptr, kReminderRed},
      {"card, 29 days", false, 29, nullptr, nullptr, kReminderRed},
      {"card, 29 days with amber at 30", false, 29, "AmberTime-CARD", "30", kReminderGreen},
      {"card, red below amber: red at once", false, 22, "RedTime-CARD", "5", kReminderRed},
      {"vehicle unit, 78 days", true, 78, nullptr, nullptr, kReminderGreen},
      {"vehicle unit, 80 days", true, 80, nullptr, nullptr, kReminderAmber},
      {"vehicle unit, 100 days", true, 100, nullptr, nullptr, kReminderRed},
      {"vehicle unit, 100 days with red at 120", true, 100, "RedTime-vU", "120", kReminderAmber},
      {"a file from the future", false, -3, nullptr, nullptr, kReminderGreen},
  };
  for (const Case& c : cases) {
    // Clears what the row before wrote, so that a row without a key sees the default limits.
    platform::ini::DeleteSection("SETTINGS", g_SettingsFile);
    if (c.key) platform::ini::WriteString("SETTINGS", c.key, c.value, g_SettingsFile);
    // Signed arithmetic, because an age of -3 days puts the time three days after now.
    const auto when = static_cast<int64_t>(now) - static_cast<int64_t>(c.ageDays * kDayTicks);
    StoredFileRecord r;
    if (c.vu) {
      r.m_nType = kStoredTypeVehicleUnit;
      // Download times are in seconds, unlike the write times in ticks, so the age is scaled by
      // 86400 here.
      r.m_tDownload = 1750000000 - static_cast<int64_t>(c.ageDays * 86400);
      r.m_ftLastWrite = now;  // copied into the store today: does not count
    } else {
      r.m_nType = 1;
      r.m_ftLastWrite = static_cast<uint64_t>(when);
      r.m_tDownload = 1750000000;  // never read for cards
    }
    EXPECT_EQ(GetReminderLevel(r, now), c.level) << c.comment;
  }
}

// A vehicle-unit download of 100 days ago imported today is red; a card file
// written today is green.
TEST_F(ReminderTest, StoredFilesCountFromTheirOwnTimes) {
  VuSpec old;
  // Taken from the running clock, since the levels below are asked for without a time.
  old.currentTime = static_cast<uint32_t>(std::time(nullptr)) - 100 * 86400;
  old.day = old.currentTime / 86400 * 86400;
  ASSERT_EQ(m_store.AddFile(Source("old.ddd", VuFile(old)), false, nullptr, OverwritePolicy::Ask, 0),
            AddFileOutcome::Imported);
  Card("new.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  // Held while the records found by name are being read.
  CFileStore::IndexLock lock(m_store);
  EXPECT_EQ(GetReminderLevel(*ByName("old.ddd")), kReminderRed);
  EXPECT_EQ(GetReminderLevel(*ByName("new.esm")), kReminderGreen);
}

}  // namespace
