#pragma once
// Removable volumes (USB sticks, memory cards) and their arrival, in place of
// the system's drive letters and device-change notifications.
//
// A volume is named by its mount point, where the other system names a drive
// letter. The mounted volumes come from the mount table
// (/proc/self/mountinfo), in the table's order; a volume is removable when
// its block device, or for a partition the disk it belongs to, has
// /sys/block/<disk>/removable = 1 (optical drives excepted). Only mounts of a
// file system's root count: a bind mount of a folder is no volume.
//
// Labels come from the udev database (ID_FS_LABEL), else from blkid; a label
// is set with the file system's own label tool when one is installed. Eject
// unmounts through udisksctl and powers the disk off when udisksctl is
// installed, else runs umount. No call goes through a shell.
//
// Tests give a fake system root (SetSystemRoot): "/proc", "/sys" and
// "/run/udev" are then read below it. Mount points in a fake table are real
// folders (temporary folders standing in for sticks); they are used as the
// table names them.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::volumes {

// Folder put in front of "/proc", "/sys" and "/run/udev": empty on a real
// system, a fake tree in tests. Any thread.
void SetSystemRoot(const std::string& root);
std::string SystemRoot();

// One line of the mount table.
struct MountEntry {
  std::string majorMinor;  // the device, "8:17"
  std::string root;        // the folder of the file system mounted there ("/" for a whole volume)
  std::string mountPoint;  // octal escapes (\040 for a blank) decoded
  std::string fsType;      // "vfat"
  std::string source;      // "/dev/sdb1"
};

// The lines of a mount table's text; lines that do not parse are left out.
// Any bytes may be given.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mount table of this process (under the system root).
std::vector<MountEntry> ReadMountTable();

// A mounted removable volume.
struct Volume {
  std::string mountPoint;  // where it is mounted: the volume's root
  std::string device;      // the mounted block device, "/dev/sdb1"
  std::string disk;        // the disk it is on, "/dev/sdb" (the device itself when unpartitioned)
  std::string majorMinor;  // the mounted device's number, "8:17"
  std::string fsType;      // "vfat"
};

// The removable volumes in mount-table order, each mount point once (a later
// mount over the same point hides the earlier one).
std::vector<Volume> ListRemovableVolumes();

// The removable volume mounted at mountPoint (the mount point as the table
// names it, or the same folder with a trailing '/'), if there is one.
std::optional<Volume> FindRemovableVolume(const std::string& mountPoint);

// The mount point of the volume that holds path: the longest mount point of
// the table that is path or a folder above it; "" when the table names none
// (a relative path, an empty table).
std::string VolumeRootOf(const std::string& path);

// The volume's label, "" when it has none or none can be read.
std::string ReadVolumeLabel(const Volume& volume);

// How a label change or an eject went.
enum class ToolResult {
  Done,         // the tool did it
  Failed,       // the tool ran and failed (or could not be started)
  Unsupported,  // no tool for this file system is installed
};

// Sets the label with the file system's tool (fatlabel, exfatlabel,
// ntfslabel, e2label), found on PATH or in the system's own sbin folders
// (under the system root), where the tools live and a user's PATH does not
// lead. A label that is empty, starts with '-' or holds a
// control character is refused (Failed) without running anything.
ToolResult WriteVolumeLabel(const Volume& volume, const std::string& label);

// True when a process of this machine holds a file open below mountPoint (or
// has its working folder there): the volume could not be unmounted now.
// Read from /proc/<pid>/fd and /proc/<pid>/cwd under the system root;
// processes that cannot be looked at are passed over.
bool HasOpenFiles(const std::string& mountPoint);

// How an eject ended.
enum class EjectResult {
  NotUnmounted,  // the volume is still mounted (busy, or no tool could unmount it)
  Unmounted,     // unmounted; the disk could not be powered off, it may simply be pulled
  Ejected,       // unmounted and the disk powered off
};

// Unmounts the volume and, where udisksctl is installed, powers its disk
// off. Never forces an unmount.
EjectResult Eject(const Volume& volume);

// True when an executable of that name is on PATH.
bool IsOnPath(const std::string& program);
// The program by its name when it is on PATH, else by its full path in
// /usr/sbin or /sbin under the system root; "" when neither has it.
std::string FindSystemTool(const std::string& program);

// ---- arrivals --------------------------------------------------------------------

// Watches the mount table for removable volumes that appear. The table is
// read when the kernel signals a change (poll on /proc/self/mountinfo) and
// at least every rescan interval (a fake table signals nothing); each mount
// point that was not in the last reading is reported once, in table order.
// Volumes present at Start are not reported.
class MountWatcher {
 public:
  // Called on the watcher's own thread with the new volume's mount point:
  // hand it to the user-interface thread (platform/ui_thread.h) from there.
  using ArrivalHandler = std::function<void(const std::string& mountPoint)>;

  MountWatcher() = default;
  ~MountWatcher();  // stops the thread
  MountWatcher(const MountWatcher&) = delete;
  MountWatcher& operator=(const MountWatcher&) = delete;

  // Starts the thread once; false when it runs already or cannot be started.
  bool Start(ArrivalHandler handler, std::chrono::milliseconds rescan = std::chrono::seconds(2));
  // Wakes the thread and joins it; the handler is not called after Stop
  // returns. Safe when no thread runs. Not from inside the handler.
  void Stop();
  bool IsRunning() const { return m_thread.joinable(); }

 private:
  void Run(std::chrono::milliseconds rescan, std::set<std::string> known);

  ArrivalHandler m_handler;
  std::thread m_thread;
  int m_wake = -1;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;  // guards starting and stopping
};

}  // namespace platform::volumes
