#include "shell/open_stored_file.h"

#include <optional>

#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "store/file_store.h"

bool ImportAndShowFile(CFileStore& store, const std::string& path, const ShowStoredFile& show) {
  // A file that is the store's own copy is shown as it is: importing it
  // would copy it onto itself.
  std::optional<StoredFileRecord> stored;
  if (CFileStore::IndexLock lock(store); lock) {
    if (const StoredFileRecord* record = store.FindRecordByPath(path, false)) stored = *record;
  }
  if (stored) {
    if (show) show(stored->m_szPath, stored->m_nType);
    return true;
  }
  // The question is asked with the index lock released.
  if (mainframe::ShowMessage(g_TextTable.GetText(830), MessageButtons::YesNo, MessageIcon::Question, false) !=
      MessageAnswer::Yes) {
    return false;
  }
  StoredFileRecord record;
  if (store.AddFile(path, false, &record, OverwritePolicy::Ask, kQuietNone) != AddFileOutcome::Imported)
    return false;
  if (show) show(record.m_szPath, record.m_nType);
  return true;
}
