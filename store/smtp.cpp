#include "store/smtp.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/ini.h"
#include "store/base64.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::net::IoStatus;

// Commands longer than this go out in pieces, with a progress report after
// each.
constexpr std::size_t kPiece = 1024;
// Longest computer name given in EHLO and HELO.
constexpr std::size_t kMaxHostName = 63;
// How many times a step the server refused is tried again when asked.
constexpr int kMaxRetries = 2;
// The longest wait for the server between two looks at the cancel flag.
constexpr int kCancelCheckMs = 100;

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y)) return false;
  }
  return true;
}

std::string Describe(IoStatus status, int timeoutSeconds) {
  switch (status) {
    case IoStatus::TimedOut:
      return "no answer from the server within " + std::to_string(timeoutSeconds) + " s";
    case IoStatus::Closed:
      return "the server closed the connection";
    default:
      return "the connection failed";
  }
}

}  // namespace

CSmtp::CSmtp(VOK_mailer_callback* progress)
    : m_callback(progress), m_port(platform::net::ServicePort("smtp", "tcp", 25)) {}

CSmtp::~CSmtp() { Disconnect(); }

void CSmtp::LoadTlsSettings(const std::string& settingsFile) {
  m_tls.caFile = platform::ini::ReadString(kSmtpSettingsSection, kSmtpCaFileKey, "", settingsFile);
  m_allowPlainLogin =
      platform::ini::ReadInt(kSmtpSettingsSection, kSmtpAllowPlainLoginKey, 0, settingsFile) != 0;
}

bool CSmtp::OnCommandRefused(int, const std::string&) { return false; }
void CSmtp::OnError(int, const std::string&) {}
void CSmtp::OnReply(const std::string&, int, const std::string&) {}
bool CSmtp::OnProgress(const std::string&, std::size_t sent, std::size_t total) {
  return m_callback == nullptr ||
         m_callback->OnProgress(static_cast<unsigned>(sent), static_cast<unsigned>(total)) != 0;
}

bool CSmtp::CancelAsked() const { return m_callback != nullptr && m_callback->IsCancelled(); }

std::string CSmtp::ReplyWords(const std::string& reply) {
  std::string words;
  std::size_t start = 0;
  while (start < reply.size()) {
    std::size_t end = reply.find("\r\n", start);
    if (end == std::string::npos) end = reply.size();
    std::string line = reply.substr(start, end - start);
    // "550-text" and "550 text" carry the code, which is said apart.
    if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
        std::isdigit(static_cast<unsigned char>(line[1])) &&
        std::isdigit(static_cast<unsigned char>(line[2])) &&
        (line.size() == 3 || line[3] == ' ' || line[3] == '-'))
      line.erase(0, std::min<std::size_t>(4, line.size()));
    if (!line.empty()) words += (words.empty() ? "" : " ") + line;
    start = end + 2;
  }
  return words;
}

int CSmtp::LoginRefused(int code) {
  m_loginCode = code;
  if (code == 535) m_loginRefused = true;
  m_problem = code == 535 ? "the server refused the user name or password"
                          : "the server refused the login: " + ReplyWords(m_lastReply);
  m_trouble = Trouble::Login;
  return code;
}

int CSmtp::Fail(int code) {
  // After a transport failure or a cancel in the middle of a command the
  // session is out of step: no QUIT then.
  if (code == -1 || code == kCancelled) m_connected = false;
  if (code == kCancelled) m_trouble = Trouble::Cancelled;
  OnError(code, m_lastReply);
  return code;
}

void CSmtp::Close() {
  if (m_socket) m_socket->Close();
  m_socket.reset();
  m_input.clear();
  m_connected = false;
  m_extended = false;
  m_offersStartTls = false;
  m_offersAuth = false;
  m_offersPlain = false;
}

