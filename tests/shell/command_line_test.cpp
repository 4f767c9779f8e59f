/*
 * Checks how the shell sorts its arguments into three flags and a list of files. Flags count only
 * in upper case, after a dash or a slash. Other arguments with a dash are dropped, while those
 * with a slash are taken as paths.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLine, FlagsAndTheFile) {
  struct Case {
    const char* what;
    std::vector<const char*> args;
    bool stop, tray, restart;
    // The last entry of files, or empty when there is none: "a.ddd", "-TRAY", "b.esm" gives
    // "b.esm".
    std::string file;
    std::vector<std::string> files;
  } cases[] = {
      {"nothing", {}, false, false, false, "", {}},
      {"each flag after a dash", {"-STOP", "-TRAY", "-RESTART"}, true, true, true, "", {}},
      {"each flag after a slash", {"/STOP", "/TRAY", "/RESTART"}, true, true, true, "", {}},
      {"lower case is no flag and no file", {"-stop", "-Tray"}, false, false, false, "", {}},
      {"lower case after a slash is a path", {"/stop"}, false, false, false, "/stop", {"/stop"}},
      {"an unknown flag is ignored", {"-HELP", "--display=:1"}, false, false, false, "", {}},
      {"an absolute path is a file, not a flag",
       {"/home/ann/STOP.ddd"},
       false,
       false,
       false,
       "/home/ann/STOP.ddd",
       {"/home/ann/STOP.ddd"}},
      // Several files of a desktop's %F: each is handed over, in order.
      {"the last plain argument wins",
       {"a.ddd", "-TRAY", "b.esm"},
       false,
       true,
       false,
       "b.esm",
       {"a.ddd", "b.esm"}},
      {"a flag name without a marker is a file", {"STOP"}, false, false, false, "STOP", {"STOP"}},
  };
  for (const Case& c : cases) {
    // The program name comes first, as in main, and must not be taken for a file: the row without
    // arguments expects no files.
    std::vector<const char*> argv = {"Kestrum"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // A new object for each row, so no flag or file carries over.
    CCustomCommandLineInfo info;
    info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(info.m_bStop, c.stop) << c.what;
    EXPECT_EQ(info.m_bTray, c.tray) << c.what;
    EXPECT_EQ(info.m_bRestart, c.restart) << c.what;
    EXPECT_EQ(info.m_strFileName, c.file) << c.what;
    EXPECT_EQ(info.m_files, c.files) << c.what;
  }
}

}  // namespace
