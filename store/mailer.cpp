#include "store/mailer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/globals.h"
#include "core/text_table.h"
#include "platform/process.h"
#include "store/file_store.h"
#include "store/smtp.h"
#include "store/stored_file_meta.h"

namespace {

// The mail program's window stays open until the user sends or discards the
// message, and xdg-email may wait for it; the wait has a bound all the same.
constexpr auto kMailProgramWait = std::chrono::hours(12);

// xdg-email's exit code for "a required tool could not be found": no mail
// program is set up.
constexpr int kXdgNoTool = 3;

// The code of a login the server refused: its own for a wrong user name or
// password (535) or a login it asks for (530), else the refusal's reply code.
std::uint32_t LoginResult(int code) {
  return code == 535 || code == 530 || code <= 0 ? kMailErrorLoginRefused : MailResultFromSmtp(code);
}

}  // namespace

std::string MailResultText(std::uint32_t code, const std::string& cause) {
  if (code == 0) return {};
  const std::uint32_t number = MailResultNumber(code);
  switch (MailResultClass(code)) {
    case kMailErrorSmtpReply:
      return cause.empty() ? g_TextTable.FormatText(983, number)
                           : g_TextTable.FormatText(1187, number, cause);
    case kMailErrorMailClient:
      return code == kMailErrorNoMailClient ? g_TextTable.GetText(1150) : g_TextTable.FormatText(984, number);
    default:
      break;
  }
  switch (code) {
    case kMailErrorTransfer:
      return cause.empty() ? g_TextTable.GetText(985) : g_TextTable.FormatText(1141, cause);
    case kMailErrorConnect:
      return cause.empty() ? g_TextTable.GetText(986) : g_TextTable.FormatText(1142, cause);
    case kMailErrorCertificate:
      return g_TextTable.FormatText(1143, cause.empty() ? std::string("?") : cause);
    case kMailErrorConnectionLost:
      return cause.empty() ? g_TextTable.GetText(985) : g_TextTable.FormatText(1144, cause);
    case kMailErrorLoginRefused:
      return g_TextTable.GetText(1145);
    case kMailErrorSomeRecipientsRefused:
      return g_TextTable.FormatText(1186, cause.empty() ? std::string("?") : cause);
    case kMailErrorMailSend:
      return g_TextTable.GetText(987);
    case kMailErrorCancelled:
      return g_TextTable.GetText(988);
    case kMailErrorNoSecureLogin:
      return g_TextTable.GetText(1151);
    default:
      // Not a cancel: a code nobody expects is shown as it is.
      return g_TextTable.FormatText(997, code);
  }
}

MessageIcon MailResultIcon(std::uint32_t code) {
  // The user's own cancel is no error; a mail that reached only some is half one.
  if (code == kMailErrorCancelled) return MessageIcon::Information;
  return code == kMailErrorSomeRecipientsRefused ? MessageIcon::Warning : MessageIcon::Error;
}

VOK_mailer::VOK_mailer(std::string sender, VOK_mailer_callback* progress, std::optional<std::string> server,
                       std::optional<std::string> userName, std::optional<std::string> password, int port)
    : m_callback(progress), m_sender(std::move(sender)), m_port(port) {
  if (server) {
    m_server = std::move(*server);
    m_userName = userName.value_or("");
    m_password = password.value_or("");
  }
}

std::uint32_t VOK_mailer::Send(const std::string& subject, const std::string& body,
                               const std::optional<std::string>& recipient,
                               const std::vector<std::string>& attachments) {
  std::vector<std::string> recipients;
  if (recipient) recipients.push_back(*recipient);
  return Dispatch(subject, body, recipients, attachments, false);
}

std::uint32_t VOK_mailer::Dispatch(const std::string& subject, const std::string& body,
                                   const std::vector<std::string>& recipients,
                                   const std::vector<std::string>& attachments, bool blind) {
  if (!m_server.empty()) return SendSmtp(subject, body, recipients, attachments, blind);
  return SendMapi(subject, body, recipients, attachments, blind);
}

