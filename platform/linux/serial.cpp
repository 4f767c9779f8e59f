// Serial lines on termios.

#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/ports.h"

namespace platform::serial {
namespace {

struct Speed {
  uint32_t baud;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCode(uint32_t baud, speed_t& code) {
  for (const Speed& s : kSpeeds)
    if (s.baud == baud) {
      code = s.code;
      return true;
    }
  return false;
}

// Slaves of the Unix98 pseudo-terminals have majors 136 to 143.
bool IsPtySlave(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The control flags that carry a line setting.
constexpr tcflag_t kLineFlags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
// What a pseudo-terminal keeps fixed whatever it is told.
constexpr tcflag_t kPtyFixedFlags = CSIZE | PARENB | PARODD | CMSPAR;

}  // namespace

Port::~Port() { Close(); }

bool Port::Open(const std::string& devicePath) {
  Close();
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (!::isatty(fd)) {
    ::close(fd);
    errno = ENOTTY;
    return false;
  }
  // The lock keeps out every other opener that plays by the same rules
  // (ModemManager, other instances); TIOCEXCL keeps out the rest, except root.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    errno = EBUSY;
    return false;
  }
  ::ioctl(fd, TIOCEXCL);
  m_fd = fd;
  m_pty = IsPtySlave(fd);
  m_path = devicePath;
  return true;
}

bool Port::OpenCom(int number, const std::string& settingsFile) {
  const std::string path = ports::ComDevicePath(number, settingsFile);
  if (path.empty()) {
    Close();
    errno = ENOENT;
    return false;
  }
  return Open(path);
}

bool Port::Configure(const LineSettings& s) {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  speed_t speed;
  if (!SpeedCode(s.baud, speed) || s.dataBits < 5 || s.dataBits > 8 ||
      (s.stopBits == StopBits::OnePointFive && s.dataBits != 5) || static_cast<int>(s.parity) > 4 ||
      static_cast<int>(s.stopBits) > 2) {
    errno = EINVAL;
    return false;
  }
  termios t{};
  if (::tcgetattr(m_fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  t.c_cflag &= ~(kLineFlags | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[s.dataBits - 5];
  if (s.stopBits != StopBits::One) t.c_cflag |= CSTOPB;  // 1.5 with 5 data bits
  switch (s.parity) {
    case Parity::None:
      break;
    case Parity::Odd:
      t.c_cflag |= PARENB | PARODD;
      break;
    case Parity::Even:
      t.c_cflag |= PARENB;
      break;
    case Parity::Mark:
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::Space:
      t.c_cflag |= PARENB | CMSPAR;
      break;
  }
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (s.xonOut) t.c_iflag |= IXON;
  if (s.xonIn) t.c_iflag |= IXOFF;
  t.c_cc[VMIN] = 0;  // reads take what is there and never wait
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  // tcsetattr succeeds when any of the changes took, so the result is read
  // back. A pseudo-terminal always carries 8 bits without parity and says
  // EINVAL when the frame was all that changed; with that difference left out
  // it has taken everything.
  const int rc = ::tcsetattr(m_fd, TCSANOW, &t);
  const int setError = errno;
  termios now{};
  if (::tcgetattr(m_fd, &now) != 0) return false;
  const tcflag_t compared = m_pty ? (kLineFlags & ~kPtyFixedFlags) : kLineFlags;
  const bool same = (now.c_cflag & compared) == (t.c_cflag & compared) &&
                    (now.c_iflag & (IXON | IXOFF)) == (t.c_iflag & (IXON | IXOFF)) &&
                    ::cfgetospeed(&now) == speed && ::cfgetispeed(&now) == speed && now.c_cc[VMIN] == 0 &&
                    now.c_cc[VTIME] == 0 && (now.c_lflag & ICANON) == 0;
  if (!same) {
    errno = rc != 0 ? setError : EINVAL;
    return false;
  }
  return true;
}

bool Port::RaiseDtrRts() {
  if (m_fd < 0) return false;
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  const bool a = ::ioctl(m_fd, TIOCMBIS, &dtr) == 0;
  const bool b = ::ioctl(m_fd, TIOCMBIS, &rts) == 0;
  return a && b;
}

long Port::Read(void* buffer, std::size_t size) {
  if (m_fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (size == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(m_fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

bool Port::WaitReadable(int timeoutMs) {
  if (m_fd < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    pollfd p{m_fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, RemainingMs(deadline));
    if (rc > 0) return (p.revents & POLLIN) != 0;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool Port::Write(const void* data, std::size_t size, int timeoutMs) {
  if (m_fd < 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(m_fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int left = RemainingMs(deadline);
    if (left == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd p{m_fd, POLLOUT, 0};
    const int rc = ::poll(&p, 1, left);
    if (rc < 0 && errno != EINTR) return false;
    if (rc > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0)
      return false;
  }
  return true;
}

bool Port::DrainOutput(int timeoutMs) {
  if (m_fd < 0) return false;
  // tcdrain could wait for ever on a line held by flow control; the queue is
  // watched instead, up to the time-out.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    int queued = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0) return false;
    if (queued == 0) return true;
    const int left = RemainingMs(deadline);
    if (left == 0) return false;
    ::usleep(static_cast<useconds_t>(std::min(left, 2) * 1000));
  }
}

bool Port::Close() {
  if (m_fd < 0) return false;
  // TIOCEXCL belongs to the tty, not to our descriptor: it is lifted before
  // closing, or the device would stay barred while anyone else holds it open.
  ::ioctl(m_fd, TIOCNXCL);
  const int rc = ::close(m_fd);  // also drops the lock
  m_fd = -1;
  m_pty = false;
  m_path.clear();
  return rc == 0;
}

}  // namespace platform::serial
