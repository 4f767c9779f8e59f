#pragma once
// The small panels placed above report lists (the display window's filter
// and select-all bars, the speed graph launcher, the slot panel, the
// navigator's filter bar) share one background, RGB(252,252,254) under a
// light theme and a shade of the theme's ground under a dark one, set here
// so they all look alike.

#include <wx/colour.h>
#include <wx/window.h>

wxColour ChildPanelColour();

// Gives the panel the shared background; its labels show it through.
void ApplyChildPanelBackground(wxWindow* panel);
