/*
 * Reads and writes the [LAYOUT] settings and turns text numbers into the words the windows show.
 * Window values are read through GetProfileIntWithDefault under keys from LayoutKey, falling back
 * on LayoutDefaultTable and then on 0. ReadWindowPlacement returns the stored numbers without
 * checking positions or sizes; FitWindowPlacement is the separate step that makes them usable
 * inside a parent. WriteWindowPlacement stores under the same keys, so the two must change
 * together. The functions share g_SettingsFile, and while it is empty the reads give their
 * defaults.
 */
#include "core/layout.h"

#include <algorithm>

#include "core/globals.h"
#include "core/layout_rules.h"
#include "core/text_table.h"
#include "platform/ini.h"

namespace {
constexpr const char* kLayout = "LAYOUT";
constexpr int kDefaultHighlight = 0xFFF0F0;
}  // namespace

// The array size must agree with the extern declaration in the header, so a new row changes both.
// Too few rows would still compile and leave rows with an empty key and the value 0.
const std::array<LayoutDefault, 71> LayoutDefaultTable = {{
    {"DISPWND-State", 0},
    {"DISPWND-X", 100},
    {"DISPWND-Y", 100},
    {"DISPWND-W", 900},
    {"DISPWND-H", 700},
    {"NAVWND-State", 0},
    {"NAVWND-X", 0},
    {"NAVWND-Y", 0},
    {"NAVWND-W", 800},
    {"NAVWND-H", 600},
    {"DSPR-CARD0-CH-WIDTH0", 10},
    {"DSPR-CARD0-CH-WIDTH1", 5},
    {"DSPR-CARD0-CH-WIDTH2", 5},
    {"DSPR-CARD0-CH-WIDTH3", 5},
    {"DSPR-CARD0-CH-WIDTH4", 5},
    {"DSPR-CARD0-CH-WIDTH5", 9},
    {"DSPR-CARD0-CH-WIDTH6", 13},
    {"DSPR-CARD1-CH-WIDTH0", 8},
    {"DSPR-CARD1-CH-WIDTH1", 13},
    {"DSPR-CARD1-CH-WIDTH2", 5},
    {"DSPR-CARD1-CH-WIDTH3", 5},
    {"DSPR-CARD1-CH-WIDTH4", 5},
    {"DSPR-CARD1-CH-WIDTH5", 5},
    {"DSPR-CARD1-CH-WIDTH6", 5},
    {"DSPR-CARD1-CH-WIDTH7", 5},
    {"DSPR-CARD2-CH-WIDTH0", 8},
    {"DSPR-CARD2-CH-WIDTH1", 5},
    {"DSPR-CARD2-CH-WIDTH2", 5},
    {"DSPR-CARD2-CH-WIDTH3", 5},
    {"DSPR-CARD2-CH-WIDTH4", 5},
    {"DSPR-CARD2-CH-WIDTH5", 5},
    {"DSPR-CARD2-CH-WIDTH6", 5},
    {"DSPR-CARD3-CH-WIDTH0", -2},
    {"DSPR-CARD4-CH-WIDTH0", 20},
    {"DSPR-CARD4-CH-WIDTH1", 13},
    {"DSPR-VU0-CH-WIDTH0", 10},
    {"DSPR-VU0-CH-WIDTH1", 9},
    {"DSPR-VU0-CH-WIDTH2", 5},
    {"DSPR-VU0-CH-WIDTH3", 5},
    {"DSPR-VU0-CH-WIDTH4", 5},
    {"DSPR-VU0-CH-WIDTH5", 5},
    {"DSPR-VU0-CH-WIDTH6", 9},
    {"DSPR-VU0-CH-WIDTH7", 40},
    {"DSPR-VU1-CH-WIDTH0", -2},
    {"DSPR-VU2-CH-WIDTH1", 10},
    {"DSPR-VU2-CH-WIDTH2", 5},
    {"DSPR-VU2-CH-WIDTH3", 5},
    {"DSPR-VU2-CH-WIDTH4", 5},
    {"DSPR-VU2-CH-WIDTH5", 9},
    {"EVNT-CARD0-CH-WIDTH0", 19},
    {"EVNT-CARD0-CH-WIDTH1", 19},
    {"EVNT-CARD0-CH-WIDTH2", 8},
    {"EVNT-CARD0-CH-WIDTH3", 13},
    {"EVNT-CARD0-CH-WIDTH4", 40},
    {"EVNT-VU0-CH-WIDTH0", 19},
    {"EVNT-VU0-CH-WIDTH1", 19},
    {"EVNT-VU0-CH-WIDTH2", 8},
    {"EVNT-VU0-CH-WIDTH3", 14},
    {"EVNT-VU0-CH-WIDTH4", 40},
    {"OVER-VU0-CH-WIDTH0", 19},
    {"OVER-VU0-CH-WIDTH1", 19},
    {"OVER-VU0-CH-WIDTH2", 8},
    {"OVER-VU0-CH-WIDTH3", 5},
    {"OVER-VU0-CH-WIDTH4", 5},
    {"OVER-VU0-CH-WIDTH5", 15},
    {"SPEED-VU0-CH-WIDTH0", 19},
    {"SPEED-VU0-CH-WIDTH1", 19},
    {"SPEED-VU0-CH-WIDTH2", 8},
    {"SPEED-VU0-CH-WIDTH3", 5},
    {"SPEED-VU0-CH-WIDTH4", 5},
    {"SPEED-VU0-CH-WIDTH5", 40},
}};

