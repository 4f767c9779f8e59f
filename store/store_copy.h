#pragma once
// Putting files into the store safely: every copy goes to a temporary file
// beside the target and is renamed into place, so the store never holds half
// a file, and an existing file is replaced only when the caller says so.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

enum class StoreCopyResult {
  Copied,      // the target now holds the source's bytes
  Exists,      // nothing written: the target exists and was not to be replaced
  Failed,      // nothing written: the target folder could not be written
  Unreadable,  // nothing written: the source could not be opened or read (CopyIntoStore)
};

enum class StoreCopyMode {
  NoReplace,  // an existing target is left alone (Exists)
  Replace,    // an existing target is replaced in one step
  FreeName,   // an existing target is left alone and the next free name is used
};

struct StoreCopyOptions {
  StoreCopyMode mode = StoreCopyMode::NoReplace;
  // Give the new file the source's access and last-write times (a copy under
  // its own name); otherwise it carries the time of the copy.
  bool keepSourceTimes = false;
  // Set: the file is written only on the file system of that device (a USB
  // stick's): a target folder that lies elsewhere now (the stick pulled, its
  // empty mount point left) gets nothing, and the copy fails.
  std::optional<dev_t> device;
  // Set: receives the system's error number of a copy that failed (ENOSPC,
  // EROFS, ...), 0 when the failure has none (a folder on another device).
  int* error = nullptr;
};

// Copies source to target. The target's folder must exist: none is created.
// written receives the path actually written (another name with FreeName).
StoreCopyResult CopyIntoStore(const std::string& source, const std::string& target,
                              const StoreCopyOptions& options, std::string* written = nullptr);
// The same for bytes held in memory (a download).
StoreCopyResult WriteIntoStore(std::span<const uint8_t> bytes, const std::string& target,
                               const StoreCopyOptions& options, std::string* written = nullptr);

// True when both files can be read and hold the same bytes.
bool FilesAreIdentical(const std::string& a, const std::string& b);

// How many names FreeName tries for one target (the target, then name_2 ...).
inline constexpr int kMaxFreeStoreNames = 1000;
// The n-th alternative of a file name (n >= 2): "name_n.ext" for "name.ext".
std::string NumberedFileName(const std::string& path, int n);

// The names of the temporary files CopyIntoStore leaves while it writes;
// the scan passes them over.
bool IsStoreTempFileName(const std::string& name);
