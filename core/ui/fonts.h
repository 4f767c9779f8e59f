#pragma once
// The program's three fonts, made once at start-up from [LAYOUT]
// Main-FontFace / Main-FontSize (points) and Main-SmallFontFace /
// Main-SmallFontSize (pixel height, default 12). A face this machine does
// not have falls back to Arial and, where that is missing too (most Linux
// desktops), to the desktop's own interface font.

#include <wx/font.h>
#include <wx/window.h>

#include <string>

extern wxFont g_MainFont;
extern wxFont g_SmallFont;
extern wxFont g_BoldFont;

// Creates g_MainFont, g_SmallFont and g_BoldFont; window gives the screen's
// resolution (may be null).
void CreateMainFonts(wxWindow* window);

// The face as this machine can show it: face itself when it is installed,
// else "Arial" when that is, else the desktop's interface font's face.
wxString AvailableFace(const wxString& face);
