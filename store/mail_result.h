#pragma once
// Result codes of a mail send, as the mail sender reports them: 0 sent, or a
// code of one of three classes. The SMTP client's results map onto the first
// two; the texts shown for them are the caller's business.

#include <cstdint>

// No recipient, an unusable message, a failed or timed-out transfer, or a
// cancel by the user.
constexpr std::uint32_t kMailErrorTransfer = 0xE0010001;
// No connection: server not found, socket or connect failure, greeting not
// 220, HELO refused, or a TLS upgrade that failed.
constexpr std::uint32_t kMailErrorConnect = 0xE0010002;
// The server refused a step; the low 16 bits hold its reply code.
constexpr std::uint32_t kMailErrorSmtpReply = 0xE0020000;
// The system's mail client failed; the low bits hold its error.
constexpr std::uint32_t kMailErrorMailClient = 0xE0030000;

// The mail sender's code for a CSmtp::SendMessage result (0, -1 or a reply
// code).
constexpr std::uint32_t MailResultFromSmtp(int sendResult) {
  if (sendResult == 0) return 0;
  if (sendResult < 0) return kMailErrorTransfer;
  return kMailErrorSmtpReply | (static_cast<std::uint32_t>(sendResult) & 0xFFFF);
}
