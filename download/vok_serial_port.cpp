/*
 * Gives a COM port and the FTDI cable one interface for sending and receiving bytes. The port
 * number given to open picks the path, and from then on a non-null m_cable sends each call to the
 * D2XX library, a null one to the tty layer. Received bytes gather in m_buffer behind the m_count
 * bytes already there, until consume drops them from the front or flush discards them all. The
 * D2XX library has to be loaded before a cable can be opened.
 */
#include "download/vok_serial_port.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/globals.h"

namespace d2xx = platform::d2xx;
using platform::serial::LineSettings;

namespace {

// How long flush lets a COM port's output go out before dropping input.
constexpr int kFlushDrainMs = 1000;
// Pause between reads while read_wait waits on the cable, which offers no
// descriptor to wait on.
constexpr auto kCablePoll = std::chrono::milliseconds(5);

// For 20 bytes this gives 10 + 100 * 20 = 2010 ms; the cap keeps a huge count from turning into a
// negative int.
int WriteTimeoutMs(std::size_t count) {
  const std::size_t ms =
      VOK_serial_port::kWriteTimeoutConstantMs + VOK_serial_port::kWriteTimeoutPerByteMs * count;
  return static_cast<int>(std::min<std::size_t>(ms, 0x7FFFFFFF));
}

}  // namespace

VOK_serial_port::VOK_serial_port() : m_buffer(kReceiveBufferSize, 0) {}

VOK_serial_port::~VOK_serial_port() {
  // Closing a cable needs the library's entry points, so it comes before the unload.
  close();
  unload_ftdi();
}

bool VOK_serial_port::load_ftdi() { return m_ftdi.Load(); }

void VOK_serial_port::unload_ftdi() {
  // The cable's handle would be stranded once its library is gone.
  if (m_open && m_cable != nullptr) close();
  m_ftdi.Unload();
}

int VOK_serial_port::open(int port, uint32_t baud, int dataBits, platform::serial::StopBits stopBits,
                          platform::serial::Parity parity, bool xonOut, bool xonIn,
                          const std::string& description) {
  close();
  const LineSettings line{baud, dataBits, parity, stopBits, xonOut, xonIn};
  const bool ok = port >= 1 ? open_com(port, line) : open_cable(line, description);
  if (!ok) return 0;
  m_open = true;
  m_portNumber = port;
  return 1;
}

bool VOK_serial_port::open_com(int port, const LineSettings& line) {
  // The tty layer has no "abort on error" mode: a line error never blocks
  // later reads there, so nothing stands in for it.
  if (!m_com.OpenCom(port, g_SettingsFile)) return false;
  if (!m_com.Configure(line)) {
    m_com.Close();
    return false;
  }
  // Pseudo-terminals and some adapters have no modem lines; the line works
  // without them.
  m_com.RaiseDtrRts();
  return true;
}

bool VOK_serial_port::open_cable(const LineSettings& line, const std::string& description) {
  d2xx::Handle handle = nullptr;
  const int opened = description.empty()
                         ? m_ftdi.Open(0, &handle)
                         : m_ftdi.OpenEx(description.c_str(), d2xx::kOpenByDescription, &handle);
  if (opened != d2xx::kOk || handle == nullptr) return false;

  bool stateWritten = false;
  // The driver's current state is read first so that the fields not set here keep their values.
  d2xx::Dcb dcb;
  if (m_ftdi.SetupComm(handle, kQueueSize, kQueueSize) == 1 && m_ftdi.GetCommState(handle, &dcb) == 1) {
    dcb.BaudRate = line.baud;
    dcb.ByteSize = static_cast<uint8_t>(line.dataBits);
    dcb.Parity = static_cast<uint8_t>(line.parity);
    dcb.StopBits = static_cast<uint8_t>(line.stopBits);
    // The DTR and RTS modes are fields within flags, so the old mode is cleared before the new one
    // is or-ed in; otherwise the bits of both would mix.
    dcb.flags &=
        ~(d2xx::dcb::kDtrControlMask | d2xx::dcb::kRtsControlMask | d2xx::dcb::kOutX | d2xx::dcb::kInX);
    dcb.flags |= d2xx::dcb::kControlEnable << d2xx::dcb::kDtrControlShift;
    dcb.flags |= d2xx::dcb::kControlEnable << d2xx::dcb::kRtsControlShift;
    dcb.flags |= d2xx::dcb::kAbortOnError;
    if (line.xonOut) dcb.flags |= d2xx::dcb::kOutX;
    if (line.xonIn) dcb.flags |= d2xx::dcb::kInX;
    stateWritten = m_ftdi.SetCommState(handle, &dcb) == 1;
  }
  bool timeoutsSet = false;
  if (stateWritten) {
    // Reads return at once with what has arrived; writes get 10 ms plus
    // 100 ms per byte.
    d2xx::Timeouts timeouts;
    timeouts.ReadIntervalTimeout = d2xx::kMaxDword;
    timeouts.WriteTotalTimeoutMultiplier = kWriteTimeoutPerByteMs;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutConstantMs;
    timeoutsSet = m_ftdi.SetCommTimeouts(handle, &timeouts) == 1;
    m_ftdi.EscapeCommFunction(handle, d2xx::kSetDtr);
    m_ftdi.EscapeCommFunction(handle, d2xx::kSetRts);
  }
  if (!timeoutsSet) {
    // A half-configured cable is closed again: left open it would stay busy
    // and every later open by description would fail.
    m_ftdi.CloseHandle(handle);
    return false;
  }
  m_cable = handle;
  return true;
}

