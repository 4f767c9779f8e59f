#include "readersettings/command_line.h"

#include <ostream>

namespace zorvane {

void CCustomCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool /*isLast*/) {
  m_bHasParameters = true;
  if (isSwitch) {
    if (param == "-help" || param == "help" || param == "h" || param == "?") {
      m_bHelp = true;
      return;
    }
    int kind = kSwitchUnrecognised;
    if (!param.empty() && param[0] == 'p')
      kind = kSwitchPlugAndPlay;
    else if (!param.empty() && param[0] == 'o')
      kind = kSwitchContactlessPause;
    if (kind == kSwitchUnrecognised) ++m_nUnknownSwitches;
    if (m_nSwitchCount >= kMaxItems) return;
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
    const int unknownBefore = m_nUnknownSwitches;
    ParseParam(p, isSwitch, i == argc - 1);
    if (m_nUnknownSwitches > unknownBefore && m_strUnknownSwitch.empty()) m_strUnknownSwitch = argv[i];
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

const char* const kUsage =
    "Usage: Zorvane [/p on|off] [/o off|<milliseconds>]\n"
    "  /p on|off          the smart card plug and play policy\n"
    "  /o off|<ms>        how long a dual-interface reader ignores contactless cards\n"
    "                     after a contact card is inserted (0: until it is removed)\n"
    "  --help, -h         this text\n"
    "Without parameters the settings window opens. The values are kept in the machine\n"
    "file ($ZORVANE_MACHINE_FILE, else /etc/zorvane/machine.ini) for the readers'\n"
    "drivers; pcsc-lite reads neither, so no restart is needed.\n"
    "Exit codes: 0 applied, 1 a value unreadable or not stored, 2 a switch or value\n"
    "not understood (nothing applied).\n";

int RunSilentMode(const CCustomCommandLineInfo& info, MachineStore& store, ZorvaneSystem& system,
                  std::ostream& out, std::ostream& err) {
  if (info.m_bHelp) {
    out << kUsage;
    return kExitApplied;
  }
  const char* usageLine = "Usage: Zorvane [/p on|off] [/o off|<milliseconds>]   (--help for more)\n";
  if (info.m_nUnknownSwitches > 0) {
    err << "Zorvane: unknown switch \"" << info.m_strUnknownSwitch << "\"\n" << usageLine;
    return kExitUsage;
  }
  if (info.m_nParamCount > info.m_nSwitchCount) {
    err << "Zorvane: \"" << info.m_strParams[static_cast<std::size_t>(info.m_nSwitchCount)]
        << "\" follows no switch\n"
        << usageLine;
    return kExitUsage;
  }
  return ApplyCommandLine(info, store, system, &err);
}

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
