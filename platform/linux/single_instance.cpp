#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/xdg.h"

namespace platform::single_instance {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxRequest = 64 * 1024;
// How long the listener gives one connection to say what it wants: a
// client that connects and says nothing must not keep the others out.
constexpr std::chrono::milliseconds kReadLimit{2000};
constexpr std::chrono::milliseconds kRetryStep{50};

constexpr const char* kShow = "SHOW";
constexpr const char* kReallyClose = "REALLY_CLOSE";
constexpr const char* kOpenFile = "OPEN_FILE";
constexpr const char* kAnswerDone = "OK\n";
constexpr const char* kAnswerRefused = "NO\n";

std::string LockPath(const std::string& folder, const std::string& name) {
  return folder + "/" + name + ".lock";
}
std::string SocketFile(const std::string& folder, const std::string& name) {
  return folder + "/" + name + ".sock";
}

int Milliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// An open-file-description lock: it belongs to this descriptor alone and goes
// when the descriptor is closed, also by the process's death; unlike flock it
// can be tested without being taken.
bool TryLock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Writes everything before deadline; the socket may be non-blocking.
bool WriteAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, Milliseconds(deadline)) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer's end of data, at most limit bytes, until deadline;
// false when the deadline came first or the read failed.
bool ReadUntilEnd(int fd, std::string& out, std::size_t limit, Clock::time_point deadline) {
  char buffer[4096];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, Milliseconds(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (out.size() + static_cast<std::size_t>(n) > limit) return false;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

// ---- folder ---------------------------------------------------------------------

namespace {

// Why a folder cannot hold the running mark; empty when it can. A real
// folder (lstat: not a link), this user's, that no one else may write to;
// strict: not even readable by others (the folders this program makes).
std::string FolderRefusal(const std::string& folder, bool strict) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != ::getuid()) return "belongs to another user";
  if ((st.st_mode & (strict ? 077 : 022)) != 0) return "open to other users";
  // The socket's path must fit its address.
  if ((folder + "/kestrum.sock").size() >= sizeof(sockaddr_un{}.sun_path)) return "path too long";
  return {};
}

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string RuntimeFolder(std::string* problem) {
  std::string refused;
  auto note = [&refused](const std::string& folder, const std::string& why) {
    refused += (refused.empty() ? "" : "; ") + folder + ": " + why;
  };
  if (const std::string runtime = platform::xdg::RuntimeDir(); !runtime.empty()) {
    const std::string why = FolderRefusal(runtime, false);
    if (why.empty()) return runtime;
    note(runtime, why);
  }
  const std::string own = "kestrum-" + std::to_string(::getuid());
  std::string tmp = AbsoluteEnv("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  const std::string cache = platform::xdg::CacheHome();
  for (const std::string& parent : {tmp, cache}) {
    if (parent.empty()) continue;
    const std::string folder = parent + "/" + own;
    if (parent == cache) ::mkdir(parent.c_str(), 0700);  // ~/.cache may not exist yet
    ::mkdir(folder.c_str(), 0700);
    const std::string why = FolderRefusal(folder, true);
    if (why.empty()) return folder;
    note(folder, why);
  }
  if (problem != nullptr) *problem = "no private folder for the running mark (" + refused + ")";
  return {};
}

// ---- requests -------------------------------------------------------------------

std::string EncodeRequest(const Request& request) {
  switch (request.command) {
    case Command::Show:
      return std::string(kShow) + "\n";
    case Command::ReallyClose:
      return std::string(kReallyClose) + "\n";
    case Command::OpenFile:
      return std::string(kOpenFile) + "\n" + request.path;
  }
  return {};
}

std::optional<Request> DecodeRequest(std::string_view bytes) {
  const std::size_t end = bytes.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view word = bytes.substr(0, end);
  const std::string_view rest = bytes.substr(end + 1);
  if (word == kShow && rest.empty()) return Request{Command::Show, {}};
  if (word == kReallyClose && rest.empty()) return Request{Command::ReallyClose, {}};
  if (word == kOpenFile && !rest.empty() && rest.front() == '/' &&
      rest.find('\0') == std::string_view::npos) {
    return Request{Command::OpenFile, std::string(rest)};
  }
  return std::nullopt;
}

// ---- the first instance ------------------------------------------------------------

struct Instance::State {
  int listenFd = -1;
  int wakeFd = -1;  // eventfd: a new handler, or the end
  std::mutex mutex;
  Handler handler;
  std::deque<Request> kept;
  bool stopping = false;
  std::thread thread;

  ~State() {
    if (listenFd >= 0) ::close(listenFd);
    if (wakeFd >= 0) ::close(wakeFd);
  }

  void Wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
  }

  // Hands the kept requests to the handler, on this thread.
  void DeliverKept() {
    while (true) {
      Handler h;
      Request request;
      {
        std::lock_guard lock(mutex);
        if (!handler || kept.empty() || stopping) return;
        h = handler;
        request = std::move(kept.front());
        kept.pop_front();
      }
      h(request);
    }
  }

  void Answer(int fd) {
    std::string bytes;
    const bool whole = ReadUntilEnd(fd, bytes, kMaxRequest, Clock::now() + kReadLimit);
    const std::optional<Request> request = whole ? DecodeRequest(bytes) : std::nullopt;
    bool done = false;
    if (request) {
      Handler h;
      {
        std::lock_guard lock(mutex);
        h = handler;
        if (!h) kept.push_back(*request);
      }
      done = h ? h(*request) : true;  // a kept request is as good as done
    }
    WriteAll(fd, done ? kAnswerDone : kAnswerRefused, Clock::now() + kReadLimit);
  }

  void Run() {
    while (true) {
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return;
      if (fds[1].revents & POLLIN) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
        {
          std::lock_guard lock(mutex);
          if (stopping) return;
        }
        DeliverKept();
      }
      if (fds[0].revents & POLLIN) {
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          Answer(client);
          ::close(client);
        }
      }
    }
  }
};

