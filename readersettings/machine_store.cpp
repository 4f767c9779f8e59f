#include "readersettings/machine_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zorvane {

std::string MachineFilePath() {
  const char* env = std::getenv("ZORVANE_MACHINE_FILE");
  if (env && *env) return env;
  return "/etc/zorvane/machine.ini";
}

bool MachineFile::WriteMachineDword(const std::string& key, const std::string& name, std::uint32_t value) {
  errno = 0;
  return Noted(m_hive.WriteDword(key, name, value));
}

bool MachineFile::DeleteMachineValue(const std::string& key, const std::string& name) {
  errno = 0;
  return Noted(m_hive.DeleteValue(key, name));
}

bool MachineFile::Noted(bool ok) {
  // The last failure's reason; a success after it does not make it untrue.
  if (!ok) m_nError = errno;
  return ok;
}

std::string MachineFile::FailureText() const {
  if (m_nError == 0) return File();  // no reason given (a key the file cannot hold)
  return File() + ": " + std::strerror(m_nError);
}

}  // namespace zorvane
