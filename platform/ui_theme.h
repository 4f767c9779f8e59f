#pragma once
// The colours the program paints itself (row stripes and weekend rows, the
// bars above lists, dialog grounds, calendar tints, pictograms), derived
// from the desktop theme. The theme paints the rest (text, controls, list
// grounds), so a colour the program picks must go with the theme's: a
// light shade with the theme's dark text under a light theme, a dark one
// with its light text under a dark theme (GTK_THEME=Adwaita:dark and the
// like). Every window that paints a colour of its own takes it from here.
// Windows code only: this header includes wx.

#include <wx/colour.h>

namespace platform::theme {

// The least contrast of text against its ground (normal text, as the web's
// accessibility guidelines ask).
inline constexpr double kReadableContrast = 4.5;

// The desktop's theme is a dark one: light text on dark grounds.
bool IsDark();

// Contrast of two colours: 1 for the same lightness, 21 for black and
// white (relative luminance of sRGB, as those guidelines count it).
double Contrast(const wxColour& a, const wxColour& b);

// from moved toward to by amount (0: from, 1: to).
wxColour Mix(const wxColour& from, const wxColour& to, double amount);

// colour itself when it reads on background; else colour moved toward
// white or black (whichever reads) as little as it takes to read, so that a
// blue stays a blue.
wxColour Readable(const wxColour& colour, const wxColour& background);

// A shade the program gives a ground of its own, given as it is under a
// light theme (the bars' RGB(252,252,254), a weekend row's lavender): that
// colour under a light theme; under a dark one the theme's window ground
// lifted a little toward it, so that the theme's light text reads on it.
wxColour Shade(const wxColour& lightShade);

// The ink of a picture drawn in one dark colour (the activity pictograms in
// the lists and their headers): that colour where it reads on the theme's
// window ground, else the theme's text colour.
wxColour Ink(const wxColour& drawn);

}  // namespace platform::theme
