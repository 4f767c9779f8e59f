#include "readersettings/machine_store.h"

#include <cstdlib>

namespace zorvane {

std::string MachineFilePath() {
  const char* env = std::getenv("ZORVANE_MACHINE_FILE");
  if (env && *env) return env;
  return "/etc/zorvane/machine.ini";
}

}  // namespace zorvane
