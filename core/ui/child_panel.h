#pragma once
// The small panels placed above report lists (the display window's filter
// and select-all bars, the speed graph launcher, the slot panel, the
// navigator's filter bar) share one background, RGB(252,252,254), set here
// so they all look alike.

#include <wx/colour.h>
#include <wx/window.h>

inline wxColour ChildPanelColour() { return wxColour(252, 252, 254); }

// Gives the panel the shared background; its labels show it through.
void ApplyChildPanelBackground(wxWindow* panel);
