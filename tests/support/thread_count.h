#pragma once
// The threads this process started itself (std::thread), to see that a
// worker has really gone: those that carry the program's own name. The
// toolkit's and the web view's threads name themselves and come and go on
// their own.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testsupport {

inline int ThreadCount() {
  const auto nameOf = [](const std::filesystem::path& comm) {
    std::ifstream in(comm);
    std::string name;
    std::getline(in, name);
    return name;
  };
  const std::string own = nameOf("/proc/self/comm");
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (nameOf(it->path() / "comm") == own) ++n;
  return n;
}

}  // namespace testsupport
