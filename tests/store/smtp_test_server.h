#pragma once
// The test SMTP server (tests/peers/smtp/smtp_server.py, aiosmtpd on
// 127.0.0.1) run for one test on a port of its own: messages it takes come
// back parsed, each attachment byte for byte.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace smtptest {

namespace fs = std::filesystem;

inline const char* kPython = "/usr/bin/python3";

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SmtpServer {
 public:
  // Starts the server with extra arguments; Port() is 0 when it did not start.
  SmtpServer(const fs::path& dir, std::vector<std::string> args) : m_dir(dir) {
    const std::string script = std::string(KESTRUM_SOURCE_DIR) + "/tests/peers/smtp/smtp_server.py";
    args.insert(args.begin(), {kPython, script, "--dir", dir.string()});
    int out[2];
    if (::pipe(out) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(kPython, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    char line[64] = {};
    if (f && std::fgets(line, sizeof line, f)) std::sscanf(line, "PORT %hu", &m_port);
    if (f) std::fclose(f);
  }
  ~SmtpServer() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  std::uint16_t Port() const { return m_port; }
  // The parsed form of the n-th message received (1 = first).
  nlohmann::json Message(int n) const {
    const fs::path p = m_dir / ("msg" + std::to_string(n) + ".json");
    if (!fs::exists(p)) return nullptr;
    return nlohmann::json::parse(ReadFile(p));
  }
  fs::path Dir() const { return m_dir; }

 private:
  fs::path m_dir;
  pid_t m_pid = -1;
  std::uint16_t m_port = 0;
};

}  // namespace smtptest
