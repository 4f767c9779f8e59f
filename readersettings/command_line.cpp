/*
 * Turns the program's arguments into a list of switches and a list of values, checks them, and
 * carries them out as writes to or deletions from a MachineStore. ParseCommandLine fills the
 * record through ParseParam; RunSilentMode then answers help or refuses a bad line, and
 * ApplyCommandLine does the storing. The two lists are matched by index, so "/p /o on 500" pairs
 * "on" with /p and 500 with /o. SwitchValue turns a value's text into its number for both the
 * check and the storing.
 */
#include "readersettings/command_line.h"

#include <ostream>

namespace zorvane {

void CCustomCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool /*isLast*/) {
  m_bHasParameters = true;
  if (isSwitch) {
    // ParseCommandLine strips one leading character, so "--help" arrives here as "-help".
    // Returning early keeps help out of the switch list, where it would shift the pairing with
    // values.
    if (param == "-help" || param == "help" || param == "h" || param == "?") {
      m_bHelp = true;
      return;
    }
    int kind = kSwitchUnrecognised;
    // Only the first letter decides, and case counts: "/pnp" is taken as /p, "/P" is unknown.
    if (!param.empty() && param[0] == 'p')
      kind = kSwitchPlugAndPlay;
    else if (!param.empty() && param[0] == 'o')
      kind = kSwitchContactlessPause;
    // Counted before the limit check, so an unknown switch is still refused when the list is full.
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
    // A value that begins with "-" or "/" is read as a switch too: "/o -5" ends as unknown switch
    // "-5".
    const bool isSwitch = !p.empty() && (p[0] == '/' || p[0] == '-');
    if (isSwitch) p.erase(0, 1);
    const int unknownBefore = m_nUnknownSwitches;
    const int switchesBefore = m_nSwitchCount;
    ParseParam(p, isSwitch, i == argc - 1);
    if (m_nUnknownSwitches > unknownBefore && m_strUnknownSwitch.empty()) m_strUnknownSwitch = argv[i];
    // The count before the call is the slot ParseParam has just filled, so the typed text, prefix
    // included, lands beside its kind.
    if (m_nSwitchCount > switchesBefore) m_strSwitches[static_cast<std::size_t>(switchesBefore)] = argv[i];
  }
}

namespace {

// Where the digits of a number of milliseconds start: after blanks and a "+".
std::size_t NumberStart(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  return i;
}

}  // namespace

