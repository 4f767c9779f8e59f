// Adding files to the store and the two import commands built on it.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "core/bytes.h"
#include "core/main_frame_services.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "platform/files.h"
#include "store/file_name_template.h"
#include "store/file_store.h"
#include "store/file_store_state.h"
#include "store/imports.h"
#include "store/store_copy.h"

namespace {

// How many of the files AddFile stored last it keeps the summaries of.
constexpr std::size_t kJustStoredKept = 16;

std::string FileNamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The boxes of AddFile have no owner window and the program's caption.
MessageAnswer Ask(const std::string& text, MessageButtons buttons, MessageIcon icon) {
  return mainframe::ShowMessage(text, buttons, icon, false);
}

// A copy that failed: the source that could not be read, or the target
// that could not be written, named as what it is.
void ReportCopyFailure(StoreCopyResult result, const std::string& source, const std::string& target) {
  const std::string text = result == StoreCopyResult::Unreadable ? g_TextTable.FormatText(1153, source)
                                                                 : g_TextTable.FormatText(842, target);
  Ask(text, MessageButtons::Ok, MessageIcon::Error);
}

// A source no longer at its path when it was to be read: a stick pulled
// since its folder was listed.
bool SourceGone(const std::string& source) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) == 0 || errno != ENOENT) return false;
  std::fprintf(stderr, "import: %s is gone since it was listed; left out\n", source.c_str());
  return true;
}

}  // namespace

void TellNotTakenIn(const std::string& path, platform::files::TakeIn why, int quiet) {
  const bool large = why == platform::files::TakeIn::TooLarge;
  if (quiet == kQuietAll) {
    std::fprintf(stderr, "import: %s %s; left where it is\n", path.c_str(),
                 large ? "is too large for the store" : "is not a regular file");
    return;
  }
  const std::string text = large ? g_TextTable.FormatText(1167, path, kMaxStoredFileSize / (1024 * 1024))
                                 : g_TextTable.FormatText(1168, path);
  Ask(text, MessageButtons::Ok, MessageIcon::Warning);
}

bool CanTakeIn(const std::string& path, int quiet) {
  struct stat st {};
  platform::files::TakeIn why = platform::files::TakeIn::Read;
  const int fd = platform::files::OpenTakenIn(path, st, why);
  if (fd >= 0) ::close(fd);
  if (why != platform::files::TakeIn::NotRegular && why != platform::files::TakeIn::TooLarge) return true;
  TellNotTakenIn(path, why, quiet);
  return false;
}

