#pragma once
// Removable volumes for tests: a fake system root (mount table, sysfs block
// devices, udev records, process file links) whose mount points are real
// temporary folders standing in for USB sticks. Installs itself as the
// volume layer's system root and puts the real one back at the end.
//
//   FixtureVolumes volumes(tmp / "sys");
//   const std::string stick = volumes.AddStick("sdb", "STICK");   // a mounted stick
//   volumes.Remove(stick);                                         // pulled out

#include <string>
#include <vector>

class FixtureVolumes {
 public:
  // folder: where the fake root and the mount points go (created).
  explicit FixtureVolumes(const std::string& folder);
  ~FixtureVolumes();
  FixtureVolumes(const FixtureVolumes&) = delete;
  FixtureVolumes& operator=(const FixtureVolumes&) = delete;

  const std::string& Root() const { return m_root; }

  // A disk "disk" (removable or not) with one partition "disk1" holding a
  // file system of type fsType, mounted at a new folder <folder>/media/<name>;
  // label, when given, goes into the partition's udev record. The mount
  // point.
  std::string AddStick(const std::string& disk, const std::string& name, const std::string& fsType = "vfat",
                       bool removable = true, const std::string& label = {});
  // A disk with no partition table, the file system on the disk itself.
  std::string AddWholeDisk(const std::string& disk, const std::string& name, bool removable = true);
  // An optical drive (removable, SCSI type 5) with a disc mounted.
  std::string AddOptical(const std::string& disk, const std::string& name);
  // Mounts folder root of an existing device again at a new folder (a bind
  // mount when root is not "/"); the mount point.
  std::string AddMount(const std::string& majorMinor, const std::string& root, const std::string& name,
                       const std::string& fsType = "vfat", const std::string& source = "/dev/sdb1");
  // Takes the mount of that point out of the table (the folder stays).
  void Remove(const std::string& mountPoint);
  // A process pid with a file link fd (or its working folder when fd is -1)
  // pointing at target.
  void HoldOpen(int pid, int fd, const std::string& target);

  // The device number a disk's first partition got.
  std::string PartitionNumber(const std::string& disk) const;

 private:
  struct Mount {
    std::string majorMinor, root, point, fsType, source;
  };
  std::string NextNumber();
  std::string MakeDisk(const std::string& disk, bool removable, bool partitioned, const std::string& type);
  void WriteTable() const;

  std::string m_folder;
  std::string m_root;
  std::vector<Mount> m_mounts;
  std::vector<std::pair<std::string, std::string>> m_partitions;  // disk, number
  int m_nextMinor = 0;
  int m_nextId = 30;
};
