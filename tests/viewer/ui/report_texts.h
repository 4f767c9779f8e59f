#pragma once
// The program texts a printed report shows, for the report tests: the fonts
// and the footer's program name and version, as start-up sets them. The
// reports' column tables are the display window's own (RightPane).

#include "core/globals.h"
#include "core/settings.h"
#include "core/ui/fonts.h"
#include "viewer/display_tables.h"

namespace report_test {

inline void SetUpReportTexts() {
  CreateMainFonts(nullptr);
  g_MessageCaption = "Kestrum";
  InitVersionText();
}

// The column table of a right view's list, as the display window shows it.
inline ColumnTable Columns(bool vu, DisplayPane pane, int subTab) {
  return RightPane(vu, pane).lists[static_cast<std::size_t>(subTab)].columns;
}

}  // namespace report_test
