#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "core/text_table.h"
#include "store/store_copy.h"
#include "store/stored_file_meta.h"
#include "tests/store/loop_volume.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;
using A = MessageAnswer;

// A frame that, while each question is open, checks from another thread
// that the store's index lock can be had: the user-interface thread needs it
// while the user thinks.
class LockCheckingFrame : public FakeMainFrame {
 public:
  explicit LockCheckingFrame(CFileStore& store) : FakeMainFrame(true), m_store(store) {}
  MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon, bool owned,
                            const std::string& caption) override {
    auto other = std::async(std::launch::async, [&] {
      CFileStore::IndexLock lock(m_store);
      return static_cast<bool>(lock);
    });
    if (!other.get()) ++m_lockedWhileAsking;
    return FakeMainFrame::ShowMessage(text, buttons, icon, owned, caption);
  }
  int m_lockedWhileAsking = 0;

 private:
  CFileStore& m_store;
};

std::string Text(int n) { return g_TextTable.GetText(n); }

std::vector<std::string> Folders(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_directory()) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The message of a backup folder that could not be made in target, for
// the system's reason cause: the folder named in full.
bool SaysTheBackupFolderFailed(const std::string& text, const std::string& target, const std::string& cause) {
  const std::string head = "Failed to create the folder " + target + "/";
  const std::string tail = " to receive the backup data (" + cause + "). Nothing was backed up.";
  // "2024-Mar-05 14-07-09" between them.
  return text.size() == head.size() + 20 + tail.size() && text.rfind(head, 0) == 0 &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class StoreTransferTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    m_frame.m_bInTray = false;
  }
  int32_t IdOf(const std::string& name) {
    CFileStore::IndexLock lock(m_store);
    const StoredFileRecord* r = ByName(name);
    return r ? r->m_nId : -1;
  }
};

TEST_F(StoreTransferTest, BackupCopiesFilesWithTheirMetaFilesIntoADatedFolder) {
  Card("JOHN.esm", CardFile());
  Vu("AB-123.ddd", VuFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_TRUE(m_store.MarkSent(IdOf("JOHN.esm"), true));

  const std::string target = m_tmp / "backups/nested";
  const StoreRun run = m_store.BackupFiles(target);
  EXPECT_EQ(run.result, StoreRunResult::Completed);
  EXPECT_EQ(run.done, 2u);

  const std::vector<std::string> made = Folders(target);
  ASSERT_EQ(made.size(), 1u);
  // "2024-Mar-05 14-07-09": the local date, then the time.
  const std::string& name = made[0];
  ASSERT_EQ(name.size(), 20u) << name;
  EXPECT_EQ(name[4], '-');
  EXPECT_EQ(name[8], '-');
  EXPECT_EQ(name[11], ' ');
  const std::string backup = target + "/" + name;
  EXPECT_EQ(Folders(backup), (std::vector<std::string>{"Card", "VU"}));
  EXPECT_EQ(ReadBytes(backup + "/Card/JOHN.esm"), CardFile());
  EXPECT_EQ(ReadBytes(backup + "/VU/AB-123.ddd"), VuFile());
  EXPECT_TRUE(ReadStoredFileMeta(backup + "/Card/meta/JOHN.esm.meta").m_bSent);
  EXPECT_TRUE(FilesIn(backup + "/VU/meta").empty());
  const auto done = Text(1053) + " " + g_TextTable.FormatText(1055, 2u);
  EXPECT_EQ(m_frame.StatusMessages().back(), done);
  ASSERT_FALSE(m_frame.CallsOf("ShowTrayBalloon").empty());
  EXPECT_EQ(m_frame.CallsOf("ShowTrayBalloon").back().text, done);
}

TEST_F(StoreTransferTest, BackupOfAnEmptyStoreAndAFolderThatExistsAlready) {
  const std::string target = m_tmp.MakeFolder("b");
  EXPECT_EQ(m_store.BackupFiles(target).result, StoreRunResult::Completed);
  EXPECT_EQ(m_frame.StatusMessages().back(), Text(1053) + " " + g_TextTable.FormatText(1055, 0u));
  // Names for the next seconds are taken: a backup then cannot make its folder.
  for (const auto& e : fs::directory_iterator(target)) fs::remove_all(e.path());
  const std::time_t now = std::time(nullptr);
  for (int s = 0; s < 5; ++s) {
    const std::time_t t = now + s;
    std::tm local{};
    ::localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "%Y-%b-%d %H-%M-%S", &local);
    fs::create_directory(target + "/" + name);
  }
  m_frame.Clear();
  EXPECT_EQ(m_store.BackupFiles(target).result, StoreRunResult::Failed);
  // The folder that could not be made, and the system's reason.
  const std::vector<std::string> messages = m_frame.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(SaysTheBackupFolderFailed(messages[0], target, "File exists")) << messages[0];
}

