#pragma once
// A notification area on this test program's own display: trayer, stopped
// by its pid (SIGTERM, or SIGKILL for a tray that dies without a word).

#include <signal.h>
#include <sys/wait.h>
#include <wx/taskbar.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "support/ui/wx_test_env.h"

namespace kestrum::testing {

class Trayer {
 public:
  bool Start() {
    m_pid =
        Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
               "--heighttype", "pixel", "--height", "24", "--transparent", "false", "--tint", "0x404040"});
    return m_pid > 0 && PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }, 10000);
  }
  void StopTray() {
    Stop(m_pid);
    PumpUntil([] { return !wxTaskBarIcon::IsAvailable(); }, 5000);
  }
  // Killed outright, as a crashing panel goes.
  void KillTray() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    PumpUntil([] { return !wxTaskBarIcon::IsAvailable(); }, 5000);
  }
  pid_t Pid() const { return m_pid; }
  ~Trayer() { Stop(m_pid); }

 private:
  pid_t m_pid = -1;
};

// The line of the X server's window tree (xwininfo -tree) of the icon
// window trayer's panel holds for the program whose window class is
// windowClass ("Kestrum", or the test program's own name); "" when it holds
// none. The window tree as the X server has it, not what the program
// believes.
inline std::string TrayIconLine(const std::string& windowClass) {
  const auto tree = platform::process::RunProgram({"xwininfo", "-root", "-tree"});
  std::istringstream lines(tree.output);
  std::string line;
  std::size_t panelIndent = std::string::npos;
  auto indent = [](const std::string& l) { return l.find_first_not_of(' '); };
  while (std::getline(lines, line)) {
    if (panelIndent == std::string::npos) {
      if (line.find("(\"panel\" \"trayer\")") != std::string::npos) panelIndent = indent(line);
      continue;
    }
    if (indent(line) <= panelIndent) {
      panelIndent = std::string::npos;  // past the panel's children: another panel may follow
      if (line.find("(\"panel\" \"trayer\")") != std::string::npos) panelIndent = indent(line);
      continue;
    }
    if (line.find("(\"" + windowClass + "\" ") != std::string::npos) return line;
  }
  return {};
}

// True when trayer's panel holds an icon window of the program.
inline bool TrayHoldsIconOf(const std::string& windowClass) { return !TrayIconLine(windowClass).empty(); }

// Where on the screen trayer's panel shows the icon of the program; empty
// when it holds none.
inline wxRect TrayIconRect(const std::string& windowClass) {
  const std::string line = TrayIconLine(windowClass);
  // "... 22x22+0+0  +1160+1": the size, then the place on the root window.
  int width = 0, height = 0, x = 0, y = 0;
  const std::size_t geometry = line.rfind(") ");
  if (geometry != std::string::npos &&
      std::sscanf(line.c_str() + geometry + 1, " %dx%d%*[-+0-9] %d%d", &width, &height, &x, &y) == 4 &&
      width > 0 && height > 0)
    return wxRect(x, y, width, height);
  return {};
}

// The window class GTK gives this test program's windows.
inline std::string OwnWindowClass() { return wxTheApp->GetAppName().utf8_string(); }

}  // namespace kestrum::testing
