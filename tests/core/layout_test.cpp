/*
 * Checks how layout settings are read from the settings file and what stands in for a missing one,
 * along with the names, headers and keys built from codes and the fitting of saved window
 * placements. Tests on the LayoutTest fixture read and write a settings file in a temporary
 * folder; the plain tests need no stored settings.
 */
#include "core/layout.h"

#include <gtest/gtest.h>

#include <set>

#include "core/globals.h"
#include "platform/ini.h"
#include "tests/support/temp_folder.h"

namespace {

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oldSettings = g_SettingsFile;
    // The path is set but no file is written, so a test that stores nothing sees the defaults.
    g_SettingsFile = m_tmp / "Kestrum.ini";
  }
  // The path is a global that outlives the test; left as it is, later tests would read this test's
  // settings.
  void TearDown() override { g_SettingsFile = m_oldSettings; }
  void Write(const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::ini::WriteString("LAYOUT", key, value, g_SettingsFile));
  }

  TempFolder m_tmp;
  std::string m_oldSettings;
};

TEST(LayoutDefaults, TableHoldsEachKeyOnce) {
  std::set<std::string_view> keys;
  for (const auto& row : LayoutDefaultTable) EXPECT_TRUE(keys.insert(row.key).second) << row.key;
  EXPECT_EQ(FindLayoutDefault("DSPR-CARD3-CH-WIDTH0"), -2);  // fills the rest of the list
  EXPECT_EQ(FindLayoutDefault("SPEED-VU0-CH-WIDTH5"), 40);
  EXPECT_EQ(FindLayoutDefault("DSPR-VU2-CH-WIDTH0"), std::nullopt);  // the table has no such row
  EXPECT_EQ(FindLayoutDefault("dispwnd-w"), std::nullopt);           // exact comparison
}

// A stored value comes first, then the caller's default if it is not 0, then the table, and 0 if
// the table has no such key. A caller therefore cannot ask for 0 as the default of a listed key.
TEST_F(LayoutTest, ProfileIntTakesTheTableDefaultOnlyForZero) {
  struct Case {
    const char* comment;
    const char* key;
    int def;
    int expected;
  };
  const Case cases[] = {
      {"listed key, default 0", "DISPWND-W", 0, 900},
      {"listed key, own default wins", "DISPWND-W", 640, 640},
      {"unlisted key", "NAV-Sort-1", 0, 0},
      {"table lookup is case-sensitive", "dispwnd-w", 0, 0},
      {"stored value wins over the table", "NAVWND-H", 0, 480},
      {"stored value is found without regard to case", "navwnd-h", 0, 480},
  };
  // Stored once for the whole loop; only the two NAVWND-H cases read it. The settings file ignores
  // case in keys and the table does not, so "navwnd-h" finds 480 while "dispwnd-w" gets 0.
  Write("NAVWND-H", "480");
  for (const auto& c : cases)
    EXPECT_EQ(GetProfileIntWithDefault("LAYOUT", c.key, c.def, g_SettingsFile), c.expected) << c.comment;
}

TEST_F(LayoutTest, ClassicLayoutAndRowColours) {
  EXPECT_FALSE(IsClassicLayout());
  EXPECT_EQ(GetRowHighlightColour(-1), 0xFFF0F0);
  EXPECT_EQ(GetRowHighlightColour(1), 0xFFF0F0);
  Write("CLASSIC", "1");
  // This key changes the colour for 1 only; the one for 0 keeps its default.
  Write("WEEKEND_ROW_HIGHLIGHT", "0x00FF00");
  EXPECT_TRUE(IsClassicLayout());
  EXPECT_EQ(GetRowHighlightColour(1), 0x00FF00);
  EXPECT_EQ(GetRowHighlightColour(0), 0xFFF0F0);
}

