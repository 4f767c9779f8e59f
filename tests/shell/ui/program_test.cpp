// The real Kestrum program as its users start it: the splash and the main
// window, a second start, -STOP, -TRAY, -RESTART, a relative file handed to
// the running instance, and a running instance that does not answer; a start
// without a usable runtime folder; closing during Check for Update; file
// types changed during the start-up run; files dropped from another
// program; -STOP during the first start's import. Each test gives the
// program a runtime folder, a data root and a home of its own on this test
// program's display, and runs it in a network of its own that has nothing
// but loopback; the program is told to fetch no web page unless a test
// serves one on loopback.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winscard.h>
#include <wx/clipbrd.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "core/file_types.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "shell/autostart.h"
#include "shell/https_test_server.h"
#include "store/store_copy.h"
#include "support/sample_records.h"
#include "support/temp_folder.h"
#include "support/ui/window_manager.h"
#include "support/ui/wx_test_env.h"
#include "support/vu_file_builder.h"
#include "tests/shell/ui/program_fixture.h"
#include "tests/shell/ui/trayer.h"
#include "tests/store/store_fixture.h"

using namespace kestrum::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(Program, StartsWithItsSplashThenTheMainWindowAndStopEndsIt) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  const pid_t first = k.Start({});
  // The splash comes first: a window of the program that is not the main one.
  std::vector<std::string> early;
  ASSERT_TRUE(WaitFor([&] { return !(early = VisibleWindows(first)).empty(); }));
  EXPECT_TRUE(VisibleWindows(first, kMainTitle).empty()) << "the main window waits for the splash";
  EXPECT_TRUE(SaveScreenRect(Geometry(early.front()), ScreenshotPath("program_splash")));

  const std::string main = k.WaitStarted(first, "program_no_card_service");
  ASSERT_FALSE(main.empty());
  // Gone with the main window's arrival; a busy machine may take a moment
  // more to unmap it.
  EXPECT_TRUE(WaitFor([&] { return VisibleWindows(first, "^$").empty(); }, 5s)) << "the splash has gone";
  EXPECT_TRUE(SaveScreenRect(Geometry(main), ScreenshotPath("program_main_window")));
  EXPECT_TRUE(fs::is_directory(k.DataRoot() + "/card"));
  EXPECT_TRUE(fs::is_directory(k.DataRoot() + "/VU"));
  EXPECT_TRUE(k.InstanceHeld());

  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
  EXPECT_FALSE(k.InstanceHeld());
}

TEST(Program, StopWithNoInstanceEndsWithoutAWindowOrADisplay) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  // No display at all: a start that only has to stop needs none.
  const pid_t stop = k.Start({"-STOP"}, false);
  EXPECT_EQ(k.WaitExit(stop), 0) << k.Stderr(stop);
  EXPECT_EQ(k.Stderr(stop), "");
  EXPECT_FALSE(fs::exists(k.DataRoot())) << "nothing was started";
}

TEST(Program, ASecondStartBringsTheTrayInstanceForwardAndEnds) {
  KESTRUM_REQUIRE_DISPLAY();
  Trayer tray;
  ASSERT_TRUE(tray.Start());
  Kestrum k;
  const pid_t first = k.Start({"-TRAY"});
  // In the tray: the icon is there, the window is not.
  ASSERT_TRUE(WaitFor([] { return TrayHoldsIconOf("Kestrum"); }));
  std::this_thread::sleep_for(4s);  // past the splash: the start is complete
  EXPECT_TRUE(VisibleWindows(first, kMainTitle).empty());

  EXPECT_EQ(k.Run({}), 0);
  EXPECT_FALSE(k.WaitMainWindow(first).empty()) << "the second start showed the first";
  EXPECT_TRUE(k.Alive(first));
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

TEST(Program, WithoutATrayTheTrayStartShowsTheWindow) {
  KESTRUM_REQUIRE_DISPLAY();
  ASSERT_FALSE(wxTaskBarIcon::IsAvailable());
  Kestrum k;
  const pid_t first = k.Start({"-TRAY"});
  EXPECT_FALSE(k.WaitMainWindow(first).empty()) << "nowhere to hide: it shows";
  EXPECT_EQ(k.Run({"/STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

TEST(Program, ARestartLeavesExactlyOneInstance) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  const pid_t old = k.Start({});
  ASSERT_FALSE(k.WaitStarted(old).empty());
  // The restarted program waits for the old one, which is told to close.
  const pid_t restarted = k.Start({"-RESTART"});
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(k.Alive(restarted)) << "it waits while the old instance runs";
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(old), 0);
  EXPECT_FALSE(k.WaitStarted(restarted).empty());
  EXPECT_TRUE(k.Alive(restarted));
  EXPECT_TRUE(k.InstanceHeld());
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(restarted), 0);
}

TEST(Program, AFileGivenToASecondStartIsImportedByTheFirstFromItsAbsolutePath) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  TempFolder outside;
  const storetest::Bytes card = storetest::CardFile();
  std::ofstream(outside / "john.esm", std::ios::binary)
      .write(reinterpret_cast<const char*>(card.data()), static_cast<std::streamsize>(card.size()));
  // Relative to the second start's own folder.
  EXPECT_EQ(k.Run({"john.esm"}, true, outside.Path()), 0);
  // The first instance asks whether to import it; Yes is the default button.
  std::string box;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& w : VisibleWindows(first)) {
      if (w != main) box = w;
    }
    return !box.empty();
  }));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath("program_import_question")));
  PressReturnIn(box);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(k.DataRoot() + "/card/john.esm"); }))
      << "the file reached the first instance as an absolute path and was imported";
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

TEST(Program, AnInstanceThatDoesNotAnswerDoesNotHangTheSecondStart) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  const pid_t hung = k.Start({});
  ASSERT_FALSE(k.WaitStarted(hung).empty());
  ::kill(hung, SIGSTOP);
  const pid_t second = k.Start({});
  // It gives up on its own time limit and says "already running".
  EXPECT_TRUE(WaitFor([&] { return k.Stderr(second).find("does not answer") != std::string::npos; }));
  std::vector<std::string> box;
  EXPECT_TRUE(WaitFor([&] { return !(box = VisibleWindows(second)).empty(); }));
  if (!box.empty()) {
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaveScreenRect(Geometry(box.front()), ScreenshotPath("program_already_running")));
    PressReturnIn(box.front());
  }
  EXPECT_EQ(k.WaitExit(second), 1) << "the box closed, the start ended";
  ::kill(hung, SIGCONT);
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(hung), 0);
}

TEST(Program, StoredCardAndVehicleUnitFilesOpenInTheirDisplayWindows) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  std::string card, vu;
  if (!StoreSamples(k, card, vu)) GTEST_SKIP() << "no samples";

  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(SaveScreenRect(Geometry(main), ScreenshotPath("program_main_window_with_files")));

  // A stored file handed to a second start opens in the first instance's
  // display window, without a question.
  int shots = 0;
  for (const std::string& path : {card, vu}) {
    EXPECT_EQ(k.Run({path}), 0);
    std::vector<std::string> others;
    ASSERT_TRUE(WaitFor([&] {
      return (others = OtherWindows(first, main)).size() == static_cast<size_t>(shots + 1);
    })) << path
        << " has its window";
    std::this_thread::sleep_for(1500ms);
    ++shots;
    // The newest window is the one in front.
    const std::string window = OtherWindows(first, main).back();
    EXPECT_TRUE(SaveScreenRect(Geometry(window), ScreenshotPath(shots == 1 ? "program_card_display_window"
                                                                           : "program_vu_display_window")));
  }
  // The same file again: its window comes to the front; none is added.
  EXPECT_EQ(k.Run({card}), 0);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(OtherWindows(first, main).size(), 2u);

  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// A second start with a card whose name is not UTF-8 (Latin-1, as sticks
// and shares write it): imported on Yes, it opens in the first instance's
// display window; a text file given the same way is stored and the user is
// told it is no tachograph download.
TEST(Program, ASecondStartsLatin1NamedCardOpensAndATextFileIsTold) {
  KESTRUM_REQUIRE_DISPLAY();
  const std::string cardSample = testsupport::SampleFolder("card-gen1-a");
  if (!fs::is_directory(cardSample)) GTEST_SKIP() << "no samples";
  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  TempFolder outside;
  const std::vector<uint8_t> card = testsupport::WrapCardSample(testsupport::LoadSampleRecords(cardSample));
  const std::string latin1 = outside / "Fahrer_J\xfcrgen.ddd";
  std::ofstream(latin1, std::ios::binary)
      .write(reinterpret_cast<const char*>(card.data()), static_cast<std::streamsize>(card.size()));
  const std::string notes = outside / "Kestrum notes.ddd";
  std::ofstream(notes) << "Kestrum notes\r\nread the cards on Monday\r\n";

  // A window of the first instance that was not there before.
  const auto newWindow = [&](const std::vector<std::string>& before) {
    for (const std::string& w : OtherWindows(first, main)) {
      if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    }
    return std::string();
  };
  // A second start with the file, and Yes to the import question (the
  // default button).
  const auto answerYes = [&](const std::string& path, const char* shot) {
    const std::vector<std::string> before = OtherWindows(first, main);
    EXPECT_EQ(k.Run({path}), 0);
    std::string box;
    EXPECT_TRUE(WaitFor([&] { return !(box = newWindow(before)).empty(); })) << path;
    if (box.empty()) return;
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath(shot)));
    PressReturnIn(box);
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<std::string> now = OtherWindows(first, main);
      return std::find(now.begin(), now.end(), box) == now.end();
    }));
  };
  answerYes(latin1, "program_latin1_import_question");
  std::vector<std::string> display;
  ASSERT_TRUE(WaitFor([&] { return !(display = OtherWindows(first, main)).empty(); }))
      << "the stored card opens in a display window";
  EXPECT_TRUE(fs::exists(k.DataRoot() + "/card/Fahrer_J\xfcrgen.ddd"));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(display.back()), ScreenshotPath("program_latin1_display_window")));

  const std::vector<std::string> withDisplay = OtherWindows(first, main);
  answerYes(notes, "program_text_import_question");
  std::string told;
  ASSERT_TRUE(WaitFor([&] { return !(told = newWindow(withDisplay)).empty(); }))
      << "a message says what the file is";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(told), ScreenshotPath("program_not_a_download")));
  EXPECT_EQ(MessageBoxText(told), notes +
                                      "\nis not a tachograph download. It was stored with the other files, "
                                      "but it cannot be shown.");
  EXPECT_TRUE(fs::exists(k.DataRoot() + "/card/Kestrum notes.ddd"));
  PressReturnIn(told);
  EXPECT_TRUE(WaitFor([&] { return newWindow(withDisplay).empty(); })) << "the message is closed";

  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// The resident memory of a process, in MB.
long ResidentMegabytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}

// A device behind a file's name and a pipe, given to a second start: the
// running program says at once that each is not a regular file, naming it,
// reads nothing from it (its memory stays small, no pipe holds it), and a
// -STOP still ends it within 5 seconds.
TEST(Program, ASecondStartsPipeOrDeviceIsToldAndNeverRead) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager manager;
  if (!manager.Running()) GTEST_SKIP() << "openbox is not installed";
  TempFolder outside;
  const std::string zero = outside / "zero.ddd";
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  const std::string fifo = outside / "fifo.ddd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  for (const std::string& path : {zero, fifo}) {
    const std::vector<std::string> before = OtherWindows(first, main);
    EXPECT_EQ(k.Run({path}), 0);
    std::string box;
    EXPECT_TRUE(WaitFor(
        [&] {
          for (const std::string& w : OtherWindows(first, main))
            if (std::find(before.begin(), before.end(), w) == before.end()) box = w;
          return !box.empty();
        },
        20s))
        << path;
    if (box.empty()) break;
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaveScreenRect(Geometry(box),
                               ScreenshotPath(path == zero ? "program_device_told" : "program_pipe_told")));
    EXPECT_EQ(MessageBoxText(box), path +
                                       "\nwas not imported: it is not a regular file (a pipe, a device or a "
                                       "folder). Nothing was read from it.");
    EXPECT_LT(ResidentMegabytes(first), 500) << path;
    // Its close box, not Return: a key goes to whichever window has the
    // focus, and other tests' windows come and go on the same display.
    ClickCloseBox(box);
    EXPECT_TRUE(WaitFor([&] { return OtherWindows(first, main) == before; }, 10s)) << "the box is closed";
    EXPECT_LT(ResidentMegabytes(first), 500) << path;
  }
  EXPECT_TRUE(fs::is_empty(k.DataRoot() + "/card"));
  EXPECT_EQ(k.Run({"-STOP"}, true), 0);
  EXPECT_EQ(k.WaitExit(first, 5s), 0) << k.Stderr(first);
}

