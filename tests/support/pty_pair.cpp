/*
 * Plays the device at the far end of a serial line with a pseudo-terminal: the program under test
 * opens the slave by its path, the test reads and writes the master. The pair keeps a slave
 * descriptor of its own, which holds the line up while the program has it closed and lets
 * WaitUntilPending look at the program's input. The master does not block, so the read and write
 * loops wait with poll.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace testsupport {

void MakeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfmakeraw(&t);
  // With both at zero a read on the terminal returns at once, even with nothing there.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &t);
}

PtyPair::PtyPair() {
  m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_master < 0) return;
  if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
  char name[128];
  if (::ptsname_r(m_master, name, sizeof name) != 0) return;
  m_slavePath = name;
  m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Without raw mode the terminal would echo what the test writes and translate line ends.
  if (m_slave >= 0) MakeRaw(m_slave);
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  if (m_slave >= 0) ::close(m_slave);
  if (m_master >= 0) ::close(m_master);
}

std::string PtyPair::ReadFromProgram(std::size_t atLeast, int timeoutMs) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    // Reads until nothing is left before looking at the count, so the result can be longer than
    // atLeast; at the deadline it can be shorter.
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (out.size() >= atLeast) return out;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return out;
    pollfd p{m_master, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

bool PtyPair::WriteToProgram(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // The input queue is full until the program reads; the two seconds start anew after each part
    // written.
    pollfd p{m_master, POLLOUT, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
  }
  return true;
}

bool PtyPair::WaitUntilPending(std::size_t n, int timeoutMs) const {
  // The pair's own slave descriptor sees the same input queue as the program.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int pending = 0;
    // Counts the bytes written by the test and not yet read by the program.
    if (::ioctl(m_slave, FIONREAD, &pending) != 0) return false;
    if (static_cast<std::size_t>(pending) >= n) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(1000);
  }
}

termios PtyPair::Attributes() const {
  // On Linux the master reports the settings of the slave side, so this shows what the program
  // set; all zero if the call fails.
  termios t{};
  ::tcgetattr(m_master, &t);
  return t;
}

unsigned PtyPair::Baud() const {
  const termios t = Attributes();
  // The speed is a coded constant, not a number of bauds, so it is mapped; a speed not listed
  // gives 0.
  switch (::cfgetospeed(&t)) {
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    default:
      return 0;
  }
}

}  // namespace testsupport
