#include "download/store_download.h"

#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/settings.h"
#include "store/file_name_template.h"
#include "store/file_store.h"
#include "store/store_copy.h"

namespace {

// Alternative names looked at for a file with the same bytes; the copy's own
// free-name search goes as far.
constexpr int kMaxSameNames = 1000;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool HoldsBytes(const std::string& path, const uint8_t* bytes, std::size_t size) {
  std::vector<uint8_t> stored;
  return ReadWholeFile(path, stored) && stored.size() == size &&
         std::equal(stored.begin(), stored.end(), bytes);
}

}  // namespace

bool BuildDownloadFilePath(std::string& path, const uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size == 0) return false;
  StoredFileRecord record;
  if (!ParseFileSummary(bytes, size, record)) return false;
  const std::string folder =
      record.m_nType == kStoredTypeVehicleUnit ? GetVUDataDirectory() : GetCardDataDirectory();
  path = ExpandFileNameTemplate(folder, record);
  return true;
}

bool StoreDownloadedFile(const uint8_t* bytes, std::size_t size, std::string* storedPath) {
  std::string target;
  if (!BuildDownloadFilePath(target, bytes, size)) return false;
  // The same download stored already under this name or one of its
  // alternatives: a second copy would only be a duplicate in the lists.
  for (int n = 1; n <= kMaxSameNames; ++n) {
    const std::string name = n == 1 ? target : NumberedFileName(target, n);
    if (!Exists(name)) break;
    if (!HoldsBytes(name, bytes, size)) continue;
    if (storedPath) *storedPath = name;
    return true;
  }
  StoreCopyOptions options;
  options.mode = StoreCopyMode::FreeName;
  std::string written;
  if (WriteIntoStore(std::span<const uint8_t>(bytes, size), target, options, &written) !=
      StoreCopyResult::Copied)
    return false;
  if (storedPath) *storedPath = written;
  return true;
}
