// What the file summary calls real downloads that are neither whole nor
// junk, each changed in one place: the kind it files them under, whether it
// reads them (and how far), and what the user is told, with byte numbers.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_table.h"
#include "store/file_store.h"
#include "tests/store/store_fixture.h"
#include "tests/support/not_whole_downloads.h"
#include "tests/support/sample_records.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace storetest;

Bytes Cut(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

std::string Number(std::size_t n) { return std::to_string(n); }

TEST(FileSummary, DownloadsThatAreNeitherWholeNorJunkAreCalledWhatTheyAre) {
  const std::string cardSample = testsupport::SampleFolder("card-gen1-a");
  const std::string vuSample = testsupport::SampleFolder("vu-gen1-a");
  if (!std::filesystem::is_directory(cardSample) || !std::filesystem::is_directory(vuSample))
    GTEST_SKIP() << "no samples";
  const Bytes card = testsupport::WrapCardSample(testsupport::LoadSampleRecords(cardSample));
  const testsupport::VuDownload vu = testsupport::VuSampleSpeedLast(vuSample);
  ASSERT_FALSE(card.empty());
  ASSERT_FALSE(vu.bytes.empty());

  // EF Faults Data under an identifier no model knows, every length intact.
  const Bytes unknown = testsupport::RenameCardElement(card, 0x0503, 0x0599);
  ASSERT_FALSE(unknown.empty());
  const std::size_t unknownSize = testsupport::CardElementSize(card, 0x0503);
  const Bytes national = testsupport::NationalLayoutCard(cardSample);
  ASSERT_FALSE(national.empty());
  // The high byte of the first activities block's count of card records:
  // the count calls for some 2 MB, and the download goes on after it.
  const std::size_t activities = vu.Start(0x02), speed = vu.Start(0x04);
  ASSERT_LT(activities, vu.bytes.size());
  ASSERT_LT(speed, vu.bytes.size());
  Bytes damagedCount = vu.bytes;
  damagedCount[activities + 2 + 7] = 0x40;
  const std::size_t half = vu.bytes.size() / 2, most = vu.bytes.size() * 96 / 100;
  ASSERT_GT(half, speed) << "both cuts fall inside the speed block";
  const std::size_t cardActivities = testsupport::CardElementStart(card, 0x0504);
  const std::size_t cardHalf = cardActivities + 5 + testsupport::CardElementSize(card, 0x0504) / 2;

  struct Case {
    const char* what;
    Bytes bytes;
    int type;              // the kind it is filed under
    bool notWhole;         // told as not whole
    std::size_t readable;  // how far the models read it; 0 none
    std::string told;      // after the path
  };
  const std::string shown = "\nWhat the file holds is shown.";
  const std::string before = "\nWhat comes before it is shown.";
  const std::string notShown = " It was stored with the other files, but it cannot be shown.";
  const Case cases[] = {
      {"a card with an unknown element", unknown, 1, false, unknown.size(),
       "\nUnknown element 0599, " + Number(unknownSize) + " bytes, not read." + shown},
      {"a card of a national layout", national, kStoredTypeUnrecognised, false, 0,
       "\nis a card download of a layout this program does not read (not an EU tachograph card layout)." +
           notShown},
      {"a vehicle unit with a damaged count", damagedCount, kStoredTypeVehicleUnit, true, activities,
       "\nis damaged at byte " + Number(activities) +
           ": its activities block there does not read as its layout says (a count or length in it is "
           "damaged)." +
           before},
      {"a vehicle unit cut at 50 %", Cut(vu.bytes, half), kStoredTypeVehicleUnit, true, speed,
       "\nis incomplete: it ends after " + Number(half) +
           " bytes, inside its detailed speed block, which begins "
           "at byte " +
           Number(speed) + "." + before},
      {"a vehicle unit cut at 96 %", Cut(vu.bytes, most), kStoredTypeVehicleUnit, true, speed,
       "\nis incomplete: it ends after " + Number(most) +
           " bytes, inside its detailed speed block, which begins "
           "at byte " +
           Number(speed) + "." + before},
      {"a card cut inside its activities", Cut(card, cardHalf), 1, true, cardActivities,
       "\nis incomplete: it ends after " + Number(cardHalf) +
           " bytes, inside its element Driver Activity Data, which begins at byte " + Number(cardActivities) +
           ".\nThese elements of its card are missing: Driver Activity Data, Vehicles Used, Places, Current "
           "Usage, Control Activity Data, Specific Conditions." +
           before},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredFileRecord record;
    ASSERT_EQ(ParseFileSummary(c.bytes.data(), c.bytes.size(), record), 1);
    EXPECT_EQ(record.m_nType, c.type);
    EXPECT_EQ(record.m_bNotWhole, c.notWhole);
    EXPECT_EQ(ReadableDownloadLength(c.bytes.data(), c.bytes.size()), c.readable);
    const std::string path = folder.WriteFile("download.ddd", std::string(c.bytes.begin(), c.bytes.end()));
    if (c.readable == 0) {
      EXPECT_EQ(UnreadableFileText(path), path + c.told);
      continue;
    }
    const auto found = FindDownloadShortfall(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->NotWhole(), c.notWhole);
    EXPECT_EQ(ShortfallText(path).value_or("(nothing told)"), path + c.told);
    if (c.type == kStoredTypeVehicleUnit) {
      EXPECT_FALSE(record.m_szIdentity1.empty()) << "filed by the overview's registration";
      EXPECT_EQ(record.m_szIdentity2.size(), 17u) << "and its VIN";
    }
  }

  // Only a file that ends inside a block whose count is sound is cut, and
  // the length it states is that block's end, here the download's.
  const auto cut = FindCutDownload(vu.bytes.data(), half);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->present, half);
  EXPECT_EQ(cut->stated, vu.bytes.size());
  EXPECT_EQ(cut->at, speed);
  EXPECT_FALSE(FindCutDownload(damagedCount.data(), damagedCount.size()));
  // The cut at 96 % leaves every other block whole: its six days are read.
  StoredFileRecord most96;
  const Bytes short96 = Cut(vu.bytes, most);
  ParseFileSummary(short96.data(), short96.size(), most96);
  EXPECT_TRUE(most96.m_bHasPeriod);
  EXPECT_TRUE(most96.m_bHasEvents);
}

}  // namespace
