#include "store/pomrick_arrival.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "platform/ui_thread.h"
#include "platform/volumes.h"
#include "store/file_store.h"
#include "store/imports.h"
#include "store/pomrick.h"

struct PomrickArrival::Shared {
  explicit Shared(CFileStore& s, StickPrompt p) : store(s), prompt(std::move(p)) {}

  CFileStore& store;
  // Used and cleared on the user-interface thread only.
  StickPrompt prompt;

  mutable std::mutex mutex;  // the fields of the last arrival and the two threads
  std::string drive;
  std::string importFolder;
  std::string backupFolder;
  StickPromptMode mode = StickPromptMode::Import;
  unsigned count = 0;
  std::thread importThread;
  std::thread backupThread;

  std::atomic<bool> importRunning{false};
  std::atomic<bool> backupRunning{false};
  std::atomic<bool> backupPending{false};
};

namespace {

// How long the destructor waits for workers before it leaves them to end on
// their own.
constexpr std::chrono::milliseconds kDestructorWait{5000};

// The stick whose root is root is still in: the volume mounted there is
// that root's and carries the marker. A stick pulled leaves its empty mount
// point on another volume, without a marker.
bool StickStillIn(const std::string& root) { return StickVolumeOf(root) == root && IsPomrickVolume(root); }

// A stick pulled before or during its import: said in the status bar (or
// a balloon) and in a box, as a stick pulled during a send is.
void TellStickRemoved(const std::string& text) {
  CFileStore::ShowBalloon(false, text);
  mainframe::ShowMessage(text, MessageButtons::Ok, MessageIcon::Warning, false);
}

// A thread object whose worker has ended (its running flag cleared as its
// last step) is joined before the slot is used again.
void Reap(std::thread& thread) {
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

}  // namespace

PomrickArrival::PomrickArrival(CFileStore& store, StickPrompt prompt)
    : m_shared(std::make_shared<Shared>(store, std::move(prompt))) {}

PomrickArrival::~PomrickArrival() {
  m_shared->prompt = nullptr;  // a prompt posted by a worker finds no one to ask
  WaitForWorkers(kDestructorWait);
  std::lock_guard lock(m_shared->mutex);
  const auto release = [](std::thread& thread, const std::atomic<bool>& running) {
    if (!thread.joinable()) return;
    // A worker still running holds its own share of the state and ends by itself.
    if (running.load())
      thread.detach();
    else
      thread.join();
  };
  release(m_shared->importThread, m_shared->importRunning);
  release(m_shared->backupThread, m_shared->backupRunning);
}

bool PomrickArrival::IsImportRunning() const { return m_shared->importRunning.load(); }
bool PomrickArrival::IsBackupRunning() const { return m_shared->backupRunning.load(); }
bool PomrickArrival::IsBackupPending() const { return m_shared->backupPending.load(); }

std::string PomrickArrival::Drive() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->drive;
}
std::string PomrickArrival::ImportFolder() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->importFolder;
}
std::string PomrickArrival::BackupFolder() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->backupFolder;
}
StickPromptMode PomrickArrival::Mode() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->mode;
}
unsigned PomrickArrival::Count() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->count;
}

