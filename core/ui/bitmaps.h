#pragma once
// Pictures for the windows and for printing: the program's own bitmaps and
// icons from the embedded resources, and the device-independent copies the
// printouts draw (an image, unlike a screen bitmap, scales onto any device).

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imaglist.h>

#include <string_view>

// An embedded picture ("bitmaps/splash.png"); an invalid bitmap when there is
// none or it cannot be decoded.
wxImage LoadResourceImage(std::string_view name);
wxBitmap LoadResourceBitmap(std::string_view name);
// The program's icon (icon 128) at size x size pixels (16, 32, 48 or 64;
// another size is scaled from the nearest larger one).
wxIcon LoadProgramIcon(int size);
// The program's icon in every size, for a frame's title bar and task bar.
wxIconBundle LoadProgramIcons();

// The device-independent copy of a bitmap: an invalid image on failure.
wxImage BitmapToDib(const wxBitmap& bitmap);
// Draws the image (or the part of it in source) stretched onto destination.
// False when there is nothing to draw.
bool DrawDib(wxDC& dc, const wxImage& dib, const wxRect& destination, const wxRect* source = nullptr);
// One image of an image list as a device-independent copy (the activity icons
// of printed lists); an invalid image on failure.
wxImage ImageListImageToDib(const wxImageList& list, int index);
