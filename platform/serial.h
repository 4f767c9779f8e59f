#pragma once
// One serial line on a tty device, opened exclusively and in raw mode.
//
// The port never blocks the caller for longer than it is told to: reads take
// what has already arrived (or wait for it up to a time-out), writes wait for
// room in the output queue up to a time-out. Pseudo-terminals (used by tests
// and simulators) keep the speed without using it, refuse DTR/RTS and always
// carry 8 bits without parity; on them those refusals are not errors.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::serial {

// The values are those of the Windows device control block, which the FTDI
// library's Win32-style calls take as they are.
enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : uint8_t { One = 0, OnePointFive = 1, Two = 2 };

struct LineSettings {
  uint32_t baud = 9600;
  int dataBits = 8;  // 5 to 8
  Parity parity = Parity::Even;
  StopBits stopBits = StopBits::One;  // 1.5 only with 5 data bits, as UARTs do
  bool xonOut = false;                // honour XON/XOFF from the other end
  bool xonIn = false;                 // send XON/XOFF when our input fills
};

class Port {
 public:
  Port() = default;
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Opens a tty device for reading and writing without making it the
  // controlling terminal, and takes it for this process alone (an advisory lock
  // and TIOCEXCL): a second opener, in this process or another, fails with
  // EBUSY. Anything that is not a tty is refused (ENOTTY). False with errno set.
  bool Open(const std::string& devicePath);
  // Opens the device the settings file's COM map gives for number n (ENOENT
  // when the number is not mapped).
  bool OpenCom(int number, const std::string& settingsFile);

  // Raw mode with the given line settings, no hardware flow control, reads that
  // never wait. False when the device refused a setting it should take.
  bool Configure(const LineSettings& settings);
  // Raises DTR and then RTS. Devices without modem lines (pseudo-terminals)
  // refuse this; the result only says whether both lines were set.
  bool RaiseDtrRts();

  // Takes up to size bytes that have already arrived: the count, 0 when none,
  // -1 on a failure (device gone, not open).
  long Read(void* buffer, std::size_t size);
  // Waits up to timeoutMs for bytes to read; true when there are some.
  bool WaitReadable(int timeoutMs);
  // Writes all bytes within timeoutMs; false when they did not all go out.
  bool Write(const void* data, std::size_t size, int timeoutMs);
  // Waits up to timeoutMs until the output queue has gone out on the line.
  bool DrainOutput(int timeoutMs);

  // False when nothing was open or the close failed.
  bool Close();

  bool IsPseudoTerminal() const { return m_pty; }
  const std::string& DevicePath() const { return m_path; }

 private:
  int m_fd = -1;
  bool m_pty = false;
  std::string m_path;
};

}  // namespace platform::serial
