/*
 * Turns the stored machine values into what a page shows and a confirmed page back into writes,
 * with Start to be called before the other calls have any effect. The Plug and Play model compares
 * the box with a fresh read on every IsChanged, while the contactless model compares with the
 * value kept from Start, which Apply does not refresh.
 */
#include "readersettings/pages.h"

namespace zorvane {

void ScPnPModel::Start() {
  const auto n = m_store.ReadMachineDword(kScPnPKey, kScPnPValue);
  const bool nativeOn = !n || *n != 0;
  if (m_system.Is64BitWindows()) {
    const auto w = m_store.ReadMachineDword(kScPnPKeyWow64, kScPnPValue);
    m_initiallyChecked = nativeOn && (!w || *w != 0);
  } else {
    m_initiallyChecked = nativeOn;
  }
  m_started = true;
}

bool ScPnPModel::IsChanged(bool checked) const {
  if (!m_started) return false;
  const auto n = m_store.ReadMachineDword(kScPnPKey, kScPnPValue);
  return !n || *n != (checked ? 1u : 0u);
}

bool ScPnPModel::Apply(bool checked) {
  if (!m_started) return true;  // never shown: the user set nothing here
  const std::uint32_t value = checked ? 1 : 0;
  if (!m_store.WriteMachineDword(kScPnPKey, kScPnPValue, value)) return false;
  // Nothing is rolled back: if this second write fails, the native value written just before
  // stays.
  if (m_system.Is64BitWindows()) return m_store.WriteMachineDword(kScPnPKeyWow64, kScPnPValue, value);
  return true;
}

void OKclModel::Start() {
  m_stored = m_store.ReadMachineDword(kRfidKey, kStopTrackingTimeValue);
  m_started = true;
}

std::string OKclModel::EditText(std::uint32_t value) { return std::to_string(value); }

std::optional<std::uint32_t> OKclModel::EditNumber(const std::string& text) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // Tested after every digit, so the 64-bit sum cannot overflow however long the text is:
    // 4294967295 passes, 4294967296 gives nothing.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool OKclModel::IsChanged(bool checked, const std::string& edit) const {
  if (!m_started) return false;
  if (!checked) return m_stored.has_value();
  if (edit.empty()) return false;
  const auto n = EditNumber(edit);
  // A number that does not fit counts as a change, as does any number when none was stored.
  return !n || !m_stored || *n != *m_stored;
}

bool OKclModel::IsValid(bool checked, const std::string& edit) {
  return !checked || EditNumber(edit).has_value();
}

bool OKclModel::Apply(bool checked, const std::string& edit) {
  if (!m_started) return true;  // never shown: the user set nothing here
  if (!checked) return m_store.DeleteMachineValue(kRfidKey, kStopTrackingTimeValue);
  const auto n = EditNumber(edit);
  if (!n) return false;
  return m_store.WriteMachineDword(kRfidKey, kStopTrackingTimeValue, *n);
}

}  // namespace zorvane
