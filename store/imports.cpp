#include "store/imports.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "store/folder_picker.h"

namespace {

// Settings values are read as the system reads them into a 260-byte buffer.
constexpr std::size_t kMaxExtensionLength = 259;
// Folder trees deeper than this are not walked (a guard, not a limit anyone meets).
constexpr int kMaxWalkDepth = 64;
constexpr std::size_t kMaxSubKeyName = 512;
constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// "stopped: %u stored, %u already in the store, %u not imported (%u total)"
constexpr int kTextImportStopped = 1930;

std::mutex g_importSourceMutex;

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Where a walk may go. A walk of a stick's folder is held to the stick: no
// link is followed at any level (a link named like a tachograph file, or a
// folder link, may point anywhere, the data folder too), and every folder
// and file must lie on the stick's own device.
struct Bounds {
  bool confined = false;
  dev_t device = 0;
};

bool Within(const Bounds& bounds, const struct stat& st) {
  return !bounds.confined || st.st_dev == bounds.device;
}

// An open folder; the stick walk removes sources through it, so a folder
// swapped for a link meanwhile is never the one removed from.
struct FolderHandle {
  int fd = -1;
  FolderHandle() = default;
  explicit FolderHandle(int f) : fd(f) {}
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle() {
    if (fd >= 0) ::close(fd);
  }
};

// The entries of a folder, sorted: real sub-folders (never links to folders)
// and regular files (also through a link, except in a confined walk).
struct Listing {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::vector<std::pair<dev_t, ino_t>> fileIds;  // of files, in their order
  bool opened = false;
  std::pair<dev_t, ino_t> id{};
  std::shared_ptr<FolderHandle> handle;
};

Listing ListFolder(const std::string& folder, const Bounds& bounds) {
  Listing out;
  // A confined walk opens the folder itself, never what a link there names.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (bounds.confined ? O_NOFOLLOW : 0);
  const int fd = ::open(folder.c_str(), flags);
  if (fd < 0) return out;
  struct stat self {};
  if (::fstat(fd, &self) != 0 || !Within(bounds, self)) {
    ::close(fd);
    return out;
  }
  const int kept = ::dup(fd);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    if (kept >= 0) ::close(kept);
    return out;
  }
  out.opened = true;
  out.id = {self.st_dev, self.st_ino};
  out.handle = std::make_shared<FolderHandle>(kept);
  std::vector<std::pair<std::string, std::pair<dev_t, ino_t>>> files;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (Within(bounds, st)) out.folders.emplace_back(e->d_name);
    } else if (S_ISREG(st.st_mode) ||
               (!bounds.confined && S_ISLNK(st.st_mode) && ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 &&
                S_ISREG(st.st_mode))) {
      // Only regular files: a pipe or device named like a tachograph file would block the read.
      if (Within(bounds, st)) files.push_back({e->d_name, {st.st_dev, st.st_ino}});
    }
  }
  ::closedir(dir);
  std::sort(out.folders.begin(), out.folders.end());
  std::sort(files.begin(), files.end());
  for (auto& [name, id] : files) {
    out.files.push_back(std::move(name));
    out.fileIds.push_back(id);
  }
  return out;
}