AddFileOutcome CFileStore::AddFile(const std::string& source, bool templateName, StoredFileRecord* out,
                                   OverwritePolicy policy, int quiet, bool* copied, bool leaveGone) {
  if (copied) *copied = false;
  const std::string name = FileNamePart(source);

  // Only a regular file below the store's limit is read (a pipe or a
  // device never), and one the index would pass over is refused here and
  // stays where it is (a stick import deletes only imported files).
  std::vector<uint8_t> bytes;
  const platform::files::TakeIn taken = platform::files::ReadTakenIn(source, bytes);
  if (taken == platform::files::TakeIn::NotRegular || taken == platform::files::TakeIn::TooLarge) {
    TellNotTakenIn(source, taken, quiet);
    return AddFileOutcome::Skipped;
  }

  StoredFileRecord record;
  record.m_szPath = source;
  if (taken != platform::files::TakeIn::Read || !ParseFileSummary(bytes.data(), bytes.size(), record)) {
    if (leaveGone && SourceGone(source)) return AddFileOutcome::Skipped;
    if (quiet == kQuietAll) return AddFileOutcome::Stopped;
    const MessageAnswer a =
        Ask(g_TextTable.FormatText(183, source), MessageButtons::YesNo, MessageIcon::Question);
    return a == MessageAnswer::Yes ? AddFileOutcome::Skipped : AddFileOutcome::Stopped;
  }
  bytes = {};

  // The same vehicle-unit download stored already: nothing to copy, as long as
  // the stored file holds the same bytes (another file with the same identity
  // and time is stored beside it).
  std::optional<StoredFileRecord> same;
  {
    std::lock_guard guard(m_s->m_listMutex);
    if (const StoredFileRecord* s = FindSameDownload(record)) same = *s;
  }
  if (same && FilesAreIdentical(source, same->m_szPath)) {
    if (out) *out = *same;
    return AddFileOutcome::Imported;
  }

  const std::string folder =
      record.m_nType == kStoredTypeVehicleUnit ? GetVUDataDirectory() : GetCardDataDirectory();
  // A name of its own is cleaned as a generated one is: it comes from
  // outside (a file handed over, dropped, imported or on a stick).
  const std::string target =
      templateName ? ExpandFileNameTemplate(folder, record) : folder + "/" + CleanStoredFileName(name);

  auto imported = [&](const std::string& path, bool wrote) {
    if (copied) *copied = wrote;
    StoredFileRecord stored = record;
    stored.m_szPath = path;
    stored.m_szFileName = FileNamePart(path);
    {
      // Kept for a window that opens the file before the folder watch has
      // indexed it.
      std::lock_guard guard(m_s->m_listMutex);
      auto& kept = m_s->m_justStored;
      if (kept.size() >= kJustStoredKept) kept.erase(kept.begin());
      kept.push_back(stored);
    }
    if (out) *out = stored;
    return AddFileOutcome::Imported;
  };

  StoreCopyOptions options;
  // A generated name is new for every file: two files of one identity in the
  // same second get the next free name, never each other's.
  options.mode = templateName ? StoreCopyMode::FreeName : StoreCopyMode::NoReplace;
  options.keepSourceTimes = !templateName;
  if (templateName && FilesAreIdentical(source, target)) return imported(target, false);
  std::string written;
  StoreCopyResult result = CopyIntoStore(source, target, options, &written);
  if (result == StoreCopyResult::Copied) return imported(written, true);

  if (result == StoreCopyResult::Exists) {
    MessageAnswer answer = policy == OverwritePolicy::Replace ? MessageAnswer::Yes : MessageAnswer::No;
    if (policy == OverwritePolicy::Ask)
      answer = Ask(g_TextTable.FormatText(184, target), MessageButtons::YesNoCancelDefaultNo,
                   MessageIcon::Question);
    if (answer == MessageAnswer::Yes) {
      options.mode = StoreCopyMode::Replace;
      const StoreCopyResult again = CopyIntoStore(source, target, options, &written);
      if (again == StoreCopyResult::Copied) return imported(written, true);
      ReportCopyFailure(again, source, target);
      return AddFileOutcome::Stopped;
    }
    if (answer == MessageAnswer::No) {
      // Kept: the file counts as imported only when the stored one is the
      // same file; otherwise the source is all there is of it.
      if (FilesAreIdentical(source, target)) return imported(target, false);
      // Unasked, a different file of the same name (two cards' "same.ddd")
      // goes in beside the stored one under the next free name, as a
      // download does; once in, a later import of it finds it there.
      if (policy == OverwritePolicy::Keep) {
        for (int n = 2; n < kMaxFreeStoreNames; ++n) {
          const std::string other = NumberedFileName(target, n);
          struct stat there {};
          if (::lstat(other.c_str(), &there) != 0) break;
          if (FilesAreIdentical(source, other)) return imported(other, false);
        }
        options.mode = StoreCopyMode::FreeName;
        const StoreCopyResult again = CopyIntoStore(source, target, options, &written);
        if (again == StoreCopyResult::Copied) return imported(written, true);
        if (quiet == kQuietNone) ReportCopyFailure(again, source, target);
        return AddFileOutcome::Stopped;
      }
      return AddFileOutcome::Skipped;
    }
    return AddFileOutcome::Stopped;
  }

  if (leaveGone && result == StoreCopyResult::Unreadable && SourceGone(source))
    return AddFileOutcome::Skipped;
  if (quiet == kQuietNone) ReportCopyFailure(result, source, target);
  return AddFileOutcome::Stopped;
}

int CFileStore::ImportSelectedFiles(const std::vector<std::string>& paths, StoreProgress* progress) {
  if (mainframe::IsBusy()) return 0;
  mainframe::SetBusy(true);
  StoreRun run;
  if (!paths.empty()) {
    if (progress) {
      progress->ClearClosedByUser();
      progress->SetContinue(true);
      progress->Show(true);
    }
    SetImportDirectory(FolderPart(paths.front()));
    run = ImportFiles(*this, paths, false, progress);
    if (run.result == StoreRunResult::Stopped) {
      if (progress) progress->Show(false);
      TellImportStopped(run);
    } else if (progress) {
      progress->SetText(ImportSummaryText(run));
      if (!mainframe::IsInTray()) progress->SetProgress(0, -1);
    }
  }
  mainframe::SetBusy(false);
  Refresh();
  NotifyNavigator();
  return static_cast<int>(run.done);
}

int CFileStore::CopyVuFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return 0;
  SetCopyVUDirectory(FolderPart(paths.front()));
  const StoreRun run = ImportFiles(*this, paths, true, nullptr);
  if (run.result == StoreRunResult::Stopped)
    TellImportStopped(run);
  else
    mainframe::ShowTrayBalloon(ImportSummaryText(run), BalloonKind::Information);
  return static_cast<int>(run.done);
}
