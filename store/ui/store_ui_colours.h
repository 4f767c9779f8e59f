#pragma once
// The background of the program's dialogs (the progress window, the backup
// sheet, the send-files wizard, the retry and stick dialogs, the download
// windows, the related-files question): a light warm grey, RGB(247, 247,
// 245), under a light theme; under a dark one a shade of the theme's ground
// that its light text reads on.

#include <wx/colour.h>

#include "platform/ui_theme.h"

inline wxColour StorePanelColour() { return platform::theme::Shade(wxColour(0xF7, 0xF7, 0xF5)); }
