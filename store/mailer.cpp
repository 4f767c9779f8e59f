#include "store/mailer.h"

#include <chrono>
#include <cstdio>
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

}  // namespace

std::string MailResultText(std::uint32_t code) {
  if (code == 0) return {};
  const std::uint32_t number = MailResultNumber(code);
  switch (MailResultClass(code)) {
    case kMailErrorSmtpReply:
      return g_TextTable.FormatText(983, number);
    case kMailErrorMailClient:
      return code == kMailErrorNoMailClient ? g_TextTable.GetText(1150) : g_TextTable.FormatText(984, number);
    default:
      break;
  }
  switch (code) {
    case kMailErrorTransfer:
      return g_TextTable.GetText(985);
    case kMailErrorConnect:
      return g_TextTable.GetText(986);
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
  smtp.LoadTlsSettings(m_settingsFile.empty() ? g_SettingsFile : m_settingsFile);
  if (m_port <= 0 || m_port > 65535) {
    m_problem = "no usable port";
    return kMailErrorConnect;
  }
  smtp.SetPort(static_cast<std::uint16_t>(m_port));
  smtp.SetUserName(m_userName);
  smtp.SetPassword(m_password);
  if (!smtp.Connect(m_server)) {
    m_problem = smtp.LastProblem();
    return smtp.RefusedPlainLogin() ? kMailErrorNoSecureLogin : kMailErrorConnect;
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
  if (result != 0) m_problem = smtp.LastProblem().empty() ? smtp.LastReply() : smtp.LastProblem();
  // The client's destructor sends QUIT when the session is still in step.
  return MailResultFromSmtp(result);
}

std::uint32_t VOK_mailer::SendMapi(const std::string& subject, const std::string& body,
                                   const std::vector<std::string>& recipients,
                                   const std::vector<std::string>& attachments, bool blind) {
  std::vector<std::string> argv = {"xdg-email", "--utf8"};
  // xdg-email refuses an empty value after an option: such values are left out.
  if (!subject.empty()) argv.insert(argv.end(), {"--subject", subject});
  if (!body.empty()) argv.insert(argv.end(), {"--body", body});
  bool first = true;
  for (const std::string& r : recipients) {
    if (r.empty()) continue;
    argv.insert(argv.end(), {first ? "--to" : (blind ? "--bcc" : "--cc"), r});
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

int MarkMailedFiles(CFileStore& store, uint32_t result, const std::vector<int32_t>& sendList) {
  if (result != 0) return 0;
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
