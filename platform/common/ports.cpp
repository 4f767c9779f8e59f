#include "platform/ports.h"

#include <algorithm>
#include <charconv>

#include "platform/ini.h"

namespace platform::ports {
namespace {

constexpr const char* kSection = "PORTS";
// Windows never numbers ports past 256; a larger number in the map is a typo.
constexpr int kMaxComNumber = 256;

// The number of a key "COM<digits>" in any case, 0 for any other key.
int ComNumberOfKey(const std::string& key) {
  if (key.size() < 4) return 0;
  const std::string_view prefix(key.data(), 3);
  for (std::size_t i = 0; i < 3; ++i)
    if ((prefix[i] & ~0x20) != "COM"[i]) return 0;
  const std::string_view digits(key.data() + 3, key.size() - 3);
  if (!IsDigitsOnly(digits, false)) return 0;
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > kMaxComNumber) return 0;
  return n;
}

}  // namespace

bool IsDigitsOnly(std::string_view text, bool allowColon) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(),
                     [allowColon](char c) { return (c >= '0' && c <= '9') || (allowColon && c == ':'); });
}

std::vector<ComMapEntry> ReadComMap(const std::string& settingsFile) {
  return ReadComMap(ini::Document::Load(settingsFile));
}

std::vector<ComMapEntry> ReadComMap(const ini::Document& settings) {
  std::vector<ComMapEntry> out;
  for (const auto& [key, value] : settings.ReadSection(kSection)) {
    const int n = ComNumberOfKey(key);
    if (n == 0 || value.empty()) continue;
    // A number written twice (by hand) keeps its first device, as a lookup would.
    if (std::any_of(out.begin(), out.end(), [n](const ComMapEntry& e) { return e.number == n; })) continue;
    out.push_back({n, value});
  }
  std::sort(out.begin(), out.end(),
            [](const ComMapEntry& a, const ComMapEntry& b) { return a.number < b.number; });
  return out;
}

std::string ComDevicePath(int number, const std::string& settingsFile) {
  for (const auto& e : ReadComMap(settingsFile))
    if (e.number == number) return e.devicePath;
  return {};
}

int AssignComNumber(const std::string& devicePath, const std::string& settingsFile) {
  if (devicePath.empty() || settingsFile.empty()) return 0;
  const auto map = ReadComMap(settingsFile);
  for (const auto& e : map)
    if (e.devicePath == devicePath) return e.number;
  int n = 1;
  for (const auto& e : map) {  // ascending: the first gap is the lowest free number
    if (e.number != n) break;
    ++n;
  }
  if (n > kMaxComNumber) return 0;
  if (!ini::WriteString(kSection, "COM" + std::to_string(n), devicePath, settingsFile)) return 0;
  return n;
}

}  // namespace platform::ports
