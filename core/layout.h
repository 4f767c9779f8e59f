#pragma once
// Display-free helpers of the windows' layout memory: the [LAYOUT] defaults,
// the classic-layout switch, activity names, the records of the report-list
// column tables and tab tables, and the window-placement rule. The parts
// that draw or measure live with the windows.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// ---- [LAYOUT] defaults ---------------------------------------------------------

struct LayoutDefault {
  std::string_view key;
  int value;
};

// Defaults used when a caller passes 0, searched top to bottom with an exact,
// case-sensitive key comparison. Column widths here are in characters; -2
// fills the rest of the list.
extern const std::array<LayoutDefault, 71> LayoutDefaultTable;

// The table's default for a key, if it has one.
std::optional<int> FindLayoutDefault(std::string_view key);

// The integer [section] key of file; a def of 0 is first replaced by the
// key's row of LayoutDefaultTable when there is one.
int GetProfileIntWithDefault(const std::string& section, const std::string& key, int def,
                             const std::string& file);

// [LAYOUT] CLASSIC (default 0): the windows that offer two layouts use the
// classic one.
bool IsClassicLayout();

// [LAYOUT] ALT_ROW_HIGHLIGHT, or WEEKEND_ROW_HIGHLIGHT for a positive
// highlight mode; default 0xFFF0F0 (a COLORREF: blue in the high byte).
int GetRowHighlightColour(int highlightMode);
// Whether the settings give that colour (the user's choice) rather than
// leaving it to the default.
bool IsRowHighlightColourSet(int highlightMode);

// Text 80 "Break", 81 "Available", 82 "Work", 83 "Drive" for codes 0-3,
// 1980 "Load", 1981 "Unload", 1982 "Load&&Unload" for 5-7, else 1983 "Unknown".
std::string GetActivityName(int code);
// The activity's name as a list cell, a chart legend or an export shows it:
// GetActivityName without the menu escape ("Load&Unload", not
// "Load&&Unload").
std::string GetActivityCellText(int code);

// ---- column and tab tables ------------------------------------------------------------

// How a report-list column shows its cells.
enum class ColumnKind : int32_t {
  Left = 0,
  Right = 1,
  Centre = 2,
  ActivityIcon = 4,  // the activity icon followed by the activity name
  CentredIcon = 2048,
};

// Bits of ColumnSpec::flags.
enum ColumnFlag : int32_t {
  kColumnUtc = 1,           // the header gets " (UTC)" appended
  kColumnWider = 2,         // the column is 30 pixels wider (an icon in the header)
  kColumnHoursMinutes = 4,  // the cells show times as hh:mm
  kColumnDuration = 8,      // the cells show a duration after a sign place (" 06:11", "-00:30")
};

// One column of a report list.
struct ColumnSpec {
  ColumnKind kind = ColumnKind::Left;
  int32_t textNumber = 0;     // header text; -1 for none
  int32_t defaultWidth = 0;   // pixels, or -2 to fill the rest of the list
  int32_t flags = 0;          // ColumnFlag bits
  int32_t headerPadding = 0;  // nonzero: the header is measured 24 pixels wider
};
using ColumnTable = std::span<const ColumnSpec>;

// The column's header as the list shows it: its text, with " (UTC)" when
// the flag asks for it.
std::string ColumnHeaderText(const ColumnSpec& column);

// One tab of a tab control: the tab's parameter and its text.
struct TabSpec {
  int32_t item = 0;
  int32_t textNumber = 0;
};
using TabTable = std::span<const TabSpec>;

// ---- window placement ----------------------------------------------------------------

// [LAYOUT] keys of a window or list name.
std::string LayoutKey(const std::string& name, std::string_view suffix);  // "%s-X", "%s-View", ...
std::string ColumnWidthKey(const std::string& name, int column,
                           bool inCharacters);  // "%s-WIDTH%d", "%s-CH-WIDTH%d"

enum class WindowState : int { Normal = 0, Minimised = 1, Maximised = 2 };

struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  WindowState state = WindowState::Normal;
};

// The saved placement of the window name ("DISPWND", "NAVWND") from
// [LAYOUT] of the settings file, with the table's defaults.
WindowPlacement ReadWindowPlacement(const std::string& name);
// Whether the settings file holds a position of the window name: false
// before the window was ever closed (it has only the table's defaults).
bool IsWindowPlacementSaved(const std::string& name);
// Writes it ("%d" each).
bool WriteWindowPlacement(const std::string& name, const WindowPlacement& placement);

// Where a window with a saved placement goes inside a parent of the given
// client size (0 x 0 without a parent): negative positions become 0; a
// window smaller than 50 x 50, or one that would reach past both the right
// and the bottom edge of the parent, gets 0,0 and the larger of 800 x 600 and
// 60 % of the parent.
WindowPlacement FitWindowPlacement(WindowPlacement saved, int parentWidth, int parentHeight);