std::uint32_t VOK_mailer::SendSmtp(const std::string& subject, const std::string& body,
                                   const std::vector<std::string>& recipients,
                                   const std::vector<std::string>& attachments, bool blind) {
  m_problem.clear();
  if (recipients.empty()) {
    m_problem = "no recipient";
    return kMailErrorTransfer;
  }
  CSmtp smtp(m_callback);
  smtp.LoadTlsSettings(g_SettingsFile);
  if (m_port <= 0 || m_port > 65535) {
    m_problem = "no usable port";
    return kMailErrorConnect;
  }
  smtp.SetPort(static_cast<std::uint16_t>(m_port));
  smtp.SetUserName(m_userName);
  smtp.SetPassword(m_password);
  if (!smtp.Connect(m_server)) {
    m_problem = smtp.LastProblem();
    if (smtp.RefusedPlainLogin()) return kMailErrorNoSecureLogin;
    switch (smtp.LastTrouble()) {
      case CSmtp::Trouble::Certificate:
        return kMailErrorCertificate;
      case CSmtp::Trouble::Cancelled:
        return kMailErrorCancelled;
      case CSmtp::Trouble::Login:
        return LoginResult(smtp.LoginReplyCode());
      default:
        return kMailErrorConnect;
    }
  }

  OutgoingMessage message;
  // The program's texts are UTF-8, and the text part says so.
  MessageTextPart text;
  text.contentType = "text/plain";
  text.charset = "utf-8";
  text.encoding = PartEncoding::Choose;
  text.text = body;
  message.SetFrom(m_sender);
  message.SetTo(recipients.front());
  message.SetSubject(subject);
  message.AddTextPart(text);
  for (std::size_t i = 1; i < recipients.size(); ++i) {
    if (blind)
      message.AddBlindCopy(recipients[i]);
    else
      message.AddCarbonCopy(recipients[i]);
  }
  for (const std::string& path : attachments) {
    MessageAttachment attachment;
    attachment.charset = "iso-8859-1";
    attachment.filePath = path;
    message.AddAttachment(attachment);
  }
  const int result = smtp.SendMessage(message);
  // The client's destructor sends QUIT when the session is still in step.
  const auto& refused = smtp.RefusedRecipients();
  if (result == 0 && refused.empty()) return 0;
  // Each recipient the server would not take, with its words: a mistyped
  // address is found and mended from this.
  std::string list;
  for (const auto& r : refused)
    list += (list.empty() ? "" : "\n") + r.address + " (" + std::to_string(r.code) +
            (r.reply.empty() ? "" : " " + r.reply) + ")";
  if (result == 0) {
    m_problem = list;
    return kMailErrorSomeRecipientsRefused;
  }
  if (!refused.empty() && refused.size() == recipients.size()) {
    m_problem = "the server refused every recipient:\n" + list;
    return MailResultFromSmtp(result);
  }
  m_problem = smtp.LastProblem().empty() ? CSmtp::ReplyWords(smtp.LastReply()) : smtp.LastProblem();
  switch (smtp.LastTrouble()) {
    case CSmtp::Trouble::Login:
      return LoginResult(smtp.LoginReplyCode());
    case CSmtp::Trouble::Connection:
      return result < 0 ? kMailErrorConnectionLost : MailResultFromSmtp(result);
    default:
      return MailResultFromSmtp(result);
  }
}

std::uint32_t VOK_mailer::SendMapi(const std::string& subject, const std::string& body,
                                   const std::vector<std::string>& recipients,
                                   const std::vector<std::string>& attachments, bool blind) {
  std::vector<std::string> argv = {"xdg-email", "--utf8"};
  // xdg-email refuses an empty value after an option: such values are left out.
  if (!subject.empty()) argv.insert(argv.end(), {"--subject", subject});
  if (!body.empty()) argv.insert(argv.end(), {"--body", body});
  // Every recipient the user typed in To goes in To; blind copies keep only
  // the first there.
  bool first = true;
  for (const std::string& r : recipients) {
    if (r.empty()) continue;
    argv.insert(argv.end(), {first || !blind ? "--to" : "--bcc", r});
    first = false;
  }
  for (const std::string& path : attachments) argv.insert(argv.end(), {"--attach", path});
  // The sender is the mail program's own account: it is not passed.
  const auto run = platform::process::WaitProgram(argv, kMailProgramWait);
  // Without xdg-email (xdg-utils) there is no way to any mail program.
  if (!run.started) return kMailErrorNoMailClient;
  if (run.Succeeded()) return 0;
  if (run.exitCode == kXdgNoTool) return kMailErrorNoMailClient;
  // Killed, or ended by a signal: a failure of the mail program.
  const int code = run.exitCode > 0 ? run.exitCode : 4;
  return kMailErrorMailClient | static_cast<std::uint32_t>(code & 0xFFFF);
}

