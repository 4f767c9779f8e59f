/*
 * Checks how mounted volumes are found, named, watched and ejected, mostly against a made-up
 * system. FixtureVolumes lays out a false system root with its own mount table, device and process
 * entries, and the functions under test read below that root. The root is one setting for the
 * whole process, so tests of the real machine set it back to "" first. Where a system tool would
 * run, a StubProgram in a private PATH folder takes its place, records the arguments and ends with
 * the exit code it was given.
 */
#include "platform/volumes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/fixture_volumes.h"
#include "tests/support/stub_program.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace platform::volumes;

namespace {

// Keeps the order of the list, so one comparison checks both which volumes are there and how they
// are ordered.
std::vector<std::string> MountPoints(const std::vector<Volume>& volumes) {
  std::vector<std::string> out;
  for (const auto& v : volumes) out.push_back(v.mountPoint);
  return out;
}

}  // namespace

TEST(ParseMountInfo, LinesAndOddities) {
  const std::string text =
      // a plain line
      "36 35 8:17 / /media/user/STICK rw,nosuid shared:1 - vfat /dev/sdb1 rw,fmask=0022\n"
      // no optional fields at all
      "37 35 8:33 / /mnt/b rw - ext4 /dev/sdc1 rw\n"
      // several optional fields; blanks, tabs and backslashes escaped in the paths
      "38 35 8:49 /sub\\040dir /media/My\\040Stick\\011x\\134y rw shared:2 master:1 - exfat /dev/sdd1 rw\n"
      // no "-" separator: not a mount line
      "39 35 8:65 / /mnt/c rw shared:3 vfat /dev/sde1 rw\n"
      // too short
      "40 35 8:81 / /mnt/d\n"
      // a mount point that is no absolute path
      "41 35 8:97 / relative rw - vfat /dev/sdf1 rw\n"
      // a truncated escape stays as it is
      "42 35 8:113 / /mnt/e\\04 rw - vfat /dev/sdg1 rw\n"
      "\n"
      "garbage \x01\xff\x00 bytes";
  const auto entries = ParseMountInfo(std::string_view(text.data(), text.size()));
  // Kept are the lines that begin with 36, 37, 38 and 42. A bad line is dropped by itself and does
  // not end the parsing, which is why the line with 42 is entries[3].
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].majorMinor, "8:17");
  EXPECT_EQ(entries[0].root, "/");
  EXPECT_EQ(entries[0].mountPoint, "/media/user/STICK");
  EXPECT_EQ(entries[0].fsType, "vfat");
  EXPECT_EQ(entries[0].source, "/dev/sdb1");
  EXPECT_EQ(entries[1].mountPoint, "/mnt/b");
  EXPECT_EQ(entries[1].fsType, "ext4");
  EXPECT_EQ(entries[2].root, "/sub dir");
  // The escapes are a backslash and three octal digits: \040 is a blank, \011 a tab and \134 the
  // backslash itself.
  EXPECT_EQ(entries[2].mountPoint, "/media/My Stick\tx\\y");
  EXPECT_EQ(entries[2].fsType, "exfat");
  // Just two digits follow the backslash, so there is nothing to decode and the characters stay.
  EXPECT_EQ(entries[3].mountPoint, "/mnt/e\\04");
}

TEST(ParseMountInfo, TheRealTableParses) {
  // An earlier test may have left a false root behind.
  SetSystemRoot("");
  const auto entries = ReadMountTable();
  ASSERT_FALSE(entries.empty());
  EXPECT_TRUE(
      std::any_of(entries.begin(), entries.end(), [](const MountEntry& e) { return e.mountPoint == "/"; }));
}

class VolumesTest : public ::testing::Test {
 protected:
  // Must stand before m_volumes: members are built in the order they are declared, and the
  // fixture's folder is made from this path. On the way out the fixture goes first, then the
  // folder under it.
  TempFolder m_tmp;
  FixtureVolumes m_volumes{m_tmp / "fixture"};
};

