#include "store/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/page_content.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "store/file_store_state.h"
#include "store/store_copy.h"
#include "store/store_refresh_signal.h"
#include "store/stored_file_meta.h"

namespace {

// Sub-folders deeper than this are not scanned (a guard, not a limit anyone meets).
constexpr int kMaxScanDepth = 64;

// "These stored files cannot be read ...: %s"
constexpr int kTextUnreadableStored = 1996;

uint64_t FileTimeOf(const struct timespec& t) {
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
  return static_cast<uint64_t>((static_cast<int64_t>(t.tv_sec) + kSecondsFrom1601To1970) * 10000000LL +
                               t.tv_nsec / 100);
}

int64_t NanosecondsOf(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::string UtcTimeText(int64_t seconds) {
  SystemTime time;
  if (!TimeRealToSystemTime(static_cast<int32_t>(seconds), time)) return {};
  return FormatSystemTimeText(time);
}

enum class ReadResult { Read, PassedOver, Failed };

// Reads the file name of the folder open as dirFd whole into bytes and its
// status into st, through one descriptor: opened beside the folder (no walk
// down the path again) without waiting (a file replaced by a pipe since the
// folder was listed must not block the scan). PassedOver for what is no
// regular file, or one too large to index.
ReadResult ReadIndexedFile(int dirFd, const std::string& name, struct stat& st, std::vector<uint8_t>& bytes) {
  switch (platform::files::ReadTakenIn(name, bytes, &st, dirFd)) {
    case platform::files::TakeIn::Read:
      return ReadResult::Read;
    case platform::files::TakeIn::NotRegular:
    case platform::files::TakeIn::TooLarge:
      return ReadResult::PassedOver;
    default:
      return ReadResult::Failed;
  }
}

// Compares two records by sort key |k| before the sign of k is applied.
int CompareBy(int key, const StoredFileRecord& p, const StoredFileRecord& q) {
  auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
  switch (key) {
    case 1:
      return sign(p.m_nNavState, q.m_nNavState);
    case 2:
      return CompareNoCase(p.m_szIdentity1, q.m_szIdentity1);
    case 3:
      return sign(p.m_ftRecordTime, q.m_ftRecordTime);
    case 4:
      return sign(p.m_tPeriodStart, q.m_tPeriodStart);
    case 5:
      return sign(p.m_nSendState, q.m_nSendState);
    default:
      return CompareNoCase(p.m_szFileName, q.m_szFileName);
  }
}

bool SameIdentity(const StoredFileRecord& a, const StoredFileRecord& b) {
  return CompareNoCase(a.m_szIdentity1, b.m_szIdentity1) == 0 &&
         CompareNoCase(a.m_szIdentity3, b.m_szIdentity3) == 0;
}

// What the scan keeps of a record whose file it reads again: the id, the
// navigator's fields and the send state from the meta file.
void KeepNonSummaryFields(const StoredFileRecord& from, StoredFileRecord& to) {
  to.m_nId = from.m_nId;
  to.m_nNavState = from.m_nNavState;
  to.m_nSendState = from.m_nSendState;
  to.m_bMarked = from.m_bMarked;
  to.m_bSent = from.m_bSent;
  to.m_nSendAction = from.m_nSendAction;
  to.m_tSendActionTime = from.m_tSendActionTime;
  to.m_szSendTimeText = from.m_szSendTimeText;
}

}  // namespace

struct CFileStore::ScanState {
  int32_t nextId = 0;
  bool subfolders = false;
  int depth = 0;
  std::vector<std::pair<dev_t, ino_t>> visited;  // folders already scanned (links may loop)
};

CFileStore::State::~State() {
  while (m_pHead) {
    StoredFileRecord* next = m_pHead->m_pNext;
    delete m_pHead;
    m_pHead = next;
  }
}

CFileStore::CFileStore() : m_s(std::make_shared<State>()) {}

CFileStore::CFileStore(std::shared_ptr<State> state) : m_s(std::move(state)), m_bOwner(false) {}

CFileStore::~CFileStore() {
  if (m_bOwner) FreeIndex();
}

StoredFileRecord* CFileStore::GetFirstRecord() const { return m_s->m_pHead; }

void CFileStore::SetProgressWindow(StoreProgress* window) { m_s->m_pProgress.store(window); }

StoreProgress* CFileStore::GetProgressWindow() const { return m_s->m_pProgress.load(); }

void CFileStore::SetScanHookForTest(std::function<void(const std::string& folder)> hook) {
  std::lock_guard guard(m_s->m_hookMutex);
  m_s->m_scanHook = std::move(hook);
}

// ---- index lock ---------------------------------------------------------------------

bool CFileStore::LockIndex() {
  for (int poll = 0; poll < 100; ++poll) {
    if (TryLockIndex()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool CFileStore::TryLockIndex() {
  const auto me = std::this_thread::get_id();
  std::lock_guard guard(m_s->m_lockMutex);
  if (m_s->m_lockDepth != 0 && m_s->m_lockOwner != me) return false;
  m_s->m_lockOwner = me;
  ++m_s->m_lockDepth;
  return true;
}

void CFileStore::UnlockIndex() {
  std::lock_guard guard(m_s->m_lockMutex);
  // Only the holder releases; a stray call from another thread changes nothing.
  if (m_s->m_lockDepth > 0 && m_s->m_lockOwner == std::this_thread::get_id() && --m_s->m_lockDepth == 0)
    m_s->m_lockOwner = std::thread::id();
}

// ---- queries --------------------------------------------------------------------------

StoredFileRecord* CFileStore::FindRecordById(int32_t id) const {
  const auto it = m_s->m_byId.find(id);
  return it == m_s->m_byId.end() ? nullptr : it->second;
}

StoredFileRecord* CFileStore::FindRecordByPath(const std::string& text, bool byTitle) const {
  if (!byTitle) {
    if (const auto it = m_s->m_byPath.find(text); it != m_s->m_byPath.end()) return it->second;
  }
  for (StoredFileRecord* r = m_s->m_pHead; r; r = r->m_pNext) {
    const std::string& candidate = byTitle ? GetFileTitleFromPath(r->m_szPath) : r->m_szPath;
    if (CompareNoCase(candidate, text) == 0) return r;
  }
  return nullptr;
}

void CFileStore::ClearMarks() {
  // Every change of the list's links takes the list mutex: the walk needs
  // no index lock, so a click does not wait for a rebuild.
  std::lock_guard guard(m_s->m_listMutex);
  for (StoredFileRecord* r = m_s->m_pHead; r; r = r->m_pNext) r->m_bMarked = false;
}

void CFileStore::SetNavigatorState(StoredFileRecord& record, int32_t navState, int32_t sendState) {
  std::lock_guard guard(m_s->m_listMutex);
  record.m_nNavState = navState;
  record.m_nSendState = sendState;
}

void CFileStore::SetNavigatorMark(StoredFileRecord& record, bool marked) {
  std::lock_guard guard(m_s->m_listMutex);
  record.m_bMarked = marked;
}

bool CFileStore::SortRecords(int k) {
  IndexLock lock(*this);
  if (!lock) return false;
  std::vector<StoredFileRecord*> order;
  for (StoredFileRecord* r = m_s->m_pHead; r; r = r->m_pNext) order.push_back(r);
  const int key = k < 0 ? -k : k;
  // A stable sort gives the order a swap-until-no-swap pass would reach:
  // p stays before q unless the signed comparison of p with q is negative.
  std::stable_sort(order.begin(), order.end(), [&](const StoredFileRecord* p, const StoredFileRecord* q) {
    const int c = CompareBy(key, *p, *q);
    return (k < 0 ? -c : c) > 0;
  });
  std::lock_guard guard(m_s->m_listMutex);
  m_s->m_pHead = order.empty() ? nullptr : order.front();
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i]->m_pNext = i + 1 < order.size() ? order[i + 1] : nullptr;
  return true;
}

bool CFileStore::IsLatestOfIdentity(const StoredFileRecord& record) const {
  for (const StoredFileRecord* s = m_s->m_pHead; s; s = s->m_pNext) {
    if (s == &record || s->m_nId == record.m_nId || !SameIdentity(*s, record)) continue;
    // Of two equally late files the one added later counts as the latest.
    if (s->m_ftRecordTime > record.m_ftRecordTime ||
        (s->m_ftRecordTime == record.m_ftRecordTime && s->m_nId > record.m_nId))
      return false;
  }
  return true;
}

const StoredFileRecord* CFileStore::FindSameDownload(const StoredFileRecord& record) const {
  if (record.m_nType != kStoredTypeVehicleUnit) return nullptr;
  for (const StoredFileRecord* s = m_s->m_pHead; s; s = s->m_pNext) {
    if (s->m_nType == kStoredTypeVehicleUnit && CompareNoCase(s->m_szIdentity2, record.m_szIdentity2) == 0 &&
        s->m_bValid == record.m_bValid && s->m_bHeader == record.m_bHeader &&
        s->m_nHeaderKind == record.m_nHeaderKind && s->m_tDownload == record.m_tDownload)
      return s;
  }
  return nullptr;
}

int CFileStore::GetRelatedIds(int32_t id, int32_t* out, int capacity, bool onlyUnsent) const {
  const StoredFileRecord* self = FindRecordById(id);
  if (!self || !out || capacity <= 0) return 0;
  int n = 0;
  for (const StoredFileRecord* s = m_s->m_pHead; s && n < capacity; s = s->m_pNext) {
    if (s == self || !SameIdentity(*s, *self) || (onlyUnsent && s->m_bSent)) continue;
    out[n++] = s->m_nId;
  }
  return n;
}

std::vector<StoredFileRecord> CFileStore::CopyRecords() const {
  std::lock_guard guard(m_s->m_listMutex);
  std::vector<StoredFileRecord> out;
  out.reserve(m_s->m_byId.size());
  for (const StoredFileRecord* r = m_s->m_pHead; r; r = r->m_pNext) out.push_back(*r);
  return out;
}

std::optional<StoredFileRecord> CFileStore::GetRecordCopy(int32_t id) const {
  std::lock_guard guard(m_s->m_listMutex);
  const auto it = m_s->m_byId.find(id);
  if (it == m_s->m_byId.end()) return std::nullopt;
  return *it->second;
}

std::optional<StoredFileRecord> CFileStore::JustStoredRecord(const std::string& path) const {
  std::lock_guard guard(m_s->m_listMutex);
  for (auto it = m_s->m_justStored.rbegin(); it != m_s->m_justStored.rend(); ++it) {
    if (it->m_szPath == path) return *it;
  }
  return std::nullopt;
}

std::size_t CFileStore::RecordCount() const {
  std::lock_guard guard(m_s->m_listMutex);
  return m_s->m_byId.size();
}

std::string CFileStore::PathOf(int32_t id) const {
  std::lock_guard guard(m_s->m_listMutex);
  const auto it = m_s->m_byId.find(id);
  return it == m_s->m_byId.end() ? std::string() : it->second->m_szPath;
}

bool HasSubfolders(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

void CFileStore::ShowBalloon(bool information, const std::string& text) {
  // A balloon shows only from the tray: with the window up the status bar
  // says it, or the user would never see the result.
  if (!mainframe::IsInTray()) mainframe::SetStatusMessage(text);
  mainframe::ShowTrayBalloon(text, information ? BalloonKind::Information : BalloonKind::Error);
}

bool CFileStore::NotifyNavigator() const {
  if (!g_MainFrame.load() || mainframe::IsBusy() || mainframe::IsIndexBusy()) return false;
  return StoreRefreshSignal::Fire();
}

// ---- rebuild ----------------------------------------------------------------------------

void CFileStore::Unlink(StoredFileRecord* record, StoredFileRecord* previous) {
  (previous ? previous->m_pNext : m_s->m_pHead) = record->m_pNext;
  m_s->m_byId.erase(record->m_nId);
  if (const auto it = m_s->m_byPath.find(record->m_szPath); it != m_s->m_byPath.end() && it->second == record)
    m_s->m_byPath.erase(it);
  delete record;
}

void CFileStore::FreeIndex() {
  StopWatching();
  // A watch thread no longer waited for may still walk the list: the records
  // then go with the state, once the thread has let go of it too.
  if (IsWatching()) return;
  std::lock_guard guard(m_s->m_listMutex);
  while (m_s->m_pHead) Unlink(m_s->m_pHead, nullptr);
}

bool CFileStore::RebuildIndex() {
  if (mainframe::IsBusy()) return false;
  if (!RebuildIndexLocked()) return false;
  TellUnreadableFiles();
  return true;
}

void CFileStore::TellUnreadableFiles() {
  // Not while this thread still holds the index lock (a caller's walk): the
  // box waits for the user, and the user-interface thread may need the lock
  // meanwhile. The files are told at a later rebuild then.
  {
    std::lock_guard guard(m_s->m_lockMutex);
    if (m_s->m_lockDepth > 0 && m_s->m_lockOwner == std::this_thread::get_id()) return;
  }
  std::string lines;
  {
    std::lock_guard guard(m_s->m_listMutex);
    for (const std::string& line : m_s->m_unreadableUntold) lines += (lines.empty() ? "" : "\n") + line;
    m_s->m_unreadableUntold.clear();
  }
  if (lines.empty()) return;
  const std::string text = g_TextTable.FormatText(kTextUnreadableStored, lines);
  std::fprintf(stderr, "store: %s\n", text.c_str());
  mainframe::ShowWarning(text);
}

bool CFileStore::RebuildIndexLocked() {
  IndexLock lock(*this);
  if (!lock) return false;
  mainframe::SetTransientStatusMessage(g_TextTable.GetText(95));

  int32_t nextId = m_s->m_nNextId;
  for (StoredFileRecord* r = m_s->m_pHead; r; r = r->m_pNext) {
    nextId = std::max(nextId, r->m_nId + 1);
    const StoredFileMeta meta = ReadStoredFileMeta(MetaFilePathOf(r->m_szPath));
    std::lock_guard guard(m_s->m_listMutex);
    r->m_bSent = meta.m_bSent;
    r->m_tSendActionTime = static_cast<int64_t>(static_cast<uint32_t>(meta.m_nSendFileActionTime));
    r->m_nSendAction = meta.m_nSendFileAction;
    r->m_szSendTimeText = FormatDateTimeText(static_cast<uint32_t>(r->m_tSendActionTime));
    r->m_bStale = true;
  }

  nextId = ScanFolder(GetCardDataDirectory(), nextId);
  const std::string vuFolder = GetVUDataDirectory();
  // One folder named twice is scanned once.
  if (vuFolder != GetCardDataDirectory()) nextId = ScanFolder(vuFolder, nextId);

  {
    std::lock_guard guard(m_s->m_listMutex);
    StoredFileRecord* previous = nullptr;
    for (StoredFileRecord* r = m_s->m_pHead; r;) {
      StoredFileRecord* next = r->m_pNext;
      if (r->m_bStale)
        Unlink(r, previous);
      else
        previous = r;
      r = next;
    }
  }
  // The status bar does not go on saying the index is being read; what it
  // said before (an import's result) comes back.
  mainframe::EndTransientStatusMessage();
  return true;
}

int32_t CFileStore::ScanFolder(const std::string& folder, int32_t nextId) {
  IndexLock lock(*this);
  if (!lock) return nextId;
  ScanState state;
  state.nextId = std::max(nextId, m_s->m_nNextId);
  state.subfolders = platform::ini::ReadInt("FILES", "INDEX-SUBDIRS", 0, g_SettingsFile) != 0;
  ScanFolderInto(folder, state);
  return state.nextId;
}

void CFileStore::ScanFolderInto(const std::string& folder, ScanState& state) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard guard(m_s->m_hookMutex);
    hook = m_s->m_scanHook;
  }
  if (hook) hook(folder);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  struct stat self {};
  if (::fstat(::dirfd(dir), &self) == 0) {
    const std::pair<dev_t, ino_t> key{self.st_dev, self.st_ino};
    if (std::find(state.visited.begin(), state.visited.end(), key) != state.visited.end()) {
      ::closedir(dir);
      return;
    }
    state.visited.push_back(key);
  }
  struct Entry {
    std::string name;
    struct stat st;
    bool statted;  // st holds the entry's status (else it is a regular file not yet looked at)
  };
  const int fd = ::dirfd(dir);
  std::vector<Entry> files, folders;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // A regular file is looked at once it is opened; anything else (a link
    // is followed) is looked at now to learn what it is.
    if (e->d_type == DT_REG) {
      files.push_back({name, {}, false});
      continue;
    }
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The meta files live in the sub-folder "meta" of each stored file's folder.
      if (state.subfolders && name[0] != '.' && name != kMetaFolderName) folders.push_back({name, st, true});
    } else if (S_ISREG(st.st_mode)) {
      // Only regular files: a pipe or device would block the read.
      files.push_back({name, st, true});
    }
  }

