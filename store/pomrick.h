#pragma once
// The program's own USB sticks: a removable volume becomes one by carrying
// the marker file "KestrumVol.ini" in its root, section [GENERAL]:
//
//   Valid=1                          a prepared stick exactly when this is 1
//   BackupPath=\Kestrum\Backups      the backup folder, below the stick's root
//   TransferPath=\Kestrum\Transfers  the transfer folder (files copied there
//                                    on one computer are imported on another)
//
// A volume is named by its mount point (platform/volumes.h), where the other
// system names a drive letter; "the drive" below is always a mount point.
//
// The two folder values come from the stick, so they are outside input: a
// value is taken only when the folder it names stays on the stick. A value
// that climbs out (".."), names another place (a drive letter, a network
// path "\\server", an absolute path "/etc") or passes through a link that
// leads off the stick is refused, and nothing is read, written or deleted
// there. Callers get the whole checked folder from GetTransferPath and
// GetBackupPath and never join a value to the drive themselves.

#include <array>
#include <optional>
#include <string>

#include "platform/ini.h"
#include "platform/volumes.h"

// ---- the marker file ----------------------------------------------------------------

inline constexpr const char* kStickMarkerFile = "KestrumVol.ini";
inline constexpr const char* kStickMarkerSection = "GENERAL";
inline constexpr const char* kDefaultStickBackupPath = "\\Kestrum\\Backups";
inline constexpr const char* kDefaultStickTransferPath = "\\Kestrum\\Transfers";

// True when the volume that holds path (the mount point above it) carries a
// marker file with [GENERAL] Valid = 1. A marker that is not a plain file or
// is larger than any marker could be is not read.
bool IsPomrickVolume(const std::string& path);

// The volume a stick folder lies on, which the walks of the stick and the
// copies onto it stay on: its mount point, or the folder itself where the
// mount table names none.
std::string StickVolumeOf(const std::string& folder);

// The folder a marker value names on the stick mounted at drive: the drive,
// then the value's parts ('\' and '/' both separate them; a leading one is
// the stick's root, "." parts are dropped). Nothing when the value leaves
// the stick (see above) or drive is no absolute folder. The folder need not
// exist; the part of it that does is given with its links resolved.
std::optional<std::string> StickFolder(const std::string& drive, const std::string& value);
// The transfer folder (with backup, the backup folder) that the text of a
// stick's marker file names on the stick mounted at drive: StickFolder of
// the marker's value, or of the default when it has none.
std::optional<std::string> MarkerFolder(const std::string& drive, const platform::ini::Document& marker,
                                        bool backup);

// ---- settings of the feature ([POMRICK] in the settings file) ----------------------

inline constexpr const char* kPomrickSection = "POMRICK";

struct PomrickSettings {
  bool autoImportIn = true;          // "AutoImportIn": import from a stick when it arrives
  bool autoImportPromptOff = false;  // "AutoImportPromptOff": import without asking
  bool autoBackUp = true;            // "AutoBackUp": back the store up onto a stick when it arrives
  bool autoBackUpPromptOff = false;  // "AutoBackUpPromptOff": back up without asking
};

PomrickSettings LoadPomrickSettings(const std::string& settingsFile);
PomrickSettings LoadPomrickSettings(const platform::ini::Document& settings);
// Writes "AutoImportPromptOff" (import) or "AutoBackUpPromptOff" (backup) as
// "0" or "1".
bool SavePomrickPromptOff(bool backup, bool off, const std::string& settingsFile);

// ---- the stick finder ----------------------------------------------------------------

class CPomrick {
 public:
  // The removable volumes listed: as many as there were drive letters.
  static constexpr int kMaxDrives = 26;

  CPomrick() = default;
  virtual ~CPomrick() = default;

  // Clears the found flag; the first removable volume in mount-table order
  // that is a prepared stick becomes the found drive. The found flag.
  bool FindStick();

  // Writes Valid = 1 into the marker file in the root of drive (a mount point
  // of the mount table) and, when that worked, the default BackupPath and
  // TransferPath; the drive becomes the found drive. A label that is not
  // empty becomes the volume's label, where the file system's label tool is
  // installed; *labelResult (when given) says how that went. True when
  // Valid was written.
  bool PrepareStick(const std::string& drive, const std::string& label,
                    platform::volumes::ToolResult* labelResult = nullptr);

  // Fills m_Drives with the mount points of the removable volumes in table
  // order; the rest are emptied.
  void ListRemovableDrives();

  // The found (or set) drive's transfer and backup folders: drive + the
  // marker's value (default when missing), checked by StickFolder. Nothing
  // without a drive or for a value that leaves the stick.
  std::optional<std::string> GetTransferPath() const;
  std::optional<std::string> GetBackupPath() const;

  // Makes drive the drive whose folders the getters give (the arrived one).
  void SetDrive(const std::string& drive);

  bool m_bFound = false;
  std::string m_strDrive;  // the found drive, a mount point
  std::array<std::string, kMaxDrives> m_Drives;
};

// ---- volume functions ---------------------------------------------------------------

// The volume label of the removable volume mounted at root, "" when it has
// none (or root is no removable volume).
std::string GetVolumeLabel(const std::string& root);

// True when root is a mounted removable volume and no process holds a file
// open on it (so it could be unmounted now).
bool CanLockVolume(const std::string& root);

// Unmounts the removable volume at root and powers its disk off where the
// system can; prints what happened to the standard output (a diagnostic
// nobody reads). False when root is no removable volume or it stays mounted.
bool EjectVolume(const std::string& root);

// ---- the autoplay canceller ------------------------------------------------------------

// The other system asks registered programs before it opens its AutoPlay
// window for a new volume. The Linux desktops have no such question: the
// file manager decides by its own settings whether to open a window, and
// nothing can be registered with it. The object keeps the answer it would
// give, so the rule lives in one place.
class CQueryCancelAutoplay {
 public:
  // False (cancel AutoPlay) for the program's own sticks, true otherwise.
  bool AllowAutoPlay(const std::string& path) const { return !IsPomrickVolume(path); }
  // Nothing to register with: always false.
  static bool Register() { return false; }
};