// A backup to a folder that has become read-only after an incomplete one:
// the message names the folder and the system's reason, and the status bar
// no longer holds the earlier backup's "incomplete".
TEST_F(StoreTransferTest, ABackupToAReadOnlyFolderNamesItAndReplacesTheEarlierStatus) {
  constexpr int kFiles = 6;
  for (int i = 0; i < kFiles; ++i)
    Card("C_" + std::to_string(100 + i) + ".esm", CardFile({.surname = "DRIVER" + std::to_string(i)}));
  ASSERT_TRUE(m_store.RebuildIndex());
  const std::uintmax_t size = fs::file_size(m_card + "/C_100.esm");
  const std::string disk = m_tmp.MakeFolder("readonly");
  const storetest::TmpfsVolume volume(disk, ((size + 4095) / 4096) * 4096 * 2 + 3 * 4096);
  if (!volume.Mounted()) GTEST_SKIP() << "this machine does not let the test mount a tmpfs (needs root)";
  m_frame.ScriptAnswers({A::Cancel});
  ASSERT_EQ(m_store.BackupFiles(disk).result, StoreRunResult::Stopped);
  ASSERT_NE(m_frame.StatusMessages().back().find("incomplete"), std::string::npos);
  ASSERT_TRUE(storetest::RunShell("mount -o remount,ro '" + disk + "'"));
  m_frame.Clear();
  EXPECT_EQ(m_store.BackupFiles(disk).result, StoreRunResult::Failed);
  const std::vector<std::string> messages = m_frame.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(SaysTheBackupFolderFailed(messages[0], disk, "Read-only file system")) << messages[0];
  ASSERT_FALSE(m_frame.StatusMessages().empty());
  EXPECT_EQ(m_frame.StatusMessages().back(), messages[0]);
}

TEST_F(StoreTransferTest, BackupNeverReplacesAFile) {
  // Two stored files of one name: an unrecognised file in each data folder.
  Card("same.bin", Bytes(300, 0x11));
  Vu("same.bin", Bytes(300, 0x22));
  ASSERT_TRUE(m_store.RebuildIndex());
  const std::string target = m_tmp.MakeFolder("b");
  EXPECT_EQ(m_store.BackupFiles(target).result, StoreRunResult::Completed);
  const std::string card = target + "/" + Folders(target).at(0) + "/Card";
  const std::vector<std::string> names = FilesIn(card);
  ASSERT_EQ(names.size(), 2u);
  // Both are there, each with its own bytes.
  EXPECT_THAT((std::vector<Bytes>{ReadBytes(card + "/" + names[0]), ReadBytes(card + "/" + names[1])}),
              ::testing::UnorderedElementsAre(Bytes(300, 0x11), Bytes(300, 0x22)));
}

