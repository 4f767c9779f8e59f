// Simulated Bluetooth serial adapter.
//
//   kestrum_bt_adapter_peer --link PATH [--mode echo|ok-only|silent]
//
// Creates a pseudo-terminal, makes PATH a symbolic link to its slave (the
// program under test opens PATH as its serial device), prints "READY" and
// serves until its standard input closes.
//
// The adapter starts in data mode, where it passes nothing back. "///" puts
// it into command mode; there every line ending in CR that starts with "AT"
// is answered:
//   echo     the command and its CR echoed, then "\r\nOK\r\n" (a real adapter)
//   ok-only  "OK\r\n" without the echo (some other modem)
//   silent   nothing
// "AT*ADDM" returns the adapter to data mode after its answer.

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/pty_pair.h"

namespace {

enum class Mode { Echo, OkOnly, Silent };

struct Adapter {
  Mode mode = Mode::Echo;
  bool commandMode = false;
  std::string pending;

  // Takes bytes from the line and gives back what the adapter answers.
  std::string Take(const std::string& bytes) {
    pending += bytes;
    std::string answer;
    for (;;) {
      if (!commandMode) {
        const auto escape = pending.find("///");
        if (escape == std::string::npos) {
          // Keep the last two bytes: an escape may be split across reads.
          if (pending.size() > 2) pending.erase(0, pending.size() - 2);
          return answer;
        }
        pending.erase(0, escape + 3);
        commandMode = true;
        continue;
      }
      const auto cr = pending.find('\r');
      if (cr == std::string::npos) return answer;
      const std::string command = pending.substr(0, cr);
      pending.erase(0, cr + 1);
      if (command.rfind("AT", 0) != 0) continue;
      switch (mode) {
        case Mode::Echo:
          answer += command + "\r" + "\r\nOK\r\n";
          break;
        case Mode::OkOnly:
          answer += "OK\r\n";
          break;
        case Mode::Silent:
          break;
      }
      if (command == "AT*ADDM") commandMode = false;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string link;
  Adapter adapter;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--link") {
      link = value;
    } else if (option == "--mode") {
      if (value == "echo")
        adapter.mode = Mode::Echo;
      else if (value == "ok-only")
        adapter.mode = Mode::OkOnly;
      else if (value == "silent")
        adapter.mode = Mode::Silent;
      else
        return 2;
    } else {
      return 2;
    }
  }
  if (link.empty()) return 2;

  testsupport::PtyPair pty;
  if (!pty.ok()) return 1;
  ::unlink(link.c_str());
  if (::symlink(pty.slave_path().c_str(), link.c_str()) != 0) return 1;
  std::printf("READY\n");
  std::fflush(stdout);

  for (;;) {
    pollfd p[2] = {{0, POLLIN, 0}, {pty.master(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
      char c;
      if (::read(0, &c, 1) <= 0) break;  // the test has closed our input: done
    }
    if ((p[1].revents & POLLIN) != 0) {
      const std::string received = pty.ReadFromProgram(0, 0);
      const std::string answer = adapter.Take(received);
      if (!answer.empty()) pty.WriteToProgram(answer);
    }
  }
  ::unlink(link.c_str());
  return 0;
}
