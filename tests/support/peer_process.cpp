/*
 * Runs a child with its standard input and output on pipes. Start stores the pid and the pipe ends
 * as soon as the spawn has worked, so that Stop can clean up when READY does not come. Stop resets
 * all three to -1 and can be called again without effect; Start calls it first, so an earlier
 * child ends before a new one begins.
 */
#include "tests/support/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

bool WaitExit(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // An error, such as a child already reaped, also counts as ended, as there is nothing left to
    // wait for.
    if (r == pid || r < 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

PeerProcess::~PeerProcess() { Stop(); }

bool PeerProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                        int timeoutMs) {
  Stop();
  int in[2], out[2];
  // Close-on-exec keeps the parent's ends out of the child. If it inherited the write end of its
  // own input, it would not see that input close.
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies on 0 and 1 do not carry the close-on-exec flag, so they stay open in the program.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return false;
  }
  m_pid = pid;
  m_stdin = in[1];
  m_stdout = out[0];

  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Output is gathered across reads, as the word may come in pieces, "REA" and then "DY\n".
  while (line.find("READY\n") == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd p{m_stdout, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(m_stdout, buffer, sizeof buffer);
    // Zero means the child closed its output, mostly by ending, so the wait stops before the
    // deadline.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  if (line.find("READY\n") == std::string::npos) {
    Stop();
    return false;
  }
  return true;
}

void PeerProcess::Stop() {
  // This must come before the wait, since a peer ends when its input closes; otherwise the full
  // three seconds would pass.
  if (m_stdin >= 0) ::close(m_stdin);
  m_stdin = -1;
  if (m_pid > 0 && !WaitExit(m_pid, 3000)) {
    ::kill(m_pid, SIGTERM);
    WaitExit(m_pid, 3000);
  }
  m_pid = -1;
  if (m_stdout >= 0) ::close(m_stdout);
  m_stdout = -1;
}

}  // namespace testsupport