// A password an older settings file keeps in clear is stored protected by
// the first start that reads it, without a visit to the options.
TEST(Program, AClearPasswordIsProtectedByTheFirstStart) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  k.Set("EMAIL", "PASSWORD", "old clear secret");
  const pid_t first = k.Start({});
  ASSERT_FALSE(k.WaitStarted(first).empty());
  const std::string ini = k.DataRoot() + "/Kestrum.ini";
  const auto stored = [&] { return platform::ini::ReadString("EMAIL", "PASSWORD", "", ini); };
  EXPECT_TRUE(WaitFor([&] { return stored().rfind("{protected}", 0) == 0; })) << stored();
  std::ifstream in(ini);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text.find("old clear secret"), std::string::npos) << text;
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// Real downloads that are not whole, each handed to a second start and
// imported (Yes to the question): a driver card that ends after its
// activities, and a vehicle unit and a card with bytes after them, are
// told what they lack in a box and then shown; a card with a damaged length
// is told damaged, not "no tachograph download", and not shown.
TEST(Program, DownloadsThatAreNotWholeAreToldWhatTheyLackAsTheyAreImported) {
  KESTRUM_REQUIRE_DISPLAY();
  const std::string cardSample = testsupport::SampleFolder("card-gen1-a");
  const std::string vuSample = testsupport::SampleFolder("vu-gen1-a");
  if (!fs::is_directory(cardSample) || !fs::is_directory(vuSample)) GTEST_SKIP() << "no samples";
  using Bytes = std::vector<uint8_t>;
  const Bytes card = testsupport::WrapCardSample(testsupport::LoadSampleRecords(cardSample));
  const Bytes vu = testsupport::WrapVuSampleFolder(vuSample);
  const std::size_t activities = testsupport::CardElementEnd(card, 0x0504);
  ASSERT_GT(activities, 0u);
  Bytes paddedUnit = vu, paddedCard = card, damaged = card;
  paddedUnit.insert(paddedUnit.end(), 16, 0);
  paddedCard.insert(paddedCard.end(), {'\r', '\n'});
  damaged[testsupport::CardElementEnd(card, 0x0503) + 4] ^= 0x10;
  struct Case {
    const char* name;
    Bytes bytes;
    std::string told;  // after the path
    bool shown;
  };
  const Case cases[] = {
      {"early.esm", Bytes(card.begin(), card.begin() + activities),
       "\nis incomplete: it ends after " + std::to_string(activities) +
           " bytes, and these elements of its card are missing: Vehicles "
           "Used, Places, Current Usage, Control Activity Data, Specific Conditions.\nWhat the file holds is "
           "shown.",
       true},
      {"padded.ddd", paddedUnit,
       "\n16 bytes after its last block were not read.\nWhat the file holds is shown.", true},
      {"line_end.esm", paddedCard,
       "\n2 bytes after its last element were not read.\nWhat the file holds is shown.", true},
      {"damaged.esm", damaged,
       "\nis damaged: it reads as a tachograph download up to byte " +
           std::to_string(testsupport::CardElementEnd(card, 0x0504) + 16) + " of " +
           std::to_string(card.size()) +
           ", where its next element should begin and does not (a length or count in it is damaged). It was "
           "stored with the other files, but it cannot be shown.",
       false},
  };

  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  TempFolder outside;
  // A window of the first instance that was not there before.
  const auto newWindow = [&](const std::vector<std::string>& before) {
    for (const std::string& w : OtherWindows(first, main)) {
      if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    }
    return std::string();
  };
  const auto gone = [&](const std::string& window) {
    return WaitFor([&] {
      const std::vector<std::string> now = OtherWindows(first, main);
      return std::find(now.begin(), now.end(), window) == now.end();
    });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = outside / c.name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    const std::vector<std::string> before = OtherWindows(first, main);
    EXPECT_EQ(k.Run({path}), 0);
    std::string question;
    ASSERT_TRUE(WaitFor([&] { return !(question = newWindow(before)).empty(); }));
    std::this_thread::sleep_for(500ms);
    PressReturnIn(question);
    ASSERT_TRUE(gone(question));
    std::string told;
    ASSERT_TRUE(WaitFor([&] { return !(told = newWindow(before)).empty(); })) << "a box says what it lacks";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaveScreenRect(Geometry(told), ScreenshotPath(std::string("program_not_whole_") + c.name)));
    EXPECT_EQ(MessageBoxText(told), path + c.told);
    PressReturnIn(told);
    ASSERT_TRUE(gone(told));
    std::string display;
    const bool opened = WaitFor([&] { return !(display = newWindow(before)).empty(); }, c.shown ? 30s : 3s);
    EXPECT_EQ(opened, c.shown) << "a display window";
  }
  EXPECT_EQ(OtherWindows(first, main).size(), 3u) << "three display windows";

  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// Where the screen shows picture (only its opaque pixels count) inside
// area; nothing when it is not there.
std::optional<wxPoint> FindPicture(const wxImage& screen, const wxImage& picture, const wxRect& area) {
  const auto near = [](unsigned char a, unsigned char b) { return std::abs(int(a) - int(b)) <= 12; };
  std::vector<wxPoint> opaque;
  for (int y = 0; y < picture.GetHeight(); ++y) {
    for (int x = 0; x < picture.GetWidth(); ++x) {
      if (!picture.HasAlpha() || picture.GetAlpha(x, y) == 255) opaque.emplace_back(x, y);
    }
  }
  const wxRect r = area.Intersect(
      wxRect(0, 0, screen.GetWidth() - picture.GetWidth() + 1, screen.GetHeight() - picture.GetHeight() + 1));
  for (int top = r.y; top < r.GetBottom(); ++top) {
    for (int left = r.x; left < r.GetRight(); ++left) {
      const bool all = std::all_of(opaque.begin(), opaque.end(), [&](const wxPoint& p) {
        const int x = left + p.x, y = top + p.y;
        return near(screen.GetRed(x, y), picture.GetRed(p.x, p.y)) &&
               near(screen.GetGreen(x, y), picture.GetGreen(p.x, p.y)) &&
               near(screen.GetBlue(x, y), picture.GetBlue(p.x, p.y));
      });
      if (all) return wxPoint(left, top);
    }
  }
  return std::nullopt;
}

// A stand-in PDF viewer for the desktop: a program named name that writes
// its arguments, one a line, to a file, made the default application for
// PDF files of the given home's desktop through xdg-mime.
class StubViewer {
 public:
  StubViewer(const std::string& home, const std::string& name) : m_program(m_folder / name) {
    m_record = m_folder / "arguments";
    std::ofstream(m_program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_record << ".part' && mv '"
                             << m_record << ".part' '" << m_record << "'\n";
    fs::permissions(m_program, fs::perms::owner_all);
    const std::string entry = name + "-stub.desktop";
    fs::create_directories(home + "/.local/share/applications");
    std::ofstream(home + "/.local/share/applications/" + entry)
        << "[Desktop Entry]\nType=Application\nName=Stub viewer\nExec=" << m_program << " %U\n"
        << "MimeType=application/pdf;\n";
    ScopedEnv data("XDG_DATA_HOME", home + "/.local/share");
    ScopedEnv config("XDG_CONFIG_HOME", home + "/.config");
    m_registered =
        platform::process::RunProgram({"xdg-mime", "default", entry, "application/pdf"}, 10s).Succeeded();
  }
  bool Registered() const { return m_registered; }
  // The arguments of the viewer's start, once it has been started.
  std::vector<std::string> WaitArguments() const {
    WaitFor([&] { return fs::exists(m_record); }, 15s);
    std::ifstream in(m_record);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

 private:
  TempFolder m_folder;
  std::string m_program;
  std::string m_record;
  bool m_registered = false;
};

#ifdef KESTRUM_USER_GUIDE
// The User Guide button of a started Kestrum's main window, as the user sees
// it on the toolbar; clicking it starts the viewer, whose arguments come back.
class UserGuideButton {
 public:
  UserGuideButton(Kestrum& k, const std::string& main, const char* screenshot) : m_main(main) {
    wxImage strip;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!strip.LoadFile(std::string(KESTRUM_SOURCE_DIR) + "/resources/bitmaps/toolbar.png",
                        wxBITMAP_TYPE_PNG))
      return;
    // The User Guide button's picture is the strip's last.
    const wxImage picture = strip.GetSubImage(wxRect(strip.GetWidth() - 48, 0, 48, 32));
    // The start registers the tachograph file types in the same desktop file
    // the viewer stubs write (mimeapps.list); it must be done first.
    const std::string mimeApps = k.Home() + "/.config/mimeapps.list";
    if (!WaitFor(
            [&] {
              std::ifstream in(mimeApps);
              const std::string text((std::istreambuf_iterator<char>(in)), {});
              return text.find("application/x-kestrum-tgd=kestrum.desktop") != std::string::npos;
            },
            90s))
      return;
    std::this_thread::sleep_for(1s);
    platform::process::RunProgram({"xdotool", "windowraise", main}, 10s);
    std::this_thread::sleep_for(300ms);
    const wxRect window = Geometry(main);
    const std::string shot = ScreenshotPath(screenshot);
    wxImage screen;
    if (!SaveScreenRect(window, shot) || !screen.LoadFile(shot, wxBITMAP_TYPE_PNG)) return;
    const auto button =
        FindPicture(screen, picture, wxRect(0, 0, screen.GetWidth(), std::min(screen.GetHeight(), 160)));
    if (button) m_click = window.GetPosition() + *button + wxPoint(24, 16);
  }
  // Whether the button shows on the toolbar.
  bool Found() const { return m_click.has_value(); }

  // The window comes to the top first: other tests' windows may share the
  // display. The pointer comes from elsewhere each time: a --sync move to
  // where it already is would wait for a motion that never comes. A click
  // that another window took is given once more.
  std::vector<std::string> Click(const StubViewer& viewer) const {
    for (int attempt = 0; m_click && attempt < 2; ++attempt) {
      platform::process::RunProgram({"xdotool", "windowraise", m_main}, 10s);
      platform::process::RunProgram({"xdotool", "mousemove", "--sync", "0", "0"}, 10s);
      platform::process::RunProgram({"xdotool", "mousemove", "--sync", std::to_string(m_click->x),
                                     std::to_string(m_click->y), "click", "1"},
                                    10s);
      const std::vector<std::string> args = viewer.WaitArguments();
      if (!args.empty()) return args;
    }
    return {};
  }

 private:
  std::string m_main;
  std::optional<wxPoint> m_click;
};
#endif

TEST(Program, TheUserGuideButtonOpensTheGuideBesideTheProgramInTheDesktopsViewer) {
  KESTRUM_REQUIRE_DISPLAY();
#ifndef KESTRUM_USER_GUIDE
  GTEST_SKIP() << "weasyprint was not found when the build was configured: no user guide was made";
#else
  const std::string guide = KESTRUM_USER_GUIDE;
  ASSERT_EQ(fs::path(guide).parent_path(), fs::path(KESTRUM_PROGRAM).parent_path());
  ASSERT_TRUE(fs::is_regular_file(guide)) << "the build puts the guide beside the program";

  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  const UserGuideButton button(k, main, "program_user_guide_button");
  ASSERT_TRUE(button.Found()) << "the User Guide button shows on the toolbar";

  // A viewer that takes a named destination opens the guide at the
  // navigator's chapter.
  {
    StubViewer viewer(k.Home(), "evince");
    ASSERT_TRUE(viewer.Registered());
    EXPECT_EQ(button.Click(viewer), (std::vector<std::string>{"--named-dest=Navigate", guide}));
  }
  // Any other viewer is started by the desktop's opener with the file alone.
  {
    StubViewer viewer(k.Home(), "stubview");
    ASSERT_TRUE(viewer.Registered());
    EXPECT_EQ(button.Click(viewer), (std::vector<std::string>{guide})) << k.Stderr(first);
  }

  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
#endif
}

// A packager's install of this build tree into a staging root (DESTDIR,
// prefix /usr); what cmake said when it failed.
std::string InstallInto(const TempFolder& stage) {
  ScopedEnv destdir("DESTDIR", stage.Path());
  const auto install =
      platform::process::RunProgram({"cmake", "--install", KESTRUM_BINARY_DIR, "--prefix", "/usr"}, 300s);
  return install.Succeeded() ? std::string() : "cmake --install failed: " + install.output;
}

// A packager's install of this build tree into a staging root: the files a
// Linux desktop program has, and the installed program finds its own guide.
TEST(Program, InstalledIntoAStagingRootItFindsItsGuideInThatLayout) {
  KESTRUM_REQUIRE_DISPLAY();
#ifndef KESTRUM_USER_GUIDE
  GTEST_SKIP() << "weasyprint was not found when the build was configured: no user guide was made";
#else
  TempFolder stage;
  ASSERT_EQ(InstallInto(stage), "");
  const fs::path usr = fs::path(stage.Path()) / "usr";
  for (const char* file :
       {"bin/Kestrum", "bin/Zorvane", "share/applications/kestrum.desktop", "share/mime/packages/kestrum.xml",
        "share/icons/hicolor/scalable/apps/kestrum.svg", "share/icons/hicolor/16x16/apps/kestrum.png",
        "share/icons/hicolor/48x48/apps/kestrum.png", "share/kestrum/kestrum_en.pdf"}) {
    EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
  }
  const auto validate = platform::process::RunProgram(
      {"desktop-file-validate", (usr / "share/applications/kestrum.desktop").string()}, 30s);
  if (validate.started) {
    EXPECT_TRUE(validate.Succeeded() && validate.output.empty()) << validate.output;
  }

  Kestrum k;
  k.UseProgram((usr / "bin/Kestrum").string());
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty()) << k.Stderr(first);
  const UserGuideButton button(k, main, "program_installed_user_guide_button");
  ASSERT_TRUE(button.Found()) << "the User Guide button shows on the toolbar";
  StubViewer viewer(k.Home(), "stubview");
  ASSERT_TRUE(viewer.Registered());
  EXPECT_EQ(button.Click(viewer), (std::vector<std::string>{(usr / "share/kestrum/kestrum_en.pdf").string()}))
      << k.Stderr(first);
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
#endif
}

