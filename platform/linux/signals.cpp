#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform::signals {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's writing end, for the handler; -1 while no object exists.
std::atomic<int> g_writeEnd{-1};
int g_readEnd = -1;
struct sigaction g_before[3];

void Handler(int signal) {
  // Only what is safe in a signal handler: write() of one byte.
  const int saved = errno;
  const int fd = g_writeEnd.load();
  const auto byte = static_cast<unsigned char>(signal);
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

EndRequests::EndRequests(std::function<void(int signal)> request) : m_request(std::move(request)) {
  int ends[2] = {-1, -1};
  if (g_writeEnd.load() >= 0 || ::pipe2(ends, O_CLOEXEC) != 0) return;
  // A full pipe drops a byte rather than block the handler.
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  g_readEnd = ends[0];
  g_writeEnd = ends[1];
  try {
    m_thread = std::thread([this, fd = ends[0]] {
      for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        // 0: the object goes (or the writing end was closed).
        if (n != 1 || byte == 0) return;
        if (m_request) m_request(byte);
      }
    });
  } catch (...) {
    ::close(ends[0]);
    ::close(ends[1]);
    g_readEnd = -1;
    g_writeEnd = -1;
    return;
  }
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    // Calls it interrupts go on; the second signal of a kind takes its
    // default course.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(kSignals[i], &action, &g_before[i]);
  }
  m_taken = true;
}

EndRequests::~EndRequests() {
  if (!m_taken) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_before[i], nullptr);
  const int writeEnd = g_writeEnd.exchange(-1);
  const unsigned char stop = 0;
  // The pipe holds far more than the few signals it may still hold: the
  // stop byte always fits.
  (void)!::write(writeEnd, &stop, 1);
  m_thread.join();
  ::close(writeEnd);
  ::close(g_readEnd);
  g_readEnd = -1;
}

}  // namespace platform::signals
