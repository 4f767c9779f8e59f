#pragma once
// The store of downloaded files and its in-memory index.
//
// Files live as ordinary files in the card folder and the vehicle-unit folder
// (GetCardDataDirectory, GetVUDataDirectory); there is no index file. The
// index is a list of StoredFileRecord rebuilt from folder scans.
//
// Two guards:
//   - the index lock (LockIndex / IndexLock): held by the rebuild and by
//     whoever walks the list (GetFirstRecord, m_pNext) or keeps a pointer
//     from FindRecordById / FindRecordByPath. Taking it polls every 10 ms, at
//     most 100 times; a wait that times out fails and the caller must not
//     touch the list. The thread that holds it may take it again.
//   - an internal mutex, held only for short moments, under which the rebuild
//     links and unlinks records; the copying queries (CopyRecords,
//     GetRecordCopy) use it, so they never wait for a long walk.
// What must outlive the lock is a copy of the records, never a pointer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "store/stored_file_record.h"

namespace platform::folder_watch {
class FolderWatcher;
}

// ---- file summary ------------------------------------------------------------

// Fills the record from a file's bytes: the vehicle-unit model first, then the
// card model, else an unrecognised file. Any bytes may be given. Returns 1
// whenever the bytes could be examined (an unrecognised file is indexed too).
int ParseFileSummary(const uint8_t* bytes, std::size_t length, StoredFileRecord& record);
// Reads the whole file and summarises it; 0 when the file cannot be read.
int ParseFileSummaryFromPath(const std::string& path, StoredFileRecord& record);

// A card or vehicle-unit download that ends before its own contents do: the
// bytes there are, and the length its element or block headers and record
// counts call for (at least: what lay behind the cut is unknown).
struct CutDownload {
  std::size_t present = 0;
  std::size_t stated = 0;
  std::size_t at = 0;  // where the element or block that is cut begins
  std::string name;    // that element or block, as the user reads it
};
// The cut, when the bytes read as a card or vehicle-unit download up to
// their end and the last element or block goes on past it, with nothing of
// the download after it (a count or length that leads past the end while
// whole elements or blocks follow is damage, not a cut); nothing for any
// other bytes. Any bytes may be given.
std::optional<CutDownload> FindCutDownload(const uint8_t* bytes, std::size_t length);
// What the user is told about a file that was stored but is no download the
// program can show: cut (where, and inside what), damaged (where its
// elements or blocks stop being read), a card of a layout the program does
// not read, or no tachograph download.
std::string UnreadableFileText(const std::string& path);

// The part of the bytes a file model reads: the whole length when one reads
// them whole; else the length of the whole elements or blocks a model reads
// before bytes that hold no element or block header, before the element or
// block a cut file ends inside, or (a vehicle unit) before a damaged block;
// else 0 (no download, or a card damaged inside).
std::size_t ReadableDownloadLength(const uint8_t* bytes, std::size_t length);
// The header kind of a record read without the bytes after its last element.
constexpr int32_t kHeaderKindTrailingBytes = 4;
// The header kind of a record read from the part of a download before the
// element or block it is cut or damaged in.
constexpr int32_t kHeaderKindNotWhole = 5;

// What a download that can be shown lacks: bytes after its last element
// that were not read, and for a driver card the elements of its generation
// that its download writes after the furthest one it has (a file that ends
// early).
struct DownloadShortfall {
  std::size_t end = 0;     // where its last element read ends
  std::size_t unread = 0;  // the bytes after it
  std::vector<std::string> missing;
  // Elements of files the card model does not know, passed over whole.
  struct Unknown {
    uint16_t fid = 0;
    std::size_t size = 0;
  };
  std::vector<Unknown> unknown;
  // The element or block the file is cut or damaged in, from which on
  // nothing was read.
  struct Stop {
    bool cut = false;    // the file ends inside it; else it is damaged
    std::size_t at = 0;  // where it begins
    std::string name;
  };
  std::optional<Stop> stop;
  // Told as not whole (cut, damaged, ended early or followed by bytes not
  // read); elements passed over as unknown alone leave a file whole.
  bool NotWhole() const;
};
std::optional<DownloadShortfall> FindDownloadShortfall(const uint8_t* bytes, std::size_t length);
// What the user is told, as a file with a shortfall is shown; nothing for a
// file that is whole (or cannot be read).
std::optional<std::string> ShortfallText(const std::string& path);

// ---- progress of long store operations ----------------------------------------