std::string MailBodyText() { return g_TextTable.GetText(989) + " (" + g_TextTable.GetText(234) + ")"; }

std::vector<std::string> SplitRecipients(const std::string& field) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = field.find_first_of(",;", start);
    std::string one = field.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto first = one.find_first_not_of(" \t");
    one = first == std::string::npos ? std::string()
                                     : one.substr(first, one.find_last_not_of(" \t") - first + 1);
    if (!one.empty()) out.push_back(std::move(one));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool IsMailAddress(const std::string& address) {
  const std::size_t at = address.find('@');
  if (at == 0 || at == std::string::npos || address.find('@', at + 1) != std::string::npos) return false;
  if (address.size() > mime::kMaxAddressLength) return false;
  const std::string local = address.substr(0, at);
  const std::string domain = address.substr(at + 1);
  // A dot-atom on both sides (RFC 5322 3.2.3): no blanks, no control
  // characters, no specials, no leading, trailing or double dot.
  const auto dotAtom = [](const std::string& part, const char* allowed) {
    if (part.empty() || part.front() == '.' || part.back() == '.' || part.find("..") != std::string::npos)
      return false;
    for (const char ch : part) {
      const auto c = static_cast<unsigned char>(ch);
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || std::strchr(allowed, c) != nullptr;
      if (!ok || c == 0) return false;
    }
    return true;
  };
  return dotAtom(local, "!#$%&'*+-/=?^_`{|}~") && dotAtom(domain, "-");
}

bool IsRecipientList(const std::string& field) {
  const std::vector<std::string> list = SplitRecipients(field);
  return !list.empty() && std::all_of(list.begin(), list.end(), IsMailAddress);
}

MailOutcome SendPreparedMail(const MailFields& mail, const std::vector<std::string>& attachments,
                             VOK_mailer_callback* progress, int port) {
  // The mail program gets no sender (it has its own account) and a blank
  // body rather than none; only the built-in client reports progress.
  VOK_mailer mailer(mail.useMapi ? std::string() : mail.from, mail.useMapi ? nullptr : progress,
                    mail.useMapi ? std::nullopt : std::optional<std::string>(mail.server), mail.userName,
                    mail.password, port);
  MailOutcome outcome;
  outcome.code = mailer.Dispatch(mail.subject, mail.body.empty() && mail.useMapi ? " " : mail.body,
                                 SplitRecipients(mail.to), attachments, false);
  outcome.problem = mailer.LastProblem();
  return outcome;
}

int MarkMailedFiles(CFileStore& store, uint32_t result, const std::vector<int32_t>& sendList,
                    bool byMailProgram) {
  // The mail program's window opening is no mail sent: the user may still
  // discard it, and a file marked sent would be left out next time.
  if (result != 0 || byMailProgram) return 0;
  std::set<int32_t> done;
  int marked = 0;
  for (const int32_t id : sendList) {
    if (!done.insert(id).second || !store.GetRecordCopy(id)) continue;
    if (store.MarkSent(id, true)) {
      store.SetSendAction(id, kSendActionEmail);
      ++marked;
    }
  }
  return marked;
}

std::vector<std::string> AttachmentPaths(const std::vector<StoredFileRecord>& attachments) {
  std::vector<std::string> out;
  out.reserve(attachments.size());
  for (const auto& r : attachments) out.push_back(r.m_szPath);
  return out;
}
