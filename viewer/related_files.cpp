#include "viewer/related_files.h"

#include "core/bytes.h"
#include "store/file_store.h"

namespace {

// As many related files as the filter bar lists.
constexpr int kMaxRelated = 1000;

RelatedFileEntry EntryOf(const StoredFileRecord& record, const std::string& fileTitle) {
  return {RelatedFileText(record, fileTitle), record.m_szPath, record.m_nType, record.m_bHasPeriod};
}

}  // namespace

std::string RelatedFileText(const StoredFileRecord& record, const std::string& fileTitle) {
  std::string text = record.m_szPeriodText + " (" + fileTitle + ")";
  if (record.m_nGeneration == 2) text += " G2";
  return text;
}

RelatedFiles FindRelatedFiles(CFileStore& store, const std::string& path, const std::string& fileTitle) {
  RelatedFiles out;
  CFileStore::IndexLock lock(store);
  if (!lock) return out;
  const StoredFileRecord* record = store.FindRecordByPath(path, false);
  if (record == nullptr) return out;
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
