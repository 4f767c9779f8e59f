#include "download/com_ports.h"

#include <algorithm>
#include <cerrno>

#include "core/globals.h"

int EnumerateComPorts(std::vector<int>& ports, std::vector<std::string>& descriptions) {
  ports.clear();
  descriptions.clear();
  if (g_SettingsFile.empty()) {
    errno = EINVAL;
    return 0;
  }
  std::vector<platform::ports::SerialDevice> devices;
  if (!platform::ports::ListSerialDevices(devices)) return 0;
  std::vector<std::pair<int, std::string>> found;
  for (const auto& d : devices) {
    const int n = platform::ports::AssignComNumber(d.devicePath, g_SettingsFile);
    if (n == 0) {
      errno = EIO;
      return 0;
    }
    found.emplace_back(n, d.description);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [n, text] : found) {
    ports.push_back(n);
    descriptions.push_back(std::move(text));
  }
  return 1;
}
