#pragma once
// Starting the program with the user's desktop session, hidden in the
// notification area: the desktop's autostart entry
// $XDG_CONFIG_HOME/autostart/kestrum.desktop (by default
// ~/.config/autostart), whose Exec line runs the program's full path with
// "-TRAY".

#include <string>

inline constexpr const char* kAutostartEntryName = "kestrum.desktop";

// The entry's path for the current environment.
std::string AutostartEntryPath();

// The entry's text for a program at programPath. The path is one argument of
// the Exec line whatever it holds (blanks, quotes, '%', '$', backslashes,
// line breaks), quoted and escaped as desktop entries require; TryExec names
// it too, so that a session starts nothing once the program is removed.
std::string AutostartEntryText(const std::string& programPath);

// The running program's own full path (from /proc/self/exe).
std::string RunningProgramPath();

// The program the entry runs: run installed, the program of the install's
// own desktop entry, by its name as the menu runs it; from a build tree,
// the running program's full path.
std::string AutostartProgram();

// At a start of the installed program: an entry of ours (one that runs a
// program named Kestrum) that names another program, such as a build
// tree's, or that has no TryExec, is written anew for the installed one. False when that write
// failed; a start from a build tree leaves the entry as it is.
bool RefreshAutostart();

// Writes the entry for programPath (on) or removes it (off). True when the
// entry is as asked afterwards; removing an entry that is not there
// succeeds.
bool SetAutostart(bool on, const std::string& programPath);

// True when the entry exists.
bool IsAutostartEntryPresent();
