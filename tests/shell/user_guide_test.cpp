// Which guide file opens, and how the desktop's PDF viewer is told the
// destination: the viewer's program from its desktop entry, and the argument
// vector for each kind of viewer.

#include "shell/user_guide.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace {

TEST(UserGuide, LanguageThenEnglishThenNothing) {
  TempFolder dir;
  const std::string folder = dir.Path() + "/";
  EXPECT_EQ(FindUserGuide(folder, "de"), "");
  dir.WriteFile("kestrum_en.pdf", "%PDF");
  EXPECT_EQ(FindUserGuide(folder, "de"), folder + "kestrum_en.pdf");
  // The text table gives its code in capitals ("EN"); the guides' names are
  // in small letters.
  EXPECT_EQ(FindUserGuide(folder, "EN"), folder + "kestrum_en.pdf");
  dir.WriteFile("kestrum_de.pdf", "%PDF");
  EXPECT_EQ(FindUserGuide(folder, "de"), folder + "kestrum_de.pdf");
  EXPECT_EQ(FindUserGuide(folder, "DE"), folder + "kestrum_de.pdf");
  // A code that is not two letters never becomes part of a path.
  dir.WriteFile("sub/kestrum_x.pdf", "%PDF");
  EXPECT_EQ(FindUserGuide(folder, "/../sub/kestrum_x"), folder + "kestrum_en.pdf");
  EXPECT_EQ(FindUserGuide(folder, ""), folder + "kestrum_en.pdf");
  // A folder of that name is no guide.
  dir.MakeFolder("kestrum_fr.pdf");
  EXPECT_EQ(FindUserGuide(folder, "fr"), folder + "kestrum_en.pdf");
}

