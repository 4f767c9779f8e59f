#pragma once
// The program's own SMTP client: one connection, one message. It greets the
// server, moves to TLS when the server offers STARTTLS, logs in with AUTH
// PLAIN where the server offers it, else AUTH LOGIN, when it has a user name
// and the server offers AUTH, and sends one
// OutgoingMessage in its MIME form.
//
// Results: Connect answers true or false; SendMessage answers 0 when the
// server took the message, -1 for an unusable message, a transport failure
// or a reply time-out, kCancelled when the progress callback asked to stop,
// and otherwise the reply code of the step the server refused. The server
// may take the message for some recipients and refuse others: SendMessage
// is then 0 and RefusedRecipients() names those it did not reach. The mail
// sender turns these into its result codes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net.h"
#include "store/mailer_callback.h"
#include "store/mime.h"

// Settings of the client's TLS: [EMAIL] CAFILE names a PEM file of
// certificates trusted besides the system's store (the server's own
// self-signed one, or its CA); the options' e-mail page sets it.
constexpr const char* kSmtpSettingsSection = "EMAIL";
constexpr const char* kSmtpCaFileKey = "CAFILE";
// [EMAIL] ALLOWPLAINLOGIN non-zero lets the login go to a server that offers
// no TLS, user name and password in clear; off unless the user ticks it.
constexpr const char* kSmtpAllowPlainLoginKey = "ALLOWPLAINLOGIN";

class CSmtp {
 public:
  // What kind of trouble ended the last Connect or SendMessage.
  enum class Trouble {
    None,
    Message,      // the message cannot be made (no sender, an unreadable attachment)
    Connection,   // the connection failed, broke, or the server stopped answering
    Certificate,  // the server's certificate is not trusted
    Login,        // the server refused the user name or password
    Cancelled,    // the progress callback asked to stop
  };

  // A recipient the server would not take, with its answer.
  struct RefusedRecipient {
    std::string address;
    int code = 0;
    std::string reply;  // the server's words, without the reply code
  };

  // Result of an AUTH LOGIN that was not attempted because a credential is
  // too long to send; the connection stays usable.
  static constexpr int kCredentialTooLong = -2;
  // Result of a send the progress callback cancelled; the session is then
  // out of step and the connection is dropped without QUIT.
  static constexpr int kCancelled = -3;
  // Longest user name or password sent (RFC 4954 limits the response line).
  static constexpr std::size_t kMaxCredentialLength = 9000;
  // Longest server name Connect accepts.
  static constexpr std::size_t kMaxServerLength = 259;
  // A reply line of more than this many bytes fails the exchange.
  static constexpr std::size_t kMaxReplyLine = 1024;
  // A reply of more than this many bytes in all fails the exchange.
  static constexpr std::size_t kMaxReply = 65536;
  // How many times a 530 answer to MAIL FROM leads to another login.
  static constexpr int kMaxLoginRepeats = 2;

  explicit CSmtp(VOK_mailer_callback* progress = nullptr);
  virtual ~CSmtp();
  CSmtp(const CSmtp&) = delete;
  CSmtp& operator=(const CSmtp&) = delete;

  // Connects to server (dotted address or host name) at the port, reads
  // the 220 greeting, greets with EHLO (HELO when refused), moves to TLS when
  // offered and logs in. False for an unresolvable server, a socket or
  // connect failure, a greeting other than 220, a refused HELO, a TLS
  // upgrade that fails (the server's certificate or name not trusted), a
  // connection lost during the login and a login the server refused
  // (Trouble::Login, LoginReplyCode() its answer): a server that would also
  // take mail without a login gets none then, as the user meant to log in.
  // With a user name set and no TLS (the server offers no STARTTLS) it is
  // false too, before anything of the login is sent, unless plain logins
  // are allowed (RefusedPlainLogin() then says why).
  bool Connect(const std::string& server);
  int SendMessage(const OutgoingMessage& message);
  // QUIT when connected, then closes the socket.
  void Disconnect();

