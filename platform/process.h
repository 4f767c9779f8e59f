#pragma once
// Starting other programs (xdg-open, xdg-mime, update-mime-database) with an
// argument vector: never through a shell, so no text from a file or a setting
// can change what runs. The program is looked up on PATH.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform::process {

// What RunProgram saw.
struct RunResult {
  bool started = false;   // the program could be started
  bool timedOut = false;  // it was still running at the limit and was killed
  int exitCode = -1;      // its exit code when it ended by itself, else -1
  std::string output;     // what it wrote to stdout (at most 1 MiB)

  bool Succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs argv[0] with the arguments and waits at most timeout for its end;
// stdin is /dev/null, stderr is inherited.
RunResult RunProgram(const std::vector<std::string>& argv,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs argv[0] with the arguments and waits at most timeout for it to end,
// without taking its output (stdout goes to /dev/null): for programs that
// start others, which may keep an inherited output open long after the
// program itself has ended. output stays empty.
RunResult WaitProgram(const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Starts argv[0] with the arguments and does not wait: the program runs on
// by itself (it is reaped, it leaves no zombie). False when it could not be
// started.
bool StartProgram(const std::vector<std::string>& argv);

// Starts it as StartProgram does; when it ends, ended gets its exit code (-1
// when a signal ended it), on a thread of its own. False, and no call, when
// it could not be started.
bool StartProgram(const std::vector<std::string>& argv, std::function<void(int exitCode)> ended);

// Opens address (a web address or a file) with the desktop's opener,
// xdg-open, whose exit status is the only word of whether a program took it:
// ended gets that status (0: opened), on a thread of its own. False, and no
// call, when the opener could not be started.
bool OpenWithDesktop(const std::string& address, std::function<void(int status)> ended);

// The status told for an opener that could not be started at all.
inline constexpr int kOpenerMissing = 127;

// "Unable to open hyperlink:", the address and the reason for the opener's
// exit status, as a box tells a link that did not open.
std::string OpenFailureText(const std::string& address, int status);

}  // namespace platform::process