TEST_F(VolumesTest, RemovableVolumesInTableOrder) {
  const std::string first = m_volumes.AddStick("sdc", "FIRST");
  m_volumes.AddStick("sdd", "DISK", "ext4", /*removable=*/false);    // a fixed USB disk
  const std::string whole = m_volumes.AddWholeDisk("sde", "WHOLE");  // no partition table
  m_volumes.AddOptical("sr0", "CDROM");                              // removable, but a disc drive
  // A folder of the first stick mounted again elsewhere is no volume of its own.
  m_volumes.AddMount(m_volumes.PartitionNumber("sdc"), "/Kestrum", "BIND");
  const std::string second = m_volumes.AddStick("sdb", "SECOND", "exfat");

  const auto volumes = ListRemovableVolumes();
  // The stick sdb was added last and comes last: the order is that of the mount table, not of the
  // device names.
  EXPECT_EQ(MountPoints(volumes), (std::vector<std::string>{first, whole, second}));
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[0].device, "/dev/sdc1");
  EXPECT_EQ(volumes[0].disk, "/dev/sdc");
  EXPECT_EQ(volumes[0].fsType, "vfat");
  // Without a partition table the volume is the disk itself, so both fields name it. For a
  // partition they differ, as with /dev/sdc1 on /dev/sdc above.
  EXPECT_EQ(volumes[1].device, "/dev/sde");
  EXPECT_EQ(volumes[1].disk, "/dev/sde");
  EXPECT_EQ(volumes[2].fsType, "exfat");

  EXPECT_TRUE(FindRemovableVolume(second + "/").has_value()) << "a trailing slash names the same point";
  EXPECT_FALSE(FindRemovableVolume("/").has_value());
  EXPECT_FALSE(FindRemovableVolume(second + "/Kestrum").has_value())
      << "a folder on a stick is no mount point";

  m_volumes.Remove(first);
  // The table is read again on each call, so the removed stick is gone at once and the other two
  // keep their order.
  EXPECT_EQ(MountPoints(ListRemovableVolumes()), (std::vector<std::string>{whole, second}));
}

TEST_F(VolumesTest, MountOverAStickHidesIt) {
  const std::string stick = m_volumes.AddStick("sdb", "STICK");
  ASSERT_EQ(ListRemovableVolumes().size(), 1u);
  // Something else mounted on the same folder: the stick is no longer reachable there.
  m_volumes.AddMount("0:40", "/", "STICK", "tmpfs", "tmpfs");
  EXPECT_TRUE(ListRemovableVolumes().empty());
  // The path still lies below a mount point, whatever is mounted there now. The root is looked up
  // by mount points alone and does not ask for a removable volume.
  EXPECT_EQ(VolumeRootOf(stick + "/Kestrum/x.ddd"), stick);
}

TEST_F(VolumesTest, VolumeRootIsTheLongestMountAbove) {
  const std::string stick = m_volumes.AddStick("sdb", "STICK");
  EXPECT_EQ(VolumeRootOf(stick), stick);
  EXPECT_EQ(VolumeRootOf(stick + "/a/b"), stick);
  // The stick's path is a prefix of this text, but the next character is no slash, so the search
  // goes on up to "/".
  EXPECT_EQ(VolumeRootOf(stick + "X/a"), "/") << "a longer name is no folder below";
  EXPECT_EQ(VolumeRootOf("/etc/passwd"), "/");
  EXPECT_EQ(VolumeRootOf("relative/path"), "");
  EXPECT_EQ(VolumeRootOf(""), "");
}

TEST_F(VolumesTest, LabelsFromUdev) {
  // The last argument gives the stick a label record. The second stick gets none, which makes it
  // the empty case below.
  m_volumes.AddStick("sdb", "A", "vfat", true, "KESTRUM");
  const std::string plain = m_volumes.AddStick("sdc", "B");
  auto volumes = ListRemovableVolumes();
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(ReadVolumeLabel(volumes[0]), "KESTRUM");
  EXPECT_EQ(ReadVolumeLabel(volumes[1]), "") << "no record: no label (and no blkid on a fake root)";
  // The encoded form wins and keeps its blanks.
  std::ofstream(m_volumes.Root() + "/run/udev/data/b" + volumes[1].majorMinor)
      << "E:ID_FS_LABEL=FLEET_OFFICE\nE:ID_FS_LABEL_ENC=Fleet\\x20Office\n";
  // In the plain form the blank has become an underscore. The encoded one writes it as \x20, which
  // is decoded here, so "Fleet Office" can only come from the encoded line.
  EXPECT_EQ(ReadVolumeLabel(volumes[1]), "Fleet Office");
  // The device number becomes part of the record's file name, so a text that is no such number
  // must yield no label.
  Volume odd = volumes[1];
  odd.majorMinor = "../../etc";  // no record file of that name is ever opened
  EXPECT_EQ(ReadVolumeLabel(odd), "");
}

TEST_F(VolumesTest, OpenFilesFromProcessLinks) {
  const std::string stick = m_volumes.AddStick("sdb", "STICK");
  const std::string other = m_volumes.AddStick("sdc", "STICKS");
  EXPECT_FALSE(HasOpenFiles(stick));
  // The other stick ends in STICKS, so a plain prefix test would count its file for STICK. The
  // match has to end at a slash or at the end of the path.
  m_volumes.HoldOpen(4242, 7, other + "/file.ddd");  // a name that only begins like the stick's
  EXPECT_FALSE(HasOpenFiles(stick));
  m_volumes.HoldOpen(4242, 8, stick + "/Kestrum/Transfers/a.ddd");
  EXPECT_TRUE(HasOpenFiles(stick));
  EXPECT_TRUE(HasOpenFiles(stick + "/"));
  fs::remove(fs::path(m_volumes.Root()) / "proc/4242/fd/8");
  // Descriptor 7 of the same process is still open on the other stick, so the process alone does
  // not make the stick busy.
  EXPECT_FALSE(HasOpenFiles(stick));
  m_volumes.HoldOpen(5000, -1, stick);  // a shell whose working folder is the stick
  EXPECT_TRUE(HasOpenFiles(stick));
}