// A user ran the program from a build tree (tools/run), then installed it:
// the build's run left the user's own menu entry and login entry, naming
// the build. They would hide the install's entry and start the build at
// login (and nothing once the build is gone). The installed program's
// start takes both over: the user's menu entry goes, so the menu and the
// file types have the install's entry, and login starts the installed
// program by its name.
TEST(Program, RunInstalledTheMenuAndLoginEntriesNameTheInstalledProgram) {
  KESTRUM_REQUIRE_DISPLAY();
  if (::access("/usr/bin/xdg-mime", X_OK) != 0) GTEST_SKIP() << "no xdg-mime";
  TempFolder stage;
  ASSERT_EQ(InstallInto(stage), "");
  const fs::path usr = fs::path(stage.Path()) / "usr";
  Kestrum k;
  k.SetEnv("XDG_CURRENT_DESKTOP", "");
  const std::string menuEntry = k.Home() + "/.local/share/applications/kestrum.desktop";
  const std::string loginEntry = k.Home() + "/.config/autostart/kestrum.desktop";

  // The build tree's run, with "Start Kestrum when I log in" on.
  const pid_t build = k.Start({});
  ASSERT_FALSE(k.WaitStarted(build).empty()) << k.Stderr(build);
  ASSERT_TRUE(WaitFor([&] { return EntryFileProgram(menuEntry) == KESTRUM_PROGRAM; })) << k.Stderr(build);
  platform::files::WriteFileAtomically(loginEntry, AutostartEntryText(KESTRUM_PROGRAM), true);
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(build), 0) << k.Stderr(build);

  // The install, where the desktop looks for entries.
  k.UseProgram((usr / "bin/Kestrum").string());
  k.SetEnv("XDG_DATA_DIRS", (usr / "share").c_str());
  const pid_t installed = k.Start({});
  ASSERT_FALSE(k.WaitStarted(installed).empty()) << k.Stderr(installed);
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(menuEntry); }))
      << "the build tree's menu entry is left: " << EntryFileProgram(menuEntry);
  EXPECT_EQ(EntryFileProgram((usr / "share/applications/kestrum.desktop").string()), "Kestrum");
  EXPECT_EQ(EntryFileProgram(loginEntry), "Kestrum");
  // The file types open with the entry of that name: the install's.
  const std::string mimeApps = k.Home() + "/.config/mimeapps.list";
  auto ddd = [&] {
    return platform::ini::ReadString("Default Applications", "application/x-kestrum-ddd", "", mimeApps);
  };
  EXPECT_TRUE(WaitFor([&] { return ddd().rfind("kestrum.desktop", 0) == 0; })) << ddd();
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(installed), 0) << k.Stderr(installed);
}

// The start page is a web view: WebKit keeps no website data of its own
// (its databases, storage, media keys, caches) among the drivers' files in
// the program's data folder, nor anywhere else in the user's home.
TEST(Program, TheWebViewsKeepNoWebsiteDataInTheUsersFolders) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  // The data folder where a user has it: the one WebKit took for its own.
  k.SetEnv("KESTRUM_DATA_ROOT", nullptr);
  const pid_t first = k.Start({});
  ASSERT_FALSE(k.WaitStarted(first).empty()) << k.Stderr(first);
  const fs::path data = fs::path(k.Home()) / ".local/share/Kestrum";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(data / "Kestrum.ini"); })) << k.Stderr(first);
  // The page's scripts have run and the web process has settled.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(k.Home())) {
    const std::string name = entry.path().filename().string();
    if (name == "hsts-storage.sqlite" || name == "storage" || name == "mediakeys" || name == "WebKitCache" ||
        name == "CacheStorage" || name == "localstorage" || name == "databases" || name == "cookies.sqlite")
      found.push_back(entry.path().string());
  }
  EXPECT_TRUE(found.empty()) << "WebKit's website data: " << ::testing::PrintToString(found);
}

// ---- the window manager, menus, pictures -----------------------------------------

// openbox on the test's display for as long as the object lives, as a user's
// desktop has one: close boxes, focus, placement.

// Help > Check for Update (Up twice from the menu's top: the item above
// About).
void ChooseCheckForUpdate(const std::string& main) { ChooseMenuItem(main, "alt+h", {"Up", "Up", "Return"}); }

// File > Connect to VU on a machine without the FTDI D2XX library, as
// Debian ships none: the cable would be reached through the kernel's own
// serial device, so the dialog opens alone, with no box about the library,
// each time it is asked for.
TEST(Program, ConnectToVuWithoutTheCableLibraryOpensTheDialogAlone) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  k.SetEnv("LD_LIBRARY_PATH", nullptr);
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  std::this_thread::sleep_for(1s);
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    // File > Connect to VU, the menu's third item.
    ChooseMenuItem(main, "alt+f", {"Down", "Down", "Return"});
    ASSERT_TRUE(WaitFor([&] { return !VisibleWindows(first, "^Connect to VU$").empty(); }, 15s));
    // A box would come at once, before the dialog shows or beside it.
    std::this_thread::sleep_for(3s);
    const std::vector<std::string> others = OtherWindows(first, main);
    EXPECT_EQ(others, VisibleWindows(first, "^Connect to VU$")) << others.size() << " windows";
    if (time == 1) {
      EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("program_connect_to_vu_without_library")));
    }
    CloseWithCloseBox(VisibleWindows(first, "^Connect to VU$").front());
    ASSERT_TRUE(WaitFor([&] { return OtherWindows(first, main).empty(); }, 10s));
  }
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// Tells the window its frame is 4 px shorter at the bottom than frame, as a
// window manager telling another frame would (the frame drawn stays).
void TellAShorterFrame(const std::string& window, const std::vector<int>& frame) {
  const std::string shorter = std::to_string(frame[0]) + "," + std::to_string(frame[1]) + "," +
                              std::to_string(frame[2]) + "," + std::to_string(frame[3] - 4);
  platform::process::RunProgram(
      {"xprop", "-id", window, "-f", "_NET_FRAME_EXTENTS", "32c", "-set", "_NET_FRAME_EXTENTS", shorter},
      10s);
}

// A display window opened again and again, as a user looks at one file
// after another, keeps its size: the placement saved at each close is the
// one it opens with next time. Also where the frames of the windows differ
// and the toolkit learns a window's frame only once the window is up, as on
// a busy machine where the window manager's word comes late: here the main
// window's frame is told 4 px shorter before each open, so the toolkit's
// guess at the new window's frame is 4 px short.
TEST(Program, TheDisplayWindowKeepsItsSizeOverOpens) {
  KESTRUM_REQUIRE_DISPLAY();
  const struct {
    const char* frames;
    bool differ;
  } cases[] = {{"alike", false}, {"differing", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    WindowManager manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox is not installed";
    Kestrum k;
    std::string card, vu;
    if (!StoreSamples(k, card, vu)) GTEST_SKIP() << "no samples";
    k.Set("LAYOUT", "DISPWND-X", "100");
    k.Set("LAYOUT", "DISPWND-Y", "100");
    k.Set("LAYOUT", "DISPWND-W", "900");
    k.Set("LAYOUT", "DISPWND-H", "700");
    const pid_t first = k.Start({});
    const std::string main = k.WaitStarted(first);
    ASSERT_FALSE(main.empty());
    std::vector<int> frame;
    ASSERT_TRUE(WaitFor([&] { return !(frame = FrameExtents(main)).empty(); })) << "no frame";
    const std::string ini = k.DataRoot() + "/Kestrum.ini";
    std::vector<wxRect> inside;
    std::vector<wxSize> saved;
    for (int i = 0; i < 5; ++i) {
      if (c.differ) {
        TellAShorterFrame(main, frame);
        std::this_thread::sleep_for(300ms);
      }
      EXPECT_EQ(k.Run({card}), 0);
      std::vector<std::string> others;
      ASSERT_TRUE(WaitFor([&] { return !(others = OtherWindows(first, main)).empty(); }));
      std::this_thread::sleep_for(1500ms);
      inside.push_back(Geometry(others.front()));
      ClickCloseBox(others.front());
      ASSERT_TRUE(WaitFor([&] { return OtherWindows(first, main).empty(); }));
      std::this_thread::sleep_for(300ms);
      saved.emplace_back(platform::ini::ReadInt("LAYOUT", "DISPWND-W", -1, ini),
                         platform::ini::ReadInt("LAYOUT", "DISPWND-H", -1, ini));
    }
    for (std::size_t i = 0; i < inside.size(); ++i) {
      EXPECT_EQ(inside[i].GetSize(), inside[0].GetSize()) << "open " << i + 1;
      EXPECT_EQ(inside[i].GetPosition(), inside[0].GetPosition()) << "open " << i + 1;
      EXPECT_EQ(saved[i], wxSize(900, 700)) << "close " << i + 1;
    }
    EXPECT_EQ(k.Run({"-STOP"}), 0);
    EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
  }
}

// The main window is the first window of each start, shown before the
// toolkit has seen any frame: over three starts it opens where and as large
// as it was closed, and the size saved stays the one it was given. Also
// when the window manager frames it only after the toolkit gave up waiting
// for the frame (a busy machine), and when its frame changes while it is
// open (another window manager theme).
enum class Frame { AtOnce, Late, Changed };
struct FrameCase {
  const char* name;
  Frame frame;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// One way of framing a test: each starts the program four times or three,
// which under the sanitizers on a busy machine takes minutes.
class ProgramFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ProgramFrames, TheMainWindowKeepsItsSizeOverStarts) {
  KESTRUM_REQUIRE_DISPLAY();
  {
    const FrameCase& c = GetParam();
    WindowManager manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox is not installed";
    Kestrum k;
    k.Set("LAYOUT", "NAVWND-X", "120");
    k.Set("LAYOUT", "NAVWND-Y", "90");
    k.Set("LAYOUT", "NAVWND-W", "800");
    k.Set("LAYOUT", "NAVWND-H", "600");
    const std::string ini = k.DataRoot() + "/Kestrum.ini";
    std::vector<wxRect> shown;
    std::vector<wxRect> saved;
    for (int i = 0; i < 3; ++i) {
      if (c.frame == Frame::Late) ::kill(manager.Pid(), SIGSTOP);
      const pid_t first = k.Start({});
      if (c.frame == Frame::Late) {
        std::this_thread::sleep_for(2500ms);
        ::kill(manager.Pid(), SIGCONT);
      }
      const std::string main = k.WaitStarted(first);
      ASSERT_FALSE(main.empty());
      std::vector<int> frame;
      ASSERT_TRUE(WaitFor([&] { return !(frame = FrameExtents(main)).empty(); })) << "no frame";
      std::this_thread::sleep_for(1500ms);
      shown.push_back(Geometry(main));
      if (c.frame == Frame::Changed) {
        TellAShorterFrame(main, frame);
        std::this_thread::sleep_for(500ms);
      }
      EXPECT_EQ(k.Run({"-STOP"}), 0);
      EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
      saved.emplace_back(platform::ini::ReadInt("LAYOUT", "NAVWND-X", -1, ini),
                         platform::ini::ReadInt("LAYOUT", "NAVWND-Y", -1, ini),
                         platform::ini::ReadInt("LAYOUT", "NAVWND-W", -1, ini),
                         platform::ini::ReadInt("LAYOUT", "NAVWND-H", -1, ini));
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i], shown[0]) << "start " << i + 1;
      EXPECT_EQ(saved[i], wxRect(120, 90, 800, 600)) << "close " << i + 1;
    }
    if (c.frame != Frame::AtOnce) return;
    // A size the user gives it is the one saved.
    const pid_t first = k.Start({});
    const std::string main = k.WaitStarted(first);
    ASSERT_FALSE(main.empty());
    std::vector<int> frame;
    ASSERT_TRUE(WaitFor([&] { return !(frame = FrameExtents(main)).empty(); })) << "no frame";
    std::this_thread::sleep_for(1000ms);
    Xdotool({"windowsize", "--sync", main, "700", "500"});
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(k.Run({"-STOP"}), 0);
    EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
    EXPECT_EQ(wxSize(platform::ini::ReadInt("LAYOUT", "NAVWND-W", -1, ini),
                     platform::ini::ReadInt("LAYOUT", "NAVWND-H", -1, ini)),
              wxSize(700 + frame[0] + frame[1], 500 + frame[2] + frame[3]));
  }
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramFrames,
                         ::testing::Values(FrameCase{"framed_at_once", Frame::AtOnce},
                                           FrameCase{"framed_late", Frame::Late},
                                           FrameCase{"frame_changed", Frame::Changed}),
                         [](const auto& info) { return std::string(info.param.name); });