TEST(UserGuide, ExecProgramOfADesktopEntry) {
  struct Case {
    const char* text;
    const char* program;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nName=Document Viewer\nExec=evince %U\n", "evince"},
      {"[Desktop Entry]\nExec = /usr/bin/okular %U -caption %c\n", "/usr/bin/okular"},
      // Quoted, with the entry's own escapes and the quoting's.
      {"[Desktop Entry]\nExec=\"/opt/My Viewer/view\" %f\n", "/opt/My Viewer/view"},
      {"[Desktop Entry]\nExec=\"/opt/a\\\\\\\\b/\\\\\"q\\\\\"\" %f\n", "/opt/a\\b/\"q\""},
      {"[Desktop Entry]\nExec=/opt/with\\sspace %f\n", "/opt/with"},
      // The Exec of an action group is not the entry's.
      {"[Desktop Action New]\nExec=other\n[Desktop Entry]\nExec=atril %U\n", "atril"},
      {"[Desktop Entry]\nName=x\n[Desktop Action New]\nExec=other\n", ""},
      {"[Desktop Entry]\nTryExec=evince\n# Exec=commented\n", ""},
      {"[Desktop Entry]\nExec=\"unterminated %f\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExecProgramOf(c.text), c.program) << c.text;
}

TEST(UserGuide, DesktopEntryFoundInTheUsersFoldersFirst) {
  TempFolder home, system;
  ScopedEnv data("XDG_DATA_HOME", home.Path());
  ScopedEnv dirs("XDG_DATA_DIRS", system.Path());
  system.WriteFile("applications/viewer.desktop", "[Desktop Entry]\nExec=system-viewer %f\n");
  EXPECT_EQ(DesktopEntryProgram("viewer.desktop"), "system-viewer");
  home.WriteFile("applications/viewer.desktop", "[Desktop Entry]\nExec=own-viewer %f\n");
  EXPECT_EQ(DesktopEntryProgram("viewer.desktop"), "own-viewer");
  // A "-" in the id may stand for a sub-folder.
  system.WriteFile("applications/kde4/okular.desktop", "[Desktop Entry]\nExec=okular %U\n");
  EXPECT_EQ(DesktopEntryProgram("kde4-okular.desktop"), "okular");
  EXPECT_EQ(DesktopEntryProgram("absent.desktop"), "");
  EXPECT_EQ(DesktopEntryProgram(""), "");
  // An id is a file name in those folders, nothing else.
  home.WriteFile("outside.desktop", "[Desktop Entry]\nExec=outside %f\n");
  EXPECT_EQ(DesktopEntryProgram("../outside.desktop"), "");
}

TEST(UserGuide, TheViewerIsToldTheDestinationWhereItTakesOne) {
  const std::string file = "/opt/kestrum/kestrum_en.pdf";
  using Argv = std::vector<std::string>;
  struct Case {
    std::string viewer;
    std::string destination;
    Argv argv;
  };
  const Case cases[] = {
      {"evince", "Reports", {"evince", "--named-dest=Reports", file}},
      {"/usr/bin/evince", "Navigate", {"/usr/bin/evince", "--named-dest=Navigate", file}},
      {"atril", "Options", {"atril", "--named-dest=Options", file}},
      {"xreader", "Options", {"xreader", "--named-dest=Options", file}},
      {"/usr/bin/okular", "Options", {"/usr/bin/okular", file + "#Options"}},
      // Any other viewer, or none: the desktop's opener, at the first page.
      {"firefox-esr", "Reports", {"xdg-open", file}},
      {"flatpak", "Reports", {"xdg-open", file}},
      {"", "Reports", {"xdg-open", file}},
      {"evince", "", {"xdg-open", file}},
  };
  for (const Case& c : cases) EXPECT_EQ(UserGuideCommand(file, c.destination, c.viewer), c.argv) << c.viewer;

  // The file stays one argument whatever its name holds; Okular would read a
  // '#' or '?' of the name as a location, so it gets the name alone.
  const std::string odd = "/opt/k/guide \"$(rm -rf x)\";#1.pdf";
  EXPECT_EQ(UserGuideCommand(odd, "Reports", "evince"), (Argv{"evince", "--named-dest=Reports", odd}));
  EXPECT_EQ(UserGuideCommand(odd, "Reports", "okular"), (Argv{"okular", odd}));
  EXPECT_EQ(UserGuideCommand(odd, "Reports", ""), (Argv{"xdg-open", odd}));
}

// The guide the build put beside the program: a PDF whose named destinations
// "Navigate", "Reports" and "Options" lead to the pages of their chapters,
// and which has every chapter a user looks for.
TEST(UserGuide, TheBuiltGuideHasItsDestinationsAndChapters) {
#ifndef KESTRUM_USER_GUIDE
  GTEST_SKIP() << "weasyprint was not found when the build was configured: no user guide was made";
#else
  const std::string guide = KESTRUM_USER_GUIDE;
  ASSERT_EQ(std::filesystem::path(guide).filename(), "kestrum_en.pdf");
  ASSERT_TRUE(std::filesystem::is_regular_file(guide));
  const auto run = [](const std::vector<std::string>& argv) {
    const auto result = platform::process::RunProgram(argv, std::chrono::seconds(60));
    EXPECT_TRUE(result.Succeeded()) << argv[0];
    return result.output;
  };
  // pdfinfo -dests: one line a destination, its page first and its name last,
  // in quotes.
  std::map<std::string, std::string> pageOf;
  std::istringstream dests(run({"pdfinfo", "-dests", guide}));
  for (std::string line; std::getline(dests, line);) {
    const auto open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    std::istringstream first(line);
    std::string page;
    first >> page;
    pageOf[line.substr(open + 1, close - open - 1)] = page;
  }
  const std::pair<const char*, const char*> chapters[] = {
      {"Navigate", "The navigator"}, {"Reports", "The display window"}, {"Options", "Options"}};
  for (const auto& [destination, title] : chapters) {
    ASSERT_TRUE(pageOf.count(destination)) << destination;
    const std::string page = pageOf[destination];
    const std::string text = run({"pdftotext", "-f", page, "-l", page, "-layout", guide, "-"});
    EXPECT_NE(text.find(title), std::string::npos) << destination << " leads to page " << page << ":\n"
                                                   << text;
  }

  const std::string text = run({"pdftotext", guide, "-"});
  for (const char* chapter : {"Getting started",
                              "The first start and the data folder",
                              "The navigator",
                              "Download reminders",
                              "Reading a driver card",
                              "Downloading a vehicle unit",
                              "The download cable or Bluetooth adapter",
                              "[PORTS]",
                              "Latest Activities",
                              "The display window",
                              "The speed graph",
                              "Export, print and preview",
                              "File Diagnostics",
                              "Imports, backup and the USB stick",
                              "Sending files",
                              "E-mail settings",
                              "STARTTLS",
                              "Options",
                              "Zorvane, the reader settings utility",
                              "Starting Kestrum from a command line",
                              "-TRAY",
                              "-STOP",
                              "Where things are kept",
                              "What Kestrum does not do on Linux"}) {
    EXPECT_NE(text.find(chapter), std::string::npos) << chapter;
  }
#endif
}

}  // namespace
