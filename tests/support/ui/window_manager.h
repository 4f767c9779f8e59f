#pragma once
// A window manager (openbox) on the test's display for as long as the object
// lives, for windows whose frame and caption matter; without openbox the
// test goes on without one (Running() says which).

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "support/ui/wx_test_env.h"
#include "tests/support/temp_folder.h"

namespace kestrum::testing {

class ScopedWindowManager {
 public:
  ScopedWindowManager() {
    const std::string ready = m_folder / "ready";
    m_pid = Spawn({"openbox", "--sm-disable", "--startup", "touch " + ready});
    if (m_pid <= 0) return;
    PumpUntil(
        [&] {
          if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1;  // not installed, or it failed
          return m_pid < 0 || std::filesystem::exists(ready);
        },
        10000);
  }
  ~ScopedWindowManager() { Stop(m_pid); }
  ScopedWindowManager(const ScopedWindowManager&) = delete;
  ScopedWindowManager& operator=(const ScopedWindowManager&) = delete;
  bool Running() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }

 private:
  TempFolder m_folder;
  pid_t m_pid = -1;
};

}  // namespace kestrum::testing
