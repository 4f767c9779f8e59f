// Starting with the desktop session: the autostart entry under the test's own
// XDG_CONFIG_HOME, written and removed, with a program path that stays one
// argument whatever it holds.

#include "shell/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/desktop_entry.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ExecLine(const std::string& text) {
  const std::size_t at = text.find("\nExec=");
  if (at == std::string::npos) return {};
  return text.substr(at + 6, text.find('\n', at + 1) - at - 6);
}

TEST(Autostart, EntryIsWrittenAndRemovedInTheConfigFolder) {
  TempFolder dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string path = dir / "autostart/kestrum.desktop";
  EXPECT_EQ(AutostartEntryPath(), path);
  EXPECT_FALSE(IsAutostartEntryPresent());
  // Removing an entry that is not there succeeds.
  EXPECT_TRUE(SetAutostart(false, "/opt/kestrum/Kestrum"));

  ASSERT_TRUE(SetAutostart(true, "/opt/kestrum/Kestrum"));
  EXPECT_TRUE(IsAutostartEntryPresent());
  const std::string text = ReadAll(path);
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_EQ(ExecLine(text), "\"/opt/kestrum/Kestrum\" -TRAY");

  ASSERT_TRUE(SetAutostart(false, ""));
  EXPECT_FALSE(IsAutostartEntryPresent());
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "autostart"),
                          std::filesystem::directory_iterator()),
            0);
}

TEST(Autostart, PathStaysOneArgument) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/my programs/Kestrum", R"("/opt/my programs/Kestrum" -TRAY)"},
      {"/opt/100%/Kestrum", R"("/opt/100%%/Kestrum" -TRAY)"},                 // no field code
      {"/opt/$HOME/`x`/Kestrum", R"("/opt/\\$HOME/\\`x\\`/Kestrum" -TRAY)"},  // no expansion
      {"/opt/\"q\"/Kestrum", R"("/opt/\\"q\\"/Kestrum" -TRAY)"},
      {"/opt/back\\slash/Kestrum", R"("/opt/back\\\\slash/Kestrum" -TRAY)"},
      {"/opt/two\nlines/Kestrum", R"("/opt/two\nlines/Kestrum" -TRAY)"},  // still one line
  };
  for (const Case& c : cases) EXPECT_EQ(ExecLine(AutostartEntryText(c.path)), c.exec) << c.path;
}

TEST(Autostart, UnwritableFolderFails) {
  TempFolder dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string autostart = dir.MakeFolder("autostart");
  if (!MakeReadOnly(autostart)) GTEST_SKIP() << "cannot make a read-only folder here";
  EXPECT_FALSE(SetAutostart(true, "/opt/kestrum/Kestrum"));
  EXPECT_FALSE(IsAutostartEntryPresent());
  MakeWritable(autostart);
  ASSERT_TRUE(SetAutostart(true, "/opt/kestrum/Kestrum"));
  ASSERT_TRUE(MakeReadOnly(autostart));
  EXPECT_FALSE(SetAutostart(false, ""));  // it stays, and that is said
  EXPECT_TRUE(IsAutostartEntryPresent());
  MakeWritable(autostart);
}

// Run installed (the program's folder and data folder as an install lays
// them out, the data folder among the desktop's), the entry names the
// installed program as its menu entry does; an entry a build tree's run
// wrote is rewritten for it at start, anything else is left.
TEST(Autostart, RunInstalledTheEntryNamesTheInstalledProgram) {
  TempFolder dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  dir.MakeFolder("usr/bin");
  dir.MakeFolder("usr/share/kestrum");
  dir.WriteFile("usr/share/applications/kestrum.desktop",
                "[Desktop Entry]\nType=Application\nExec=Kestrum %f\n");
  const std::string buildTree = "/home/u/kestrum/build-release/shell/Kestrum";
  {
    // From a build tree: the full path, and the entry stays as it is.
    ASSERT_TRUE(SetAutostart(true, buildTree));
    EXPECT_EQ(AutostartProgram(), RunningProgramPath());
    EXPECT_TRUE(RefreshAutostart());
    EXPECT_EQ(ExecLine(ReadAll(AutostartEntryPath())), "\"" + buildTree + "\" -TRAY");
  }
  ScopedEnv program("KESTRUM_PROGRAM_FOLDER", dir / "usr/bin");
  ScopedEnv dirs("XDG_DATA_DIRS", dir / "usr/share");
  EXPECT_EQ(AutostartProgram(), "Kestrum");
  EXPECT_TRUE(RefreshAutostart());
  EXPECT_EQ(ReadAll(AutostartEntryPath()), AutostartEntryText("Kestrum"));

  // Another program's entry of that name is not ours to change; no entry
  // is not made one.
  const std::string other = "[Desktop Entry]\nType=Application\nExec=other -x\n";
  dir.WriteFile("config/autostart/kestrum.desktop", other);
  EXPECT_TRUE(RefreshAutostart());
  EXPECT_EQ(ReadAll(AutostartEntryPath()), other);
  ASSERT_TRUE(SetAutostart(false, ""));
  EXPECT_TRUE(RefreshAutostart());
  EXPECT_FALSE(IsAutostartEntryPresent());
}

// The login entry names its program in TryExec too: once the program is
// removed, the session starts nothing. The entry passes the desktop's own
// check; an earlier version's entry without TryExec is written anew at an
// installed start.
TEST(Autostart, TheEntryStartsNothingOnceTheProgramIsGone) {
  for (const char* path : {"/opt/kestrum/Kestrum", "/opt/my programs/back\\slash/Kestrum"}) {
    const std::string text = AutostartEntryText(path);
    EXPECT_EQ(platform::desktop_entry::Value(text, "TryExec"), path) << text;
    EXPECT_EQ(platform::desktop_entry::ExecProgram(text), path) << text;
    if (!platform::process::RunProgram({"desktop-file-validate", "--help"}).Succeeded()) continue;
    TempFolder dir;
    const auto result =
        platform::process::RunProgram({"desktop-file-validate", dir.WriteFile("k.desktop", text)});
    EXPECT_TRUE(result.Succeeded() && result.output.empty()) << result.output;
  }

  TempFolder dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  dir.MakeFolder("usr/bin");
  dir.MakeFolder("usr/share/kestrum");
  dir.WriteFile("usr/share/applications/kestrum.desktop",
                "[Desktop Entry]\nType=Application\nExec=Kestrum %f\n");
  ScopedEnv program("KESTRUM_PROGRAM_FOLDER", dir / "usr/bin");
  ScopedEnv dirs("XDG_DATA_DIRS", dir / "usr/share");
  dir.WriteFile("config/autostart/kestrum.desktop",
                "[Desktop Entry]\nType=Application\nName=Kestrum\nExec=Kestrum -TRAY\n");
  EXPECT_TRUE(RefreshAutostart());
  EXPECT_EQ(ReadAll(AutostartEntryPath()), AutostartEntryText("Kestrum"));
}

TEST(Autostart, RunningProgramPathIsThisProgram) {
  const std::string path = RunningProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
}

}  // namespace
