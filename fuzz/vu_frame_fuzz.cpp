// The vehicle-unit link's frame reader: any bytes on the line, as a unit or
// a broken cable might send them, go through the link's port (a
// pseudo-terminal as its COM port) into the frame reader, frame after frame,
// and through the check for a whole frame waiting, without a crash or a read
// outside the port's buffer or the link's frame buffers.
//
// The link answers damaged frames and unexpected messages by sending frames
// of its own, paced as the protocol asks (milliseconds a byte); that part
// runs in the link's tests against the simulated unit, not here.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/globals.h"
#include "download/vu_download_link.h"
#include "fuzz/fuzz_touch.h"
#include "platform/ini.h"
#include "tests/support/pty_pair.h"

namespace {

constexpr int kCom = 7;

struct Line {
  testsupport::PtyPair pty;
  CVUDownloadLink link;
  int probe = -1;  // a slave descriptor of our own, to see the input queue
  bool ok = false;
  Line() {
    char folder[] = "/dev/shm/kestrum-fuzz-vu-XXXXXX";
    const char* made = ::mkdtemp(folder);
    if (!made || !pty.ok()) return;
    g_SettingsFile = std::string(made) + "/Kestrum.ini";
    probe = ::open(pty.slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ok =
        probe >= 0 &&
        platform::ini::WriteString("PORTS", "COM" + std::to_string(kCom), pty.slave_path(), g_SettingsFile) &&
        link.OpenPort(kCom);
  }
  // Waits until the bytes written wait in the port's input (the line
  // discipline passes them on a moment after the write).
  bool Pending(std::size_t n) const {
    for (int i = 0; i < 100000; ++i) {
      int pending = 0;
      if (::ioctl(probe, FIONREAD, &pending) != 0) return false;
      if (static_cast<std::size_t>(pending) >= n) return true;
      if (i > 1000) ::usleep(20);
    }
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Line* line = new Line;  // lives as long as the process
  if (!line->ok || size == 0) return 0;
  if (!line->pty.WriteToProgram(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  if (!line->Pending(size)) return 0;

  CVUDownloadLink& link = line->link;
  link.WaitForData(0);
  // Frame after frame, as long as whole, good frames come.
  for (int frames = 0; frames < 64; ++frames) {
    const int r = link.ReceiveFrame();
    if (r != 1) break;
    fuzztouch::Text(std::string(reinterpret_cast<const char*>(link.message()), link.message_length()));
    fuzztouch::g_sink = fuzztouch::g_sink + link.last_received_frame()[0] + link.last_received_length();
    link.WaitForData(0);
  }
  // Whatever is left goes before the next input.
  link.port().flush();
  link.ClearLastReceived();
  return 0;
}