// -STOP while a dialog of the desktop's toolkit is open (the file chooser
// of Read VU Files, the same chooser as Import Files'): the program ends
// within 5 s, the chooser with it.
TEST(Program, StopEndsTheProgramWhileTheFileChooserIsOpen) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager manager;
  if (!manager.Running()) GTEST_SKIP() << "openbox is not installed";
  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  Xdotool({"windowactivate", "--sync", main});
  std::this_thread::sleep_for(300ms);
  Xdotool({"key", "alt+f"});
  std::this_thread::sleep_for(500ms);
  Xdotool({"key", "v"});
  std::vector<std::string> chooser;
  ASSERT_TRUE(WaitFor([&] { return !(chooser = OtherWindows(first, main)).empty(); }, 10s)) << "no chooser";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(chooser.front()), ScreenshotPath("program_stop_with_chooser")));
  // The five seconds count from the moment the instance has the request:
  // the second start ends once the instance has answered it (its own start
  // takes a while on a busy machine, and is no part of the closing).
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(k.WaitExit(first, 5s), 0) << "still running with the chooser open";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
}

// Five files opened at once from a file manager: quick second starts, one
// of them with two files.
// One question at a time, each in front (the active window), the next only
// once the one before is answered, also once a Yes has opened a display
// window; none waits hidden behind a window.
TEST(Program, FilesHandedOverAtOnceAreAskedAboutOneAfterAnotherInFront) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager manager;
  if (!manager.Running()) GTEST_SKIP() << "openbox is not installed";
  Kestrum k;
  std::string card, vu;
  if (!StoreSamples(k, card, vu)) GTEST_SKIP() << "no samples";
  // The first is a stored file, which opens its display window at once;
  // the other four lie outside the store, so each is asked about.
  const std::string given = k.Base() + "/given";
  fs::create_directories(given);
  std::vector<std::string> files = {card};
  for (int i = 1; i < 5; ++i) {
    files.push_back(given + "/driver" + std::to_string(i) + ".esm");
    fs::copy_file(card, files.back());
  }
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  // Three starts of one file each, one of two (a desktop's %F).
  for (int i = 0; i < 3; ++i) EXPECT_EQ(k.Run({files[static_cast<std::size_t>(i)]}), 0);
  EXPECT_EQ(k.Run({files[3], files[4]}), 0);
  ASSERT_TRUE(WaitFor([&] { return !VisibleWindows(first, "John Doe").empty(); }, 15s))
      << "no display window";
  const auto questions = [&] {
    std::vector<std::string> boxes;
    for (const std::string& w : VisibleWindows(first, kMainTitle))
      if (w != main) boxes.push_back(w);
    return boxes;
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("question " + std::to_string(i + 1));
    std::vector<std::string> boxes;
    ASSERT_TRUE(WaitFor([&] { return !(boxes = questions()).empty(); }, 15s)) << "no question";
    std::this_thread::sleep_for(700ms);
    boxes = questions();
    EXPECT_EQ(boxes.size(), 1u) << "questions stacked";
    const std::string active =
        Lines(platform::process::RunProgram({"xdotool", "getactivewindow"}, 10s).output).at(0);
    EXPECT_EQ(std::stoul(active), std::stoul(boxes.front())) << "the question is not in front";
    if (i == 1) {
      EXPECT_TRUE(SaveScreenRect(wxRect(), ScreenshotPath("program_second_question_in_front")));
    }
    // Closed as No, by its close box: nothing more is imported.
    ClickCloseBox(boxes.front());
    ASSERT_TRUE(WaitFor(
        [&] {
          const auto now = questions();
          return std::find(now.begin(), now.end(), boxes.front()) == now.end();
        },
        10s));
  }
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(questions().empty());
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// How many colours a part of a screenshot holds: an unpainted or empty
// area has one or two, one with text and pictures many.
int ColoursIn(const std::string& png, const wxRect& area) {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxImage image(png, wxBITMAP_TYPE_PNG);
  if (!image.IsOk()) return 0;
  const wxRect r = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
  std::set<uint32_t> colours;
  for (int y = r.y; y < r.GetBottom(); ++y)
    for (int x = r.x; x < r.GetRight(); ++x)
      colours.insert((uint32_t(image.GetRed(x, y)) << 16) | (uint32_t(image.GetGreen(x, y)) << 8) |
                     image.GetBlue(x, y));
  return static_cast<int>(colours.size());
}

// The start page's column of a main-window screenshot (the navigator's
// right 250 pixels, below the toolbar and above the status bar), and the
// lists' part left of it.
wxRect StartPageArea(const wxRect& main) { return wxRect(main.width - 240, 120, 230, main.height - 170); }
wxRect ListArea(const wxRect& main) { return wxRect(10, 120, main.width - 280, main.height - 170); }

// A screenshot of the main window, saved, that shows the navigator whole:
// the start page with its content and the lists drawn.
void ExpectNavigatorWhole(const std::string& main, const std::string& shot) {
  const wxRect geometry = Geometry(main);
  const std::string png = ScreenshotPath(shot);
  ASSERT_TRUE(SaveScreenRect(geometry, png));
  EXPECT_GE(ColoursIn(png, StartPageArea(geometry)), 6) << shot << ": the start page is blank";
  EXPECT_GE(ColoursIn(png, ListArea(geometry)), 3) << shot << ": the lists are not drawn";
}

// The main window of pid once it has shown (the pictures saved as shots_N), judged from the moment it maps,
// as fast as the screen can be read: the start page is drawn in every
// picture, then shows its content. A web view paints only once mapped, so a
// page loaded while the window was hidden reaches the screen a moment later,
// the pane grey until then.
std::string ExpectStartPageDrawnFromTheFirstMap(pid_t first, const std::string& shots) {
  std::vector<std::string> shown;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while ((shown = VisibleWindows(first, kMainTitle)).empty() && std::chrono::steady_clock::now() < until) {
  }
  if (shown.empty()) {
    ADD_FAILURE() << "the main window did not show";
    return {};
  }
  const std::string main = shown.front();
  // Each picture once the splash has gone and the window has drawn its
  // lists (before, the screen shows what was there), for two and a half
  // seconds.
  const wxRect geometry = Geometry(main);
  int judged = 0;
  for (int i = 0; i < 25; ++i, std::this_thread::sleep_for(100ms)) {
    const bool splash = !VisibleWindows(first, "^$").empty();
    const std::string png = ScreenshotPath(shots + "_" + std::to_string(i));
    if (!SaveScreenRect(geometry, png)) continue;
    if (splash || ColoursIn(png, ListArea(geometry)) < 3) continue;
    ++judged;
    if (ColoursIn(png, StartPageArea(geometry)) < 6) {
      ADD_FAILURE() << "picture " << i << " since the window mapped: the start page is blank";
      return main;
    }
  }
  if (judged == 0) {
    ADD_FAILURE() << "the window was not drawn within its first two and a half seconds";
    return main;
  }
  // The page's own text and pictures then take the place of its background
  // (a fade of at most one colour a row, 180 rows high).
  EXPECT_TRUE(WaitFor([&] {
    const std::string png = ScreenshotPath(shots + "_painted");
    return SaveScreenRect(geometry, png) && ColoursIn(png, StartPageArea(geometry)) > 200;
  })) << "the start page's content never came";
  return main;
}

// ---- the running mark's folder --------------------------------------------------------

// Another start hands its file to the running one: the question comes up in
// the first instance, Yes imports it.
void ExpectFileHandedOver(Kestrum& k, pid_t first, const std::string& main) {
  TempFolder outside;
  const storetest::Bytes card = storetest::CardFile();
  std::ofstream(outside / "anna.esm", std::ios::binary)
      .write(reinterpret_cast<const char*>(card.data()), static_cast<std::streamsize>(card.size()));
  EXPECT_EQ(k.Run({outside / "anna.esm"}), 0);
  std::string box;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& w : VisibleWindows(first))
      if (w != main && Geometry(w).width > 50) box = w;
    return !box.empty();
  }));
  std::this_thread::sleep_for(500ms);
  PressReturnIn(box);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(k.DataRoot() + "/card/anna.esm"); }));
}

TEST(Program, StartsWhenTheRuntimeFolderIsMissingOrItsFallbackBelongsToAnotherUser) {
  KESTRUM_REQUIRE_DISPLAY();
  struct Case {
    const char* name;
    bool foreignFallback;
  };
  for (const Case c : {Case{"missing runtime folder", false}, Case{"foreign fallback", true}}) {
    SCOPED_TRACE(c.name);
    Kestrum k;
    const std::string own = "kestrum-" + std::to_string(::getuid());
    if (c.foreignFallback) {
      if (::getuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
      // Another user made the fallback first.
      const std::string taken = k.Base() + "/tmp/" + own;
      ASSERT_EQ(::mkdir(taken.c_str(), 0755), 0);
      ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
      k.SetEnv("XDG_RUNTIME_DIR", nullptr);
    } else {
      k.SetEnv("XDG_RUNTIME_DIR", (k.Base() + "/no-such-folder").c_str());
    }
    const pid_t first = k.Start({});
    const std::string main = k.WaitStarted(first);
    ASSERT_FALSE(main.empty()) << k.Stderr(first);
    const std::string used = c.foreignFallback ? k.Base() + "/home/.cache/" + own : k.Base() + "/tmp/" + own;
    EXPECT_TRUE(platform::single_instance::IsHeld(used, "kestrum")) << used;
    // A second start finds it and hands over its file.
    ExpectFileHandedOver(k, first, main);
    EXPECT_EQ(k.Run({"-STOP"}), 0);
    EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
  }
}

TEST(Program, WithNoPrivateFolderAnywhereItSaysWhichAndEnds) {
  KESTRUM_REQUIRE_DISPLAY();
  if (::getuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
  Kestrum k;
  const std::string own = "kestrum-" + std::to_string(::getuid());
  for (const std::string& taken : {k.Base() + "/tmp/" + own, k.Base() + "/home/.cache/" + own}) {
    fs::create_directories(taken);
    ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
  }
  k.SetEnv("XDG_RUNTIME_DIR", (k.Base() + "/no-such-folder").c_str());
  const pid_t start = k.Start({});
  // Said in a box, as a start from the desktop's menu has nobody reading
  // stderr; the program ends once it is closed.
  ASSERT_TRUE(CloseErrorBox(start, "program_cannot_start")) << k.Stderr(start);
  EXPECT_EQ(k.WaitExit(start), 2);
  const std::string said = k.Stderr(start);
  EXPECT_NE(said.find(k.Base() + "/tmp/" + own + ": belongs to another user"), std::string::npos) << said;
  EXPECT_NE(said.find(k.Base() + "/home/.cache/" + own + ": belongs to another user"), std::string::npos)
      << said;
}

// A data root that cannot be made: a box says so, the program ends, and
// nothing is written beside the program instead.
TEST(Program, ADataFolderThatCannotBeMadeIsSaidAndTheProgramEnds) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  const std::string blocked = k.Base() + "/a-file";
  std::ofstream(blocked) << "not a folder";
  k.SetEnv("KESTRUM_DATA_ROOT", (blocked + "/Kestrum").c_str());
  const fs::path beside = fs::path(KESTRUM_PROGRAM).parent_path();
  const bool iniBefore = fs::exists(beside / "Kestrum.ini");
  const pid_t start = k.Start({});
  ASSERT_TRUE(CloseErrorBox(start, "program_no_data_folder")) << k.Stderr(start);
  EXPECT_NE(k.WaitExit(start), 0);
  EXPECT_NE(k.Stderr(start).find(blocked + "/Kestrum cannot be made"), std::string::npos) << k.Stderr(start);
  EXPECT_TRUE(VisibleWindows(start).empty());
  EXPECT_EQ(fs::exists(beside / "Kestrum.ini"), iniBefore);
  EXPECT_FALSE(fs::exists(beside / "temp"));
  EXPECT_FALSE(fs::exists(beside / "deleted"));
}

// ---- closing during Check for Update ---------------------------------------------------

// The update page's dialog of pid; "" when it does not come in time.
std::string WaitUpdateDialog(pid_t pid, std::chrono::milliseconds limit) {
  std::vector<std::string> windows;
  WaitFor([&] { return !(windows = VisibleWindows(pid, "^Kestrum Update$")).empty(); }, limit);
  return windows.empty() ? std::string() : windows.front();
}

// Against a server that takes the connection and never answers, and against
// one that serves the update page: the dialog is there at once, the main
// window stays drawn and answers a second start, the dialog's close box
// ends it at once, and -STOP during it ends the program within 5 seconds,
// after which a new start opens its window.
TEST(Program, ClosingDuringCheckForUpdateEndsTheProgramAtOnce) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  ASSERT_TRUE(wm.Running());
  Kestrum k;
  SilentServer silent;
  HttpsTestServer server;
  ASSERT_TRUE(server.Start());
  server.Page("embedded/update.shtml",
              "<!DOCTYPE html><html><body style=\"font:16px sans-serif\"><h2>Kestrum 5.3.0 is available</h2>"
              "<p><a id=\"never\" href=\"event:close1\">Don't show this again</a></p></body></html>");
  struct Case {
    const char* name;
    std::string host;
  };
  for (const Case& c : {Case{"silent", silent.Host()}, Case{"page", server.Host()}}) {
    SCOPED_TRACE(c.name);
    k.Set("GENERAL", "WebHost", c.host);
    k.Set("GENERAL", "WebCAFile", server.CaFile());
    k.Set("GENERAL", "WebTimeout", "30");
    const bool silentServer = std::string(c.name) == "silent";
    const pid_t first = k.Start({});
    const std::string main = k.WaitStarted(first);
    ASSERT_FALSE(main.empty());

    // The dialog's close box ends the dialog, not the program.
    ChooseCheckForUpdate(main);
    std::string dialog = WaitUpdateDialog(first, 3s);
    ASSERT_FALSE(dialog.empty()) << "the dialog shows at once";
    std::this_thread::sleep_for(silentServer ? 500ms : 2s);
    EXPECT_TRUE(
        SaveScreenRect({}, ScreenshotPath(silentServer ? "program_update_waiting" : "program_update_page")));
    // The main window is drawn and its program serves a second start meanwhile.
    ExpectNavigatorWhole(main,
                         silentServer ? "program_main_while_update_hangs" : "program_main_under_update_page");
    EXPECT_EQ(k.Run({}), 0);
    const auto closing = std::chrono::steady_clock::now();
    CloseWithCloseBox(dialog);
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows(first, "^Kestrum Update$").empty(); }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
    std::this_thread::sleep_for(500ms);
    ExpectNavigatorWhole(main, silentServer ? "program_after_update_waiting" : "program_after_update_page");

    // -STOP while it runs again ends the program within 5 seconds.
    ChooseCheckForUpdate(main);
    dialog = WaitUpdateDialog(first, 3s);
    ASSERT_FALSE(dialog.empty());
    std::this_thread::sleep_for(silentServer ? 500ms : 2s);
    // From the moment the instance has the request (the second start ends
    // once it is answered; its own start is no part of the closing).
    EXPECT_EQ(k.Run({"-STOP"}), 0);
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(k.WaitExit(first, 5s), 0) << "still running 5 s after -STOP: " << k.Stderr(first);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 6s);
    EXPECT_FALSE(k.InstanceHeld());

    // And a new start opens its window.
    const pid_t next = k.Start({});
    EXPECT_FALSE(k.WaitStarted(next).empty());
    EXPECT_EQ(k.Run({"-STOP"}), 0);
    EXPECT_EQ(k.WaitExit(next), 0);
  }
  EXPECT_EQ(platform::ini::ReadString("GENERAL", "Autoupdate", "<none>", k.DataRoot() + "/Kestrum.ini"),
            "<none>");
}