bool PomrickArrival::WaitForWorkers(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (IsImportRunning() || IsBackupRunning()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

unsigned PomrickArrival::CountWaitingFiles(CFileStore& store, const std::string& folder) {
  if (folder.empty()) return 0;
  unsigned count = 0;
  const std::string volume = StickVolumeOf(folder);
  ImportFolderTree(store, folder, false, false, true, &count, 0, 0, nullptr, false, OverwritePolicy::Keep,
                   kQuietNone, nullptr, nullptr, nullptr, volume);
  ImportFolderTree(store, folder + "/card", false, false, true, &count, 0, 0, nullptr, false,
                   OverwritePolicy::Keep, kQuietNone, nullptr, nullptr, nullptr, volume);
  return count;
}

bool PomrickArrival::OnVolumeArrival(const std::string& mountPoint) {
  Shared& s = *m_shared;
  {
    std::lock_guard lock(s.mutex);
    s.drive = mountPoint;
  }
  if (!IsPomrickVolume(mountPoint)) return false;
  // A backup or transfer runs: the stick is ours, but nothing starts now.
  if (mainframe::IsBusy()) return true;

  const PomrickSettings settings = LoadPomrickSettings(g_SettingsFile);
  CPomrick stick;
  stick.SetDrive(mountPoint);

  // The step's folder, kept for its worker; a folder the marker names off
  // the stick leaves the step out, with an error balloon.
  const auto takeFolder = [&](const std::optional<std::string>& folder, std::string Shared::*slot,
                              const char* what, int balloon) {
    {
      std::lock_guard lock(s.mutex);
      s.*slot = folder.value_or("");
    }
    if (folder) return true;
    std::fprintf(stderr, "stick %s: the %s folder of its marker leaves the stick; left out\n",
                 mountPoint.c_str(), what);
    CFileStore::ShowBalloon(false, g_TextTable.GetText(balloon));
    return false;
  };
  const auto setMode = [&](StickPromptMode mode) {
    std::lock_guard lock(s.mutex);
    s.mode = mode;
  };

  const std::string root = StickVolumeOf(mountPoint);
  if (settings.autoImportIn && takeFolder(stick.GetTransferPath(), &Shared::importFolder, "transfer", 1058)) {
    if (settings.autoImportPromptOff) {
      StartImport(m_shared, ImportFolder());
    } else {
      setMode(StickPromptMode::Import);
      RunPrompt(m_shared, StickPromptMode::Import);
    }
  }

  s.store.Refresh();
  // Pulled while its question was up: nothing more is asked about it.
  if (!StickStillIn(root)) return true;

  if (settings.autoBackUp && takeFolder(stick.GetBackupPath(), &Shared::backupFolder, "backup", 99)) {
    if (settings.autoBackUpPromptOff) {
      StartBackup(m_shared, BackupFolder());
    } else {
      setMode(StickPromptMode::Backup);
      // While the import runs its worker asks once it has ended; whoever
      // takes the pending flag asks, so the prompt comes exactly once.
      s.backupPending = true;
      if (!s.importRunning.load() && s.backupPending.exchange(false))
        RunPrompt(m_shared, StickPromptMode::Backup);
    }
  }
  return true;
}

void PomrickArrival::RunPrompt(const std::shared_ptr<Shared>& shared, StickPromptMode mode) {
  Shared& s = *shared;
  // A program that closes asks nothing more (the import prompt it ended
  // would otherwise be followed by the backup prompt).
  if (!s.prompt || mainframe::IsClosing()) return;
  // The answer is about this stick's folder, even when another stick
  // arrives while the prompt is up.
  const std::string folder = [&] {
    std::lock_guard lock(s.mutex);
    return mode == StickPromptMode::Import ? s.importFolder : s.backupFolder;
  }();
  unsigned count = 0;
  if (mode == StickPromptMode::Import) {
    count = CountWaitingFiles(s.store, folder);
    std::lock_guard lock(s.mutex);
    s.count = count;
    // Nothing waiting: no question.
    if (count == 0) return;
  }
  const std::string root = StickVolumeOf(folder);
  const StickPrompt prompt = s.prompt;  // the prompt may clear s.prompt when its window goes
  const StickPromptAnswer answer = prompt(mode, count);
  if (answer.closed || mainframe::IsClosing()) return;
  // The stick went while the question was up: there is nothing to import
  // from it or back up onto it, and the user is told so, not "done".
  if (!StickStillIn(root)) {
    if (answer.yes && mode == StickPromptMode::Import) TellStickRemoved(g_TextTable.GetText(1860));
    return;
  }
  if (answer.yes) {
    if (mode == StickPromptMode::Backup)
      StartBackup(shared, folder);
    else
      StartImport(shared, folder);
  }
  // Whatever the answer: with the box ticked the next arrival does the same without asking.
  SavePomrickPromptOff(mode == StickPromptMode::Backup, answer.dontAskAgain, g_SettingsFile);
}

bool PomrickArrival::StartImportThread() { return StartImport(m_shared, ImportFolder()); }
bool PomrickArrival::StartBackupThread() { return StartBackup(m_shared, BackupFolder()); }

namespace {

// Starts body(folder) on slot's thread unless that worker runs (or there is
// no folder). The running flag is set here, before the thread exists, since
// the arrival and the other worker read it at once; body clears it as its
// last step.
bool Launch(std::thread& slot, std::atomic<bool>& running, const std::string& folder,
            std::function<void(const std::string&)> body) {
  if (folder.empty() || running.exchange(true)) return false;
  Reap(slot);
  try {
    slot = std::thread(std::move(body), folder);
  } catch (const std::system_error&) {
    running = false;
    return false;
  }
  return true;
}

}  // namespace

bool PomrickArrival::StartImport(const std::shared_ptr<Shared>& shared, const std::string& folder) {
  std::lock_guard lock(shared->mutex);
  return Launch(shared->importThread, shared->importRunning, folder, [shared](const std::string& transfer) {
    Shared& w = *shared;
    mainframe::SetBusy(true);
    const std::string root = StickVolumeOf(transfer);
    const StoreRun run = ImportFolders(w.store, transfer + "/card", transfer, false, false,
                                       OverwritePolicy::Keep, kQuietNone, true, root);
    // A stick pulled before or during the import: what came in and what is
    // still on the stick are counted, and nothing more is asked about it.
    const bool gone = !StickStillIn(root);
    const bool ok =
        !gone && (run.result == StoreRunResult::Completed || run.result == StoreRunResult::Nothing);
    std::string text = g_TextTable.GetText(ok ? 1057 : 1058);
    if (gone) {
      text = run.done == 0
                 ? g_TextTable.GetText(1860)
                 : g_TextTable.FormatText(1861, run.done, run.total, run.total - run.done + run.notRemoved);
    } else if (ok && run.kept > 0) {
      // Files that stayed on the stick are counted, with the reason.
      text += ". " + g_TextTable.FormatText(1155, run.kept);
    }
    mainframe::SetBusy(false);
    w.store.Refresh();
    // After the rebuild, whose status texts would cover the result.
    if (gone && !mainframe::IsClosing())
      TellStickRemoved(text);
    else
      CFileStore::ShowBalloon(ok, text);
    w.importRunning = false;
    // The backup prompt that waited for this import is asked now, on the
    // user-interface thread; this worker ends without waiting for it. The
    // arrival takes the prompt itself when it sees the import ended first.
    if (w.backupPending.exchange(false) && !gone) {
      platform::ui::PostToUi([shared] {
        if (shared->prompt) RunPrompt(shared, StickPromptMode::Backup);
      });
    }
  });
}

bool PomrickArrival::StartBackup(const std::shared_ptr<Shared>& shared, const std::string& folder) {
  std::lock_guard lock(shared->mutex);
  const std::string root = StickVolumeOf(folder);  // the stick's, while it is in
  return Launch(shared->backupThread, shared->backupRunning, folder,
                [shared, root](const std::string& target) {
                  Shared& w = *shared;
                  if (g_MainFrame.load()) {
                    // The backup holds what the import has just brought in.
                    while (w.importRunning.load() && !mainframe::IsClosing())
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    // A stick pulled meanwhile gets no backup (the import said it went).
                    if (StickStillIn(root)) {
                      mainframe::SetBusy(true);
                      w.store.BackupFiles(target, true);
                      mainframe::SetBusy(false);
                    }
                  }
                  w.backupRunning = false;
                });
}