  void SetPort(std::uint16_t port) { m_port = port; }
  void SetUserName(std::string user) { m_userName = std::move(user); }
  void SetPassword(std::string password) { m_password = std::move(password); }
  void SetReplyTimeout(int seconds) { m_replyTimeout = seconds; }
  void SetCaFile(std::string path) { m_tls.caFile = std::move(path); }
  void SetAllowPlainLogin(bool allow) { m_allowPlainLogin = allow; }
  // Takes the TLS settings ([EMAIL] CAFILE, ALLOWPLAINLOGIN) from the settings file.
  void LoadTlsSettings(const std::string& settingsFile);

  std::uint16_t Port() const { return m_port; }
  bool IsConnected() const { return m_connected; }
  bool IsExtended() const { return m_extended; }
  bool IsTls() const { return m_socket && m_socket->IsTls(); }
  // The text of the last reply (all its lines), without the final CR LF.
  const std::string& LastReply() const { return m_lastReply; }
  // Why the last Connect or SendMessage failed, for the log; empty if known
  // only by its reply code.
  const std::string& LastProblem() const { return m_problem; }
  // The last Connect failed only because the login would have gone in clear.
  bool RefusedPlainLogin() const { return m_refusedPlainLogin; }
  Trouble LastTrouble() const { return m_trouble; }
  // The reply code that refused the login (535 for a wrong user name or
  // password), 0 when no login was refused.
  int LoginReplyCode() const { return m_loginCode; }
  // The recipients the last SendMessage could not reach, in the order sent.
  const std::vector<RefusedRecipient>& RefusedRecipients() const { return m_refused; }
  // A reply's words without its reply codes, its lines joined by blanks:
  // "550-5.1.1 no such\r\n550 user" gives "5.1.1 no such user".
  static std::string ReplyWords(const std::string& reply);

 protected:
  // A recipient, AUTH LOGIN or the login itself (535) was refused; true asks
  // for the step to be tried again (a bounded number of times).
  virtual bool OnCommandRefused(int code, const std::string& reply);
  // A step failed; code -1 for a transport failure or time-out, kCancelled
  // for a cancel.
  virtual void OnError(int code, const std::string& reply);
  // After every reply. Lines carrying credentials are shown as "***".
  virtual void OnReply(const std::string& command, int code, const std::string& reply);
  // After each 1024-byte piece of a long command; false cancels.
  virtual bool OnProgress(const std::string& data, std::size_t sent, std::size_t total);

 private:
  int SendCommand(const std::string& command, const std::string& shown = {});
  int ReadReply();
  int Greet();
  int StartTls(const std::string& server);
  // Logs in: AUTH PLAIN where offered, else AUTH LOGIN.
  int AuthLogin();
  bool CanLogin() const;
  int Fail(int code);
  // The login ended with the server's code (not 235): the send stops here.
  int LoginRefused(int code);
  bool CancelAsked() const;
  void ParseExtensions();
  void Close();

  VOK_mailer_callback* m_callback;
  bool m_useEhlo = true;
  int m_replyTimeout = 30;
  std::uint16_t m_port;
  std::string m_userName;
  std::string m_password;
  platform::net::TlsOptions m_tls;
  std::unique_ptr<platform::net::Connection> m_socket;
  std::string m_input;  // received bytes not yet taken as a reply
  std::string m_lastReply;
  std::string m_problem;
  bool m_connected = false;
  bool m_extended = false;
  bool m_offersStartTls = false;
  bool m_offersAuth = false;
  bool m_offersPlain = false;  // AUTH PLAIN among the mechanisms
  bool m_allowPlainLogin = false;
  bool m_refusedPlainLogin = false;
  bool m_loginRefused = false;  // the server answered the login with 535
  int m_loginCode = 0;
  std::vector<RefusedRecipient> m_refused;
  Trouble m_trouble = Trouble::None;
};
