#pragma once
// A pseudo-terminal for tests that talk to a serial line: the program under
// test opens the slave path as its serial device, the test (or a simulator)
// plays the other end on the master. The pair keeps a slave descriptor of its
// own so that the master never sees a hang-up while the program closes and
// reopens the line (a speed change).

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return m_master >= 0 && m_slave >= 0; }
  int master() const { return m_master; }
  const std::string& slave_path() const { return m_slavePath; }

  // Everything the program wrote, waiting up to timeoutMs for at least
  // `atLeast` bytes.
  std::string ReadFromProgram(std::size_t atLeast, int timeoutMs);
  bool WriteToProgram(std::string_view bytes);
  // Waits up to timeoutMs until at least n bytes written to the program wait
  // in its input, ready to be read there.
  bool WaitUntilPending(std::size_t n, int timeoutMs) const;
  // The line settings the program gave the slave.
  termios Attributes() const;
  // The speed in baud the program set (0 for an unknown code).
  unsigned Baud() const;

 private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_slavePath;
};

// Sets a terminal descriptor to raw bytes: no echo, no line editing, no
// translation of CR and LF.
void MakeRaw(int fd);

}  // namespace testsupport
