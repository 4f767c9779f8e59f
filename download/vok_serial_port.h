#pragma once
// The byte stream under the vehicle-unit download: either COM port n (a tty
// device found through the settings file's COM map, see platform/ports.h) or
// the FT232 download cable driven through the FTDI D2XX library.
//
// How a link uses it:
//   load_ftdi()                         once, before using the cable (port < 1)
//   open(port, baud, 8, One, Even, false, false, "KestrumConnect")
//   write(frame, n)                     all bytes within 10 ms + 100 ms per byte
//   read() / read_wait(ms)              append what has arrived to the buffer
//   data(), count(), consume(n)         take bytes from the front of the buffer
//   flush()                             drop everything pending before a new frame
//   open(same port, new baud, ...)      a speed change is a plain reopen
//   close()
// Line settings on the cable and on COM ports alike: the given data bits,
// parity and stop bits, XON/XOFF as asked, DTR and RTS raised. Reads never
// wait unless read_wait is asked to. One object belongs to one thread at a
// time; nothing here locks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d2xx.h"
#include "platform/serial.h"

class VOK_serial_port {
 public:
  static constexpr std::size_t kReceiveBufferSize = 65536;
  static constexpr uint32_t kQueueSize = 65536;
  // Write time-out: a constant and a share per byte, as the cable is given.
  static constexpr int kWriteTimeoutConstantMs = 10;
  static constexpr int kWriteTimeoutPerByteMs = 100;

  VOK_serial_port();
  ~VOK_serial_port();
  VOK_serial_port(const VOK_serial_port&) = delete;
  VOK_serial_port& operator=(const VOK_serial_port&) = delete;

  // Loads the D2XX library once; true while it is loaded. unload_ftdi closes
  // an open cable first and frees the library.
  bool load_ftdi();
  void unload_ftdi();
  const platform::d2xx::Library& ftdi() const { return m_ftdi; }

  // Closes what is open, then opens and configures port (n >= 1: COM port n;
  // below 1: the cable, by description, or the first D2XX device when the
  // description is empty). 1 when the port is open and configured, else 0 with
  // nothing left open.
  int open(int port, uint32_t baud, int dataBits, platform::serial::StopBits stopBits,
           platform::serial::Parity parity, bool xonOut, bool xonIn, const std::string& description);
  // 0 when nothing was open, else the result of closing (1 closed; for the
  // cable 0 or platform::d2xx::kMissing when the library refused). The port
  // number becomes 0 and the object counts as closed in every case.
  int close();

  // True only when every byte went out within the write time-out.
  bool write(const void* bytes, std::size_t count);
  // One read that never waits, appended to the receive buffer (at most its
  // free space). False when not open or the read failed.
  bool read();
  // Waits up to timeoutMs for bytes, then reads as read() does. True when the
  // buffer grew.
  bool read_wait(int timeoutMs);
  // Discards what waits in both directions (the cable purges; a COM port lets
  // its output go out first), reads once to drain and empties the buffer.
  void flush();

  bool is_open() const { return m_open; }
  int port_number() const { return m_portNumber; }

  const uint8_t* data() const { return m_buffer.data(); }
  std::size_t count() const { return m_count; }
  // Removes n bytes (at most count()) from the front of the receive buffer.
  void consume(std::size_t n);

 private:
  bool open_cable(const platform::serial::LineSettings& line, const std::string& description);
  bool open_com(int port, const platform::serial::LineSettings& line);
  bool read_once();
  std::size_t free_space() const { return kReceiveBufferSize - m_count; }

  bool m_open = false;
  int m_portNumber = 0;
  platform::serial::Port m_com;
  platform::d2xx::Handle m_cable = nullptr;
  platform::d2xx::Library m_ftdi;
  std::vector<uint8_t> m_buffer;
  std::size_t m_count = 0;
};
