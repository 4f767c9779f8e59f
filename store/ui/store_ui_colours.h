#pragma once
// The background of the store's dialogs (the progress window, the backup
// sheet): a light warm grey, RGB(247, 247, 245).

#include <wx/colour.h>

inline wxColour StorePanelColour() { return wxColour(0xF7, 0xF7, 0xF5); }
