// The fields the navigator writes into the index (row image, send state,
// mark) go through the store under the mutex the copying queries read them
// under, so a copy taken on another thread while the navigator refills its
// lists always holds values the navigator wrote as a pair.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;

using NavigatorFieldsTest = StoreTest;

TEST_F(NavigatorFieldsTest, CopiesSeeWhatTheNavigatorWrote) {
  Card("a.esm", CardFile({}));
  Vu("b.ddd", VuFile({}));
  ASSERT_TRUE(m_store.RebuildIndex());
  {
    CFileStore::IndexLock lock(m_store);
    ASSERT_TRUE(lock);
    StoredFileRecord* r = ByName("a.esm");
    ASSERT_NE(r, nullptr);
    m_store.SetNavigatorState(*r, 2, kSendStatePartlySent);
    m_store.SetNavigatorMark(*r, true);
  }
  for (const StoredFileRecord& r : m_store.CopyRecords()) {
    if (r.m_szFileName != "a.esm") continue;
    EXPECT_EQ(r.m_nNavState, 2);
    EXPECT_EQ(r.m_nSendState, kSendStatePartlySent);
    EXPECT_TRUE(r.m_bMarked);
  }
  // A rebuild that reads nothing new keeps them; clearing the marks clears the mark only.
  ASSERT_TRUE(m_store.RebuildIndex());
  m_store.ClearMarks();
  int32_t id = -1;
  {
    CFileStore::IndexLock lock(m_store);
    id = ByName("a.esm")->m_nId;
  }
  const auto copy = m_store.GetRecordCopy(id);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->m_nNavState, 2);
  EXPECT_EQ(copy->m_nSendState, kSendStatePartlySent);
  EXPECT_FALSE(copy->m_bMarked);
}

// A reader copying on another thread while the navigator writes: each copy
// holds one of the written pairs, never a mix (and the sanitizer builds see
// no race).
TEST_F(NavigatorFieldsTest, CopiesOnAnotherThreadWhileTheNavigatorWrites) {
  for (int i = 0; i < 20; ++i) Card("c" + std::to_string(i) + ".esm", CardFile({}));
  ASSERT_TRUE(m_store.RebuildIndex());
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::atomic<int> copies{0};
  std::thread reader([&] {
    while (!stop.load()) {
      for (const StoredFileRecord& r : m_store.CopyRecords())
        if (r.m_nSendState != r.m_nNavState + 100 &&
            !(r.m_nNavState == 0 && r.m_nSendState == kSendStateNotSent))
          ++mixed;
      ++copies;
    }
  });
  for (int round = 1; round <= 300 || copies.load() < 20; ++round) {
    CFileStore::IndexLock lock(m_store);
    ASSERT_TRUE(lock);
    for (StoredFileRecord* r = m_store.GetFirstRecord(); r; r = r->m_pNext) {
      m_store.SetNavigatorState(*r, round, round + 100);
      m_store.SetNavigatorMark(*r, round % 2 == 0);
    }
    if (round > 100000) break;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_GT(copies.load(), 0);
}

}  // namespace
