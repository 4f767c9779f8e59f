/*
 * Turns a data source and a list index into one of a fixed set of column tables, and separately
 * fills the program-wide fonts and texts. The tables are compile-time constants, so Columns only
 * chooses between them and builds nothing. SetUpReportTexts writes shared globals instead, and has
 * to run before anything that reads them is laid out or printed. The two functions don't depend on
 * each other.
 */
#pragma once
// The right view's column tables as the report tests hand them to the
// printout (the lists of a card and of a vehicle unit by list index), and
// the program texts a printed footer shows.

#include <array>

#include "core/globals.h"
#include "core/layout.h"
#include "core/settings.h"
#include "core/ui/fonts.h"

namespace report_test {

using K = ColumnKind;

// The array length is written by hand and has to match the rows: one row too many fails to
// compile, while one too few leaves a zero-filled entry at the end. No closing zero row is needed,
// unlike in the plain arrays of the list tests, because the length is part of the type. Column
// order counts too, as row cells are matched to columns by position.
inline constexpr std::array<ColumnSpec, 7> kCardActivity = {{{K::Left, 85, 100, 0, 0},
                                                             {K::Centre, 86, 100, 5, 0},
                                                             {K::Centre, 87, 100, 5, 0},
                                                             {K::Centre, 1030, 100, 0, 0},
                                                             {K::Centre, 1031, 100, 0, 0},
                                                             {K::ActivityIcon, 88, 80, 0, 0},
                                                             {K::Left, 89, -2, 0, 0}}};
// The ids 83, 82, 81, 80 run downwards on purpose of position, not by number; kCardDays has the
// same run, so sorting either would move its columns away from their cells.
inline constexpr std::array<ColumnSpec, 8> kCardShifts = {{{K::Left, 77, 100, 0, 0},
                                                           {K::Centre, 78, 110, 1, 0},
                                                           {K::Centre, 79, 64, 4, 0},
                                                           {K::Centre, 83, 64, 6, 0},
                                                           {K::Centre, 82, 64, 6, 0},
                                                           {K::Centre, 81, 64, 6, 0},
                                                           {K::Centre, 80, 64, 6, 0},
                                                           {K::Centre, 84, -2, 4, 0}}};
// Has no column 78, so from the second column on its positions are one lower than in kCardShifts:
// id 79 is at index 1 here and at index 2 there.
inline constexpr std::array<ColumnSpec, 8> kCardDays = {{{K::Left, 77, 100, 0, 0},
                                                         {K::Centre, 79, 80, 4, 0},
                                                         {K::Centre, 83, 64, 6, 0},
                                                         {K::Centre, 82, 64, 6, 0},
                                                         {K::Centre, 81, 64, 6, 0},
                                                         {K::Centre, 80, 64, 6, 0},
                                                         {K::Centre, 84, 64, 4, 0},
                                                         {K::Right, 91, -2, 0, 0}}};
// Every width here is a positive number, 401 in total (100 + 13 + 80 + 80 + 64 + 64); no column
// has the -2 that ends most of the other tables.
inline constexpr std::array<ColumnSpec, 6> kCardWeek = {{{K::Left, 77, 100, 0, 0},
                                                         {K::Left, 1835, 13, 0, 0},
                                                         {K::Centre, 78, 80, 1, 0},
                                                         {K::Centre, 1834, 80, 4, 0},
                                                         {K::Centre, 1833, 64, 4, 0},
                                                         {K::Centre, 84, 64, 4, 0}}};
// Serves both sources: Columns returns it for card index 4 and for vehicle-unit index 1, so a
// change here reaches both.
inline constexpr std::array<ColumnSpec, 1> kTimeline = {{{K::Left, -1, -2, 0, 0}}};
inline constexpr std::array<ColumnSpec, 8> kVuActivity = {{{K::Left, 85, 100, 0, 0},
                                                           {K::Centre, 172, 50, 0, 0},
                                                           {K::Centre, 86, 100, 5, 0},
                                                           {K::Centre, 87, 100, 5, 0},
                                                           {K::Centre, 1030, 100, 0, 0},
                                                           {K::Centre, 1031, 100, 0, 0},
                                                           {K::ActivityIcon, 88, 80, 0, 0},
                                                           {K::Left, 176, -2, 0, 0}}};
// The columns of kVuActivity without 1031 and 176. The icon column is therefore last and has -2
// where kVuActivity gives it 80.
inline constexpr std::array<ColumnSpec, 6> kVuDriverless = {{{K::Left, 85, 100, 0, 0},
                                                             {K::Centre, 172, 50, 0, 0},
                                                             {K::Centre, 86, 100, 5, 0},
                                                             {K::Centre, 87, 100, 5, 0},
                                                             {K::Centre, 1030, 100, 0, 0},
                                                             {K::ActivityIcon, 88, -2, 0, 0}}};
inline constexpr std::array<ColumnSpec, 5> kCardEvents = {{{K::Left, 884, 100, 1, 0},
                                                           {K::Left, 885, 100, 1, 0},
                                                           {K::Centre, 1030, 100, 0, 0},
                                                           {K::Left, 89, 100, 0, 0},
                                                           {K::Left, 882, -2, 0, 0}}};
// Differs from kCardEvents only in the fourth column, 883 in place of 89.
inline constexpr std::array<ColumnSpec, 5> kVuEvents = {{{K::Left, 884, 100, 1, 0},
                                                         {K::Left, 885, 100, 1, 0},
                                                         {K::Centre, 1030, 100, 0, 0},
                                                         {K::Left, 883, 100, 0, 0},
                                                         {K::Left, 882, -2, 0, 0}}};
inline constexpr std::array<ColumnSpec, 6> kVuOverspeed = {{{K::Left, 884, 100, 1, 0},
                                                            {K::Left, 885, 100, 1, 0},
                                                            {K::Centre, 1030, 100, 0, 0},
                                                            {K::Centre, 895, 100, 0, 0},
                                                            {K::Centre, 896, 100, 0, 0},
                                                            {K::Left, 883, 100, 0, 0}}};
// Same ids, kinds and order as kVuOverspeed; only the last width differs, -2 here and 100 there,
// so the two can't be merged without changing a layout.
inline constexpr std::array<ColumnSpec, 6> kVuSessions = {{{K::Left, 884, 100, 1, 0},
                                                           {K::Left, 885, 100, 1, 0},
                                                           {K::Centre, 1030, 100, 0, 0},
                                                           {K::Centre, 895, 100, 0, 0},
                                                           {K::Centre, 896, 100, 0, 0},
                                                           {K::Left, 883, -2, 0, 0}}};

// The fonts and the footer's program name and version, as start-up sets them.
inline void SetUpReportTexts() {
  // The list tests make this same call before they hand g_MainFont to a list.
  CreateMainFonts(nullptr);
  g_MessageCaption = "Kestrum";
  InitVersionText();
}

// The column table of list index (sub-tab + 16 x (pane - 1)).
inline ColumnTable Columns(bool vu, int listIndex) {
  // The two sources number their lists independently, so the flag is tested first: index 2 is
  // kVuDriverless for a vehicle unit and kCardDays for a card.
  if (vu) {
    switch (listIndex) {
      case 0: return kVuActivity;
      case 1: return kTimeline;
      case 2: return kVuDriverless;
      // Sub-tab 0 of pane 2: 0 + 16 x (2 - 1) = 16. Pane 3 gives 32 in the same way.
      case 16: return kVuEvents;
      case 32: return kVuOverspeed;
      // Takes every other index, 48 for pane 4 as well as an unlisted one such as 3, so a wrong
      // index yields this table and no error.
      default: return kVuSessions;
    }
  }
  switch (listIndex) {
    case 0: return kCardActivity;
    case 1: return kCardShifts;
    case 2: return kCardDays;
    case 3: return kCardWeek;
    case 4: return kTimeline;
    // Any index outside 0 to 4 ends here, including 16 and negative values.
    default: return kCardEvents;
  }
}

}  // namespace report_test
