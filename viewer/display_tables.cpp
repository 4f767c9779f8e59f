/*
 * Holds the fixed tables from which tabs, columns and lists are built, and picks among them by
 * file kind and pane. A top tab index becomes a pane through PaneOfTopTab; LeftPane and RightPane
 * then give the tables and settings names of that pane. The order of columns must match the order
 * in which the document's Fill methods write their cells. A settings name does not follow from the
 * list index: the card's list 3 is stored as DSPR-CARD4 and its list 4 as DSPR-CARD3.
 */
#include "viewer/display_tables.h"

#include "core/layout_rules.h"
#include "core/text_table.h"

namespace {

constexpr ColumnKind L = ColumnKind::Left;
constexpr ColumnKind C = ColumnKind::Centre;
constexpr ColumnKind R = ColumnKind::Right;
constexpr ColumnKind I = ColumnKind::ActivityIcon;

// ---- top tabs ----
constexpr TabSpec kTopCard[] = {{1, 870}, {2, 871}};
// Items 1 and 2 are the same as for a card, so tab indexes 0 and 1 lead to the same panes for both
// file kinds.
constexpr TabSpec kTopVu[] = {{1, 870}, {2, 871}, {3, 873}, {4, 875}};

// ---- left view ----
constexpr TabSpec kLeftActivities[] = {{1, 71}, {2, 72}};
constexpr TabSpec kLeftEvents[] = {{1, 880}, {2, 886}};
constexpr TabSpec kLeftSpeed[] = {{1, 1801}, {2, 1802}};

// The second cell is the day's distance here and a count in the two tables below. An explanatory
// row fills the first cell alone.
constexpr ColumnSpec kDaysActivities[] = {{L, 77, 100, 0, 0}, {R, 91, 70, 0, 0}};
constexpr ColumnSpec kDaysEvents[] = {{L, 77, 100, 0, 0}, {R, 891, 70, 0, 0}};
constexpr ColumnSpec kDaysSpeed[] = {{L, 77, 100, 0, 0}, {R, 1800, 70, 0, 0}};

// ---- right view: sub-tabs ----
constexpr TabSpec kSubCard[] = {{1, 73}, {2, 74}, {3, 129}, {4, 1830}, {5, 75}};
constexpr TabSpec kSubVu[] = {{1, 170}, {2, 75}, {3, 171}};
constexpr TabSpec kSubEvents[] = {{1, 881}};
constexpr TabSpec kSubSessions[] = {{1, 1803}};

// ---- right view: column tables ----
constexpr int kUtcTime = kColumnUtc | kColumnHoursMinutes;     // 5
constexpr int kIconTime = kColumnWider | kColumnHoursMinutes;  // 6

// Seven columns for the seven cells FillActivityLists writes for a card: day, start, end,
// duration, special condition, activity and registration.
constexpr ColumnSpec kCardActivity[] = {
    {L, 85, 100, 0, 0},         {C, 86, 100, kUtcTime, 0},
    {C, 87, 100, kUtcTime, 0},  {C, 1030, 100, kColumnDuration, 0},
    {C, 1031, 100, 0, 0},       {I, 88, 80, 0, 0},
    {L, 89, kColumnFill, 0, 0},
};
// After the day and the time range come the six cells of AppendDurationColumns. kCardDays takes
// the same six after the day, so a change of their order concerns both tables.
constexpr ColumnSpec kCardShifts[] = {
    {L, 77, 100, 0, 0},
    {C, 78, 110, kColumnUtc, 0},
    {C, 79, 64, kColumnHoursMinutes, 0},
    {C, 83, 64, kIconTime, 0},
    {C, 82, 64, kIconTime, 0},
    {C, 81, 64, kIconTime, 0},
    {C, 80, 64, kIconTime, 0},
    {C, 84, kColumnFill, kColumnHoursMinutes, 0},
};
constexpr ColumnSpec kCardDays[] = {
    {L, 77, 100, 0, 0},
    {C, 79, 80, kColumnHoursMinutes, 0},
    {C, 83, 64, kIconTime, 0},
    {C, 82, 64, kIconTime, 0},
    {C, 81, 64, kIconTime, 0},
    {C, 80, 64, kIconTime, 0},
    {C, 84, 64, kColumnHoursMinutes, 0},
    {R, 91, kColumnFill, 0, 0},
};
// Day, registration and time range, then the three cells of AppendWeekColumns. The weekly total
// row leaves the second and third cells empty.
constexpr ColumnSpec kCardWeek[] = {
    {L, 77, 100, 0, 0},
    {L, 1835, 13, 0, 0},
    {C, 78, 80, kColumnUtc, 0},
    {C, 1834, 80, kColumnHoursMinutes, 0},
    {C, 1833, 64, kColumnHoursMinutes, 0},
    {C, 84, 64, kColumnHoursMinutes, 0},
};
// The one cell holds the day's text. What the row stands for is in its item data: the day, with
// bit 31 set for a co-driver row.
constexpr ColumnSpec kTimeline[] = {{L, -1, kColumnFill, 0, 0}};
// The card's activity columns with the slot put in second place and the card holder, instead of
// the registration, at the end.
constexpr ColumnSpec kVuActivity[] = {
    {L, 85, 100, 0, 0},
    {C, 172, 50, 0, 0},
    {C, 86, 100, kUtcTime, 0},
    {C, 87, 100, kUtcTime, 0},
    {C, 1030, 100, kColumnDuration, 0},
    {C, 1031, 100, 0, 0},
    {I, 88, 80, 0, 0},
    {L, 176, kColumnFill, 0, 0},
};
// The cells of kVuActivity without the special condition and the holder.
constexpr ColumnSpec kVuDriverless[] = {
    {L, 85, 100, 0, 0},
    {C, 172, 50, 0, 0},
    {C, 86, 100, kUtcTime, 0},
    {C, 87, 100, kUtcTime, 0},
    {C, 1030, 100, kColumnDuration, 0},
    {I, 88, kColumnFill, 0, 0},
};
constexpr ColumnSpec kCardEvents[] = {
    {L, 884, 100, kColumnUtc, 0}, {L, 885, 100, kColumnUtc, 0}, {C, 1030, 100, kColumnDuration, 0},
    {L, 89, 100, 0, 0},           {L, 882, kColumnFill, 0, 0},
};
constexpr ColumnSpec kVuEvents[] = {
    {L, 884, 100, kColumnUtc, 0}, {L, 885, 100, kColumnUtc, 0}, {C, 1030, 100, kColumnDuration, 0},
    {L, 883, 100, 0, 0},          {L, 882, kColumnFill, 0, 0},
};
// Overspeed rows get no event text, so this table ends one column earlier than kCardEvents.
constexpr ColumnSpec kCardOverspeed[] = {
    {L, 884, 100, kColumnUtc, 0},
    {L, 885, 100, kColumnUtc, 0},
    {C, 1030, 100, kColumnDuration, 0},
    {L, 89, 100, 0, 0},
};
// Average and maximum speed stand between the duration and the driver text. FillEventList adds
// them just for a vehicle unit's overspeed rows.
constexpr ColumnSpec kVuOverspeed[] = {
    {L, 884, 100, kColumnUtc, 0}, {L, 885, 100, kColumnUtc, 0}, {C, 1030, 100, kColumnDuration, 0},
    {C, 895, 100, 0, 0},          {C, 896, 100, 0, 0},          {L, 883, 100, 0, 0},
};
constexpr ColumnSpec kVuSessions[] = {
    {L, 884, 100, kColumnUtc, 0}, {L, 885, 100, kColumnUtc, 0}, {C, 1030, 100, kColumnDuration, 0},
    {C, 895, 100, 0, 0},          {C, 896, 100, 0, 0},          {L, 883, kColumnFill, 0, 0},
};

// ---- right view: the lists of each pane ----
constexpr RightListSpec kCardActivityLists[] = {
    {0, 1, kCardActivity, "DSPR-CARD0"}, {1, 2, kCardShifts, "DSPR-CARD1"}, {2, 3, kCardDays, "DSPR-CARD2"},
    {3, 4, kCardWeek, "DSPR-CARD4"},     {4, 5, kTimeline, "DSPR-CARD3"},
};
// The position in this array, the sub-tab index and the index FillActivityLists uses have to
// agree: 0 activities, 1 Timeline, 2 driverless periods.
constexpr RightListSpec kVuActivityLists[] = {
    {0, 1, kVuActivity, "DSPR-VU0"},
    {1, 2, kTimeline, "DSPR-VU1"},
    {2, 3, kVuDriverless, "DSPR-VU2"},
};
// The index is sub-tab 0 + 16 × (2 - 1) = 16.
constexpr RightListSpec kCardEventLists[] = {{16, 1, kCardEvents, "EVNT-CARD0"}};
constexpr RightListSpec kVuEventLists[] = {{16, 1, kVuEvents, "EVNT-VU0"}};
constexpr RightListSpec kCardOverspeedLists[] = {{32, 1, kCardOverspeed, "OVER-CARD0"}};
constexpr RightListSpec kVuOverspeedLists[] = {{32, 1, kVuOverspeed, "OVER-VU0"}};
constexpr RightListSpec kVuSessionLists[] = {{48, 1, kVuSessions, "SPEED-VU0"}};

}  // namespace

