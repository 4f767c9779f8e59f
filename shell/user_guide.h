#pragma once
// The user guide: "kestrum_" + language code + ".pdf" in the program's folder,
// the English one when the language has none, opened in the desktop's PDF
// viewer at a named destination ("Navigate", "Reports", "Options") where the
// viewer can be told one.

#include <string>
#include <vector>

#include "core/file_types.h"

// The desktop's opener, and its exit code when no program on the machine
// opens the file's type ("no method available").
inline constexpr const char* kDesktopOpener = "xdg-open";
inline constexpr int kOpenerFoundNoProgram = 3;

// The guide for the language, else the English one; empty when neither file
// exists. programFolder ends with "/". A code that is not two letters is not
// made into a file name (it could name another folder): English is used.
std::string FindUserGuide(const std::string& programFolder, const std::string& languageCode);

// The program a desktop entry starts: the first word of its Exec line, with
// the entry's quoting undone; empty when the entry or its Exec is missing.
// desktopId is a name such as "org.gnome.Evince.desktop", looked up in the
// "applications" folders of $XDG_DATA_HOME (~/.local/share) and then of
// $XDG_DATA_DIRS (/usr/local/share:/usr/share), as the desktop does.
std::string DesktopEntryProgram(const std::string& desktopId);

// The argument vector that opens the guide: the viewer program with the file
// and the destination where the viewer takes a named destination on its
// command line (Evince and its offshoots: --named-dest; Okular: file#dest);
// any other viewer, or none, gets the desktop's opener with the file alone,
// which opens at the first page. Each item is one argument, never a command
// line.
std::vector<std::string> UserGuideCommand(const std::string& file, const std::string& destination,
                                          const std::string& viewerProgram);
