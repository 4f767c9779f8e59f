// The SMTP client's reply reader: a server on loopback answers each command
// of a whole session (greeting, EHLO with its extensions, AUTH LOGIN with
// its challenges, MAIL, RCPT, DATA, the message, QUIT) with the next piece
// of the input. The client must take any replies without a crash, a read
// outside its buffers or a wait for bytes that never come.
//
// Input: the pieces, separated by zero bytes; the first is the greeting.
// When the pieces run out the server closes the connection. A piece that
// leaves the client's reply unfinished (no last line yet) is followed by the
// next one at once, as the client reads on; so every exchange ends without a
// time-out and the run of one input does not depend on timing.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/fuzz_touch.h"
#include "store/mime.h"
#include "store/smtp.h"

namespace {

// Where the client's reply stands after the bytes sent so far, read as the
// client reads it: a reply ends at its last line ("NNN text"), at a line that
// is no SMTP, or once a line grows too long.
struct ReplyState {
  bool ended = false;
  int code = -1;
};

ReplyState ReadAsTheClient(std::string_view sent) {
  std::size_t start = 0;
  for (std::size_t lf; (lf = sent.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    if (lf + 1 - start > CSmtp::kMaxReplyLine) return {true, -1};
    std::string_view line = sent.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool wellFormed = line.size() >= 3 && line[0] >= '2' && line[0] <= '5' && line[1] >= '0' &&
                            line[1] <= '9' && line[2] >= '0' && line[2] <= '9' &&
                            (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!wellFormed) return {true, -1};
    if (line.size() > 3 && line[3] == '-') continue;
    return {true, (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0')};
  }
  if (sent.size() - start >= CSmtp::kMaxReplyLine || sent.size() > CSmtp::kMaxReply) return {true, -1};
  return {};
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

class ScriptedServer {
 public:
  ScriptedServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_port = ntohs(address.sin_port);
    std::thread([this] { Run(); }).detach();
  }
  std::uint16_t Port() const { return m_port; }

  // Serves the next connection with these pieces; Wait returns once the
  // server has closed that connection.
  void Load(const uint8_t* data, std::size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = std::string_view(reinterpret_cast<const char*>(data), size);
    m_pos = 0;
    m_served = false;
  }
  void Wait() {
    // Bounded: a client that never connected leaves nothing to wait for.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_served; });
  }

 private:
  void Run() {
    for (;;) {
      const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Serve(client);
      ::close(client);
      std::lock_guard<std::mutex> lock(m_mutex);
      m_served = true;
      m_cv.notify_all();
    }
  }

  // The next piece, or nothing when the pieces are used up.
  bool NextPiece(std::string_view& piece) {
    if (m_pos > m_script.size()) return false;
    const std::size_t end = std::min(m_script.find('\0', m_pos), m_script.size());
    piece = m_script.substr(m_pos, end - m_pos);
    m_pos = end + 1;
    return true;
  }

  // Sends pieces until the client has a whole reply; false when they ran out.
  bool Answer(int client, ReplyState& state) {
    std::string reply;
    for (;;) {
      std::string_view piece;
      if (!NextPiece(piece)) return false;
      reply.append(piece);
      if (!piece.empty() && ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return false;
      state = ReadAsTheClient(reply);
      if (state.ended) return true;
    }
  }

  void Serve(int client) {
    // A reply in several pieces goes out piece by piece at once, not held
    // back until the client acknowledges the first.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ReplyState state;
    if (!Answer(client, state)) return;
    std::string command;
    bool data = false;
    for (;;) {
      // The client writes a long message in pieces: an answer at once for
      // each, or it waits on the delayed acknowledgement of every piece.
      ::setsockopt(client, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      char buffer[4096];
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      command.append(buffer, static_cast<std::size_t>(got));
      const std::string_view end = data ? "\r\n.\r\n" : "\r\n";
      if (command.size() < end.size() || command.compare(command.size() - end.size(), end.size(), end) != 0)
        continue;
      const bool startTls = !data && StartsWithNoCase(command, "STARTTLS");
      const bool dataCommand = !data && StartsWithNoCase(command, "DATA");
      command.clear();
      if (!Answer(client, state)) return;
      // No TLS here: closing makes the client's handshake fail at once.
      if (startTls && state.code == 220) return;
      data = dataCommand && state.code == 354;
    }
  }

  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::string_view m_script;
  std::size_t m_pos = 0;
  bool m_served = false;
};

// Notes every reply, as the mail sender's log does.
class ObservedSmtp : public CSmtp {
 protected:
  void OnReply(const std::string& command, int code, const std::string& reply) override {
    fuzztouch::Text(command);
    fuzztouch::Text(reply);
    fuzztouch::g_sink = fuzztouch::g_sink + static_cast<uint64_t>(code);
  }
  void OnError(int code, const std::string& reply) override {
    fuzztouch::Text(reply);
    fuzztouch::g_sink = fuzztouch::g_sink + static_cast<uint64_t>(code);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static ScriptedServer server;
  if (server.Port() == 0) return 0;
  server.Load(data, size);
  {
    ObservedSmtp smtp;
    smtp.SetPort(server.Port());
    smtp.SetReplyTimeout(2);  // not reached: the server answers or closes
    smtp.SetUserName("fleet");
    smtp.SetPassword("secret");
    // The handshake after STARTTLS fails on a closed line either way; no CA
    // store is loaded for it on every input.
    smtp.SetCaFile("/dev/null");
    if (smtp.Connect("127.0.0.1")) {
      OutgoingMessage message;
      message.SetFrom("office@example.org", "Office");
      message.SetTo("driver@example.org");
      message.AddCarbonCopy("depot@example.org");
      message.SetSubject("Files");
      MessageTextPart part;
      part.text = "Two files.\r\n.\r\nEnd";
      message.AddTextPart(part);
      smtp.SendMessage(message);
    }
    fuzztouch::Text(smtp.LastReply());
    fuzztouch::Text(smtp.LastProblem());
    smtp.Disconnect();
  }
  server.Wait();
  return 0;
}
