/*
 * Checks the command line from its parsing to what ends up in the machine file. Parse turns the
 * arguments into switches and plain parameters, RunSilentMode or ApplyCommandLine pairs them by
 * position and writes through a store, and the exit code and both output streams tell how it went.
 * RecordingStore keeps the order of writes and deletes, so a test can show that nothing was
 * touched, and FakeSystem says whether the machine is a 64-bit one. Stores work on files in a
 * temporary folder, so the real machine file stays out of it.
 */
#include "readersettings/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "readersettings/fakes.h"

using namespace zorvane;
using namespace zorvane::testing;

namespace {

CCustomCommandLineInfo Parse(const std::vector<std::string>& args) {
  // The program's own name takes the first place, as in a real argv. The pointers added after it
  // lead into args, which outlives the parsing.
  std::vector<const char*> argv{"Zorvane"};
  for (const auto& a : args) argv.push_back(a.c_str());
  CCustomCommandLineInfo info;
  info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  return info;
}

// Both ends are included: from 1 to 3 gives "1", "2" and "3".
std::vector<std::string> Numbers(int from, int to, const char* prefix = "") {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Ten /o switches with the values 1..10, then an eleventh switch (/p) whose
// value would be missing: were it kept, the run would end with exit code 2.
std::vector<std::string> ElevenSwitches() {
  // The switches stand together in front and the values follow, as the pairing goes by position:
  // the first /o takes 1, the tenth takes 10, and no value is left for /p.
  std::vector<std::string> args;
  for (int i = 0; i < 10; ++i) args.push_back("/o");
  args.push_back("/p");
  for (const auto& n : Numbers(1, 10)) args.push_back(n);
  return args;
}

// Ten writes to the same value, one after the other, because repeated switches are carried out in
// turn and not merged into the last one.
std::vector<std::string> TenPauseWrites() {
  std::vector<std::string> out;
  for (const auto& n : Numbers(1, 10)) out.push_back("write " + kPause + "=" + n);
  return out;
}

TEST(ZorvaneCommandLine, SilentModeCases) {
  struct Case {
    std::vector<std::string> args;
    // On a 64-bit system the plug and play policy is written to two keys, on a 32-bit one to the
    // native key alone. The pause has one key on both.
    bool is64;
    int exitCode;
    // Empty when nothing may be touched. In the rows with a valid switch next to a bad one this
    // shows that the whole line is checked before the first write: "/o 300 /p maybe" must not
    // store 300.
    std::vector<std::string> ops;  // writes and deletes, in order
    const char* why;
  } cases[] = {
      {{"/p", "off"},
       true,
       0,
       {"write " + kWow64 + "=0", "write " + kNative + "=0"},
       "64-bit: 32-bit view first"},
      {{"/p", "off"}, false, 0, {"write " + kNative + "=0"}, "32-bit: native key only"},
      {{"-pnp", "on"}, false, 0, {"write " + kNative + "=1"}, "'-' and a longer switch name"},
      {{"/plugandplay", "on"},
       true,
       0,
       {"write " + kWow64 + "=1", "write " + kNative + "=1"},
       "any word from p"},
      {{"/p", "ON"}, true, 2, {}, "values are case-sensitive"},
      {{"/p"}, false, 2, {}, "missing value"},
      {{"/p", ""}, false, 2, {}, "empty value"},
      {{"/P", "on"}, false, 2, {}, "/P is no known switch: usage, nothing applied"},
      {{"/o", "0"}, false, 0, {"delete " + kPause}, "0 deletes"},
      {{"/o", "off"}, false, 0, {"delete " + kPause}, "off deletes"},
      {{"/o", "250ms"}, false, 0, {"write " + kPause + "=250"}, "trailing characters ignored"},
      {{"/o", "+42"}, false, 0, {"write " + kPause + "=42"}, "a plus sign"},
      {{"/o", "x"}, false, 2, {}, "no number"},
      {{"/o", "Off"}, false, 2, {}, "off is case-sensitive"},
      {{"/o", "-5"}, false, 2, {}, "-5 reads as a switch, and no known one"},
      {{"/o", "4294967295"}, false, 0, {"write " + kPause + "=4294967295"}, "largest value that fits"},
      {{"/o", "4294967296"}, false, 2, {}, "one more overflows: not understood"},
      {{"/o", "99999999999999999999999"}, false, 2, {}, "far too large"},
      {{"/x", "on", "/p", "off"}, false, 2, {}, "an unknown switch: usage, nothing applied"},
      {{"/p", "off", "/x", "on"}, false, 2, {}, "nor what stands before it"},
      {{"--help"}, false, 0, {}, "the usage asked for"},
      {{"-h"}, false, 0, {}, "the usage asked for, short"},
      {{"/?", "/p", "off"}, false, 0, {}, "help wins: nothing applied"},
      {{"--pnp", "on"}, false, 2, {}, "a GNU-style long switch is not /p"},
      {{"/p", "maybe", "/o", "300"}, false, 2, {}, "a bad value: nothing applied"},
      {{"/o", "300", "/p", "maybe"}, false, 2, {}, "nor the switches before it"},
      {{"/p", "/o", "on", "500"},
       true,
       0,
       {"write " + kWow64 + "=1", "write " + kNative + "=1", "write " + kPause + "=500"},
       "i-th switch takes the i-th plain parameter"},
      {{"/p", "on", "/", "/o", "5"}, false, 2, {}, "a bare '/' is an unknown switch"},
      {{"on"}, false, 2, {}, "a lone plain parameter: a value with no switch"},
      {{"/p", "on", "off"}, false, 2, {}, "one value too many"},
      {ElevenSwitches(), false, 0, TenPauseWrites(), "the eleventh switch is ignored"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    SCOPED_TRACE(label + "(" + c.why + ")");
    TempDir dir("cmdline");
    // A new folder and store for each row, so the recorded operations are those of this row alone.
    RecordingStore store((dir.Path() / "machine.ini").string());
    FakeSystem system(c.is64);
    const auto info = Parse(c.args);
    // Holds for bad lines and for help as well: any argument means the silent mode, even one that
    // is not understood.
    EXPECT_TRUE(info.m_bHasParameters);
    std::ostringstream out, err;
    EXPECT_EQ(RunSilentMode(info, store, system, out, err), c.exitCode);
    EXPECT_EQ(store.m_ops, c.ops);
    if (c.exitCode == kExitUsage) {
      EXPECT_NE(err.str().find("Usage: Zorvane"), std::string::npos) << "the usage line on stderr";
    }
    // Output must be empty unless the run ended with 0 and help was asked for. "--help" makes the
    // right side false, so there has to be text; "/p off" makes it true, so there must be none.
    EXPECT_EQ(out.str().empty(), c.exitCode != 0 || !info.m_bHelp) << "the usage on stdout for help only";
  }
}

// A value the silent mode does not understand is told on stderr, naming the
// switch as given and the value, with the usage line; nothing is written.
TEST(ZorvaneCommandLine, AValueNotUnderstoodIsToldAndNothingApplied) {
  // The text is the start of what is expected on stderr, up to and including its line end. The
  // usage line comes after it and is looked for separately.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/p", "ON"}, "Zorvane: \"ON\" is not a value of /p: on or off (in small letters)\n"},
      {{"/p"}, "Zorvane: /p needs a value: on or off\n"},
      {{"-pnp", "yes"}, "Zorvane: \"yes\" is not a value of -pnp: on or off (in small letters)\n"},
      {{"/o", "x"}, "Zorvane: \"x\" is not a value of /o: off or a number of milliseconds\n"},
      {{"/o"}, "Zorvane: /o needs a value: off or a number of milliseconds\n"},
      {{"/o", "99999999999"},
       "Zorvane: \"99999999999\" is more milliseconds than /o can keep: at most 4294967295\n"},
      // The first value not understood is the one told; nothing before it is written.
      {{"/o", "300", "/p", "maybe", "/o", "x"},
       "Zorvane: \"maybe\" is not a value of /p: on or off (in small letters)\n"},
  };
  for (const auto& [args, says] : cases) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    TempDir dir("notunderstood");
    RecordingStore store((dir.Path() / "machine.ini").string());
    FakeSystem system(true);
    std::ostringstream out, err;
    EXPECT_EQ(RunSilentMode(Parse(args), store, system, out, err), kExitUsage);
    EXPECT_EQ(err.str().substr(0, says.size()), says) << err.str();
    // The search starts behind the message, so the usage has to follow the reason and cannot stand
    // before it.
    EXPECT_NE(err.str().find("Usage: Zorvane", says.size()), std::string::npos) << err.str();
    EXPECT_TRUE(store.m_ops.empty());
    EXPECT_TRUE(out.str().empty());
  }
}

TEST(ZorvaneCommandLine, ValuesLandInTheMachineFile) {
  TempDir dir("landed");
  // The folder etc is not made here: the store has to create it on its first write.
  const std::string file = (dir.Path() / "etc" / "machine.ini").string();
  MachineFile store(file);
  FakeSystem system(true);
  // A null stream for diagnostics is allowed. The values are read back from the file, so the test
  // does not rely on the return code alone.
  ASSERT_EQ(ApplyCommandLine(Parse({"/p", "off", "/o", "250"}), store, system, nullptr), 0);
  EXPECT_EQ(store.ReadMachineDword(kScPnPKey, kScPnPValue), 0u);
  EXPECT_EQ(store.ReadMachineDword(kScPnPKeyWow64, kScPnPValue), 0u);
  EXPECT_EQ(store.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), 250u);
  // Turning the pause off removes the value; the policy stays.
  ASSERT_EQ(ApplyCommandLine(Parse({"/o", "off"}), store, system, nullptr), 0);
  // No value at all, which is not the same as a stored 0.
  EXPECT_EQ(store.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), std::nullopt);
  EXPECT_EQ(store.ReadMachineDword(kScPnPKey, kScPnPValue), 0u);
}