TEST_F(StoreTransferTest, BackupAsksRetryWithoutHoldingTheIndexLock) {
  LockCheckingFrame frame(m_store);
  frame.m_bInTray = false;
  const std::string path = Card("JOHN.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  fs::remove(path);  // the copy fails
  frame.ScriptAnswers({A::Retry, A::Cancel});
  const StoreRun run = m_store.BackupFiles(m_tmp.MakeFolder("b"));
  EXPECT_EQ(run.result, StoreRunResult::Stopped);
  EXPECT_EQ(run.done, 0u);
  // Two copy failures, then the backup says it is incomplete.
  ASSERT_EQ(frame.Messages().size(), 3u);
  EXPECT_EQ(frame.m_lockedWhileAsking, 0);
  const auto status = frame.StatusMessages();
  EXPECT_NE(std::find(status.begin(), status.end(), Text(100)), status.end());
  // A stopped backup does not say it is done.
  EXPECT_TRUE(frame.CallsOf("ShowTrayBalloon").empty());
}

TEST_F(StoreTransferTest, TransferReplacesAndMarksSentOnlyAfterTheCopy) {
  Card("JOHN.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const int32_t id = IdOf("JOHN.esm");
  const std::string target = m_tmp.MakeFolder("out");
  WriteBytes(target + "/JOHN.esm", Bytes(10, 0));

  const StoreRun run = m_store.OnTransferToFolder(target, 11, false, false, id);
  EXPECT_EQ(run.result, StoreRunResult::Completed);
  EXPECT_EQ(ReadBytes(target + "/JOHN.esm"), CardFile());
  EXPECT_EQ(m_store.GetMetaInt(id, kMetaSent, 0), 1);
  EXPECT_EQ(m_store.GetSendAction(id, 0), 2);
  EXPECT_TRUE(m_store.GetRecordCopy(id)->m_bSent);

  // To the stick: action 3.
  EXPECT_EQ(m_store.TransferFiles(id, false, false, target, 12).result, StoreRunResult::Completed);
  EXPECT_EQ(m_store.GetSendAction(id, 0), 3);
}

TEST_F(StoreTransferTest, AFailedCopyLeavesTheFileUnsent) {
  LockCheckingFrame frame(m_store);
  frame.m_bInTray = false;
  Card("JOHN.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const int32_t id = IdOf("JOHN.esm");
  const std::string target = m_tmp.MakeFolder("out");
  if (!MakeReadOnly(target)) GTEST_SKIP() << "cannot make a read-only folder here";
  frame.ScriptAnswers({A::Cancel});
  const StoreRun run = m_store.TransferFiles(id, false, false, target, 11);
  MakeWritable(target);
  EXPECT_EQ(run.result, StoreRunResult::Stopped);
  // Made read-only as this machine allows: by its mode, or as immutable for root.
  const auto messages = frame.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0] ==
                  g_TextTable.FormatText(1866, std::string("Permission denied"), target + "/JOHN.esm") ||
              messages[0] ==
                  g_TextTable.FormatText(1866, std::string("Operation not permitted"), target + "/JOHN.esm"))
      << messages[0];
  EXPECT_EQ(frame.m_lockedWhileAsking, 0);
  EXPECT_EQ(m_store.GetMetaInt(id, kMetaSent, 0), 0);
  EXPECT_FALSE(m_store.GetRecordCopy(id)->m_bSent);
  EXPECT_TRUE(FilesIn(target).empty());
}

TEST_F(StoreTransferTest, TransferOfAllFilesSkipsSentOnes) {
  CardSpec other;
  other.surname = "OTHER";
  other.cardNumber = "D9999999000001";
  Card("JOHN.esm", CardFile());
  Card("OTHER.esm", CardFile(other));
  Vu("AB-123.ddd", VuFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_TRUE(m_store.MarkSent(IdOf("OTHER.esm"), true));
  const std::string target = m_tmp / "out/deeper";  // made on the way
  const StoreRun run = m_store.TransferFiles(-1, false, true, target, 11);
  EXPECT_EQ(run.result, StoreRunResult::Completed);
  EXPECT_EQ(run.total, 2u);
  EXPECT_EQ(FilesIn(target), (std::vector<std::string>{"AB-123.ddd", "JOHN.esm"}));
}

TEST_F(StoreTransferTest, ATransferWhileARebuildHoldsTheIndexSaysTheStoreIsBusy) {
  Card("JOHN.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const std::string target = m_tmp.MakeFolder("out");
  StoreRun run;
  {
    HeldIndexLock rebuild(m_store);
    ASSERT_TRUE(rebuild.Held());
    run = m_store.TransferFiles(-1, false, false, target, 11);
  }
  EXPECT_EQ(run.result, StoreRunResult::Failed);
  EXPECT_TRUE(FilesIn(target).empty());
  EXPECT_EQ(m_frame.Messages(), (std::vector<std::string>{Text(1154)}));
}

TEST_F(StoreTransferTest, TransferOfAFileThatLeftTheStoreSendsNothingAndSaysSo) {
  Card("JOHN.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const int32_t id = IdOf("JOHN.esm");
  std::filesystem::remove(m_card + "/JOHN.esm");
  ASSERT_TRUE(m_store.RebuildIndex());
  const std::string target = m_tmp.MakeFolder("out");
  for (const bool related : {false, true}) {
    SCOPED_TRACE(related ? "with related files" : "the file alone");
    m_frame.Clear();
    const StoreRun run = m_store.TransferFiles(id, related, false, target, 11);
    EXPECT_EQ(run.result, StoreRunResult::Nothing);
    EXPECT_EQ(run.done, 0u);
    EXPECT_TRUE(FilesIn(target).empty());
    const auto balloons = m_frame.CallsOf("ShowTrayBalloon");
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].text, Text(311));
    EXPECT_EQ(balloons[0].a, static_cast<int>(BalloonKind::Error));
    for (const std::string& status : m_frame.StatusMessages())
      EXPECT_EQ(status.find(g_TextTable.FormatText(1055, 0u)), std::string::npos) << status;
  }
}

TEST_F(StoreTransferTest, RemovalMovesFileAndMetaTogether) {
  const std::string path = Card("JOHN.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const int32_t first = IdOf("JOHN.esm");
  ASSERT_TRUE(m_store.MarkSent(first, true));
  EXPECT_TRUE(m_store.MoveRelatedFiles(first, false));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(MetaFilePathOf(path)));
  EXPECT_EQ(ReadBytes(g_DeletedFolder + "/JOHN.esm"), CardFile());
  EXPECT_TRUE(ReadStoredFileMeta(g_DeletedFolder + "/meta/JOHN.esm.meta").m_bSent);
  EXPECT_EQ(m_store.RecordCount(), 0u);

  // The same name again: the file and its meta file both take the counter.
  Card("JOHN.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const int32_t second = IdOf("JOHN.esm");
  ASSERT_TRUE(m_store.SetSendAction(second, "2"));
  EXPECT_TRUE(m_store.MoveRelatedFiles(second, false));
  EXPECT_EQ(FilesIn(g_DeletedFolder), (std::vector<std::string>{"JOHN.esm", "JOHN1.esm"}));
  EXPECT_EQ(ReadStoredFileMeta(g_DeletedFolder + "/meta/JOHN1.esm.meta").m_nSendFileAction, 2);
  EXPECT_TRUE(ReadStoredFileMeta(g_DeletedFolder + "/meta/JOHN.esm.meta").m_bSent);

  // A name without an extension takes the counter at its end.
  WriteBytes(g_DeletedFolder + "/NOEXT", Bytes(5, 1));
  const std::string plain = Card("NOEXT", Bytes(300, 7));
  EXPECT_TRUE(m_store.MoveFileAndMeta(plain, -1));
  EXPECT_EQ(ReadBytes(g_DeletedFolder + "/NOEXT1"), Bytes(300, 7));
}

TEST_F(StoreTransferTest, RemovalWithRelatedFilesStopsAtCancelAndRebuilds) {
  CardSpec later;
  later.day = kDay + 86400;
  Card("JOHN_a.esm", CardFile());
  Card("JOHN_b.esm", CardFile(later));
  Card("JOHN_c.esm", CardFile(later));
  ASSERT_TRUE(m_store.RebuildIndex());
  // The deleted-files folder cannot be written: every move fails.
  if (!MakeReadOnly(g_DeletedFolder)) GTEST_SKIP() << "cannot make a read-only folder here";
  m_frame.ScriptAnswers({A::Ok, A::Cancel});
  const bool result = m_store.MoveRelatedFiles(IdOf("JOHN_a.esm"), true);
  MakeWritable(g_DeletedFolder);
  EXPECT_FALSE(result);
  ASSERT_EQ(m_frame.Messages().size(), 2u);
  EXPECT_EQ(m_frame.Messages()[0], g_TextTable.FormatText(1531, "JOHN_a.esm", g_DeletedFolder));
  EXPECT_EQ(FilesIn(m_card).size(), 3u);  // nothing lost
  EXPECT_EQ(m_store.RecordCount(), 3u);

  // Writable again: all three go together.
  m_frame.Clear();
  EXPECT_TRUE(m_store.MoveRelatedFiles(IdOf("JOHN_b.esm"), true));
  EXPECT_TRUE(FilesIn(m_card).empty());
  EXPECT_EQ(FilesIn(g_DeletedFolder).size(), 3u);
  EXPECT_EQ(m_store.RecordCount(), 0u);
  EXPECT_TRUE(m_frame.Messages().empty());
}

}  // namespace

namespace {

// A store progress window that does something at one file: the moment a
// pass reports file `at`, before that file is copied.
class ActAtFile final : public StoreProgress {
 public:
  ActAtFile(int at, std::function<void()> act) : m_at(at), m_act(std::move(act)) {}
  void SetText(const std::string&) override {}
  bool SetProgress(int position, int range) override {
    if (position == m_at && range > 0 && m_act) std::exchange(m_act, nullptr)();
    return true;
  }
  bool ShouldContinue() const override { return true; }
  void SetContinue(bool) override {}
  void Show(bool) override {}
  void ClearClosedByUser() override {}

 private:
  int m_at;
  std::function<void()> m_act;
};

constexpr int kStickFiles = 40;
constexpr int kPullAt = 10;

}  // namespace

// The stick is pulled (unmounted lazily, as a pulled stick leaves the
// system) while Send Files copies to it. Nothing lands on the machine's own
// disk under the empty mount point, the retry window is asked for the stick,
// and only files whole on the stick are marked sent. Then once more with the
// stick put back while the retry window waits: the copy goes on there.
TEST_F(StoreTransferTest, AStickPulledDuringTheTransferGetsNothingWrittenElsewhereNorMarkedSent) {
  const std::string point = m_tmp / "media/STICK";
  storetest::LoopVolume stick(m_tmp / "stick.img", "ext4", point, 16);
  if (!stick.Mounted()) GTEST_SKIP() << stick.Why();
  std::vector<Bytes> bytes;
  for (int i = 0; i < kStickFiles; ++i) {
    bytes.push_back(CardFile({.surname = "DRIVER" + std::to_string(i)}));
    Card("C_" + std::to_string(100 + i) + ".esm", bytes.back());
  }
  ASSERT_TRUE(m_store.RebuildIndex());
  const std::string transfer = point + "/Kestrum/Transfers";

  for (const bool putBack : {false, true}) {
    SCOPED_TRACE(putBack ? "the stick put back" : "the retry window cancelled");
    if (!stick.StillMounted()) {
      ASSERT_TRUE(stick.Remount());
    }
    fs::remove_all(point + "/Kestrum");
    for (int i = 0; i < kStickFiles; ++i)
      m_store.MarkSent(IdOf("C_" + std::to_string(100 + i) + ".esm"), false);
    m_frame.Clear();
    ActAtFile pull(kPullAt, [&] { EXPECT_TRUE(stick.Pull()); });
    m_store.SetProgressWindow(&pull);
    int asked = 0;
    const StoreRun run = m_store.TransferFiles(-1, false, false, transfer, 12, [&] {
      ++asked;
      // What lies under the mount point now is the machine's own disk.
      EXPECT_TRUE(fs::is_empty(point)) << "written to the disk under the empty mount point";
      if (!putBack) return std::string();
      EXPECT_TRUE(stick.Remount());
      return transfer;
    });
    m_store.SetProgressWindow(nullptr);
    EXPECT_EQ(asked, 1) << "the retry window asks for the stick";
    if (!putBack) {
      EXPECT_EQ(run.result, StoreRunResult::Stopped);
      EXPECT_TRUE(fs::is_empty(point)) << "written to the disk under the empty mount point";
      EXPECT_EQ(m_frame.Messages(), (std::vector<std::string>{g_TextTable.FormatText(1166, run.done, 40u)}));
      ASSERT_TRUE(stick.Remount());
    } else {
      EXPECT_EQ(run.result, StoreRunResult::Completed);
      EXPECT_EQ(run.done, static_cast<unsigned>(kStickFiles));
    }
    // Marked sent exactly when the file is whole on the stick.
    unsigned sent = 0;
    for (int i = 0; i < kStickFiles; ++i) {
      const std::string name = "C_" + std::to_string(100 + i) + ".esm";
      const bool marked = m_store.GetMetaInt(IdOf(name), kMetaSent, 0) == 1;
      const bool whole = fs::exists(transfer + "/" + name) && ReadBytes(transfer + "/" + name) == bytes[i];
      EXPECT_EQ(marked, whole) << name;
      sent += marked ? 1 : 0;
    }
    for (const auto& e : fs::directory_iterator(transfer))
      EXPECT_FALSE(IsStoreTempFileName(e.path().filename().string())) << "half a file on the stick";
    if (putBack) {
      EXPECT_EQ(sent, static_cast<unsigned>(kStickFiles));
    } else {
      EXPECT_LE(sent, static_cast<unsigned>(kPullAt + 1));
    }
  }
}

// The backup target is a tiny tmpfs that fills after a few files: the
// copy-failure box offers Retry, Skip and Cancel. Skip goes on with the next
// file, Cancel stops; either way the backup folder says it is incomplete,
// and a message says so too.
// The copy-failure question (text number) with that cause about one of
// the stored card files copied into folder.
static bool AskedAboutOneOf(const std::string& text, int number, const std::string& cause,
                            const std::string& folder) {
  for (const std::string& name : FilesIn(GetCardDataDirectory()))
    if (text == g_TextTable.FormatText(number, cause, folder + name)) return true;
  return false;
}

TEST_F(StoreTransferTest, ABackupOntoAFullDiskSkipsOrCancelsAndSaysItIsIncomplete) {
  constexpr int kFiles = 15;
  for (int i = 0; i < kFiles; ++i)
    Card("C_" + std::to_string(100 + i) + ".esm", CardFile({.surname = "DRIVER" + std::to_string(i)}));
  ASSERT_TRUE(m_store.RebuildIndex());
  const std::uintmax_t size = fs::file_size(m_card + "/C_100.esm");
  const std::string disk = m_tmp.MakeFolder("full");
  // Room for about four files (tmpfs counts in pages).
  const std::uintmax_t room = ((size + 4095) / 4096) * 4096 * 4 + 3 * 4096;
  const storetest::TmpfsVolume full(disk, room);
  if (!full.Mounted()) GTEST_SKIP() << "this machine does not let the test mount a tmpfs (needs root)";
  struct Case {
    const char* what;
    A answer;
  };
  for (const Case& c : {Case{"Cancel", A::Cancel}, Case{"Skip", A::Skip}}) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());
    m_frame.Clear();
    // Cancel ends at the first box; Skip is the answer to every one.
    for (int i = 0; i < (c.answer == A::Skip ? kFiles : 1); ++i) m_frame.ScriptAnswers({c.answer});
    const StoreRun run = m_store.BackupFiles(disk);
    EXPECT_EQ(run.result, StoreRunResult::Stopped);
    EXPECT_GE(run.done, 1u);
    EXPECT_LT(run.done, static_cast<unsigned>(kFiles));
    if (c.answer == A::Skip) {
      EXPECT_EQ(run.done + run.skipped, static_cast<unsigned>(kFiles)) << "every file was tried";
    } else {
      EXPECT_EQ(run.skipped, 0u);
    }
    const std::vector<std::string> made = Folders(disk);
    ASSERT_EQ(made.size(), 1u);
    const std::string marked = made[0];
    EXPECT_NE(marked.find(Text(1163)), std::string::npos) << marked;
    const std::vector<std::string> messages = m_frame.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), g_TextTable.FormatText(1164, run.done, kFiles, disk + "/" + marked));
    const auto boxes = m_frame.CallsOf("ShowMessage");
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes.front().a, static_cast<int>(MessageButtons::RetrySkipCancel));
    // The box names the cause and says what failed: a backup, not a send.
    const std::string folder = disk + "/" + made[0].substr(0, made[0].size() - Text(1163).size() - 1);
    EXPECT_TRUE(AskedAboutOneOf(boxes.front().text, 1865, "No space left on device", folder + "/Card/"))
        << boxes.front().text;
    // What was copied is whole.
    for (const std::string& name : FilesIn(disk + "/" + marked + "/Card")) {
      EXPECT_FALSE(IsStoreTempFileName(name));
      EXPECT_EQ(ReadBytes(disk + "/" + marked + "/Card/" + name), ReadBytes(m_card + "/" + name));
    }
  }
}

