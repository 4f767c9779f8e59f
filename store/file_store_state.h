#pragma once
// The state behind a CFileStore, shared by the store and its watch thread
// (only the store's own sources include this).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/folder_watch.h"
#include "store/file_store.h"

struct CFileStore::State {
  State() = default;
  // Frees the records still indexed: the last of the store and a watch
  // thread it gave up on lets go.
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The index. Walks read it under the index lock; changes also take m_listMutex.
  StoredFileRecord* m_pHead = nullptr;
  std::unordered_map<int32_t, StoredFileRecord*> m_byId;
  std::unordered_map<std::string, StoredFileRecord*> m_byPath;  // exact path
  int32_t m_nNextId = 0;                                        // ids only ever grow during a run
  mutable std::mutex m_listMutex;
  // AddFile's summaries of the last files it stored, newest last (under
  // m_listMutex).
  std::vector<StoredFileRecord> m_justStored;
  // Stored files that could not be read (a colleague's file the user may
  // not read): each is told once in a run, so the paths told are kept, and
  // those still to be told, each with its reason (under m_listMutex).
  std::unordered_set<std::string> m_toldUnreadable;
  std::vector<std::string> m_unreadableUntold;

  // The folder watch.
  std::thread m_watchThread;
  std::atomic<bool> m_bWatchStop{false};
  std::atomic<bool> m_bWatchRunning{false};
  std::mutex m_watchMutex;  // guards starting and stopping
  // The watch thread's change notifications, while it runs (for Stop); the
  // thread holds them too.
  std::shared_ptr<platform::folder_watch::FolderWatcher> m_pWatcher;
  std::mutex m_watcherMutex;
  std::atomic<StoreProgress*> m_pProgress{nullptr};

  // The index lock: owner thread and depth, guarded by m_lockMutex.
  std::mutex m_lockMutex;
  std::thread::id m_lockOwner;
  int m_lockDepth = 0;

  std::function<void(const std::string&)> m_scanHook;
  std::mutex m_hookMutex;
};
