#include "store/pomrick.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ini.h"
#include "platform/volumes.h"

namespace {

// No marker the program writes comes near this; a larger file is no marker.
constexpr off_t kMaxMarkerBytes = 64 * 1024;
// The folder values are read as into a buffer of 512 bytes.
constexpr std::size_t kMaxFolderValue = 512;

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string MarkerOf(const std::string& root) {
  return (root == "/" ? std::string() : root) + "/" + kStickMarkerFile;
}

// The marker file of a volume root, when there is one that can be read as
// one: a plain file (also through a link) of a marker's size. A stick could
// carry a pipe or a device under that name, which a read would never end.
bool MarkerReadable(const std::string& marker) {
  struct stat st {};
  return ::stat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxMarkerBytes;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// The text of the marker file on the stick at drive; empty when it is none
// that can be read.
platform::ini::Document ReadMarker(const std::string& drive) {
  const std::string marker = MarkerOf(drive);
  return MarkerReadable(marker) ? platform::ini::Document::Load(marker) : platform::ini::Document();
}

}  // namespace

std::string StickVolumeOf(const std::string& folder) {
  const std::string root = platform::volumes::VolumeRootOf(folder);
  return root.empty() ? folder : root;
}

bool IsPomrickVolume(const std::string& path) {
  const std::string root = platform::volumes::VolumeRootOf(path);
  if (root.empty()) return false;
  const std::string marker = MarkerOf(root);
  return MarkerReadable(marker) && platform::ini::ReadInt(kStickMarkerSection, "Valid", 0, marker) == 1;
}

std::optional<std::string> StickFolder(const std::string& drive, const std::string& value) {
  const std::string root = WithoutTrailingSlash(drive);
  if (root.empty() || root[0] != '/') return std::nullopt;
  // A drive letter or a network path names another volume; on this system a
  // value that starts with '/' is an absolute path. The stick's own form
  // starts with one backslash: its root.
  if (value.size() >= 2 && std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':')
    return std::nullopt;
  if (!value.empty() && value[0] == '/') return std::nullopt;
  if (value.size() >= 2 && IsSeparator(value[0]) && IsSeparator(value[1])) return std::nullopt;
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && !IsSeparator(value[i])) {
      if (value[i] == '\0') return std::nullopt;
      part += value[i];
      continue;
    }
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  }

  // Links: the part of the folder that exists must resolve to a place on the
  // stick (the stick's root itself resolved the same way).
  const std::string realRoot = RealPath(root);
  if (realRoot.empty()) return std::nullopt;
  std::string resolved = realRoot;
  std::size_t used = 0;
  for (; used < parts.size(); ++used) {
    const std::string next = (resolved == "/" ? std::string() : resolved) + "/" + parts[used];
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) break;  // from here on nothing exists yet
    const std::string real = RealPath(next);
    if (real.empty() || !IsAtOrBelow(real, realRoot)) return std::nullopt;
    resolved = real;
  }
  for (; used < parts.size(); ++used) resolved += (resolved == "/" ? "" : "/") + parts[used];
  return resolved;
}

std::optional<std::string> MarkerFolder(const std::string& drive, const platform::ini::Document& marker,
                                        bool backup) {
  const std::string value =
      backup ? marker.ReadString(kStickMarkerSection, "BackupPath", kDefaultStickBackupPath, kMaxFolderValue)
             : marker.ReadString(kStickMarkerSection, "TransferPath", kDefaultStickTransferPath,
                                 kMaxFolderValue);
  return StickFolder(drive, value);
}

PomrickSettings LoadPomrickSettings(const std::string& settingsFile) {
  return LoadPomrickSettings(platform::ini::Document::Load(settingsFile));
}

PomrickSettings LoadPomrickSettings(const platform::ini::Document& settings) {
  PomrickSettings s;
  const auto flag = [&](const char* key, bool def) {
    return settings.ReadInt(kPomrickSection, key, def ? 1 : 0) != 0;
  };
  s.autoImportIn = flag("AutoImportIn", true);
  s.autoImportPromptOff = flag("AutoImportPromptOff", false);
  s.autoBackUp = flag("AutoBackUp", true);
  s.autoBackUpPromptOff = flag("AutoBackUpPromptOff", false);
  return s;
}