TEST(ZorvaneCommandLine, AFailedWriteIsReportedAndStopsTheRun) {
  TempDir dir("nowrite");
  RecordingStore store((dir.Path() / "machine.ini").string());
  store.m_failWrites = true;
  FakeSystem system(false);
  std::ostringstream diag;
  // The pause comes first on the line and its write fails, so the policy behind it must not be
  // tried: the list below holds one attempt and no second one.
  EXPECT_EQ(ApplyCommandLine(Parse({"/o", "5", "/p", "on"}), store, system, &diag), 1);
  EXPECT_EQ(store.m_ops, std::vector<std::string>{"write " + kPause + "=5"});
  EXPECT_EQ(diag.str(),
            "Zorvane: could not store StopTrackingTime in " + store.m_file.File() + ": Permission denied\n");
  std::ostringstream removing;
  // "off" deletes instead of writing, and the store refuses that too. The message then says
  // "remove ... from" where a failed write says "store ... in".
  EXPECT_EQ(ApplyCommandLine(Parse({"/o", "off"}), store, system, &removing), 1);
  EXPECT_EQ(removing.str(), "Zorvane: could not remove StopTrackingTime from " + store.m_file.File() +
                                ": Permission denied\n");
}

// A machine file that cannot be written says which file and the system's
// reason: its folder stands where a file is, or it is itself a folder.
TEST(ZorvaneCommandLine, AFailedWriteNamesTheFileAndTheSystemsReason) {
  TempDir dir("reason");
  // A file where the path needs a folder: plain/machine.ini can be neither created nor opened
  // below it.
  std::ofstream(dir.Path() / "plain") << "x";
  std::filesystem::create_directories(dir.Path() / "folder.ini");
  std::vector<std::pair<std::string, std::string>> cases = {
      {(dir.Path() / "plain" / "machine.ini").string(), "Not a directory"},
      {(dir.Path() / "folder.ini").string(), "Is a directory"},
  };
  // A folder the system will not make (sysfs takes no new folders): the
  // reason is the folder's, not that the file's folder is missing.
  const std::string unmakeable = "/sys/zorvane-test-folder";
  const int made = ::mkdir(unmakeable.c_str(), 0700);
  // Saved right after the call, because later library calls may change errno.
  const int refusal = errno;
  // The case is added only if the system really refused. An entry that already exists or a missing
  // /sys says nothing about the reason looked for, so the test then goes on with the two fixed
  // cases.
  if (made != 0 && refusal != EEXIST && refusal != ENOENT)
    cases.emplace_back(unmakeable + "/machine.ini", std::strerror(refusal));
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    MachineFile store(file);
    FakeSystem system(false);
    std::ostringstream out, err;
    EXPECT_EQ(RunSilentMode(Parse({"/p", "on"}), store, system, out, err), kExitFailed);
    // The whole text is compared, so no usage line may follow: the command line was right and it
    // was the write that failed.
    EXPECT_EQ(err.str(), "Zorvane: could not store EnableScPnP in " + file + ": " + reason + "\n");
  }
}