// In a confined walk: the path still names the very file the listing saw in
// its folder, not a link put there since.
bool StillTheListedFile(const std::string& path, const Listing& listing, const std::string& name,
                        std::pair<dev_t, ino_t> id) {
  struct stat byPath {
  }, inFolder{};
  if (::lstat(path.c_str(), &byPath) != 0 || !S_ISREG(byPath.st_mode)) return false;
  if (!listing.handle || ::fstatat(listing.handle->fd, name.c_str(), &inFolder, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  return S_ISREG(inFolder.st_mode) && std::make_pair(byPath.st_dev, byPath.st_ino) == id &&
         std::make_pair(inFolder.st_dev, inFolder.st_ino) == id;
}

struct Walk {
  CFileStore& store;
  bool templateName;
  bool deleteAfterImport;
  bool countOnly;
  unsigned* counter;
  unsigned total;
  int statusText;
  StoreProgress* progress;
  bool subfolders;
  OverwritePolicy policy;
  int quiet;
  unsigned* subfolderCounter;
  ImportTally* tally;
  const std::atomic<bool>* stop;
  std::vector<std::string> patterns;
  std::set<std::pair<dev_t, ino_t>> visited;
  Bounds bounds;
  bool toldChanged = false;
};

bool Halted(const Walk& w) {
  return !g_MainFrame.load() || mainframe::IsClosing() || (w.stop && w.stop->load());
}

// Removes an imported source: in a confined walk from the folder the
// listing opened, and only while it is still the file that was imported.
bool RemoveSource(const Walk& w, const std::string& path, const Listing& listing, const std::string& name,
                  std::pair<dev_t, ino_t> id) {
  if (!w.bounds.confined) return std::remove(path.c_str()) == 0;
  if (!StillTheListedFile(path, listing, name, id)) return false;
  return ::unlinkat(listing.handle->fd, name.c_str(), 0) == 0;
}

bool WalkFolder(Walk& w, const std::string& folder, int depth) {
  const Listing listing = ListFolder(folder, w.bounds);
  if (!listing.opened) return true;
  // A folder reached twice (bind mounts) is walked once.
  if (!w.visited.insert(listing.id).second) return true;

  if (w.subfolders && depth < kMaxWalkDepth) {
    for (const std::string& sub : listing.folders) {
      if (Halted(w)) return false;
      if (w.subfolderCounter) ++*w.subfolderCounter;
      if (!WalkFolder(w, Join(folder, sub), depth + 1)) return false;
    }
  }

  std::set<std::string> handled;  // a file that two patterns match is taken once
  for (const std::string& pattern : w.patterns) {
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
      const std::string& name = listing.files[i];
      if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0 || !handled.insert(name).second)
        continue;
      if (Halted(w)) return false;
      const std::string path = Join(folder, name);
      if (!w.countOnly) {
        if (w.statusText != 0) {
          const unsigned position = w.counter ? *w.counter : 0;
          const std::string text =
              g_TextTable.GetText(w.statusText) + " " + g_TextTable.FormatText(1054, position + 1, w.total);
          mainframe::SetStatusMessage(text);
          if (w.progress && !mainframe::IsInTray()) {
            w.progress->SetText(text);
            w.progress->SetProgress(static_cast<int>(position), static_cast<int>(w.total));
            if (!w.progress->ShouldContinue()) return false;
          }
        }
        if (w.bounds.confined && !StillTheListedFile(path, listing, name, listing.fileIds[i])) {
          // Left where it is, and counted so: a stick pulled mid-import
          // leaves every file not yet taken, and says so once.
          if (w.tally) ++w.tally->kept;
          if (!w.toldChanged)
            std::fprintf(
                stderr, "import: %s changed since its folder was read; it and any others so are left alone\n",
                path.c_str());
          w.toldChanged = true;
          if (w.counter) ++*w.counter;
          continue;
        }
        StoredFileRecord stored;
        bool copied = false;
        const AddFileOutcome outcome =
            w.store.AddFile(path, w.templateName, &stored, w.policy, w.quiet, &copied, w.bounds.confined);
        if (w.tally) CountImport(*w.tally, outcome, copied, stored, path);
        // Imported means the store holds these very bytes: only then may the source go.
        if (outcome == AddFileOutcome::Imported && w.deleteAfterImport &&
            !RemoveSource(w, path, listing, name, listing.fileIds[i])) {
          if (w.tally) ++w.tally->notRemoved;
          std::fprintf(stderr, "import: could not remove the imported source %s\n", path.c_str());
        }
        if (w.counter) ++*w.counter;
        if (outcome == AddFileOutcome::Stopped) return false;
      } else if (w.counter) {
        ++*w.counter;
      }
    }
  }
  return true;
}

struct OtherProgram {
  const char* displayName;
  const char* publisher;
  const char* defaultFolder;  // where it installs itself when no entry says otherwise
  const char* folderFile;
  int prompt;
};

