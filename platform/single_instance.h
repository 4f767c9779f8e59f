#pragma once
// One running copy of the program per user, and the messages a second start
// sends to it: show yourself (SHOW), close for good (REALLY_CLOSE), open a
// file (OPEN_FILE with an absolute path).
//
// The first instance holds an advisory lock on "<name>.lock" and listens on
// the Unix socket "<name>.sock" (mode 0600), both in the runtime folder. The
// kernel drops the lock when the process ends however it ends, so a crashed
// instance never blocks the next start; the next holder replaces a socket
// file left behind.
//
//   auto instance = Instance::Claim(RuntimeFolder(), "kestrum", 0ms);
//   if (!instance) return Send(RuntimeFolder(), "kestrum", {Command::Show}, 5s);
//   ...
//   instance->SetHandler([](const Request& r) { ...; return true; });
//
// Requests that arrive before SetHandler are kept and answered at once; the
// handler gets them, in order, when it is set.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::single_instance {

// The folder of the running mark (lock and socket), private to this user:
// $XDG_RUNTIME_DIR when it is a folder of this user's that no one else may
// write to; else "kestrum-<uid>" under the temporary folder ($TMPDIR, else
// /tmp); else, when that one belongs to someone else or is open to others
// (another user can make it first), "kestrum-<uid>" under this user's cache
// folder ($XDG_CACHE_HOME, else ~/.cache). The last two are made with mode
// 0700 and checked with lstat (a link is not followed). Empty when none is
// usable; problem then names each folder tried and why it was refused.
std::string RuntimeFolder(std::string* problem = nullptr);

enum class Command { Show, ReallyClose, OpenFile };

struct Request {
  Command command = Command::Show;
  std::string path;  // OpenFile only: an absolute path
  bool operator==(const Request&) const = default;
};

// The bytes of a request on the socket, and back. Decoding takes any bytes:
// an unknown command, an OpenFile without an absolute path or with a NUL in
// it gives nothing.
std::string EncodeRequest(const Request& request);
std::optional<Request> DecodeRequest(std::string_view bytes);

class Instance {
 public:
  // Takes the lock (trying again every 50 ms for up to retryFor, so a
  // restart can wait for the old instance to end) and listens on the socket.
  // Null when another process holds the lock, or the folder is unusable; in
  // the second case problem (when given) says what failed, naming the file.
  static std::unique_ptr<Instance> Claim(const std::string& folder, const std::string& name,
                                         std::chrono::milliseconds retryFor, std::string* problem = nullptr);
  // Stops listening, removes the socket file and gives up the lock.
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Called on the listening thread for each request; its result is the
  // answer the second start waits for (true: done). It may take its time:
  // the second start gives up on its own time limit.
  using Handler = std::function<bool(const Request&)>;
  // Installs the handler (an empty one stops delivery: requests are then
  // kept again) and hands it the requests kept so far.
  void SetHandler(Handler handler);

  const std::string& SocketPath() const { return m_socketPath; }

 private:
  Instance() = default;
  struct State;
  std::shared_ptr<State> m_state;
  std::string m_socketPath;
  std::string m_lockPath;
  int m_lockFd = -1;
};

enum class SendResult {
  Done,        // the running instance took the request
  Refused,     // it answered but could not do it
  NoInstance,  // nobody holds the lock: no instance runs
  TimedOut,    // an instance holds the lock but gave no answer in time
};

// Sends one request to the instance that holds the lock and waits at most
// timeout for its answer (connecting included: a first instance that is
// still starting gets the chance to open its socket).
SendResult Send(const std::string& folder, const std::string& name, const Request& request,
                std::chrono::milliseconds timeout);

// True when some process holds the lock now.
bool IsHeld(const std::string& folder, const std::string& name);

}  // namespace platform::single_instance
