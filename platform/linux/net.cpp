/*
 * Opens TCP connections with time limits and can turn one into a verified TLS connection in place.
 * Open resolves the host, tries its addresses in turn and hands the connected socket to an Impl,
 * which owns it together with the OpenSSL objects StartTls adds later. SendAll and Receive try the
 * I/O first and call WaitFor only when it would block, taking the TLS or the plain path by whether
 * Impl::ssl is set. The socket stays non-blocking throughout, because those loops rely on that to
 * keep their deadlines. Two lookups, for the machine's name and a service's port, stand apart.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform::net {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, never below 0.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until deadline: 1 ready, 0 timed out, -1 error.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, Remaining(deadline));
    // The next pass works out the time left afresh, so repeated signals cannot stretch the wait
    // past the deadline.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // A hang-up or socket error also counts as ready; the caller's next read, write or SO_ERROR
    // query finds out which it was.
    return r == 0 ? 0 : 1;
  }
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the
// peer has gone. The signal is held back on this thread for the call and a
// SIGPIPE it caused is taken off again, so a closed peer is an error code,
// never the end of the program.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending belongs to someone else, so the destructor must then
    // leave it in place.
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &m_old);
  }
  ~SigpipeGuard() {
    if (!m_wasPending) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec zero{0, 0};
      // This has to run before the old mask returns: unblocking first would deliver the signal.
      // The zero timeout makes it a check, not a wait.
      while (sigtimedwait(&pipe, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t m_old{};
  bool m_wasPending = false;
};

std::string OpenSslErrors() {
  std::string text;
  // Taking the errors out also empties this thread's OpenSSL queue, so old entries do not colour a
  // later SSL_get_error.
  while (const unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text;
}

// Tells whether host is a bare address literal, which StartTls checks against the certificate
// differently from a name. A bracketed IPv6 literal does not count.
bool IsIpAddress(const std::string& host) {
  in6_addr a6{};
  in_addr a4{};
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Connects a non-blocking socket to one address within timeoutMs.
int ConnectOne(const addrinfo* ai, int timeoutMs, std::string* error) {
  const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) {
    SetError(error, std::string("socket: ") + std::strerror(errno));
    return -1;
  }
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      SetError(error, std::string("connect: ") + std::strerror(errno));
      ::close(fd);
      return -1;
    }
    // A socket becomes writable when the connect ends, whether it worked or not, so SO_ERROR has
    // to be read to learn the outcome.
    const int w = WaitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(timeoutMs));
    int soError = 0;
    socklen_t len = sizeof soError;
    if (w <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
      SetError(error, w == 0 ? "connect: timed out" : std::string("connect: ") + std::strerror(soError));
      ::close(fd);
      return -1;
    }
  }
  // Small writes go out at once instead of waiting to be merged. The result is ignored, as the
  // connection works without the option.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

// Owns the socket and the TLS objects. An fd of -1 means closed, and a set ssl means that traffic
// must go through OpenSSL.
struct Connection::Impl {
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;

  ~Impl() { Close(); }

  // May be called repeatedly, since each handle is reset once released. TLS goes first because
  // close_notify still needs the open socket; SSL_set_fd leaves closing the descriptor to this
  // code.
  void Close() {
    if (ssl) {
      SigpipeGuard guard;
      SSL_shutdown(ssl);  // one close_notify, without waiting for the peer's
      SSL_free(ssl);
      ssl = nullptr;
    }
    if (ctx) {
      SSL_CTX_free(ctx);
      ctx = nullptr;
    }
    if (fd >= 0) {
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
      fd = -1;
    }
  }

  // One SSL_read or SSL_write step: >0 bytes, 0 wait for the given events,
  // -1 closed, -2 failed.
  int SslStep(int r, short& events) {
    if (r > 0) return r;
    // Must follow the SSL call directly on the same thread, because the answer also depends on the
    // thread's error queue. A read can ask for POLLOUT and a write for POLLIN, so callers wait for
    // events as set here, not for their own direction.
    switch (SSL_get_error(ssl, r)) {
      case SSL_ERROR_WANT_READ:
        events = POLLIN;
        return 0;
      case SSL_ERROR_WANT_WRITE:
        events = POLLOUT;
        return 0;
      case SSL_ERROR_ZERO_RETURN:
        return -1;
      case SSL_ERROR_SYSCALL:
        ERR_clear_error();
        return (errno == EPIPE || errno == ECONNRESET || errno == 0) ? -1 : -2;
      default:
        ERR_clear_error();
        return -2;
    }
  }
};

Connection::Connection(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
Connection::~Connection() = default;

std::unique_ptr<Connection> Connection::Open(const std::string& host, std::uint16_t port, int timeoutMs,
                                             std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); r != 0) {
    SetError(error, std::string("resolve: ") + gai_strerror(r));
    return nullptr;
  }
  int fd = -1;
  // Stays only if the list is empty; each failed ConnectOne replaces it, so the last address's
  // reason is reported. The text is not cleared on success, so only the returned pointer tells the
  // outcome.
  SetError(error, "resolve: no address");
  // Each address gets the full timeoutMs: with 5000 and three silent addresses this loop can take
  // about 15 seconds, on top of the name lookup.
  for (const addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) fd = ConnectOne(ai, timeoutMs, error);
  ::freeaddrinfo(list);
  if (fd < 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->fd = fd;
  return std::unique_ptr<Connection>(new Connection(std::move(impl)));
}

IoStatus Connection::SendAll(const char* data, std::size_t size, int timeoutMs) {
  Impl& c = *m_impl;
  if (c.fd < 0) return IoStatus::Failed;
  std::size_t done = 0;
  // Limits the time without progress, not the whole transfer: every accepted piece sets it anew.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (done < size) {
    short events = POLLOUT;
    if (c.ssl) {
      SigpipeGuard guard;
      // SSL_write takes an int length, hence the cap: 3000000 bytes go as 1048576, 1048576 and
      // 902848. After a wait, done is unchanged, so the same pointer and length are passed again,
      // as OpenSSL requires of a retried write.
      const int chunk = static_cast<int>(std::min<std::size_t>(size - done, 1 << 20));
      const int r = c.SslStep(SSL_write(c.ssl, data + done, chunk), events);
      if (r == -1) return IoStatus::Closed;
      if (r == -2) return IoStatus::Failed;
      if (r > 0) {
        done += static_cast<std::size_t>(r);
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        continue;
      }
    } else {
      const ssize_t r = ::send(c.fd, data + done, size - done, MSG_NOSIGNAL);
      if (r > 0) {
        done += static_cast<std::size_t>(r);
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        return (errno == EPIPE || errno == ECONNRESET) ? IoStatus::Closed : IoStatus::Failed;
    }
    const int w = WaitFor(c.fd, events, deadline);
    if (w == 0) return IoStatus::TimedOut;
    if (w < 0) return IoStatus::Failed;
  }
  return IoStatus::Ok;
}

IoStatus Connection::Receive(std::string& out, std::size_t maxBytes, int timeoutMs) {
  Impl& c = *m_impl;
  if (c.fd < 0) return IoStatus::Failed;
  // Fixed for the whole call, unlike in SendAll, because the first bytes to arrive end it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  const std::size_t want = std::min(maxBytes, sizeof buf);
  // Asking for nothing succeeds here, so a 0 from recv below can only mean that the peer has
  // finished sending.
  if (want == 0) return IoStatus::Ok;
  for (;;) {
    short events = POLLIN;
    if (c.ssl) {
      SigpipeGuard guard;  // a read may send a TLS alert or a key update
      // Reading comes before polling because OpenSSL may hold decrypted bytes that poll on the
      // socket cannot see.
      const int r = c.SslStep(SSL_read(c.ssl, buf, static_cast<int>(want)), events);
      if (r > 0) {
        out.append(buf, static_cast<std::size_t>(r));
        return IoStatus::Ok;
      }
      if (r == -1) return IoStatus::Closed;
      if (r == -2) return IoStatus::Failed;
    } else {
      const ssize_t r = ::recv(c.fd, buf, want, 0);
      if (r > 0) {
        out.append(buf, static_cast<std::size_t>(r));
        return IoStatus::Ok;
      }
      if (r == 0) return IoStatus::Closed;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        return errno == ECONNRESET ? IoStatus::Closed : IoStatus::Failed;
    }
    const int w = WaitFor(c.fd, events, deadline);
    if (w == 0) return IoStatus::TimedOut;
    if (w < 0) return IoStatus::Failed;
  }
}

void Connection::DiscardPending() {
  // With a zero timeout Receive only takes what is already there. Whatever ends the loop, even a
  // closed connection, goes unreported and shows up in the next call.
  std::string sink;
  while (Receive(sink, 4096, 0) == IoStatus::Ok) sink.clear();
}

bool Connection::StartTls(const std::string& host, const TlsOptions& options, int timeoutMs,
                          std::string* error, bool* untrusted) {
  Impl& c = *m_impl;
  if (untrusted) *untrusted = false;
  if (c.fd < 0 || c.ssl) {
    SetError(error, "TLS: no plain connection");
    return false;
  }
  // Leftover errors on this thread would make SSL_get_error misjudge the handshake below.
  ERR_clear_error();
  c.ctx = SSL_CTX_new(TLS_client_method());
  if (!c.ctx) {
    SetError(error, "TLS: " + OpenSslErrors());
    return false;
  }
  SSL_CTX_set_min_proto_version(c.ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(c.ctx, SSL_VERIFY_PEER, nullptr);
  // The file is trusted besides the system's store: the server's own
  // certificate, or the CA of a company's servers.
  const int loaded = SSL_CTX_set_default_verify_paths(c.ctx) == 1 &&
                             (options.caFile.empty() ||
                              SSL_CTX_load_verify_locations(c.ctx, options.caFile.c_str(), nullptr) == 1)
                         ? 1
                         : 0;
  if (loaded != 1) {
    SetError(error, "TLS: cannot load the trusted certificates " + options.caFile + ": " + OpenSslErrors());
    c.Close();
    return false;
  }
  c.ssl = SSL_new(c.ctx);
  if (!c.ssl || SSL_set_fd(c.ssl, c.fd) != 1) {
    SetError(error, "TLS: " + OpenSslErrors());
    c.Close();
    return false;
  }
  // The certificate must name the server we were asked for.
  const bool ip = IsIpAddress(host);
  // Set before the handshake so that the name or address is part of certificate verification. The
  // server name extension is sent for names only, as it does not allow address literals.
  const int named = ip ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c.ssl), host.c_str())
                       : SSL_set1_host(c.ssl, host.c_str());
  if (named != 1 || (!ip && SSL_set_tlsext_host_name(c.ssl, host.c_str()) != 1)) {
    SetError(error, "TLS: cannot check the name " + host);
    c.Close();
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Made anew on each pass and held during the wait too; continue destroys it before the next
    // SSL_connect.
    SigpipeGuard guard;
    const int r = SSL_connect(c.ssl);
    if (r == 1) break;
    short events = POLLIN;
    const int e = SSL_get_error(c.ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      events = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
      const int w = WaitFor(c.fd, events, deadline);
      if (w > 0) continue;
      SetError(error, w == 0 ? "TLS: handshake timed out" : "TLS: handshake failed");
    } else {
      const long verify = SSL_get_verify_result(c.ssl);
      // Lets the caller tell a rejected certificate from a timeout or protocol failure, for which
      // it stays false.
      if (untrusted) *untrusted = verify != X509_V_OK;
      std::string why = verify != X509_V_OK ? X509_verify_cert_error_string(verify) : OpenSslErrors();
      if (why.empty()) why = "the server closed the connection";
      SetError(error, "TLS: handshake failed: " + why);
    }
    ERR_clear_error();
    // Clearing ssl first makes Close skip SSL_shutdown and release only the context and socket.
    // The plain connection is gone as well, so a retry needs a new Open.
    SSL_free(c.ssl);  // no close_notify on a failed handshake
    c.ssl = nullptr;
    c.Close();
    return false;
  }
  // The verify result is also X509_V_OK when no certificate was presented, so its presence is
  // checked separately.
  if (SSL_get_verify_result(c.ssl) != X509_V_OK || !SSL_get0_peer_certificate(c.ssl)) {
    if (untrusted) *untrusted = true;
    SetError(error, "TLS: the server's certificate was not verified");
    c.Close();
    return false;
  }
  return true;
}

bool Connection::IsTls() const { return m_impl->ssl != nullptr; }

void Connection::Close() { m_impl->Close(); }

std::string LocalHostName() {
  // Zero-filled, with the last byte kept from gethostname, so even a cut-off name stays
  // terminated.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

std::uint16_t ServicePort(const char* name, const char* protocol, std::uint16_t fallback) {
  servent entry{};
  servent* found = nullptr;
  char buf[1024];
  // An unknown service also returns 0 but leaves found null, so both are tested. The port comes in
  // network byte order: on a little-endian machine 25 reads as 6400 until ntohs.
  if (::getservbyname_r(name, protocol, &entry, buf, sizeof buf, &found) == 0 && found)
    return ntohs(static_cast<std::uint16_t>(found->s_port));
  return fallback;
}

}  // namespace platform::net
