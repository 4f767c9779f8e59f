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

// The model texts udev keeps for the character device "major:minor": the
// one from its hardware database and the device's own product string.
struct UdevModel {
  std::string fromDatabase;
  std::string product;
};

UdevModel UdevModelOf(const std::string& root, const std::string& dev) {
  const std::string record = udev::RecordFile(root, 'c', dev);
  if (record.empty()) return {};
  const auto properties = udev::ReadProperties(record);
  const auto value = [&](const char* key) {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
  };
  UdevModel model;
  model.fromDatabase = value("ID_MODEL_FROM_DATABASE");
  model.product = udev::DecodeText(value("ID_MODEL_ENC"));
  if (model.product.empty()) {
    model.product = value("ID_MODEL");
    std::replace(model.product.begin(), model.product.end(), '_', ' ');
  }
  return model;
}

// The "product" file of the USB device the port hangs from: a few levels
// above the tty's device (port, interface, device).
std::string SysfsProduct(const fs::path& entry) {
  std::error_code ec;
  fs::path at = fs::canonical(entry / "device", ec);
  for (int up = 0; !ec && up < 4 && !at.empty(); ++up, at = at.parent_path()) {
    if (fs::exists(at / "product", ec)) return FirstLine(at / "product");
    if (at == at.parent_path()) break;
  }
  return {};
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
    if (std::string(kind->prefix) != "rfcomm") {
      const UdevModel model = UdevModelOf(root, FirstLine(entry.path() / "dev"));
      d.description = model.fromDatabase.empty() ? model.product : model.fromDatabase;
      d.product = model.product.empty() ? SysfsProduct(entry.path()) : model.product;
    }
    if (d.description.empty()) d.description = kind->fallbackDescription;
    found.push_back({static_cast<std::size_t>(kind - kKinds), number, std::move(d)});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
  });
  for (auto& f : found) out.push_back(std::move(f.device));
  return true;
}

int CountUsbDevicesWithProduct(const std::string& product) {
  std::error_code ec;
  int count = 0;
  for (fs::directory_iterator it(SystemRoot() + "/sys/bus/usb/devices", ec), end; !ec && it != end;
       it.increment(ec)) {
    // Interfaces ("1-1:1.0") carry no product of their own.
    const fs::path& device = it->path();
    if (device.filename().string().find(':') != std::string::npos) continue;
    std::error_code missing;
    if (fs::exists(device / "product", missing) && FirstLine(device / "product") == product) ++count;
  }
  return count;
}

}  // namespace platform::ports
