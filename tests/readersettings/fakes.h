#pragma once
// Test doubles for the utility: a machine store that records every write in
// order (and passes it on to a real hive file), and a system of either width.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "readersettings/machine_store.h"
#include "readersettings/system.h"

namespace zorvane::testing {

class RecordingStore : public MachineStore {
 public:
  explicit RecordingStore(const std::string& file) : m_file(file) {}

  std::optional<std::uint32_t> ReadMachineDword(const std::string& key, const std::string& name) override {
    return m_file.ReadMachineDword(key, name);
  }
  bool WriteMachineDword(const std::string& key, const std::string& name, std::uint32_t value) override {
    m_ops.push_back("write " + key + "\\" + name + "=" + std::to_string(value));
    return !m_failWrites && m_file.WriteMachineDword(key, name, value);
  }
  bool DeleteMachineValue(const std::string& key, const std::string& name) override {
    m_ops.push_back("delete " + key + "\\" + name);
    return !m_failWrites && m_file.DeleteMachineValue(key, name);
  }
  std::string FailureText() const override {
    return m_failWrites ? m_file.File() + ": " + std::strerror(EACCES) : m_file.FailureText();
  }

  MachineFile m_file;
  std::vector<std::string> m_ops;  // the writes and deletes, in order
  bool m_failWrites = false;       // as without the rights to the file
};

class FakeSystem : public ZorvaneSystem {
 public:
  explicit FakeSystem(bool is64) : m_64(is64) {}
  bool Is64BitWindows() override { return m_64; }

  bool m_64;
};

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  explicit TempDir(const std::string& name)
      : m_path(std::filesystem::temp_directory_path() /
               ("zorvane-" + std::to_string(::getpid()) + "-" + name)) {
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() { std::filesystem::remove_all(m_path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Key paths as the recorder names them.
inline const std::string kNative = std::string(kScPnPKey) + "\\" + kScPnPValue;
inline const std::string kWow64 = std::string(kScPnPKeyWow64) + "\\" + kScPnPValue;
inline const std::string kPause = std::string(kRfidKey) + "\\" + kStopTrackingTimeValue;

}  // namespace zorvane::testing
