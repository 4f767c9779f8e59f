// Backup, transfer and removal of stored files: the operations that copy or
// move files out of the data folders, each with its meta file.
//
// None of them holds the index lock while it copies or asks the user: they
// work on copies of the records, so a question waiting for an answer never
// keeps the user-interface thread (or a rebuild) from the index.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "store/file_store.h"
#include "store/folder_picker.h"
#include "store/pomrick.h"
#include "store/store_copy.h"
#include "store/stored_file_meta.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The file system a copy onto a USB stick is held to: the stick's, as its
// root showed it when the copy began. A stick pulled meanwhile leaves its
// empty mount point on the machine's own disk under the same name; nothing
// may be written there.
struct HeldVolume {
  std::string root;  // empty: the copy goes wherever its folder is
  dev_t device = 0;
};

HeldVolume HoldTo(const std::string& root) {
  HeldVolume held;
  struct stat st {};
  if (root.empty()) return held;
  held.root = root;
  // A root that cannot be looked at holds the copy to no device at all.
  held.device = ::stat(root.c_str(), &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
  return held;
}

// The volume of a stick folder. A stick pulled before the copy began takes
// its folders with it and leaves its mount point on the machine's own disk:
// the root file system or the store's. The copy is then held to no device
// at all, so nothing is written and the stick counts as gone.
HeldVolume HoldToStickOf(const std::string& folder) {
  HeldVolume held = HoldTo(StickVolumeOf(folder));
  const bool ownDisk = held.root == "/" || held.root == platform::volumes::VolumeRootOf(g_DataFolder);
  if (ownDisk && !Exists(folder)) held.device = static_cast<dev_t>(-1);
  return held;
}

bool OnHeldVolume(const HeldVolume& held, const std::string& path) {
  struct stat st {};
  return held.root.empty() ||
         (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == held.device);
}

// Creates the folders of path; on a held volume only those below its root,
// each one on the volume itself (no link out, no folder on the disk under
// an empty mount point). True when path is then a folder there.
bool MakeFolderPathOn(const HeldVolume& held, const std::string& path) {
  if (held.root.empty()) return platform::files::MakeFolders(path);
  const std::string root = held.root.back() == '/' ? held.root : held.root + "/";
  if (path.compare(0, root.size(), root) != 0 && path != held.root) return false;
  if (!OnHeldVolume(held, held.root)) return false;
  for (std::size_t at = path.find('/', root.size());; at = path.find('/', at + 1)) {
    const std::string folder = at == std::string::npos ? path : path.substr(0, at);
    if (folder.size() >= root.size()) {
      platform::files::MakeFolder(folder);
      if (!OnHeldVolume(held, folder)) return false;
    }
    if (at == std::string::npos) return true;
  }
}

// The copy options of a file that must stay on the held volume.
StoreCopyOptions HeldOptions(const HeldVolume& held, StoreCopyMode mode) {
  StoreCopyOptions options;
  options.mode = mode;
  options.keepSourceTimes = true;
  if (!held.root.empty()) options.device = held.device;
  return options;
}

// JOHN.esm with counter 1 is JOHN1.esm; a name without an extension takes
// the counter at its end.
std::string WithCounter(const std::string& name, unsigned counter) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + std::to_string(counter);
  return name.substr(0, dot) + std::to_string(counter) + name.substr(dot);
}

// Moves source to target without ever replacing a file. Across file systems
// the file is copied and the source removed only once the copy is complete;
// when the source cannot be removed the copy goes again, so the file is in
// exactly one place either way.
bool MoveNoReplace(const std::string& source, const std::string& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  int error = errno;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
    // File systems without that rename: a hard link never replaces either.
    if (::link(source.c_str(), target.c_str()) == 0) {
      if (::unlink(source.c_str()) == 0) return true;
      ::unlink(target.c_str());
      return false;
    }
    error = errno;
  }
  if (error != EXDEV) return false;
  StoreCopyOptions options;
  options.mode = StoreCopyMode::NoReplace;
  options.keepSourceTimes = true;
  if (CopyIntoStore(source, target, options) != StoreCopyResult::Copied) return false;
  if (::unlink(source.c_str()) == 0) return true;
  ::unlink(target.c_str());
  return false;
}