TEST(OpenFiles, RealProcessTable) {
  SetSystemRoot("");
  TempFolder tmp;
  const std::string stick = tmp.MakeFolder("stick");
  EXPECT_FALSE(HasOpenFiles(stick));
  // The file is created by this call, and the open descriptor is what the search has to find
  // through the process table.
  const int fd = ::open((stick + "/open.ddd").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(HasOpenFiles(stick)) << "this very process holds a file open there";
  ::close(fd);
  EXPECT_FALSE(HasOpenFiles(stick));
  EXPECT_FALSE(HasOpenFiles("relative"));
}

// Replaces PATH as a whole with one folder inside the test's temporary folder. A tool exists for
// these tests once a StubProgram is put there, and is gone again when its file is removed.
class VolumeToolsTest : public VolumesTest {
 protected:
  void SetUp() override { fs::create_directories(m_bin); }
  std::string m_bin = m_tmp / "bin";
  // Only the stand-ins: a real udisksctl of the machine must not be found.
  ScopedEnv m_path{"PATH", m_bin};
};

TEST_F(VolumeToolsTest, EjectThroughUdisks) {
  m_volumes.AddStick("sdb", "STICK");
  const auto volume = ListRemovableVolumes().at(0);
  StubProgram udisks(m_bin, "udisksctl");
  StubProgram umount(m_bin, "umount");
  EXPECT_EQ(Eject(volume), EjectResult::Ejected);
  // The order matters: the partition sdb1 is unmounted first, and then the whole disk sdb is
  // powered off, not the partition.
  EXPECT_EQ(udisks.Runs(), (std::vector<std::vector<std::string>>{
                               {"unmount", "--block-device", "/dev/sdb1", "--no-user-interaction"},
                               {"power-off", "--block-device", "/dev/sdb", "--no-user-interaction"}}));
  EXPECT_TRUE(umount.Runs().empty()) << "umount only without udisksctl";

  // One exit code for each run in turn: the unmount succeeds and the power-off fails. The volume
  // is still free to be pulled out, so the result is Unmounted and not a failure.
  udisks.SetExitCodes({0, 1});  // unmounted, but the disk cannot be powered off
  EXPECT_EQ(Eject(volume), EjectResult::Unmounted);
  udisks.SetExitCodes({1});  // busy: nothing more is tried
  const auto before = udisks.Runs().size();
  EXPECT_EQ(Eject(volume), EjectResult::NotUnmounted);
  // Exactly one run more: after a failed unmount the power-off must not be tried on a disk in use.
  EXPECT_EQ(udisks.Runs().size(), before + 1);
}

TEST_F(VolumeToolsTest, EjectThroughUmountWithoutUdisks) {
  const std::string stick = m_volumes.AddStick("sdb", "My Stick");
  const auto volume = ListRemovableVolumes().at(0);
  StubProgram umount(m_bin, "umount");
  // Without udisksctl nothing powers the disk off, so Unmounted is the best result this way can
  // give.
  EXPECT_EQ(Eject(volume), EjectResult::Unmounted);
  // umount is given the mount point, where udisksctl was given the device.
  EXPECT_EQ(umount.Runs(), (std::vector<std::vector<std::string>>{{stick}})) << "one argument, blank and all";
  umount.SetExitCode(32);
  EXPECT_EQ(Eject(volume), EjectResult::NotUnmounted);
  fs::remove(umount.Path());
  EXPECT_EQ(Eject(volume), EjectResult::NotUnmounted) << "no tool at all";
  Volume root = volume;
  root.mountPoint = "/";
  EXPECT_EQ(Eject(root), EjectResult::NotUnmounted);
}

TEST_F(VolumeToolsTest, LabelToolByFileSystem) {
  m_volumes.AddStick("sdb", "FAT");
  m_volumes.AddStick("sdc", "EXT", "ext4");
  m_volumes.AddStick("sdd", "ODD", "btrfs");
  const auto volumes = ListRemovableVolumes();
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(WriteVolumeLabel(volumes[0], "Kestrum"), ToolResult::Unsupported) << "no fatlabel installed";
  StubProgram fatlabel(m_bin, "fatlabel");
  StubProgram e2label(m_bin, "e2label", 1);
  EXPECT_EQ(WriteVolumeLabel(volumes[0], "Kestrum"), ToolResult::Done);
  EXPECT_EQ(fatlabel.Runs(), (std::vector<std::vector<std::string>>{{"/dev/sdb1", "Kestrum"}}));
  EXPECT_EQ(WriteVolumeLabel(volumes[1], "Kestrum"), ToolResult::Failed);
  EXPECT_EQ(WriteVolumeLabel(volumes[2], "Kestrum"), ToolResult::Unsupported);
  // Labels a tool could take for an option, or that hold control characters, run nothing.
  for (const std::string& bad : std::vector<std::string>{"", "-a", "a\nb", std::string("a\0b", 3)})
    EXPECT_EQ(WriteVolumeLabel(volumes[0], bad), ToolResult::Failed);
  // The one run is that of the good label. The four bad ones were turned down before the tool was
  // started.
  EXPECT_EQ(fatlabel.Runs().size(), 1u);

  // The label tools live in sbin, which a user's PATH does not name: they
  // are found there by their full path (under the system root).
  fs::remove(e2label.Path());
  const std::string sbin = m_volumes.Root() + "/usr/sbin";
  fs::create_directories(sbin);
  StubProgram systemE2label(sbin, "e2label");
  EXPECT_EQ(FindSystemTool("e2label"), sbin + "/e2label");
  EXPECT_EQ(WriteVolumeLabel(volumes[1], "Kestrum"), ToolResult::Done);
  EXPECT_EQ(systemE2label.Runs(), (std::vector<std::vector<std::string>>{{"/dev/sdc1", "Kestrum"}}));
  // The three answers of the lookup: the bare name for a tool on PATH, the full path for one in
  // sbin, and an empty string for one found in neither.
  EXPECT_EQ(FindSystemTool("fatlabel"), "fatlabel") << "on PATH: by its name";
  EXPECT_EQ(FindSystemTool("ntfslabel"), "");
}

TEST(IsOnPath, FindsExecutablesOnly) {
  TempFolder tmp;
  const std::string bin = tmp.MakeFolder("bin");
  StubProgram tool(bin, "tool");
  tmp.WriteFile("bin/plain", "not executable");
  // Three entries: a folder that does not exist, an empty one and the real one. The search has to
  // get past the first two to find the tool.
  ScopedEnv path("PATH", "/nonexistent::" + bin);
  EXPECT_TRUE(IsOnPath("tool"));
  EXPECT_FALSE(IsOnPath("plain"));
  EXPECT_FALSE(IsOnPath("missing"));
  EXPECT_FALSE(IsOnPath("bin/tool")) << "names only, no paths";
  EXPECT_FALSE(IsOnPath(""));
}

TEST_F(VolumesTest, WatcherReportsEachNewStickOnce) {
  const std::string present = m_volumes.AddStick("sdb", "PRESENT");
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> arrived;
  // Declared after the mutex, the condition and the list, so it is destroyed before the things its
  // callback uses.
  MountWatcher watcher;
  ASSERT_TRUE(watcher.Start(
      [&](const std::string& point) {
        std::lock_guard lock(mutex);
        arrived.push_back(point);
        changed.notify_all();
      },
      std::chrono::milliseconds(20)));
  // A second start is refused while the first runs, and the first callback stays in use, as the
  // arrivals below show.
  EXPECT_FALSE(watcher.Start([](const std::string&) {})) << "one thread";
  const auto waitFor = [&](std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived.size() >= n; });
  };

  const std::string stick = m_volumes.AddStick("sdc", "NEW");
  // Waited for before the stick is removed: a mount that came and went between two looks at the
  // table might not be seen at all.
  ASSERT_TRUE(waitFor(1));
  m_volumes.AddStick("sdd", "FIXED", "ext4", false);  // not removable: never reported
  m_volumes.Remove(stick);
  // The same partition on another folder is a new arrival, so it is the mount that counts and not
  // the device. The fixed disk was added before it, so a wrong report of that disk would show up
  // in the final list.
  const std::string again = m_volumes.AddMount(m_volumes.PartitionNumber("sdc"), "/", "AGAIN");
  ASSERT_TRUE(waitFor(2));
  watcher.Stop();
  EXPECT_FALSE(watcher.IsRunning());
  std::lock_guard lock(mutex);
  EXPECT_EQ(arrived, (std::vector<std::string>{stick, again})) << "the stick present at the start is not new";
  (void)present;
}

TEST(MountWatcher, StopsAtOnceOnTheRealTable) {
  SetSystemRoot("");
  MountWatcher watcher;
  ASSERT_TRUE(watcher.Start([](const std::string&) {}, std::chrono::hours(1)));
  watcher.Stop();  // the wake-up ends the wait, not the hour
  EXPECT_FALSE(watcher.IsRunning());
  // Stopping a watcher that has already stopped must do no harm.
  watcher.Stop();
}
