#pragma once
// A real file system in an image file, loop-mounted on a folder for the
// lifetime of the object: the stick tests run on what a USB stick really
// holds (FAT, ext4), where the machine lets a test mount (root, a loop
// device). Mounted() says whether it worked; Why() why not.

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace storetest {

// Runs a shell command; true when it ended with status 0.
inline bool RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LoopVolume {
 public:
  // fsType: "vfat" or "ext4"; sizeMb: the image's size.
  LoopVolume(const std::string& image, const std::string& fsType, const std::string& mountPoint,
             int sizeMb = 16)
      : m_image(image), m_point(mountPoint), m_fsType(fsType) {
    const std::string mkfs = fsType == "vfat" ? "mkfs.vfat" : "mkfs." + fsType + " -q";
    if (!Run("command -v " + mkfs.substr(0, mkfs.find(' ')) + " >/dev/null")) {
      m_why = mkfs.substr(0, mkfs.find(' ')) + " is not installed (tools/packages.txt)";
      return;
    }
    if (!Run("truncate -s " + std::to_string(sizeMb) + "M '" + image + "' && " + mkfs + " '" + image +
             "' >/dev/null 2>&1")) {
      m_why = "the image could not be made";
      return;
    }
    std::filesystem::create_directories(mountPoint);
    if (!Run("grep -qw " + fsType + " /proc/filesystems")) {
      m_why = "this machine's kernel has no " + fsType + " file system";
      return;
    }
    if (!Remount()) {
      m_why = "this machine does not let the test loop-mount a file system (needs root and a loop device)";
      return;
    }
  }
  ~LoopVolume() { Unmount(); }
  LoopVolume(const LoopVolume&) = delete;
  LoopVolume& operator=(const LoopVolume&) = delete;

  bool Mounted() const { return m_mounted; }
  const std::string& Why() const { return m_why; }
  // Unmounts now (the volume pulled out); true when it is no longer mounted.
  bool Unmount() {
    if (m_mounted && Run("umount '" + m_point + "' 2>/dev/null || umount -l '" + m_point + "' 2>/dev/null"))
      m_mounted = false;
    return !m_mounted;
  }
  // Pulls the volume out as a user pulls a stick: unmounted at once, lazily,
  // whatever still has it open.
  bool Pull() {
    if (Run("umount -l '" + m_point + "'")) m_mounted = false;
    return !m_mounted;
  }
  // Mounts the image again (the stick put back).
  bool Remount() {
    m_mounted = Run("mount -o loop -t " + m_fsType + " '" + m_image + "' '" + m_point + "' 2>/dev/null");
    return m_mounted;
  }
  // Whether the system's own mount table still names the mount point.
  bool StillMounted() const {
    std::ifstream mounts("/proc/self/mounts");
    for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);)
      if (point == m_point) return true;
    return false;
  }

 private:
  static bool Run(const std::string& command) { return RunShell(command); }
  std::string m_image, m_point, m_fsType, m_why;
  bool m_mounted = false;
};

// A tmpfs of the given size mounted on a folder for the object's lifetime
// (a disk that fills up).
class TmpfsVolume {
 public:
  TmpfsVolume(const std::string& folder, std::uintmax_t bytes) : m_point(folder) {
    m_mounted =
        RunShell("mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" + folder + "' 2>/dev/null");
  }
  ~TmpfsVolume() {
    if (m_mounted) RunShell("umount '" + m_point + "' 2>/dev/null || umount -l '" + m_point + "'");
  }
  TmpfsVolume(const TmpfsVolume&) = delete;
  TmpfsVolume& operator=(const TmpfsVolume&) = delete;
  bool Mounted() const { return m_mounted; }

 private:
  std::string m_point;
  bool m_mounted = false;
};

}  // namespace storetest