TEST(ZorvaneCommandLine, NoParametersMeansTheSheet) {
  EXPECT_FALSE(Parse({}).m_bHasParameters);
  // Switches and plain parameters go into two lists that are counted apart: two switches and one
  // parameter. That /o has no value is no matter for the parsing; it comes out when the line is
  // applied.
  const auto info = Parse({"/p", "on", "/o"});
  EXPECT_EQ(info.m_nSwitchCount, 2);
  EXPECT_EQ(info.m_nParamCount, 1);
  EXPECT_EQ(info.m_nSwitchKinds[0], kSwitchPlugAndPlay);
  EXPECT_EQ(info.m_nSwitchKinds[1], kSwitchContactlessPause);
  EXPECT_EQ(info.m_strParams[0], "on");
  // Past ten, plain parameters are dropped as well.
  const auto many = Parse(Numbers(1, 12));
  // Of twelve parameters the first ten stay, so the last index is 9 and holds "10".
  EXPECT_EQ(many.m_nParamCount, 10);
  EXPECT_EQ(many.m_strParams[9], "10");
}

TEST(ZorvaneCommandLine, MachineFileComesFromTheEnvironment) {
  ::setenv("ZORVANE_MACHINE_FILE", "/tmp/zorvane-elsewhere.ini", 1);
  EXPECT_EQ(MachineFilePath(), "/tmp/zorvane-elsewhere.ini");
  ::setenv("ZORVANE_MACHINE_FILE", "", 1);
  // An empty variable counts as unset and gives the default path, not an empty file name.
  EXPECT_EQ(MachineFilePath(), "/etc/zorvane/machine.ini");
  ::unsetenv("ZORVANE_MACHINE_FILE");
  EXPECT_EQ(MachineFilePath(), "/etc/zorvane/machine.ini");
}

}  // namespace
