/*
 * Sorts the arguments into flags and file paths: the loop decides by the marker and ParseParam
 * records the result. Flags are set but never cleared and files are appended, so a second parse on
 * the same object adds to the first.
 */
#include "shell/command_line.h"

namespace {

bool IsKnownFlag(const std::string& name) { return name == "STOP" || name == "TRAY" || name == "RESTART"; }

}  // namespace

void CCustomCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string arg = argv[i];
    const bool last = i == argc - 1;
    // A lone "-" becomes an empty flag, which matches no name and is dropped.
    if (!arg.empty() && arg.front() == '-') {
      ParseParam(arg.substr(1), true, last);
    } else if (!arg.empty() && arg.front() == '/' && IsKnownFlag(arg.substr(1))) {
      ParseParam(arg.substr(1), true, last);
    } else {
      ParseParam(arg, false, last);
    }
  }
}

void CCustomCommandLineInfo::ParseParam(const std::string& param, bool flag, bool last) {
  (void)last;
  if (!flag) {
    m_strFileName = param;
    m_files.push_back(param);
    return;
  }
  // Byte for byte: "stop" is not STOP.
  if (param == "STOP") m_bStop = true;
  // "--help", "-h" and "--version", as every program on Linux takes them.
  if (param == "-help" || param == "h") m_bHelp = true;
  // The caller has stripped one dash, so "--version" arrives here as "-version".
  if (param == "-version") m_bVersion = true;
  if (param == "TRAY") m_bTray = true;
  if (param == "RESTART") m_bRestart = true;
}