int CSmtp::SendCommand(const std::string& command, const std::string& shown) {
  if (!m_socket) {
    m_problem = "not connected";
    m_trouble = Trouble::Connection;
    return -1;
  }
  const int timeoutMs = m_replyTimeout * 1000;
  if (!command.empty()) {
    // What the server sent unasked is not the answer to this command.
    m_input.clear();
    m_socket->DiscardPending();
    const std::size_t total = command.size();
    for (std::size_t sent = 0; sent < total;) {
      const std::size_t n = std::min(kPiece, total - sent);
      if (const IoStatus s = m_socket->SendAll(command.data() + sent, n, timeoutMs); s != IoStatus::Ok) {
        m_problem = Describe(s, m_replyTimeout);
        m_trouble = Trouble::Connection;
        return -1;
      }
      sent += n;
      if (total > kPiece && !OnProgress(command, sent, total)) {
        m_problem = "cancelled";
        m_trouble = Trouble::Cancelled;
        return kCancelled;
      }
    }
  }
  const int code = ReadReply();
  if (code >= 0) OnReply(shown.empty() ? command : shown, code, m_lastReply);
  return code;
}

// Reads one whole reply: lines "NNN-text" up to the last "NNN text" (RFC
// 5321, 4.2.1), however the server's packets cut them.
int CSmtp::ReadReply() {
  const auto deadline = Clock::now() + std::chrono::seconds(m_replyTimeout);
  // Every -1 below is the server's or the line's doing.
  m_trouble = Trouble::Connection;
  std::string text;
  std::size_t taken = 0;
  for (;;) {
    for (std::size_t lf; (lf = m_input.find('\n')) != std::string::npos;) {
      if (lf + 1 > kMaxReplyLine || taken + lf + 1 > kMaxReply) {
        m_lastReply = text;
        m_problem = "the server's reply is too long";
        return -1;
      }
      std::string line = m_input.substr(0, lf);
      m_input.erase(0, lf + 1);
      taken += lf + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!text.empty()) text += "\r\n";
      text += line;
      const bool wellFormed = line.size() >= 3 && line[0] >= '2' && line[0] <= '5' && line[1] >= '0' &&
                              line[1] <= '9' && line[2] >= '0' && line[2] <= '9' &&
                              (line.size() == 3 || line[3] == ' ' || line[3] == '-');
      if (!wellFormed) {
        m_lastReply = text;
        m_problem = "the server's reply is not SMTP: " + line;
        return -1;
      }
      if (line.size() > 3 && line[3] == '-') continue;
      m_lastReply = text;
      m_trouble = Trouble::None;
      return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    }
    if (m_input.size() >= kMaxReplyLine) {
      m_lastReply = text + m_input.substr(0, kMaxReplyLine);
      m_problem = "the server's reply is too long";
      return -1;
    }
    // The wait goes in short steps, so that a cancel need not outlast a
    // server that stopped answering.
    if (CancelAsked()) {
      m_lastReply = text + m_input;
      m_problem = "cancelled";
      m_trouble = Trouble::Cancelled;
      return kCancelled;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int wait = static_cast<int>(std::min<long long>(left, kCancelCheckMs));
    const IoStatus s = left > 0 ? m_socket->Receive(m_input, 4096, wait) : IoStatus::TimedOut;
    if (s == IoStatus::TimedOut && left > kCancelCheckMs) continue;
    if (s != IoStatus::Ok) {
      m_lastReply = text + m_input;
      m_problem = Describe(s, m_replyTimeout);
      return -1;
    }
  }
}

void CSmtp::ParseExtensions() {
  m_offersStartTls = false;
  m_offersAuth = false;
  m_offersPlain = false;
  std::size_t start = m_lastReply.find("\r\n");  // the first line names the server
  while (start != std::string::npos) {
    start += 2;
    const std::size_t end = m_lastReply.find("\r\n", start);
    const std::string line = m_lastReply.substr(start, end == std::string::npos ? end : end - start);
    const std::string keyword = line.size() > 4 ? line.substr(4, line.find_first_of(" =", 4) - 4) : "";
    if (EqualNoCase(keyword, "STARTTLS")) m_offersStartTls = true;
    if (EqualNoCase(keyword, "AUTH")) {
      m_offersAuth = true;
      // The mechanisms follow the keyword, blank-separated ("AUTH=" in
      // older servers' form).
      std::size_t at = 4 + keyword.size();
      while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '=')) ++at;
        const std::size_t stop = line.find_first_of(" =", at);
        const std::string mechanism = line.substr(at, stop == std::string::npos ? stop : stop - at);
        if (EqualNoCase(mechanism, "PLAIN")) m_offersPlain = true;
        at = stop == std::string::npos ? line.size() : stop;
      }
    }
    start = end;
  }
}

