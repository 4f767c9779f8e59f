#pragma once
// The meta file beside each stored file: section "FILE" with "Sent",
// "SendFileActionTime" and "SendFileAction", in the sub-folder "meta" of the
// stored file's folder ("<folder>/meta/<name>.meta"). A "meta" folder that
// another user owns is neither read nor written: its files read as missing
// and writes fail.

#include <string>

inline constexpr const char* kMetaSection = "FILE";
inline constexpr const char* kMetaSent = "Sent";
inline constexpr const char* kMetaSendFileActionTime = "SendFileActionTime";
inline constexpr const char* kMetaSendFileAction = "SendFileAction";

// Send actions kept in "SendFileAction".
inline constexpr const char* kSendActionEmail = "1";
inline constexpr const char* kSendActionFolder = "2";
inline constexpr const char* kSendActionStick = "3";

// The sub-folder of a stored file's folder that holds its meta file.
inline constexpr const char* kMetaFolderName = "meta";

// The meta path of a stored file; "" when the path has no folder part.
std::string MetaFilePathOf(const std::string& storedPath);

// The send state as the meta file holds it; a missing file or key (or an
// empty value) reads as 0.
struct StoredFileMeta {
  bool m_bSent = false;
  int m_nSendFileActionTime = 0;
  int m_nSendFileAction = 0;
};
StoredFileMeta ReadStoredFileMeta(const std::string& metaPath);

// [FILE] key of a meta file as an integer: def when the file or key is
// missing, 0 for an empty value. Creates nothing.
int ReadMetaInt(const std::string& metaPath, const std::string& key, int def);
// Writes [FILE] key = value, creating the "meta" folder (not its parents).
bool WriteMetaString(const std::string& metaPath, const std::string& key, const std::string& value);
