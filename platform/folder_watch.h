#pragma once
// Change notifications on folders, in place of the system's change
// notification handles: inotify for the changes, an eventfd to wake the
// waiting thread when it is to stop.
//
// A watch belongs to a slot chosen by the caller (0, 1, 2, ...). A plain
// watch sees changes of the names and contents of the entries directly in
// its folder. A recursive watch also covers every sub-folder: inotify itself
// is not recursive, so each sub-folder gets a watch of its own, and folders
// created or moved in later are added as their events arrive. The watched
// folder itself may be a link to a folder; links inside it are not followed.
//
// One thread waits (Wait); any thread may call Stop. Watch, Unwatch and
// IsWatching belong to the waiting thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform::folder_watch {

struct WaitResult {
  bool stopped = false;   // Stop was called
  std::set<int> changed;  // slots with a change since the last Wait
  std::set<int> lost;     // slots whose folder went away (removed or moved); no longer watched
};

class FolderWatcher {
 public:
  FolderWatcher();
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // False when the inotify instance or the wake-up event could not be made:
  // nothing can be watched and Wait only sleeps.
  bool IsValid() const { return m_inotify >= 0 && m_wake >= 0; }

  // Starts watching folder for slot (replacing what the slot watched). False
  // when the folder cannot be watched (missing, not a folder, no rights).
  bool Watch(int slot, const std::string& folder, bool recursive);
  void Unwatch(int slot);
  bool IsWatching(int slot) const { return m_slots.count(slot) != 0; }

  // Waits up to timeout for the first change or Stop. After the first change
  // it keeps collecting the events of the same burst until settle has passed
  // without one (at most maxBurst in all), so a burst gives one result.
  WaitResult Wait(std::chrono::milliseconds timeout,
                  std::chrono::milliseconds settle = std::chrono::milliseconds(150),
                  std::chrono::milliseconds maxBurst = std::chrono::milliseconds(750));

  // Wakes Wait with stopped set, now and at every later Wait. Any thread.
  void Stop();

 private:
  struct Slot {
    std::string folder;
    bool recursive = false;
    std::set<int> wds;
  };
  bool AddTree(int slot, const std::string& folder);
  void Drop(int slot, WaitResult* result);
  // Reads the events waiting now; false when none could be read.
  bool ReadEvents(WaitResult& result);

  int m_inotify = -1;
  int m_wake = -1;
  std::map<int, Slot> m_slots;
  // A folder watched by two slots has one watch descriptor.
  std::map<int, std::set<int>> m_wdSlots;
  std::map<int, std::string> m_wdPath;
};

}  // namespace platform::folder_watch