// What the store's progress window offers to the store's operations; the
// window implements it, tests record it.
class StoreProgress {
 public:
  virtual ~StoreProgress() = default;
  virtual void SetText(const std::string& text) = 0;
  // position of range; range -1 is the finished state with the dismiss
  // button. Returns the continue flag.
  virtual bool SetProgress(int position, int range) = 0;
  // False once the user cancelled.
  virtual bool ShouldContinue() const = 0;
  virtual void SetContinue(bool go) = 0;
  // Shows or hides the window (not again once the user closed it, until
  // ClearClosedByUser).
  virtual void Show(bool show) = 0;
  virtual void ClearClosedByUser() = 0;
  // True while the window is on screen (a finished import waits until the
  // user dismisses it).
  virtual bool IsShown() const { return false; }
};

// How a long store operation (folder import, backup, transfer) ended.
enum class StoreRunResult {
  Completed,  // every file was handled
  Nothing,    // there was nothing to do (no files, no folder)
  Cancelled,  // the user cancelled before anything was done (no folder picked)
  Failed,     // it could not start (the target folder could not be made)
  Stopped,    // it ended part-way: cancelled, a file refused, the main frame closing
};

struct StoreRun {
  StoreRunResult result = StoreRunResult::Nothing;
  unsigned total = 0;       // files the operation meant to handle
  unsigned done = 0;        // files imported, backed up or copied
  unsigned duplicates = 0;  // imports: of the files done, those the store held already
  unsigned notRemoved = 0;  // imports that delete their sources: sources that could not be removed
  unsigned kept = 0;        // imports: files left where they were (AddFile's Skipped outcomes)
  unsigned skipped = 0;     // backup and transfer: files the user chose to skip after a failed copy
};

// ---- adding files ---------------------------------------------------------------

// Files of this size and more are never indexed (a scan reads each new file
// whole), so the store never takes one in: it would be stored and unseen.
// No file taken in from anywhere is read past it.
inline constexpr uint64_t kMaxStoredFileSize = platform::files::kMaxTakenInSize;

enum class AddFileOutcome {
  Imported,  // the file is in the store, byte for byte (copied, replaced or already there)
  Skipped,   // not imported; the caller goes on with its next file
  Stopped,   // not imported; the caller stops its import
};

enum class OverwritePolicy : int { Ask = 0, Keep = 1, Replace = 2 };

// Quiet levels of AddFile: 0 every message; 1 neither the question about an
// unreadable file nor the copy-error message; any other value the question
// but not the copy-error message.
inline constexpr int kQuietNone = 0;
inline constexpr int kQuietAll = 1;
inline constexpr int kQuietCopyErrors = 2;

// Tells why a file is not taken in (it is no regular file, or too large for
// the store: text 1168 or 1167 with the path), in a box, or on stderr only at
// quiet level kQuietAll.
void TellNotTakenIn(const std::string& path, platform::files::TakeIn why, int quiet);
// False, told as above, when path names no regular file or one too large for
// the store; true otherwise (a file that cannot be opened is for the reader
// to report).
bool CanTakeIn(const std::string& path, int quiet);

// True when the folder holds at least one sub-folder (links to folders count,
// "." and ".." do not).
bool HasSubfolders(const std::string& folder);

// ---- the store -------------------------------------------------------------------

class CFileStore {
 public:
  CFileStore();
  ~CFileStore();
  CFileStore(const CFileStore&) = delete;
  CFileStore& operator=(const CFileStore&) = delete;

  // ---- index lock ----
  // True once the lock is held (again, for the thread that holds it). False
  // after 100 polls of 10 ms: the list must then be left alone.
  bool LockIndex();
  // The lock at once when it is free (or this thread holds it); false,
  // without waiting, while another thread holds it. For the window's thread,
  // which must not stop while a rebuild reads thousands of files.
  bool TryLockIndex();
  void UnlockIndex();
  // Holds the index lock for a scope; test it before walking.
  class IndexLock {
   public:
    enum class Wait { Poll, No };
    explicit IndexLock(CFileStore& store, Wait wait = Wait::Poll)
        : m_store(store), m_held(wait == Wait::Poll ? store.LockIndex() : store.TryLockIndex()) {}
    ~IndexLock() {
      if (m_held) m_store.UnlockIndex();
    }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;
    explicit operator bool() const { return m_held; }

   private:
    CFileStore& m_store;
    bool m_held;
  };

