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
#include <vector>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "platform/files.h"
#include "store/file_store.h"
#include "store/folder_picker.h"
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

bool MakeFolder(const std::string& folder) { return platform::files::MakeFolder(folder); }

// Creates every folder of the path from the outermost one inwards.
void MakeFolderPath(const std::string& path) {
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    MakeFolder(path.substr(0, at));
  MakeFolder(path);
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

// The pass backup and transfer share: each file in turn with the progress
// texts "<title> i of n", a Retry/Cancel question for a copy that fails, and
// the stop rules (no main frame, the main frame closing, the window cancelled).
struct CopyPass {
  int title;  // 1053 backup, 1056 transfer
  std::function<std::string(const StoredFileRecord&)> destination;
  // Copies one file; true once it is complete.
  std::function<bool(const StoredFileRecord&, const std::string& destination)> copy;
  std::function<std::string(const std::string& destination)> failureStatus;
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
    const std::string destination = pass.destination(records[i]);
    while (!pass.copy(records[i], destination)) {
      if (!mainframe::IsInTray()) mainframe::SetStatusMessage(pass.failureStatus(destination));
      // No lock is held here: the user may take as long as they like.
      if (mainframe::ShowMessage(g_TextTable.FormatText(1452, destination), MessageButtons::RetryCancel,
                                 MessageIcon::Warning) != MessageAnswer::Retry) {
        stopped = true;
        break;
      }
    }
    if (stopped) break;
    ++run.done;
    if (mainframe::IsClosing()) {
      if (progress) progress->SetContinue(false);
      stopped = true;
    } else if (progress && !progress->ShouldContinue()) {
      stopped = true;
    }
  }

  if (stopped) {
    // A pass that stopped part-way does not say it is done.
    store.ShowProgressWindow(false);
    run.result = StoreRunResult::Stopped;
    return run;
  }
  const std::string text = g_TextTable.GetText(pass.title) + " " + g_TextTable.FormatText(1055, n);
  mainframe::SetStatusMessage(text);
  if (mainframe::IsInTray()) {
    store.ShowProgressWindow(false);
  } else if (progress) {
    progress->SetText(text);
    progress->SetProgress(0, -1);
    store.ShowProgressWindow(true);
  }
  CFileStore::ShowBalloon(true, text);
  run.result = StoreRunResult::Completed;
  return run;
}

}  // namespace

void CFileStore::ShowProgressWindow(bool show) {
  if (StoreProgress* window = GetProgressWindow()) window->Show(show);
}

StoreRun CFileStore::BackupFiles(const std::string& target) {
  StoreRun run;
  std::string base = target;
  if (base.empty()) {
    CFolderPicker picker(g_SettingsFile, "FILES", "BackupDirectory");
    if (!picker.Browse(g_TextTable.GetText(98), base)) {
      run.result = StoreRunResult::Cancelled;
      return run;
    }
  } else {
    MakeFolderPath(base);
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
  if (::mkdir(backup.c_str(), platform::files::IsPrivate(backup) ? 0700 : 0777) != 0) {
    mainframe::ShowError(g_TextTable.GetText(99));
    run.result = StoreRunResult::Failed;
    return run;
  }

  // A copy of the records: the index is not held while the user is asked.
  CopyPass pass;
  pass.title = 1053;
  pass.destination = [&](const StoredFileRecord& record) {
    const std::string folder = Join(backup, record.m_nType == kStoredTypeVehicleUnit ? "VU" : "Card");
    MakeFolder(folder);
    MakeFolder(folder + "/meta");
    return Join(folder, record.m_szFileName);
  };
  pass.copy = [](const StoredFileRecord& record, const std::string& destination) {
    StoreCopyOptions options;
    // Nothing in a backup is ever replaced: two stored files of one name
    // (from different folders) both go in, the second under a free name.
    options.mode = StoreCopyMode::FreeName;
    options.keepSourceTimes = true;
    std::string written;
    if (CopyIntoStore(record.m_szPath, destination, options, &written) != StoreCopyResult::Copied)
      return false;
    StoreCopyOptions metaOptions;
    metaOptions.keepSourceTimes = true;
    // A file without a meta file has nothing more to copy.
    CopyIntoStore(MetaFilePathOf(record.m_szPath), MetaFilePathOf(written), metaOptions);
    return true;
  };
  pass.failureStatus = [](const std::string&) { return g_TextTable.GetText(100); };
  return RunCopyPass(*this, CopyRecords(), pass);
}

StoreRun CFileStore::TransferFiles(int32_t id, bool withRelated, bool skipSent, const std::string& target,
                                   int mode) {
  StoreRun run;
  std::string folder = target;
  if (folder.empty()) {
    CFolderPicker picker(g_SettingsFile, "FILES", "TransferDirectory");
    if (!picker.Browse(g_TextTable.GetText(1450), folder)) {
      run.result = StoreRunResult::Cancelled;
      return run;
    }
  }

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
    MakeFolderPath(folder);
    return Join(folder, record.m_szFileName);
  };
  pass.copy = [&](const StoredFileRecord& record, const std::string& destination) {
    StoreCopyOptions options;
    // A file of that name in the target is replaced in one step, never left half written.
    options.mode = StoreCopyMode::Replace;
    options.keepSourceTimes = true;
    if (CopyIntoStore(record.m_szPath, destination, options) != StoreCopyResult::Copied) return false;
    // Sent only once the copy is complete.
    MarkSent(record.m_nId, true);
    SetSendAction(record.m_nId, mode == 12 ? kSendActionStick : kSendActionFolder);
    return true;
  };
  pass.failureStatus = [](const std::string& destination) {
    return g_TextTable.FormatText(1452, destination);
  };
  return RunCopyPass(*this, files, pass);
}

StoreRun CFileStore::OnTransferToFolder(const std::string& target, int mode, bool skipSent, bool withRelated,
                                        int32_t id) {
  if (!g_MainFrame.load()) return {};
  return TransferFiles(id, withRelated, skipSent, target, mode);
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
  MakeFolder(g_DeletedFolder);
  std::string target = Join(g_DeletedFolder, name);
  for (unsigned counter = 1; Exists(target) && counter <= 100; ++counter) {
    target = Join(g_DeletedFolder, WithCounter(name, counter));
    if (counter == 100) break;  // the last name is tried by the move itself, which never replaces
  }
  if (MoveNoReplace(path, target)) {
    // The meta file follows under the data file's new name; without one there is nothing to move.
    const std::string meta = MetaFilePathOf(path);
    if (Exists(meta) && MakeFolder(g_DeletedFolder + "/meta")) MoveNoReplace(meta, MetaFilePathOf(target));
    return true;
  }
  return mainframe::ShowMessage(g_TextTable.FormatText(1531, name, g_DeletedFolder), MessageButtons::OkCancel,
                                MessageIcon::Warning) == MessageAnswer::Ok;
}
