/*
 * Builds a small device tree in a temporary folder, points the port code at it and checks the COM
 * numbers, descriptions and paths that come back. The numbers live in the fixture's settings file,
 * so MapCom entries written before a listing stand for devices met earlier.
 */
#include "download/com_ports.h"

#include <cerrno>

#include "device_fixture.h"

using ComPortsTest = DeviceTest;

TEST_F(ComPortsTest, ListsPresentDevicesWithStableNumbers) {
  const auto root = m_dir / "root";
  const auto tty = root / "sys/class/tty";
  for (const char* name : {"ttyS0", "ttyUSB0"}) std::filesystem::create_directories(tty / name / "device");
  std::ofstream(tty / "ttyS0/type") << "4\n";
  std::ofstream(tty / "ttyUSB0/dev") << "188:0\n";
  std::filesystem::create_directories(root / "run/udev/data");
  // The record's name is "c" plus the 188:0 written to ttyUSB0/dev, which ties this description to
  // that tty.
  std::ofstream(root / "run/udev/data/c188:0") << "E:ID_MODEL_FROM_DATABASE=FT232 Serial (UART) IC\n";
  std::filesystem::create_directories(tty / "rfcomm0");
  platform::ports::SetSystemRoot(root.string());
  // ttyUSB0 was seen before as COM2; COM3 belongs to a device not present now.
  MapCom(2, root.string() + "/dev/ttyUSB0");
  MapCom(3, "/dev/ttyACM7");

  // The second round must give the same numbers now that the first has assigned some.
  for (int round = 0; round < 2; ++round) {
    std::vector<int> ports;
    std::vector<std::string> descriptions;
    std::vector<std::string> paths;
    ASSERT_EQ(EnumerateComPorts(ports, descriptions, &paths), 1);
    // ttyUSB0 keeps 2, ttyS0 takes the free 1, and rfcomm0 passes over the reserved 3 to get 4.
    EXPECT_EQ(ports, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(paths, (std::vector<std::string>{root.string() + "/dev/ttyS0", root.string() + "/dev/ttyUSB0",
                                               root.string() + "/dev/rfcomm0"}));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"Communications Port", "FT232 Serial (UART) IC",
                                                      "Standard Serial over Bluetooth link"}));
  }
  EXPECT_EQ(platform::ports::ComDevicePath(4, g_SettingsFile), root.string() + "/dev/rfcomm0");
  EXPECT_EQ(platform::ports::ComDevicePath(3, g_SettingsFile), "/dev/ttyACM7");

  std::vector<int> ports;
  std::vector<std::string> descriptions;
  ASSERT_EQ(VOK_list_com_ports(ports, descriptions), 1);
  EXPECT_EQ(ports.size(), descriptions.size());
}

TEST_F(ComPortsTest, FailsWithTheErrorWhenNothingCanBeListed) {
  platform::ports::SetSystemRoot((m_dir / "absent").string());
  // Stale entries show that a failed listing empties both vectors.
  std::vector<int> ports{7};
  std::vector<std::string> descriptions{"old"};
  errno = 0;
  EXPECT_EQ(EnumerateComPorts(ports, descriptions), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(ports.empty());
  EXPECT_TRUE(descriptions.empty());
}
