/*
 * Turns the attached serial devices into parallel lists ordered by COM number. Each device gets
 * its number through the settings file, and the results gather in a local list that is sorted
 * before the caller's lists are filled.
 */
#include "download/com_ports.h"

#include <algorithm>
#include <cerrno>

#include "core/globals.h"

int EnumerateComPorts(std::vector<int>& ports, std::vector<std::string>& descriptions,
                      std::vector<std::string>* devicePaths, std::vector<std::string>* products) {
  ports.clear();
  descriptions.clear();
  if (devicePaths) devicePaths->clear();
  if (products) products->clear();
  if (g_SettingsFile.empty()) {
    errno = EINVAL;
    return 0;
  }
  std::vector<platform::ports::SerialDevice> devices;
  if (!platform::ports::ListSerialDevices(devices)) return 0;
  struct Found {
    int number;
    std::string description, path, product;
  };
  std::vector<Found> found;
  for (const auto& d : devices) {
    const int n = platform::ports::AssignComNumber(d.devicePath, g_SettingsFile);
    // The caller's lists are still empty here, so one failed number yields no partial result.
    if (n == 0) {
      errno = EIO;
      return 0;
    }
    found.push_back({n, d.description, d.devicePath, d.product});
  }
  // Whole records are sorted, so devices numbered 5 and 3 come out as 3, 5 with their own
  // descriptions.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.number < b.number; });
  for (auto& f : found) {
    ports.push_back(f.number);
    descriptions.push_back(std::move(f.description));
    if (devicePaths) devicePaths->push_back(std::move(f.path));
    if (products) products->push_back(std::move(f.product));
  }
  return 1;
}
