#pragma once
// What in a folder tree is open to others: every file or folder whose mode
// gives its group or others any right, and every ".lock" file, each with its
// mode, relative to the folder ("card/meta 0755", "Kestrum.ini.lock").

#include <string>
#include <vector>

std::vector<std::string> OpenToOthers(const std::string& folder);
// Only the ".lock" files.
std::vector<std::string> LockFiles(const std::string& folder);
