// The Zorvane program itself in silent mode: it must run with no display at
// all and leave its exit code and the values in the machine file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "readersettings/command_line.h"
#include "readersettings/fakes.h"
#include "support/ui/wx_test_env.h"

extern char** environ;

using namespace zorvane;
using namespace zorvane::testing;

namespace {

const std::string kProgram = std::string(KESTRUM_BINARY_DIR) + "/readersettings/Zorvane";

// The program's environment: this one's, DISPLAY removed unless kept, the
// machine file set and folder put first on PATH when given.
std::vector<std::string> ProgramEnvironment(const std::string& machineFile, bool keepDisplay,
                                            const std::string& pathFirst = {}) {
  std::vector<std::string> env;
  std::string path = "/usr/bin:/bin";
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("PATH=", 0) == 0) {
      path = v.substr(5);
      continue;
    }
    if ((!keepDisplay && (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0)) ||
        v.rfind("ZORVANE_MACHINE_FILE=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("PATH=" + (pathFirst.empty() ? path : pathFirst + ":" + path));
  env.push_back("ZORVANE_MACHINE_FILE=" + machineFile);
  return env;
}

// Starts the program; its stdout and stderr go to the files when given.
pid_t Start(const std::vector<std::string>& args, std::vector<std::string> env,
            const std::string& outFile = {}, const std::string& errFile = {}) {
  std::vector<std::string> argv{kProgram};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp, envp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!outFile.empty())
    ::posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!errFile.empty())
    ::posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argp.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The exit code, or -1 when it did not exit normally.
int Wait(pid_t pid) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs the program with the arguments, DISPLAY removed and the machine file
// set; the exit code, or -1 when it did not exit normally.
int RunSilently(const std::vector<std::string>& args, const std::string& machineFile,
                const std::string& outFile = {}, const std::string& errFile = {}) {
  return Wait(Start(args, ProgramEnvironment(machineFile, false), outFile, errFile));
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ZorvaneProgram, SilentModeNeedsNoDisplay) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "Zorvane is not built: " << kProgram;
  TempDir dir("program");
  const std::string file = (dir.Path() / "etc" / "zorvane" / "machine.ini").string();
  EXPECT_EQ(RunSilently({"/p", "off", "/o", "250ms"}, file), 0);
  MachineFile machine(file);
  EXPECT_EQ(machine.ReadMachineDword(kScPnPKey, kScPnPValue), 0u);
  EXPECT_EQ(machine.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), 250u);

  EXPECT_EQ(RunSilently({"/p", "ON"}, file), 2);
  EXPECT_EQ(RunSilently({"/o", "4294967296"}, file), 2);
  EXPECT_EQ(machine.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), 250u)
      << "a refused value changes nothing";
  EXPECT_EQ(RunSilently({"-o", "off"}, file), 0);
  EXPECT_EQ(machine.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), std::nullopt);

  // A machine file that cannot be written: the failure shows in the exit
  // code, and stderr names the file and the system's reason.
  std::filesystem::create_directories(dir.Path() / "blocked");
  std::ofstream(dir.Path() / "blocked" / "file") << "x";
  const std::string blocked = (dir.Path() / "blocked" / "file" / "machine.ini").string();
  const std::string err = (dir.Path() / "err").string();
  EXPECT_EQ(RunSilently({"/p", "on"}, blocked, {}, err), 1);
  EXPECT_EQ(ReadAll(err), "Zorvane: could not store EnableScPnP in " + blocked + ": Not a directory\n");
}

// Without parameters the settings window would open: where no display can
// be opened the program says so in one line and ends with status 3, the
// toolkit's own complaint held back; with parameters it needs none.
TEST(ZorvaneProgram, WithoutADisplayTheSettingsWindowIsSaidNotToOpen) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "Zorvane is not built: " << kProgram;
  TempDir dir("nodisplay");
  const std::string file = (dir.Path() / "machine.ini").string();
  const std::string err = (dir.Path() / "err").string();
  EXPECT_EQ(RunSilently({}, file, {}, err), kExitNoDisplay);
  EXPECT_EQ(ReadAll(err), NoDisplayText(nullptr, nullptr) + "\n");
  std::vector<std::string> env = ProgramEnvironment(file, false);
  env.push_back("DISPLAY=:4711");
  EXPECT_EQ(Wait(Start({}, env, {}, err)), kExitNoDisplay);
  EXPECT_EQ(ReadAll(err), NoDisplayText(":4711", nullptr) + "\n");
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing was written";
}

