/*
 * Runs the file index over real temporary folders and checks the record list it builds. Many tests
 * write files through the fixture, call RebuildIndex and look records up by name, id, path or
 * identity; others cover sorting, marks, the lock and the signal to the navigator. The store owns
 * its records and links them through m_pNext, so a pointer into the list is good only while no
 * rebuild can run. CopyRecords and GetRecordCopy hand out copies that outlive one. The fixture's
 * main frame collects status messages, and its busy flag makes a rebuild refuse.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/text_table.h"
#include "store/file_store.h"
#include "store/store_refresh_signal.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;

// Sets a file's last-write time (seconds since 1970).
void SetWriteTime(const std::string& path, time_t seconds) {
  // utimensat takes the access time first and the write time second; both get the same value.
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

int32_t IdOf(const CFileStore& store, const std::string& name) {
  // Searches a copy of the list, so no lock has to be held while it runs.
  for (const auto& r : store.CopyRecords())
    if (r.m_szFileName == name) return r.m_nId;
  return -1;
}

using IndexTest = StoreTest;

TEST_F(IndexTest, EmptyFolders) {
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_EQ(m_store.GetFirstRecord(), nullptr);
  EXPECT_EQ(m_store.RecordCount(), 0u);
  const auto status = m_frame.StatusMessages();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front(), "Indexing files...");
}

TEST_F(IndexTest, RecordsOfBothFolders) {
  const std::string card = Card("holder.esm", CardFile());
  Vu("unit.ddd", VuFile());
  Card("junk.bin", Bytes(1500, 0x55));
  SetWriteTime(card, 1700000000);
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_EQ(m_store.RecordCount(), 3u);
  // It said it was reading the index, and stops saying so once done.
  const auto messages = m_frame.StatusMessages();
  // Messages about single files may follow this one, so it is looked for anywhere; only the empty
  // message has to be last.
  EXPECT_NE(std::find(messages.begin(), messages.end(), g_TextTable.GetText(95)), messages.end());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "");

  const StoredFileRecord* c = ByName("holder.esm");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_szPath, card);
  EXPECT_EQ(c->m_nType, 1);
  // File times count steps of 100 nanoseconds from 1601, and 11644473600 seconds lie between 1601
  // and 1970. Here the sum is 13344473600 seconds, times ten million.
  EXPECT_EQ(c->m_ftLastWrite, (1700000000ull + 11644473600ull) * 10000000ull);
  EXPECT_EQ(c->m_ftRecordTime, c->m_ftLastWrite) << "a card file is ordered by its write time";
  // 1700000000 is 80000 seconds into its UTC day, which is 22:13:20.
  EXPECT_NE(c->m_szFileTimeText.find("22:13:20"), std::string::npos) << c->m_szFileTimeText << ": UTC";
  EXPECT_TRUE(c->m_szDownloadTimeText.empty());
  EXPECT_EQ(c->m_nSendState, kSendStateNotSent);

  const StoredFileRecord* v = ByName("unit.ddd");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->m_nType, kStoredTypeVehicleUnit);
  // The unit's clock stood at noon of kDay, 43200 seconds into it, while the file itself was
  // written when the test ran.
  EXPECT_EQ(v->m_ftRecordTime, (uint64_t{kDay} + 12 * 3600 + 11644473600ull) * 10000000ull)
      << "a vehicle-unit file is ordered by the unit's time at download";
  EXPECT_NE(v->m_szDownloadTimeText.find("12:00:00"), std::string::npos) << v->m_szDownloadTimeText;

  const StoredFileRecord* u = ByName("junk.bin");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->m_nType, kStoredTypeUnrecognised);
  EXPECT_EQ(u->m_szIdentity1, "junk.bin") << "an unrecognised file keeps its name as identity";

  const auto status = m_frame.StatusMessages();
  EXPECT_NE(std::find(status.begin(), status.end(), "Reading File  holder.esm"), status.end());
}

TEST_F(IndexTest, IdsAreKeptAndNeverReused) {
  Card("a.esm", CardFile());
  Card("b.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const int32_t a = IdOf(m_store, "a.esm"), b = IdOf(m_store, "b.esm");
  // The order in which a folder lists its files is not fixed, so either of the two may have the
  // larger id.
  const int32_t largest = std::max(a, b);

  Card("c.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_EQ(IdOf(m_store, "a.esm"), a);
  EXPECT_EQ(IdOf(m_store, "b.esm"), b);
  const int32_t c = IdOf(m_store, "c.esm");
  EXPECT_EQ(c, largest + 1);

  // The newest record goes; the next new file must not take its id, or a
  // list item holding it would name another file.
  fs::remove(m_card + "/c.esm");
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_EQ(IdOf(m_store, "c.esm"), -1);
  Card("d.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_GT(IdOf(m_store, "d.esm"), c);
}

TEST_F(IndexTest, AReplacedFileIsReadAgain) {
  const std::string path = Card("same.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const int32_t id = IdOf(m_store, "same.esm");
  EXPECT_EQ(m_store.GetRecordCopy(id)->m_szIdentity1, "JOHN SMITH");

  CardSpec other;
  other.surname = "JONES";
  other.firstNames = "ANN";
  WriteBytes(path, CardFile(other));
  // Without this the second write could carry the same time as the first, as both may fall within
  // one clock step of the file system.
  SetWriteTime(path, 1700000000);
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_EQ(m_store.RecordCount(), 1u);
  const auto r = m_store.GetRecordCopy(id);
  ASSERT_TRUE(r) << "the record keeps its id";
  EXPECT_EQ(r->m_szIdentity1, "ANN JONES");

  WriteBytes(path, Bytes(1200, 0x11));
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_EQ(m_store.GetRecordCopy(id)->m_nType, kStoredTypeUnrecognised);
}

TEST_F(IndexTest, FilesOfFiveMegabytesAreNotIndexed) {
  Bytes big = CardFile();
  // 5242879 is one byte below 5 * 1024 * 1024; the byte added next reaches the limit, which is
  // itself excluded.
  big.resize(5242879, 0);
  Card("below.bin", big);
  big.push_back(0);
  Card("at.bin", big);
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_EQ(Names(), std::vector<std::string>{"below.bin"});
}

TEST_F(IndexTest, SubFoldersMetaAndTemporaryFiles) {
  Card("top.esm", CardFile());
  m_tmp.MakeFolder("data/card/old");
  Card("old/archived.esm", CardFile());
  m_tmp.MakeFolder("data/card/.hidden");
  Card(".hidden/secret.esm", CardFile());
  m_tmp.MakeFolder("data/card/meta");
  Card("meta/top.esm.meta", Bytes(1200, 0));
  Card(".kestrum-tmp-AbC123", CardFile());  // an unfinished copy of the store's own
  // Names a template can make from a holder name or registration: stored
  // files, though they look a little like the two above.
  Card("J.meta SMITH.esm", CardFile());
  Card("loose.esm.meta", Bytes(1200, 0));
  Card(".kestrum-tmp-SMITH JOHN.esm", CardFile());
  // The link leads from the sub-folder back to the card folder. A scan that followed it would find
  // the same files again, one level deeper each time.
  ASSERT_EQ(::symlink("..", (m_card + "/old/loop").c_str()), 0);

  const std::vector<std::string> top = {".kestrum-tmp-SMITH JOHN.esm", "J.meta SMITH.esm", "loose.esm.meta",
                                        "top.esm"};
  ASSERT_TRUE(m_store.RebuildIndex());
  auto names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, top) << "sub-folders only with INDEX-SUBDIRS";

  SetFiles("INDEX-SUBDIRS", "1");
  ASSERT_TRUE(m_store.RebuildIndex());
  names = Names();
  std::sort(names.begin(), names.end());
  std::vector<std::string> all = top;
  // Only archived.esm joins, as the hidden folder and the meta folder stay out even now. In byte
  // order it comes after the capital J and before loose.esm.meta, hence place 2.
  all.insert(all.begin() + 2, "archived.esm");
  EXPECT_EQ(names, all);
}

TEST_F(IndexTest, NamesThatDifferInCaseAreTwoFiles) {
  Card("a.esm", CardFile());
  Card("A.ESM", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_EQ(m_store.RecordCount(), 2u);
  // FindRecordByPath returns a pointer into the list; the lock keeps other threads from rebuilding
  // while it is in use.
  CFileStore::IndexLock lock(m_store);
  ASSERT_TRUE(lock);
  EXPECT_EQ(m_store.FindRecordByPath(m_card + "/A.ESM", false)->m_szFileName, "A.ESM")
      << "the exact path first";
  EXPECT_EQ(m_store.FindRecordByPath(m_card + "/a.esm", false)->m_szFileName, "a.esm");
  EXPECT_NE(m_store.FindRecordByPath(m_card + "/a.Esm", false), nullptr) << "else without regard to case";
  EXPECT_NE(m_store.FindRecordByPath("A", true), nullptr) << "by title";
  EXPECT_EQ(m_store.FindRecordByPath("b", true), nullptr);
}

TEST_F(IndexTest, NothingWhileTheMainFrameIsBusy) {
  Card("a.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  Card("b.esm", CardFile());
  m_frame.m_bBusy = true;
  EXPECT_FALSE(m_store.RebuildIndex());
  m_frame.m_bBusy = false;
  // A refused rebuild leaves the old list as it was, although b.esm is already on disk.
  EXPECT_EQ(Names(), std::vector<std::string>{"a.esm"});
}

// The scan reads each new file through one descriptor opened beside its
// folder: a link to a file is a file, a pipe is never read (the scan must
// not wait on it), and a file of the index's size limit is passed over.
TEST_F(IndexTest, OnlyRegularFilesBelowTheLimitAreRead) {
  TempFolder outside;
  const Bytes card = CardFile();
  outside.WriteFile("linked.esm", std::string(card.begin(), card.end()));
  ASSERT_EQ(::symlink((outside / "linked.esm").c_str(), (m_card + "/link.esm").c_str()), 0);
  // Nothing opens the other end of the pipe, so a blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((m_card + "/pipe.esm").c_str(), 0600), 0);
  Bytes large = card;
  // 0x500000 is 5242880 bytes, the first size that is passed over; one byte less is still indexed.
  large.resize(0x500000, 0);
  Card("large.esm", large);
  large.resize(0x500000 - 1);
  Card("below.esm", large);
  ASSERT_TRUE(m_store.RebuildIndex());
  auto names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"below.esm", "link.esm"}));
  const StoredFileRecord* below = ByName("below.esm");
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->m_nFileSize, 0x500000u - 1) << "read whole";
}

TEST_F(IndexTest, AnUnreadableFileGetsNoRecord) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = Card("locked.esm", CardFile());
  ::chmod(path.c_str(), 0);
  // The file is left out, but the rebuild as a whole still succeeds.
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_EQ(m_store.RecordCount(), 0u);
}

// A hidden folder counts, and a path that does not exist gives false.
TEST(FileStoreHelpers, HasSubfolders) {
  TempFolder tmp;
  EXPECT_FALSE(HasSubfolders(tmp.Path()));
  tmp.WriteFile("file.esm", "x");
  EXPECT_FALSE(HasSubfolders(tmp.Path())) << "files are no folders";
  tmp.MakeFolder(".hidden");
  EXPECT_TRUE(HasSubfolders(tmp.Path()));
  EXPECT_FALSE(HasSubfolders(tmp / "none"));
}

// ---- queries -----------------------------------------------------------------------

class QueryTest : public StoreTest {
 protected:
  // Five files; the test then sets the fields it sorts on, as the navigator
  // sets its own.
  void SetUp() override {
    StoreTest::SetUp();
    for (const char* name : {"e.esm", "d.esm", "c.esm", "b.esm", "a.esm"}) Card(name, CardFile());
    ASSERT_TRUE(m_store.RebuildIndex());
  }
  // Changes the store's own records, under the lock; a change to the result of CopyRecords would
  // never reach the sort.
  void Set(const std::string& name, const std::function<void(StoredFileRecord&)>& change) {
    CFileStore::IndexLock lock(m_store);
    for (StoredFileRecord* r = m_store.GetFirstRecord(); r; r = r->m_pNext)
      if (r->m_szFileName == name) change(*r);
  }
  std::vector<std::string> SortedBy(int k) {
    EXPECT_TRUE(m_store.SortRecords(k));
    return Names();
  }
};

TEST_F(QueryTest, SortKeys) {
  const std::vector<std::string> order = {"a.esm", "b.esm", "c.esm", "d.esm", "e.esm"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    Set(order[i], [&](StoredFileRecord& r) {
      r.m_nNavState = static_cast<int>(i);
      // The identities become B, c, D, e and F. Compared as bytes they would sort B, D, F, c, e,
      // so the expected order shows that case is ignored.
      r.m_szIdentity1 = std::string(1, static_cast<char>(i % 2 ? 'b' + i : 'B' + i));  // mixed case
      r.m_ftRecordTime = 0xF000000000000000ull + i;    // beyond the signed range
      r.m_tPeriodStart = static_cast<int64_t>(i) - 2;  // negative too
      r.m_nSendState = 8 + static_cast<int>(i);
    });
  }
  const std::vector<std::string> reversed(order.rbegin(), order.rend());
  // The fields set above rise together with the file name, so one expected order serves each key.
  // Changing the sign each time means that every call after the first has to turn the list around.
  for (int key : {1, 2, 3, 4, 5, 9}) {
    EXPECT_EQ(SortedBy(key), reversed) << "key " << key << ": descending";
    EXPECT_EQ(SortedBy(-key), order) << "key " << -key << ": ascending";
  }
  EXPECT_EQ(SortedBy(0), reversed) << "key 0 is the file name";
}

TEST_F(QueryTest, EqualRecordsKeepTheirOrder) {
  for (const char* name : {"a.esm", "c.esm", "e.esm"})
    Set(name, [](StoredFileRecord& r) { r.m_szIdentity1 = "same"; });
  for (const char* name : {"b.esm", "d.esm"})
    Set(name, [](StoredFileRecord& r) { r.m_szIdentity1 = "SAME"; });
  // Sets a known starting order before the ties are tried.
  ASSERT_TRUE(m_store.SortRecords(-9));  // by file name, ascending
  const auto before = Names();
  // A descending sort must not be an ascending one reversed, since that would turn equal records
  // around too.
  EXPECT_EQ(SortedBy(2), before) << "all equal without regard to case";
  EXPECT_EQ(SortedBy(-2), before);

  Set("c.esm", [](StoredFileRecord& r) { r.m_szIdentity1 = "zz"; });
  EXPECT_EQ(SortedBy(2), (std::vector<std::string>{"c.esm", "a.esm", "b.esm", "d.esm", "e.esm"}));
  EXPECT_EQ(SortedBy(-2), (std::vector<std::string>{"a.esm", "b.esm", "d.esm", "e.esm", "c.esm"}));
}

TEST_F(IndexTest, LatestOfIdentity) {
  SetWriteTime(Card("old.esm", CardFile()), 1700000000);
  SetWriteTime(Card("new.esm", CardFile()), 1700086400);
  CardSpec other;
  other.cardNumber = "D1234567000002";
  // Older than the other two card files, yet still the latest of its own number: write times are
  // compared only within one identity.
  SetWriteTime(Card("othercard.esm", CardFile(other)), 1600000000);
  VuSpec vu;
  vu.registration = "JOHN SMITH";  // the holder's name, but no card number
  Vu("unit.ddd", VuFile(vu));
  ASSERT_TRUE(m_store.RebuildIndex());
  CFileStore::IndexLock lock(m_store);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(m_store.IsLatestOfIdentity(*ByName("old.esm")));
  EXPECT_TRUE(m_store.IsLatestOfIdentity(*ByName("new.esm")));
  EXPECT_TRUE(m_store.IsLatestOfIdentity(*ByName("othercard.esm"))) << "another card number is another card";
  EXPECT_TRUE(m_store.IsLatestOfIdentity(*ByName("unit.ddd"))) << "a vehicle never matches a card";

  int32_t ids[8];
  const int32_t newId = ByName("new.esm")->m_nId;
  // The result is the number of ids written, without the record asked about: only old.esm shares
  // the card number of new.esm. A capacity of 0 or an unknown id gives 0.
  EXPECT_EQ(m_store.GetRelatedIds(newId, ids, 8, false), 1);
  EXPECT_EQ(ids[0], ByName("old.esm")->m_nId);
  EXPECT_EQ(m_store.GetRelatedIds(newId, ids, 0, false), 0);
  EXPECT_EQ(m_store.GetRelatedIds(-5, ids, 8, false), 0);
  ByName("old.esm")->m_bSent = true;
  EXPECT_EQ(m_store.GetRelatedIds(newId, ids, 8, true), 0) << "only unsent files";
}

TEST_F(IndexTest, OfTwoEquallyLateFilesExactlyOneIsLatest) {
  SetWriteTime(Card("one.esm", CardFile()), 1700000000);
  SetWriteTime(Card("two.esm", CardFile()), 1700000000);
  ASSERT_TRUE(m_store.RebuildIndex());
  CFileStore::IndexLock lock(m_store);
  // Which of the two wins is left open; both or neither would make the results equal.
  EXPECT_NE(m_store.IsLatestOfIdentity(*ByName("one.esm")), m_store.IsLatestOfIdentity(*ByName("two.esm")));
}

TEST_F(IndexTest, SameDownload) {
  Vu("unit.ddd", VuFile());
  Card("holder.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  CFileStore::IndexLock lock(m_store);
  // A copy by value, so the changes below leave the index alone and the search can still return
  // the address of the store's own record.
  StoredFileRecord copy = *ByName("unit.ddd");
  EXPECT_EQ(m_store.FindSameDownload(copy), ByName("unit.ddd"));
  copy.m_tDownload += 1;
  EXPECT_EQ(m_store.FindSameDownload(copy), nullptr) << "another download time";
  copy = *ByName("unit.ddd");
  copy.m_bHeader = true;
  copy.m_nHeaderKind = 1;
  EXPECT_EQ(m_store.FindSameDownload(copy), nullptr) << "another lead";
  EXPECT_EQ(m_store.FindSameDownload(*ByName("holder.esm")), nullptr) << "card files never match";
  // A link kept in the copy would point to a record that a later rebuild may free.
  EXPECT_EQ(copy.m_pNext, nullptr) << "a copy never carries the link into the index";
}

TEST_F(IndexTest, ClearMarks) {
  Card("a.esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  {
    CFileStore::IndexLock lock(m_store);
    m_store.GetFirstRecord()->m_bMarked = true;
  }
  m_store.ClearMarks();
  EXPECT_FALSE(m_store.CopyRecords().front().m_bMarked);
}

// ---- lock ----------------------------------------------------------------------------

TEST_F(IndexTest, ATimedOutWaitFails) {
  Card("a.esm", CardFile());
  ASSERT_TRUE(m_store.LockIndex());
  ASSERT_TRUE(m_store.LockIndex()) << "the holder may take it again";
  // Two locks and one unlock: the lock is counted, so this thread still holds it while the other
  // one tries.
  m_store.UnlockIndex();

  // Both start as true, so a false afterwards can only come from the calls in the thread.
  std::atomic<bool> locked{true}, rebuilt{true};
  std::thread other([&] {
    locked = m_store.LockIndex();
    if (locked) m_store.UnlockIndex();
    rebuilt = m_store.RebuildIndex();
    m_store.UnlockIndex();  // not the holder: changes nothing
  });
  other.join();
  EXPECT_FALSE(locked) << "two threads never hold the lock";
  EXPECT_FALSE(rebuilt);
  EXPECT_EQ(m_store.RecordCount(), 0u) << "the list is left alone";
  m_store.UnlockIndex();

  // After the holder's second unlock another thread gets the lock, so the unlock from the wrong
  // thread has not upset the count.
  std::thread again([&] { rebuilt = m_store.RebuildIndex(); });
  again.join();
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(m_store.RecordCount(), 1u);
}

// Copies taken while other threads rebuild stay valid after their records
// are freed (the sanitizer build catches any use of a freed record).
TEST_F(IndexTest, CopiesOutliveRebuilds) {
  for (int i = 0; i < 20; ++i) Card("f" + std::to_string(i) + ".esm", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    // Twenty is even, so a round and its file number are odd or even together: even-numbered files
    // are removed and odd-numbered ones written again. fs::remove on a file already gone returns
    // false and does not throw.
    for (int round = 0; !stop; ++round) {
      const std::string name = m_card + "/f" + std::to_string(round % 20) + ".esm";
      if (round % 2)
        WriteBytes(name, CardFile());
      else
        fs::remove(name);
      m_store.RebuildIndex();
    }
  });
  std::size_t seen = 0;
  for (int i = 0; i < 200; ++i) {
    for (const StoredFileRecord& r : m_store.CopyRecords()) seen += r.m_szPath.size() > 0;
    // 25 possible ids for at most 20 records mean that some lookups return nothing, which is a
    // normal result here.
    if (auto r = m_store.GetRecordCopy(i % 25)) seen += r->m_szIdentity1 == "JOHN SMITH";
    CFileStore::IndexLock lock(m_store);
    // The wait for the lock can time out while the other thread rebuilds. The walk is then
    // skipped, because m_pNext may be followed only under the lock.
    if (lock)
      for (const StoredFileRecord* r = m_store.GetFirstRecord(); r; r = r->m_pNext) seen += r->m_nType == 1;
  }
  // Must come before join, as the thread ends only when it sees the flag.
  stop = true;
  churn.join();
  EXPECT_GT(seen, 0u);
}

// ---- refresh signal ------------------------------------------------------------------

TEST_F(IndexTest, RefreshSignalConditions) {
  int fired = 0;
  struct Case {
    const char* comment;
    bool connected, frame, busy, indexBusy, fires;
  };
  // Each row after the first breaks one condition, so a wrong signal points to the check that let
  // it through.
  const Case cases[] = {
      {"all clear", true, true, false, false, true},
      {"no navigator yet", false, true, false, false, false},
      {"no main frame", true, false, false, false, false},
      {"main frame busy", true, true, true, false, false},
      {"navigator updating files", true, true, false, true, false},
  };
  for (const Case& c : cases) {
    fired = 0;
    if (c.connected)
      StoreRefreshSignal::Connect([&] { ++fired; });
    else
      StoreRefreshSignal::Disconnect();
    m_frame.m_bBusy = c.busy;
    m_frame.m_bIndexBusy = c.indexBusy;
    // The pointer is global, so it is put back after the call for the rows that follow.
    MainFrameServices* saved = g_MainFrame.load();
    if (!c.frame) g_MainFrame = nullptr;
    EXPECT_EQ(m_store.NotifyNavigator(), c.fires) << c.comment;
    g_MainFrame = saved;
    EXPECT_EQ(fired, c.fires ? 1 : 0) << c.comment;
  }
  // The connected function refers to the local counter, so it must be dropped before this test
  // returns.
  StoreRefreshSignal::Disconnect();
  m_frame.m_bBusy = m_frame.m_bIndexBusy = false;
}

}  // namespace
