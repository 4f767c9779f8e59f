// The real program and what reaches it from outside: files handed to a
// second start whose names would hide them or break a line are stored
// under clean names; a vehicle-unit download whose temporary folder is
// shared with another user who left a link (or a file of theirs) under the
// temporary file's name writes nothing through it, keeps its temporary file
// the user's alone, and stores the download whole.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/shell/ui/program_fixture.h"
#include "tests/support/other_user.h"
#include "tests/support/peer_process.h"
#include "tests/support/vu_unit_data.h"

using namespace kestrum::testing;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSimulator = KESTRUM_BINARY_DIR "/tests/peers/vusim/kestrum_vusim";
constexpr uid_t kOther = testsupport::kOtherUser;

using testsupport::AsOtherUser;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two files handed to a second start, one named to be hidden, one with a
// line feed in its name: each is asked about and imported, and stored under
// its name cleaned; nothing hidden and no line feed is in the store.
TEST(ProgramOutside, FilesHandedOverAreStoredUnderCleanNames) {
  KESTRUM_REQUIRE_DISPLAY();
  const storetest::Bytes card = storetest::CardFile();
  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  TempFolder outside;
  struct Case {
    std::string name;
    std::string stored;
    const char* shot;
  } cases[] = {
      {"two\nlines.ddd", "twoXlines.ddd", "program_outside_line_feed_question"},
      {".hidden.ddd", "Xhidden.ddd", "program_outside_hidden_question"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string path = outside / c.name;
    storetest::WriteBytes(path, card);
    const std::vector<std::string> before = OtherWindows(first, main);
    EXPECT_EQ(k.Run({path}), 0);
    // The import question (Yes is its default button).
    std::string box;
    ASSERT_TRUE(WaitFor([&] {
      for (const std::string& w : OtherWindows(first, main))
        if (std::find(before.begin(), before.end(), w) == before.end()) box = w;
      return !box.empty();
    })) << k.Stderr(first)
        << ReadText(k.Base() + "/stderr1") << "|" << ReadText(k.Base() + "/stderr2");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath(c.shot)));
    PressReturnIn(box);
    const std::string stored = k.DataRoot() + "/card/" + c.stored;
    EXPECT_TRUE(WaitFor([&] { return fs::exists(stored); })) << "stored under its clean name";
    EXPECT_EQ(storetest::ReadBytes(stored), card);
    // The stored file opens in a display window of its own, after the box
    // that tells what the small card lacks, which is closed as a user does.
    EXPECT_TRUE(WaitFor([&] {
      bool display = false, box = false;
      for (const std::string& w : OtherWindows(first, main)) {
        if (std::find(before.begin(), before.end(), w) != before.end()) continue;
        if (Geometry(w).height < 300) {
          box = true;
          PressReturnIn(w);
        } else {
          display = true;
        }
      }
      return display && !box;
    })) << (SaveScreenRect({}, ScreenshotPath("program_outside_after_import")) ? "" : "");
    std::this_thread::sleep_for(1s);
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(k.DataRoot() + "/card"))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Xhidden.ddd", "twoXlines.ddd"}));
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// [DATA] TempVUFolder names a folder shared with another user, who left
// under the temporary file's name a link to a file of the user's (in a folder
// anyone may write) or a file of theirs (in a sticky folder, as /tmp): the
// download through the Connect to VU dialog is stored whole, the link's
// target and the other user's file are as they were, and the temporary file
// the download wrote is the user's alone (0600) while it is there.
TEST(ProgramOutside, AVuDownloadInASharedTemporaryFolderWritesNothingThroughAnotherUsersName) {
  KESTRUM_REQUIRE_DISPLAY();
  if (::geteuid() != 0) GTEST_SKIP() << "another user's link needs root to be made";
  struct Case {
    const char* name;
    mode_t folderMode;
    bool link;  // a link to the user's file, else a file of the other user
  } cases[] = {
      {"a link in a folder anyone may write", 0777, true},
      {"their own file in a sticky folder", 01777, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedWindowManager wm;
    Kestrum k;
    const std::string base = k.Base();
    ::chmod(base.c_str(), 0755);
    const std::string shared = base + "/shared-temp";
    const std::string own = base + "/own";
    fs::create_directories(shared);
    fs::create_directories(own);
    ::chmod(shared.c_str(), c.folderMode);
    ::chmod(own.c_str(), 0755);
    const std::string precious = own + "/precious.ddd";
    std::ofstream(precious) << "the user's own file";
    ::chmod(precious.c_str(), 0644);
    const std::string temp = shared + "/tf_vu_temp.esm";
    ASSERT_TRUE(AsOtherUser([&] {
      if (c.link) return ::symlink(precious.c_str(), temp.c_str()) == 0;
      std::ofstream(temp) << "the other user's file";
      return ::chmod(temp.c_str(), 0644) == 0;
    }));

    const std::string line = base + "/vu-line";
    const std::string blocks = base + "/blocks";
    const std::string simLog = base + "/vusim.log";
    fs::create_directories(blocks);
    const auto data = testsupport::MakeVuUnitData(testsupport::kSixDaysFirst, testsupport::kSixDaysLast,
                                                  {0, 1}, "TEST-REG-1", 1440);
    std::vector<std::string> args = {"--link", line, "--log", simLog};
    const auto options = data.SimulatorOptions(blocks);
    args.insert(args.end(), options.begin(), options.end());
    testsupport::PeerProcess sim;
    ASSERT_TRUE(sim.Start(kSimulator, args));
    k.Set("PORTS", "COM7", line);
    k.Set("VUDOWNLOAD", "Port", "7");
    k.Set("DATA", "TempVUFolder", shared);

    const pid_t first = k.Start({});
    const std::string main = k.WaitStarted(first);
    ASSERT_FALSE(main.empty());
    std::this_thread::sleep_for(1s);

    // Every file of the user's in the shared folder, with its rights, as
    // long as the download runs.
    std::atomic<bool> watching{true};
    std::mutex seenMutex;
    std::map<std::string, mode_t> seen;
    std::thread watch([&] {
      while (watching) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(shared, ec)) {
          struct stat st {};
          if (::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            std::lock_guard lock(seenMutex);
            seen[e.path().filename().string()] |= st.st_mode & 07777;
          }
        }
        std::this_thread::sleep_for(2ms);
      }
    });
    struct Join {
      std::atomic<bool>& flag;
      std::thread& thread;
      ~Join() {
        flag = false;
        if (thread.joinable()) thread.join();
      }
    } join{watching, watch};

    // File > Connect to VU, then Download VU, its default button.
    ChooseMenuItem(main, "alt+f", {"Down", "Down", "Return"});
    std::vector<std::string> dialog;
    ASSERT_TRUE(WaitFor([&] { return !(dialog = VisibleWindows(first, "^Connect to VU$")).empty(); }, 15s));
    std::this_thread::sleep_for(1s);
    PressReturnIn(dialog.front());
    const std::string units = k.DataRoot() + "/VU";
    std::string stored;
    ASSERT_TRUE(WaitFor(
        [&] {
          std::error_code ec;
          for (const auto& e : fs::directory_iterator(units, ec))
            if (e.is_regular_file()) stored = e.path().string();
          return !stored.empty() && storetest::ReadBytes(stored) == data.File();
        },
        90s))
        << ReadText(k.DataRoot() + "/lastVUDownload.log") << ReadText(simLog);
    EXPECT_TRUE(SaveScreenRect(Geometry(dialog.front()), ScreenshotPath("program_outside_vu_download")));
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard lock(seenMutex);
      for (const auto& [name, mode] : seen)
        if (fs::exists(shared + "/" + name)) return false;
      return true;
    })) << "the temporary file is removed at the end";
    watching = false;
    watch.join();

    EXPECT_EQ(ReadText(precious), "the user's own file");
    struct stat st {};
    ASSERT_EQ(::stat(precious.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    if (!c.link) {
      EXPECT_EQ(ReadText(temp), "the other user's file");
      ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kOther);
    }
    {
      std::lock_guard lock(seenMutex);
      ASSERT_FALSE(seen.empty()) << "the temporary file was seen";
      for (const auto& [name, mode] : seen) EXPECT_EQ(mode, 0600u) << name;
    }
    CloseWithCloseBox(dialog.front());
    EXPECT_EQ(k.Run({"-STOP"}), 0);
    EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
  }
}

}  // namespace
