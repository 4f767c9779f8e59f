#pragma once
// The command line of the utility and its silent mode. Any parameter at all
// means silent mode: the switches are applied without a window and the
// outcome is the exit code.
//
//   Zorvane /p on|off        smart-card Plug and Play policy
//   Zorvane /o off|<ms>      contactless pause of the dual-interface reader
//
// A switch begins with "/" or "-"; its kind is the first letter after that,
// case-sensitive ("p" Plug and Play, "o" contactless pause, any other letter
// unrecognised). The i-th switch takes the i-th plain parameter as its value,
// wherever the two stand. "--help" (also -h, /h, /?) prints the usage.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "readersettings/machine_store.h"
#include "readersettings/system.h"

namespace zorvane {

enum SwitchKind : int { kSwitchUnrecognised = 0, kSwitchPlugAndPlay = 1, kSwitchContactlessPause = 2 };

// Exit codes of the silent mode.
inline constexpr int kExitApplied = 0;  // every switch applied (also none), or the usage asked for
inline constexpr int kExitFailed =
    1;                                // a value could not be stored (or, to ApplyCommandLine, was unreadable)
inline constexpr int kExitUsage = 2;  // a switch or a value not understood: nothing done
inline constexpr int kExitNoDisplay = 3;  // no parameters, and no display for the settings window

// The one line of a start without parameters that found no display, from
// the values of DISPLAY and WAYLAND_DISPLAY (null when unset).
std::string NoDisplayText(const char* display, const char* waylandDisplay);

class CCustomCommandLineInfo {
 public:
  static constexpr int kMaxItems = 10;  // switches and parameters beyond this are ignored

  // One parameter; the leading "/" or "-" of a switch is already removed.
  void ParseParam(const std::string& param, bool isSwitch, bool isLast);
  // All of argv after the program name.
  void ParseCommandLine(int argc, const char* const* argv);

  bool m_bHasParameters = false;
  bool m_bHelp = false;            // --help, -h, /h, /? : the usage, nothing else
  int m_nUnknownSwitches = 0;      // counted beyond the ten kept as well
  std::string m_strUnknownSwitch;  // the first of them as given, prefix included
  std::array<int, kMaxItems> m_nSwitchKinds{};
  std::array<std::string, kMaxItems> m_strSwitches;  // each kept switch as given, prefix included
  std::array<std::string, kMaxItems> m_strParams;
  int m_nParamCount = 0;
  int m_nSwitchCount = 0;
};

// A contactless pause from the command line: leading decimal digits (after
// optional blanks and a "+"), anything after them ignored. Nothing when there
// are no digits or the number does not fit in 32 bits.
std::optional<std::uint32_t> ParseMilliseconds(const std::string& text);

// The number a switch of kind 1 or 2 stands for with its value (given:
// whether the command line had a value for it): Plug and Play "on" 1 and
// "off" 0, the contactless pause "off" 0 or its milliseconds. Nothing when
// the value is not understood; why then gets a sentence for the user that
// names the switch (as given) and the value.
std::optional<std::uint32_t> SwitchValue(int kind, const std::string& switchText, const std::string& param,
                                         bool given, std::string* why = nullptr);

// What --help prints.
extern const char* const kUsage;

// The silent mode as the program runs it: the usage on out for a help
// switch (0); a switch it does not know, a value with no switch to take it,
// or a switch's value it does not understand (missing, not "on"/"off", not
// a number of milliseconds or too large) is told on err with the usage line
// and nothing is applied (kExitUsage); otherwise ApplyCommandLine with err
// for its failures.
int RunSilentMode(const CCustomCommandLineInfo& info, MachineStore& store, ZorvaneSystem& system,
                  std::ostream& out, std::ostream& err);

// Applies the switches in order and returns the exit code.
// Processing stops at the first unrecognised switch, at the first unreadable
// value and at the first value that cannot be stored; what came before stays
// applied. A failed write is also told on diag when given, with the file
// and the system's reason.
int ApplyCommandLine(const CCustomCommandLineInfo& info, MachineStore& store, ZorvaneSystem& system,
                     std::ostream* diag);

}  // namespace zorvane