  // ---- queries under the index lock (the pointers die with the lock) ----
  StoredFileRecord* GetFirstRecord() const;
  StoredFileRecord* FindRecordById(int32_t id) const;
  // byTitle clear: the record with that path (the exact path first, else one
  // that differs only in letter case); set: the record whose file name
  // without extension equals the text, case-insensitively.
  StoredFileRecord* FindRecordByPath(const std::string& text, bool byTitle) const;
  void ClearMarks();
  // Reorders the list by key |k| (1 nav state, 2 identity 1, 3 record time,
  // 4 period start, 5 send state, else file name): descending for k > 0,
  // ascending for k < 0; equal records keep their order. Takes the lock
  // itself; false when it cannot.
  bool SortRecords(int k);
  // True unless another record of the same identity (identity 1 and 3,
  // case-insensitive) is later, or equally late and added later.
  bool IsLatestOfIdentity(const StoredFileRecord& record) const;
  // The stored record of the same vehicle-unit download, or null.
  const StoredFileRecord* FindSameDownload(const StoredFileRecord& record) const;
  // Ids of the other records of record id's identity, in list order, at most
  // capacity; only unsent ones with onlyUnsent. 0 when id is unknown.
  int GetRelatedIds(int32_t id, int32_t* out, int capacity, bool onlyUnsent) const;

  // ---- the navigator's fields (m_nNavState, m_nSendState, m_bMarked) ----
  // The navigator writes them only through these, holding the index lock,
  // and they take the internal mutex as well: the copying queries below read
  // them under that mutex from any thread, walkers under the index lock.
  // record must be in the index.
  void SetNavigatorState(StoredFileRecord& record, int32_t navState, int32_t sendState);
  void SetNavigatorMark(StoredFileRecord& record, bool marked);

  // ---- copying queries (no index lock needed) ----
  // Consistent for every field the store writes; the navigator's fields are
  // as the navigator last left them.
  std::vector<StoredFileRecord> CopyRecords() const;
  std::optional<StoredFileRecord> GetRecordCopy(int32_t id) const;
  std::size_t RecordCount() const;
  // The summary AddFile made of a file it stored at that path (one of the
  // last few), for a window that shows the file before the index has it.
  std::optional<StoredFileRecord> JustStoredRecord(const std::string& path) const;

  // ---- rebuild ----
  // Rebuilds the index from the two data folders. Does nothing (false) while
  // the main frame is busy or when the index lock cannot be had. A stored
  // file that cannot be read is not listed, and is told once in a run, in a
  // warning box after the rebuild.
  bool RebuildIndex();
  bool Refresh() { return RebuildIndex(); }
  // Stops the folder watch (StopWatching) and frees every record; while a
  // watch thread no longer waited for still runs, the records stay for it
  // and go with the last of the store and that thread.
  void FreeIndex();
  // Scans one folder (run by RebuildIndex under the lock); the next free id.
  int32_t ScanFolder(const std::string& folder, int32_t nextId);

  // ---- refresh signal ----
  // Fires the StoreRefreshSignal unless the main frame is missing or busy.
  bool NotifyNavigator() const;

  // ---- meta files ----
  // The meta file of the record with that id ("" when none); no folder is
  // created.
  std::string GetMetaFilePath(int32_t id) const;
  int GetMetaInt(int32_t id, const std::string& key, int def) const;
  int GetSendActionTime(int32_t id, int def) const;
  int GetSendAction(int32_t id, int def) const;
  bool SetSendAction(int32_t id, const std::string& text);
  bool SetMetaValue(int32_t id, const std::string& key, const std::string& text);
  bool SetMetaFlag(int32_t id, const std::string& key, int value);
  bool MarkSent(int32_t id, bool sent);

  // The main frame's notification-area balloon, as information or as an error.
  static void ShowBalloon(bool information, const std::string& text);

  // ---- adding files ----
  // Adds one file (see AddFileOutcome). templateName: the target is named by
  // the naming template; otherwise the source's own name is kept. out, when
  // given, receives the stored file's record for Imported; copied, when
  // given, says whether this call wrote a file into the store. leaveGone: a
  // source gone from its path by the time it is read (a stick pulled since
  // its folder was listed) is Skipped without a word, for the caller to count.
  AddFileOutcome AddFile(const std::string& source, bool templateName, StoredFileRecord* out,
                         OverwritePolicy policy, int quiet, bool* copied = nullptr, bool leaveGone = false);
  // The import of chosen files (menu "Select Files To Import"): each file
  // under its own name, asking on conflicts. Nothing while the main frame is
  // busy; sets the busy flag meanwhile, then refreshes. The count of files
  // imported.
  int ImportSelectedFiles(const std::vector<std::string>& paths, StoreProgress* progress);
  // "Read VU Files": each file under the template name, status bar and a
  // balloon at the end, no progress window. The count of files imported.
  int CopyVuFiles(const std::vector<std::string>& paths);