const OtherProgram kOtherPrograms[] = {
    {"Kestrum", "Brenmoor", "/opt/Kestrum", "pallmer.ini", 220},
    {"Tinvale Lite", "Brenmoor IT Ltd", "/opt/Tinvale Lite", "hessly.ini", 222},
};

enum class Lookup { NoUninstallKey, NotFound, Found };

// The "InstallLocation" of the uninstall entry with that name and publisher.
Lookup FindInstallLocation(const std::string& displayName, const std::string& publisher,
                           std::string& location) {
  location.clear();
  const platform::registry::Hive hive(MachineHiveFile());
  if (!hive.KeyExists(kUninstallKey)) return Lookup::NoUninstallKey;
  for (const std::string& sub : hive.SubKeys(kUninstallKey)) {
    if (sub.size() > kMaxSubKeyName) continue;
    const std::string key = std::string(kUninstallKey) + "\\" + sub;
    const auto name = hive.ReadString(key, "DisplayName");
    const auto maker = hive.ReadString(key, "Publisher");
    if (!name || !maker || CompareNoCase(*name, displayName) != 0 || CompareNoCase(*maker, publisher) != 0)
      continue;
    location = hive.ReadString(key, "InstallLocation").value_or("");
    return Lookup::Found;
  }
  return Lookup::NotFound;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The common application-data folder: the one that holds the data root.
std::string CommonAppDataFolder() {
  const auto slash = g_ProgramFolder.rfind('/');
  if (slash == std::string::npos) return g_ProgramFolder;
  return slash == 0 ? std::string("/") : g_ProgramFolder.substr(0, slash);
}

}  // namespace

std::vector<std::string> KnownFileExtensions() {
  std::vector<std::string> out;
  for (const std::string_view e : TachographFileExtensions) out.emplace_back(e);
  for (unsigned i = 0;; ++i) {
    std::string e =
        platform::ini::ReadString("FILES", "AdditionalExtension" + std::to_string(i), "", g_SettingsFile);
    if (e.empty()) break;
    if (e.size() > kMaxExtensionLength) e.resize(kMaxExtensionLength);
    const bool known =
        std::any_of(out.begin(), out.end(), [&](const std::string& k) { return CompareNoCase(k, e) == 0; });
    if (!known) out.push_back(e);
  }
  return out;
}

void CountImport(ImportTally& tally, AddFileOutcome outcome, bool copied, const StoredFileRecord& stored,
                 const std::string& path) {
  if (outcome == AddFileOutcome::Imported) {
    ++tally.imported;
    ++(copied ? tally.copied : tally.duplicates);
    // Stored all the same, but nothing can show it: the user is told which.
    if (copied && !stored.m_bValid) tally.unrecognised.push_back(path);
  } else if (outcome == AddFileOutcome::Skipped) {
    ++tally.kept;
  }
}

void TakeTally(StoreRun& run, const ImportTally& tally) {
  run.done = tally.imported;
  run.duplicates = tally.duplicates;
  run.notRemoved = tally.notRemoved;
  run.kept = tally.kept;
}

std::string ImportSummaryText(const StoreRun& run) {
  // Files already in the store and files left out (or never reached) are
  // counted apart, never passed off as stored.
  const unsigned stored = run.done - run.duplicates;
  const unsigned left = run.total - run.done;
  std::string summary;
  if (run.result == StoreRunResult::Stopped)
    summary = g_TextTable.FormatText(kTextImportStopped, stored, run.duplicates, left, run.total);
  else if (stored == run.total)
    summary = g_TextTable.FormatText(1055, run.total);
  else
    summary = g_TextTable.FormatText(1862, stored, run.duplicates, left, run.total);
  return g_TextTable.GetText(1052) + " " + summary;
}