// Whether every part of a picture of a page whose background runs from one
// colour to another, top to bottom, is drawn: each of its 4 x 3 tiles shows
// many colours, where a part left undrawn is one grey.
void ExpectPageDrawnWhole(const std::string& window, const std::string& shot) {
  const wxRect g = Geometry(window);
  const std::string png = ScreenshotPath(shot);
  ASSERT_TRUE(SaveScreenRect(g, png));
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      const wxRect tile(column * g.width / 4, row * g.height / 3, g.width / 4, g.height / 3);
      EXPECT_GE(ColoursIn(png, tile), 20) << shot << ": the page's part at " << tile.x << "," << tile.y << " "
                                          << tile.width << "x" << tile.height << " is not drawn";
    }
  }
}

// The update page, with its background shaded top to bottom so that every
// part of it shows whether it is drawn.
constexpr const char* kShadedUpdatePage =
    "<!DOCTYPE html><html><body style=\"margin:0;height:100vh;font:16px sans-serif;"
    "background:linear-gradient(#ffffff,#3060c0)\"><!-- KESTRUM_UPDATE_AVAILABLE -->"
    "<h2 style=\"margin:0;padding:16px\">Kestrum 5.3.0 is "
    "available</h2><p style=\"padding:0 16px\">The new version reads the second generation's cards.</p>"
    "</body></html>";

// The start-up update page comes up while the box that says the smart-card
// service is not running is there: once the box is closed the page is
// drawn whole, the part the box covered included. Then Check for Update
// with a server that refuses the connection: the box that says so stands
// alone, with no empty update window behind it, and the main window is
// drawn whole once it is closed.
TEST(Program, TheUpdatePageIsDrawnWholeAfterTheBoxOverItAndARefusedOneLeavesNoEmptyWindow) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  ASSERT_TRUE(wm.Running());
  Kestrum k;
  k.SetEnv("PCSCLITE_CSOCK_NAME", "/nonexistent/pcscd.comm");  // no smart-card service for this start
  // WebKit picks its renderer as at a user's start (the test program's own
  // web views use the shared-memory one).
  k.SetEnv("WEBKIT_DISABLE_DMABUF_RENDERER", nullptr);
  HttpsTestServer server;
  ASSERT_TRUE(server.Start());
  server.Page("embedded/update.shtml", kShadedUpdatePage);
  k.ShowWebPagesFrom(server.Host(), server.CaFile());
  const pid_t first = k.Start({});
  const std::string main = k.WaitMainWindow(first);
  ASSERT_FALSE(main.empty());
  // The page (400 x 300: it names no size) and the box, both captioned "Kestrum".
  std::string page, box;
  ASSERT_TRUE(WaitFor([&] {
    page.clear();
    box.clear();
    for (const std::string& w : VisibleWindows(first, "^Kestrum$"))
      (Geometry(w).width == 400 ? page : box) = w;
    return !page.empty() && !box.empty();
  })) << "the page and the box";
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("program_startup_page_under_box")));
  PressReturnIn(box);
  ASSERT_TRUE(WaitFor([&] { return VisibleWindows(first, "^Kestrum$").size() == 1; }, 5s));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("program_startup_page_after_box")));
  ExpectPageDrawnWhole(page, "program_startup_page_drawn_after_box");
  CloseWithCloseBox(page);
  ASSERT_TRUE(WaitFor([&] { return VisibleWindows(first, "^Kestrum$").empty(); }, 5s));

  k.Set("GENERAL", "WebHost", "127.0.0.1:9");  // nobody listens there
  ChooseCheckForUpdate(main);
  // The box, captioned as the main window (the update window may show a
  // moment before the fetch fails).
  std::string refused;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const std::string& w : VisibleWindows(first, kMainTitle))
          if (w != main) refused = w;
        return !refused.empty();
      },
      10s));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("program_update_refused")));
  EXPECT_TRUE(VisibleWindows(first, "^Kestrum Update$").empty()) << "an update window stands behind the box";
  EXPECT_EQ(MessageBoxText(refused), "Error - Server not available.");
  PressReturnIn(refused);
  EXPECT_TRUE(WaitFor([&] { return OtherWindows(first, main).empty(); }, 5s));
  std::this_thread::sleep_for(700ms);
  ExpectNavigatorWhole(main, "program_after_update_refused");
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first, 5s), 0);
}

// A desktop with a tray: a left click on the icon of a program started in
// the tray shows its window, the next click hides it there again, and a
// double click shows it (once: the window stays).
TEST(Program, AClickOnTheTrayIconShowsTheWindowAndTheNextHidesIt) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Trayer tray;
  ASSERT_TRUE(tray.Start());
  Kestrum k;
  const pid_t first = k.Start({"-TRAY"});
  wxRect icon;
  ASSERT_TRUE(WaitFor([&] { return !(icon = TrayIconRect("Kestrum")).IsEmpty(); }));
  std::this_thread::sleep_for(4s);  // past the splash: the start is complete
  ASSERT_TRUE(VisibleWindows(first, kMainTitle).empty());
  const auto clickIcon = [&] {
    Xdotool({"mousemove", "--sync", "0", "0"});
    Xdotool({"mousemove", "--sync", std::to_string(icon.x + icon.width / 2),
             std::to_string(icon.y + icon.height / 2), "click", "1"});
  };
  clickIcon();
  EXPECT_TRUE(WaitFor([&] { return !VisibleWindows(first, kMainTitle).empty(); }, 5s)) << k.Stderr(first);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("program_tray_click_shows")));
  clickIcon();
  EXPECT_TRUE(WaitFor([&] { return VisibleWindows(first, kMainTitle).empty(); }, 5s))
      << "the second click hides it";
  std::this_thread::sleep_for(1s);  // past a double click's time
  Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(WaitFor([&] { return !VisibleWindows(first, kMainTitle).empty(); }, 5s)) << "double click";
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(VisibleWindows(first, kMainTitle).empty()) << "the double click hid the window again";
  EXPECT_TRUE(k.Alive(first));
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

// A tray that goes away with the program hidden in it (its panel killed, as
// a crashing panel goes): the window shows, and its close box, which hid it
// in the tray, now ends the program instead of hiding it where nothing
// brings it back. A tray that comes back takes the icon again, and the
// close box hides the window there again.
TEST(Program, ATrayThatGoesAwayShowsTheWindowAndTheCloseBoxHidesItThereNoMore) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  ASSERT_TRUE(wm.Running());
  auto tray = std::make_unique<Trayer>();
  ASSERT_TRUE(tray->Start());
  Kestrum k;
  k.Set("GENERAL", "StartWithWin", "1");  // the close box hides the window in the tray
  const pid_t first = k.Start({"-TRAY"});
  ASSERT_TRUE(WaitFor([] { return TrayHoldsIconOf("Kestrum"); }));
  std::this_thread::sleep_for(4s);  // past the splash: the start is complete
  ASSERT_TRUE(VisibleWindows(first, kMainTitle).empty());

  // The window comes back at the watch's next look, and is shown once the
  // window manager (as busy as the rest of a busy machine) has mapped it:
  // the wait is for that, not for a time.
  tray->KillTray();
  std::string main = k.WaitMainWindow(first);
  ASSERT_FALSE(main.empty()) << "the window stays hidden in a tray that is gone";
  std::this_thread::sleep_for(1s);
  ExpectNavigatorWhole(main, "program_tray_gone_shows_window");

  // A new tray: the icon goes in again and the close box hides the window there.
  tray = std::make_unique<Trayer>();
  ASSERT_TRUE(tray->Start());
  ASSERT_TRUE(WaitFor([] { return TrayHoldsIconOf("Kestrum"); }, 10s));
  CloseWithCloseBox(main);
  EXPECT_TRUE(WaitFor([&] { return VisibleWindows(first, kMainTitle).empty(); }, 5s));
  EXPECT_TRUE(k.Alive(first));

  // That tray goes too: the window shows again, and the close box ends the
  // program.
  tray->KillTray();
  main = k.WaitMainWindow(first);
  ASSERT_FALSE(main.empty()) << "the window stays hidden in a tray that is gone";
  std::this_thread::sleep_for(500ms);
  CloseWithCloseBox(main);
  EXPECT_EQ(k.WaitExit(first, 5s), 0) << "the close box hid the window in no tray: "
                                      << (VisibleWindows(first, kMainTitle).empty() ? "hidden" : "shown");
}

// The main window's close box while the update check waits on a server that
// never answers: with Help > Check for Update's dialog up (which holds all
// input to itself) and while the start-up check runs behind the window. The
// program ends within 5 seconds either way.
TEST(Program, TheMainWindowsCloseBoxEndsTheProgramDuringAHangingUpdateCheck) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;  // first: the servers belong to its network
  SilentServer silent;
  HttpsTestServer server;  // for its CA file alone
  ASSERT_TRUE(server.Start());
  WindowManager wm;
  ASSERT_TRUE(wm.Running());
  k.Set("GENERAL", "WebHost", silent.Host());
  k.Set("GENERAL", "WebCAFile", server.CaFile());
  k.Set("GENERAL", "WebTimeout", "30");
  for (const bool command : {false, true}) {
    SCOPED_TRACE(command ? "Check for Update" : "the start-up check");
    k.Set("GENERAL", "NoHtml", "0");  // the start-up check runs
    k.Set("GENERAL", "Autoupdate", command ? "0" : "1");
    const int before = silent.Connections();
    const pid_t first = k.Start({});
    const std::string main = k.WaitStarted(first);
    ASSERT_FALSE(main.empty());
    if (command) {
      ChooseCheckForUpdate(main);
      ASSERT_FALSE(WaitUpdateDialog(first, 3s).empty()) << "the dialog shows at once";
    }
    ASSERT_TRUE(WaitFor([&] { return silent.Connections() > before; }, 10s)) << "no check under way";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath(command ? "program_close_box_during_update_command"
                                                          : "program_close_box_during_startup_check")));
    const auto closing = std::chrono::steady_clock::now();
    ClickCloseBox(main);
    const int code = k.WaitExit(first, 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 6s);
    if (code == -1) {
      // The next round's start would only hand itself over to this one.
      EXPECT_EQ(k.Run({"-STOP"}), 0);
      FAIL() << "still running 5 s after the close box: " << k.Stderr(first)
             << "; ended after -STOP: " << k.WaitExit(first, 30s);
    }
    EXPECT_EQ(code, 0) << k.Stderr(first);
  }
}