// Why a copy failed, in the system's words where it gave them ("No space
// left on device", "Read-only file system").
std::string CopyFailureCause(StoreCopyResult result, int error) {
  if (result == StoreCopyResult::Unreadable) return g_TextTable.GetText(1867);
  if (error != 0) return std::error_code(error, std::generic_category()).message();
  return g_TextTable.GetText(1868);
}

// Copies a stored file into place with options, the cause of a failure in cause.
bool CopyWithCause(const std::string& source, const std::string& target, StoreCopyOptions options,
                   std::string& cause, std::string* written = nullptr) {
  int error = 0;
  options.error = &error;
  const StoreCopyResult result = CopyIntoStore(source, target, options, written);
  if (result == StoreCopyResult::Copied) return true;
  cause = CopyFailureCause(result, error);
  return false;
}

// The pass backup and transfer share: each file in turn with the progress
// texts "<title> i of n", a Retry/Skip/Cancel question for a copy that
// fails, and the stop rules (no main frame, the main frame closing, the
// window cancelled). A copy onto a stick that has gone waits for the stick
// instead, where the pass can (stickGone, waitForStick).
struct CopyPass {
  int title;  // 1053 backup, 1056 transfer
  std::function<std::string(const StoredFileRecord&)> destination;
  // Copies one file; true once it is complete. cause: why it failed, for the user.
  std::function<bool(const StoredFileRecord&, const std::string& destination, std::string& cause)> copy;
  std::function<std::string(const std::string& destination)> failureStatus;
  // The Retry/Skip/Cancel question of a failed copy: its text number, with
  // the cause and the destination.
  int failureQuestion;
  // True when the copy failed because the stick it writes to is gone.
  std::function<bool()> stickGone;
  // Waits for the stick to come back: true to try the file again, false to stop.
  std::function<bool()> waitForStick;
};

StoreRun RunCopyPass(CFileStore& store, const std::vector<StoredFileRecord>& records, const CopyPass& pass) {
  StoreRun run;
  const auto n = static_cast<unsigned>(records.size());
  run.total = n;
  StoreProgress* progress = store.GetProgressWindow();
  if (progress) {
    progress->ClearClosedByUser();
    progress->SetContinue(true);
  }
  if (!mainframe::IsInTray()) store.ShowProgressWindow(true);

  bool stopped = false;
  for (unsigned i = 0; i < n && !stopped; ++i) {
    if (!g_MainFrame.load() || mainframe::IsClosing()) {
      stopped = true;
      break;
    }
    const std::string text = g_TextTable.GetText(pass.title) + " " + g_TextTable.FormatText(1054, i + 1, n);
    if (mainframe::IsInTray()) {
      store.ShowProgressWindow(false);
    } else {
      store.ShowProgressWindow(true);
      mainframe::SetStatusMessage(text);
      if (progress) {
        progress->SetText(text);
        progress->SetProgress(static_cast<int>(i), static_cast<int>(n));
      }
    }
    bool skipped = false;
    for (;;) {
      const std::string destination = pass.destination(records[i]);
      std::string cause;
      if (pass.copy(records[i], destination, cause)) break;
      if (pass.stickGone && pass.stickGone()) {
        if (pass.waitForStick && !mainframe::IsClosing() && pass.waitForStick()) continue;
        stopped = true;
        break;
      }
      if (!mainframe::IsInTray()) mainframe::SetStatusMessage(pass.failureStatus(destination));
      // No lock is held here: the user may take as long as they like.
      const MessageAnswer answer =
          mainframe::ShowMessage(g_TextTable.FormatText(pass.failureQuestion, cause, destination),
                                 MessageButtons::RetrySkipCancel, MessageIcon::Warning);
      if (answer == MessageAnswer::Retry) continue;
      if (answer == MessageAnswer::Skip) {
        skipped = true;
      } else {
        stopped = true;
      }
      break;
    }
    if (stopped) break;
    if (skipped)
      ++run.skipped;
    else
      ++run.done;
    if (mainframe::IsClosing()) {
      if (progress) progress->SetContinue(false);
      stopped = true;
    } else if (progress && !progress->ShouldContinue()) {
      stopped = true;
    }
  }

  if (stopped) {
    // A pass that stopped part-way does not say it is done: it says how far it came.
    store.ShowProgressWindow(false);
    if (!mainframe::IsClosing())
      mainframe::SetStatusMessage(g_TextTable.GetText(pass.title) + " " +
                                  g_TextTable.FormatText(1869, run.done, n));
    run.result = StoreRunResult::Stopped;
    return run;
  }
  // Skipped files are counted, not passed off as done.
  const std::string text = g_TextTable.GetText(pass.title) + " " +
                           (run.skipped == 0 ? g_TextTable.FormatText(1055, n)
                                             : g_TextTable.FormatText(1165, run.done, n, run.skipped));
  mainframe::SetStatusMessage(text);
  if (mainframe::IsInTray()) {
    store.ShowProgressWindow(false);
  } else if (progress) {
    progress->SetText(text);
    progress->SetProgress(0, -1);
    store.ShowProgressWindow(true);
  }
  CFileStore::ShowBalloon(run.skipped == 0, text);
  run.result = run.skipped == 0 ? StoreRunResult::Completed : StoreRunResult::Stopped;
  return run;
}

}  // namespace

