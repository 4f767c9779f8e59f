#pragma once
// The main frame's one child window, the navigator, made in one place.

#include <wx/window.h>

class CMainFrame;

// Creates the navigator as the frame's child. Until the navigator window is
// built this is a plain panel in its place.
wxWindow* CreateNavigatorWindow(CMainFrame& frame);
