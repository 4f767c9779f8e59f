#pragma once
// Serial devices present on the machine and the stable COM numbers the rest
// of the program knows them by.
//
// Devices come from the tty class in sysfs: ttyS* (only those with a UART
// behind them), ttyUSB*, ttyACM* and rfcomm* (Bluetooth serial links). Their
// descriptions come from the udev database when it has one.
//
// Each device gets a COM number that never changes once given: the map lives
// in section "PORTS" of the settings file, one key "COM<n>" per number with the
// device path as its value, and a device seen for the first time takes the
// lowest number not yet in the map. Numbers of absent devices stay reserved.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ini.h"

namespace platform::ports {

// Folder put in front of "/sys", "/run/udev" and "/dev" when devices are
// listed: empty on a real system, a fake tree in tests.
void SetSystemRoot(const std::string& root);
std::string SystemRoot();

struct SerialDevice {
  std::string name;         // kernel name, "ttyUSB0"
  std::string devicePath;   // system root + "/dev/" + name
  std::string description;  // udev's model text, or a text naming the kind of port
  // The USB product string of the device behind the port (udev's ID_MODEL,
  // else the "product" file of the USB device in sysfs); empty for others.
  std::string product;
};

// The present serial devices in name order (ttyS2 before ttyS10). False, with
// errno set, when the tty class folder cannot be read.
bool ListSerialDevices(std::vector<SerialDevice>& out);

// The number of USB devices present (under /sys/bus/usb/devices) whose
// "product" file holds product, with or without a serial device made for
// them.
int CountUsbDevicesWithProduct(const std::string& product);

// True when text is not empty and every character is a decimal digit (or,
// with allowColon, a colon).
bool IsDigitsOnly(std::string_view text, bool allowColon);

struct ComMapEntry {
  int number = 0;
  std::string devicePath;
};

// The numbers of the map in ascending order. Only keys "COM" (any case)
// followed by digits count; "COM1:" or "LPT1" are passed over.
std::vector<ComMapEntry> ReadComMap(const std::string& settingsFile);
// The same of a settings text already read.
std::vector<ComMapEntry> ReadComMap(const ini::Document& settings);

// Device path of COM number n, empty when the map has none.
std::string ComDevicePath(int number, const std::string& settingsFile);

// The number of a device path, giving it the lowest free one (and recording it)
// when it has none yet; 0 when it could not be recorded.
int AssignComNumber(const std::string& devicePath, const std::string& settingsFile);

}  // namespace platform::ports