// Scans the rows in order, so a second row with the same key would never be reached. An empty
// result means no row, which differs from a row whose value is 0, such as NAVWND-X.
std::optional<int> FindLayoutDefault(std::string_view key) {
  for (const auto& row : LayoutDefaultTable)
    if (row.key == key) return row.value;
  return std::nullopt;
}

// The table is searched by key alone; the section plays no part. A caller therefore cannot ask for
// a default of 0 where the table has another value: DISPWND-W with def 0 gives 900 when the file
// lacks the key. A nonzero def skips the table.
int GetProfileIntWithDefault(const std::string& section, const std::string& key, int def,
                             const std::string& file) {
  if (def == 0) def = FindLayoutDefault(key).value_or(0);
  if (file.empty()) return def;
  return platform::ini::ReadInt(section, key, def, file);
}

bool IsClassicLayout() { return GetProfileIntWithDefault(kLayout, "CLASSIC", 0, g_SettingsFile) != 0; }

namespace {
// Zero and negative modes share the alternate-row key.
const char* RowHighlightKey(int highlightMode) {
  return highlightMode > 0 ? "WEEKEND_ROW_HIGHLIGHT" : "ALT_ROW_HIGHLIGHT";
}
}  // namespace

int GetRowHighlightColour(int highlightMode) {
  return GetProfileIntWithDefault(kLayout, RowHighlightKey(highlightMode), kDefaultHighlight, g_SettingsFile);
}

bool IsRowHighlightColourSet(int highlightMode) {
  // No COLORREF is negative: -1 can only be the default.
  return !g_SettingsFile.empty() &&
         platform::ini::ReadInt(kLayout, RowHighlightKey(highlightMode), -1, g_SettingsFile) >= 0;
}

// Code 4 has no case of its own and gets the default text, as do negative codes and those above 7.
std::string GetActivityName(int code) {
  switch (code) {
    case 0:
      return g_TextTable.GetText(80);
    case 1:
      return g_TextTable.GetText(81);
    case 2:
      return g_TextTable.GetText(82);
    case 3:
      return g_TextTable.GetText(83);
    case 5:
      return g_TextTable.GetText(1980);
    case 6:
      return g_TextTable.GetText(1981);
    case 7:
      return g_TextTable.GetText(1982);
    default:
      return g_TextTable.GetText(1983);
  }
}

std::string GetActivityCellText(int code) { return StripMenuEscapes(GetActivityName(code)); }

std::string ColumnHeaderText(const ColumnSpec& column) {
  std::string text = g_TextTable.GetText(column.textNumber);
  // The suffix becomes part of the text, so a width measured from this header leaves room for it.
  if (column.flags & kColumnUtc) text += " (UTC)";
  return text;
}

std::string LayoutKey(const std::string& name, std::string_view suffix) {
  return name + "-" + std::string(suffix);
}