// A transfer onto a full disk and onto a read-only one: the box names the
// system's cause, and after Cancel the status bar says how many files were
// copied.
TEST_F(StoreTransferTest, ACopyFailureNamesItsCauseAndCancelSaysHowFarTheCopyCame) {
  constexpr int kFiles = 6;
  for (int i = 0; i < kFiles; ++i)
    Card("C_" + std::to_string(100 + i) + ".esm", CardFile({.surname = "DRIVER" + std::to_string(i)}));
  ASSERT_TRUE(m_store.RebuildIndex());
  const std::uintmax_t size = fs::file_size(m_card + "/C_100.esm");
  struct Case {
    const char* what;
    bool readOnly;
    const char* cause;
  };
  for (const Case& c : {Case{"a full disk", false, "No space left on device"},
                        Case{"a read-only disk", true, "Read-only file system"}}) {
    SCOPED_TRACE(c.what);
    const std::string disk = m_tmp.MakeFolder(c.readOnly ? "readonly" : "full");
    // Room for about two files (tmpfs counts in pages).
    const storetest::TmpfsVolume volume(disk, ((size + 4095) / 4096) * 4096 * 2 + 2 * 4096);
    if (!volume.Mounted()) GTEST_SKIP() << "this machine does not let the test mount a tmpfs (needs root)";
    if (c.readOnly) {
      ASSERT_TRUE(storetest::RunShell("mount -o remount,ro '" + disk + "'"));
    }
    m_frame.Clear();
    m_frame.ScriptAnswers({A::Cancel});
    const StoreRun run = m_store.TransferFiles(-1, false, false, disk, 11);
    EXPECT_EQ(run.result, StoreRunResult::Stopped);
    const std::vector<std::string> files = FilesIn(disk);
    EXPECT_EQ(run.done, files.size());
    const auto boxes = m_frame.CallsOf("ShowMessage");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(AskedAboutOneOf(boxes[0].text, 1866, c.cause, disk + "/")) << boxes[0].text;
    EXPECT_EQ(boxes[0].b, static_cast<int>(MessageIcon::Warning));
    EXPECT_EQ(m_frame.StatusMessages().back(),
              Text(1056) + " " + g_TextTable.FormatText(1869, run.done, static_cast<unsigned>(kFiles)));
  }
}