// The first start finds an earlier installation's data and the user takes it
// in; a second start's -STOP comes while its 1000 files are imported. The
// import is held still (the process stopped) while the -STOP is sent, so
// the message always finds it running. The program ends within 5 seconds,
// every file in its card folder is one of the sources, whole, the import
// stopped short of the end, and the earlier installation is untouched.
TEST(Program, AStopDuringTheFirstStartsImportEndsTheProgram) {
  KESTRUM_REQUIRE_DISPLAY();
  constexpr int kFiles = 1000;
  WindowManager wm;  // the question placed and framed as a user sees it
  ASSERT_TRUE(wm.Running());
  Kestrum k;
  k.WatchAbsentReader();
  const std::string earlier = k.Base() + "/earlier";
  fs::create_directories(earlier + "/digital_files/card");
  ASSERT_LT(earlier.size(), 256u);
  storetest::WriteEarlierInstallation(k.DataRoot() + "/HKEY_LOCAL_MACHINE.ini", k.Base() + "/install",
                                      earlier);
  std::map<std::string, storetest::Bytes> sources;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "C_DRIVER" + std::to_string(1000 + i) + ".esm";
    sources[name] = storetest::CardFile({.surname = "DRIVER" + std::to_string(i)});
    storetest::WriteBytes(earlier + "/digital_files/card/" + name, sources[name]);
  }
  const std::string card = k.DataRoot() + "/card";
  const auto stored = [&] { return storetest::FilesIn(card).size(); };

  const pid_t first = k.Start({});
  // The question about the earlier installation, before the main window: Yes.
  std::vector<std::string> box;
  ASSERT_TRUE(WaitFor([&] { return !(box = VisibleWindows(first, kMainTitle)).empty(); }, 60s))
      << k.Stderr(first);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box.front()), ScreenshotPath("program_first_start_question")));
  PressReturnIn(box.front());
  // Stopped as soon as 20 files are in (the import takes hundreds a second).
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (stored() < 20 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  ASSERT_GE(stored(), 20u) << k.Stderr(first);
  ::kill(first, SIGSTOP);
  const std::size_t before = stored();
  const pid_t stop = k.Start({"-STOP"});
  // A busy machine may take seconds to start the second program: the stop
  // comes once its request waits in the instance's socket.
  EXPECT_TRUE(WaitFor([&] { return k.RequestWaiting(); }, 30s)) << k.Stderr(stop);
  std::this_thread::sleep_for(200ms);  // its bytes follow the connection
  const auto stopping = std::chrono::steady_clock::now();
  ::kill(first, SIGCONT);
  EXPECT_EQ(k.WaitExit(stop, 10s), 0) << k.Stderr(stop);
  EXPECT_EQ(k.WaitExit(first, 5s), 0) << "still running 5 s after -STOP: " << k.Stderr(first);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 6s);
  EXPECT_FALSE(k.InstanceHeld());

  std::size_t whole = 0;
  for (const auto& e : fs::directory_iterator(card)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file()) continue;
    const auto source = sources.find(name);
    if (source == sources.end()) {
      ADD_FAILURE() << "a file that is no source (half-written?): " << name;
      continue;
    }
    EXPECT_EQ(storetest::ReadBytes(e.path().string()), source->second) << name << " is not whole";
    ++whole;
  }
  EXPECT_GE(whole, before);
  EXPECT_LT(whole, before + 50) << "the import stopped at the -STOP";
  EXPECT_EQ(storetest::FilesIn(earlier + "/digital_files/card").size(), static_cast<std::size_t>(kFiles));
}

// ---- the start page and the start-up page --------------------------------------------

TEST(Program, TheStartPageShowsItsContentWithTheWindow) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  // WebKit picks its renderer as at a user's start (the test program's own
  // web views use the shared-memory one).
  k.SetEnv("WEBKIT_DISABLE_DMABUF_RENDERER", nullptr);
  const pid_t first = k.Start({});
  const std::string main = ExpectStartPageDrawnFromTheFirstMap(first, "program_first_picture");
  ASSERT_FALSE(main.empty());
  k.WaitStarted(first);
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

TEST(Program, AfterTheStartUpPageClosesTheNavigatorIsDrawnWhole) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  HttpsTestServer server;
  ASSERT_TRUE(server.Start());
  server.Page("embedded/update.shtml",
              "<!DOCTYPE html><html><body style=\"font:16px sans-serif\"><!-- KESTRUM_UPDATE_AVAILABLE -->"
              "<!-- KESTRUM_BROWSER_WINDOW_SIZE=520,360--><h2>Kestrum 5.3.0 is available</h2></body></html>");
  k.ShowWebPagesFrom(server.Host(), server.CaFile());
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  std::vector<std::string> page;
  ASSERT_TRUE(WaitFor([&] { return !(page = VisibleWindows(first, "^Kestrum$")).empty(); }));
  std::this_thread::sleep_for(1500ms);
  // Centred over the main window.
  const wxRect owner = Geometry(main), shown = Geometry(page.front());
  EXPECT_NEAR(shown.x + shown.width / 2, owner.x + owner.width / 2, 40);
  EXPECT_NEAR(shown.y + shown.height / 2, owner.y + owner.height / 2, 60);
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("program_startup_page")));
  // Beside the page the navigator is drawn: the lists' tabs and headers at
  // their left.
  const std::string beside = ScreenshotPath("program_beside_startup_page");
  ASSERT_TRUE(SaveScreenRect(owner, beside));
  EXPECT_GE(ColoursIn(beside, wxRect(10, 100, shown.x - owner.x - 20, 120)), 6)
      << "the navigator is not drawn";
  CloseWithCloseBox(page.front());
  ASSERT_TRUE(WaitFor([&] { return VisibleWindows(first, "^Kestrum$").empty(); }, 5s));
  std::this_thread::sleep_for(700ms);
  ExpectNavigatorWhole(main, "program_after_startup_page");
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first, 5s), 0);
}

// ---- the display windows, drawn whole -------------------------------------------------

// The parts of a display window that are drawn whole when it shows its
// panes (window coordinates, below the file selector): each view's tab
// strip and the top of its list. A pane wiped to the face colour shows one
// or two colours in each.
struct DrawnPart {
  const char* name;
  wxRect area;
};
const DrawnPart kPaneParts[] = {
    {"left view's tabs", {20, 212, 260, 30}},
    {"left view's list", {20, 290, 260, 80}},
    {"right view's tabs", {325, 212, 380, 30}},
    {"right view's list", {325, 290, 600, 80}},
};

// A screenshot of the display window, saved as shot; a failure names each
// part that is blank (only the parts outside cover, a window in front).
void ExpectPanesDrawn(const std::string& window, const std::string& shot, const wxRect& cover = {}) {
  const wxRect g = Geometry(window);
  const std::string png = ScreenshotPath(shot);
  ASSERT_TRUE(SaveScreenRect(g, png));
  for (const DrawnPart& part : kPaneParts) {
    const wxRect onScreen(g.GetPosition() + part.area.GetPosition(), part.area.GetSize());
    if (!cover.IsEmpty() && cover.Intersects(onScreen)) continue;
    EXPECT_GE(ColoursIn(png, part.area), 4) << shot << ": the " << part.name << " is blank";
  }
}

// Both panes of each display window stay drawn whatever the user clicks:
// the days of the date list, the tabs, the empty space beside the file
// selector, the gap between the views, and the speed graph window in front
// of a vehicle unit's window. The main window's start page is drawn in the
// first picture after the window maps.
TEST(Program, DisplayWindowsStayDrawnThroughClicks) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  std::string card, vu;
  if (!StoreSamples(k, card, vu)) GTEST_SKIP() << "no samples";
  const pid_t first = k.Start({});
  const std::string main = ExpectStartPageDrawnFromTheFirstMap(first, "draw_main_first_picture");
  ASSERT_FALSE(main.empty());
  ASSERT_EQ(k.WaitStarted(first), main);

  const auto click = ClickInWindow;
  struct Click {
    const char* name;
    int x, y;
  };
  const auto open = [&](const std::string& path) { return OpenInDisplayWindow(k, first, main, path); };
  // Each click, then the window 1 s later.
  const auto run = [&](const std::string& window, const std::string& prefix,
                       std::initializer_list<Click> clicks) {
    for (const Click& c : clicks) {
      click(window, c.x, c.y);
      std::this_thread::sleep_for(1s);
      ExpectPanesDrawn(window, prefix + c.name);
    }
  };

  const std::string cardWindow = open(card);
  ASSERT_FALSE(cardWindow.empty());
  ExpectPanesDrawn(cardWindow, "draw_card_opened");
  run(cardWindow, "draw_card_",
      {{"day_1", 80, 326},
       {"day_3", 80, 370},
       {"beside_selected_file", 700, 171},
       {"day_5", 80, 414},
       {"shifts_tab", 438, 227},
       {"days_tab", 505, 227},
       {"working_week_tab", 600, 227},
       {"timeline_tab", 707, 227},
       {"activity_tab", 363, 227},
       {"calendar_tab", 217, 227},
       {"dates_tab", 83, 227},
       {"splitter", 309, 450},
       {"events_tab", 171, 122},
       {"activities_tab", 59, 122}});

  const std::string vuWindow = open(vu);
  ASSERT_FALSE(vuWindow.empty());
  ExpectPanesDrawn(vuWindow, "draw_vu_opened");
  run(vuWindow, "draw_vu_",
      {{"day_2", 80, 348},
       {"timeline_tab", 481, 227},
       {"driverless_tab", 607, 227},
       {"all_tab", 380, 227},
       {"calendar_tab", 217, 227},
       {"dates_tab", 83, 227},
       {"beside_selected_file", 700, 171},
       {"splitter", 309, 450},
       {"events_tab", 171, 122},
       {"overspeed_tab", 312, 122},
       {"speed_tab", 453, 122},
       {"speed_day", 80, 326},
       {"session", 400, 326}});

  // The speed graph of the chosen session, in front of the window: a click
  // inside it leaves the window behind drawn where it shows, and the window
  // brought back to the front is drawn whole.
  const auto graphs = [&] {
    std::vector<std::string> found;
    for (const std::string& w : OtherWindows(first, main))
      if (w != cardWindow && w != vuWindow) found.push_back(w);
    return found;
  };
  click(vuWindow, 417, 267);
  std::vector<std::string> graph;
  ASSERT_TRUE(WaitFor([&] { return !(graph = graphs()).empty(); })) << "no speed graph window";
  std::this_thread::sleep_for(1500ms);
  const wxRect graphRect = Geometry(graph.front());
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("draw_vu_speed_graph")));
  click(graph.front(), graphRect.width / 2, graphRect.height / 3);
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("draw_vu_speed_graph_clicked")));
  ExpectPanesDrawn(vuWindow, "draw_vu_behind_speed_graph", graphRect);
  Xdotool({"windowactivate", "--sync", vuWindow});
  std::this_thread::sleep_for(1s);
  ExpectPanesDrawn(vuWindow, "draw_vu_after_speed_graph");

  // Made as small as the user can: the window stops where its lists still
  // show rows, and both panes are drawn.
  Xdotool({"windowsize", "--sync", vuWindow, "400", "300"});
  std::this_thread::sleep_for(1s);
  const wxRect small = Geometry(vuWindow);
  EXPECT_GE(small.width, 700);
  EXPECT_GE(small.height, 450);
  ExpectPanesDrawn(vuWindow, "draw_vu_smallest");
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