void CFileStore::ShowProgressWindow(bool show) {
  if (StoreProgress* window = GetProgressWindow()) window->Show(show);
}

StoreRun CFileStore::BackupFiles(const std::string& target, bool onStick) {
  StoreRun run;
  std::string base = target;
  HeldVolume held;
  if (base.empty()) {
    CFolderPicker picker(g_SettingsFile, "FILES", "BackupDirectory");
    if (!picker.Browse(g_TextTable.GetText(98), base)) {
      run.result = StoreRunResult::Cancelled;
      return run;
    }
  } else {
    if (onStick) held = HoldToStickOf(base);
    MakeFolderPathOn(held, base);
  }

  // The folder is named by the local date and time; it must be new, so two
  // backups in the same second never mix.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char date[64] = {};
  std::strftime(date, sizeof date, "%Y-%b-%d", &local);
  char name[96] = {};
  std::snprintf(name, sizeof name, "%s %2.2d-%2.2d-%2.2d", date, local.tm_hour, local.tm_min, local.tm_sec);
  const std::string backup = Join(base, name);
  const bool volumeThere = OnHeldVolume(held, base);
  if (!volumeThere || ::mkdir(backup.c_str(), platform::files::IsPrivate(backup) ? 0700 : 0777) != 0) {
    // The folder and the system's reason ("Read-only file system",
    // "Permission denied"), not a guess; the status bar says it in place of
    // an earlier backup's outcome, which would pass for this one's.
    const std::string cause =
        volumeThere ? std::error_code(errno, std::generic_category()).message() : g_TextTable.GetText(1189);
    const std::string text = g_TextTable.FormatText(1188, backup, cause);
    mainframe::SetStatusMessage(text);
    mainframe::ShowError(text);
    run.result = StoreRunResult::Failed;
    return run;
  }

  // A copy of the records: the index is not held while the user is asked.
  CopyPass pass;
  pass.title = 1053;
  pass.destination = [&](const StoredFileRecord& record) {
    const std::string folder = Join(backup, record.m_nType == kStoredTypeVehicleUnit ? "VU" : "Card");
    MakeFolderPathOn(held, folder + "/meta");
    return Join(folder, record.m_szFileName);
  };
  pass.failureQuestion = 1865;
  pass.copy = [&](const StoredFileRecord& record, const std::string& destination, std::string& cause) {
    // Nothing in a backup is ever replaced: two stored files of one name
    // (from different folders) both go in, the second under a free name.
    std::string written;
    if (!CopyWithCause(record.m_szPath, destination, HeldOptions(held, StoreCopyMode::FreeName), cause,
                       &written))
      return false;
    // A file without a meta file has nothing more to copy.
    CopyIntoStore(MetaFilePathOf(record.m_szPath), MetaFilePathOf(written),
                  HeldOptions(held, StoreCopyMode::NoReplace));
    return true;
  };
  pass.failureStatus = [](const std::string&) { return g_TextTable.GetText(100); };
  if (!held.root.empty()) pass.stickGone = [&] { return !OnHeldVolume(held, held.root); };
  run = RunCopyPass(*this, CopyRecords(), pass);
  if (run.result != StoreRunResult::Completed) {
    // A backup that lacks files never passes for a whole one: its folder
    // says so (where it can still be renamed), and so does a message.
    std::string folder = backup;
    const std::string marked = backup + " " + g_TextTable.GetText(1163);
    if (OnHeldVolume(held, backup) && ::rename(backup.c_str(), marked.c_str()) == 0) folder = marked;
    mainframe::SetStatusMessage(g_TextTable.FormatText(1164, run.done, run.total, folder));
    mainframe::ShowMessage(g_TextTable.FormatText(1164, run.done, run.total, folder), MessageButtons::Ok,
                           MessageIcon::Warning);
  }
  return run;
}

