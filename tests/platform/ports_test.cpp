/*
 * Checks serial port discovery and the COM number map against files the tests write themselves, so
 * no real port has to be present. The fixture gives each test a fresh folder that holds the
 * settings file and also serves as the root of a fake sys, run and dev tree. COM map tests pass
 * the settings path into each call. Device list tests redirect the lookups through SetSystemRoot
 * instead, a setting that lives outside the fixture and is therefore put back at teardown. The
 * digit check needs no files and runs without the fixture.
 */
#include "platform/ports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/ini.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace platform::ports;

namespace {

class PortsTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, so the next test does not look under this
  // test's folder.
  void TearDown() override { SetSystemRoot(""); }
  void Write(const fs::path& file, const std::string& text) {
    // An ofstream makes no folders and fails without a word, so the parents must come first. The
    // stream is a temporary and closes with its statement, so the text is in the file when the
    // caller goes on.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // Members are initialized in order of declaration, so m_tmp has to stay above the two paths
  // built from it.
  TempFolder m_tmp;
  fs::path m_dir{m_tmp.Path()};
  std::string m_settings{m_tmp / "Kestrum.ini"};
};

}  // namespace

TEST(IsDigitsOnly, Cases) {
  struct Case {
    const char* text;
    bool allowColon;
    bool expected;
  } cases[] = {
      {"0123456789", false, true}, {"", false, false},     // empty is never digits
      {"", true, false},           {"12:", false, false},  // a colon only counts when allowed
      {"12:", true, true},         {":", true, true},
      {"1a", true, false},         {" 1", false, false},  // no blanks
      {"-1", false, false},                               // no sign
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsDigitsOnly(c.text, c.allowColon), c.expected) << '"' << c.text << '"';
}

using ComMap = PortsTest;

TEST_F(ComMap, OnlyComKeysWithDigitsCount) {
  Write(m_settings,
        "[PORTS]\n"
        "COM3=/dev/ttyS0\n"
        "com12=/dev/ttyUSB0\n"  // any letter case
        "COM1:=/dev/ttyS1\n"    // a colon is not a digit
        "LPT1=/dev/lp0\n"
        "COM=/dev/ttyS2\n"
        "COM0=/dev/ttyS3\n"  // numbers start at 1
        "COM99999999999=/dev/ttyS4\n"
        "COM5=\n");  // a number without a device
  const auto map = ReadComMap(m_settings);
  // Of the eight entries only COM3 and com12 survive. This is an ASSERT because the lines below
  // index the first two elements.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[0].number, 3);
  EXPECT_EQ(map[0].devicePath, "/dev/ttyS0");
  EXPECT_EQ(map[1].number, 12);
  EXPECT_EQ(map[1].devicePath, "/dev/ttyUSB0");
  EXPECT_EQ(ComDevicePath(12, m_settings), "/dev/ttyUSB0");
  // The entry "COM1:" must not answer for number 1. An unknown number gives an empty path.
  EXPECT_EQ(ComDevicePath(1, m_settings), "");
}

TEST_F(ComMap, NewDevicesTakeTheLowestFreeNumberAndKeepIt) {
  Write(m_settings, "[PORTS]\nCOM2=/dev/ttyS0\nCOM4=/dev/rfcomm0\n");
  // 2 and 4 are taken, so the gaps 1 and 3 are filled first and only then comes 5. Each call
  // counts on the numbers stored by the calls before it, so their order matters.
  EXPECT_EQ(AssignComNumber("/dev/ttyUSB0", m_settings), 1);
  EXPECT_EQ(AssignComNumber("/dev/ttyUSB1", m_settings), 3);
  EXPECT_EQ(AssignComNumber("/dev/ttyACM0", m_settings), 5);
  // Known devices keep their numbers, also when asked again later.
  EXPECT_EQ(AssignComNumber("/dev/rfcomm0", m_settings), 4);
  EXPECT_EQ(AssignComNumber("/dev/ttyUSB0", m_settings), 1);
  // The assignment is written to the settings file and not only returned, which is how a later
  // call finds it again.
  EXPECT_EQ(platform::ini::ReadString("PORTS", "COM3", "", m_settings), "/dev/ttyUSB1");
  // 0 can stand for "no number" because real numbers start at 1.
  EXPECT_EQ(AssignComNumber("", m_settings), 0);
}