// The object counts as closed even when the close call fails; only the result tells of it.
// Received bytes stay in the buffer.
int VOK_serial_port::close() {
  if (!m_open) return 0;
  int result;
  if (m_cable != nullptr) {
    result = m_ftdi.CloseHandle(m_cable);
    m_cable = nullptr;
  } else {
    result = m_com.Close() ? 1 : 0;
  }
  m_open = false;
  m_portNumber = 0;
  return result;
}

bool VOK_serial_port::write(const void* bytes, std::size_t count) {
  if (!m_open) return false;
  if (m_cable == nullptr) return m_com.Write(bytes, count, WriteTimeoutMs(count));
  if (count > 0xFFFFFFFFu) return false;
  uint32_t done = 0;
  // A short write counts as a failure, even though some bytes may have gone out.
  return m_ftdi.WriteFile(m_cable, bytes, static_cast<uint32_t>(count), &done) == 1 && done == count;
}

bool VOK_serial_port::read_once() {
  const std::size_t room = free_space();
  if (m_cable == nullptr) {
    const long n = m_com.Read(m_buffer.data() + m_count, room);
    if (n < 0) return false;
    m_count += static_cast<std::size_t>(n);
    return true;
  }
  uint32_t got = 0;
  if (m_ftdi.ReadFile(m_cable, m_buffer.data() + m_count, static_cast<uint32_t>(room), &got) != 1)
    return false;
  // The cap keeps m_count within the buffer whatever count the library reports.
  m_count += std::min<std::size_t>(got, room);
  return true;
}

bool VOK_serial_port::read() {
  if (!m_open) return false;
  return read_once();
}

bool VOK_serial_port::read_wait(int timeoutMs) {
  if (!m_open) return false;
  const std::size_t before = m_count;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (!read_once()) return false;
    // Bytes already held don't count: with 12 in the buffer, only a 13th makes this true. A full
    // buffer ends the wait at once, as it has no room for more.
    if (m_count > before || free_space() == 0) return m_count > before;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    if (m_cable == nullptr) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      // Less than 1 ms left rounds down to 0, so at least 1 ms is asked for instead of spinning.
      m_com.WaitReadable(static_cast<int>(std::max<long long>(left, 1)));
    } else {
      std::this_thread::sleep_for(kCablePoll);
    }
  }
}

void VOK_serial_port::flush() {
  if (m_open) {
    if (m_cable != nullptr)
      m_ftdi.PurgeComm(m_cable, d2xx::kPurgeRxClear | d2xx::kPurgeTxClear);
    else
      m_com.DrainOutput(kFlushDrainMs);
    // Waiting input is read into the free space only to be wiped with the rest below; a closed
    // port just has its buffer cleared.
    read_once();
  }
  std::fill(m_buffer.begin(), m_buffer.end(), 0);
  m_count = 0;
}

// With 10 bytes held and n = 4, the last 6 move to the front and places 6 to 9 become zero. An n
// beyond m_count drops everything.
void VOK_serial_port::consume(std::size_t n) {
  n = std::min(n, m_count);
  std::memmove(m_buffer.data(), m_buffer.data() + n, m_count - n);
  m_count -= n;
  std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_count),
            m_buffer.begin() + static_cast<std::ptrdiff_t>(m_count + n), 0);
}