StoreRun CFileStore::TransferFiles(int32_t id, bool withRelated, bool skipSent, const std::string& target,
                                   int mode, const std::function<std::string()>& waitForStick) {
  StoreRun run;
  std::string folder = target;
  if (folder.empty()) {
    CFolderPicker picker(g_SettingsFile, "FILES", "TransferDirectory");
    if (!picker.Browse(g_TextTable.GetText(1450), folder)) {
      run.result = StoreRunResult::Cancelled;
      return run;
    }
  }
  // The stick's transfer folder: every file stays on the stick.
  HeldVolume held;
  if (mode == 12) held = HoldToStickOf(folder);

  // The files to copy, as copies of their records: the lock is let go before
  // the first copy or question.
  std::vector<StoredFileRecord> files;
  bool gone = false;  // the chosen file left the store meanwhile
  {
    IndexLock lock(*this);
    if (!lock) {
      // A long rebuild holds the index: nothing was sent, and the user is told why.
      const std::string text = g_TextTable.GetText(1154);
      mainframe::SetStatusMessage(text);
      mainframe::ShowMessage(text, MessageButtons::Ok, MessageIcon::Warning);
      run.result = StoreRunResult::Failed;
      return run;
    }
    if (id == -1) {
      for (const StoredFileRecord* r = GetFirstRecord(); r; r = r->m_pNext)
        if (!(skipSent && r->m_bSent)) files.push_back(*r);
    } else if (const StoredFileRecord* self = FindRecordById(id)) {
      if (!withRelated || !(skipSent && self->m_bSent)) files.push_back(*self);
      if (withRelated) {
        std::vector<int32_t> ids(1000);
        const int count = GetRelatedIds(id, ids.data(), static_cast<int>(ids.size()), skipSent);
        for (int k = 0; k < count; ++k)
          if (const StoredFileRecord* r = FindRecordById(ids[static_cast<std::size_t>(k)]))
            files.push_back(*r);
      }
    } else {
      gone = true;
    }
  }
  if (gone) {
    // Nothing was sent, and the user is told so rather than "done".
    const std::string text = g_TextTable.GetText(311);
    mainframe::SetStatusMessage(text);
    CFileStore::ShowBalloon(false, text);
    return run;
  }
  CopyPass pass;
  pass.title = 1056;
  pass.destination = [&](const StoredFileRecord& record) {
    MakeFolderPathOn(held, folder);
    return Join(folder, record.m_szFileName);
  };
  pass.failureQuestion = 1866;
  pass.copy = [&](const StoredFileRecord& record, const std::string& destination, std::string& cause) {
    // A file of that name in the target is replaced in one step, never left half written.
    if (!CopyWithCause(record.m_szPath, destination, HeldOptions(held, StoreCopyMode::Replace), cause))
      return false;
    // Sent only once the whole file is there (on the stick, when it goes to one).
    struct stat source {
    }, copy{};
    if (::stat(record.m_szPath.c_str(), &source) != 0 || ::stat(destination.c_str(), &copy) != 0 ||
        copy.st_size != source.st_size || (!held.root.empty() && copy.st_dev != held.device)) {
      cause = g_TextTable.GetText(1868);
      return false;
    }
    MarkSent(record.m_nId, true);
    SetSendAction(record.m_nId, mode == 12 ? kSendActionStick : kSendActionFolder);
    return true;
  };
  pass.failureStatus = [](const std::string& destination) {
    return g_TextTable.FormatText(1452, destination);
  };
  if (!held.root.empty()) {
    pass.stickGone = [&] { return !OnHeldVolume(held, held.root); };
    // The retry window asks for the stick again; the copy goes on there.
    if (waitForStick) {
      pass.waitForStick = [&] {
        const std::string again = waitForStick();
        if (again.empty()) return false;
        folder = again;
        held = HoldToStickOf(folder);
        return true;
      };
    }
  }
  run = RunCopyPass(*this, files, pass);
  if (run.result == StoreRunResult::Stopped && !mainframe::IsClosing()) {
    if (pass.stickGone && pass.stickGone()) {
      const std::string text = g_TextTable.FormatText(1166, run.done, run.total);
      mainframe::SetStatusMessage(text);
      mainframe::ShowMessage(text, MessageButtons::Ok, MessageIcon::Warning);
    }
  }
  return run;
}

