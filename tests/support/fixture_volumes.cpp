/*
 * Lays out in a temporary folder the few files of /proc, /sys and /run/udev that describe disks
 * and mounts. The constructor writes a system disk and a first mount table, then points the volume
 * layer at them. Each method that adds a disk writes its device files first and then goes through
 * AddMount, which makes the mount folder, adds to m_mounts and rewrites the table from that list.
 * Remove changes the list and the table alone, so the device files of a removed stick stay in
 * place.
 */
#include "tests/support/fixture_volumes.h"

#include <filesystem>
#include <fstream>

#include "platform/volumes.h"

namespace fs = std::filesystem;

namespace {

// Makes the missing parent folders first, and replaces a file that is already there. The line end
// is added here, so texts are passed without one.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

// The mount table writes blanks and backslashes in paths as octal escapes.
std::string Escaped(const std::string& path) {
  // "/media/MY STICK" becomes "/media/MY\040STICK"; left as it is, the blank would end the field
  // early and shift those after it.
  std::string out;
  for (const char c : path) {
    if (c == ' ')
      out += "\\040";
    else if (c == '\t')
      out += "\\011";
    else if (c == '\n')
      out += "\\012";
    else if (c == '\\')
      out += "\\134";
    else
      out += c;
  }
  return out;
}

}  // namespace

FixtureVolumes::FixtureVolumes(const std::string& folder) : m_folder(folder), m_root(folder + "/root") {
  fs::create_directories(m_root + "/proc/self");
  fs::create_directories(m_root + "/sys/block");
  // The system disk: never removable.
  Write(m_root + "/sys/block/vda/removable", "0");
  Write(m_root + "/sys/block/vda/dev", "254:0");
  Write(m_root + "/sys/block/vda/vda1/dev", "254:1");
  Write(m_root + "/sys/block/vda/vda1/partition", "1");
  // The number must match vda1/dev above, as it ties a mount to its device. The proc mount has a
  // number with no block device in the fake sysfs.
  m_mounts.push_back({"254:1", "/", "/", "ext4", "/dev/vda1"});
  m_mounts.push_back({"0:20", "/", "/proc", "proc", "proc"});
  // The table is there before the root is switched, so the volume layer finds one from its first
  // look.
  WriteTable();
  platform::volumes::SetSystemRoot(m_root);
}

FixtureVolumes::~FixtureVolumes() { platform::volumes::SetSystemRoot(""); }

// One counter serves disks and partitions alike: a first stick gets 8:0 for the disk and 8:1 for
// its partition, the next disk 8:2.
std::string FixtureVolumes::NextNumber() { return "8:" + std::to_string(m_nextMinor++); }

std::string FixtureVolumes::MakeDisk(const std::string& disk, bool removable, bool partitioned,
                                     const std::string& type) {
  const std::string base = m_root + "/sys/block/" + disk;
  Write(base + "/removable", removable ? "1" : "0");
  Write(base + "/dev", NextNumber());
  Write(base + "/device/type", type);
  if (!partitioned) return base;
  const std::string number = NextNumber();
  // The partition's folder lies inside the disk's and repeats its name: sdb/sdb1/dev.
  Write(base + "/" + disk + "1/dev", number);
  Write(base + "/" + disk + "1/partition", "1");
  m_partitions.emplace_back(disk, number);
  return base;
}

std::string FixtureVolumes::PartitionNumber(const std::string& disk) const {
  for (const auto& [d, number] : m_partitions)
    if (d == disk) return number;
  return {};
}

std::string FixtureVolumes::AddStick(const std::string& disk, const std::string& name,
                                     const std::string& fsType, bool removable, const std::string& label) {
  MakeDisk(disk, removable, true, "0");
  const std::string number = PartitionNumber(disk);
  // The record is named after the device number, such as b8:1, and is written before the mount
  // appears in the table.
  if (!label.empty())
    Write(m_root + "/run/udev/data/b" + number, "E:ID_FS_LABEL=" + label + "\nE:ID_FS_TYPE=" + fsType);
  return AddMount(number, "/", name, fsType, "/dev/" + disk + "1");
}

std::string FixtureVolumes::AddWholeDisk(const std::string& disk, const std::string& name, bool removable) {
  MakeDisk(disk, removable, false, "0");
  // MakeDisk notes only partition numbers in m_partitions, so the disk's own number is read back
  // from its file; getline drops the line end.
  std::ifstream in(m_root + "/sys/block/" + disk + "/dev");
  std::string number;
  std::getline(in, number);
  return AddMount(number, "/", name, "vfat", "/dev/" + disk);
}

std::string FixtureVolumes::AddOptical(const std::string& disk, const std::string& name) {
  MakeDisk(disk, true, false, "5");
  std::ifstream in(m_root + "/sys/block/" + disk + "/dev");
  std::string number;
  std::getline(in, number);
  return AddMount(number, "/", name, "iso9660", "/dev/" + disk);
}

std::string FixtureVolumes::AddMount(const std::string& majorMinor, const std::string& root,
                                     const std::string& name, const std::string& fsType,
                                     const std::string& source) {
  const std::string point = m_folder + "/media/" + name;
  fs::create_directories(point);
  m_mounts.push_back({majorMinor, root, point, fsType, source});
  WriteTable();
  return point;
}

void FixtureVolumes::Remove(const std::string& mountPoint) {
  // Takes out every entry with that mount point; an unknown point leaves the list as it was.
  std::erase_if(m_mounts, [&](const Mount& m) { return m.point == mountPoint; });
  WriteTable();
}

void FixtureVolumes::HoldOpen(int pid, int fd, const std::string& target) {
  const fs::path process = fs::path(m_root) / "proc" / std::to_string(pid);
  fs::create_directories(process / "fd");
  const fs::path link = fd < 0 ? process / "cwd" : process / "fd" / std::to_string(fd);
  std::error_code ec;
  // A link cannot be created over an existing one, so the old one goes first; a second call with
  // the same pid and fd then points it at the new target.
  fs::remove(link, ec);
  fs::create_symlink(target, link);
}

void FixtureVolumes::WriteTable() const {
  std::string text;
  // Numbering starts afresh on each write, so ids follow the position in the list: with mounts 30,
  // 31 and 32, removing the second makes the third 31.
  int id = m_nextId;
  for (const Mount& m : m_mounts) {
    // The first row reads "30 1 254:1 / / rw,relatime shared:30 - ext4 /dev/vda1 rw"; the lone
    // dash ends the optional fields.
    text += std::to_string(id) + " 1 " + m.majorMinor + " " + Escaped(m.root) + " " + Escaped(m.point) +
            " rw,relatime shared:" + std::to_string(id) + " - " + m.fsType + " " + Escaped(m.source) +
            " rw\n";
    ++id;
  }
  // Replaced whole, so that a reader never sees half a table.
  const std::string file = m_root + "/proc/self/mountinfo";
  const std::string temp = file + ".new";
  // The unnamed stream closes at the end of this statement, so the text is written out before the
  // rename.
  std::ofstream(temp) << text;
  fs::rename(temp, file);
}
