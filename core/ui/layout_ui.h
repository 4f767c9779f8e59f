#pragma once
// The windows' layout memory in [LAYOUT]: placement of frames, the selected
// tab of tab controls and the columns of report lists.

#include <wx/bookctrl.h>
#include <wx/toplevel.h>

#include <cstdint>
#include <string>

#include "core/layout.h"
#include "core/ui/owner_draw_list.h"

// Moves window to its saved placement under name ("DISPWND", "NAVWND"),
// checked against its parent's client area, and shows it with show. The
// outer size stays the saved one when the window manager tells the window's
// frame late or another frame while it is open (until the window is resized
// otherwise), and it is the size SaveWindowPlacement saves then. A saved
// maximised state maximises it once it is up. Returns the saved state.
int RestoreWindowPlacement(wxTopLevelWindow* window, const std::string& name, bool show);
// Saves the window's normal rectangle and state; a minimised or maximised
// window is restored first so that its normal rectangle is what is saved
// (the window manager's answer to the restore is waited for, up to two
// seconds; without it, the last normal rectangle seen since
// RestoreWindowPlacement is saved).
bool SaveWindowPlacement(wxTopLevelWindow* window, const std::string& name);

// One tab (an empty page) per row of tabs up to the row with item 0, texts
// from the text table, each row's item value kept as the tab's parameter;
// selects the tab saved under "%s-View" (default 0) and returns its index.
int SetupTabsAndRestoreView(wxBookCtrlBase* tabs, TabTable table, const std::string& name);
// The parameter of tab index (its table row's item value); 0 for a tab that
// has none.
int32_t GetTabParameter(const wxBookCtrlBase* tabs, std::size_t index);
// Saves the selected tab under "%s-View" and returns its index.
int SaveTabView(wxBookCtrlBase* tabs, const std::string& name);
// The toolkit's least width of the tab control in pixels: with its scroll
// arrows, as it is drawn, or with wholeTabs as wide as all its tabs side by
// side. Narrower than that, the toolkit cannot lay its tabs out. 0 where the
// toolkit cannot be asked.
int GetTabsLeastWidth(wxBookCtrlBase* tabs, bool wholeTabs);

// The width in pixels of a column set in characters under key: the setting
// through the defaults table, measured with g_MainFont (a negative setting,
// the fill, as it is).
int GetColumnWidthForChars(const std::string& key, const std::string& header, const ColumnSpec& column);

// One column per row of table (up to the row whose text number is 0):
// alignment by kind, the header with " (UTC)" where flagged, the width from
// "%s-CH-WIDTH%d" in characters (characters set) or "%s-WIDTH%d" in pixels;
// a stored width below 1 takes the row's default, the fill (-2) stays.
void InsertListColumns(COwnerDrawList* list, ColumnTable table, const std::string& name, bool characters);
// Saves each column's width in pixels under "%s-WIDTH%d"; a fill column
// keeps -2.
bool SaveListColumnWidths(const COwnerDrawList* list, const std::string& name);

// True for the program's web-page windows (the HTML views of the start page,
// the speed graph and the download status).
bool IsBrowserWindow(const wxWindow* window);