// The doubled ampersand is the menu escape for a single one. Codes outside the list give "Unknown"
// instead of reading past a table.
TEST(ActivityNames, ByCode) {
  const std::pair<int, const char*> cases[] = {
      {0, "Break"}, {1, "Available"}, {2, "Work"},         {3, "Drive"},   {4, "Unknown"},
      {5, "Load"},  {6, "Unload"},    {7, "Load&&Unload"}, {8, "Unknown"}, {-1, "Unknown"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(GetActivityName(code), name) << code;
}

TEST(ColumnHeaders, UtcMarkAndMissingText) {
  EXPECT_EQ(ColumnHeaderText({ColumnKind::Left, 884, 100, kColumnUtc, 0}), "Event Start (UTC)");
  EXPECT_EQ(ColumnHeaderText({ColumnKind::Centre, 1030, 100, kColumnHoursMinutes, 0}), "Duration");
  EXPECT_EQ(ColumnHeaderText({ColumnKind::Left, -1, -2, 0, 0}), "");
  // The last argument chooses between "-CH-WIDTH" and "-WIDTH". The key must match the spelling in
  // the defaults table exactly, or the default is not found.
  EXPECT_EQ(ColumnWidthKey("DSPR-CARD0", 3, true), "DSPR-CARD0-CH-WIDTH3");
  EXPECT_EQ(ColumnWidthKey("NAV2", 0, false), "NAV2-WIDTH0");
}

TEST_F(LayoutTest, WindowPlacementWithoutSettingsUsesTheTable) {
  const auto display = ReadWindowPlacement("DISPWND");
  EXPECT_EQ((std::array{display.x, display.y, display.width, display.height}),
            (std::array{100, 100, 900, 700}));
  const auto nav = ReadWindowPlacement("NAVWND");
  EXPECT_EQ((std::array{nav.x, nav.y, nav.width, nav.height}), (std::array{0, 0, 800, 600}));
  EXPECT_EQ(nav.state, WindowState::Normal);

  ASSERT_TRUE(WriteWindowPlacement("NAVWND", {5, 6, 700, 500, WindowState::Maximised}));
  const auto back = ReadWindowPlacement("NAVWND");
  EXPECT_EQ((std::array{back.x, back.y, back.width, back.height}), (std::array{5, 6, 700, 500}));
  EXPECT_EQ(back.state, WindowState::Maximised);
}

TEST(WindowPlacementFit, ResetsOnlyUnusablePlacements) {
  struct Case {
    const char* comment;
    WindowPlacement saved;
    int parentW, parentH;
    std::array<int, 4> expected;
  };
  // A placement that is too small, or past both edges, is replaced by one at 0, 0 with 60 % of the
  // parent, but at least 800 x 600: 1920 x 1080 gives 1152 x 648, and 1000 x 800 would give 600 x
  // 480, so the minimum applies. Past the right edge alone, 1500 + 600 over 1920, it stays. A
  // parent size of 0 turns the edge test off.
  const Case cases[] = {
      {"fits: unchanged", {100, 100, 900, 700}, 1920, 1080, {100, 100, 900, 700}},
      {"negative position becomes 0", {-20, -5, 900, 700}, 1920, 1080, {0, 0, 900, 700}},
      {"30 pixels wide: 60 % of a large parent", {10, 10, 30, 700}, 2000, 1500, {0, 0, 1200, 900}},
      {"30 pixels wide: at least 800 x 600", {10, 10, 30, 700}, 1000, 800, {0, 0, 800, 600}},
      {"past the right and the bottom edge", {1500, 900, 600, 400}, 1920, 1080, {0, 0, 1152, 648}},
      {"past the right edge only", {1500, 100, 600, 400}, 1920, 1080, {1500, 100, 600, 400}},
      {"no parent: only the size rule", {3000, 3000, 900, 700}, 0, 0, {3000, 3000, 900, 700}},
      {"no parent and too small", {5, 5, 49, 700}, 0, 0, {0, 0, 800, 600}},
  };
  for (const auto& c : cases) {
    const auto p = FitWindowPlacement(c.saved, c.parentW, c.parentH);
    EXPECT_EQ((std::array{p.x, p.y, p.width, p.height}), c.expected) << c.comment;
  }
}

}  // namespace