std::string TellImportOutcome(const StoreRun& run, const ImportTally& tally, int quiet) {
  // Files stored that nothing can show are named, as a single import names
  // its file (the last box of the import, after the files it asked about).
  if (!tally.unrecognised.empty() && quiet != kQuietAll && !mainframe::IsClosing()) {
    constexpr std::size_t kNamesShown = 20;
    std::string names;
    for (std::size_t i = 0; i < tally.unrecognised.size() && i < kNamesShown; ++i)
      names += (i ? "\n" : "") + tally.unrecognised[i];
    if (tally.unrecognised.size() > kNamesShown)
      names +=
          "\n" + g_TextTable.FormatText(1864, static_cast<unsigned>(tally.unrecognised.size() - kNamesShown));
    mainframe::ShowMessage(g_TextTable.FormatText(1863, names), MessageButtons::Ok, MessageIcon::Warning,
                           false);
  }
  const std::string text = ImportSummaryText(run);
  mainframe::SetStatusMessage(text);
  return text;
}

void TellImportStopped(const StoreRun& run) {
  if (!g_MainFrame.load() || mainframe::IsClosing()) return;
  mainframe::ShowMessage(ImportSummaryText(run), MessageButtons::Ok, MessageIcon::Information, false);
}

StoreRun ImportFiles(CFileStore& store, const std::vector<std::string>& paths, bool templateName,
                     StoreProgress* progress) {
  StoreRun run;
  run.total = static_cast<unsigned>(paths.size());
  ImportTally tally;
  bool stopped = false;
  for (unsigned i = 0; i < run.total && !stopped; ++i) {
    const std::string text = g_TextTable.GetText(1052) + " " + g_TextTable.FormatText(1054, i + 1, run.total);
    mainframe::SetStatusMessage(text);
    if (progress) {
      progress->SetText(text);
      progress->SetProgress(static_cast<int>(i), static_cast<int>(run.total));
    }
    StoredFileRecord stored;
    bool copied = false;
    const AddFileOutcome outcome =
        store.AddFile(paths[i], templateName, &stored, OverwritePolicy::Ask, kQuietNone, &copied);
    CountImport(tally, outcome, copied, stored, paths[i]);
    stopped = outcome == AddFileOutcome::Stopped || (progress && !progress->ShouldContinue()) ||
              mainframe::IsClosing();
  }
  run.result = stopped ? StoreRunResult::Stopped : StoreRunResult::Completed;
  TakeTally(run, tally);
  TellImportOutcome(run, tally, kQuietNone);
  return run;
}

bool ImportFolderTree(CFileStore& store, const std::string& folder, bool templateName, bool deleteAfterImport,
                      bool countOnly, unsigned* counter, unsigned total, int statusText,
                      StoreProgress* progress, bool subfolders, OverwritePolicy policy, int quiet,
                      unsigned* subfolderCounter, ImportTally* tally, const std::atomic<bool>* stop,
                      const std::string& volumeRoot) {
  if (progress) progress->SetContinue(true);
  Walk w{store,  templateName, deleteAfterImport, countOnly, counter, total, statusText, progress, subfolders,
         policy, quiet,        subfolderCounter,  tally,     stop,    {},    {},         {}};
  if (!volumeRoot.empty()) {
    struct stat root {};
    // A volume that cannot be looked at gives nothing to walk.
    if (::stat(volumeRoot.c_str(), &root) != 0) return true;
    w.bounds = {true, root.st_dev};
  }
  for (const std::string& e : KnownFileExtensions()) w.patterns.push_back("*." + e);
  return WalkFolder(w, folder, 0);
}

