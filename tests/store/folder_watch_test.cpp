// The folder-watch thread against real folders and real change
// notifications. Nothing here asserts how fast anything happens: each check
// waits, generously, for what must happen eventually.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "core/text_table.h"
#include "store/imports.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

class FolderWatchTest : public StoreTest {
 protected:
  void TearDown() override {
    m_store.StopWatching();
    SetImportSourceFolder("");
  }
  // Rebuilds so far: each one shows text 95 in the status bar.
  int Rebuilds() const {
    const std::string indexing = g_TextTable.GetText(95);
    const auto texts = m_frame.StatusMessages();
    return static_cast<int>(std::count(texts.begin(), texts.end(), indexing));
  }
  bool Indexed(const std::string& name) const {
    for (const StoredFileRecord& r : m_store.CopyRecords())
      if (r.m_szFileName == name) return true;
    return false;
  }
  void Start() {
    ASSERT_TRUE(m_store.StartWatching());
    // The first pass finds both folders new and rebuilds for each.
    ASSERT_TRUE(Eventually([&] { return Rebuilds() >= 2; }));
  }
};

TEST_F(FolderWatchTest, ANewFileInADataFolderReachesTheIndex) {
  Card("early.esm", CardFile());
  Start();
  EXPECT_TRUE(Indexed("early.esm"));
  EXPECT_FALSE(m_store.StartWatching());  // one thread only

  Card("JOHN.esm", CardFile());
  EXPECT_TRUE(Eventually([&] { return Indexed("JOHN.esm"); }));
  Vu("AB-123.ddd", VuFile());
  EXPECT_TRUE(Eventually([&] { return Indexed("AB-123.ddd"); }));
  fs::remove(m_card + "/JOHN.esm");
  EXPECT_TRUE(Eventually([&] { return !Indexed("JOHN.esm"); }));
}

TEST_F(FolderWatchTest, ABurstOfNewFilesGivesOneRebuild) {
  // The files are made beside the store and moved in at once, as a copy
  // program or an import does.
  const std::string stage = m_tmp.MakeFolder("stage");
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) {
    CardSpec spec;
    spec.cardNumber = "D12345670000" + std::to_string(10 + i);
    WriteBytes(stage + "/f" + std::to_string(i) + ".esm", CardFile(spec));
  }
  Start();
  const int before = Rebuilds();
  for (int i = 0; i < kFiles; ++i)
    fs::rename(stage + "/f" + std::to_string(i) + ".esm", m_card + "/f" + std::to_string(i) + ".esm");
  ASSERT_TRUE(Eventually([&] { return m_store.RecordCount() == static_cast<std::size_t>(kFiles); }));
  // Give a second rebuild every chance to show up.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(Rebuilds() - before, 1);
}

TEST_F(FolderWatchTest, AChangeSeenWhileBusyIsRebuiltOnceTheFlagClears) {
  Start();
  // A backup runs: no rebuild may run meanwhile.
  m_frame.m_bBusy = true;
  Card("during-backup.esm", CardFile());
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(Indexed("during-backup.esm"));
  m_frame.m_bBusy = false;
  // Nothing changes in the folder any more, yet the file arrives.
  EXPECT_TRUE(Eventually([&] { return Indexed("during-backup.esm"); }));

  // The same for the navigator's index-busy flag.
  m_frame.m_bIndexBusy = true;
  Card("while-navigating.esm", CardFile());
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(Indexed("while-navigating.esm"));
  m_frame.m_bIndexBusy = false;
  EXPECT_TRUE(Eventually([&] { return Indexed("while-navigating.esm"); }));
}

TEST_F(FolderWatchTest, FollowsTheFolderSettingAndAFolderThatComesBack) {
  Start();
  const std::string moved = m_tmp.MakeFolder("elsewhere");
  WriteBytes(moved + "/there.esm", CardFile());
  SetFiles("DataDirectoryCard", moved);
  EXPECT_TRUE(Eventually([&] { return Indexed("there.esm"); }));
  WriteBytes(moved + "/later.esm", CardFile());
  EXPECT_TRUE(Eventually([&] { return Indexed("later.esm"); }));

  // The folder goes and comes back: watched again, its files indexed.
  fs::remove_all(moved);
  std::this_thread::sleep_for(1500ms);
  const std::string stage = m_tmp.MakeFolder("stage");
  WriteBytes(stage + "/back.esm", CardFile());
  fs::rename(stage, moved);
  EXPECT_TRUE(Eventually([&] { return Indexed("back.esm"); }));
  WriteBytes(moved + "/after.esm", CardFile());
  EXPECT_TRUE(Eventually([&] { return Indexed("after.esm"); }));
}

