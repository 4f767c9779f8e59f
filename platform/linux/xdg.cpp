/*
 * Works out where a user's data, settings, cache, runtime and named folders lie, taking
 * environment variables first and defaults after. A variable naming a single folder counts only
 * when its value is absolute; otherwise it is treated as unset. No result is kept or checked for
 * existence, and an empty string means that no folder could be determined.
 */
#include "platform/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::xdg {
namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? WithoutTrailingSlash(value) : std::string();
}

// variable, else home + "/" + below; "" without either.
std::string Folder(const char* variable, const char* below) {
  if (std::string value = AbsoluteEnv(variable); !value.empty()) return value;
  const std::string home = Home();
  return home.empty() ? std::string() : (home == "/" ? "" : home) + "/" + below;
}

}  // namespace

std::string Home() {
  if (std::string home = AbsoluteEnv("HOME"); !home.empty()) return home;
  // The strings of entry point into this buffer, so pw_dir must be copied before the buffer goes;
  // the return below does that.
  std::string buffer(16384, '\0');
  passwd entry{}, *found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return WithoutTrailingSlash(found->pw_dir);
  return {};
}

std::string DataHome() { return Folder("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return Folder("XDG_CONFIG_HOME", ".config"); }
std::string CacheHome() { return Folder("XDG_CACHE_HOME", ".cache"); }
// There is no fallback here: callers must cope with an empty result.
std::string RuntimeDir() { return AbsoluteEnv("XDG_RUNTIME_DIR"); }

std::vector<std::string> DataDirs() {
  std::vector<std::string> dirs;
  const char* value = std::getenv("XDG_DATA_DIRS");
  std::istringstream list(value != nullptr ? value : "");
  for (std::string dir; std::getline(list, dir, ':');) {
    if (!dir.empty() && dir[0] == '/') dirs.push_back(WithoutTrailingSlash(dir));
  }
  // Also reached when the variable is set but holds no absolute entry.
  if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
  return dirs;
}

std::string UserDir(const std::string& name, const std::string& fallback) {
  const std::string variable = "XDG_" + name + "_DIR";
  if (std::string value = AbsoluteEnv(variable.c_str()); !value.empty()) return value;
  const std::string home = Home();
  if (const std::string config = ConfigHome(); !config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs");
    const std::string key = variable + "=";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(key, 0) != 0) continue;
      std::string value = line.substr(key.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      // "$HOME/Music" becomes the home folder plus "/Music". The test of value[5] keeps a longer
      // name such as $HOMEDIR from matching. A line that gives no absolute path is skipped and the
      // search goes on.
      if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
        if (home.empty()) continue;
        value = home + value.substr(5);
      }
      if (!value.empty() && value.front() == '/') return WithoutTrailingSlash(value);
    }
  }
  return home.empty() ? std::string() : (home == "/" ? "" : home) + "/" + fallback;
}

}  // namespace platform::xdg
