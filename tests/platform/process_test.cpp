/*
 * Runs real programs in three ways: RunProgram captures output up to a time limit, WaitProgram
 * waits for the program itself, and StartProgram only reports whether the start worked. The tests
 * use common tools such as sh, sleep and printf, and pin how exit codes, timeouts and failed
 * starts show in the result.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using platform::process::RunProgram;

namespace {

// No shell stands between the caller and the program: "a b" stays one argument and $(x) is not
// expanded. An exit code of -1 goes with a program that never started or was killed at the limit.
TEST(RunProgram, Cases) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    bool started, timedOut;
    int exitCode;
    std::string output;
  } cases[] = {
      {"output is captured", {"printf", "%s|", "a b", "$(x)"}, true, false, 0, "a b|$(x)|"},
      {"exit code", {"sh", "-c", "exit 3"}, true, false, 3, ""},
      {"missing program", {"no-such-program-kestrum"}, false, false, -1, ""},
      {"empty vector", {}, false, false, -1, ""},
      {"killed at the limit", {"sleep", "30"}, true, true, -1, ""},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(c.argv, 300ms);
    EXPECT_EQ(r.started, c.started) << c.what;
    EXPECT_EQ(r.timedOut, c.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.output, c.output) << c.what;
  }
}

TEST(RunProgram, AChildThatKeepsTheOutputOpenStillEndsAtTheLimit) {
  // The background sleep inherits the output and holds it open after sh has ended, so waiting for
  // end of file would take 2 s. What was written before the limit is still returned.
  const auto r = RunProgram({"sh", "-c", "sleep 2 & echo started"}, 300ms);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.output, "started\n");
}

TEST(WaitProgram, EndsWithTheProgramNotWithWhatItStarted) {
  // The program hands its output to a child that outlives it (a mail
  // program started by xdg-email): the wait ends with the program itself.
  const auto r = platform::process::WaitProgram({"sh", "-c", "sleep 5 & exit 4"}, 20s);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.output, "");
  const auto killed = platform::process::WaitProgram({"sleep", "30"}, 300ms);
  EXPECT_TRUE(killed.timedOut);
  EXPECT_FALSE(platform::process::WaitProgram({"no-such-program-kestrum"}).started);
}

TEST(StartProgram, StartsAndDoesNotWait) {
  EXPECT_TRUE(platform::process::StartProgram({"true"}));
  EXPECT_FALSE(platform::process::StartProgram({"no-such-program-kestrum"}));
}

}  // namespace
