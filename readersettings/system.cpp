#include "readersettings/system.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zorvane {

bool LinuxSystem::Is64BitWindows() {
  utsname u{};
  if (::uname(&u) != 0) return sizeof(void*) == 8;
  const char* m = u.machine;
  const bool x86_32 = m[0] == 'i' && m[1] >= '3' && m[1] <= '6' && std::strcmp(m + 2, "86") == 0;
  return !x86_32;
}

bool LinuxSystem::RestartWindows() {
  // A fixed command with fixed arguments, found on PATH, no shell.
  char arg0[] = "systemctl";
  char arg1[] = "reboot";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zorvane
