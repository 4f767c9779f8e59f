/*
 * Builds the list of folders to search on a mounted volume and reads the switches that govern the
 * import. Both functions keep nothing between calls and do not look at the volume itself, so a
 * listed folder need not exist.
 */
#include "shell/arrived_volume.h"

#include <algorithm>

#include "core/globals.h"
#include "platform/ini.h"

namespace {

constexpr const char* kSection = "VU";

// "\digidown\VU" below "/media/x/" gives "/media/x/digidown/VU".
std::string Below(const std::string& mountPoint, std::string folder) {
  std::replace(folder.begin(), folder.end(), '\\', '/');
  // A folder that is empty or all slashes gives npos here, which erases the whole string, so the
  // result is the mount point itself.
  folder.erase(0, folder.find_first_not_of('/'));
  std::string base = mountPoint;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (folder.empty()) return base;
  return base == "/" ? "/" + folder : base + "/" + folder;
}

}  // namespace

ArrivedVolumeSettings ReadArrivedVolumeSettings() {
  ArrivedVolumeSettings s;
  s.autoRead = platform::ini::ReadInt(kSection, "AUTOREAD", 1, g_SettingsFile) != 0;
  s.autoDelete = platform::ini::ReadInt(kSection, "AUTODELETE", 0, g_SettingsFile) != 0;
  s.autoShow = platform::ini::ReadInt(kSection, "AUTOSHOW", 1, g_SettingsFile) != 0;
  return s;
}

std::vector<std::string> ArrivedVolumeFolders(const std::string& mountPoint) {
  std::vector<std::string> folders;
  for (const char* fixed : {"", "digidown/VU", "digidown/card", "download"})
    folders.push_back(Below(mountPoint, fixed));
  for (int i = 0;; ++i) {
    const std::string value =
        platform::ini::ReadString(kSection, "VUFolder" + std::to_string(i), "", g_SettingsFile);
    if (value.empty()) break;
    folders.push_back(Below(mountPoint, value));
  }
  return folders;
}
