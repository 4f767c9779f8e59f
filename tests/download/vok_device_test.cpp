#include "download/vok_device.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/globals.h"
#include "device_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/pty_pair.h"

using testsupport::PeerProcess;
using testsupport::PtyPair;

using Ft232Test = DeviceTest;

TEST_F(Ft232Test, FindsTheCableByItsExactDescription) {
  auto devices = [](int count, int cableAt) {
    std::string list;
    for (int i = 0; i < count; ++i)
      list += (i ? "|" : "") + (i == cableAt ? "KestrumConnect" : "FT232R USB UART " + std::to_string(i));
    return list;
  };
  struct Case {
    const char* why;
    std::string devices;
    const char* reportedCount;
    bool found;
  } cases[] = {
      {"no devices", "", nullptr, false},
      {"the exact description", "KestrumConnect", nullptr, true},
      {"a longer description", "KestrumConnect2", nullptr, false},
      {"a shorter one", "KestrumConnec", nullptr, false},
      {"among other devices", "FT232R USB UART|KestrumConnect", nullptr, true},
      {"twelve devices: no overrun, cable fifth", devices(12, 4), nullptr, true},
      {"twelve devices: only the first ten are looked at", devices(12, 11), nullptr, false},
      {"listed past the count the library reports", "FT232R USB UART|KestrumConnect", "1", false},
  };
  for (const auto& c : cases) {
    StubDevices(c.devices);
    if (c.reportedCount != nullptr)
      ::setenv("KESTRUM_D2XX_STUB_COUNT", c.reportedCount, 1);
    else
      ::unsetenv("KESTRUM_D2XX_STUB_COUNT");
    VOK_device_ft232 cable;
    VOK_device_info record{};
    EXPECT_EQ(cable.find_info(record), c.found) << c.why;
    EXPECT_EQ(record[9], 3) << c.why;
    EXPECT_EQ(cable.port(), -1);
    EXPECT_EQ(cable.type(), DownloadDeviceType::Ft232);
  }
}

TEST_F(Ft232Test, OpensAndClosesTheCable) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  StubDevices("KestrumConnect", pty.slave_path());
  {
    VOK_device_ft232 cable, other;
    EXPECT_FALSE(cable.close());  // not open
    ASSERT_TRUE(cable.open());
    EXPECT_TRUE(cable.is_open());
    EXPECT_FALSE(other.open());  // the cable has one user at a time
    ASSERT_TRUE(cable.open());   // reopening closes first
    EXPECT_TRUE(cable.close());
    EXPECT_FALSE(cable.is_open());
    ASSERT_TRUE(other.open());  // left open when it goes out of scope
  }
  VOK_device_ft232 later;
  EXPECT_TRUE(later.open());
}

