#pragma once
// The signals with which the system, the session or the user asks a program
// to end: SIGTERM (shutdown, kill), SIGHUP (logout, the terminal closed) and
// SIGINT (Ctrl+C in the terminal). Taken, they no longer end the process at
// once: each is handed to a function, on a thread of this class's own, that
// may close the program as its own Exit command does. The signal handler
// itself only writes the signal's number into a pipe (the self-pipe way);
// nothing else runs in it.
//
// A second signal of the same kind ends the process at once, as it would
// without this: the user's way out should the close itself hang.

#include <functional>
#include <thread>

namespace platform::signals {

class EndRequests {
 public:
  // Takes the three signals; request gets each signal's number. Only one
  // object may exist at a time.
  explicit EndRequests(std::function<void(int signal)> request);
  // The signals' earlier handling comes back; no request comes after.
  ~EndRequests();
  EndRequests(const EndRequests&) = delete;
  EndRequests& operator=(const EndRequests&) = delete;

  // False when the signals could not be taken (no pipe, no thread).
  bool Taken() const { return m_taken; }

 private:
  std::function<void(int)> m_request;
  std::thread m_thread;
  bool m_taken = false;
};

}  // namespace platform::signals
