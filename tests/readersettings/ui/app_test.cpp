// The Zorvane program itself in silent mode: it must run with no display at
// all and leave its exit code and the values in the machine file.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "readersettings/fakes.h"

extern char** environ;

using namespace zorvane;
using namespace zorvane::testing;

namespace {

const std::string kProgram = std::string(KESTRUM_BINARY_DIR) + "/readersettings/Zorvane";

// Runs the program with the arguments, DISPLAY removed and the machine file
// set; the exit code, or -1 when it did not exit normally.
int RunSilently(const std::vector<std::string>& args, const std::string& machineFile) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        v.rfind("ZORVANE_MACHINE_FILE=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("ZORVANE_MACHINE_FILE=" + machineFile);
  std::vector<std::string> argv{kProgram};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp, envp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argp.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ZorvaneProgram, SilentModeNeedsNoDisplay) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "Zorvane is not built: " << kProgram;
  TempDir dir("program");
  const std::string file = (dir.Path() / "etc" / "zorvane" / "machine.ini").string();
  EXPECT_EQ(RunSilently({"/p", "off", "/o", "250ms"}, file), 0);
  MachineFile machine(file);
  EXPECT_EQ(machine.ReadMachineDword(kScPnPKey, kScPnPValue), 0u);
  EXPECT_EQ(machine.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), 250u);

  EXPECT_EQ(RunSilently({"/p", "ON"}, file), 1);
  EXPECT_EQ(RunSilently({"/o", "4294967296"}, file), 1);
  EXPECT_EQ(machine.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), 250u)
      << "a refused value changes nothing";
  EXPECT_EQ(RunSilently({"-o", "off"}, file), 0);
  EXPECT_EQ(machine.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), std::nullopt);

  // A machine file that cannot be written: the failure shows in the exit code.
  std::filesystem::create_directories(dir.Path() / "blocked");
  std::ofstream(dir.Path() / "blocked" / "file") << "x";
  EXPECT_EQ(RunSilently({"/p", "on"}, (dir.Path() / "blocked" / "file" / "machine.ini").string()), 1);
}

}  // namespace
