#include "store/stored_file_meta.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "core/bytes.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "store/file_store.h"
#include "store/file_store_state.h"

namespace {

// Stands for "no such key": a value no settings file can hold.
constexpr const char* kMissing = "\x01<missing>";

int ValueAsInt(const std::string& value) { return platform::ini::ParseProfileInt(value, 0); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A meta folder another user made (in a folder shared with colleagues, or
// in advance to plant meta files) is not used: what it holds could say any
// file was sent, and what is written there would be that user's to change.
// Only a folder that is not there yet passes, to be made.
bool UsableMetaFolder(const std::string& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) != 0 || platform::files::IsOwnFolder(folder);
}

}  // namespace

std::string MetaFilePathOf(const std::string& storedPath) {
  const auto slash = storedPath.rfind('/');
  if (slash == std::string::npos) return {};
  return storedPath.substr(0, slash) + "/" + kMetaFolderName + storedPath.substr(slash) + ".meta";
}

int ReadMetaInt(const std::string& metaPath, const std::string& key, int def) {
  if (metaPath.empty() || !UsableMetaFolder(FolderOf(metaPath))) return def;
  const std::string value = platform::ini::ReadString(kMetaSection, key, kMissing, metaPath);
  return value == kMissing ? def : ValueAsInt(value);
}

StoredFileMeta ReadStoredFileMeta(const std::string& metaPath) {
  StoredFileMeta meta;
  if (metaPath.empty() || !UsableMetaFolder(FolderOf(metaPath))) return meta;
  // One read of the file for the three keys (the rebuild does this for every
  // record).
  for (const auto& [key, value] : platform::ini::ReadSection(kMetaSection, metaPath)) {
    if (CompareNoCase(key, kMetaSent) == 0)
      meta.m_bSent = ValueAsInt(value) != 0;
    else if (CompareNoCase(key, kMetaSendFileActionTime) == 0)
      meta.m_nSendFileActionTime = ValueAsInt(value);
    else if (CompareNoCase(key, kMetaSendFileAction) == 0)
      meta.m_nSendFileAction = ValueAsInt(value);
  }
  return meta;
}

bool WriteMetaString(const std::string& metaPath, const std::string& key, const std::string& value) {
  if (metaPath.empty()) return false;
  const std::string folder = FolderOf(metaPath);
  if (folder.empty() || !UsableMetaFolder(folder) || !platform::files::MakeFolder(folder) ||
      !platform::files::IsOwnFolder(folder))
    return false;
  return platform::ini::WriteString(kMetaSection, key, value, metaPath);
}

// ---- the store's meta operations ---------------------------------------------

std::string CFileStore::GetMetaFilePath(int32_t id) const { return MetaFilePathOf(PathOf(id)); }

int CFileStore::GetMetaInt(int32_t id, const std::string& key, int def) const {
  return ReadMetaInt(GetMetaFilePath(id), key, def);
}

int CFileStore::GetSendActionTime(int32_t id, int def) const {
  return GetMetaInt(id, kMetaSendFileActionTime, def);
}

int CFileStore::GetSendAction(int32_t id, int def) const { return GetMetaInt(id, kMetaSendFileAction, def); }

bool CFileStore::SetSendAction(int32_t id, const std::string& text) {
  return WriteMetaString(GetMetaFilePath(id), kMetaSendFileAction, text);
}

bool CFileStore::SetMetaValue(int32_t id, const std::string& key, const std::string& text) {
  const std::string path = GetMetaFilePath(id);
  if (!WriteMetaString(path, key, text)) return false;
  // The low 32 bits of the time, as the key has always held them.
  const auto now = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));
  const bool timeWritten = WriteMetaString(path, kMetaSendFileActionTime, std::to_string(now));
  WriteMetaString(path, kMetaSendFileAction, "");
  return timeWritten;
}

bool CFileStore::SetMetaFlag(int32_t id, const std::string& key, int value) {
  return SetMetaValue(id, key, std::to_string(value));
}

bool CFileStore::MarkSent(int32_t id, bool sent) {
  if (!SetMetaFlag(id, kMetaSent, sent ? 1 : 0)) return false;
  // The record changes only under the index lock, as walkers read it there;
  // when the lock cannot be had the next rebuild reads the meta file anyway.
  if (IndexLock lock(*this); lock) {
    std::lock_guard guard(m_s->m_listMutex);
    if (auto it = m_s->m_byId.find(id); it != m_s->m_byId.end()) it->second->m_bSent = sent;
  }
  NotifyNavigator();
  return true;
}