StoreRun CFileStore::OnTransferToFolder(const std::string& target, int mode, bool skipSent, bool withRelated,
                                        int32_t id, const std::function<std::string()>& waitForStick) {
  if (!g_MainFrame.load()) return {};
  return TransferFiles(id, withRelated, skipSent, target, mode, waitForStick);
}

bool CFileStore::MoveRelatedFiles(int32_t id, bool withRelated) {
  // Which files go, read under the lock; the moves and questions come after it.
  std::optional<StoredFileRecord> self;
  std::vector<int32_t> related;
  {
    IndexLock lock(*this);
    if (lock) {
      if (const StoredFileRecord* r = FindRecordById(id)) {
        self = *r;
        if (withRelated) {
          related.resize(1000);
          related.resize(static_cast<std::size_t>(
              GetRelatedIds(id, related.data(), static_cast<int>(related.size()), false)));
        }
      }
    }
  }
  bool result = false;
  if (self) {
    result = MoveFileAndMeta(self->m_szPath, id);
    for (std::size_t k = 0; result && k < related.size(); ++k)
      if (const auto other = GetRecordCopy(related[k])) result = MoveFileAndMeta(other->m_szPath, related[k]);
  }
  RebuildIndex();
  NotifyNavigator();
  return result;
}

bool CFileStore::MoveFileAndMeta(const std::string& path, int32_t id) {
  (void)id;  // the meta file is found from the path: a rebuild meanwhile may have dropped the record
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string name = path.substr(slash + 1);
  platform::files::MakeFolder(g_DeletedFolder);
  std::string target = Join(g_DeletedFolder, name);
  for (unsigned counter = 1; Exists(target) && counter <= 100; ++counter) {
    target = Join(g_DeletedFolder, WithCounter(name, counter));
    if (counter == 100) break;  // the last name is tried by the move itself, which never replaces
  }
  if (MoveNoReplace(path, target)) {
    // The meta file follows under the data file's new name; without one there is nothing to move.
    const std::string meta = MetaFilePathOf(path);
    if (Exists(meta) && platform::files::MakeFolder(g_DeletedFolder + "/meta"))
      MoveNoReplace(meta, MetaFilePathOf(target));
    return true;
  }
  return mainframe::ShowMessage(g_TextTable.FormatText(1531, name, g_DeletedFolder), MessageButtons::OkCancel,
                                MessageIcon::Warning) == MessageAnswer::Ok;
}