// Character and pixel widths have separate keys, so one is never read as the other. For
// "DSPR-CARD0", column 6, in characters, the key is "DSPR-CARD0-CH-WIDTH6", whose table default is
// 13. The table has no pixel keys.
std::string ColumnWidthKey(const std::string& name, int column, bool inCharacters) {
  return name + (inCharacters ? "-CH-WIDTH" : "-WIDTH") + std::to_string(column);
}

WindowPlacement ReadWindowPlacement(const std::string& name) {
  auto read = [&](std::string_view suffix) {
    return GetProfileIntWithDefault(kLayout, LayoutKey(name, suffix), 0, g_SettingsFile);
  };
  WindowPlacement p;
  p.x = read("X");
  p.y = read("Y");
  p.width = read("W");
  p.height = read("H");
  const int state = read("State");
  // A stored number other than 1 or 2 counts as normal, so an odd setting cannot produce a value
  // outside the enum.
  p.state = state == 1 ? WindowState::Minimised : state == 2 ? WindowState::Maximised : WindowState::Normal;
  return p;
}

// Only the position counts: a file with a size or state but no X or no Y is taken as not saved.
bool IsWindowPlacementSaved(const std::string& name) {
  if (g_SettingsFile.empty()) return false;
  // No value is read as the default: two defaults that differ tell "none".
  for (const char* suffix : {"X", "Y"}) {
    const std::string key = LayoutKey(name, suffix);
    // An absent key reads as 1 and then as 2, while a stored 100 reads as 100 both times. Even a
    // stored 1 or 2 is recognised, which one read with one default could not tell.
    if (platform::ini::ReadInt(kLayout, key, 1, g_SettingsFile) !=
        platform::ini::ReadInt(kLayout, key, 2, g_SettingsFile))
      return false;
  }
  return true;
}

bool WriteWindowPlacement(const std::string& name, const WindowPlacement& placement) {
  // The enum's numbers are what the file holds, and ReadWindowPlacement tests for them;
  // renumbering WindowState would change the meaning of saved settings.
  bool ok = platform::ini::WriteInt(kLayout, LayoutKey(name, "State"), static_cast<int>(placement.state),
                                    g_SettingsFile);
  // The write stands to the left of && so that it runs even after an earlier one failed; the
  // result is still false if one of them failed.
  ok = platform::ini::WriteInt(kLayout, LayoutKey(name, "X"), placement.x, g_SettingsFile) && ok;
  ok = platform::ini::WriteInt(kLayout, LayoutKey(name, "Y"), placement.y, g_SettingsFile) && ok;
  ok = platform::ini::WriteInt(kLayout, LayoutKey(name, "W"), placement.width, g_SettingsFile) && ok;
  ok = platform::ini::WriteInt(kLayout, LayoutKey(name, "H"), placement.height, g_SettingsFile) && ok;
  return ok;
}

// The DISPWND defaults, 900 x 700 at 100,100, in a 1000 x 750 parent reach 1000 and 800, past both
// edges, so the window becomes 800 x 600 at 0,0. In a parent 1200 wide it would stay, since
// crossing the bottom edge alone is allowed.
WindowPlacement FitWindowPlacement(WindowPlacement p, int parentWidth, int parentHeight) {
  p.x = std::max(p.x, 0);
  p.y = std::max(p.y, 0);
  const bool tooSmall = p.width < 50 || p.height < 50;
  // A parent width of 0 means no parent and turns this test off. The sums use long long because
  // large stored values could overflow an int.
  const bool pastBothEdges = parentWidth != 0 && static_cast<long long>(p.x) + p.width >= parentWidth &&
                             static_cast<long long>(p.y) + p.height >= parentHeight;
  if (tooSmall || pastBothEdges) {
    p.x = 0;
    p.y = 0;
    // A 2000 x 1500 parent gives 1200 x 900; without a parent the share is 0 and 800 x 600
    // remains.
    p.width = std::max(800, static_cast<int>(parentWidth * 6LL / 10));
    p.height = std::max(600, static_cast<int>(parentHeight * 6LL / 10));
  }
  return p;
}
