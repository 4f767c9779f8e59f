#include "core/settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/xdg.h"
#include "resources/version.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFiles = "FILES";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The data root and the store's folders are the user's alone.
void CreateFolder(const std::string& folder) {
  platform::files::AddPrivateFolder(folder);
  platform::files::MakeFolders(folder);
}

// The documents folder, by the user-dirs file; ~/Documents by default.
std::string DocumentsFolder() { return platform::xdg::UserDir("DOCUMENTS", "Documents"); }

std::string ReadFolder(const char* key, const std::string& def) {
  return platform::ini::ReadString(kFiles, key, def, g_SettingsFile);
}

// A folder of the store, resolved against the data root as every folder
// setting is: a relative value never names a folder of the working folder.
// An empty value is the default, the data root's own sub-folder.
std::string ReadStoreFolder(const char* key, const char* name) {
  const std::string value = ReadFolder(key, "");
  return ResolveFolder(value.empty() ? std::string(name) : value);
}

bool SetDataDirectory(const char* key, const std::string& folder) {
  if (!CheckFolderWritable(folder) || !StoreFolderSetting(key, folder, true)) return false;
  platform::files::AddPrivateFolder(ResolveFolder(folder));
  return true;
}

}  // namespace

std::string GetDataRoot() {
  const std::string root = Env("KESTRUM_DATA_ROOT");
  if (!root.empty()) return WithoutTrailingSlash(root);
  return platform::xdg::DataHome() + "/Kestrum";
}

bool InitProgramGlobals(std::string* problem) {
  const std::string root = GetDataRoot();
  // The user's alone, as everything the program keeps in it.
  errno = 0;
  CreateFolder(root);
  const int error = errno;
  std::error_code ec;
  const bool made = fs::is_directory(root, ec);
  if (!made && problem != nullptr) *problem = std::strerror(error != 0 ? error : ENOTDIR);
  // Never the program's folder instead: settings and files beside the
  // program would be lost with the next update, or not writable at all.
  g_ProgramFolder = root;
  g_DataFolder = root;
  g_SettingsFile = g_DataFolder + "/Kestrum.ini";
  g_TempFolder = g_DataFolder + "/temp";
  CreateFolder(g_TempFolder);
  g_DeletedFolder = ReadStoreFolder("DeletedDirectory", "deleted");
  CreateFolder(g_DeletedFolder);
  g_CommonDocumentsFolder = DocumentsFolder();
  return made;
}

void CreateStoreFolders() {
  CreateFolder(GetCardDataDirectory());
  CreateFolder(GetVUDataDirectory());
}

std::string GetProductVersion() { return KESTRUM_PRODUCT_VERSION; }

std::string InitVersionText() {
  unsigned major = 0, minor = 0, patch = 0, build = 0;
  std::sscanf(GetProductVersion().c_str(), "%u,%u,%u,%u", &major, &minor, &patch, &build);
  g_VersionText = g_TextTable.GetText(233) + " " + std::to_string(major) + "." + std::to_string(minor) + "." +
                  std::to_string(patch);
  return g_VersionText;
}

std::string GetCardDataDirectory() { return ReadStoreFolder("DataDirectoryCard", "card"); }
std::string GetVUDataDirectory() { return ReadStoreFolder("DataDirectoryVU", "VU"); }
std::string GetImportDirectory() { return ReadFolder("ImportDirectory", "Data"); }
std::string GetCopyVUDirectory() { return ReadFolder("CopyVUDirectory", "Data"); }
std::string GetExportDirectory() { return ReadFolder("ExportDirectory", "Data"); }

bool SetCardDataDirectory(const std::string& folder) { return SetDataDirectory("DataDirectoryCard", folder); }
bool SetVUDataDirectory(const std::string& folder) { return SetDataDirectory("DataDirectoryVU", folder); }
bool SetImportDirectory(const std::string& folder) {
  return StoreFolderSetting("ImportDirectory", folder, false);
}
bool SetCopyVUDirectory(const std::string& folder) {
  return StoreFolderSetting("CopyVUDirectory", folder, false);
}
bool SetExportDirectory(const std::string& folder) {
  return StoreFolderSetting("ExportDirectory", folder, false);
}

std::string ResolveFolder(const std::string& folder) {
  fs::path path(folder);
  // A relative folder stays inside the data root, as in a root of its own:
  // ".." never climbs above it (the normal form of "/.." is "/").
  if (path.is_relative())
    path = fs::path(g_DataFolder) / (fs::path("/") / path).lexically_normal().relative_path();
  return WithoutTrailingSlash(path.lexically_normal().string());
}

std::string DialogStartFolder(const std::string& folder) {
  std::error_code ec;
  if (!folder.empty()) {
    const std::string resolved = ResolveFolder(folder);
    if (fs::is_directory(resolved, ec)) return resolved;
  }
  const std::string documents = DocumentsFolder();
  if (fs::is_directory(documents, ec)) return documents;
  const std::string home = platform::xdg::Home();
  return !home.empty() && fs::is_directory(home, ec) ? home : std::string("/");
}

bool CheckFolderWritable(const std::string& folder) {
  const std::string path = ResolveFolder(folder);
  std::error_code ec;
  if (!folder.empty() && fs::is_directory(path, ec) && ::access(path.c_str(), W_OK) == 0) return true;
  mainframe::ShowMessage(g_TextTable.FormatText(842, folder), MessageButtons::Ok, MessageIcon::Error, true);
  return false;
}

bool StoreFolderSetting(const std::string& key, const std::string& folder, bool report) {
  const std::string path = ResolveFolder(folder);
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(path, ec)) {
    mainframe::ShowMessage(g_TextTable.FormatText(126, folder), MessageButtons::Ok, MessageIcon::Warning,
                           true);
    return false;
  }
  const bool written = platform::ini::WriteString(kFiles, key, path, g_SettingsFile);
  if (!written && report)
    mainframe::ShowMessage(g_TextTable.GetText(841), MessageButtons::Ok, MessageIcon::Warning, true);
  return written;
}
