#pragma once
// The two machine-wide values the utility looks after, and where they live.
// They are kept in the utility's own hive file through the registry layer;
// the key paths and value names are those a Windows machine uses, so the
// file reads as the registry would.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace zorvane {

// The smart-card Plug and Play policy: 1 on, 0 off, missing counts as on.
inline constexpr const char* kScPnPKey = "SOFTWARE\\Policies\\Microsoft\\Windows\\ScPnP";
// The same policy as 32-bit programs on a 64-bit system see it.
inline constexpr const char* kScPnPKeyWow64 = "SOFTWARE\\Wow6432Node\\Policies\\Microsoft\\Windows\\ScPnP";
inline constexpr const char* kScPnPValue = "EnableScPnP";

// How long (ms) the dual-interface reader ignores contactless cards after a
// contact card goes in; 0 = until it is removed; missing = the feature is off.
inline constexpr const char* kRfidKey = "SYSTEM\\CurrentControlSet\\Control\\CardMan\\RFID";
inline constexpr const char* kStopTrackingTimeValue = "StopTrackingTime";

// $ZORVANE_MACHINE_FILE when set and not empty, else /etc/zorvane/machine.ini.
std::string MachineFilePath();

// Access to the machine values. The sheet and the silent mode see only this,
// so a test can watch the order of the writes.
class MachineStore {
 public:
  virtual ~MachineStore() = default;
  // Nothing when the value is missing or unreadable (also without rights).
  virtual std::optional<std::uint32_t> ReadMachineDword(const std::string& key, const std::string& name) = 0;
  virtual bool WriteMachineDword(const std::string& key, const std::string& name, std::uint32_t value) = 0;
  // True when the value is gone afterwards.
  virtual bool DeleteMachineValue(const std::string& key, const std::string& name) = 0;
  // For the user, after a write or delete failed: where the values are kept
  // and the system's reason ("/etc/zorvane/machine.ini: Permission denied").
  virtual std::string FailureText() const = 0;
};

// The machine values in a hive file.
class MachineFile : public MachineStore {
 public:
  explicit MachineFile(std::string file) : m_hive(std::move(file)) {}

  std::optional<std::uint32_t> ReadMachineDword(const std::string& key, const std::string& name) override {
    return m_hive.ReadDword(key, name);
  }
  bool WriteMachineDword(const std::string& key, const std::string& name, std::uint32_t value) override;
  bool DeleteMachineValue(const std::string& key, const std::string& name) override;
  std::string FailureText() const override;
  const std::string& File() const { return m_hive.File(); }

 private:
  // Keeps the system's reason of a failure (errno right after it).
  bool Noted(bool ok);

  platform::registry::Hive m_hive;
  int m_nError = 0;
};

}  // namespace zorvane