TEST_F(FolderWatchTest, NewFilesInTheImportSourceAreImported) {
  const std::string source = m_tmp.MakeFolder("archive");
  SetImportSourceFolder(source);
  Start();
  // In a sub-folder made after the watch began: inotify is not recursive,
  // the watch is.
  fs::create_directories(source + "/2024/03");
  std::this_thread::sleep_for(300ms);
  WriteBytes(source + "/2024/03/new.esm", CardFile());
  EXPECT_TRUE(Eventually([&] { return fs::exists(m_card + "/new.esm"); }));
  EXPECT_TRUE(Eventually([&] { return Indexed("new.esm"); }));
  EXPECT_TRUE(fs::exists(source + "/2024/03/new.esm"));  // the source stays
}

TEST_F(FolderWatchTest, StoppingIsBoundedAndLeavesAWholeIndex) {
  Start();
  // Stop in the middle of work: many files arriving, rebuilds running.
  for (int i = 0; i < 200; ++i) Card("f" + std::to_string(i) + ".esm", CardFile());
  auto stopping = std::async(std::launch::async, [&] { m_store.StopWatching(); });
  ASSERT_EQ(stopping.wait_for(60s), std::future_status::ready);
  // On a loaded machine the stop may give up on a long rebuild; the thread
  // then ends by itself.
  EXPECT_TRUE(Eventually([&] { return !m_store.IsWatching(); }));
  // The index is whole: every record names a file that is there.
  for (const StoredFileRecord& r : m_store.CopyRecords()) EXPECT_TRUE(fs::exists(r.m_szPath)) << r.m_szPath;
  // Stopped for good: later files stay out until the next start.
  const std::size_t count = m_store.RecordCount();
  Card("after-stop.esm", CardFile());
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(m_store.RecordCount(), count);
  // And it can start again.
  ASSERT_TRUE(m_store.StartWatching());
  EXPECT_TRUE(Eventually([&] { return Indexed("after-stop.esm"); }));
  m_store.FreeIndex();
  EXPECT_FALSE(m_store.IsWatching());
  EXPECT_EQ(m_store.RecordCount(), 0u);
}

TEST_F(FolderWatchTest, AnIdleThreadIsJoinedAtOnce) {
  Start();
  testing::internal::CaptureStderr();
  m_store.StopWatching();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(m_store.IsWatching());
  EXPECT_EQ(said.find("no longer waiting"), std::string::npos) << said;
  EXPECT_TRUE(m_store.StartWatching());
}

// A folder that does not answer (a network share gone away): the scan that
// reaches it waits until the test lets it go.
struct HangingFolder {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool released = false;
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

TEST_F(FolderWatchTest, AStopGivesUpOnARebuildHangingOnAFolderAndTheStoreMayGo) {
  for (int i = 0; i < 20; ++i) Card("f" + std::to_string(i) + ".esm", CardFile());
  Vu("AB-123.ddd", VuFile());
  auto hang = std::make_shared<HangingFolder>();
  // The hook lives in the store's state: once nothing holds that state any
  // more, this expires.
  const std::weak_ptr<HangingFolder> stateHeld = hang;
  auto store = std::make_unique<CFileStore>();
  store->SetScanHookForTest([hang](const std::string&) {
    std::unique_lock lock(hang->mutex);
    hang->reached = true;
    hang->changed.notify_all();
    hang->changed.wait(lock, [&] { return hang->released; });
  });
  ASSERT_TRUE(store->StartWatching());
  {
    std::unique_lock lock(hang->mutex);
    ASSERT_TRUE(hang->changed.wait_for(lock, 20s, [&] { return hang->reached; }));
  }

  testing::internal::CaptureStderr();
  auto stopping = std::async(std::launch::async, [&] { store->StopWatching(); });
  const bool returned = stopping.wait_for(60s) == std::future_status::ready;
  const std::string said = testing::internal::GetCapturedStderr();
  if (!returned) hang->Release();  // lets a stop that waits without end finish
  ASSERT_TRUE(returned);
  EXPECT_NE(said.find("no longer waiting"), std::string::npos) << said;
  // The thread still runs, and no second one may start beside it.
  EXPECT_TRUE(store->IsWatching());
  EXPECT_FALSE(store->StartWatching());

  // The store goes while its thread is stuck in the scan; the thread then
  // scans on, fills the index and ends by itself, on state still alive.
  store.reset();
  hang->Release();
  hang.reset();
  EXPECT_TRUE(Eventually([&] { return stateHeld.expired(); }));
}

}  // namespace
