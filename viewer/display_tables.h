#pragma once
// What a display window shows, as tables: the top tabs of each file kind,
// the left view's tabs and day-list columns of each pane, the right view's
// sub-tabs and the column table of every report list, with the [LAYOUT]
// names under which each remembers its tab and column widths. The windows
// (viewer/ui) build themselves from these; the export and the printing read
// the same tables, so a list, its export and its printout never disagree.
//
// A list is named by its list index: the sub-tab index + 16 × (pane - 1), so
// pane 1 uses 0-4, pane 2 16, pane 3 32 and pane 4 48.

#include <cstdint>
#include <span>
#include <string>

#include "core/layout.h"
#include "viewer/document.h"

// ---- top tabs ---------------------------------------------------------------------

// Card: Activities, Events & Faults. Vehicle unit: those, Overspeed Events
// and Detailed Speed (the driving sessions with their speed graph).
TabTable TopTabTable(bool vu);
// "TYPE-VU" / "TYPE-CARD"; the selected tab is kept under it with "-View".
std::string TopTabKey(bool vu);
// The pane a top tab index shows (index 0 pane 1, ... 3 pane 4); pane 1
// for no selection (-1) or an index the table does not have.
DisplayPane PaneOfTopTab(bool vu, int tabIndex);

// ---- left view ---------------------------------------------------------------------

struct LeftPaneSpec {
  TabTable tabs;           // the dates list and the calendar
  std::string tabKey;      // "DSPL-CARD", "EVNT-VU", "OVER", "SPEED"
  ColumnTable dayColumns;  // date and count
  std::string columnKey;   // "DSPL0", "EVNT0", "OVER0", "SPEED0"
};
LeftPaneSpec LeftPane(bool vu, DisplayPane pane);

// ---- right view --------------------------------------------------------------------

struct RightListSpec {
  int listIndex = 0;  // sub-tab + 16 × (pane - 1)
  int controlId = 0;  // the list's window id within its view
  ColumnTable columns;
  const char* name = "";  // the column table's settings name ("DSPR-CARD0", ...)
};

struct RightPaneSpec {
  TabTable subTabs;
  std::string subTabKey;                 // "DSPR-CARD", "DSPR-EVENT-VU", ...
  std::span<const RightListSpec> lists;  // one per sub-tab, in sub-tab order
};
RightPaneSpec RightPane(bool vu, DisplayPane pane);

// The Timeline sub-tab: index 1 of a vehicle-unit activities pane, 4 of a
// card's. Never exported; printed in landscape unless Print Setup chose.
bool IsTimelineSubTab(bool vu, DisplayPane pane, int subTab);
// The sub-tab index of the Timeline in the activities pane.
int TimelineSubTab(bool vu);
// The Working Week sub-tab of a card (its rows are coloured).
inline constexpr int kWorkingWeekSubTab = 3;

// The title a shown list gives its export file and printout: the sub-tab's
// text for the activities and driving-sessions panes, "Events & Faults" and
// "Overspeed Events" for the others; the menu escape "&&" made single.
std::string ListTitle(bool vu, DisplayPane pane, int subTab);
