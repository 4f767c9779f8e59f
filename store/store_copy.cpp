#include "store/store_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/files.h"

namespace {

constexpr const char* kTempPrefix = ".kestrum-tmp-";
// Alternative names tried for one target before the copy gives up.
constexpr int kMaxFreeNames = kMaxFreeStoreNames;

enum class Publish { Done, Exists, Failed };

// Moves the finished temporary file to target without ever replacing it.
Publish PublishNoReplace(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return Publish::Done;
  if (errno == EEXIST) return Publish::Exists;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Publish::Failed;
  // File systems without that rename: a hard link fails on an existing name too.
  if (::link(temp.c_str(), target.c_str()) == 0) {
    ::unlink(temp.c_str());
    return Publish::Done;
  }
  return errno == EEXIST ? Publish::Exists : Publish::Failed;
}

// Writes a temporary file in target's folder with fill, then puts it in place.
StoreCopyResult Store(const std::function<bool(int fd)>& fill, const std::string& target,
                      const StoreCopyOptions& options, std::string* written) {
  // The cause of a failure, taken before the clean-up can change errno.
  const auto failed = [&](int error) {
    if (options.error) *options.error = error;
    return StoreCopyResult::Failed;
  };
  if (options.error) *options.error = 0;
  const std::string folder = platform::files::FolderOf(target);
  auto exists = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  };
  // An existing target is found before anything is written (the rename below
  // still never replaces one that appears meanwhile).
  int first = 1;
  if (options.mode == StoreCopyMode::NoReplace && exists(target)) return StoreCopyResult::Exists;
  if (options.mode == StoreCopyMode::FreeName)
    while (first < kMaxFreeNames && exists(first == 1 ? target : NumberedFileName(target, first))) ++first;
  struct stat place {};
  if (options.device && (::stat(folder.c_str(), &place) != 0 || place.st_dev != *options.device))
    return failed(0);
  std::string temp = folder + "/" + kTempPrefix + "XXXXXX";
  // In the store, on a stick or in a backup folder alike the user's alone,
  // or its group's to read where the folder is shared by its group.
  const int fd = platform::files::CreateNewFile(temp, true);
  if (fd < 0) return failed(errno);
  // The folder may have changed under the name since it was looked at: the
  // file itself must be on the device before a byte goes into it.
  if (options.device && (::fstat(fd, &place) != 0 || place.st_dev != *options.device)) {
    ::close(fd);
    ::unlink(temp.c_str());
    return failed(0);
  }
  errno = 0;
  bool ok = fill(fd) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0) {
    if (ok) error = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return failed(error);
  }

  StoreCopyResult result = StoreCopyResult::Failed;
  std::string path = target;
  int publishError = 0;
  if (options.mode == StoreCopyMode::Replace) {
    if (::rename(temp.c_str(), target.c_str()) == 0)
      result = StoreCopyResult::Copied;
    else
      publishError = errno;
  } else {
    const int tries = options.mode == StoreCopyMode::FreeName ? kMaxFreeNames : 1;
    for (int n = first; n <= tries; ++n) {
      path = n == 1 ? target : NumberedFileName(target, n);
      const Publish p = PublishNoReplace(temp, path);
      if (p == Publish::Done) {
        result = StoreCopyResult::Copied;
        break;
      }
      if (p == Publish::Failed) {
        publishError = errno;
        break;
      }
      result = StoreCopyResult::Exists;
    }
    if (result == StoreCopyResult::Exists && options.mode == StoreCopyMode::FreeName)
      result = StoreCopyResult::Failed;
  }
  if (result != StoreCopyResult::Copied) {
    ::unlink(temp.c_str());
    return result == StoreCopyResult::Failed ? failed(publishError) : result;
  }
  platform::files::SyncFolder(folder);
  if (written) *written = path;
  return result;
}

}  // namespace

StoreCopyResult CopyIntoStore(const std::string& source, const std::string& target,
                              const StoreCopyOptions& options, std::string* written) {
  struct stat st {};
  platform::files::TakeIn why = platform::files::TakeIn::Read;
  const int in = platform::files::OpenTakenIn(source, st, why);
  if (in < 0) return StoreCopyResult::Unreadable;
  bool readFailed = false;
  auto fill = [&](int out) {
    std::vector<uint8_t> chunk(65536);
    for (;;) {
      const ssize_t r = ::read(in, chunk.data(), chunk.size());
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        readFailed = true;
        return false;
      }
      if (r == 0) break;
      if (!platform::files::WriteAll(out, chunk.data(), static_cast<std::size_t>(r))) return false;
    }
    if (options.keepSourceTimes) {
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ::futimens(out, times);
    }
    return true;
  };
  const StoreCopyResult result = Store(fill, target, options, written);
  ::close(in);
  return result == StoreCopyResult::Failed && readFailed ? StoreCopyResult::Unreadable : result;
}

StoreCopyResult WriteIntoStore(std::span<const uint8_t> bytes, const std::string& target,
                               const StoreCopyOptions& options, std::string* written) {
  return Store([&](int out) { return platform::files::WriteAll(out, bytes.data(), bytes.size()); }, target,
               options, written);
}

bool FilesAreIdentical(const std::string& a, const std::string& b) {
  std::vector<uint8_t> ba, bb;
  using platform::files::TakeIn;
  return platform::files::ReadTakenIn(a, ba) == TakeIn::Read &&
         platform::files::ReadTakenIn(b, bb) == TakeIn::Read && ba == bb;
}

std::string NumberedFileName(const std::string& path, int n) {
  const auto slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  auto dot = path.rfind('.');
  // A leading dot starts a name, it does not end one.
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + "_" + std::to_string(n) + path.substr(dot);
}

bool IsStoreTempFileName(const std::string& name) {
  // Exactly the prefix and the six letters or digits mkstemp puts after it.
  const std::size_t prefix = std::strlen(kTempPrefix);
  if (name.size() != prefix + 6 || name.compare(0, prefix, kTempPrefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}
