#pragma once
// The user guide: "kestrum_" + language code + ".pdf" in the program's folder,
// the English one when the language has none, opened in the desktop's PDF
// viewer.

#include <string>
#include <vector>

// The guide for the language, else the English one; empty when neither file
// exists. programFolder ends with "/". A code that is not two letters is not
// made into a file name (it could name another folder): English is used.
std::string FindUserGuide(const std::string& programFolder, const std::string& languageCode);

// The argument vector that opens the guide: the desktop's opener with the
// file as one argument, never a command line. The desktop's opener takes no
// named destination, so the guide opens at its first page.
std::vector<std::string> UserGuideCommand(const std::string& file);
