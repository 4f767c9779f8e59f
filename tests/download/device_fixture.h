#pragma once
// Shared set-up of the device tests: a settings file of their own (with its
// COM map), the stub D2XX library's environment and a call log, and a clean
// system root and library name afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/d2xx.h"
#include "platform/ini.h"
#include "platform/ports.h"
#include "tests/support/temp_folder.h"

// A device tree of its own: each tty "name" with "dev", its udev record and,
// when given, the USB device's "product" file in sysfs.
struct FakeTty {
  const char* name;
  const char* dev;
  const char* udev;     // the udev record's text, "" for none
  const char* product;  // the sysfs product file, nullptr for none
};

inline void MakeTree(const std::filesystem::path& root, const std::vector<FakeTty>& ttys) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "dev");
  fs::create_directories(root / "run/udev/data");
  for (const FakeTty& t : ttys) {
    // As the kernel lays it out: tty -> port -> interface -> USB device.
    const fs::path usb = root / "sys/devices/usb1/1-1" / t.name;
    const fs::path port = usb / "1-1:1.0" / t.name;
    fs::create_directories(port);
    if (t.product) std::ofstream(usb / "product") << t.product << "\n";
    const fs::path entry = root / "sys/class/tty" / t.name;
    fs::create_directories(entry);
    fs::create_directory_symlink(port, entry / "device");
    std::ofstream(entry / "dev") << t.dev << "\n";
    if (*t.udev) std::ofstream(root / "run/udev/data" / (std::string("c") + t.dev)) << t.udev;
  }
}

class DeviceTest : public ::testing::Test {
 public:
  static constexpr const char* kStubFolder = KESTRUM_BINARY_DIR "/tests/peers/ftd2xx_stub";
  static constexpr const char* kAdapterPeer =
      KESTRUM_BINARY_DIR "/tests/peers/bt_adapter/kestrum_bt_adapter_peer";

 protected:
  void SetUp() override {
    g_SettingsFile = (m_dir / "Kestrum.ini").string();
    m_stubLog = (m_dir / "d2xx-calls.log").string();
    ::setenv("KESTRUM_D2XX_STUB_LOG", m_stubLog.c_str(), 1);
    ::unsetenv("KESTRUM_D2XX_STUB_DEVICES");
    ::unsetenv("KESTRUM_D2XX_STUB_COUNT");
    ::unsetenv("KESTRUM_D2XX_STUB_TTY");
  }

  void TearDown() override {
    g_SettingsFile.clear();
    platform::ports::SetSystemRoot("");
    platform::d2xx::SetLibraryName(platform::d2xx::kLibraryName);
    for (const char* v : {"KESTRUM_D2XX_STUB_LOG", "KESTRUM_D2XX_STUB_DEVICES", "KESTRUM_D2XX_STUB_COUNT",
                          "KESTRUM_D2XX_STUB_TTY"})
      ::unsetenv(v);
  }

  void MapCom(int number, const std::string& device) {
    ASSERT_TRUE(platform::ini::WriteString("PORTS", "COM" + std::to_string(number), device, g_SettingsFile));
  }

  // The stub's devices ("|" between descriptions) and the line they talk through.
  void StubDevices(const std::string& devices, const std::string& tty = "") {
    ::setenv("KESTRUM_D2XX_STUB_DEVICES", devices.c_str(), 1);
    ::setenv("KESTRUM_D2XX_STUB_TTY", tty.c_str(), 1);
  }

  std::string StubCalls() const {
    std::ifstream in(m_stubLog);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TempFolder m_tmp;
  std::filesystem::path m_dir{m_tmp.Path()};
  std::string m_stubLog;
};