// The display windows' own ways out and in, each free of the toolkit's
// warnings (the start's stderr is read when the test ends): the window
// manager's Alt+F4 on each display window, the print preview's Print Setup
// (the toolkit's page setup dialog over the display window, cancelled) and
// a file given to the first start on its command line, imported on Yes and
// opened.
TEST(Program, DisplayWindowsClosePreviewAndSetUpPrintingWithoutAToolkitWarning) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  ASSERT_TRUE(wm.Running());
  Kestrum k;
  std::string card, vu;
  if (!StoreSamples(k, card, vu)) GTEST_SKIP() << "no samples";
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  const auto open = [&](const std::string& path) { return OpenInDisplayWindow(k, first, main, path); };
  for (const std::string& path : {card, vu, card}) {
    const std::string window = open(path);
    ASSERT_FALSE(window.empty()) << path;
    CloseWithCloseBox(window);
    EXPECT_TRUE(WaitFor([&] { return OtherWindows(first, main).empty(); }, 5s)) << path << " stays open";
    std::this_thread::sleep_for(500ms);
  }

  // File > Print Preview, then the bar's Print Setup.
  const std::string window = open(card);
  ASSERT_FALSE(window.empty());
  const auto click = [](const std::string& window, int x, int y) {
    ClickInWindow(window, x, y);
    std::this_thread::sleep_for(1s);
  };
  click(window, 35, 267);  // Select all
  // Print Preview, clicked again as a user does while the button is still
  // greyed (a slow machine enables it a moment after the days are chosen).
  // The preview is up once the window's left shows only the bare ground
  // beside the page, where the day list was.
  const std::string preview = ScreenshotPath("program_print_preview");
  const auto previewing = [&] {
    return SaveScreenRect(Geometry(window), preview) && ColoursIn(preview, wxRect(10, 150, 380, 400)) <= 2;
  };
  for (int tries = 0; tries < 10 && !previewing(); ++tries) {
    click(window, 63, 60);
    WaitFor(previewing, 3s);
  }
  ASSERT_TRUE(previewing()) << "no print preview";
  std::this_thread::sleep_for(500ms);
  click(window, 44, 44);  // the preview bar's Print Setup
  std::vector<std::string> setup;
  ASSERT_TRUE(WaitFor([&] { return !(setup = VisibleWindows(first, "^Page Setup$")).empty(); }, 10s))
      << "no page setup dialog";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("program_preview_page_setup")));
  Xdotool({"windowactivate", "--sync", setup.front()});
  Xdotool({"key", "Escape"});
  EXPECT_TRUE(WaitFor([&] { return VisibleWindows(first, "^Page Setup$").empty(); }, 5s));
  std::this_thread::sleep_for(500ms);
  CloseWithCloseBox(window);
  EXPECT_TRUE(WaitFor([&] { return OtherWindows(first, main).empty(); }, 5s))
      << "the previewing window stays";
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);

  // A file handed to the first start: asked about over the main window,
  // imported and shown, then closed.
  TempFolder outside;
  const storetest::Bytes bytes = storetest::CardFile();
  std::ofstream(outside / "given.esm", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const pid_t given = k.Start({outside / "given.esm"});
  const std::string givenMain = k.WaitStarted(given);
  ASSERT_FALSE(givenMain.empty());
  std::vector<std::string> question;
  ASSERT_TRUE(WaitFor([&] { return !(question = OtherWindows(given, givenMain)).empty(); }));
  std::this_thread::sleep_for(500ms);
  PressReturnIn(question.front());
  EXPECT_TRUE(WaitFor([&] { return fs::exists(k.DataRoot() + "/card/given.esm"); }));
  std::vector<std::string> shown;
  ASSERT_TRUE(WaitFor([&] {
    shown = OtherWindows(given, givenMain);
    return shown.size() == 1 && shown.front() != question.front();
  })) << "the imported file has no window";
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(shown.front()), ScreenshotPath("program_given_file_shown")));
  CloseWithCloseBox(shown.front());
  EXPECT_TRUE(WaitFor([&] { return OtherWindows(given, givenMain).empty(); }, 5s));
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(given), 0);
}

// The navigator behind a window of the program in front of it: its lists'
// tabs and the start page's column are drawn wherever the window leaves
// them in view.
void ExpectNavigatorDrawnBehind(const std::string& main, const std::string& front, const std::string& shot) {
  const wxRect m = Geometry(main), f = Geometry(front);
  const std::string png = ScreenshotPath(shot);
  ASSERT_TRUE(SaveScreenRect({}, png));
  const DrawnPart parts[] = {
      {"lists' tabs", {m.x + 10, m.y + 100, 200, 60}},
      {"start page", {m.x + m.width - 160, m.y + 120, 150, m.height - 170}},
  };
  int checked = 0;
  for (const DrawnPart& part : parts) {
    const wxRect shown = part.area.Intersect(wxRect(0, 0, 10000, 10000));
    if (shown.Intersects(f)) continue;
    ++checked;
    EXPECT_GE(ColoursIn(png, part.area), 6) << shot << ": the navigator's " << part.name << " is blank";
  }
  EXPECT_GT(checked, 0) << shot << ": the window in front covers every part looked at";
}

// The Backup sheet and the Send Files wizard, each opened after the import
// dialog was cancelled: the navigator behind them stays drawn.
TEST(Program, TheNavigatorStaysDrawnBehindTheBackupSheetAndTheSendFilesWizard) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  // Files in the store: backing up and sending them is offered.
  std::string card, vu;
  if (!StoreSamples(k, card, vu)) GTEST_SKIP() << "no samples";
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  std::this_thread::sleep_for(1s);
  // File > Import Files > Select Files to Import, from the keyboard (Up from
  // the menu's top: Exit, then the Import Files submenu), then Escape.
  const auto front = [&](std::chrono::milliseconds limit) {
    std::vector<std::string> others;
    WaitFor([&] { return !(others = OtherWindows(first, main)).empty(); }, limit);
    return others.empty() ? std::string() : others.back();
  };
  // A click at (x, y) of a window, the pointer coming from where it was.
  const auto clickIn = [](const std::string& window, int x, int y) {
    const wxRect g = Geometry(window);
    Xdotool({"mousemove", "--sync", std::to_string(g.x + x), std::to_string(g.y + y), "click", "1"});
  };
  // The toolbar's Backup Data and Send Files buttons.
  struct Step {
    const char* name;
    int x;
  };
  const Step steps[] = {{"backup", 503}, {"send_files", 612}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ChooseMenuItem(main, "alt+f", {"Up", "Up", "Right", "Down", "Return"});
    const std::string chooser = front(10s);
    ASSERT_FALSE(chooser.empty()) << "no import dialog";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath(std::string("draw_import_dialog_before_") + step.name)));
    // Its Cancel button, then the toolbar button: the pointer crosses the
    // navigator on its way, as the user's does. The chooser may still be
    // given its size as it shows (slowly, under the sanitizers): its button
    // is looked for once its rectangle has settled, and again should the
    // click have come before that.
    for (int tries = 0; tries < 2 && !OtherWindows(first, main).empty(); ++tries) {
      wxRect c = Geometry(chooser);
      for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(250ms);
        const wxRect now = Geometry(chooser);
        if (now == c) break;
        c = now;
      }
      clickIn(chooser, c.width - 124, c.height - 22);
      WaitFor([&] { return OtherWindows(first, main).empty(); }, 5s);
    }
    ASSERT_TRUE(OtherWindows(first, main).empty()) << "the import dialog stays";
    std::this_thread::sleep_for(500ms);
    // Across the navigator, over the gap between its lists and its start
    // page, to the toolbar.
    const wxRect m = Geometry(main);
    std::vector<std::string> sweep;
    for (int x = 100; x < m.width - 100; x += 2)
      sweep.insert(sweep.end(), {"mousemove", std::to_string(m.x + x), std::to_string(m.y + m.height / 2)});
    Xdotool(sweep);
    clickIn(main, step.x, 50);
    const std::string window = front(10s);
    ASSERT_FALSE(window.empty()) << "no window for " << step.name;
    std::this_thread::sleep_for(1s);
    ExpectNavigatorDrawnBehind(main, window, std::string("draw_navigator_behind_") + step.name);
    Xdotool({"windowactivate", "--sync", window});
    Xdotool({"key", "Escape"});
    EXPECT_TRUE(WaitFor([&] { return OtherWindows(first, main).empty(); }, 10s)) << step.name << " stays";
  }
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

// ---- the file associations -------------------------------------------------------------

// Options changed while the start-up run of the file associations still
// goes on: the run does not drop the change, it is applied once the run is
// through. The run is held at its first call of xdg-mime (a stand-in in
// front of the real one, on the program's PATH) until the Options dialog
// has closed; the outcome is read from xdg-mime's files in the program's
// own home.
TEST(Program, FileTypesChangedDuringTheStartUpRunAreAppliedAfterIt) {
  KESTRUM_REQUIRE_DISPLAY();
  if (::access("/usr/bin/xdg-mime", X_OK) != 0) GTEST_SKIP() << "no xdg-mime";
  WindowManager wm;
  Kestrum k;
  const std::string bin = k.Base() + "/bin", calls = bin + "/calls", hold = bin + "/hold";
  fs::create_directories(bin);
  std::ofstream(bin + "/xdg-mime") << "#!/bin/sh\n"
                                      "echo \"$*\" >> '"
                                   << calls
                                   << "'\n"
                                      "while [ -e '"
                                   << hold
                                   << "' ]; do sleep 0.1; done\n"
                                      "exec /usr/bin/xdg-mime \"$@\"\n";
  fs::permissions(bin + "/xdg-mime", fs::perms::owner_all);
  std::ofstream(hold).put('\n');
  const char* path = std::getenv("PATH");
  k.SetEnv("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
  k.SetEnv("XDG_CURRENT_DESKTOP", "");
  auto read = [](const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  // The run has read the settings and waits in its first call.
  ASSERT_TRUE(WaitFor([&] { return !read(calls).empty(); }));

  // View > Options (its last item), the file types' page (the fifth; the
  // focus is on its tab then), .DDD off (the second box), OK.
  Xdotool({"windowactivate", "--sync", main});
  std::this_thread::sleep_for(300ms);
  Xdotool({"key", "alt+v"});
  std::this_thread::sleep_for(500ms);
  Xdotool({"key", "Up", "Return"});
  std::vector<std::string> options;
  ASSERT_TRUE(
      WaitFor([&] { return !(options = VisibleWindows(first, "^Kestrum - Options$")).empty(); }, 10s));
  Xdotool({"windowactivate", "--sync", options.front()});
  std::this_thread::sleep_for(500ms);
  for (int page = 1; page < 5; ++page) {
    Xdotool({"key", "ctrl+Next"});
    std::this_thread::sleep_for(200ms);
  }
  Xdotool({"key", "Tab", "Tab", "space"});
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(options.front()), ScreenshotPath("program_options_file_types")));
  Xdotool({"key", "Return"});
  ASSERT_TRUE(WaitFor([&] { return VisibleWindows(first, "^Kestrum - Options$").empty(); }, 10s));
  const std::string ini = k.DataRoot() + "/Kestrum.ini";
  EXPECT_EQ(platform::ini::ReadString("FILES", "DDD", "<none>", ini), "0");
  EXPECT_EQ(platform::ini::ReadString("FILES", "ESM", "<none>", ini), "1");
  EXPECT_EQ(platform::ini::ReadString("FILES", "TGD", "<none>", ini), "1");
  EXPECT_EQ(Lines(read(calls)).size(), 1u) << "the start-up run was not held: " << read(calls);

  // Let the run go on: it associates all three types as it read them, then
  // applies the change.
  fs::remove(hold);
  const std::string mimeApps = k.Home() + "/.config/mimeapps.list";
  const std::string dddPackage = k.Home() + "/.local/share/mime/packages/kestrum-ddd.xml";
  auto defaultFor = [&](const char* type) {
    const std::string value = platform::ini::ReadString("Default Applications", type, "", mimeApps);
    return value.substr(0, value.find(';'));
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        return read(calls).find("uninstall") != std::string::npos &&
               defaultFor("application/x-kestrum-ddd").empty() && !fs::exists(dddPackage);
      },
      60s))
      << "the change was not applied after the run: " << read(calls);
  EXPECT_NE(read(calls).find("default kestrum.desktop application/x-kestrum-ddd"), std::string::npos)
      << "the start-up run did not associate the type first";
  EXPECT_EQ(defaultFor("application/x-kestrum-esm"), "kestrum.desktop");
  EXPECT_EQ(defaultFor("application/x-kestrum-tgd"), "kestrum.desktop");
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// ---- files dropped from another program ----------------------------------------------------

// Drags the drag source's file onto a point of the screen, as a user's mouse
// does: press in the source, move there in steps, release.
void DragOnto(const std::string& source, wxPoint target) {
  Xdotool({"windowactivate", "--sync", source});
  std::this_thread::sleep_for(300ms);
  const wxRect from = Geometry(source);
  Xdotool({"mousemove", std::to_string(from.x + from.width / 2), std::to_string(from.y + from.height / 2)});
  std::this_thread::sleep_for(200ms);
  Xdotool({"mousedown", "1"});
  std::this_thread::sleep_for(200ms);
  for (int step = 1; step <= 10; ++step) {
    const int x = from.x + from.width / 2 + (target.x - from.x - from.width / 2) * step / 10;
    const int y = from.y + from.height / 2 + (target.y - from.y - from.height / 2) * step / 10;
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(80ms);
  }
  std::this_thread::sleep_for(300ms);
  Xdotool({"mouseup", "1"});
}

