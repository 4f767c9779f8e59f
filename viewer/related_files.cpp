#include "viewer/related_files.h"

#include <optional>

#include "core/bytes.h"
#include "core/page_content.h"
#include "store/file_store.h"

namespace {

// As many related files as the filter bar lists.
constexpr int kMaxRelated = 1000;

RelatedFileEntry EntryOf(const StoredFileRecord& record, const std::string& fileTitle) {
  return {RelatedFileText(record, fileTitle), record.m_szPath, record.m_nType, record.m_bHasPeriod};
}

}  // namespace

std::string RelatedFileText(const StoredFileRecord& record, const std::string& fileTitle) {
  // The title is the file system's bytes: shown, not kept as a name.
  std::string text = record.m_szPeriodText + " (" + pages::ValidUtf8(fileTitle) + ")";
  if (record.m_nGeneration == 2) text += " G2";
  return text;
}

RelatedFiles FindRelatedFiles(CFileStore& store, const std::string& path, const std::string& fileTitle) {
  RelatedFiles out;
  CFileStore::IndexLock lock(store);
  const StoredFileRecord* record = lock ? store.FindRecordByPath(path, false) : nullptr;
  // A file stored a moment ago (a second start hands one over) may not be
  // indexed yet: the index is brought up to date, and where that cannot be
  // done now the store's own summary of the file it stored stands in.
  if (record == nullptr && lock && store.JustStoredRecord(path) && store.RebuildIndex())
    record = store.FindRecordByPath(path, false);
  if (record == nullptr) {
    if (const std::optional<StoredFileRecord> stored = store.JustStoredRecord(path)) {
      out.found = true;
      out.record = *stored;
      out.entries.push_back(EntryOf(*stored, fileTitle));
    }
    return out;
  }
  out.found = true;
  out.record = *record;
  out.entries.push_back(EntryOf(*record, fileTitle));
  std::vector<int32_t> ids(kMaxRelated);
  const int count = store.GetRelatedIds(record->m_nId, ids.data(), kMaxRelated, false);
  for (int i = 0; i < count; ++i) {
    const StoredFileRecord* related = store.FindRecordById(ids[static_cast<std::size_t>(i)]);
    if (related != nullptr)
      out.entries.push_back(EntryOf(*related, GetFileTitleFromPath(related->m_szFileName)));
  }
  return out;
}
