// The navigator's file actions on a real store: the send wizard's inputs,
// marking files with the index-busy flag held only while they are marked,
// and the related-files question, whose count is the number of files the
// action touches.

#include "shell/nav_actions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "shell/nav_lists.h"
#include "store/store_refresh_signal.h"
#include "store/stored_file_meta.h"
#include "tests/shell/nav_fixture.h"

namespace {

using namespace navtest;

class NavActionsTest : public NavStoreTest {
 protected:
  // Stores ab0.ddd, ab1.ddd and so on for one registration and VIN, each a day newer than the one
  // before, and marks the first `sent` of them. AddVehicle(3, 1) gives ages of 30, 29 and 28 days
  // with ab0.ddd sent, so the highest number is the newest file.
  void AddVehicle(int files, int sent) {
    for (int i = 0; i < files; ++i)
      AddVu({"ab" + std::to_string(i) + ".ddd", "AB-123", "VINAB123000000001", 30.0 - i});
    // IdOf looks names up in the index, so the rebuild has to come before the marking; without it
    // the ids would be -1.
    Rebuild();
    for (int i = 0; i < sent; ++i)
      ASSERT_TRUE(m_store.MarkSent(IdOf("ab" + std::to_string(i) + ".ddd"), true));
  }
  // Reads the meta file itself and not the index, so it shows what marking wrote to disk. It looks
  // in the vehicle-unit folder only; a card file needs its own path.
  bool SentOnDisk(const std::string& name) {
    return ReadStoredFileMeta(MetaFilePathOf(m_vu + "/" + name)).m_bSent;
  }
};

TEST_F(NavActionsTest, SendRequestCountsTheStoreAndTheSelectedFilesKin) {
  AddVehicle(3, 1);
  AddCard({"anna.esm", "SMITH", "ANNA", "", 3});
  Rebuild();

  // Nothing selected: the selected file itself still counts once.
  NavSendRequest none = MakeNavSendRequest(m_store, kNavTabVehicles, -1, -1);
  EXPECT_EQ(none.tab, kNavTabVehicles);
  // The totals span the whole store whatever the tab: three vehicle files and anna.esm make 4, and
  // with ab0.ddd sent 3 are left.
  EXPECT_EQ(none.total, 4);
  EXPECT_EQ(none.unsent, 3);
  EXPECT_EQ(none.selectedId, -1);
  EXPECT_FALSE(none.selectedSent);
  EXPECT_EQ(none.related, 1);
  EXPECT_EQ(none.relatedUnsent, 1);
  EXPECT_EQ(none.callerId, -1);

  // The sent file of the vehicle: 3 files of it, 2 unsent (not itself).
  const NavSendRequest sent = MakeNavSendRequest(m_store, kNavTabVuFiles, IdOf("ab0.ddd"), 0);
  EXPECT_EQ(sent.selectedId, IdOf("ab0.ddd"));
  EXPECT_TRUE(sent.selectedSent);
  // Here related includes the selected file, unlike CountRelatedFiles, which leaves it out.
  EXPECT_EQ(sent.related, 3);
  EXPECT_EQ(sent.relatedUnsent, 2);
  EXPECT_EQ(sent.callerId, 0);

  const NavSendRequest unsent = MakeNavSendRequest(m_store, kNavTabVehicles, IdOf("ab2.ddd"), 0);
  EXPECT_EQ(unsent.related, 3);
  EXPECT_EQ(unsent.relatedUnsent, 2);  // ab1 and itself

  // A file gone from the disk counts no kin.
  std::filesystem::remove(m_vu + "/ab2.ddd");
  const NavSendRequest gone = MakeNavSendRequest(m_store, kNavTabVehicles, IdOf("ab2.ddd"), 0);
  // No rebuild follows the removal, so the index still holds the record and IdOf still finds its
  // id. The counts fall back to the file alone, as with nothing selected.
  EXPECT_EQ(gone.selectedId, IdOf("ab2.ddd"));
  EXPECT_EQ(gone.related, 1);
  EXPECT_EQ(gone.relatedUnsent, 1);
}

TEST_F(NavActionsTest, MarkingHoldsTheIndexBusyFlagOnlyWhileMarking) {
  AddVehicle(3, 0);
  AddCard({"anna.esm", "SMITH", "ANNA", "", 3});
  Rebuild();
  std::atomic<int> fired{0};
  // The handler holds a reference to the local counter, so Disconnect has to run before the test
  // ends. The checks in between are EXPECTs, which do not leave the test early.
  StoreRefreshSignal::Connect([&] { ++fired; });

  // The third argument is the sent state to set, the fourth whether the vehicle's other files
  // follow. Here ab1.ddd alone changes.
  EXPECT_TRUE(MarkStoredFiles(m_store, IdOf("ab1.ddd"), true, false));
  EXPECT_FALSE(SentOnDisk("ab0.ddd"));
  EXPECT_TRUE(SentOnDisk("ab1.ddd"));
  EXPECT_FALSE(m_frame.m_bIndexBusy.load());
  EXPECT_EQ(fired.load(), 0) << "no refresh asked for a file while the files are marked";

  EXPECT_TRUE(MarkStoredFiles(m_store, IdOf("ab1.ddd"), true, true));
  EXPECT_TRUE(SentOnDisk("ab0.ddd"));
  EXPECT_TRUE(SentOnDisk("ab2.ddd"));
  EXPECT_FALSE(m_frame.m_bIndexBusy.load());
  EXPECT_FALSE(ReadStoredFileMeta(MetaFilePathOf(m_card + "/anna.esm")).m_bSent) << "another driver's file";

  // Any file of the vehicle can stand for the group: the marks were set through ab1.ddd and are
  // cleared through ab2.ddd.
  EXPECT_TRUE(MarkStoredFiles(m_store, IdOf("ab2.ddd"), false, true));
  for (const char* name : {"ab0.ddd", "ab1.ddd", "ab2.ddd"}) EXPECT_FALSE(SentOnDisk(name)) << name;
  // The index read the meta files again.
  for (const StoredFileRecord& r : m_store.CopyRecords()) EXPECT_FALSE(r.m_bSent) << r.m_szFileName;

  EXPECT_FALSE(MarkStoredFiles(m_store, 9999, true, true)) << "a file no longer in the store";
  StoreRefreshSignal::Disconnect();
}

TEST_F(NavActionsTest, RelatedCountIsWhatTheRemovalTouches) {
  // More related files than the old limit of 100 of the question's count.
  AddVehicle(150, 0);
  const int32_t id = IdOf("ab149.ddd");
  const int related = CountRelatedFiles(m_store, id, false);
  // The count leaves out the file asked about, 150 - 1 = 149, and the dialog text adds it back to
  // say 150.
  EXPECT_EQ(related, 149);
  const RelatedDialogTexts texts = MakeRelatedDialogTexts(kNavTabVehicles, RelatedMode::Remove, related);
  EXPECT_EQ(texts.allFiles, "All 150 files for this vehicle");
  // Moves the file itself along with its related ones, so all 150 reach the deleted folder and the
  // store is left empty.
  ASSERT_TRUE(m_store.MoveRelatedFiles(id, true));
  EXPECT_EQ(FilesIn(g_DeletedFolder).size(), 150u);
  EXPECT_EQ(m_store.RecordCount(), 0u);
  EXPECT_EQ(CountRelatedFiles(m_store, id, false), 0) << "gone";
}

TEST_F(NavActionsTest, RelatedDialogTexts) {
  struct Case {
    int tab;
    RelatedMode mode;
    int related;
    const char* caption;
    const char* prompt;
    const char* thisFile;
    const char* allFiles;
    bool allEnabled;
  };
  // related is the number of other files: 2 reads as "All 3 files", while 0 gives the "only one
  // file" prompt and disables the choice of all. The two card tabs speak of a driver, the two unit
  // tabs of a vehicle.
  const Case cases[] = {
      {kNavTabDrivers, RelatedMode::Remove, 2, "Remove file(s)",
       "There is more than one file associated with this driver.\nConfirm that you want to remove file(s).",
       "Latest file only", "All 3 files for this driver", true},
      {kNavTabCardFiles, RelatedMode::MarkSent, 0, "Mark as sent",
       "There is only one file associated with this driver.\nConfirm that you want to mark as sent.",
       "This file only", "All 1 files for this driver", false},
      {kNavTabVehicles, RelatedMode::MarkNotSent, 1, "Mark as not sent",
       "There is more than one file associated with this vehicle.\nConfirm that you want to mark as not "
       "sent.",
       "Latest file only", "All 2 files for this vehicle", true},
      {kNavTabVuFiles, RelatedMode::Remove, 0, "Remove file(s)",
       "There is only one file associated with this vehicle.\nConfirm that you want to remove file(s).",
       "This file only", "All 1 files for this vehicle", false},
  };
  for (const Case& c : cases) {
    const RelatedDialogTexts t = MakeRelatedDialogTexts(c.tab, c.mode, c.related);
    EXPECT_EQ(t.caption, c.caption);
    EXPECT_EQ(t.prompt, c.prompt);
    EXPECT_EQ(t.thisFile, c.thisFile);
    EXPECT_EQ(t.allFiles, c.allFiles);
    EXPECT_EQ(t.allEnabled, c.allEnabled);
    EXPECT_EQ(t.ok, "OK");
    EXPECT_EQ(t.cancel, "Cancel");
  }
  // One file gives 11 for sent and 12 for not sent; all files give 13 and 14. Removing all shares
  // 13 with marking all as sent, so the result alone does not tell the two apart and a caller has
  // to know the mode it asked with.
  EXPECT_EQ(RelatedDialogResult(RelatedMode::MarkSent, false), 11);
  EXPECT_EQ(RelatedDialogResult(RelatedMode::MarkSent, true), 13);
  EXPECT_EQ(RelatedDialogResult(RelatedMode::MarkNotSent, false), 12);
  EXPECT_EQ(RelatedDialogResult(RelatedMode::MarkNotSent, true), 14);
  EXPECT_EQ(RelatedDialogResult(RelatedMode::Remove, true), 13);
  EXPECT_TRUE(IsRelatedAll(13));
  EXPECT_TRUE(IsRelatedAll(14));
  EXPECT_FALSE(IsRelatedAll(11));
  EXPECT_FALSE(IsRelatedAll(kRelatedCancelled));
}

}  // namespace
