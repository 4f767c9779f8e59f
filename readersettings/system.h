#pragma once
// What the utility asks of the operating system: which system it runs on and
// a restart of the machine. Behind an interface so that tests give any
// system and never restart anything.

namespace zorvane {

struct WindowsVersion {
  unsigned major = 0;
  unsigned minor = 0;
};

class ZorvaneSystem {
 public:
  virtual ~ZorvaneSystem() = default;
  virtual WindowsVersion GetWindowsVersion() = 0;
  // True where 32-bit programs see their own copy of the policy key.
  virtual bool Is64BitWindows() = 0;
  // Asks for a restart of the machine; true when the request was accepted.
  virtual bool RestartWindows() = 0;
};

// Smart-card Plug and Play exists from version 6.1 on.
inline bool HasScPnP(const WindowsVersion& v) { return v.major > 6 || (v.major == 6 && v.minor != 0); }

// The real system: Linux, with the restart asked of logind.
class LinuxSystem : public ZorvaneSystem {
 public:
  // Linux has no older system to warn about: it counts as one on which the
  // Plug and Play setting applies.
  WindowsVersion GetWindowsVersion() override { return {10, 0}; }
  // Only a 32-bit x86 machine counts as 32-bit, as only x86 has no
  // 32-bit view of its own.
  bool Is64BitWindows() override;
  // Runs "systemctl reboot", which asks logind (and through it polkit) for
  // the restart; true when it exits with 0.
  bool RestartWindows() override;
};

}  // namespace zorvane