TabTable TopTabTable(bool vu) { return vu ? TabTable(kTopVu) : TabTable(kTopCard); }

std::string TopTabKey(bool vu) { return vu ? "TYPE-VU" : "TYPE-CARD"; }

DisplayPane PaneOfTopTab(bool vu, int tabIndex) {
  const TabTable tabs = TopTabTable(vu);
  if (tabIndex < 0 || static_cast<std::size_t>(tabIndex) >= tabs.size()) return DisplayPane::Activities;
  // A tab's item number is the pane number, so index 2 of a vehicle unit has item 3 and gives pane
  // 3.
  return static_cast<DisplayPane>(tabs[static_cast<std::size_t>(tabIndex)].item);
}

LeftPaneSpec LeftPane(bool vu, DisplayPane pane) {
  switch (pane) {
    case DisplayPane::EventsFaults:
      return {kLeftEvents, vu ? "EVNT-VU" : "EVNT-CARD", kDaysEvents, "EVNT0"};
    case DisplayPane::Overspeed:
      // The tabs and columns are those of the events pane, but the settings names differ, so the
      // two panes remember their tab and widths apart. Both file kinds share these names.
      return {kLeftEvents, "OVER", kDaysEvents, "OVER0"};
    case DisplayPane::SpeedSessions:
      return {kLeftSpeed, "SPEED", kDaysSpeed, "SPEED0"};
    case DisplayPane::Activities:
      break;
  }
  return {kLeftActivities, vu ? "DSPL-VU" : "DSPL-CARD", kDaysActivities, "DSPL0"};
}

