#pragma once
// The utility's own pictures: the program icon and the About page's banner.

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

namespace zorvane::ui {

// The program icon at 16, 32 and 48 pixels.
wxIconBundle ProgramIcons();

// The About page's banner at the given size in pixels.
wxBitmap AboutBanner(const wxSize& size);

}  // namespace zorvane::ui