// Without the library (as on Debian, which ships none) the cable is the tty
// the kernel's driver made for it, known by its USB product string: from
// udev, or from sysfs where udev has no record. The database's model text
// or another product does not count. Its port is that tty's COM number.
TEST_F(Ft232Test, WithoutTheLibraryTheCableIsFoundByItsProductString) {
  StubDevices("KestrumConnect");
  platform::d2xx::SetLibraryName("libftd2xx-absent.so");
  const FakeTty plain{"ttyUSB0", "188:0", "E:ID_MODEL=FT232R_USB_UART\nE:ID_MODEL_FROM_DATABASE=FT232\n",
                      nullptr};
  struct Case {
    const char* why;
    std::vector<FakeTty> ttys;
    int port;  // 0: not found
  } cases[] = {
      {"udev's encoded product",
       {plain,
        {"ttyUSB1", "188:1", "E:ID_MODEL_ENC=KestrumConnect\nE:ID_MODEL_FROM_DATABASE=FT232\n", nullptr}},
       2},
      {"udev's plain product", {{"ttyUSB3", "188:3", "E:ID_MODEL=KestrumConnect\n", nullptr}}, 1},
      {"sysfs, no udev record", {plain, {"ttyUSB2", "188:2", "", "KestrumConnect"}}, 2},
      {"only the database says so",
       {{"ttyUSB0", "188:0", "E:ID_MODEL_FROM_DATABASE=KestrumConnect\n", nullptr}},
       0},
      {"another product", {plain, {"ttyUSB1", "188:1", "", "KestrumConnect 2"}}, 0},
      {"no serial device at all", {}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto root = m_dir / ("root" + std::to_string(n++));
    MakeTree(root, c.ttys);
    platform::ports::SetSystemRoot(root.string());
    std::filesystem::remove(g_SettingsFile);
    VOK_device_ft232 cable;
    EXPECT_EQ(cable.find(), c.port != 0);
    EXPECT_EQ(cable.port(), c.port != 0 ? c.port : -1);
    VOK_device_info record{};
    EXPECT_EQ(cable.find_info(record), c.port != 0);
    EXPECT_EQ(record[9], 3) << "the cable's device type";
  }
  EXPECT_EQ(StubCalls(), "") << "no library was loaded";
  VOK_device_ft232 cable;
  EXPECT_FALSE(cable.open()) << "the kernel's tty is opened by the serial layer, not by D2XX";
  EXPECT_FALSE(cable.close());
}

TEST_F(Ft232Test, AMissingEntryPointLeavesTheSearchWorking) {
  StubDevices("KestrumConnect");
  platform::d2xx::SetLibraryName(std::string(kStubFolder) + "/partial/libftd2xx.so");
  VOK_device_ft232 cable;
  EXPECT_TRUE(cable.find());
}

namespace {

// A Bluetooth adapter simulator whose line appears at `link`.
bool StartAdapter(PeerProcess& peer, const std::string& link, const char* mode) {
  return peer.Start(DeviceTest::kAdapterPeer, {"--link", link, "--mode", mode});
}

}  // namespace

using BluetoothTest = DeviceTest;

TEST_F(BluetoothTest, ProbeRecognisesTheAdapterByItsEcho) {
  struct Case {
    const char* mode;
    bool found;
  } cases[] = {
      {"echo", true},      // echo of the set-up command followed by OK
      {"ok-only", false},  // a modem answering only OK
      {"silent", false},
  };
  for (const auto& c : cases) {
    const std::string link = (m_dir / (std::string("adapter-") + c.mode)).string();
    PeerProcess peer;
    ASSERT_TRUE(StartAdapter(peer, link, c.mode));
    MapCom(5, link);
    VOK_device_bluetooth adapter;
    EXPECT_EQ(adapter.probe_port(5), c.found) << c.mode;
    EXPECT_EQ(adapter.found(), c.found) << c.mode;
    EXPECT_EQ(adapter.found_port(), c.found ? 5 : -1) << c.mode;
    EXPECT_FALSE(adapter.is_open()) << "the probe closes the port";
    VOK_serial_port after;  // and the port is free for the link
    EXPECT_EQ(after.open(5, 9600, 8, platform::serial::StopBits::One, platform::serial::Parity::Even, false,
                         false, ""),
              1);
  }
}

TEST_F(BluetoothTest, ProbeOfAPortThatCannotOpenFindsNothing) {
  VOK_device_bluetooth adapter;
  EXPECT_FALSE(adapter.probe_port(9));
  EXPECT_FALSE(adapter.found());
}

// The search looks only at ports described as Bluetooth: the rfcomm link in a
// fake device tree, whose device node is the adapter simulator's line.
TEST_F(BluetoothTest, FindSearchesTheBluetoothPortsOfTheList) {
  const auto root = m_dir / "root";
  std::filesystem::create_directories(root / "sys/class/tty/ttyUSB0/device");
  std::ofstream(root / "sys/class/tty/ttyUSB0/dev") << "188:0\n";
  std::filesystem::create_directories(root / "sys/class/tty/rfcomm0");
  std::ofstream(root / "sys/class/tty/rfcomm0/dev") << "216:0\n";
  std::filesystem::create_directories(root / "dev");
  platform::ports::SetSystemRoot(root.string());

  // A plain serial device at ttyUSB0 that would also answer the probe: it is
  // not looked at, because nothing says it is Bluetooth.
  PeerProcess usb;
  ASSERT_TRUE(StartAdapter(usb, (root / "dev/ttyUSB0").string(), "echo"));
  {
    PeerProcess bt;
    ASSERT_TRUE(StartAdapter(bt, (root / "dev/rfcomm0").string(), "echo"));
    VOK_device_bluetooth adapter;
    VOK_device_info record{};
    EXPECT_TRUE(adapter.find_info(record));
    EXPECT_EQ(record[9], 2);
    EXPECT_EQ(adapter.found_port(), 2);  // ttyUSB0 took COM1
    EXPECT_EQ(adapter.type(), DownloadDeviceType::Bluetooth);
  }
  PeerProcess mute;
  ASSERT_TRUE(StartAdapter(mute, (root / "dev/rfcomm0").string(), "ok-only"));
  VOK_device_bluetooth adapter;
  VOK_device_info record{};
  EXPECT_FALSE(adapter.find_info(record));
  EXPECT_EQ(record[9], 0);
}