RightPaneSpec RightPane(bool vu, DisplayPane pane) {
  switch (pane) {
    case DisplayPane::EventsFaults:
      return vu ? RightPaneSpec{kSubEvents, "DSPR-EVENT-VU", kVuEventLists}
                : RightPaneSpec{kSubEvents, "DSPR-EVENT-CARD", kCardEventLists};
    case DisplayPane::Overspeed:
      return vu ? RightPaneSpec{kSubEvents, "DSPR-OVERS-VU", kVuOverspeedLists}
                : RightPaneSpec{kSubEvents, "DSPR-OVERS-CARD", kCardOverspeedLists};
    case DisplayPane::SpeedSessions:
      // A card has no speed data: its window never shows this pane.
      if (vu) return {kSubSessions, "DSPR-SPEED-VU", kVuSessionLists};
      // The sub-tab is given even with no lists, so ListTitle still finds a text for this pane.
      return {kSubSessions, "DSPR-SPEED-CARD", {}};
    case DisplayPane::Activities:
      break;
  }
  return vu ? RightPaneSpec{kSubVu, "DSPR-VU", kVuActivityLists}
            : RightPaneSpec{kSubCard, "DSPR-CARD", kCardActivityLists};
}

// These are the positions of kTimeline in the two activity list arrays. FillActivityLists uses the
// same 1 and 4, so moving the sub-tab means changing all of them.
int TimelineSubTab(bool vu) { return vu ? 1 : 4; }

bool IsTimelineSubTab(bool vu, DisplayPane pane, int subTab) {
  return pane == DisplayPane::Activities && subTab == TimelineSubTab(vu);
}

std::string ListTitle(bool vu, DisplayPane pane, int subTab) {
  // The events and overspeed panes take the text of their top tab, 871 or 873, whatever subTab is.
  // The other two look it up in their sub-tabs.
  int text = 0;
  switch (pane) {
    case DisplayPane::EventsFaults:
      text = 871;
      break;
    case DisplayPane::Overspeed:
      text = 873;
      break;
    case DisplayPane::Activities:
    case DisplayPane::SpeedSessions: {
      const TabTable tabs = RightPane(vu, pane).subTabs;
      // An index outside the table, such as -1 for no selection, takes the first sub-tab. Each
      // table reached here has at least one entry.
      if (subTab < 0 || static_cast<std::size_t>(subTab) >= tabs.size()) subTab = 0;
      text = tabs[static_cast<std::size_t>(subTab)].textNumber;
      break;
    }
  }
  return StripMenuEscapes(g_TextTable.GetText(text));
}
