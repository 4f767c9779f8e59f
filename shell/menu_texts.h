#pragma once
// The texts of the main menu (menu 128) and of the notification-area menu
// (menu 130), by the text-table numbers the frames put in.

#include <span>

// One relabelling: a popup of the menu bar by position, a popup inside a
// popup by position, or a command by its id.
struct MenuText {
  enum class Kind { BarPopup, SubPopup, Command };
  Kind kind;
  int first;   // bar position, or the command id
  int second;  // position inside the popup (SubPopup), else 0
  int text;    // text-table number
};

// The main menu's texts in the order TranslateMenu applies them.
std::span<const MenuText> MainMenuTexts();

// Text numbers of the notification-area menu.
inline constexpr int kTrayShowText = 1490;     // "Show Kestrum"
inline constexpr int kTrayHideText = 1494;     // "Hide Kestrum"
inline constexpr int kTrayOptionsText = 1491;  // "Options"
inline constexpr int kTrayAboutText = 1492;    // "About"
inline constexpr int kTrayQuitText = 1493;     // "Quit"
