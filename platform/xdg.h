#pragma once
// The user's folders as the XDG Base Directory and user-dirs rules
// name them. One rule for all: a variable counts only when it holds an
// absolute path (a relative one is ignored, as XDG requires), else
// its default below the home folder applies.

#include <string>
#include <vector>

namespace platform::xdg {

// $HOME when absolute, else the home folder of the user's account; "" when
// neither gives one.
std::string Home();

// $XDG_DATA_HOME, else ~/.local/share; $XDG_CONFIG_HOME, else ~/.config;
// $XDG_CACHE_HOME, else ~/.cache. "" when there is no home folder either.
std::string DataHome();
std::string ConfigHome();
std::string CacheHome();

// $XDG_RUNTIME_DIR; "" when it is unset or relative (it has no default).
std::string RuntimeDir();

// The absolute entries of $XDG_DATA_DIRS in their order, else
// /usr/local/share and /usr/share.
std::vector<std::string> DataDirs();

// A folder of the user-dirs file (name "DOCUMENTS" for XDG_DOCUMENTS_DIR):
// the variable $XDG_<name>_DIR when absolute, else its line in
// <config home>/user-dirs.dirs ("$HOME/..." or an absolute path), else
// fallback below the home folder.
std::string UserDir(const std::string& name, const std::string& fallback);

}  // namespace platform::xdg
