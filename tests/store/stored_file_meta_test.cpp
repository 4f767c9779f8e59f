/*
 * Checks how the store keeps a file's sent state in an ini file under a meta folder beside it, and
 * how the index record follows. The path rule is tested alone. The other tests start from one
 * indexed card file with no meta folder yet, change or read its state through the store, and
 * compare getters, raw ini text and record copy.
 */
#include "store/stored_file_meta.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "store/store_refresh_signal.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;

TEST(StoredFileMeta, PathBesideTheFile) {
  EXPECT_EQ(MetaFilePathOf("/data/card/JOHN SMITH_24-03-05_140709.esm"),
            "/data/card/meta/JOHN SMITH_24-03-05_140709.esm.meta");
  // A leading slash is enough of a folder part, so a file at the root still gets a meta path.
  EXPECT_EQ(MetaFilePathOf("/x.ddd"), "/meta/x.ddd.meta");
  EXPECT_EQ(MetaFilePathOf("x.ddd"), "") << "no folder part";
}

class MetaTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    Card("a.esm", CardFile());
    ASSERT_TRUE(m_store.RebuildIndex());
    ASSERT_EQ(m_store.RecordCount(), 1u);
    m_id = m_store.CopyRecords().front().m_nId;
    m_meta = m_card + "/meta/a.esm.meta";
  }
  std::string Raw(const char* key) const { return platform::ini::ReadString("FILE", key, "<none>", m_meta); }
  int32_t m_id = 0;
  std::string m_meta;
};

TEST_F(MetaTest, ReadingCreatesNoFolderAndGivesDefaults) {
  EXPECT_EQ(m_store.GetMetaFilePath(m_id), m_meta);
  EXPECT_EQ(m_store.GetMetaInt(m_id, kMetaSent, 0), 0);
  EXPECT_EQ(m_store.GetSendAction(m_id, -1), -1) << "a missing key gives the default";
  // The odd defaults, -1 and 7, show that the value came from the caller and not from a stored 0.
  EXPECT_EQ(m_store.GetSendActionTime(m_id, 7), 7);
  EXPECT_FALSE(fs::exists(m_card + "/meta")) << "reads never create the meta folder";
  EXPECT_EQ(m_store.GetMetaFilePath(m_id + 100), "") << "unknown id";
  EXPECT_EQ(m_store.GetMetaInt(m_id + 100, kMetaSent, 5), 5);
}

TEST_F(MetaTest, MarkSentAndBack) {
  int fired = 0;
  StoreRefreshSignal::Connect([&] { ++fired; });
  const auto before = static_cast<int>(std::time(nullptr));
  ASSERT_TRUE(m_store.MarkSent(m_id, true));
  EXPECT_TRUE(m_store.GetRecordCopy(m_id)->m_bSent);
  EXPECT_EQ(Raw(kMetaSent), "1");
  ASSERT_TRUE(m_store.SetSendAction(m_id, kSendActionStick));
  EXPECT_EQ(m_store.GetSendAction(m_id, 0), 3);

  ASSERT_TRUE(m_store.MarkSent(m_id, false));
  EXPECT_FALSE(m_store.GetRecordCopy(m_id)->m_bSent);
  EXPECT_EQ(Raw(kMetaSent), "0");
  EXPECT_EQ(Raw(kMetaSendFileAction), "") << "any change but a send clears the action";
  EXPECT_EQ(m_store.GetSendAction(m_id, -1), 0) << "an empty value reads as 0";
  EXPECT_GE(m_store.GetSendActionTime(m_id, 0), before);
  // Three changes have succeeded by now, yet two refreshes are expected, so not every change fires
  // one.
  EXPECT_EQ(fired, 2);
  StoreRefreshSignal::Disconnect();

  // The rebuild reads the meta values into the record.
  ASSERT_TRUE(m_store.MarkSent(m_id, true));
  // m_id is used again afterwards, so the rebuild has to keep the id of an unchanged file.
  ASSERT_TRUE(m_store.RebuildIndex());
  const auto r = m_store.GetRecordCopy(m_id);
  EXPECT_TRUE(r->m_bSent);
  EXPECT_GE(r->m_tSendActionTime, before);
  EXPECT_FALSE(r->m_szSendTimeText.empty());
}

TEST_F(MetaTest, AFailedWriteChangesNothing) {
  // The meta folder does not exist yet, so blocking writes to its parent makes the first meta
  // write fail.
  if (!MakeReadOnly(m_card)) GTEST_SKIP() << "cannot make a folder read-only here";
  int fired = 0;
  StoreRefreshSignal::Connect([&] { ++fired; });
  EXPECT_FALSE(m_store.MarkSent(m_id, true));
  EXPECT_FALSE(m_store.SetSendAction(m_id, kSendActionEmail));
  MakeWritable(m_card);
  EXPECT_FALSE(m_store.GetRecordCopy(m_id)->m_bSent);
  EXPECT_EQ(fired, 0) << "no refresh for a failed write";
  EXPECT_FALSE(m_store.MarkSent(m_id + 100, true)) << "unknown id";
  StoreRefreshSignal::Disconnect();
}

}  // namespace
