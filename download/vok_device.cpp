/*
 * Finds the device a vehicle-unit link can run over and works out its port number. The FT232 cable
 * is looked for in the D2XX list first and then among the kernel's serial devices, while a
 * Bluetooth adapter has to prove itself by answering AT commands on a candidate port. Each class
 * has its own VOK_serial_port: the cable class uses it only for the D2XX entry points, the
 * Bluetooth class sends its probe through it.
 */
#include "download/vok_device.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "download/com_ports.h"
#include "platform/ports.h"

using platform::serial::Parity;
using platform::serial::StopBits;

namespace {

void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Send(VOK_serial_port& port, const std::string& text) { return port.write(text.data(), text.size()); }

}  // namespace

// ---- FT232 cable ----------------------------------------------------------

VOK_device_ft232::VOK_device_ft232(void* owner) : VOK_device(DownloadDeviceType::Ft232, -1, owner) {
  m_serial.load_ftdi();
}

VOK_device_ft232::~VOK_device_ft232() {
  // A handle left open would keep the cable busy for the link that opens it next.
  if (m_open) close();
}

bool VOK_device_ft232::find() {
  if (search_by_description()) {
    // Port -1 makes VOK_serial_port::open take the D2XX path; a number from 1 up, as set below,
    // takes the COM path.
    set_port(-1);
    return true;
  }
  const int port = find_kernel_port();
  if (port < 1) return false;
  set_port(port);
  return true;
}

int VOK_device_ft232::find_kernel_port() {
  // The port list's own numbers, so the cable's number is the one it shows.
  std::vector<int> ports;
  std::vector<std::string> descriptions, products;
  if (EnumerateComPorts(ports, descriptions, nullptr, &products) == 0) return 0;
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (products[i] == kDescription) return ports[i];
  return 0;
}

bool VOK_device_ft232::needs_library(int portSetting) {
  if (portSetting >= 1) return false;
  // With setting 3 the answer was false above; with -1, no tty and one matching USB device it is
  // true here.
  return find_kernel_port() < 1 && platform::ports::CountUsbDevicesWithProduct(kDescription) > 0;
}

bool VOK_device_ft232::find_info(VOK_device_info& record) {
  const bool found = find();
  // Written even when nothing was found, unlike in the Bluetooth class, so only the return value
  // tells whether the cable is there.
  record[kDeviceInfoTypeByte] = static_cast<uint8_t>(DownloadDeviceType::Ft232);
  return found;
}

bool VOK_device_ft232::open(int /*port*/) {
  if (m_open) {
    // A failed close leaves m_open set, and opening over it would lose the handle still held.
    close();
    if (m_open) return false;
  }
  platform::d2xx::Handle handle = nullptr;
  if (m_serial.ftdi().OpenEx(kDescription, platform::d2xx::kOpenByDescription, &handle) !=
          platform::d2xx::kOk ||
      handle == nullptr)
    return false;
  m_handle = handle;
  m_open = true;
  return true;
}

bool VOK_device_ft232::close() {
  if (!m_open) return false;
  // A missing entry point (kMissing) is a failure like FALSE.
  if (m_serial.ftdi().CloseHandle(m_handle) != 1) return false;
  m_handle = nullptr;
  m_open = false;
  return true;
}

bool VOK_device_ft232::search_by_description() {
  m_serial.load_ftdi();
  std::vector<std::string> descriptions;
  if (!platform::d2xx::ListDescriptions(m_serial.ftdi(), kDevicesExamined, descriptions)) return false;
  for (const auto& d : descriptions)
    if (d == kDescription) return true;
  return false;
}

// ---- Bluetooth adapter ----------------------------------------------------

VOK_device_bluetooth::VOK_device_bluetooth(void* owner)
    : VOK_device(DownloadDeviceType::Bluetooth, -1, owner) {}

bool VOK_device_bluetooth::find() {
  m_found = false;
  std::vector<int> ports;
  std::vector<std::string> descriptions;
  VOK_list_com_ports(ports, descriptions);
  // probe_port sets m_found, which ends the loop at the first adapter that answers, so later ports
  // are not opened.
  for (std::size_t i = 0; i < ports.size() && !m_found; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "COM%d  ", ports[i]);
    const std::string line = text + descriptions[i] + " \n";
    if (line.find("Bluetooth") != std::string::npos) probe_port(ports[i]);
  }
  return m_found;
}

bool VOK_device_bluetooth::find_info(VOK_device_info& record) {
  const bool found = find();
  if (found) record[kDeviceInfoTypeByte] = static_cast<uint8_t>(DownloadDeviceType::Bluetooth);
  return found;
}

bool VOK_device_bluetooth::open(int port) {
  m_open = m_serial.open(port, 9600, 8, StopBits::One, Parity::Even, false, false, "") == 1;
  return m_open;
}

bool VOK_device_bluetooth::close() {
  const bool closed = m_serial.close() == 1;
  m_open = false;
  return closed;
}

bool VOK_device_bluetooth::probe_port(int port) {
  if (!open(port)) return false;
  // The adapter takes "///" as the way into command mode, then answers each
  // command with its echo and "\r\nOK". 5 is its speed code for 9600 baud.
  static const std::string kSetUp = "AT*AMRS=5,1,1,3,2,1,1\r";
  // Clears the buffer; the reads below then append to it, so an answer arriving in pieces is
  // searched as one text.
  m_serial.flush();
  Wait(200);
  Send(m_serial, "///");
  Wait(200);
  m_serial.read();
  Send(m_serial, "AT*AILBA?\r");
  m_serial.read();
  Wait(100);
  Send(m_serial, kSetUp);
  m_serial.read();
  Wait(300);
  m_serial.read();

  const std::string received(reinterpret_cast<const char*>(m_serial.data()), m_serial.count());
  const auto at = received.find(kSetUp + "\r\nOK");
  // A match at position 0 is refused: something, such as the reply to the earlier query, has to
  // come before the echo.
  const bool answered = at != std::string::npos && at > 0;
  if (answered) {
    m_found = true;
    m_foundPort = port;
    set_port(port);
  }
  close();
  return answered;
}
