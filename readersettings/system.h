#pragma once
// What the utility asks of the operating system: whether 32-bit programs see
// a policy key of their own. Behind an interface so that tests give either.
//
// Nothing here restarts anything: the values the utility keeps are read by
// the readers' drivers where such drivers exist, never by pcsc-lite, so no
// restart of the machine or of the smart-card service makes them take effect.

namespace zorvane {

class ZorvaneSystem {
 public:
  virtual ~ZorvaneSystem() = default;
  // True where 32-bit programs see their own copy of the policy key.
  virtual bool Is64BitWindows() = 0;
};

// The real system: Linux.
class LinuxSystem : public ZorvaneSystem {
 public:
  // Only a 32-bit x86 machine counts as 32-bit, as only x86 has no
  // 32-bit view of its own.
  bool Is64BitWindows() override;
};

}  // namespace zorvane
