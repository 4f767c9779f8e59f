#pragma once
// A simulator run as a child process for one test. The peer prints "READY"
// on its standard output once it can be talked to, and ends when its standard
// input closes; the destructor closes it, waits a little, and only then stops
// the child by its pid.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts program with arguments and waits up to timeoutMs for its "READY"
  // line; false (child stopped) when it did not come. A peer that fails ends
  // the wait at once (its output closes): the limit is for one that hangs,
  // and is generous, as a peer's start (an interpreter, its keys) on a busy
  // machine takes many seconds.
  bool Start(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs = 60000);
  void Stop();
  bool running() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
};

}  // namespace testsupport
