// Removable volumes from the mount table and sysfs, their labels, open files
// and eject, and the watch for new ones.

#include "platform/volumes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/ports.h"
#include "platform/process.h"
#include "platform/udev.h"

namespace fs = std::filesystem;

namespace platform::volumes {
namespace {

// Guards g_root, because SetSystemRoot may run while the watcher's thread is reading the root.
// Readers get a copy, so nobody keeps a reference past the lock.
std::mutex g_rootLock;
std::string g_root;

// The mount table never comes near this; a fake one might.
constexpr std::size_t kMaxTableBytes = 4u << 20;

// A file that cannot be opened gives the same empty string as an empty one, so callers treat a
// missing attribute and a blank one alike.
std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\n')) line.pop_back();
  return line;
}

// Mount points and roots are written with \NNN (octal) for blanks, tabs,
// line ends and backslashes.
std::string DecodeOctal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The first digit stops at 3 so that the value fits one byte (\377 is 255). For example \040
    // gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three such digits after it is
    // kept as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
        text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The pieces are views into line, valid only while the text behind it lives. Runs of blanks count
// as one separator, so no piece is empty.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) break;
    const std::size_t end = line.find(' ', at);
    out.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return out;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The removable block devices: "major:minor" of each removable disk and of
// its partitions, with the disk's and the device's kernel names.
struct RemovableDevice {
  std::string disk;
  std::string name;
};

// The disk itself is entered too, because a stick without a partition table is mounted straight
// from it. A removable sdb at 8:16 with one partition at 8:17 gives 8:16 -> {sdb, sdb} and 8:17 ->
// {sdb, sdb1}. An unreadable sys/block gives an empty map.
std::map<std::string, RemovableDevice> RemovableDevices(const std::string& root) {
  std::map<std::string, RemovableDevice> out;
  std::error_code ec;
  for (fs::directory_iterator it(root + "/sys/block", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path disk = it->path();
    const std::string name = disk.filename().string();
    if (FirstLine(disk / "removable") != "1") continue;
    // Optical drives are removable too, but they are no sticks (SCSI type 5 is a CD/DVD drive).
    if (FirstLine(disk / "device" / "type") == "5" || name.rfind("sr", 0) == 0) continue;
    const std::string dev = FirstLine(disk / "dev");
    if (!dev.empty()) out[dev] = {name, name};
    std::error_code sub;
    // The disk's folder also holds links and folders that are no partitions; only a real folder
    // with a "partition" file counts. This loop has its own error code, so a disk that vanishes
    // during the scan does not end the outer loop.
    for (fs::directory_iterator p(disk, sub), pend; !sub && p != pend; p.increment(sub)) {
      std::error_code e;
      if (!p->is_directory(e) || p->is_symlink(e) || !fs::exists(p->path() / "partition", e)) continue;
      const std::string partDev = FirstLine(p->path() / "dev");
      if (!partDev.empty()) out[partDev] = {name, p->path().filename().string()};
    }
  }
  return out;
}

bool IsBelow(const std::string& path, const std::string& folder) {
  // The general test below looks for a slash right after the folder's text, which would miss
  // "/media" under "/", so the root folder needs its own case.
  if (folder == "/") return !path.empty() && path[0] == '/';
  // The slash after the prefix keeps /media/stick2 from counting as below /media/stick.
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

bool AllDigits(const std::string& text) { return ports::IsDigitsOnly(text, false); }

}  // namespace

void SetSystemRoot(const std::string& root) {
  std::lock_guard lock(g_rootLock);
  g_root = root;
}

std::string SystemRoot() {
  std::lock_guard lock(g_rootLock);
  return g_root;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    const auto f = Fields(line);
    // Six fixed fields, the dash, the type and the source make nine, the least an entry can be
    // built from; the super-options are not used.
    if (f.size() < 9) continue;
    // The number of optional fields varies, so the dash is searched from field 6, the first place
    // it can stand. In "36 25 8:17 / /media/stick rw shared:1 - vfat /dev/sdb1 rw" it is f[7],
    // which makes f[8] the type and f[9] the source.
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 2 >= f.size()) continue;
    MountEntry e;
    e.majorMinor = std::string(f[2]);
    e.root = DecodeOctal(f[3]);
    e.mountPoint = DecodeOctal(f[4]);
    e.fsType = std::string(f[dash + 1]);
    e.source = DecodeOctal(f[dash + 2]);
    if (e.mountPoint.empty() || e.mountPoint[0] != '/') continue;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<MountEntry> ReadMountTable() {
  std::ifstream in(SystemRoot() + "/proc/self/mountinfo", std::ios::binary);
  std::string text;
  char buffer[8192];
  // Files under /proc report no useful size, so the table is read piece by piece to its end. The
  // cap is tested before each piece, so the text can pass it by less than one buffer.
  while (in && text.size() < kMaxTableBytes) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return ParseMountInfo(text);
}

std::vector<Volume> ListRemovableVolumes() {
  const std::string root = SystemRoot();
  const auto devices = RemovableDevices(root);
  std::vector<Volume> out;
  for (const MountEntry& e : ReadMountTable()) {
    const std::string point = WithoutTrailingSlash(e.mountPoint);
    // A later mount over the same point hides what was mounted there.
    std::erase_if(out, [&](const Volume& v) { return v.mountPoint == point; });
    // Another root means that only part of the file system shows here, such as a bind mount of one
    // folder. The test must come after the erase, because such a mount hides what was at its point
    // just the same.
    if (e.root != "/") continue;
    const auto it = devices.find(e.majorMinor);
    if (it == devices.end()) continue;
    Volume v;
    v.mountPoint = point;
    v.device = "/dev/" + it->second.name;
    v.disk = "/dev/" + it->second.disk;
    v.majorMinor = e.majorMinor;
    v.fsType = e.fsType;
    out.push_back(std::move(v));
  }
  return out;
}

std::optional<Volume> FindRemovableVolume(const std::string& mountPoint) {
  const std::string wanted = WithoutTrailingSlash(mountPoint);
  for (Volume& v : ListRemovableVolumes())
    if (v.mountPoint == wanted) return std::move(v);
  return std::nullopt;
}

std::string VolumeRootOf(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  std::string best;
  for (const MountEntry& e : ReadMountTable()) {
    const std::string point = WithoutTrailingSlash(e.mountPoint);
    // The longest mount point holding the path wins: with "/" and "/media/stick" mounted,
    // /media/stick/a.txt gives /media/stick. Only text is compared, so links and ".." in path are
    // not resolved.
    if (IsBelow(path, point) && point.size() >= best.size()) best = point;
  }
  return best;
}

std::string ReadVolumeLabel(const Volume& volume) {
  const std::string root = SystemRoot();
  const std::string record = udev::RecordFile(root, 'b', volume.majorMinor);
  if (!record.empty()) {
    const auto properties = udev::ReadProperties(record);
    // The encoded form comes first because udev replaces some characters in the plain ID_FS_LABEL,
    // while the encoded text can be turned back into the real label. A record with neither
    // property falls through to blkid.
    if (const auto it = properties.find("ID_FS_LABEL_ENC"); it != properties.end() && !it->second.empty())
      return udev::DecodeText(it->second);
    if (const auto it = properties.find("ID_FS_LABEL"); it != properties.end()) return it->second;
  }
  // Without udev's record the file system is asked itself; a fake system
  // root has no devices to ask.
  if (!root.empty() || volume.device.rfind("/dev/", 0) != 0) return {};
  struct stat st {};
  if (::stat(volume.device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  const auto r =
      process::RunProgram({"blkid", "-o", "value", "-s", "LABEL", volume.device}, std::chrono::seconds(5));
  if (!r.Succeeded()) return {};
  std::string label = r.output;
  while (!label.empty() && (label.back() == '\n' || label.back() == '\r')) label.pop_back();
  return label.substr(0, label.find('\n'));
}

ToolResult WriteVolumeLabel(const Volume& volume, const std::string& label) {
  // The label is passed as a bare argument, where a leading dash would be read as an option.
  if (label.empty() || label[0] == '-') return ToolResult::Failed;
  // The cast matters: where char is signed, the bytes of a UTF-8 label are negative and would be
  // refused as control characters.
  for (const char c : label)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return ToolResult::Failed;
  if (volume.device.rfind("/dev/", 0) != 0) return ToolResult::Failed;
  const std::string& type = volume.fsType;
  std::string tool;
  if (type == "vfat" || type == "msdos" || type == "fat")
    tool = "fatlabel";
  else if (type == "exfat")
    tool = "exfatlabel";
  else if (type == "ntfs" || type == "ntfs3")
    tool = "ntfslabel";
  else if (type == "ext2" || type == "ext3" || type == "ext4")
    tool = "e2label";
  // A file system without a known tool and a tool that is not installed both end as Unsupported;
  // Failed is left for refused input and for a tool that ran without success.
  const std::string program = tool.empty() ? std::string() : FindSystemTool(tool);
  if (program.empty()) return ToolResult::Unsupported;
  const auto r = process::RunProgram({program, volume.device, label}, std::chrono::seconds(20));
  return r.Succeeded() ? ToolResult::Done : ToolResult::Failed;
}

// Looks at the working folder and the open descriptors of each process under /proc. Links that
// cannot be read are passed over, so false means that no use was found, not that there is none.
bool HasOpenFiles(const std::string& mountPoint) {
  const std::string point = WithoutTrailingSlash(mountPoint);
  if (point.empty() || point[0] != '/') return false;
  std::error_code ec;
  for (fs::directory_iterator it(SystemRoot() + "/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (!AllDigits(it->path().filename().string())) continue;
    std::error_code e;
    const fs::path cwd = fs::read_symlink(it->path() / "cwd", e);
    if (!e && IsBelow(cwd.string(), point)) return true;
    std::error_code fe;
    for (fs::directory_iterator fd(it->path() / "fd", fe), fend; !fe && fd != fend; fd.increment(fe)) {
      std::error_code le;
      const fs::path target = fs::read_symlink(fd->path(), le);
      // Sockets and pipes read as texts like "socket:[123]"; without a leading slash they never
      // count as below the mount point.
      if (!le && IsBelow(target.string(), point)) return true;
    }
  }
  return false;
}

EjectResult Eject(const Volume& volume) {
  if (volume.mountPoint.empty() || volume.mountPoint[0] != '/' || volume.mountPoint == "/")
    return EjectResult::NotUnmounted;
  if (IsOnPath("udisksctl") && volume.device.rfind("/dev/", 0) == 0) {
    const auto unmount = process::RunProgram(
        {"udisksctl", "unmount", "--block-device", volume.device, "--no-user-interaction"},
        std::chrono::seconds(30));
    // A refusal by udisksctl, for instance because the volume is busy, is final: plain umount is
    // not tried after it.
    if (!unmount.Succeeded()) return EjectResult::NotUnmounted;
    const auto off = process::RunProgram(
        {"udisksctl", "power-off", "--block-device", volume.disk, "--no-user-interaction"},
        std::chrono::seconds(30));
    // The volume is already unmounted here, so a failed power-off still reports Unmounted.
    // Power-off acts on the whole disk, which is why it gets volume.disk and not the partition.
    return off.Succeeded() ? EjectResult::Ejected : EjectResult::Unmounted;
  }
  if (!IsOnPath("umount")) return EjectResult::NotUnmounted;
  const auto r = process::RunProgram({"umount", volume.mountPoint}, std::chrono::seconds(30));
  return r.Succeeded() ? EjectResult::Unmounted : EjectResult::NotUnmounted;
}

std::string FindSystemTool(const std::string& program) {
  // The bare name is enough here, since RunProgram searches PATH itself. Otherwise the full path
  // is returned, because file system tools often lie in sbin folders that an ordinary user's PATH
  // leaves out.
  if (IsOnPath(program)) return program;
  if (program.empty() || program.find('/') != std::string::npos) return {};
  for (const char* folder : {"/usr/sbin/", "/sbin/"}) {
    const std::string candidate = SystemRoot() + folder + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

bool IsOnPath(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return false;
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry in PATH traditionally means the current folder; it is passed over here.
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

// ---- arrivals ---------------------------------------------------------------------

namespace {
// The device number is part of the key, so a different stick mounted at the same point counts as
// new.
std::string KeyOf(const Volume& v) { return v.mountPoint + '\n' + v.majorMinor; }
}  // namespace

MountWatcher::~MountWatcher() { Stop(); }

bool MountWatcher::Start(ArrivalHandler handler, std::chrono::milliseconds rescan) {
  std::lock_guard lock(m_mutex);
  // A running watcher refuses a second Start; after Stop it can be started again.
  if (m_thread.joinable() || !handler) return false;
  m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wake < 0) return false;
  m_handler = std::move(handler);
  m_stop = false;
  if (rescan.count() <= 0) rescan = std::chrono::seconds(2);
  // What is there now is not new, however soon the thread first looks.
  std::set<std::string> known;
  for (const Volume& v : ListRemovableVolumes()) known.insert(KeyOf(v));
  try {
    m_thread = std::thread(&MountWatcher::Run, this, rescan, std::move(known));
  } catch (const std::system_error&) {
    ::close(m_wake);
    // With m_wake reset and m_thread still not joinable, a later Start can try again.
    m_wake = -1;
    return false;
  }
  return true;
}

void MountWatcher::Stop() {
  std::lock_guard lock(m_mutex);
  if (!m_thread.joinable()) return;
  // The flag is set before the write, so that the thread finds it when poll wakes. The handler
  // runs on the thread joined below and so must not call Stop, which would wait for itself.
  m_stop = true;
  const std::uint64_t one = 1;
  if (::write(m_wake, &one, sizeof one) < 0) {
    // The flag alone stops it at its next rescan.
  }
  m_thread.join();
  ::close(m_wake);
  // The descriptor and the handler are given up only after the join, because the thread uses both
  // until it ends.
  m_wake = -1;
  m_handler = nullptr;
}

void MountWatcher::Run(std::chrono::milliseconds rescan, std::set<std::string> known) {
  // The kernel marks the table's file with POLLPRI at every mount and
  // unmount; a fake table (a plain file) never does, the rescan covers it.
  const int table = ::open((SystemRoot() + "/proc/self/mountinfo").c_str(), O_RDONLY | O_CLOEXEC);
  while (!m_stop) {
    pollfd fds[2] = {{m_wake, POLLIN, 0}, {table, POLLPRI, 0}};
    // If the table could not be opened, only the wake descriptor is polled and the time-out alone
    // brings the next look.
    const int ready = ::poll(fds, table >= 0 ? 2 : 1, static_cast<int>(rescan.count()));
    if (m_stop) break;
    // A failing poll returns at once, so without this pause the loop would spin.
    if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(rescan);
    std::set<std::string> now;
    for (const Volume& v : ListRemovableVolumes()) {
      const std::string key = KeyOf(v);
      now.insert(key);
      if (!known.count(key) && !m_stop) m_handler(v.mountPoint);
    }
    // Replacing the set, not adding to it, drops volumes that are gone, so a stick that is removed
    // and later mounted again is announced again.
    known = std::move(now);
  }
  if (table >= 0) ::close(table);
}

}  // namespace platform::volumes
