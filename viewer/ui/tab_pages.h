#pragma once
// The pages of the display window's tab controls hold their content in a
// vertical sizer; a bar that sits above the content of every page (the
// filter bar, the select-all bar, the slot panel) is one window that moves
// into the page being shown.

#include <wx/bookctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <string>

#include "core/layout.h"

// The tab control (id 101, the main interface font) filling owner, inside
// a margin: one tab per row of table, the tab saved under key + "-View"
// selected.
wxNotebook* CreateTabControl(wxWindow* owner, TabTable table, const std::string& key, int margin);

// The page's vertical sizer, made on first use.
wxSizer* PageSizer(wxWindow* page);
// Adds content to the page, filling what the bar leaves.
void AddPageContent(wxWindow* page, wxWindow* content);
// Puts bar at the top of page (taking it out of the page it was in).
void MoveBarToPage(wxWindow* bar, wxWindow* page);
// The width the tabs' titles need side by side (GTK scrolls the tabs of a
// narrower control).
int TabStripWidth(const wxBookCtrlBase* tabs);
// The page shown now, or null.
wxWindow* SelectedPage(const wxBookCtrlBase* tabs);