TEST(ZorvaneProgram, ExitCodesAndWhatTheyPrint) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "Zorvane is not built: " << kProgram;
  TempDir dir("codes");
  const std::string file = (dir.Path() / "machine.ini").string();
  const std::string out = (dir.Path() / "out").string(), err = (dir.Path() / "err").string();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    bool usageOnStdout, usageOnStderr, writes;
    std::string says;  // the first line on stderr ("" for none)
  } cases[] = {
      {{"--help"}, 0, true, false, false, ""},
      {{"-h"}, 0, true, false, false, ""},
      {{"/?"}, 0, true, false, false, ""},
      {{"/x", "on"}, 2, false, true, false, "Zorvane: unknown switch \"/x\""},
      {{"--pnp", "on"}, 2, false, true, false, "Zorvane: unknown switch \"--pnp\""},
      {{"/p", "on", "/x"}, 2, false, true, false, "Zorvane: unknown switch \"/x\""},
      {{"on"}, 2, false, true, false, "Zorvane: \"on\" follows no switch"},
      // A value not understood: what it was, and nothing written.
      {{"/p", "ON"},
       2,
       false,
       true,
       false,
       "Zorvane: \"ON\" is not a value of /p: on or off (in small letters)"},
      {{"/p"}, 2, false, true, false, "Zorvane: /p needs a value: on or off"},
      {{"/o", "x"},
       2,
       false,
       true,
       false,
       "Zorvane: \"x\" is not a value of /o: off or a number of milliseconds"},
      {{"/o", "99999999999"},
       2,
       false,
       true,
       false,
       "Zorvane: \"99999999999\" is more milliseconds than /o can keep: at most 4294967295"},
      {{"/o", "250", "/p", "ON"},
       2,
       false,
       true,
       false,
       "Zorvane: \"ON\" is not a value of /p: on or off (in small letters)"},
      {{"/p", "on"}, 0, false, false, true, ""},
      {{"/o", "250ms"}, 0, false, false, true, ""},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    std::filesystem::remove(file);
    EXPECT_EQ(RunSilently(c.args, file, out, err), c.exitCode);
    EXPECT_EQ(ReadAll(out).find("Usage: Zorvane") != std::string::npos, c.usageOnStdout) << ReadAll(out);
    EXPECT_EQ(ReadAll(err).find("Usage: Zorvane") != std::string::npos, c.usageOnStderr) << ReadAll(err);
    const std::string errText = ReadAll(err);
    EXPECT_EQ(errText.substr(0, errText.find('\n')), c.says) << errText;
    EXPECT_EQ(std::filesystem::exists(file), c.writes) << "the machine file is written only when applied";
  }
  // The help says what the codes mean.
  ASSERT_EQ(RunSilently({"--help"}, file, out, err), 0);
  EXPECT_NE(ReadAll(out).find("1 a value could not be stored, 2 a switch or value not\nunderstood"),
            std::string::npos)
      << ReadAll(out);
}