int CSmtp::Greet() {
  const std::string host = platform::net::LocalHostName().substr(0, kMaxHostName);
  m_extended = false;
  if (m_useEhlo) {
    const int code = SendCommand("EHLO " + host + "\r\n");
    if (code == 250) {
      m_extended = true;
      ParseExtensions();
      return code;
    }
    if (code < 0) return Fail(code);
  }
  const int code = SendCommand("HELO " + host + "\r\n");
  if (code != 250) {
    if (code >= 0) {
      m_problem = "the server refused HELO";
      m_trouble = Trouble::Connection;
    }
    return Fail(code);
  }
  return code;
}

int CSmtp::StartTls(const std::string& server) {
  const int code = SendCommand("STARTTLS\r\n");
  if (code != 220) {
    // It offered TLS: going on in clear would hand it the password in clear.
    if (code >= 0) {
      m_problem = "the server offered STARTTLS and then refused it";
      m_trouble = Trouble::Connection;
    }
    return Fail(code);
  }
  // Bytes that came before the handshake are not protected by it.
  m_input.clear();
  bool untrusted = false;
  if (!m_socket->StartTls(server, m_tls, m_replyTimeout * 1000, &m_problem, &untrusted)) {
    if (untrusted) {
      // The reason alone ("self-signed certificate"), for the user.
      if (const auto colon = m_problem.rfind(": "); colon != std::string::npos) m_problem.erase(0, colon + 2);
      m_trouble = Trouble::Certificate;
    } else {
      m_trouble = Trouble::Connection;
    }
    return Fail(-1);
  }
  // The server forgets the session; so do we (RFC 3207).
  const int again = Greet();
  if (again != 250 || !m_extended) {
    if (again >= 0) {
      m_problem = "the server refused EHLO after STARTTLS";
      m_trouble = Trouble::Connection;
    }
    return again == 250 ? Fail(-1) : again;
  }
  return 0;
}

bool CSmtp::Connect(const std::string& server) {
  Disconnect();
  m_problem.clear();
  m_lastReply.clear();
  m_refusedPlainLogin = false;
  m_loginRefused = false;
  m_loginCode = 0;
  m_trouble = Trouble::None;
  if (server.empty() || server.size() > kMaxServerLength) {
    m_problem = "no usable server name";
    return false;
  }
  if (m_callback) m_callback->OnConnecting();
  m_socket = platform::net::Connection::Open(server, m_port, m_replyTimeout * 1000, &m_problem);
  if (!m_socket) {
    m_trouble = Trouble::Connection;
    return false;
  }
  const int greeting = SendCommand({});
  bool ok = greeting == 220;
  if (!ok && greeting >= 0) {
    m_problem = "the server's greeting is not 220";
    m_trouble = Trouble::Connection;
  }
  ok = ok && Greet() == 250;
  if (ok && m_extended && m_offersStartTls) ok = StartTls(server) == 0;
  if (ok && !m_userName.empty() && !IsTls() && !m_allowPlainLogin) {
    // The user name and password would cross the network as they stand.
    m_problem = "the server offers no secure connection (no STARTTLS): the login is not sent in clear";
    m_refusedPlainLogin = true;
    m_connected = true;  // in step: the session ends with QUIT
    Disconnect();
    return false;
  }
  if (!ok) {
    Close();
    return false;
  }
  m_connected = true;
  // A connection lost during the login is no connection. A refused login
  // ends the session too: the user set a login, and a server that would
  // take the mail without one must not get it unauthenticated.
  const int login = AuthLogin();
  if (!m_connected) {
    Close();
    return false;
  }
  if (login > 0) {
    LoginRefused(login);
    // The QUIT's own answer is not what the user needs to read.
    const std::string reply = m_lastReply;
    Disconnect();
    m_lastReply = reply;
    m_trouble = Trouble::Login;
    return false;
  }
  return true;
}

bool CSmtp::CanLogin() const { return !m_userName.empty() && m_extended && m_offersAuth; }

