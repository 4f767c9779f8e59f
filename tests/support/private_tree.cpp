/*
 * Lists a folder and all below it as "path mode" lines, and one walk serves both functions: lock
 * files are listed either way, other entries only when modes is set and their mode gives group or
 * others a right.
 */
#include "tests/support/private_tree.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace {

std::vector<std::string> Walk(const std::string& folder, bool modes) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  auto note = [&](const fs::path& path) {
    struct stat st {};
    // lstat looks at a link itself, and links are left out.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    const std::string name = fs::relative(path, folder, ec).string();
    const bool lock = path.extension() == ".lock";
    // 0640 & 077 is 040 and is listed; 0600 gives 0 and is not.
    if (!lock && (!modes || (st.st_mode & 077) == 0)) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    out.push_back(name + " " + mode);
  };
  // The iterator does not yield the folder itself, so it is noted here, as ".".
  note(folder);
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    note(it->path());
  return out;
}

}  // namespace

std::vector<std::string> OpenToOthers(const std::string& folder) { return Walk(folder, true); }
std::vector<std::string> LockFiles(const std::string& folder) { return Walk(folder, false); }
