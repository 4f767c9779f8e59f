#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform::process {
namespace {

constexpr std::size_t kMaxOutput = 1 << 20;

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const auto& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Spawns with stdin from /dev/null and stdout to outFd (or inherited with -1).
bool Spawn(const std::vector<std::string>& argv, int outFd, int closeFd, pid_t& pid) {
  if (argv.empty() || argv[0].empty()) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling whatever this process set.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  auto pointers = ArgvPointers(argv);
  const int rc = posix_spawnp(&pid, pointers[0], &actions, &attr, pointers.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

// Collects the exit status of pid until deadline; past it the program is
// killed and counts as timed out.
void WaitForExit(pid_t pid, std::chrono::steady_clock::time_point deadline, RunResult& result) {
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  RunResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  pid_t pid = 0;
  if (!Spawn(argv, fds[1], fds[0], pid)) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  close(fds[1]);
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool open = true;
  char buffer[4096];
  while (open) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      open = false;
    } else if (result.output.size() < kMaxOutput) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fds[0]);

  // The output is closed (or the time is up): collect the exit status, still
  // within the limit; past it the program is killed.
  WaitForExit(pid, deadline, result);
  return result;
}

RunResult WaitProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  RunResult result;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return result;
  pid_t pid = 0;
  const bool started = Spawn(argv, null, -1, pid);
  close(null);
  if (!started) return result;
  result.started = true;
  WaitForExit(pid, std::chrono::steady_clock::now() + timeout, result);
  return result;
}

bool StartProgram(const std::vector<std::string>& argv) { return StartProgram(argv, {}); }

bool StartProgram(const std::vector<std::string>& argv, std::function<void(int exitCode)> ended) {
  pid_t pid = 0;
  if (!Spawn(argv, -1, -1, pid)) return false;
  // Reap it whenever it ends, so it leaves no zombie behind.
  std::thread([pid, ended = std::move(ended)] {
    int status = 0;
    pid_t r = 0;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ended) ended(r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }).detach();
  return true;
}

bool OpenWithDesktop(const std::string& address, std::function<void(int status)> ended) {
  return StartProgram({"xdg-open", address}, std::move(ended));
}

std::string OpenFailureText(const std::string& address, int status) {
  // xdg-open's exit status: 2 a file named that is not there, 3 no program
  // for it (no browser set up), 4 the program it ran failed.
  std::string reason;
  switch (status) {
    case 2:
      reason = "The specified file was not found.";
      break;
    case 3:
    case kOpenerMissing:
      // Nothing on the desktop takes the address: a web address wants a
      // browser, which is what the user can set up.
      reason = address.starts_with("http://") || address.starts_with("https://")
                   ? "No web browser could open the address."
                   : "No program on this computer could open the address.";
      break;
    default:
      reason = "Unknown Error (" + std::to_string(status) + ") occurred.";
      break;
  }
  return "Unable to open hyperlink:\n\n" + address + "\n\n" + reason;
}

}  // namespace platform::process