int CSmtp::AuthLogin() {
  if (!CanLogin()) return 0;
  if (m_userName.size() > kMaxCredentialLength || m_password.size() > kMaxCredentialLength) {
    m_problem = "the user name or password is too long to send";
    return kCredentialTooLong;
  }
  for (int attempt = 0;; ++attempt) {
    int code = 0;
    if (m_offersPlain) {
      // AUTH PLAIN (RFC 4616): no authorisation identity, the user name and
      // the password, each after a NUL, in the command itself.
      const std::string response = base64::Encode(std::string(1, '\0') + m_userName + '\0' + m_password);
      code = SendCommand("AUTH PLAIN " + response + "\r\n", "AUTH PLAIN ***\r\n");
      // A server that wants the response on a line of its own asks with an
      // empty challenge.
      if (code == 334) code = SendCommand(response + "\r\n", "***\r\n");
    } else {
      code = SendCommand("AUTH LOGIN\r\n");
      if (code < 0) return Fail(code);
      if (code != 334) {
        if (OnCommandRefused(code, m_lastReply) && attempt < kMaxRetries) continue;
        return code;
      }
      // The two challenges ask for the user name and then the password,
      // whatever their wording ("Username:", "User Name", "login:" ...); a
      // third is none this client can answer.
      for (int step = 0; code == 334; ++step) {
        if (step >= 2) {
          OnError(334, m_lastReply);
          // Ends the exchange, so that the next command is not taken for an
          // answer to the challenge.
          if (const int end = SendCommand("*\r\n"); end < 0) Fail(end);
          return 334;
        }
        code = SendCommand(base64::Encode(step == 0 ? m_userName : m_password) + "\r\n", "***\r\n");
      }
    }
    if (code == 235) return 0;
    if (code < 0) return Fail(code);
    bool again = false;
    if (code == 535) {
      m_loginRefused = true;
      again = OnCommandRefused(code, m_lastReply) && attempt < kMaxRetries;
    }
    if (!again) return Fail(code);
  }
}

int CSmtp::SendMessage(const OutgoingMessage& message) {
  m_problem.clear();
  m_refused.clear();
  m_trouble = Trouble::None;
  if (!m_socket || !m_connected) {
    m_problem = "not connected";
    m_trouble = Trouble::Connection;
    return -1;
  }
  std::string text;
  const auto tick = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
  if (!mime::BuildMessage(message, tick, text, &m_problem)) {
    m_trouble = Trouble::Message;
    return -1;
  }

  int code = 0;
  for (int repeats = 0;; ++repeats) {
    code = SendCommand("MAIL FROM: <" + message.From().address + ">\r\n");
    // Some servers ask for the login only now; it is tried again a few
    // times, but not with a password the server has already refused.
    if (code != 530 || repeats >= kMaxLoginRepeats || !CanLogin() || m_loginRefused) break;
    const int login = AuthLogin();
    if (login < 0 && login != kCredentialTooLong) return login;
    // Refused now: nothing more goes to the server.
    if (login > 0) return LoginRefused(login);
  }
  if (code != 250) return Fail(code);

  std::vector<const MessageAddress*> recipients;
  if (!message.To().address.empty()) recipients.push_back(&message.To());
  for (const auto& a : message.CarbonCopies()) recipients.push_back(&a);
  for (const auto& a : message.BlindCopies()) recipients.push_back(&a);
  int accepted = 0;
  int refused = 0;
  for (const MessageAddress* r : recipients) {
    for (int attempt = 0;; ++attempt) {
      code = SendCommand("RCPT TO: <" + r->address + ">\r\n");
      if (code < 0) return Fail(code);
      if (code == 250 || code == 251) {
        ++accepted;
        break;
      }
      refused = code;
      if (!OnCommandRefused(code, m_lastReply) || attempt >= kMaxRetries) {
        // The others still get the message; this one is named to the user.
        m_refused.push_back({r->address, code, ReplyWords(m_lastReply)});
        break;
      }
    }
  }
  if (accepted == 0) {
    if (refused != 0) m_problem = "the server refused every recipient";
    return Fail(refused != 0 ? refused : -1);
  }

  code = SendCommand("DATA\r\n");
  if (code != 354) return Fail(code);
  code = SendCommand(mime::DotStuff(text) + "\r\n.\r\n");
  return code == 250 ? 0 : Fail(code);
}

void CSmtp::Disconnect() {
  if (m_socket && m_connected) {
    const int code = SendCommand("QUIT\r\n");
    if (code != 221) Fail(code);
  }
  Close();
}
