#include "shell/open_stored_file.h"

#include <optional>

#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "store/file_store.h"

namespace {

// "%s\nDo you want to import this file into Kestrum?"
constexpr int kTextImportThisFile = 1766;

// A stored file no model reads cannot be shown: the user is told what it is
// (the name the user gave), as nothing else would show for it; one that is
// not whole is told as it is shown.
void ShowOrTell(const StoredFileRecord& record, const std::string& given, const ShowStoredFile& show) {
  if (record.m_nType == kStoredTypeUnrecognised) {
    mainframe::ShowMessage(UnreadableFileText(given), MessageButtons::Ok, MessageIcon::Warning, false);
    return;
  }
  // A file shown without all of its bytes, or that ends before its card's
  // download does, says so before it is shown.
  if (const std::optional<std::string> shortfall = ShortfallText(given))
    mainframe::ShowMessage(*shortfall, MessageButtons::Ok, MessageIcon::Warning, false);
  if (show) show(record.m_szPath, record.m_nType);
}

}  // namespace

bool ImportAndShowFile(CFileStore& store, const std::string& path, const ShowStoredFile& show) {
  // A file that is the store's own copy is shown as it is: importing it
  // would copy it onto itself.
  std::optional<StoredFileRecord> stored;
  if (CFileStore::IndexLock lock(store); lock) {
    if (const StoredFileRecord* record = store.FindRecordByPath(path, false)) stored = *record;
  }
  if (stored) {
    ShowOrTell(*stored, path, show);
    return true;
  }
  // A pipe or a device is said to be one at once: there is nothing to ask.
  if (!CanTakeIn(path, kQuietNone)) return false;
  // The question is asked with the index lock released. It names the file:
  // several handed over at once are asked about one after the other.
  if (mainframe::ShowMessage(g_TextTable.FormatText(kTextImportThisFile, path), MessageButtons::YesNo,
                             MessageIcon::Question, false) != MessageAnswer::Yes) {
    return false;
  }
  StoredFileRecord record;
  if (store.AddFile(path, false, &record, OverwritePolicy::Ask, kQuietNone) != AddFileOutcome::Imported)
    return false;
  ShowOrTell(record, path, show);
  return true;
}
