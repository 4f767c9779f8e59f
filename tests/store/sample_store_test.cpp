// A store filled with whole files assembled from the shared sample downloads.

#include <gtest/gtest.h>

#include <filesystem>

#include "store/file_name_template.h"
#include "store/file_store.h"
#include "tests/store/store_fixture.h"
#include "tests/support/sample_records.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;

struct Sample {
  const char* folder;
  bool vu;
  // The generation expected in the index; the gen2v2 sample counts as 3.
  int generation;
};

using SampleStoreTest = StoreTest;

TEST_F(SampleStoreTest, ImportedAndIndexed) {
  const std::string records = std::string(KESTRUM_SHARED_DIR) + "/samples/records";
  // Without the shared samples the test is skipped, not failed.
  if (!fs::exists(records)) GTEST_SKIP() << "no sample records at " << records;
  const Sample samples[] = {
      {"card-gen1-a", false, 1},
      {"card-gen2-a", false, 2},
      {"vu-gen1-a", true, 1},
      {"vu-gen2v2-a", true, 3},
  };
  // Filled in the order of samples, so one index serves both lists below; a failed ASSERT leaves
  // the test before they can drift apart.
  std::vector<StoredFileRecord> imported;
  for (const Sample& s : samples) {
    const std::string folder = records + "/" + s.folder;
    // Vehicle-unit samples are wrapped straight from their folder, card samples from records
    // loaded first.
    const Bytes file = s.vu ? testsupport::WrapVuSampleFolder(folder)
                            : testsupport::WrapCardSample(testsupport::LoadSampleRecords(folder));
    ASSERT_FALSE(file.empty()) << s.folder;
    StoredFileRecord out;
    bool copied = false;
    // The source is named .bin on purpose: the .esm ending checked below can then come only from
    // the name the store generates.
    ASSERT_EQ(m_store.AddFile(Source(std::string(s.folder) + ".bin", file), true, &out, OverwritePolicy::Ask,
                              kQuietNone, &copied),
              AddFileOutcome::Imported)
        << s.folder;
    EXPECT_TRUE(copied) << s.folder;
    EXPECT_EQ(fs::path(out.m_szPath).parent_path().string(), s.vu ? m_vu : m_card) << s.folder;
    // The generated name starts with the holder or the registration.
    std::string identity = ExpandTemplateName("N", out, CurrentSystemTime());
    // A match at position 0 is required, so the identity and its underscore must open the name,
    // not merely occur in it.
    EXPECT_EQ(out.m_szFileName.rfind(identity + "_", 0), 0u) << out.m_szFileName << " / " << identity;
    EXPECT_EQ(out.m_szFileName.substr(out.m_szFileName.size() - 4), ".esm");
    imported.push_back(out);
  }
  EXPECT_TRUE(m_frame.Messages().empty());

  // From here the records come from reading the stored files again, and are compared with what
  // AddFile reported.
  ASSERT_TRUE(m_store.RebuildIndex());
  ASSERT_EQ(m_store.RecordCount(), 4u);
  CFileStore::IndexLock lock(m_store);
  for (std::size_t i = 0; i < imported.size(); ++i) {
    const StoredFileRecord* r = m_store.FindRecordByPath(imported[i].m_szPath, false);
    ASSERT_NE(r, nullptr) << samples[i].folder;
    EXPECT_TRUE(r->m_bValid) << samples[i].folder;
    EXPECT_EQ(r->m_nType, samples[i].vu ? kStoredTypeVehicleUnit : 1) << samples[i].folder;
    EXPECT_EQ(r->m_nGeneration, samples[i].generation) << samples[i].folder;
    EXPECT_EQ(r->m_szIdentity1, imported[i].m_szIdentity1) << samples[i].folder;
    EXPECT_EQ(r->m_szIdentity2, imported[i].m_szIdentity2) << samples[i].folder;
    EXPECT_FALSE(r->m_szPeriodText.empty()) << samples[i].folder;
    // Download times are checked for vehicle units only.
    if (samples[i].vu) {
      EXPECT_NE(r->m_tDownload, 0) << samples[i].folder;
      EXPECT_FALSE(r->m_szDownloadTimeText.empty()) << samples[i].folder;
    }
  }

  // The anonymised samples share one holder and one registration between
  // their two generations: one latest file of each.
  int latest = 0;
  // Walks the linked records under the lock taken above; each true adds one, so four files with
  // two identities give 2.
  for (const StoredFileRecord* r = m_store.GetFirstRecord(); r; r = r->m_pNext)
    latest += m_store.IsLatestOfIdentity(*r);
  EXPECT_EQ(latest, 2);

  // Importing the same vehicle-unit download again stores nothing new.
  const Bytes again = testsupport::WrapVuSampleFolder(records + "/vu-gen1-a");
  // Starts as true, so the false expected below must have been written by AddFile. The outcome is
  // still Imported; only this flag tells that no copy was made.
  bool copied = true;
  EXPECT_EQ(
      m_store.AddFile(Source("again.ddd", again), false, nullptr, OverwritePolicy::Ask, kQuietNone, &copied),
      AddFileOutcome::Imported);
  EXPECT_FALSE(copied);
}

}  // namespace
