#pragma once
// Client TCP connections for the program's own network protocols: every wait
// has a time-out, and a connection can be upgraded to TLS in place (for
// STARTTLS), checking the server's certificate chain and name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::net {

enum class IoStatus {
  Ok,        // the call did what it was asked
  TimedOut,  // the peer did not answer or take data in time
  Closed,    // the peer closed the connection
  Failed,    // a socket or TLS error
};

struct TlsOptions {
  // File of certificates (PEM) trusted besides the system's store: CAs, or
  // a server's own self-signed certificate.
  std::string caFile;
};

class Connection {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Resolves host (a dotted or IPv6 address or a host name) and connects to
  // port, trying each address in turn and waiting at most timeoutMs for each.
  // Null on failure, with the reason in *error when error is not null.
  static std::unique_ptr<Connection> Open(const std::string& host, std::uint16_t port, int timeoutMs,
                                          std::string* error);

  // Sends all size bytes, waiting at most timeoutMs for the peer to take each
  // part of them.
  IoStatus SendAll(const char* data, std::size_t size, int timeoutMs);

  // Appends what has arrived (at most maxBytes) to out, waiting at most
  // timeoutMs for the first byte; 0 waits not at all.
  IoStatus Receive(std::string& out, std::size_t maxBytes, int timeoutMs);

  // Throws away whatever the peer has already sent.
  void DiscardPending();

  // Runs the TLS handshake as a client. The chain must lead to a trusted CA
  // and the certificate must name host (its DNS name, or its IP address when
  // host is one). On failure the connection is unusable and *error says why;
  // *untrusted (when given) tells a certificate that was not trusted from a
  // handshake that failed for another reason.
  bool StartTls(const std::string& host, const TlsOptions& options, int timeoutMs, std::string* error,
                bool* untrusted = nullptr);
  bool IsTls() const;

  // Ends TLS (when on), shuts the socket down both ways and closes it.
  void Close();

 private:
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

// The computer's name as the network knows it ("localhost" when unknown).
std::string LocalHostName();

// The port of the system's service entry name/protocol, else fallback.
std::uint16_t ServicePort(const char* name, const char* protocol, std::uint16_t fallback);

}  // namespace platform::net
