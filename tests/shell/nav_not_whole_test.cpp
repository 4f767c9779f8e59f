// Real downloads that are not whole, imported as the user imports them:
// each is filed in its own kind's folder and listed with the files of its
// kind (a cut or damaged unit by the identity its overview gives), not in
// the card folder among the other files.

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/nav_lists.h"
#include "tests/shell/nav_fixture.h"
#include "tests/support/not_whole_downloads.h"
#include "tests/support/sample_records.h"

namespace {

using namespace navtest;
namespace fs = std::filesystem;

class NavNotWholeTest : public NavStoreTest {};

TEST_F(NavNotWholeTest, CutAndDamagedUnitsAndACardWithAnUnknownElementAreListedWithTheirKind) {
  const std::string cardSample = testsupport::SampleFolder("card-gen1-a");
  const std::string vuSample = testsupport::SampleFolder("vu-gen1-a");
  if (!fs::is_directory(cardSample) || !fs::is_directory(vuSample)) GTEST_SKIP() << "no samples";
  const testsupport::VuDownload vu = testsupport::VuSampleSpeedLast(vuSample);
  ASSERT_FALSE(vu.bytes.empty());
  Bytes cut(vu.bytes.begin(), vu.bytes.begin() + static_cast<std::ptrdiff_t>(vu.bytes.size() * 96 / 100));
  Bytes damaged = vu.bytes;
  damaged[vu.Start(0x02) + 2 + 7] = 0x40;  // a count of card records that runs some 2 MB past the end
  const Bytes unknown = testsupport::RenameCardElement(
      testsupport::WrapCardSample(testsupport::LoadSampleRecords(cardSample)), 0x0503, 0x0599);
  ASSERT_FALSE(unknown.empty());

  for (const auto& [name, bytes] :
       {std::pair<std::string, Bytes>{"cut.ddd", cut}, {"damaged.ddd", damaged}, {"unknown.esm", unknown}}) {
    StoredFileRecord stored;
    ASSERT_EQ(m_store.AddFile(Source(name, bytes), false, &stored, OverwritePolicy::Keep, 0),
              AddFileOutcome::Imported)
        << name;
  }
  EXPECT_TRUE(fs::exists(m_vu + "/cut.ddd"));
  EXPECT_TRUE(fs::exists(m_vu + "/damaged.ddd"));
  EXPECT_TRUE(fs::exists(m_card + "/unknown.esm"));
  Rebuild();

  NavLists lists;
  NavFillOptions options;
  options.now = CurrentFileTime();
  ASSERT_TRUE(FillNavLists(m_store, options, lists));
  EXPECT_FALSE(lists.otherFiles);
  EXPECT_EQ(lists.lists[kNavTabOther].GetItemCount(), 0u);
  const CTableModel& units = lists.lists[kNavTabVuFiles];
  EXPECT_GE(FindNavRow(units, IdOf("cut.ddd")), 0);
  EXPECT_GE(FindNavRow(units, IdOf("damaged.ddd")), 0);
  // One vehicle, by the overview's registration: both files are its.
  const CTableModel& vehicles = lists.lists[kNavTabVehicles];
  ASSERT_EQ(vehicles.GetItemCount(), 1u);
  EXPECT_FALSE(vehicles.GetItemText(0, 1).empty());
  EXPECT_GE(FindNavRow(lists.lists[kNavTabCardFiles], IdOf("unknown.esm")), 0);
  ASSERT_EQ(lists.lists[kNavTabDrivers].GetItemCount(), 1u);
}

}  // namespace