// Lines of a program's output.
std::vector<std::string> OutputLines(const std::vector<std::string>& argv) {
  std::vector<std::string> lines;
  std::istringstream in(platform::process::RunProgram(argv, std::chrono::seconds(10)).output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The first visible window of the process with the title, waited for.
std::string WaitForWindow(pid_t pid, const std::string& title) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    const auto found = OutputLines(
        {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", title});
    if (!found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return {};
}

void Keys(const std::string& window, const std::vector<std::string>& keys) {
  platform::process::RunProgram({"xdotool", "windowfocus", "--sync", window}, std::chrono::seconds(10));
  for (const auto& k : keys) {
    platform::process::RunProgram({"xdotool", "key", "--clearmodifiers", k}, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

// The whole sheet as a user drives it: the contactless page, its box ticked,
// OK, and in the dialog that follows a click where a first choice would
// stand, then its OK. The
// values land in the machine file and nothing asks for a reboot: stand-ins
// for systemctl, reboot and shutdown on PATH record any call.
TEST(ZorvaneProgram, ConfirmingChangesRebootsNothing) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "Zorvane is not built: " << kProgram;
  if (!std::getenv("DISPLAY")) GTEST_FAIL() << "no display: run under Xvfb";
  TempDir dir("noreboot");
  const auto bin = dir.Path() / "bin";
  const auto log = dir.Path() / "calls.log";
  std::filesystem::create_directories(bin);
  for (const char* name : {"systemctl", "reboot", "shutdown", "loginctl"}) {
    std::ofstream(bin / name) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << log.string() << "'\n";
    std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  }
  // A display of its own: windows of other tests running meanwhile would
  // take the keyboard (there is no window manager to keep it).
  kestrum::testing::PrivateDisplay display;
  ASSERT_TRUE(display.Start()) << "no Xvfb";
  const std::string file = (dir.Path() / "machine.ini").string();
  const pid_t pid = Start({}, ProgramEnvironment(file, true, bin.string()));
  ASSERT_GT(pid, 0);
  const std::string sheet = WaitForWindow(pid, "^Zorvane$");
  ASSERT_FALSE(sheet.empty()) << "the sheet did not appear";
  // To the third tab, then Tab to its box, Space ticks it, Alt+O is OK.
  Keys(sheet, {"ctrl+Next", "ctrl+Next", "Tab", "space", "alt+o"});
  const std::string confirm = WaitForWindow(pid, "^Zorvane - ");
  EXPECT_FALSE(confirm.empty()) << "no confirmation after a change";
  if (!confirm.empty()) {
    // A click at the left under the dialog's text, where a first choice
    // would stand (were a restart offered, it would be chosen), then OK.
    platform::process::RunProgram({"xdotool", "mousemove", "--window", confirm, "45", "113", "click", "1"},
                                  std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Keys(confirm, {"alt+o"});
  }

  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {
    done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (done == 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "the sheet did not close within 10 s";
  }
  MachineFile machine(file);
  EXPECT_EQ(machine.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), 0u) << "the change was saved";
  EXPECT_EQ(ReadAll(log), "") << "nothing may restart the machine";
}

// A click on the About page's picture opens the product page with the
// desktop's opener; where no browser takes it (xdg-open ends with 3), a box
// over the sheet says so, and the sheet stays.
TEST(ZorvaneProgram, TheProductPageThatNoBrowserTakesIsTold) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "Zorvane is not built: " << kProgram;
  if (!std::getenv("DISPLAY")) GTEST_FAIL() << "no display: run under Xvfb";
  TempDir dir("nobrowser");
  const auto bin = dir.Path() / "bin";
  const auto log = dir.Path() / "opened.log";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$*\" >> '" << log.string() << "'\nexit 3\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  kestrum::testing::PrivateDisplay display;
  ASSERT_TRUE(display.Start()) << "no Xvfb";
  const pid_t pid = Start({}, ProgramEnvironment((dir.Path() / "machine.ini").string(), true, bin.string()));
  ASSERT_GT(pid, 0);
  const std::string sheet = WaitForWindow(pid, "^Zorvane$");
  ASSERT_FALSE(sheet.empty()) << "the sheet did not appear";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  platform::process::RunProgram({"xdotool", "mousemove", "--window", sheet, "200", "120"},
                                std::chrono::seconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  platform::process::RunProgram({"xdotool", "click", "1"}, std::chrono::seconds(10));
  std::vector<std::string> windows;
  for (int i = 0; i < 100 && windows.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    windows = OutputLines(
        {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^Zorvane$"});
  }
  EXPECT_EQ(windows.size(), 2u) << "no box told that the page did not open";
  const std::string opened = ReadAll(log);
  EXPECT_EQ(opened.rfind("http", 0), 0u) << "the opener got: " << opened;
  ::kill(pid, SIGTERM);
  Wait(pid);
}

}  // namespace