std::unique_ptr<Instance> Instance::Claim(const std::string& folder, const std::string& name,
                                          std::chrono::milliseconds retryFor, std::string* problem) {
  auto fail = [problem](const std::string& what) -> std::unique_ptr<Instance> {
    if (problem != nullptr) *problem = what;
    return nullptr;
  };
  if (folder.empty()) return fail("no runtime folder");
  std::unique_ptr<Instance> instance(new Instance);
  instance->m_lockPath = LockPath(folder, name);
  instance->m_socketPath = SocketFile(folder, name);
  sockaddr_un address{};
  if (!FillAddress(instance->m_socketPath, address)) return fail(instance->m_socketPath + ": path too long");

  // Every start opens the one lock file, so it cannot be created exclusively;
  // it lives in the user's private runtime folder and a planted link is refused.
  const int lockFd = ::open(instance->m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return fail(instance->m_lockPath + ": " + std::strerror(errno));
  instance->m_lockFd = lockFd;
  const Clock::time_point until = Clock::now() + retryFor;
  while (!TryLock(lockFd)) {
    if (Clock::now() >= until) return nullptr;  // the destructor closes the descriptor
    std::this_thread::sleep_for(kRetryStep);
  }

  auto state = std::make_shared<State>();
  state->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  state->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state->wakeFd < 0 || state->listenFd < 0)
    return fail(std::string("no socket: ") + std::strerror(errno));
  // The lock is ours: a socket file there is a dead instance's.
  ::unlink(instance->m_socketPath.c_str());
  if (::bind(state->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return fail(instance->m_socketPath + ": " + std::strerror(errno));
  // Connecting takes write permission on the socket file: the user alone.
  if (::chmod(instance->m_socketPath.c_str(), 0600) != 0 || ::listen(state->listenFd, 16) != 0) {
    const std::string why = instance->m_socketPath + ": " + std::strerror(errno);
    ::unlink(instance->m_socketPath.c_str());
    return fail(why);
  }
  state->thread = std::thread([raw = state.get()] { raw->Run(); });
  instance->m_state = std::move(state);
  return instance;
}

Instance::~Instance() {
  if (m_state) {
    {
      std::lock_guard lock(m_state->mutex);
      m_state->stopping = true;
      m_state->handler = nullptr;
    }
    m_state->Wake();
    if (m_state->thread.joinable()) m_state->thread.join();
    ::unlink(m_socketPath.c_str());
  }
  if (m_lockFd >= 0) ::close(m_lockFd);
}

void Instance::SetHandler(Handler handler) {
  if (!m_state) return;
  {
    std::lock_guard lock(m_state->mutex);
    m_state->handler = std::move(handler);
  }
  m_state->Wake();
}

// ---- a second start -----------------------------------------------------------------

bool IsHeld(const std::string& folder, const std::string& name) {
  if (folder.empty()) return false;
  const int fd = ::open(LockPath(folder, name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

SendResult Send(const std::string& folder, const std::string& name, const Request& request,
                std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  sockaddr_un address{};
  if (!IsHeld(folder, name) || !FillAddress(SocketFile(folder, name), address)) return SendResult::NoInstance;
  while (true) {
    // Non-blocking: a connect to a hung instance whose queue is full would
    // otherwise wait for ever.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return SendResult::TimedOut;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      std::string answer;
      // A stopped or hung instance still takes the connection and the bytes
      // (the kernel queues them); the answer is what it cannot give.
      const bool sent = WriteAll(fd, EncodeRequest(request), deadline) && ::shutdown(fd, SHUT_WR) == 0;
      const bool read = sent && ReadUntilEnd(fd, answer, 64, deadline);
      ::close(fd);
      if (read && answer == kAnswerDone) return SendResult::Done;
      if (read) return SendResult::Refused;
      return SendResult::TimedOut;
    }
    ::close(fd);
    // Not listening yet (an instance still starting) or gone (one that ends).
    if (!IsHeld(folder, name)) return SendResult::NoInstance;
    if (Clock::now() >= deadline) return SendResult::TimedOut;
    std::this_thread::sleep_for(kRetryStep);
  }
}

}  // namespace platform::single_instance
