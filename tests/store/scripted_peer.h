#pragma once
// A scripted SMTP peer on 127.0.0.1 for the client's tests: it takes one
// connection and runs the test's script against it, recording every line it
// receives. Scripts can cut replies anywhere, stall, or close at any point.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PeerSide {
 public:
  explicit PeerSide(int fd) : m_fd(fd) {}

  // The next line without its CR LF; "" when the client has closed.
  std::string ReadLine() {
    for (;;) {
      if (const auto lf = m_buffer.find('\n'); lf != std::string::npos) {
        std::string line = m_buffer.substr(0, lf);
        m_buffer.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_lines.push_back(line);
        return line;
      }
      if (!Fill()) return {};
    }
  }
  // Everything up to and including the "\r\n.\r\n" that ends DATA.
  std::string ReadData() {
    for (;;) {
      if (const auto end = m_buffer.find("\r\n.\r\n"); end != std::string::npos) {
        std::string data = m_buffer.substr(0, end + 5);
        m_buffer.erase(0, end + 5);
        m_data.push_back(data);
        return data;
      }
      if (!Fill()) return {};
    }
  }
  // Reads n bytes of the data (or what comes before the client stops).
  void ReadSome(std::size_t n) {
    while (m_buffer.size() < n && Fill()) {
    }
  }
  void Send(const std::string& bytes) {
    if (m_ssl)
      SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()));
    else
      ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Takes the server side of a TLS handshake with the given PEM files.
  bool StartTls(const std::string& certFile, const std::string& keyFile) {
    m_ctx = SSL_CTX_new(TLS_server_method());
    if (!m_ctx || SSL_CTX_use_certificate_chain_file(m_ctx, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
      return false;
    m_ssl = SSL_new(m_ctx);
    SSL_set_fd(m_ssl, m_fd);
    return SSL_accept(m_ssl) == 1;
  }
  // Sends bytes in pieces of chunk bytes with a short pause between them.
  void SendInPieces(const std::string& bytes, std::size_t chunk) {
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
      Send(bytes.substr(i, chunk));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Ends the peer's sending half (a FIN, no TLS close_notify).
  void HalfClose() { ::shutdown(m_fd, SHUT_WR); }
  // Closes at once: no TLS close_notify, as a peer that dies.
  void Close() {
    if (m_ssl) SSL_free(m_ssl);
    if (m_ctx) SSL_CTX_free(m_ctx);
    m_ssl = nullptr;
    m_ctx = nullptr;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  // Greeting and EHLO answer.
  void Hello(const std::string& ehloReply = "250-peer\r\n250 HELP\r\n") {
    Send("220 peer ESMTP\r\n");
    ReadLine();
    Send(ehloReply);
  }
  // Answers each command by answer(line) until QUIT or the end; after a 354
  // answer the message data is read and answered by answer("<data>").
  void Serve(const std::function<std::string(const std::string&)>& answer) {
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) {
      if (line == "QUIT") {
        Send("221 bye\r\n");
        return;
      }
      const std::string reply = answer(line);
      Send(reply);
      if (reply.rfind("354", 0) == 0) {
        ReadData();
        Send(answer("<data>"));
      }
    }
  }

  const std::vector<std::string>& Lines() const { return m_lines; }
  const std::vector<std::string>& Data() const { return m_data; }

 private:
  bool Fill() {
    char buf[4096];
    const ssize_t n = m_ssl ? SSL_read(m_ssl, buf, sizeof buf) : ::recv(m_fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    m_buffer.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int m_fd;
  SSL_CTX* m_ctx = nullptr;
  SSL* m_ssl = nullptr;
  std::string m_buffer;
  std::vector<std::string> m_lines;
  std::vector<std::string> m_data;
};

class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(PeerSide&)> script) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 1);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this, script = std::move(script)] {
      const int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd < 0) return;
      PeerSide side(fd);
      script(side);
      side.Close();
      std::lock_guard lock(m_mutex);
      m_lines = side.Lines();
      m_data = side.Data();
    });
  }
  ~ScriptedPeer() { Join(); }

  std::uint16_t Port() const { return m_port; }
  // Waits for the script to end; then the lines it received can be read.
  void Join() {
    if (m_listen >= 0) ::shutdown(m_listen, SHUT_RDWR);  // a script never reached ends here
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
  }
  std::vector<std::string> Lines() {
    Join();
    return m_lines;
  }
  std::vector<std::string> Data() {
    Join();
    return m_data;
  }

 private:
  int m_listen = -1;
  std::uint16_t m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  std::vector<std::string> m_data;
};