  if (state.depth < kMaxScanDepth) {
    ++state.depth;
    for (const Entry& sub : folders) ScanFolderInto(folder + "/" + sub.name, state);
    --state.depth;
  }

  std::vector<uint8_t> bytes;
  for (Entry& f : files) {
    // The store's own unfinished copies are no stored files; a stored file's
    // name may hold ".meta" or that prefix all the same.
    if (IsStoreTempFileName(f.name)) continue;
    const std::string path = folder + "/" + f.name;
    StoredFileRecord* known = nullptr;
    if (const auto it = m_s->m_byPath.find(path); it != m_s->m_byPath.end()) known = it->second;
    if (known && !f.statted) {
      if (::fstatat(fd, f.name.c_str(), &f.st, 0) != 0) continue;
      f.statted = true;
    }
    const bool unchanged = known && known->m_nFileSize == static_cast<uint64_t>(f.st.st_size) &&
                           known->m_nFileInode == static_cast<uint64_t>(f.st.st_ino) &&
                           known->m_nFileTimeNs == NanosecondsOf(f.st.st_mtim);
    if (unchanged) {
      std::lock_guard guard(m_s->m_listMutex);
      known->m_bStale = false;
      continue;
    }

    if (g_MainFrame.load()) mainframe::SetTransientStatusMessage(g_TextTable.GetText(62) + " " + f.name);
    StoredFileRecord fresh;
    fresh.m_szPath = path;
    fresh.m_szFileName = f.name;
    fresh.m_szIdentity1 = f.name;
    // A file too large to index, or one that is no longer a regular file,
    // is passed over; one that can no longer be read stays stale and goes.
    const ReadResult read = ReadIndexedFile(fd, f.name, f.st, bytes);
    if (read == ReadResult::PassedOver) continue;
    if (read == ReadResult::Failed) {
      // Not listed, and told once: a file of the store the user cannot read
      // (a colleague's, not readable by the group) is not silently missing.
      const int error = errno;
      if (error == ENOENT) continue;  // gone since the folder was listed (moved, deleted)
      const std::string reason = std::strerror(error);
      std::lock_guard guard(m_s->m_listMutex);
      if (m_s->m_toldUnreadable.insert(path).second)
        m_s->m_unreadableUntold.push_back(pages::ShownText(path) + " (" + reason + ")");
      continue;
    }
    ParseFileSummary(bytes.data(), bytes.size(), fresh);
    fresh.m_ftLastWrite = FileTimeOf(f.st.st_mtim);
    fresh.m_szFileTimeText = UtcTimeText(f.st.st_mtim.tv_sec);
    if (fresh.m_nType == kStoredTypeVehicleUnit) {
      fresh.m_szDownloadTimeText = FormatDateTimeText(static_cast<uint32_t>(fresh.m_tDownload));
      fresh.m_ftRecordTime =
          static_cast<uint64_t>(TimeRealToFileTime(static_cast<int32_t>(fresh.m_tDownload)));
    } else {
      fresh.m_ftRecordTime = fresh.m_ftLastWrite;
    }
    fresh.m_nFileSize = static_cast<uint64_t>(f.st.st_size);
    fresh.m_nFileInode = static_cast<uint64_t>(f.st.st_ino);
    fresh.m_nFileTimeNs = NanosecondsOf(f.st.st_mtim);
    fresh.m_bStale = false;

    std::lock_guard guard(m_s->m_listMutex);
    if (known) {
      // The file was replaced under its name: its summary is read again, its
      // id and send state stay.
      KeepNonSummaryFields(*known, fresh);
      *known = fresh;
      continue;
    }
    auto* record = new StoredFileRecord(fresh);
    record->m_nId = state.nextId++;
    m_s->m_nNextId = state.nextId;
    record->m_pNext = m_s->m_pHead;
    m_s->m_pHead = record;
    m_s->m_byId[record->m_nId] = record;
    m_s->m_byPath[record->m_szPath] = record;
  }
  ::closedir(dir);
}
