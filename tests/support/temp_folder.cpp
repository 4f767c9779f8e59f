/*
 * Gives tests a temporary folder, read-only folders and scoped environment variables, each undone
 * afterwards. TempFolder's destructor relies on MakeWritable to unlock what MakeReadOnly locked,
 * so a test may leave folders read-only.
 */
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool SetImmutable(const std::string& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Changes one bit of the flags just read, so the folder's other attributes survive.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

TempFolder::TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrum-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Entries can't be deleted from a locked folder, so unlocking comes before remove_all. Symlinks
  // are passed over because is_directory follows them and would change folders outside.
  for (auto it = fs::recursive_directory_iterator(m_path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_symlink(ec) && it->is_directory(ec)) MakeWritable(it->path().string());
  MakeWritable(m_path);
  fs::remove_all(m_path, ec);
}

std::string TempFolder::WriteFile(const std::string& name, const std::string& content) const {
  const std::string path = m_path + "/" + name;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string TempFolder::MakeFolder(const std::string& name) const {
  const std::string path = m_path + "/" + name;
  fs::create_directories(path);
  return path;
}

// Permissions go first, since an immutable folder refuses chmod.
bool MakeReadOnly(const std::string& folder) {
  if (::chmod(folder.c_str(), 0555) != 0) return false;
  if (::geteuid() != 0) return true;
  return SetImmutable(folder, true);
}

void MakeWritable(const std::string& folder) {
  // The attribute must go before chmod can work.
  if (::geteuid() == 0) SetImmutable(folder, false);
  ::chmod(folder.c_str(), 0755);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : m_name(name) {
  // Copied before setenv, which may invalidate the pointer; m_had tells an empty old value from
  // none.
  if (const char* old = std::getenv(name.c_str())) {
    m_had = true;
    m_old = old;
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (m_had)
    ::setenv(m_name.c_str(), m_old.c_str(), 1);
  else
    ::unsetenv(m_name.c_str());
}
