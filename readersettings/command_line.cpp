#include "readersettings/command_line.h"

#include <ostream>

namespace zorvane {

void CCustomCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool /*isLast*/) {
  m_bHasParameters = true;
  if (isSwitch) {
    if (m_nSwitchCount >= kMaxItems) return;
    int kind = kSwitchUnrecognised;
    if (!param.empty() && param[0] == 'p')
      kind = kSwitchPlugAndPlay;
    else if (!param.empty() && param[0] == 'o')
      kind = kSwitchContactlessPause;
    m_nSwitchKinds[static_cast<std::size_t>(m_nSwitchCount++)] = kind;
  } else {
    if (m_nParamCount >= kMaxItems) return;
    m_strParams[static_cast<std::size_t>(m_nParamCount++)] = param;
  }
}

void CCustomCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string p = argv[i] ? argv[i] : "";
    const bool isSwitch = !p.empty() && (p[0] == '/' || p[0] == '-');
    if (isSwitch) p.erase(0, 1);
    ParseParam(p, isSwitch, i == argc - 1);
  }
}

std::optional<std::uint32_t> ParseMilliseconds(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;  // would wrap: not the number the user gave
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

namespace {

bool Stored(bool ok, const char* what, std::ostream* diag) {
  if (!ok && diag) *diag << "Zorvane: could not store " << what << "\n";
  return ok;
}

}  // namespace

int ApplyCommandLine(const CCustomCommandLineInfo& info, MachineStore& store, ZorvaneSystem& system,
                     std::ostream* diag) {
  for (std::size_t i = 0; i < info.m_nSwitchKinds.size() && info.m_nSwitchKinds[i] != kSwitchUnrecognised;
       ++i) {
    const std::string& param = info.m_strParams[i];
    if (info.m_nSwitchKinds[i] == kSwitchPlugAndPlay) {
      std::uint32_t value;
      if (param == "off")
        value = 0;
      else if (param == "on")
        value = 1;
      else
        return kExitFailed;
      // The 32-bit view first, then the native one.
      bool ok = true;
      if (system.Is64BitWindows()) ok = store.WriteMachineDword(kScPnPKeyWow64, kScPnPValue, value);
      ok = store.WriteMachineDword(kScPnPKey, kScPnPValue, value) && ok;
      if (!Stored(ok, kScPnPValue, diag)) return kExitFailed;
    } else {
      std::optional<std::uint32_t> ms =
          param == "off" ? std::optional<std::uint32_t>(0) : ParseMilliseconds(param);
      if (!ms) return kExitFailed;
      const bool ok = *ms == 0 ? store.DeleteMachineValue(kRfidKey, kStopTrackingTimeValue)
                               : store.WriteMachineDword(kRfidKey, kStopTrackingTimeValue, *ms);
      if (!Stored(ok, kStopTrackingTimeValue, diag)) return kExitFailed;
    }
  }
  return kExitApplied;
}

}  // namespace zorvane
