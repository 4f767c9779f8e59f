#pragma once
// The mail sender: one e-mail with file attachments, through the program's
// own SMTP client when a server is set, otherwise handed to the user's mail
// program with xdg-email (subject, body, recipients and attachments filled
// in; the user sends it from there). One result code tells success from the
// three classes of failure (store/mail_result.h).
//
// The main frame's mail worker sends through SendPreparedMail, which builds
// one VOK_mailer per send on the worker's thread and calls Dispatch; the
// mailer starts no thread. The progress
// callback is called on that thread (CProgressDlg takes the reports to the
// user-interface thread itself).
//
// Through xdg-email an exit code of 0 means only that the mail program's
// window opened: the user may still discard the message, so nothing is
// counted as sent on that path. No text passes through a shell:
// every value is one argument of its own, the recipients behind --to, --cc
// and --bcc, where xdg-email encodes them into the mailto: address.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/mail_result.h"
#include "store/mailer_callback.h"
#include "store/stored_file_record.h"

class CFileStore;

class VOK_mailer {
 public:
  // The sender and port are always kept; the server and, with it, the user
  // name and password only when a server is given (none: the mail program).
  VOK_mailer(std::string sender, VOK_mailer_callback* progress, std::optional<std::string> server,
             std::optional<std::string> userName, std::optional<std::string> password, int port);
  virtual ~VOK_mailer() = default;
  VOK_mailer(const VOK_mailer&) = delete;
  VOK_mailer& operator=(const VOK_mailer&) = delete;

  // One recipient (none: an empty list), no blind copies.
  virtual std::uint32_t Send(const std::string& subject, const std::string& body,
                             const std::optional<std::string>& recipient,
                             const std::vector<std::string>& attachments);
  // SendSmtp when the server text is not empty, else SendMapi.
  virtual std::uint32_t Dispatch(const std::string& subject, const std::string& body,
                                 const std::vector<std::string>& recipients,
                                 const std::vector<std::string>& attachments, bool blind);
  // The first recipient is the "To"; each further one a carbon copy, or a
  // blind copy with blind. No recipient: kMailErrorTransfer, nothing sent.
  virtual std::uint32_t SendSmtp(const std::string& subject, const std::string& body,
                                 const std::vector<std::string>& recipients,
                                 const std::vector<std::string>& attachments, bool blind);
  // Through xdg-email: 0 when it handed the message over; it not being
  // installed gives kMailErrorMailClient | 1, no mail program set up
  // (its exit code 3) kMailErrorNoMailClient, another exit code n
  // kMailErrorMailClient | n.
  virtual std::uint32_t SendMapi(const std::string& subject, const std::string& body,
                                 const std::vector<std::string>& recipients,
                                 const std::vector<std::string>& attachments, bool blind);

  // Why the last SMTP send failed, in plain words (MailResultText shows it).
  const std::string& LastProblem() const { return m_problem; }

 private:
  VOK_mailer_callback* m_callback;
  std::string m_sender;
  std::string m_server;
  std::string m_userName;
  std::string m_password;
  int m_port;
  std::string m_problem;
};

// The port of the send-files command; the SMTP submission port is not used.
inline constexpr int kMailPort = 25;

// The body of a mail of stored files: text 989, a blank and the program's
// web address in parentheses.
std::string MailBodyText();

// What a mail of stored files needs, as the send-files wizard prepared it.
struct MailFields {
  std::string from;
  std::string to;
  std::string server;
  std::string userName;
  std::string password;
  std::string body;
  std::string subject;
  bool useMapi = false;
  std::string fileNames;  // the names of the files, each preceded by a blank
};

// The addresses of a recipient field: split on commas and semicolons, blanks
// around each dropped, empty entries left out.
std::vector<std::string> SplitRecipients(const std::string& field);
// One plain address: local@domain, each a dot-atom, at most 244 characters.
bool IsMailAddress(const std::string& address);
// The field holds at least one address and each of them is one.
bool IsRecipientList(const std::string& field);

// What a send came to: the mail sender's result code and, for a failure,
// its cause in plain words (for MailResultText).
struct MailOutcome {
  MailOutcome(std::uint32_t result = 0, std::string why = {}) : code(result), problem(std::move(why)) {}
  std::uint32_t code;
  std::string problem;
};

// Sends the mail the send-files wizard prepared, on the calling thread: to
// every address of the To field (the first as "To", the others as copies),
// through the built-in client with the progress callback, or handed to the
// mail program.
MailOutcome SendPreparedMail(const MailFields& mail, const std::vector<std::string>& attachments,
                             VOK_mailer_callback* progress, int port = kMailPort);

// After a send with the mail sender's result: when the mail went (result
// 0) through the built-in client, every record of the send list that still
// exists is marked sent with the send action of an e-mail, in list order,
// each once; after a failure, and when the mail was only handed to the mail
// program, nothing is. The number marked.
int MarkMailedFiles(CFileStore& store, uint32_t result, const std::vector<int32_t>& sendList,
                    bool byMailProgram = false);

// The attachment paths of the records (the copies the wizard made).
std::vector<std::string> AttachmentPaths(const std::vector<StoredFileRecord>& attachments);