// The stick was pulled before the copy began (the backup prompt answered
// after the stick went): its empty mount point lies on the machine's own
// disk. Neither the backup nor the transfer writes there, and no file is
// marked sent.
TEST_F(StoreTransferTest, AStickGoneBeforeTheCopyBeginsGetsNothingWrittenNorMarkedSent) {
  const std::string point = m_tmp / "media/STICK";
  storetest::LoopVolume stick(m_tmp / "stick.img", "ext4", point, 16);
  if (!stick.Mounted()) GTEST_SKIP() << stick.Why();
  for (int i = 0; i < 3; ++i)
    Card("C_" + std::to_string(100 + i) + ".esm", CardFile({.surname = "D" + std::to_string(i)}));
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_TRUE(stick.Pull());

  const StoreRun backup = m_store.BackupFiles(point + "/Kestrum/Backups", true);
  EXPECT_NE(backup.result, StoreRunResult::Completed);
  EXPECT_TRUE(fs::is_empty(point)) << "the backup wrote to the disk under the empty mount point";
  const StoreRun transfer =
      m_store.TransferFiles(-1, false, false, point + "/Kestrum/Transfers", 12, nullptr);
  EXPECT_NE(transfer.result, StoreRunResult::Completed);
  EXPECT_TRUE(fs::is_empty(point)) << "the transfer wrote to the disk under the empty mount point";
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(m_store.GetMetaInt(IdOf("C_" + std::to_string(100 + i) + ".esm"), kMetaSent, 0), 0) << i;
}
