/*
 * Recognises i386 to i686 from the machine name uname gives, falling back on pointer size if uname
 * fails.
 */
#include "readersettings/system.h"

#include <sys/utsname.h>

#include <cstring>

namespace zorvane {

bool LinuxSystem::Is64BitWindows() {
  utsname u{};
  if (::uname(&u) != 0) return sizeof(void*) == 8;
  const char* m = u.machine;
  const bool x86_32 = m[0] == 'i' && m[1] >= '3' && m[1] <= '6' && std::strcmp(m + 2, "86") == 0;
  return !x86_32;
}

}  // namespace zorvane
