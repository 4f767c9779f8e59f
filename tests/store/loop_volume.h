#pragma once
// A real file system in an image file, loop-mounted on a folder for the
// lifetime of the object: the stick tests run on what a USB stick really
// holds (FAT, ext4), where the machine lets a test mount (root, a loop
// device). Mounted() says whether it worked; Why() why not.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace storetest {

class LoopVolume {
 public:
  // fsType: "vfat" or "ext4"; sizeMb: the image's size.
  LoopVolume(const std::string& image, const std::string& fsType, const std::string& mountPoint,
             int sizeMb = 16)
      : m_image(image), m_point(mountPoint) {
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
    if (!Run("mount -o loop -t " + fsType + " '" + image + "' '" + mountPoint + "' 2>/dev/null")) {
      m_why = "this machine does not let the test loop-mount a file system (needs root and a loop device)";
      return;
    }
    m_mounted = true;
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
  // Whether the system's own mount table still names the mount point.
  bool StillMounted() const {
    std::ifstream mounts("/proc/self/mounts");
    for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);)
      if (point == m_point) return true;
    return false;
  }

 private:
  static bool Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::string m_image, m_point, m_why;
  bool m_mounted = false;
};

}  // namespace storetest
