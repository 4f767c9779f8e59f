// The navigator's badge of a card file says what opening it tells: every
// file told as not whole carries the warning badge, whether its download
// ends right at an element's end (elements missing) or a few bytes into the
// next element (bytes not read); a whole card carries the plain one.

#include <gtest/gtest.h>

#include <string>

#include "shell/nav_lists.h"
#include "tests/shell/nav_fixture.h"

namespace {

using namespace navtest;

class NavBadgesTest : public NavStoreTest {};

TEST_F(NavBadgesTest, EveryFileToldAsNotWholeCarriesTheWarningBadge) {
  // A driver card's download ends with its specific conditions; cut right
  // before them it ends at an element's end, cut 3 bytes into them it ends
  // inside an element's header.
  const Bytes body = CardFile();
  const Bytes last = testsupport::CardFileBuilder().Add(0x0522, testsupport::kG1Data, Bytes(280, 0)).Bytes();
  Bytes whole = body;
  whole.insert(whole.end(), last.begin(), last.end());
  Bytes threeMore = body;
  threeMore.insert(threeMore.end(), last.begin(), last.begin() + 3);
  Card("whole.esm", whole);
  Card("at_end.esm", body);
  Card("three_more.esm", threeMore);
  Rebuild();

  NavLists lists;
  NavFillOptions options;
  options.tab = kNavTabCardFiles;
  options.now = CurrentFileTime();
  ASSERT_TRUE(FillNavLists(m_store, options, lists));
  const CTableModel& cards = lists.lists[kNavTabCardFiles];
  ASSERT_EQ(cards.GetItemCount(), 3u);
  for (std::size_t r = 0; r < cards.GetItemCount(); ++r) {
    const std::string name = cards.GetItemText(r, 1);
    EXPECT_EQ(cards.GetItemImage(r), name == "whole.esm" ? kNavImageCardFile : kNavImageCardCorrected)
        << name;
  }
  // What the badge follows: the store's summary of each file.
  CFileStore::IndexLock lock(m_store);
  for (const StoredFileRecord* r = m_store.GetFirstRecord(); r; r = r->m_pNext)
    EXPECT_EQ(r->m_bNotWhole, r->m_szFileName != "whole.esm") << r->m_szFileName;
}

}  // namespace