TEST_F(ComMap, UnwritableSettingsGiveNoNumber) {
  // Number 1 would be free here, but a number that cannot be stored would not be kept, so none is
  // given.
  const std::string inMissingFolder = (m_dir / "no" / "such" / "Kestrum.ini").string();
  EXPECT_EQ(AssignComNumber("/dev/ttyUSB0", inMissingFolder), 0);
}

using DeviceList = PortsTest;

TEST_F(DeviceList, SerialDevicesFromFakeSysfsAndUdev) {
  const fs::path tty = m_dir / "sys/class/tty";
  // Lays out one class entry. Its dev file holds major:minor, which also names the udev record:
  // 188:0 leads to run/udev/data/c188:0. The device folder stands for hardware behind the entry.
  auto device = [&](const std::string& name, const std::string& dev, bool withDevice) {
    Write(tty / name / "dev", dev + "\n");
    if (withDevice) fs::create_directories(tty / name / "device");
  };
  device("ttyS0", "4:64", true);
  Write(tty / "ttyS0/type", "4\n");
  device("ttyS1", "4:65", true);  // no UART behind it
  Write(tty / "ttyS1/type", "0\n");
  device("ttyS10", "4:74", true);
  Write(tty / "ttyS10/type", "4\n");
  device("ttyS2", "4:66", true);
  Write(tty / "ttyS2/type", "4\n");
  device("ttyUSB0", "188:0", true);
  // Both model names are present, and the one from the database is expected to win.
  Write(m_dir / "run/udev/data/c188:0",
        "I:123\nE:ID_MODEL=FT232R_USB_UART\nE:ID_MODEL_FROM_DATABASE=FT232 Serial (UART) IC\n");
  device("ttyUSB1", "188:1", true);   // no udev record
  device("ttyUSB2", "188:2", false);  // gone: no device behind the class entry
  device("ttyACM0", "166:0", true);
  // The encoded name wins over ID_MODEL. Its \x20 decodes to a blank and the control character
  // \x07 becomes one too, hence the blank at the end of the expected "Gadget Serial ".
  Write(m_dir / "run/udev/data/c166:0", "E:ID_MODEL_ENC=Gadget\\x20Serial\\x07\nE:ID_MODEL=Gadget_Serial\n");
  device("ttyACM1", "166:1", true);
  // With only ID_MODEL to go by, underscores turn into blanks: "Modem v2".
  Write(m_dir / "run/udev/data/c166:1", "E:ID_MODEL=Modem_v2\n");
  device("rfcomm0", "216:0", false);  // virtual: Bluetooth links have no device link
  device("tty1", "4:1", false);       // consoles are no serial ports
  // This entry and ttySX do have a device folder, so it is their names that keep them out.
  device("ttyprintk", "5:3", true);
  device("ttySX", "4:99", true);

  SetSystemRoot(m_dir.string());
  std::vector<SerialDevice> list;
  ASSERT_TRUE(ListSerialDevices(list));
  std::vector<std::string> names, descriptions;
  for (const auto& d : list) {
    names.push_back(d.name);
    descriptions.push_back(d.description);
    EXPECT_EQ(d.devicePath, m_dir.string() + "/dev/" + d.name);
  }
  // The order is by kind of port and then by number, so ttyS10 follows ttyS2, where plain text
  // order would put it first.
  EXPECT_EQ(names, (std::vector<std::string>{"ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyACM0",
                                             "ttyACM1", "rfcomm0"}));
  EXPECT_EQ(descriptions,
            (std::vector<std::string>{"Communications Port", "Communications Port", "Communications Port",
                                      "FT232 Serial (UART) IC", "USB Serial Port", "Gadget Serial ",
                                      "Modem v2", "Standard Serial over Bluetooth link"}));
}

TEST_F(DeviceList, MissingTtyClassIsAFailure) {
  SetSystemRoot((m_dir / "nothing").string());
  // Starts with an entry in the list to show that a failure empties it and leaves no stale
  // devices.
  std::vector<SerialDevice> list{{"x", "y", "z"}};
  errno = 0;
  EXPECT_FALSE(ListSerialDevices(list));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(list.empty());
}
