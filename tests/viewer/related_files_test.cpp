// The filter bar's files: the opened file and the other files of its driver
// from the store index, each with its path, period text, title and
// generation mark; nothing for a file the index does not hold.

#include "viewer/related_files.h"

#include <gtest/gtest.h>

#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;

class RelatedFilesTest : public StoreTest {};

TEST_F(RelatedFilesTest, TheOpenedFileFirstThenItsDriversOthers) {
  const std::string first = Card("SMITH_1.esm", CardFile());
  CardSpec later;
  later.day = kDay + 86400;
  const std::string second = Card("SMITH_2.esm", CardFile(later));
  CardSpec other;
  other.surname = "JONES";
  other.cardNumber = "D7654321000001";
  Card("JONES_1.esm", CardFile(other));
  const std::string unit = Vu("AB-123_1.ddd", VuFile());
  ASSERT_TRUE(m_store.RebuildIndex());

  const RelatedFiles files = FindRelatedFiles(m_store, second, "SMITH_2");
  ASSERT_TRUE(files.found);
  EXPECT_EQ(files.record.m_szPath, second);
  ASSERT_EQ(files.entries.size(), 2u);
  EXPECT_EQ(files.entries[0].path, second);
  EXPECT_EQ(files.entries[1].path, first);
  EXPECT_EQ(files.entries[0].text, files.record.m_szPeriodText + " (SMITH_2)");
  EXPECT_NE(files.entries[1].text.find(" (SMITH_1)"), std::string::npos);
  EXPECT_TRUE(files.entries[1].hasPeriod);
  EXPECT_NE(files.entries[0].type, kStoredTypeVehicleUnit);

  const RelatedFiles vu = FindRelatedFiles(m_store, unit, "AB-123_1");
  ASSERT_TRUE(vu.found);
  ASSERT_EQ(vu.entries.size(), 1u);
  EXPECT_EQ(vu.entries[0].type, kStoredTypeVehicleUnit);

  // A file opened from elsewhere: nothing.
  const std::string outside = Source("SMITH_3.esm", CardFile());
  const RelatedFiles none = FindRelatedFiles(m_store, outside, "SMITH_3");
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.entries.empty());
}

TEST(RelatedFileText, GenerationTwoIsMarked) {
  StoredFileRecord r;
  r.m_szPeriodText = "01/03/2024 - 05/03/2024";
  r.m_nGeneration = 1;
  EXPECT_EQ(RelatedFileText(r, "D1"), "01/03/2024 - 05/03/2024 (D1)");
  r.m_nGeneration = 2;
  EXPECT_EQ(RelatedFileText(r, "D1"), "01/03/2024 - 05/03/2024 (D1) G2");
  r.m_nGeneration = 3;  // version 2 of the second generation: no mark
  EXPECT_EQ(RelatedFileText(r, "D1"), "01/03/2024 - 05/03/2024 (D1)");
}

}  // namespace
