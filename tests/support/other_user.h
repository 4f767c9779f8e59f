#pragma once
// Another user of the machine, played by a child process: tests run as root,
// and what another user leaves (a link, a file of theirs, a folder made in
// advance) or cannot read is made as that user.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

// The user another user's things belong to in the tests, and its group.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// Runs what in a child process as uid in group gid (as root; as anyone
// else the child runs as that one): true when it returned true.
inline bool RunAsUser(uid_t uid, gid_t gid, const std::function<bool()>& what) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(3);
    ::_exit(what() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool AsOtherUser(const std::function<bool()>& what) {
  return RunAsUser(kOtherUser, kOtherGroup, what);
}

}  // namespace testsupport
