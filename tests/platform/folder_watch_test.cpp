#include "platform/folder_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

using platform::folder_watch::FolderWatcher;
using platform::folder_watch::WaitResult;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Waits (a few rounds, generously) until a wait reports the slot changed.
bool SeesChange(FolderWatcher& w, int slot) {
  for (int round = 0; round < 10; ++round)
    if (w.Wait(1000ms).changed.count(slot)) return true;
  return false;
}

TEST(FolderWatch, ReportsChangesOfEachSlot) {
  TempFolder tmp;
  const std::string a = tmp.MakeFolder("a"), b = tmp.MakeFolder("b");
  FolderWatcher w;
  ASSERT_TRUE(w.IsValid());
  ASSERT_TRUE(w.Watch(0, a, false));
  ASSERT_TRUE(w.Watch(1, b, false));
  EXPECT_FALSE(w.Watch(2, tmp / "missing", false));
  EXPECT_FALSE(w.IsWatching(2));

  // Nothing happened: the wait times out with nothing.
  EXPECT_TRUE(w.Wait(50ms).changed.empty());

  tmp.WriteFile("a/new.esm", "x");
  const WaitResult r = w.Wait(5000ms);
  EXPECT_EQ(r.changed, std::set<int>{0});

  // A plain watch does not see into a sub-folder.
  tmp.MakeFolder("b/sub");
  EXPECT_TRUE(SeesChange(w, 1));  // the new folder's name
  tmp.WriteFile("b/sub/deep.esm", "x");
  EXPECT_FALSE(w.Wait(300ms).changed.count(1));
}

TEST(FolderWatch, RecursiveWatchCoversNewSubFoldersButNoLinks) {
  TempFolder tmp;
  const std::string root = tmp.MakeFolder("root");
  tmp.MakeFolder("root/old");
  const std::string outside = tmp.MakeFolder("outside");
  fs::create_directory_symlink(outside, root + "/link");
  FolderWatcher w;
  ASSERT_TRUE(w.Watch(5, root, true));

  tmp.WriteFile("root/old/a.ddd", "x");
  EXPECT_TRUE(SeesChange(w, 5));

  // A folder made after the watch began is watched as well, at any depth.
  tmp.MakeFolder("root/later");
  EXPECT_TRUE(SeesChange(w, 5));
  tmp.MakeFolder("root/later/deeper");
  EXPECT_TRUE(SeesChange(w, 5));
  tmp.WriteFile("root/later/deeper/b.ddd", "x");
  EXPECT_TRUE(SeesChange(w, 5));

  // The linked folder is not followed.
  tmp.WriteFile("outside/c.ddd", "x");
  EXPECT_TRUE(w.Wait(300ms).changed.empty());
}

TEST(FolderWatch, AWatchedFolderThatIsALinkIsFollowed) {
  // A data folder on another disk, reached through a link.
  TempFolder tmp;
  const std::string real = tmp.MakeFolder("disk/card");
  tmp.MakeFolder("disk/card/sub");
  fs::create_directory_symlink(real, tmp / "card");
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive ? "recursive" : "plain");
    FolderWatcher w;
    ASSERT_TRUE(w.Watch(0, tmp / "card", recursive));
    tmp.WriteFile(std::string("disk/card/new") + (recursive ? "1" : "0") + ".esm", "x");
    EXPECT_TRUE(SeesChange(w, 0));
    if (recursive) {
      tmp.WriteFile("disk/card/sub/deeper.esm", "x");
      EXPECT_TRUE(SeesChange(w, 0));
    }
  }
}

TEST(FolderWatch, ABurstOfChangesIsOneResult) {
  TempFolder tmp;
  const std::string a = tmp.MakeFolder("a");
  FolderWatcher w;
  ASSERT_TRUE(w.Watch(0, a, false));
  for (int i = 0; i < 50; ++i) tmp.WriteFile("a/f" + std::to_string(i) + ".esm", "x");
  EXPECT_EQ(w.Wait(5000ms).changed, std::set<int>{0});
  // The whole burst went into that one result.
  EXPECT_TRUE(w.Wait(300ms).changed.empty());
}

TEST(FolderWatch, ARemovedFolderIsLostAndCanBeWatchedAgain) {
  TempFolder tmp;
  const std::string a = tmp.MakeFolder("a");
  FolderWatcher w;
  ASSERT_TRUE(w.Watch(0, a, false));
  fs::remove_all(a);
  bool lost = false;
  for (int round = 0; round < 10 && !lost; ++round) lost = w.Wait(1000ms).lost.count(0) != 0;
  EXPECT_TRUE(lost);
  EXPECT_FALSE(w.IsWatching(0));
  tmp.MakeFolder("a");
  ASSERT_TRUE(w.Watch(0, a, false));
  tmp.WriteFile("a/x.esm", "x");
  EXPECT_TRUE(SeesChange(w, 0));
}

TEST(FolderWatch, StopWakesAWaitFromAnotherThread) {
  TempFolder tmp;
  FolderWatcher w;
  ASSERT_TRUE(w.Watch(0, tmp.Path(), false));
  // A wait far longer than the test's time limit ends as soon as Stop is called.
  auto waiting = std::async(std::launch::async, [&] { return w.Wait(std::chrono::hours(1)); });
  std::this_thread::sleep_for(50ms);
  w.Stop();
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(waiting.get().stopped);
  // And every later wait stops at once too.
  EXPECT_TRUE(w.Wait(std::chrono::hours(1)).stopped);
}

TEST(FolderWatch, OneFolderInTwoSlots) {
  TempFolder tmp;
  FolderWatcher w;
  ASSERT_TRUE(w.Watch(0, tmp.Path(), false));
  ASSERT_TRUE(w.Watch(1, tmp.Path(), false));
  tmp.WriteFile("x.esm", "x");
  EXPECT_EQ(w.Wait(5000ms).changed, (std::set<int>{0, 1}));
  // Giving up one slot leaves the other watching.
  w.Unwatch(0);
  tmp.WriteFile("y.esm", "x");
  EXPECT_TRUE(SeesChange(w, 1));
}

}  // namespace
