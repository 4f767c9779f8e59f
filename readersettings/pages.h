#pragma once
// What the Plug and Play page and the contactless page decide, without their
// windows: what they show at start, whether the user changed anything, and
// what a confirmed change writes. The pages start when first shown; a page
// that never started reports no change and writes nothing.

#include <cstdint>
#include <optional>
#include <string>

#include "readersettings/machine_store.h"
#include "readersettings/system.h"

namespace zorvane {

class ScPnPModel {
 public:
  ScPnPModel(MachineStore& store, ZorvaneSystem& system) : m_store(store), m_system(system) {}

  // Reads the values.
  void Start();
  // The box's state at start: on unless a value says off (a missing value
  // counts as on; on a 64-bit system both views must be on).
  bool InitiallyChecked() const { return m_initiallyChecked; }

  // True when the native value as it is now differs from the box (a missing
  // value differs from both states).
  bool IsChanged(bool checked) const;
  // Writes the box state to the native value and, when that worked, to the
  // 32-bit view on a 64-bit system. False when a write failed.
  bool Apply(bool checked);

 private:
  MachineStore& m_store;
  ZorvaneSystem& m_system;
  bool m_started = false;
  bool m_initiallyChecked = false;
};

class OKclModel {
 public:
  explicit OKclModel(MachineStore& store) : m_store(store) {}

  // The edit takes this many characters at most.
  static constexpr int kMaxEditLength = 10;

  void Start();
  // The value read at start; nothing when it was missing (box unchecked).
  std::optional<std::uint32_t> StoredValue() const { return m_stored; }
  // The edit's text for a value.
  static std::string EditText(std::uint32_t value);
  // The edit's number: its leading decimal digits, 0 when there are none;
  // nothing when the digits do not fit in 32 bits.
  static std::optional<std::uint32_t> EditNumber(const std::string& text);

  bool IsChanged(bool checked, const std::string& edit) const;
  // False when the box is checked and the edit's number does not fit.
  static bool IsValid(bool checked, const std::string& edit);
  // Checked: writes the edit's number; unchecked: deletes the value. False
  // when the number does not fit or the store failed.
  bool Apply(bool checked, const std::string& edit);

 private:
  MachineStore& m_store;
  bool m_started = false;
  std::optional<std::uint32_t> m_stored;
};

}  // namespace zorvane
