#pragma once
// Result codes of a mail send, as the mail sender reports them: 0 sent, or a
// code of one of three classes. The SMTP client's results map onto the first
// two, the mail program's onto the third; MailResultText gives the message
// the user sees for each.

#include <cstdint>
#include <string>

#include "core/main_frame_services.h"

// No recipient, an unusable message, or a failed or timed-out transfer.
constexpr std::uint32_t kMailErrorTransfer = 0xE0010001;
// No connection: server not found, socket or connect failure, greeting not
// 220, HELO refused, or a TLS upgrade that failed.
constexpr std::uint32_t kMailErrorConnect = 0xE0010002;
// The mail program could not take the message (a send failure of its own).
constexpr std::uint32_t kMailErrorMailSend = 0xE0010003;
// The user cancelled the send (the progress window's Cancel, or shut-down).
constexpr std::uint32_t kMailErrorCancelled = 0xE0010004;
// A login was set and the server offers no secure connection: nothing of
// the login was sent (unless the user allows a login without encryption).
constexpr std::uint32_t kMailErrorNoSecureLogin = 0xE0010005;
// The server's certificate is not trusted (its own self-signed one, or one
// of a CA this machine does not know); trusting its file mends it.
constexpr std::uint32_t kMailErrorCertificate = 0xE0010006;
// The connection broke or the server stopped answering in the middle of the
// send: the message itself was fine.
constexpr std::uint32_t kMailErrorConnectionLost = 0xE0010007;
// The server refused the user name or password.
constexpr std::uint32_t kMailErrorLoginRefused = 0xE0010008;
// The server took the message for some recipients and refused the others:
// the cause names each refused one with the server's answer. The files were
// not sent to everyone, so none is marked sent.
constexpr std::uint32_t kMailErrorSomeRecipientsRefused = 0xE0010009;
// The server refused a step; the low 16 bits hold its reply code.
constexpr std::uint32_t kMailErrorSmtpReply = 0xE0020000;
// The system's mail program failed; the low bits hold its error.
constexpr std::uint32_t kMailErrorMailClient = 0xE0030000;
// ... and this one is the case of no mail program set up at all.
constexpr std::uint32_t kMailErrorNoMailClient = 0xE0034005;

// The class of a code (its high 16 bits) and the number it carries.
constexpr std::uint32_t MailResultClass(std::uint32_t code) { return code & 0xFFFF0000u; }
constexpr std::uint32_t MailResultNumber(std::uint32_t code) { return code & 0xFFFFu; }

// The mail sender's code for a CSmtp::SendMessage result (0, -1, the
// client's cancel code -3, or a reply code).
constexpr std::uint32_t MailResultFromSmtp(int sendResult) {
  if (sendResult == 0) return 0;
  if (sendResult == -3) return kMailErrorCancelled;
  if (sendResult < 0) return kMailErrorTransfer;
  return kMailErrorSmtpReply | (static_cast<std::uint32_t>(sendResult) & 0xFFFF);
}

// The message for the user of a failed send: text 983 with the reply code
// (1187 with the server's words too, given as the cause), 1186 with the
// refused recipients for a send that did not reach them all,
// 985, 986, 987, 988 "Email cancelled", 1150 (no mail program), 984 with the
// mail program's error, and for a code of no known kind text 997 with the
// code itself. "" for 0. With the cause the sender found (its LastProblem),
// the invalid message, the failed connection, the untrusted certificate and
// the lost connection say what it was.
std::string MailResultText(std::uint32_t code, const std::string& cause = {});
// The icon of that message's box: information for the user's own cancel,
// a warning for a mail that reached some of its recipients, error for the
// rest.
MessageIcon MailResultIcon(std::uint32_t code);