TEST(Program, AFileDroppedOnTheListTheStartPageOrTheToolbarIsAskedAbout) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  TempFolder outside;
  const storetest::Bytes card = storetest::CardFile();
  std::ofstream(outside / "dropped.esm", std::ios::binary)
      .write(reinterpret_cast<const char*>(card.data()), static_cast<std::streamsize>(card.size()));
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  const pid_t sourcePid = Spawn({KESTRUM_DRAG_SOURCE, outside / "dropped.esm"});
  ASSERT_GT(sourcePid, 0);
  std::vector<std::string> source;
  ASSERT_TRUE(WaitFor([&] { return !(source = VisibleWindows(sourcePid, "^Drag source$")).empty(); }));
  std::this_thread::sleep_for(500ms);

  const wxRect m = Geometry(main);
  struct Case {
    const char* name;
    wxPoint at;
    bool yes;
  };
  const wxPoint startPage = {m.x + m.width - 125, m.y + m.height / 2};
  const Case cases[] = {
      {"list", {m.x + (m.width - 250) / 2, m.y + m.height / 2}, false},
      {"toolbar", {m.x + m.width - 40, m.y + 50}, false},
      {"start_page", startPage, false},
      // Yes imports it, as from the list; the page stays as it was.
      {"start_page_yes", startPage, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragOnto(source.front(), c.at);
    std::string box;
    EXPECT_TRUE(WaitFor(
        [&] {
          for (const std::string& w : VisibleWindows(first))
            if (w != main && Geometry(w).width > 50) box = w;
          return !box.empty();
        },
        10s))
        << "no question after a drop on the " << c.name;
    if (box.empty()) continue;
    std::this_thread::sleep_for(500ms);
    const std::string question = ScreenshotPath(std::string("program_drop_question_") + c.name);
    EXPECT_TRUE(SaveScreenRect({}, question));
    // Under the question the navigator is drawn: the lists' tabs, and the
    // start page's column right of the box.
    EXPECT_GE(ColoursIn(question, wxRect(m.x + 10, m.y + 100, 200, 60)), 6)
        << "the lists' tabs are not drawn";
    EXPECT_GE(ColoursIn(question, wxRect(m.x + m.width - 160, m.y + 120, 150, m.height - 170)), 6)
        << "the start page is blank under the question";
    if (c.yes) {
      PressReturnIn(box);
      EXPECT_TRUE(WaitFor([&] { return fs::exists(k.DataRoot() + "/card/dropped.esm"); }));
      continue;
    }
    // No: nothing is imported.
    Xdotool({"windowactivate", "--sync", box});
    Xdotool({"key", "Escape"});
    EXPECT_TRUE(
        WaitFor([&] { return VisibleWindows(first).size() == 1 || OtherWindows(first, main).empty(); }, 5s));
    std::this_thread::sleep_for(700ms);
    ExpectNavigatorWhole(main, std::string("program_after_drop_") + c.name);
    EXPECT_FALSE(fs::exists(k.DataRoot() + "/card/dropped.esm"));
  }
  ::kill(sourcePid, SIGTERM);
  ::waitpid(sourcePid, nullptr, 0);
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

// ---- nothing beyond loopback -------------------------------------------------------------

// strace in front of a program: every connect, sendto and sendmsg of it and
// its children, to log.
std::vector<std::string> TraceNetworkCalls(const std::string& log) {
  return {"/usr/bin/strace", "-f", "-qq", "-e", "trace=connect,sendto,sendmsg", "-o", log};
}

// The addresses outside loopback that a strace log of connect, sendto and
// sendmsg calls names.
std::vector<std::string> OffLoopbackAddresses(const std::string& log) {
  std::ifstream in(log);
  std::vector<std::string> found;
  const std::regex v4(R"re(inet_addr\("([0-9.]+)"\))re");
  const std::regex v6(R"re(inet_pton\(AF_INET6, "([0-9a-fA-F:.]+)")re");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, v4) && m[1].str().rfind("127.", 0) != 0 && m[1].str() != "0.0.0.0")
      found.push_back(m[1]);
    if (std::regex_search(line, m, v6) && m[1].str() != "::1" && m[1].str() != "::") found.push_back(m[1]);
  }
  return found;
}

// The check itself can fail: a child that tries addresses beyond loopback
// (one over TCP, one over UDP) is caught, its loopback connection is not.
// Run only in the test's network of nothing but loopback, where each
// connect fails at once with "network unreachable" and sends no packet.
void ExpectTheCheckCatchesAnOffLoopbackConnect(const std::string& folder) {
  if (!IsolateNetwork()) {
    std::fputs("no network namespace: the off-loopback probe is not run\n", stderr);
    return;
  }
  const std::string log = folder + "/probe.log";
  std::vector<std::string> argv = TraceNetworkCalls(log);
  argv.insert(argv.end(), {"/bin/bash", "-c",
                           "exec 2>/dev/null; exec 3<>/dev/tcp/127.0.0.1/9; exec 4<>/dev/tcp/192.0.2.1/9; "
                           "exec 5<>/dev/udp/2001:db8::1/9; exit 0"});
  platform::process::RunProgram(argv, 30s);
  ASSERT_TRUE(fs::exists(log));
  std::ifstream in(log);
  const std::string traced(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(traced.find("ENETUNREACH"), std::string::npos) << "a packet could have left: " << traced;
  EXPECT_EQ(OffLoopbackAddresses(log), (std::vector<std::string>{"192.0.2.1", "2001:db8::1"})) << traced;
}

// A program start as every test here makes it (the namespace, and no web
// page unless one is served on loopback) sends nothing beyond loopback: no
// connection and no datagram to any other address, its web view's helper
// processes included.
TEST(Program, AProgramUnderTestReachesNothingBeyondLoopback) {
  KESTRUM_REQUIRE_DISPLAY();
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
  Kestrum k;
  ExpectTheCheckCatchesAnOffLoopbackConnect(k.Base());
  const std::string log = k.Base() + "/strace.log";
  k.WrapWith(TraceNetworkCalls(log));
  const pid_t first = k.Start({});
  // The windows carry the program's pid, not strace's: found by name.
  auto named = [](const char* title) {
    return Lines(
        platform::process::RunProgram({"xdotool", "search", "--onlyvisible", "--name", title}, 10s).output);
  };
  ASSERT_TRUE(WaitFor([&] { return !named(kMainTitle).empty(); }, 60s));
  if (!CardServiceRuns() && WaitFor([&] { return !named(kReaderBoxTitle).empty(); }, 20s)) {
    PressReturnIn(named(kReaderBoxTitle).front());
  }
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
  ASSERT_TRUE(fs::exists(log));
  const std::vector<std::string> off = OffLoopbackAddresses(log);
  EXPECT_TRUE(off.empty()) << "the program under test reached " << off.front();
}

// ---- a USB stick as the system shows one ----------------------------------------------

// The stick pulled while "Import 2 file(s)?" is up, then Yes: the box says
// the stick went and nothing was imported, the files are all still on it,
// and no backup of the stick that went is asked.
TEST(Program, AStickPulledWhileItsImportIsAskedIsSaidToBeGoneAndNothingMoreIsAsked) {
  KESTRUM_REQUIRE_DISPLAY();
  StickStart s(1, 1, true);
  if (!s.stick->Ready()) GTEST_SKIP() << "no removable stick here: " << s.stick->Why();
  ASSERT_TRUE(s.Run());
  ASSERT_TRUE(s.stick->Insert());
  const std::string prompt = s.WaitWindow();
  ASSERT_FALSE(prompt.empty()) << "the import is asked: " << s.k.Stderr(s.first);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(prompt), ScreenshotPath("program_stick_import_prompt")));
  ASSERT_TRUE(s.stick->Pull());
  PressReturnIn(prompt);  // Yes, the default button
  const std::string box = s.WaitBox();
  ASSERT_FALSE(box.empty()) << "a box says what happened";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath("program_stick_pulled_at_the_prompt")));
  EXPECT_EQ(MessageBoxText(box), "The USB stick was removed: nothing was imported from it.");
  PressReturnIn(box);
  EXPECT_TRUE(s.NothingMoreAsked()) << "no backup is asked for the stick that went";
  EXPECT_TRUE(s.Stored().empty());
  EXPECT_EQ(s.stick->Files("Kestrum/Transfers").size(), 2u) << "every file is still on the stick";
  s.Stop();
}

// The stick pulled part-way through the import of 2000 files: the box
// counts the files imported and those still on the stick, every file is
// in one of the two places, whole, and no backup of the stick is asked.
TEST(Program, AStickPulledDuringItsImportCountsWhatCameInAndWhatIsLeft) {
  KESTRUM_REQUIRE_DISPLAY();
  constexpr int kFiles = 2000;
  StickStart s(kFiles / 2, kFiles / 2, false);
  if (!s.stick->Ready()) GTEST_SKIP() << "no removable stick here: " << s.stick->Why();
  ASSERT_TRUE(s.Run());
  ASSERT_TRUE(s.stick->Insert());
  const std::string card = s.k.DataRoot() + "/card";
  {
    // The pull comes as the program opens the stick's 101st download.
    OpenHold hold(s.stick->Point(), 101, {".esm", ".ddd"});
    if (!hold.Why().empty()) GTEST_SKIP() << hold.Why();
    ASSERT_TRUE(hold.WaitHeld(120s)) << FilesIn(card).size() << " files stored; the program's stderr:\n"
                                     << s.k.Stderr(s.first);
    ASSERT_TRUE(s.stick->Pull());
  }
  const std::string box = s.WaitBox(60s);
  ASSERT_FALSE(box.empty()) << "a box says what happened; " << FilesIn(card).size()
                            << " files stored by now; the program's stderr:\n"
                            << s.k.Stderr(s.first);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath("program_stick_pulled_during_import")));
  const std::string text = MessageBoxText(box);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m,
                               std::regex("The USB stick was removed: ([0-9]+) of 2000 file\\(s\\) were "
                                          "imported; ([0-9]+) file\\(s\\) are still on the stick\\.")))
      << text;
  PressReturnIn(box);
  EXPECT_TRUE(s.NothingMoreAsked()) << "no backup is asked for the stick that went";
  const std::set<std::string> stored = s.Stored();
  const std::set<std::string> left = s.stick->Files("Kestrum/Transfers");
  EXPECT_EQ(std::stoul(m[1]), stored.size());
  EXPECT_EQ(std::stoul(m[2]), left.size());
  EXPECT_LT(stored.size(), static_cast<std::size_t>(kFiles)) << "the pull came part-way";
  std::set<std::string> both = stored;
  both.insert(left.begin(), left.end());
  EXPECT_EQ(both.size(), static_cast<std::size_t>(kFiles)) << "nothing lost";
  // A file in both places is one whose removal the pull beat: it is whole in the store.
  EXPECT_LE(stored.size() + left.size() - both.size(), 1u);
  for (const std::string& name : stored) {
    const std::string path = (name[0] == 'C' ? card : s.k.DataRoot() + "/vu") + "/" + name;
    EXPECT_EQ(storetest::ReadBytes(path), s.files[name]) << name << " is not whole";
  }
  const std::string errors = s.k.Stderr(s.first);
  EXPECT_LT(std::count(errors.begin(), errors.end(), '\n'), 20) << "stderr is not flooded:\n"
                                                                << errors.substr(0, 2000);
  s.Stop();
}

// -STOP while the backup onto an arriving stick that fills up asks its
// copy-failure question: the question is answered at once, the program ends
// within five seconds with its workers ended, and nothing half-written is
// left on the stick.
TEST(Program, AStopDuringTheCopyFailureQuestionOfAStickBackupEndsTheProgramAndItsWorkers) {
  KESTRUM_REQUIRE_DISPLAY();
  constexpr int kStickMb = 8;
  StickStart s(0, 0, false, kStickMb);
  if (!s.stick->Ready()) GTEST_SKIP() << "no removable stick here: " << s.stick->Why();
  s.k.Set("POMRICK", "AutoImportIn", "0");
  s.k.Set("POMRICK", "AutoBackUpPromptOff", "1");
  const std::string card = s.k.DataRoot() + "/card";
  fs::create_directories(card);
  // Twice what the stick holds.
  std::size_t files = 0;
  for (std::uintmax_t total = 0; total < 2u * kStickMb * 1024 * 1024; ++files) {
    const storetest::Bytes bytes =
        storetest::CardFile({.surname = "DRIVER" + std::to_string(files), .size = 200 * 1024});
    storetest::WriteBytes(card + "/C_DRIVER" + std::to_string(10000 + files) + ".esm", bytes);
    total += bytes.size();
  }
  ASSERT_TRUE(s.Run());
  ASSERT_TRUE(s.stick->Insert());
  const std::string box = s.WaitBox(60s);
  ASSERT_FALSE(box.empty()) << "the copy-failure question comes: " << s.k.Stderr(s.first);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath("program_stick_backup_full")));
  const std::string question = MessageBoxText(box);
  EXPECT_EQ(question.rfind("Failed to back up a file (No space left on device):\n" + s.stick->Point() +
                               "/Kestrum/Backups/",
                           0),
            0u)
      << question;
  // The five seconds count from the moment the instance has the request
  // (the second start ends once it is answered).
  const pid_t stop = s.k.Start({"-STOP"});
  EXPECT_EQ(s.k.WaitExit(stop, 30s), 0) << s.k.Stderr(stop);
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(s.k.WaitExit(s.first, 10s), 0) << s.k.Stderr(s.first);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
  const std::string errors = s.k.Stderr(s.first);
  EXPECT_EQ(errors.find("has not ended"), std::string::npos) << errors;
  for (const std::string& name : s.stick->Files("Kestrum/Backups"))
    EXPECT_FALSE(IsStoreTempFileName(name)) << "half-written on the stick: " << name;
  EXPECT_EQ(FilesIn(card).size(), files) << "the store is untouched";
}

}  // namespace
