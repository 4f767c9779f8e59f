// Desktop entry files: a program path written as one Exec argument comes
// back as that path whatever it holds; values are read from the main group
// only; only a regular file is read.

#include "platform/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace {

using namespace platform::desktop_entry;

TEST(DesktopEntry, AProgramPathComesBackAsItWasWritten) {
  const char* paths[] = {
      "/usr/bin/Kestrum",
      "/opt/my programs/Kestrum",  // a blank
      "/opt/100%/Kestrum",         // no field code
      "/opt/$HOME/`x`/Kestrum",    // no expansion
      "/opt/\"q\"/Kestrum",        // a quote
      "/opt/back\\slash/Kestrum",  // a backslash: quoted, then escaped again as a value
      "/opt/two\\\\back/Kestrum",  // two of them
      "/opt/two\nlines/Kestrum",   // a line break stays on the one line
      "/opt/tab\there/Kestrum",
      "/opt/end\\",  // a backslash last
  };
  for (const char* path : paths) {
    const std::string text = "[Desktop Entry]\nType=Application\nExec=" + ExecArgument(path) + " %F\n";
    EXPECT_EQ(text.find('\n', text.find("Exec=")), text.size() - 1) << "one line: " << path;
    EXPECT_EQ(ExecProgram(text), path) << text;
  }
}

TEST(DesktopEntry, ValuesOfTheMainGroupOnly) {
  const std::string text =
      "# a comment\n[Desktop Action new]\nExec=other\n[Desktop Entry]\n  Exec = Kestrum -TRAY \n"
      "TryExec=/opt/a\\sb\nName[de]=x\n[Other]\nTryExec=no\n";
  EXPECT_EQ(ExecProgram(text), "Kestrum");
  EXPECT_EQ(Value(text, "TryExec"), "/opt/a b");
  EXPECT_EQ(Value(text, "Name"), "");
  EXPECT_EQ(ExecProgram("[Desktop Entry]\nExec=\"/opt/unterminated\n"), "") << "no program";
  EXPECT_EQ(ExecProgram("[Desktop Entry]\nName=x\n"), "");
  EXPECT_EQ(UnescapeValue(EscapeValue("a\\b\nc\td\re")), "a\\b\nc\td\re");
}

TEST(DesktopEntry, OnlyARegularFileIsRead) {
  TempFolder dir;
  EXPECT_EQ(ReadEntryFile(dir.WriteFile("a.desktop", "[Desktop Entry]\nExec=a\n")),
            "[Desktop Entry]\nExec=a\n");
  EXPECT_EQ(ReadEntryFile(dir.Path()), "") << "a folder";
  EXPECT_EQ(ReadEntryFile(dir / "missing.desktop"), "");
  const std::string fifo = dir / "fifo.desktop";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadEntryFile(fifo), "") << "a pipe is never waited on";
  EXPECT_EQ(ReadEntryFile(dir.WriteFile("big.desktop", std::string(70000, 'x'))), "")
      << "no entry is that large";
}

}  // namespace
