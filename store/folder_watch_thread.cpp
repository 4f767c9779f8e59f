// The folder watch: one thread keeps the index up to date with the two data
// folders and imports new files from another program's archive folder.

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "core/main_frame_services.h"
#include "core/settings.h"
#include "platform/folder_watch.h"
#include "store/file_store.h"
#include "store/file_store_state.h"
#include "store/imports.h"

namespace {

using platform::folder_watch::FolderWatcher;
using platform::folder_watch::WaitResult;

enum Slot : int { kCardSlot = 0, kVuSlot = 1, kSourceSlot = 2 };

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool CFileStore::StartWatching() {
  std::lock_guard guard(m_s->m_watchMutex);
  // A thread a stop gave up on still works on this state: none beside it.
  if (m_s->m_watchThread.joinable() || m_s->m_bWatchRunning.load()) return false;
  auto watcher = std::make_shared<FolderWatcher>();
  if (!watcher->IsValid()) {
    std::fputs("folder watch: change notifications are not available\n", stderr);
    return false;
  }
  {
    std::lock_guard w(m_s->m_watcherMutex);
    m_s->m_pWatcher = watcher;
  }
  m_s->m_bWatchStop = false;
  m_s->m_bWatchRunning = true;
  // The thread works through a handle of its own on the shared state, so the
  // state stays while the thread runs, whatever becomes of this store.
  m_s->m_watchThread =
      std::thread([state = m_s, watcher] { CFileStore(state).DirectoryWatchThread(*watcher); });
  return true;
}

bool CFileStore::IsWatching() const { return m_s->m_bWatchRunning.load(); }

void CFileStore::StopWatching() {
  std::lock_guard guard(m_s->m_watchMutex);
  if (!m_s->m_watchThread.joinable()) return;
  m_s->m_bWatchStop = true;
  {
    std::lock_guard w(m_s->m_watcherMutex);
    if (m_s->m_pWatcher) m_s->m_pWatcher->Stop();
  }
  // The thread stops after the rebuild or imported file it is busy with. It
  // is never killed (that would leave the index half rebuilt). A scan stuck
  // on a folder that does not answer (a network share gone away) must not
  // hold up the program's exit: past the wait the thread is left to end by
  // itself, and it keeps what it works on alive until then.
  for (int poll = 0; poll < 100 && m_s->m_bWatchRunning.load(); ++poll)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (m_s->m_bWatchRunning.load()) {
    std::fputs(
        "folder watch: still busy with a rebuild or import (a folder not answering?); no longer waiting for "
        "it\n",
        stderr);
    m_s->m_watchThread.detach();
    return;
  }
  m_s->m_watchThread.join();
  std::lock_guard w(m_s->m_watcherMutex);
  m_s->m_pWatcher.reset();
}

void CFileStore::DirectoryWatchThread(FolderWatcher& watcher) {
  std::string card, vu, source;  // the folders watched; empty at first, so the first pass rebuilds
  // A change seen while a rebuild could not run (the main frame busy with a
  // backup, the navigator updating files, the lock taken): rebuilt as soon as
  // it can, so the change is never lost.
  bool pending = false;
  auto rebuild = [&] {
    if (mainframe::IsIndexBusy() || !RebuildIndex()) {
      pending = true;
      return;
    }
    pending = false;
    NotifyNavigator();
  };
  // A data folder: a changed setting moves the watch and rebuilds; a watch
  // whose folder had gone is set up again when the folder is back.
  auto follow = [&](int slot, std::string& watched, const std::string& setting) {
    if (setting != watched) {
      watched = setting;
      rebuild();
      watcher.Watch(slot, setting, false);
    } else if (!watcher.IsWatching(slot) && IsFolder(setting) && watcher.Watch(slot, setting, false)) {
      rebuild();  // files may have come back with the folder
    }
  };

  while (!m_s->m_bWatchStop.load()) {
    follow(kCardSlot, card, GetCardDataDirectory());
    follow(kVuSlot, vu, GetVUDataDirectory());
    const std::string wanted = GetImportSourceFolder();
    if (wanted != source) {
      watcher.Unwatch(kSourceSlot);
      source = wanted;
    }
    if (!source.empty() && !watcher.IsWatching(kSourceSlot)) watcher.Watch(kSourceSlot, source, true);

    const bool any =
        watcher.IsWatching(kCardSlot) || watcher.IsWatching(kVuSlot) || watcher.IsWatching(kSourceSlot);
    const auto timeout = std::chrono::milliseconds(pending ? 250 : any ? 1000 : 500);
    const WaitResult result = watcher.Wait(timeout);
    if (result.stopped || m_s->m_bWatchStop.load()) break;

    // A removed data folder gets no rebuild (its watch is gone; see follow).
    const bool dataChanged = (result.changed.count(kCardSlot) && IsFolder(card)) ||
                             (result.changed.count(kVuSlot) && IsFolder(vu));
    if (dataChanged || pending) rebuild();

    if (result.changed.count(kSourceSlot) && IsFolder(source)) {
      ImportFolderTree(*this, source, false, false, false, nullptr, 0, 0, nullptr, true,
                       OverwritePolicy::Keep, kQuietAll, nullptr, nullptr, &m_s->m_bWatchStop);
      NotifyNavigator();
    }
  }
  m_s->m_bWatchRunning = false;
}
