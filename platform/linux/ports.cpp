// Serial devices from the tty class in sysfs, described by the udev database.

#include "platform/ports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/udev.h"

namespace fs = std::filesystem;

namespace platform::ports {
namespace {

std::mutex g_rootLock;
std::string g_root;

struct Kind {
  const char* prefix;
  const char* fallbackDescription;
};

// The kinds of tty that are serial lines. Bluetooth links are known by name
// alone (udev knows nothing about them), and their text names Bluetooth so
// that the adapter search looks at them.
constexpr Kind kKinds[] = {
    {"ttyS", "Communications Port"},
    {"ttyUSB", "USB Serial Port"},
    {"ttyACM", "USB Serial Device"},
    {"rfcomm", "Standard Serial over Bluetooth link"},
};

const Kind* KindOf(const std::string& name, int& number) {
  for (const Kind& k : kKinds) {
    const std::string prefix = k.prefix;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        IsDigitsOnly(std::string_view(name).substr(prefix.size()), false) &&
        name.size() - prefix.size() <= 6) {
      number = std::stoi(name.substr(prefix.size()));
      return &k;
    }
  }
  return nullptr;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The model text udev keeps for the character device "major:minor".
std::string UdevDescription(const std::string& root, const std::string& dev) {
  const std::string record = udev::RecordFile(root, 'c', dev);
  if (record.empty()) return {};
  const auto properties = udev::ReadProperties(record);
  const auto value = [&](const char* key) {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
  };
  if (const std::string fromDatabase = value("ID_MODEL_FROM_DATABASE"); !fromDatabase.empty())
    return fromDatabase;
  if (const std::string encoded = udev::DecodeText(value("ID_MODEL_ENC")); !encoded.empty()) return encoded;
  std::string plain = value("ID_MODEL");
  std::replace(plain.begin(), plain.end(), '_', ' ');
  return plain;
}

// ttyS0..ttyS3 exist whether or not a UART answers behind them; the kernel
// reports the UART type 0 (unknown) for the empty ones.
bool IsPresent(const fs::path& entry, const std::string& prefix) {
  std::error_code ec;
  if (prefix == "rfcomm") return true;  // virtual device, present while bound
  if (!fs::exists(entry / "device", ec)) return false;
  if (prefix == "ttyS") {
    const std::string type = FirstLine(entry / "type");
    return !type.empty() && type != "0";
  }
  return true;
}

}  // namespace

void SetSystemRoot(const std::string& root) {
  std::lock_guard lock(g_rootLock);
  g_root = root;
}

std::string SystemRoot() {
  std::lock_guard lock(g_rootLock);
  return g_root;
}

bool ListSerialDevices(std::vector<SerialDevice>& out) {
  out.clear();
  const std::string root = SystemRoot();
  const fs::path classFolder = root + "/sys/class/tty";
  std::error_code ec;
  fs::directory_iterator it(classFolder, ec);
  if (ec) {
    errno = ec.value();
    return false;
  }
  struct Found {
    std::size_t kind;
    int number;
    SerialDevice device;
  };
  std::vector<Found> found;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    int number = 0;
    const Kind* kind = KindOf(name, number);
    if (kind == nullptr || !IsPresent(entry.path(), kind->prefix)) continue;
    SerialDevice d;
    d.name = name;
    d.devicePath = root + "/dev/" + name;
    if (std::string(kind->prefix) != "rfcomm")
      d.description = UdevDescription(root, FirstLine(entry.path() / "dev"));
    if (d.description.empty()) d.description = kind->fallbackDescription;
    found.push_back({static_cast<std::size_t>(kind - kKinds), number, std::move(d)});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
  });
  for (auto& f : found) out.push_back(std::move(f.device));
  return true;
}

}  // namespace platform::ports
