#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace platform::files {
namespace {

std::mutex g_lock;
std::vector<std::string> g_private;

std::string Normal(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) p = path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

void AddPrivateFolder(const std::string& folder) {
  if (folder.empty()) return;
  const std::string normal = Normal(folder);
  {
    std::lock_guard<std::mutex> g(g_lock);
    for (const auto& f : g_private)
      if (f == normal) return;
    g_private.push_back(normal);
  }
}

bool IsPrivate(const std::string& path) {
  const std::string normal = Normal(path);
  std::lock_guard<std::mutex> g(g_lock);
  for (const auto& f : g_private) {
    if (normal.compare(0, f.size(), f) != 0) continue;
    if (normal.size() == f.size() || normal[f.size()] == '/' || f == "/") return true;
  }
  return false;
}

mode_t NewFileMode(const std::string& path) {
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return 0600;
  const mode_t shared = S_ISGID | S_IRGRP | S_IXGRP;
  return (folder.st_mode & shared) == shared ? 0640 : 0600;
}

bool FitMode(int fd, const std::string& path) {
  return ::fchmod(fd, NewFileMode(path)) == 0 || errno == EPERM ||
         errno == ENOTSUP;  // a stick's file system may refuse
}

int CreateNewFile(std::string& path, bool unique, bool readToo) {
  const int access = readToo ? O_RDWR : O_WRONLY;
  // mkostemp's file is made with O_EXCL as well (and read and write).
  const int fd =
      unique ? ::mkostemp(path.data(), O_CLOEXEC)
             : ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  // The exact rights, whatever the umask took from them.
  if (!FitMode(fd, path)) {
    const int reason = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = reason;
    return -1;
  }
  return fd;
}

bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool MakeFolder(const std::string& folder) {
  const mode_t mode = IsPrivate(folder) ? 0700 : 0777;
  if (::mkdir(folder.c_str(), mode) == 0) {
    if (mode == 0700) ::chmod(folder.c_str(), 0700);  // whatever the umask left out, it is ours alone
    return true;
  }
  // errno stays the reason when the folder is not there afterwards.
  if (errno != EEXIST) return false;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  // The first folder that cannot be made ends it, its reason in errno.
  for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
    if (!MakeFolder(folder.substr(0, at))) return false;
  return MakeFolder(folder);
}

bool WriteFileAtomically(const std::string& path, std::string_view text, bool makeFolders) {
  const std::string folder = FolderOf(path);
  if (makeFolders) MakeFolders(folder);
  std::string temp = path + ".XXXXXX";
  const int fd = CreateNewFile(temp, true);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int reason = errno;  // the caller's to tell, not the clean-up's
    ::unlink(temp.c_str());
    errno = reason;
    return false;
  }
  SyncFolder(folder);
  return true;
}

bool RemoveOwnFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && st.st_uid != ::geteuid())) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

namespace {

// The user's own regular file at path opened to append to, never through a
// link; -1 with errno ENOENT when there is none.
int OpenOwnForAppending(const std::string& path) {
  // Without waiting: a pipe put under the name never blocks the open.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    ::close(fd);
    errno = EEXIST;  // the name is taken by something that is not the user's file
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
  return fd;
}

}  // namespace

std::FILE* OpenForWriting(const std::string& path, bool append) {
  int fd = -1;
  if (append) fd = OpenOwnForAppending(path);
  if (fd < 0 && (!append || errno == ENOENT || errno == ELOOP)) {
    // A new file: what holds the name now, when the user may remove it, goes
    // first; else the name stays taken.
    RemoveOwnFile(path);
    std::string name = path;
    fd = CreateNewFile(name);
  }
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, append ? "ab" : "wb");
  if (!f) ::close(fd);
  return f;
}

int OpenTakenIn(const std::string& path, struct stat& st, TakeIn& why, int dirFd) {
  const auto refuse = [&](TakeIn reason) {
    why = reason;
    return -1;
  };
  // A device is never opened (opening one can rewind a tape or take a
  // terminal), and a pipe never waited on.
  if (::fstatat(dirFd, path.c_str(), &st, 0) != 0) return refuse(TakeIn::Unopened);
  if (!S_ISREG(st.st_mode)) return refuse(TakeIn::NotRegular);
  const int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return refuse(TakeIn::Unopened);
  TakeIn reason = TakeIn::Read;
  if (::fstat(fd, &st) != 0)
    reason = TakeIn::Failed;
  else if (!S_ISREG(st.st_mode))
    reason = TakeIn::NotRegular;  // swapped since it was looked at
  else if (static_cast<std::uint64_t>(st.st_size) >= kMaxTakenInSize)
    reason = TakeIn::TooLarge;
  if (reason == TakeIn::Read) {
    why = reason;
    return fd;
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  return refuse(reason);
}

TakeIn ReadTakenIn(const std::string& path, std::vector<std::uint8_t>& out, struct stat* st, int dirFd) {
  out.clear();
  struct stat own {};
  struct stat& info = st ? *st : own;
  TakeIn why = TakeIn::Read;
  const int fd = OpenTakenIn(path, info, why, dirFd);
  if (fd < 0) return why;
  // One byte more than the size: a read that fills it finds a file that has
  // grown since, and the rest is read as well, up to the limit.
  out.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(std::min<std::size_t>(out.size() * 2, kMaxTakenInSize));
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = TakeIn::Failed;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (done >= kMaxTakenInSize) {
      why = TakeIn::TooLarge;
      break;
    }
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  if (why == TakeIn::Read)
    out.resize(done);
  else
    out.clear();
  return why;
}

}  // namespace platform::files
