#pragma once
// The program's command line: the flags STOP, TRAY and RESTART and one file
// path. A flag is written after "-" or "/", in upper case ("-STOP",
// "/TRAY"); any other flag is ignored, and so is a flag in another case.
// The last plain argument is the file; every plain argument, in order, is
// among the files (a desktop hands several files to one start).
//
// A "/" also starts every absolute path, so "/" marks a flag only when the
// rest is one of the three names; "/home/x/a.ddd" is a file. A "-" always
// marks a flag, so the toolkit's own options ("--display=:1") never pass
// for a file.
//
// "--help" (or "-h") and "--version" ask for the usage and the version:
// they are printed, and nothing else is done.

#include <string>
#include <vector>

class CCustomCommandLineInfo {
 public:
  // The arguments after the program's name (argv[1] ... argv[argc - 1]).
  void ParseCommandLine(int argc, const char* const* argv);
  // One argument with its marker stripped when flag is set; the last
  // argument has last set (it changes nothing here).
  void ParseParam(const std::string& param, bool flag, bool last);

  bool m_bStop = false;
  bool m_bTray = false;
  bool m_bRestart = false;
  bool m_bHelp = false;
  bool m_bVersion = false;
  std::string m_strFileName;
  std::vector<std::string> m_files;
};
