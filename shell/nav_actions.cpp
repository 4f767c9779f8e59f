/*
 * Gathers the counts for sending, marks files as sent or not, and builds the texts of the
 * related-files question. The two store operations copy what they need under the index lock and do
 * their file work after letting it go, so no record pointer is used outside the lock. Counts
 * differ in meaning: the send request's include the selected file, while the question's count
 * leaves it out.
 */
#include "shell/nav_actions.h"

#include <optional>
#include <vector>

#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "shell/nav_lists.h"
#include "store/file_store.h"

namespace {

// head + " " + tail, where the tail's first word is not said twice: the
// texts "...associated with this" and "this driver" make "...with this
// driver".
std::string JoinWithoutRepeat(std::string head, const std::string& tail) {
  // A tail without a blank gives npos, and substr then takes all of it as the first word.
  const std::size_t space = tail.find(' ');
  const std::string first = tail.substr(0, space);
  // The size test keeps the index in range, and the blank before the match makes sure a whole word
  // is dropped: "this" followed by "is late" keeps its ending.
  if (!first.empty() && head.size() > first.size() && head.ends_with(first) &&
      head[head.size() - first.size() - 1] == ' ') {
    head.erase(head.size() - first.size() - 1);
  }
  return head + " " + tail;
}

}  // namespace

NavSendRequest MakeNavSendRequest(CFileStore& store, int tab, int32_t selectedId, int callerId) {
  NavSendRequest request;
  request.tab = tab;
  request.callerId = callerId;
  std::string path;
  int related = 0;
  int relatedUnsent = 0;
  {
    CFileStore::IndexLock lock(store);
    if (!lock) return request;
    for (const StoredFileRecord* r = store.GetFirstRecord(); r; r = r->m_pNext) {
      ++request.total;
      if (!r->m_bSent) ++request.unsent;
    }
    // An id whose record is gone leaves selectedId at -1, the same as no selection.
    if (const StoredFileRecord* selected = selectedId >= 0 ? store.FindRecordById(selectedId) : nullptr) {
      request.selectedId = selectedId;
      request.selectedSent = selected->m_bSent;
      path = selected->m_szPath;
      std::vector<int32_t> ids(static_cast<std::size_t>(kNavMaxRelated));
      related = store.GetRelatedIds(selectedId, ids.data(), kNavMaxRelated, false);
      relatedUnsent = store.GetRelatedIds(selectedId, ids.data(), kNavMaxRelated, true);
    }
  }
  if (request.selectedId >= 0 && !CanReadStoredFile(path)) related = relatedUnsent = 0;
  // The store's queries leave out the selected file, so it is added here: three others, two of
  // them unsent, beside a sent selected file give 4 and 2.
  request.related = related + 1;
  request.relatedUnsent = relatedUnsent + (request.selectedSent ? 0 : 1);
  return request;
}

bool MarkStoredFiles(CFileStore& store, int32_t id, bool sent, bool withRelated) {
  std::vector<int32_t> ids;
  {
    CFileStore::IndexLock lock(store);
    if (!lock || !store.FindRecordById(id)) return false;
    ids.push_back(id);
    if (withRelated) {
      // Slot 0 keeps the file itself; the query writes from slot 1 on, and the second resize cuts
      // the room to what it returned.
      ids.resize(1 + static_cast<std::size_t>(kNavMaxRelated));
      ids.resize(1 +
                 static_cast<std::size_t>(store.GetRelatedIds(id, ids.data() + 1, kNavMaxRelated, false)));
    }
  }
  // The earlier state is put back afterwards, so a caller that had already set the flag finds it
  // still set.
  const bool wasIndexBusy = mainframe::IsIndexBusy();
  mainframe::SetIndexBusy(true);
  bool ok = true;
  // MarkSent stands before the &&, so one failure does not keep the remaining files from being
  // marked.
  for (const int32_t file : ids) ok = store.MarkSent(file, sent) && ok;
  mainframe::SetIndexBusy(wasIndexBusy);
  // Runs after a failure too, since other files may have been marked by then.
  store.Refresh();
  return ok;
}

int RelatedDialogResult(RelatedMode mode, bool all) {
  if (mode == RelatedMode::MarkNotSent) return all ? kRelatedMarkNotSentAll : kRelatedMarkNotSentThis;
  return all ? kRelatedMarkSentAll : kRelatedMarkSentThis;
}

bool IsRelatedAll(int result) { return result == kRelatedMarkSentAll || result == kRelatedMarkNotSentAll; }

RelatedDialogTexts MakeRelatedDialogTexts(int tab, RelatedMode mode, int related) {
  const CTextTable& t = g_TextTable;
  RelatedDialogTexts texts;
  int action = 1538;  // "remove file(s)"
  int caption = 1502;
  if (mode == RelatedMode::MarkSent) {
    action = 1536;
    caption = 1506;
  } else if (mode == RelatedMode::MarkNotSent) {
    action = 1537;
    caption = 1505;
  }
  texts.caption = t.GetText(caption);
  texts.thisFile = t.GetText(IsNavLatestTab(tab) ? 1518 : 1517);
  // Drivers and their card files speak of the driver, the rest of the vehicle.
  const std::string subject = t.GetText(tab == kNavTabDrivers || tab == kNavTabCardFiles ? 1519 : 1520);
  texts.prompt = JoinWithoutRepeat(t.GetText(related > 0 ? 1532 : 1539), subject) + ".\n" +
                 t.FormatText(1533, t.GetText(action)) + ".";
  // The count shown takes in the selected file: related 3 speaks of 4 files.
  texts.allFiles = t.FormatText(1529, related + 1, subject);
  texts.allEnabled = related > 0;
  texts.ok = t.GetText(464);
  texts.cancel = t.GetText(465);
  return texts;
}