// Reading stops at the first character that is no digit and ignores the rest: " +250ms" gives 250.
// Nothing comes back both for no digits and for a number too large; SwitchValue tells the two
// apart.
std::optional<std::uint32_t> ParseMilliseconds(const std::string& text) {
  std::size_t i = NumberStart(text);
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // Checked after each digit, so the 64-bit value itself cannot overflow: 4294967295 passes,
    // 4294967296 is refused at its last digit.
    if (value > 0xFFFFFFFFull) return std::nullopt;  // would wrap: not the number the user gave
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Any kind but kSwitchPlugAndPlay is treated as the contactless pause, so callers must sort out
// unrecognised switches first. given separates a missing value from an empty one, as param is
// empty in both cases.
std::optional<std::uint32_t> SwitchValue(int kind, const std::string& switchText, const std::string& param,
                                         bool given, std::string* why) {
  const auto refuse = [&](const std::string& text) -> std::optional<std::uint32_t> {
    if (why) *why = text;
    return std::nullopt;
  };
  const std::string quoted = "\"" + param + "\"";
  const std::string name = !switchText.empty() ? switchText : kind == kSwitchPlugAndPlay ? "/p" : "/o";
  if (kind == kSwitchPlugAndPlay) {
    if (param == "off") return 0;
    if (param == "on") return 1;
    if (!given) return refuse(name + " needs a value: on or off");
    return refuse(quoted + " is not a value of " + name + ": on or off (in small letters)");
  }
  if (param == "off") return 0;
  if (!given) return refuse(name + " needs a value: off or a number of milliseconds");
  if (const auto ms = ParseMilliseconds(param)) return ms;
  // Digits that did not fit, or no digits where the number should start.
  const std::size_t i = NumberStart(param);
  // Parsing has already failed, so a digit here can only mean overflow, as with 5000000000.
  if (i < param.size() && param[i] >= '0' && param[i] <= '9')
    return refuse(quoted + " is more milliseconds than " + name + " can keep: at most 4294967295");
  return refuse(quoted + " is not a value of " + name + ": off or a number of milliseconds");
}

namespace {

bool Stored(bool ok, const char* what, bool removing, const MachineStore& store, std::ostream* diag) {
  if (!ok && diag)
    *diag << "Zorvane: could not " << (removing ? "remove " : "store ") << what
          << (removing ? " from " : " in ") << store.FailureText() << "\n";
  return ok;
}

}  // namespace

std::string NoDisplayText(const char* display, const char* waylandDisplay) {
  std::string names;
  if (waylandDisplay != nullptr && *waylandDisplay != '\0')
    names = std::string("WAYLAND_DISPLAY=") + waylandDisplay;
  if (display != nullptr && *display != '\0')
    names += (names.empty() ? "" : ", ") + std::string("DISPLAY=") + display;
  return names.empty() ? "Zorvane: no display could be opened for the settings window: neither DISPLAY nor "
                         "WAYLAND_DISPLAY is set (with parameters it needs none; --help for them)"
                       : "Zorvane: no display could be opened for the settings window: " + names +
                             " does not answer (with parameters it needs none; --help for them)";
}

const char* const kUsage =
    "Usage: Zorvane [/p on|off] [/o off|<milliseconds>]\n"
    "  /p on|off          the smart card plug and play policy\n"
    "  /o off|<ms>        how long a dual-interface reader ignores contactless cards\n"
    "                     after a contact card is inserted (0: until it is removed)\n"
    "  --help, -h         this text\n"
    "Without parameters the settings window opens. The values are kept in the machine\n"
    "file ($ZORVANE_MACHINE_FILE, else /etc/zorvane/machine.ini) for the readers'\n"
    "drivers; pcsc-lite reads neither, so no restart is needed.\n"
    "Exit codes: 0 applied, 1 a value could not be stored, 2 a switch or value not\n"
    "understood (nothing applied).\n";

int RunSilentMode(const CCustomCommandLineInfo& info, MachineStore& store, ZorvaneSystem& system,
                  std::ostream& out, std::ostream& err) {
  // Help comes first, so it is answered even when the rest of the line is wrong, and nothing is
  // stored.
  if (info.m_bHelp) {
    out << kUsage;
    return kExitApplied;
  }
  const char* usageLine = "Usage: Zorvane [/p on|off] [/o off|<milliseconds>]   (--help for more)\n";
  if (info.m_nUnknownSwitches > 0) {
    err << "Zorvane: unknown switch \"" << info.m_strUnknownSwitch << "\"\n" << usageLine;
    return kExitUsage;
  }
  // With "/p on 5" there are two values for one switch, and the value at index 1, "5", is the one
  // named.
  if (info.m_nParamCount > info.m_nSwitchCount) {
    err << "Zorvane: \"" << info.m_strParams[static_cast<std::size_t>(info.m_nSwitchCount)]
        << "\" follows no switch\n"
        << usageLine;
    return kExitUsage;
  }
  // Every value is checked before anything is written: a command line that
  // is wrong somewhere changes nothing.
  for (std::size_t i = 0; i < static_cast<std::size_t>(info.m_nSwitchCount); ++i) {
    std::string why;
    if (!SwitchValue(info.m_nSwitchKinds[i], info.m_strSwitches[i], info.m_strParams[i],
                     static_cast<int>(i) < info.m_nParamCount, &why)) {
      err << "Zorvane: " << why << "\n" << usageLine;
      return kExitUsage;
    }
  }
  return ApplyCommandLine(info, store, system, &err);
}

// The loop ends at the first kSwitchUnrecognised, so unfilled slots must hold that kind. A failure
// stops it at once, and values stored for earlier switches stay.
int ApplyCommandLine(const CCustomCommandLineInfo& info, MachineStore& store, ZorvaneSystem& system,
                     std::ostream* diag) {
  for (std::size_t i = 0; i < info.m_nSwitchKinds.size() && info.m_nSwitchKinds[i] != kSwitchUnrecognised;
       ++i) {
    const std::optional<std::uint32_t> value =
        SwitchValue(info.m_nSwitchKinds[i], info.m_strSwitches[i], info.m_strParams[i],
                    static_cast<int>(i) < info.m_nParamCount);
    if (!value) return kExitFailed;
    if (info.m_nSwitchKinds[i] == kSwitchPlugAndPlay) {
      // The 32-bit view first, then the native one.
      bool ok = true;
      if (system.Is64BitWindows()) ok = store.WriteMachineDword(kScPnPKeyWow64, kScPnPValue, *value);
      // The write stands before "&& ok" so that it is tried even when the first one failed; either
      // failure makes the result false.
      ok = store.WriteMachineDword(kScPnPKey, kScPnPValue, *value) && ok;
      if (!Stored(ok, kScPnPValue, false, store, diag)) return kExitFailed;
    } else {
      // "off" and "0" both arrive as 0, and both delete the value instead of storing a zero.
      const bool removing = *value == 0;
      const bool ok = removing ? store.DeleteMachineValue(kRfidKey, kStopTrackingTimeValue)
                               : store.WriteMachineDword(kRfidKey, kStopTrackingTimeValue, *value);
      if (!Stored(ok, kStopTrackingTimeValue, removing, store, diag)) return kExitFailed;
    }
  }
  return kExitApplied;
}

}  // namespace zorvane
