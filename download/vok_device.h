#pragma once
// The download devices a vehicle-unit link can talk through, and how each is
// found:
//   VOK_device_ft232      the FT232 download cable, found in the D2XX device
//                         list by its description "KestrumConnect" (port -1)
//   VOK_device_bluetooth  a Bluetooth serial adapter, found among the COM ports
//                         whose description names Bluetooth and confirmed by
//                         its answer to the adapter's AT commands
// A device object only finds (and can test-open) its device; the link then
// opens its own VOK_serial_port on the port the device reports.

#include <array>
#include <cstdint>
#include <string>

#include "download/vok_serial_port.h"

// The kind of device a link runs over.
enum class DownloadDeviceType : uint8_t { PlainComPort = 0, Bluetooth = 2, Ft232 = 3 };

// The device-info record a search fills: byte 9 receives the device type.
using VOK_device_info = std::array<uint8_t, 16>;
constexpr std::size_t kDeviceInfoTypeByte = 9;

// What every download device offers.
class VOK_card {
 public:
  virtual ~VOK_card() = default;
  // Searches for the device; true when found.
  virtual bool find() = 0;
  // As find, and records the device type in the record.
  virtual bool find_info(VOK_device_info& record) = 0;
  virtual bool open(int port) = 0;
  virtual bool close() = 0;
};

// The part every device shares: who owns it, its type and its port number.
class VOK_device : public VOK_card {
 public:
  VOK_device(DownloadDeviceType type, int port, void* owner = nullptr)
      : m_owner(owner), m_type(type), m_port(port) {}
  DownloadDeviceType type() const { return m_type; }
  int port() const { return m_port; }
  void* owner() const { return m_owner; }

 protected:
  void set_port(int port) { m_port = port; }

 private:
  void* m_owner;
  DownloadDeviceType m_type;
  int m_port;
};

class VOK_device_ft232 : public VOK_device {
 public:
  static constexpr const char* kDescription = "KestrumConnect";
  // The number of listed devices whose descriptions are compared.
  static constexpr std::size_t kDevicesExamined = 10;

  // Loads the D2XX library for its own use.
  explicit VOK_device_ft232(void* owner = nullptr);
  ~VOK_device_ft232() override;

  // True when the cable is in the D2XX device list (its port is then -1) or,
  // where the library is missing or lists no cable, when a serial device's
  // USB product string is kDescription: the kernel's own driver (ftdi_sio)
  // has bound it as a tty, and its port is that tty's COM number, opened
  // through the serial layer with the cable's timing.
  bool find() override;
  // The COM number of the serial device whose USB product string is
  // kDescription; 0 when there is none.
  static int find_kernel_port();
  // True when the cable the port setting chooses can be reached only
  // through the D2XX library: automatic choice (below 1), and a cable
  // plugged in for which the kernel made no serial device. A COM port, a
  // cable with its tty, or no cable at all need no library.
  static bool needs_library(int portSetting);
  // As find; the record gets device type 3.
  bool find_info(VOK_device_info& record) override;
  // Opens the cable by its description (the port is not used). Closes a
  // handle it holds first and gives up while that stays open.
  bool open(int port = -1) override;
  // Marks the device closed when the library closed the handle.
  bool close() override;
  // True when one of the first kDevicesExamined devices the library lists is
  // described exactly "KestrumConnect".
  virtual bool search_by_description();

  bool is_open() const { return m_open; }

 private:
  VOK_serial_port m_serial;  // holds the D2XX entry points
  platform::d2xx::Handle m_handle = nullptr;
  bool m_open = false;
};

class VOK_device_bluetooth : public VOK_device {
 public:
  explicit VOK_device_bluetooth(void* owner = nullptr);
  ~VOK_device_bluetooth() override = default;

  // Probes, in COM-number order, each port whose description contains
  // "Bluetooth" until an adapter answers; true when one did.
  bool find() override;
  // As find; the record gets device type 2 when an adapter was found.
  bool find_info(VOK_device_info& record) override;
  // Opens COM port n at 9600 baud, 8 data bits, even parity, one stop bit.
  bool open(int port) override;
  bool close() override;
  // Opens the port, puts the adapter into command mode ("///") and sends it
  // its set-up commands; true (and the port remembered) when it echoes
  // "AT*AMRS=5,1,1,3,2,1,1\r" followed by its "\r\nOK". Closes the port again.
  virtual bool probe_port(int port);

  bool found() const { return m_found; }
  int found_port() const { return m_foundPort; }
  bool is_open() const { return m_open; }

 private:
  VOK_serial_port m_serial;
  int m_foundPort = -1;
  bool m_found = false;
  bool m_open = false;
};