StoreRun ImportFolders(CFileStore& store, const std::string& first, const std::string& second, bool wait,
                       bool subfolders, OverwritePolicy policy, int quiet, bool deleteAfterImport,
                       const std::string& volumeRoot) {
  StoreRun run;
  if (first.empty() || mainframe::IsClosing()) return run;

  unsigned count = 0;
  bool ok = ImportFolderTree(store, first, false, false, true, &count, 0, 0, nullptr, subfolders, policy,
                             quiet, nullptr, nullptr, nullptr, volumeRoot);
  if (ok && !second.empty() && !mainframe::IsClosing())
    ok = ImportFolderTree(store, second, false, false, true, &count, 0, 0, nullptr, subfolders, policy, quiet,
                          nullptr, nullptr, nullptr, volumeRoot);
  run.total = count;
  if (!ok) {
    run.result = StoreRunResult::Stopped;
    return run;
  }
  if (count == 0) return run;  // nothing to import: no progress, no summary

  StoreProgress* progress = store.GetProgressWindow();
  mainframe::SetStatusMessage(g_TextTable.GetText(1052) + " " + g_TextTable.FormatText(1054, 1u, count));
  if (progress) {
    progress->ClearClosedByUser();
    if (!mainframe::IsInTray()) {
      progress->SetText(g_TextTable.GetText(1052));
      progress->SetProgress(0, static_cast<int>(count));
      store.ShowProgressWindow(true);
    }
  }

  unsigned running = 0;
  ImportTally tally;
  ok = ImportFolderTree(store, first, false, deleteAfterImport, false, &running, count, 1052, progress,
                        subfolders, policy, quiet, nullptr, &tally, nullptr, volumeRoot);
  if (ok && !second.empty())
    ok = ImportFolderTree(store, second, false, deleteAfterImport, false, &running, count, 1052, progress,
                          subfolders, policy, quiet, nullptr, &tally, nullptr, volumeRoot);
  run.result = ok ? StoreRunResult::Completed : StoreRunResult::Stopped;
  TakeTally(run, tally);
  const std::string text = TellImportOutcome(run, tally, quiet);
  if (!ok) {
    store.ShowProgressWindow(false);
    return run;
  }
  if (!mainframe::IsInTray()) {
    if (wait && progress) {
      progress->SetText(text);
      for (;;) {
        progress->SetProgress(0, -1);
        if (!progress->IsShown() || !progress->ShouldContinue() || mainframe::IsClosing()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    store.ShowProgressWindow(false);
  }
  return run;
}

StoreRun OnImportFolders(CFileStore& store) {
  StoreRun run;
  if (mainframe::IsBusy()) return run;
  CFolderPicker picker(g_SettingsFile, "FILES", "ImportDirectory");
  std::string folder;
  if (!picker.Browse(g_TextTable.GetText(1470), folder, kBrowseNoNewFolder)) {
    run.result = StoreRunResult::Cancelled;
    return run;
  }
  bool subfolders = false;
  if (HasSubfolders(folder)) {
    const MessageAnswer answer =
        mainframe::ShowMessage(g_TextTable.GetText(1471), MessageButtons::YesNoCancel, MessageIcon::Question);
    if (answer != MessageAnswer::Yes && answer != MessageAnswer::No) {
      run.result = StoreRunResult::Cancelled;
      return run;
    }
    subfolders = answer == MessageAnswer::Yes;
  }
  mainframe::SetBusy(true);
  run = ImportFolders(store, folder, "", true, subfolders, OverwritePolicy::Keep, kQuietNone, false);
  if (run.result == StoreRunResult::Stopped) TellImportStopped(run);
  mainframe::SetBusy(false);
  store.Refresh();
  store.NotifyNavigator();
  return run;
}

// ---- other programs ----------------------------------------------------------------

std::string MachineHiveFile() { return g_DataFolder + "/HKEY_LOCAL_MACHINE.ini"; }

std::string DataFolderFromFolderFile(const std::vector<uint8_t>& bytes, bool* found) {
  static constexpr uint8_t kPattern[] = {0x0B, 'w', 'o', 'r',  'k', 'i', 'n', 'g', 'p',
                                         'a',  't', 'h', 0x04, 'r', 'o', 'o', 't'};
  if (found) *found = false;
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(kPattern), std::end(kPattern));
  if (at == bytes.end()) return {};
  if (found) *found = true;
  const std::size_t lengthAt = static_cast<std::size_t>(at - bytes.begin()) + sizeof kPattern;
  // The length byte and the text must both lie inside the file.
  if (lengthAt >= bytes.size()) return {};
  const std::size_t length = bytes[lengthAt];
  if (bytes.size() - lengthAt - 1 < length) return {};
  std::string text(reinterpret_cast<const char*>(bytes.data()) + lengthAt + 1, length);
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

bool FindOtherProgramFolders(int which, std::string& folder) {
  folder.clear();
  if (which < 0 || which > 1) return false;
  const OtherProgram& program = kOtherPrograms[which];
  std::string location;
  switch (FindInstallLocation(program.displayName, program.publisher, location)) {
    case Lookup::NoUninstallKey:
      return false;
    case Lookup::NotFound:
      location = program.defaultFolder;
      break;
    case Lookup::Found:
      break;
  }
  if (location.empty()) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(Join(location, program.folderFile), bytes)) return false;
  bool found = false;
  const std::string data = DataFolderFromFolderFile(bytes, &found);
  // A folder file without the entry, or with one cut short, leaves the install folder.
  folder = found && !data.empty() ? data : location;
  return true;
}

bool FindVeltraneSoloFolder(std::string& folder) {
  folder.clear();
  std::string location;
  if (FindInstallLocation("veltrane downloader solo", "Orlisk", location) != Lookup::Found) return false;
  folder = location;
  return !folder.empty();
}

void ImportOtherProgramsData(CFileStore& store, bool silent) {
  bool any = false;
  auto offer = [&](int prompt, const std::string& card, const std::string& vu) {
    any = true;
    const MessageAnswer a = mainframe::ShowMessage(g_TextTable.GetText(prompt), MessageButtons::YesNo,
                                                   MessageIcon::Question, false);
    if (a != MessageAnswer::Yes) return;
    const StoreRun run = ImportFolders(store, card, vu, true, false, OverwritePolicy::Ask, kQuietNone, false);
    if (run.result == StoreRunResult::Stopped) TellImportStopped(run);
  };
  std::string folder;
  for (int which = 0; which < 2; ++which)
    if (FindOtherProgramFolders(which, folder))
      offer(kOtherPrograms[which].prompt, Join(folder, "digital_files/card"),
            Join(folder, "digital_files/vu"));
  if (FindVeltraneSoloFolder(folder))
    offer(223, Join(folder, "Digital Tacho Data/Card"), Join(folder, "Digital Tacho Data/VU"));
  if (!any && !silent) mainframe::ShowInformation(g_TextTable.GetText(221), false);
}

std::string ArchiveFolderFromConfig(const std::string& configText) {
  static const std::string kOpen = "<ArchiveFolder>";
  static const std::string kClose = "</ArchiveFolder>";
  std::string folder = g_CommonDocumentsFolder + "/Halvard/ferroLink/Archive";
  const auto open = configText.find(kOpen);
  if (open == std::string::npos || open + kOpen.size() >= configText.size()) return folder;
  const auto start = open + kOpen.size();
  const auto close = configText.find(kClose, start);
  if (close == std::string::npos) return folder;
  // An empty entry names no folder: the default stays.
  const std::string named = Trimmed(configText.substr(start, close - start));
  return named.empty() ? folder : named;
}

int ImportOtherDownloaderArchive(CFileStore& store, bool doNotAsk) {
  SetImportSourceFolder("");
  const std::string text = ReadTextFile(CommonAppDataFolder() + "/Halvard/ferroLink/application.config");
  if (text.empty()) return 1;
  const std::string folder = ArchiveFolderFromConfig(text);
  // The folder watch imports from the source as soon as it is set, so it is
  // set only once the user agreed.
  if (!doNotAsk && mainframe::ShowMessage(g_TextTable.GetText(224), MessageButtons::YesNo,
                                          MessageIcon::Question, false) != MessageAnswer::Yes)
    return 0;
  SetImportSourceFolder(folder);
  ImportFolders(store, folder, "", true, true, OverwritePolicy::Keep, kQuietAll, false);
  return 2;
}

std::string GetImportSourceFolder() {
  std::lock_guard guard(g_importSourceMutex);
  return g_ImportSourceFolder;
}

void SetImportSourceFolder(const std::string& folder) {
  std::lock_guard guard(g_importSourceMutex);
  g_ImportSourceFolder = folder;
}
