#include "platform/folder_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

namespace platform::folder_watch {

namespace {

// Names, folder names and last writes of the entries, and the folder's own end.
// Attribute changes are left out: reading a new file updates its access time,
// and the rebuild that reads it would see its own reads as the next change.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// A guard against folder trees no one builds on purpose.
constexpr int kMaxDepth = 64;

using Clock = std::chrono::steady_clock;

int PollMs(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left > INT_MAX ? INT_MAX : left);
}

}  // namespace

FolderWatcher::FolderWatcher() {
  m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FolderWatcher::~FolderWatcher() {
  if (m_inotify >= 0) ::close(m_inotify);
  if (m_wake >= 0) ::close(m_wake);
}

bool FolderWatcher::Watch(int slot, const std::string& folder, bool recursive) {
  Unwatch(slot);
  if (m_inotify < 0 || folder.empty()) return false;
  m_slots[slot] = Slot{folder, recursive, {}};
  if (!AddTree(slot, folder)) {
    Drop(slot, nullptr);
    return false;
  }
  return true;
}

bool FolderWatcher::AddTree(int slot, const std::string& folder) {
  Slot& s = m_slots[slot];
  // The folder the caller named is followed when it is a link (a data folder
  // on another disk often is); links found inside it are not.
  const uint32_t mask = folder == s.folder ? kMask & ~static_cast<uint32_t>(IN_DONT_FOLLOW) : kMask;
  const int wd = ::inotify_add_watch(m_inotify, folder.c_str(), mask);
  if (wd < 0) return false;
  s.wds.insert(wd);
  m_wdSlots[wd].insert(slot);
  m_wdPath[wd] = folder;
  if (!s.recursive) return true;

  // Sub-folders, without following links; the depth is counted from the slot's folder.
  int depth = 0;
  for (std::size_t i = s.folder.size(); i < folder.size(); ++i) depth += folder[i] == '/';
  if (depth >= kMaxDepth) return true;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return true;
  std::vector<std::string> subs;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      subs.push_back(folder + "/" + e->d_name);
  }
  ::closedir(dir);
  for (const std::string& sub : subs) AddTree(slot, sub);  // one that vanished meanwhile is no loss
  return true;
}

void FolderWatcher::Unwatch(int slot) { Drop(slot, nullptr); }

void FolderWatcher::Drop(int slot, WaitResult* result) {
  const auto it = m_slots.find(slot);
  if (it == m_slots.end()) return;
  for (const int wd : it->second.wds) {
    auto& owners = m_wdSlots[wd];
    owners.erase(slot);
    if (owners.empty()) {
      m_wdSlots.erase(wd);
      m_wdPath.erase(wd);
      ::inotify_rm_watch(m_inotify, wd);
    }
  }
  m_slots.erase(it);
  if (result) {
    result->lost.insert(slot);
    result->changed.erase(slot);
  }
}

bool FolderWatcher::ReadEvents(WaitResult& result) {
  alignas(inotify_event) char buffer[16384];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) {
        // Events were lost: every slot may have changed.
        for (const auto& [slot, s] : m_slots) result.changed.insert(slot);
        continue;
      }
      const auto owners = m_wdSlots.find(ev->wd);
      if (owners == m_wdSlots.end()) continue;  // a watch already given up
      const std::set<int> slots = owners->second;
      const std::string path = m_wdPath[ev->wd];
      const bool gone = (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
      for (const int slot : slots) {
        Slot& s = m_slots[slot];
        if (gone && path == s.folder) {
          Drop(slot, &result);  // the slot's own folder went away
          continue;
        }
        if (gone) {
          // A sub-folder of a recursive watch went away: its parent saw that too.
          s.wds.erase(ev->wd);
          auto& o = m_wdSlots[ev->wd];
          o.erase(slot);
          if (o.empty()) {
            m_wdSlots.erase(ev->wd);
            m_wdPath.erase(ev->wd);
            ::inotify_rm_watch(m_inotify, ev->wd);
          }
          result.changed.insert(slot);
          continue;
        }
        result.changed.insert(slot);
        if (s.recursive && (ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->len > 0)
          AddTree(slot, path + "/" + ev->name);
      }
    }
  }
  return any;
}

WaitResult FolderWatcher::Wait(std::chrono::milliseconds timeout, std::chrono::milliseconds settle,
                               std::chrono::milliseconds maxBurst) {
  WaitResult result;
  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_inotify, POLLIN, 0}};
  const nfds_t count = m_inotify >= 0 ? 2 : 1;
  if (m_wake < 0) {
    // Nothing can wake this wait early; it sleeps out its time.
    std::this_thread::sleep_for(timeout);
    return result;
  }
  Clock::time_point burstEnd{};
  bool inBurst = false;
  for (;;) {
    const Clock::time_point until = inBurst ? std::min(burstEnd, Clock::now() + settle) : deadline;
    fds[0].revents = fds[1].revents = 0;
    const int r = ::poll(fds, count, PollMs(until));
    if (r < 0 && errno == EINTR) continue;
    if (fds[0].revents & POLLIN) {
      result.stopped = true;  // the event stays set, so every later wait stops too
      return result;
    }
    if (r > 0 && count == 2 && (fds[1].revents & POLLIN)) {
      ReadEvents(result);
      if (!inBurst && (!result.changed.empty() || !result.lost.empty())) {
        inBurst = true;
        burstEnd = Clock::now() + maxBurst;
      }
      if (inBurst && Clock::now() >= burstEnd) return result;
      continue;
    }
    if (r < 0) return result;
    // Quiet for the whole settle time (or the wait's time is up).
    if (inBurst || Clock::now() >= deadline) return result;
  }
}

void FolderWatcher::Stop() {
  if (m_wake < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t w = ::write(m_wake, &one, sizeof one);
}

}  // namespace platform::folder_watch