bool SavePomrickPromptOff(bool backup, bool off, const std::string& settingsFile) {
  return platform::ini::WriteString(kPomrickSection, backup ? "AutoBackUpPromptOff" : "AutoImportPromptOff",
                                    off ? "1" : "0", settingsFile);
}

// ---- CPomrick ---------------------------------------------------------------------

bool CPomrick::FindStick() {
  m_bFound = false;
  for (const auto& volume : platform::volumes::ListRemovableVolumes()) {
    if (IsPomrickVolume(volume.mountPoint)) {
      m_strDrive = volume.mountPoint;
      m_bFound = true;
      break;
    }
  }
  return m_bFound;
}

bool CPomrick::PrepareStick(const std::string& drive, const std::string& label,
                            platform::volumes::ToolResult* labelResult) {
  using platform::volumes::ToolResult;
  if (labelResult) *labelResult = ToolResult::Done;
  const std::string root = WithoutTrailingSlash(drive);
  if (root.empty() || root[0] != '/') return false;
  // Only the root of a mounted volume gets a marker: a folder is no stick.
  if (platform::volumes::VolumeRootOf(root) != root || root == "/") return false;
  const std::string marker = MarkerOf(root);
  if (!platform::ini::WriteString(kStickMarkerSection, "Valid", "1", marker)) return false;
  platform::ini::WriteString(kStickMarkerSection, "BackupPath", kDefaultStickBackupPath, marker);
  platform::ini::WriteString(kStickMarkerSection, "TransferPath", kDefaultStickTransferPath, marker);
  m_strDrive = root;
  m_bFound = true;
  if (!label.empty()) {
    const auto volume = platform::volumes::FindRemovableVolume(root);
    const ToolResult written =
        volume ? platform::volumes::WriteVolumeLabel(*volume, label) : ToolResult::Failed;
    if (labelResult) *labelResult = written;
  }
  return true;
}

void CPomrick::ListRemovableDrives() {
  const auto volumes = platform::volumes::ListRemovableVolumes();
  for (std::size_t i = 0; i < m_Drives.size(); ++i)
    m_Drives[i] = i < volumes.size() ? volumes[i].mountPoint : "";
}

std::optional<std::string> CPomrick::GetTransferPath() const {
  if (m_strDrive.empty()) return std::nullopt;
  return MarkerFolder(m_strDrive, ReadMarker(m_strDrive), false);
}

std::optional<std::string> CPomrick::GetBackupPath() const {
  if (m_strDrive.empty()) return std::nullopt;
  return MarkerFolder(m_strDrive, ReadMarker(m_strDrive), true);
}

void CPomrick::SetDrive(const std::string& drive) { m_strDrive = WithoutTrailingSlash(drive); }

// ---- volume functions -----------------------------------------------------------------

std::string GetVolumeLabel(const std::string& root) {
  const auto volume = platform::volumes::FindRemovableVolume(root);
  return volume ? platform::volumes::ReadVolumeLabel(*volume) : std::string();
}

bool CanLockVolume(const std::string& root) {
  return platform::volumes::FindRemovableVolume(root).has_value() && !platform::volumes::HasOpenFiles(root);
}

bool EjectVolume(const std::string& root) {
  const auto volume = platform::volumes::FindRemovableVolume(root);
  if (!volume) return false;
  switch (platform::volumes::Eject(*volume)) {
    case platform::volumes::EjectResult::Ejected:
      std::printf("Media in %s has been ejected safely.\n", volume->mountPoint.c_str());
      return true;
    case platform::volumes::EjectResult::Unmounted:
      std::printf("Media in %s can be safely removed.\n", volume->mountPoint.c_str());
      return true;
    case platform::volumes::EjectResult::NotUnmounted:
      break;
  }
  return false;
}