  // ---- progress window and balloon ----
  // The progress window the windows part made for the store; null until then
  // (operations then run without one). The window itself keeps a window that
  // was shown less than 2 s ago up for 2 s before it hides, and runs its
  // calls on the user-interface thread whichever thread makes them.
  void SetProgressWindow(StoreProgress* window);
  StoreProgress* GetProgressWindow() const;
  void ShowProgressWindow(bool show);

  // ---- backup, transfer and removal (files leave the data folders) ----
  // Copies every stored file, with its meta file, into a new folder named by
  // the local date and time under target ("2024-Mar-05 14-07-09"), in "Card"
  // and "VU" sub-folders; nothing there is ever replaced. An empty target is
  // asked for with the folder picker ([FILES] "BackupDirectory"). Runs on a
  // worker: it holds no index lock while it asks the user.
  // onStick: target is on a USB stick; every folder and file goes on the
  // stick's own file system, and a pulled stick stops the backup. A backup
  // that lacks files (skipped, stopped) gets " (incomplete)" added to its
  // folder's name and a message says so.
  StoreRun BackupFiles(const std::string& target, bool onStick = false);
  // Copies the chosen files into target, replacing files of the same name,
  // and marks each sent once its copy is complete. id -1: every file; with
  // related: the file and the others of its driver or vehicle; skipSent leaves
  // sent files out. mode 11 a folder (empty target: the folder picker,
  // [FILES] "TransferDirectory"), 12 the USB stick's transfer folder.
  // Mode 12 writes only on the stick's own file system and marks a file
  // sent only once it is whole there; when the stick goes, waitForStick
  // (the retry window) gives its transfer folder again ("" to stop).
  StoreRun TransferFiles(int32_t id, bool withRelated, bool skipSent, const std::string& target, int mode,
                         const std::function<std::string()>& waitForStick = {});
  // The send-files wizard's entry: nothing without a main frame.
  StoreRun OnTransferToFolder(const std::string& target, int mode, bool skipSent, bool withRelated,
                              int32_t id, const std::function<std::string()>& waitForStick = {});
  // Removes a stored file (and with related the other files of its driver or
  // vehicle) by moving each, with its meta file, into g_DeletedFolder; a
  // stored file is never deleted. True when every move succeeded or the user
  // chose to go on after a failure. The index is rebuilt in every case.
  bool MoveRelatedFiles(int32_t id, bool withRelated);
  // Moves one file and the meta file of record id into g_DeletedFolder, both
  // under the same free name (JOHN.esm, JOHN1.esm, JOHN2.esm, ...). On
  // failure text 1531 asks OK (go on: true) or Cancel (false).
  bool MoveFileAndMeta(const std::string& path, int32_t id);

  // ---- folder watch ----
  // Starts the folder-watch thread once; false when it runs already (also
  // one that a stop gave up waiting for) or the change notifications cannot
  // be had.
  bool StartWatching();
  // Stops the folder-watch thread: asks it to stop, wakes it and joins it.
  // It stops after the rebuild or imported file it is busy with; it is never
  // killed. A thread still busy after 100 polls of 10 ms (a scan hanging on
  // a folder that does not answer) is no longer waited for, and said so on
  // stderr: it ends by itself later, and what it works on lives until then,
  // also past this store's end. Safe to call when no thread runs.
  void StopWatching();
  // True while a watch thread runs, also one no longer waited for.
  bool IsWatching() const;

  // A test's view of the scan: called with each folder the scan is about to
  // read, on the thread that rebuilds, under the index lock. A hook that does
  // not return stands for a folder that does not answer.
  void SetScanHookForTest(std::function<void(const std::string& folder)> hook);

 private:
  // Everything the store's operations and its watch thread work on. The
  // store and its watch thread share it, so it lives as long as either.
  struct State;
  // Another handle on the same state, as the watch thread keeps one; it
  // neither stops the watch nor frees the index when it goes.
  explicit CFileStore(std::shared_ptr<State> state);

  struct ScanState;
  bool RebuildIndexLocked();
  void TellUnreadableFiles();
  void ScanFolderInto(const std::string& folder, ScanState& state);
  void Unlink(StoredFileRecord* record, StoredFileRecord* previous);
  // The path of record id, read under the internal mutex; "" when none.
  std::string PathOf(int32_t id) const;
  void DirectoryWatchThread(platform::folder_watch::FolderWatcher& watcher);

  std::shared_ptr<State> m_s;
  bool m_bOwner = true;  // the store its callers made, not the watch thread's handle
};
