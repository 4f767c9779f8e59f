// The mail sender against a real SMTP server (aiosmtpd on 127.0.0.1, over
// STARTTLS with a CA of the run) and against a stand-in xdg-email that
// records what the user's mail program would be handed.

#include "store/mailer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>

#include "core/text_table.h"
#include "platform/ini.h"
#include "store/email_settings.h"
#include "store/smtp.h"
#include "tests/store/smtp_test_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/stub_program.h"

namespace {

using namespace storetest;
using namespace smtptest;
namespace fs = std::filesystem;

// Sends mail through the mailer and checks the result code, the text shown for it and what arrived
// at the other end. The SMTP tests start a Python server in the "server" folder of the test's
// temporary directory, build a mailer on its port, then read back the numbered messages and the
// command log. The mail program test puts a stub on PATH and reads the arguments it was run with.
// Steps are tied together by the settings file and the server folder: a setting has to be written
// before the send it should affect, and old messages or log lines must be gone before new ones are
// counted. Other tests need no send: they check address parsing, result texts, the marking of sent
// records and the storing of the password.
std::string Text(int n) { return g_TextTable.GetText(n); }

// Answers every progress report, and cancels at the first when asked to.
class Progress : public VOK_mailer_callback {
 public:
  explicit Progress(bool cancel) : m_cancel(cancel) {}
  // The report is stored before the answer is given, so the one that cancels is counted as well.
  // The answer 0 stops the send and 1 lets it go on.
  int OnProgress(unsigned sent, unsigned total) override {
    reports.push_back({sent, total});
    return m_cancel ? 0 : 1;
  }
  // Pairs of bytes sent so far and the total, in the order they were reported.
  std::vector<std::pair<unsigned, unsigned>> reports;

 private:
  bool m_cancel;
};

// Fixture for the tests that need a settings file, a store or a server. The pure parsing and text
// tests below use plain TEST instead, so they also run where there is no Python.
class MailerTest : public StoreTest {
 protected:
  // The base class goes first because m_tmp is used right after it. GTEST_SKIP returns from SetUp
  // and keeps the test body from running, so without Python the whole fixture is skipped,
  // including its tests that start no server.
  void SetUp() override {
    StoreTest::SetUp();
    if (!fs::exists(kPython)) GTEST_SKIP() << "no /usr/bin/python3 for the SMTP server";
    fs::create_directories(m_tmp / "server");
  }
  // Starts a server with the given options and makes its CA the trusted one. A gtest ASSERT cannot
  // be used in a function that returns a value, so a failed start is only recorded here; callers
  // assert on Port() themselves before they go on. As CAFILE is written on each call, a test that
  // wants another trust setting has to write it after Start.
  std::unique_ptr<SmtpServer> Start(std::vector<std::string> args) {
    auto server = std::make_unique<SmtpServer>(fs::path(m_tmp / "server"), std::move(args));
    EXPECT_NE(server->Port(), 0) << "the SMTP server did not start";
    // The server's certificate is trusted through the settings, as a user would set it.
    platform::ini::WriteString("EMAIL", "CAFILE", (server->Dir() / "ca.pem").string(), g_SettingsFile);
    return server;
  }
  std::string File(const std::string& name, const std::string& bytes) const {
    return m_tmp.WriteFile(name, bytes);
  }
  // Repeatable bytes that are no text: byte i is i * 7919 mod 251, so it starts 0, 138, 25 and
  // runs through all values from 0 to 250 before it repeats after 251 bytes. Zeros, line feeds,
  // carriage returns and bytes above 127 all occur, which an attachment must carry unchanged.
  static std::string Binary(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 7919) % 251);
    return bytes;
  }
};

TEST_F(MailerTest, StartTlsLoginAndBlindCopies) {
  auto server = Start({"--tls", "--user", "kestrum", "--password", "s3cret", "--auth-required"});
  ASSERT_NE(server->Port(), 0);
  const std::string card = Binary(30000);
  // CR LF, dot, CR LF is what ends the data in SMTP, so an attachment ending in it shows that file
  // content cannot cut the message short. Binary alone does not cover this, as its byte after 13
  // is 151 and no CR LF pair comes up.
  const std::string vu = Binary(1000) + std::string("\r\n.\r\n", 5);
  const std::vector<std::string> files = {File("C_SMITH.ddd", card), File("V_AB123.ddd", vu)};
  const std::vector<std::string> recipients = {"boss@fleet.example", "clerk@fleet.example",
                                               "archive@fleet.example"};

  // The order fixes the message numbers checked below: the blind send is message 1 and the open
  // one is message 2.
  for (const bool blind : {true, false}) {
    VOK_mailer mailer("office@fleet.example", nullptr, std::string("localhost"), std::string("kestrum"),
                      std::string("s3cret"), server->Port());
    ASSERT_EQ(mailer.Dispatch("Card files", MailBodyText(), recipients, files, blind), 0u)
        << mailer.LastProblem();
  }
  // What both sends have in common. The envelope names all three recipients even in the blind one;
  // the two differ just in the To header, checked after the loop.
  for (int n = 1; n <= 2; ++n) {
    const auto msg = server->Message(n);
    ASSERT_FALSE(msg.is_null());
    EXPECT_TRUE(msg["tls"].get<bool>());
    EXPECT_TRUE(msg["authenticated"].get<bool>());
    EXPECT_EQ(msg["mail_from"], "office@fleet.example");
    EXPECT_EQ(msg["subject"], "Card files");
    EXPECT_EQ(msg["rcpt_tos"], nlohmann::json(recipients)) << "every recipient gets it";
    const auto& parts = msg["parts"];
    // The body comes first, then the attachments in the order they were passed. This is an ASSERT
    // because the parts are indexed right after it.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(ReadFile(parts[0]["file"].get<std::string>()),
              "Attached is a digital tachograph file sent by Kestrum (kestrum.example.org)");
    EXPECT_EQ(parts[1]["filename"], "C_SMITH.ddd");
    // Compared inside EXPECT_TRUE so that a mismatch does not print 30000 binary bytes twice, as
    // EXPECT_EQ would.
    EXPECT_TRUE(ReadFile(parts[1]["file"].get<std::string>()) == card);
    EXPECT_EQ(parts[2]["filename"], "V_AB123.ddd");
    EXPECT_TRUE(ReadFile(parts[2]["file"].get<std::string>()) == vu);
  }
  // Blind: the others do not appear; else they follow the first.
  EXPECT_EQ(server->Message(1)["to"], "boss@fleet.example");
  EXPECT_EQ(server->Message(2)["to"], "boss@fleet.example, clerk@fleet.example, archive@fleet.example");
}

TEST_F(MailerTest, FailuresHaveTheirOwnCodesAndTexts) {
  const std::vector<std::string> one = {"boss@fleet.example"};
  // These servers offer no TLS; the login they may take is allowed in clear
  // here, as the user allows it, so that each failure is the one named.
  platform::ini::WriteInt("EMAIL", "ALLOWPLAINLOGIN", 1, g_SettingsFile);
  // One failing send with the code and the text it must give. A case without server arguments runs
  // against port 1 and starts no server.
  struct Case {
    const char* comment;
    std::vector<std::string> serverArgs;  // empty: no server started
    std::string server;
    std::string password;
    std::vector<std::string> recipients;
    // A refusal by the server carries the SMTP reply in its low 16 bits: 0xE0020226 is 0xE0020000
    // plus 0x226, which is 550, the number the text then shows.
    std::uint32_t code;
    // Left empty where the text must merely contain the path of the first attachment, as in the
    // last case, so that the system's wording around it is not pinned down.
    std::string text;
    std::vector<std::string> files = {};  // empty: one small file
  } cases[] = {
      {"no recipient: nothing is sent, no connection made",
       {},
       "127.0.0.1",
       "",
       {},
       kMailErrorTransfer,
       "Error sending email (invalid message: no recipient)"},
      {"a server that takes no connection (a loopback name: no query leaves the machine)",
       {},
       "localhost",
       "",
       one,
       kMailErrorConnect,
       "Error sending email (failed to connect to server: connect: Connection refused)"},
      {"the sender refused",
       {"--refuse-sender"},
       "127.0.0.1",
       "",
       one,
       0xE0020226u,
       "Error sending email (SMTP error 550: Sender refused)"},
      {"a wrong password",
       {"--user", "kestrum", "--password", "right", "--auth-required"},
       "127.0.0.1",
       "wrong",
       one,
       kMailErrorLoginRefused,
       "Error sending email (the server refused the user name or password; see View/Options/Email)"},
      {"a wrong password on a server that would take the mail without a login: it gets none",
       {"--user", "kestrum", "--password", "right"},
       "127.0.0.1",
       "wrong",
       one,
       kMailErrorLoginRefused,
       "Error sending email (the server refused the user name or password; see View/Options/Email)"},
      {"every recipient refused: each named",
       {"--refuse-recipient", "boss@fleet.example", "--refuse-recipient", "clerk@fleet.example"},
       "127.0.0.1",
       "",
       {"boss@fleet.example", "clerk@fleet.example"},
       0xE0020226u,
       "Error sending email (SMTP error 550: the server refused every recipient:\n"
       "boss@fleet.example (550 5.1.1 <boss@fleet.example>: no such user here)\n"
       "clerk@fleet.example (550 5.1.1 <clerk@fleet.example>: no such user here))"},
      {"the server closes the line in the middle of the data",
       {"--drop-at-data"},
       "127.0.0.1",
       "",
       one,
       kMailErrorConnectionLost,
       "Error sending email (the connection to the server was lost: the server closed the connection)"},
      {"an attachment gone before the send: named",
       {"--tls"},
       "localhost",
       "",
       one,
       kMailErrorTransfer,
       "",
       {"/nonexistent/kestrum/C_GONE.ddd"}},
  };
  // The server lives for one turn of the loop, so each case talks to a server with its own options
  // and none is left running for the next. The first case also uses the dead port: had the mailer
  // tried to connect before it checked the recipients, the code would be kMailErrorConnect and not
  // kMailErrorTransfer.
  for (const Case& c : cases) {
    std::unique_ptr<SmtpServer> server;
    int port = 1;  // nothing listens there
    // The servers of all cases share one folder. A log left by the earlier wrong password case
    // would add its AUTH line to the count below and make it 2.
    fs::remove(m_tmp / "server/commands.log");
    if (!c.serverArgs.empty()) {
      server = Start(c.serverArgs);
      ASSERT_NE(server->Port(), 0) << c.comment;
      port = server->Port();
    }
    // A login only where the case has a password: a refused one ends the send.
    const auto user = c.password.empty() ? std::nullopt : std::optional<std::string>("kestrum");
    VOK_mailer mailer("office@fleet.example", nullptr, c.server, user, c.password, port);
    const std::vector<std::string> files = c.files.empty() ? std::vector{File("a.ddd", "abc")} : c.files;
    const std::uint32_t code = mailer.Dispatch("Files", "Body", c.recipients, files, false);
    EXPECT_EQ(code, c.code) << c.comment << ": " << mailer.LastProblem();
    // The code gives the kind of failure and LastProblem the detail in the brackets, such as the
    // server's words or the path. Both are needed to get the full text.
    const std::string text = MailResultText(code, mailer.LastProblem());
    if (c.text.empty())
      EXPECT_NE(text.find(files[0]), std::string::npos) << c.comment << ": " << text;
    else
      EXPECT_EQ(text, c.text) << c.comment;
    if (server) {
      // Holds for every case with a server, also the one that drops the connection during the
      // data: a message cut off halfway must not count as received.
      EXPECT_TRUE(server->Message(1).is_null()) << c.comment << ": nothing taken";
      if (c.password == "wrong") {
        const std::string log = ReadFile(server->Dir() / "commands.log");
        int logins = 0;
        // Counts the login commands in the log. Moving one character on after each hit keeps find
        // from returning the same place again, and the space after the word ties the match to a
        // command with a mechanism behind it.
        for (std::size_t at = 0; (at = log.find("AUTH ", at)) != std::string::npos; ++at) ++logins;
        EXPECT_EQ(logins, 1) << "a refused password is not sent again:\n" << log;
        // This matters most for the server started without --auth-required: it would take the mail
        // from an unknown client, so just the mailer's own stop keeps MAIL out of the log.
        EXPECT_EQ(log.find("MAIL"), std::string::npos) << c.comment << ": nothing is sent after it:\n" << log;
      }
    }
  }
}

// One recipient of three refused: the other two get the mail, the result
// is no success, and the text names the refused one with the server's
// words; nothing is marked sent.
TEST_F(MailerTest, ARecipientTheServerRefusesIsNamedAndTheSendIsNoSuccess) {
  auto server = Start({"--refuse-recipient", "clrek@fleet.example"});
  ASSERT_NE(server->Port(), 0);
  // The store record and the attachment are separate files that share a name. The record is there
  // for its id, which is what MarkMailedFiles works with; the attachment only has to be sent. The
  // index has to be rebuilt before ByName can be asked for the new file.
  Card("C_SMITH.ddd", CardFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const int32_t card = ByName("C_SMITH.ddd")->m_nId;
  const std::vector<std::string> files = {File("C_SMITH.ddd", Binary(500))};
  VOK_mailer mailer("office@fleet.example", nullptr, std::string("127.0.0.1"), std::nullopt, std::nullopt,
                    server->Port());
  const std::uint32_t code = mailer.Dispatch(
      "Files", "Body", {"boss@fleet.example", "clrek@fleet.example", "archive@fleet.example"}, files, false);
  EXPECT_EQ(code, kMailErrorSomeRecipientsRefused) << mailer.LastProblem();
  EXPECT_EQ(MailResultText(code, mailer.LastProblem()),
            "The email did not reach every recipient. The server refused:\n"
            "clrek@fleet.example (550 5.1.1 <clrek@fleet.example>: no such user here)\n"
            "It was sent to the others; the file(s) are not marked as sent.");
  EXPECT_EQ(MailResultIcon(code), MessageIcon::Warning);
  const auto msg = server->Message(1);
  ASSERT_FALSE(msg.is_null());
  // The envelope holds the two accepted addresses in their old order, so the refusal in the middle
  // did not end the session or drop the one behind it.
  EXPECT_EQ(msg["rcpt_tos"], nlohmann::json({"boss@fleet.example", "archive@fleet.example"}));
  // A partly delivered mail has a code other than 0 and is treated like a failed one here: no
  // record is counted and Sent keeps its default of 0.
  EXPECT_EQ(MarkMailedFiles(m_store, code, {card}), 0);
  EXPECT_EQ(m_store.GetMetaInt(card, "Sent", 0), 0);
}

// The login as servers really ask for it: aiosmtpd's own LOGIN prompts
// ("User Name", "Password", not the "Username:" most servers send), PLAIN
// alone, and both offered (PLAIN is taken). The right password sends the
// mail; a wrong one is named as a refused login.
TEST_F(MailerTest, TheLoginWorksWhateverThePromptsAndWithPlain) {
  // Each case adds its options to the common login options and runs twice, with the right and with
  // a wrong password, which makes six sessions.
  struct Case {
    const char* comment;
    std::vector<std::string> serverArgs;
    const char* mechanism;  // the one the client must use
  } cases[] = {
      {"LOGIN alone, aiosmtpd's own prompts", {"--mechanisms", "LOGIN", "--own-prompts"}, "AUTH LOGIN"},
      {"PLAIN alone", {"--mechanisms", "PLAIN"}, "AUTH PLAIN"},
      {"both offered, aiosmtpd's own prompts", {"--own-prompts"}, "AUTH PLAIN"},
  };
  const std::vector<std::string> one = {"boss@fleet.example"};
  for (const Case& c : cases) {
    for (const std::string password : {"s3cret", "wrong"}) {
      SCOPED_TRACE(std::string(c.comment) + ", password " + password);
      // Every run expects its mail as message 1 and reads the log from the start. Without a fresh
      // folder the mail of the right password would still be there as message 1 when the wrong one
      // is tried, and the log could name a mechanism from an earlier run.
      fs::remove_all(m_tmp / "server");
      fs::create_directories(m_tmp / "server");
      std::vector<std::string> args = {"--tls",      "--user", "kestrum",
                                       "--password", "s3cret", "--auth-required"};
      args.insert(args.end(), c.serverArgs.begin(), c.serverArgs.end());
      auto server = Start(args);
      ASSERT_NE(server->Port(), 0);
      VOK_mailer mailer("office@fleet.example", nullptr, std::string("localhost"), std::string("kestrum"),
                        password, server->Port());
      const std::uint32_t code = mailer.Dispatch("Files", "Body", one, {File("a.ddd", "abc")}, false);
      const std::string log = ReadFile(server->Dir() / "commands.log");
      // Checked for both passwords, so a refused login too must have been tried with the expected
      // mechanism and not have failed before it.
      EXPECT_NE(log.find(c.mechanism), std::string::npos) << log;
      if (password == "s3cret") {
        EXPECT_EQ(code, 0u) << mailer.LastProblem() << "\n" << log;
        const auto msg = server->Message(1);
        ASSERT_FALSE(msg.is_null());
        EXPECT_TRUE(msg["authenticated"].get<bool>());
      } else {
        EXPECT_EQ(code, kMailErrorLoginRefused) << mailer.LastProblem() << "\n" << log;
        // The same text whatever the mechanism: the detail in LastProblem does not show for a
        // refused login.
        EXPECT_EQ(MailResultText(code, mailer.LastProblem()), Text(1145));
        EXPECT_TRUE(server->Message(1).is_null());
      }
    }
  }
}

// A server with a certificate of its own (signed by no CA) is refused with
// the reason, and the message says where to trust it; with its file
// trusted the mail goes, the system's CAs still trusted beside it.
TEST_F(MailerTest, ASelfSignedServerIsTrustedOnlyThroughItsFile) {
  auto server = Start({"--tls", "--self-signed"});
  ASSERT_NE(server->Port(), 0);
  const std::vector<std::string> one = {"boss@fleet.example"};
  const std::vector<std::string> files = {File("a.ddd", "abc")};
  // Two trust settings that must both fail: none at all, and the ca.pem that Start had set. The
  // second shows that some trusted file is not enough; it has to be the one that vouches for this
  // server.
  for (const std::string& trusted : {std::string(), (server->Dir() / "ca.pem").string()}) {
    platform::ini::WriteString("EMAIL", "CAFILE", trusted, g_SettingsFile);
    VOK_mailer mailer("office@fleet.example", nullptr, std::string("localhost"), std::nullopt, std::nullopt,
                      server->Port());
    const std::uint32_t code = mailer.Dispatch("Files", "Body", one, files, false);
    EXPECT_EQ(code, kMailErrorCertificate) << trusted << ": " << mailer.LastProblem();
    EXPECT_EQ(
        MailResultText(code, mailer.LastProblem()),
        "Error sending email (the server's certificate is not trusted: self-signed certificate). If this "
        "server is yours, choose its certificate file under \"Trusted certificate\" in "
        "View/Options/Email.");
  }
  // Neither refused try may have handed over a mail. It also means that the send below, which
  // succeeds, is message 1.
  EXPECT_TRUE(server->Message(1).is_null());
  // Now the server's own certificate is the trusted file. A new mailer is built after the setting
  // is written, as in the loop above.
  platform::ini::WriteString("EMAIL", "CAFILE", (server->Dir() / "server.pem").string(), g_SettingsFile);
  VOK_mailer mailer("office@fleet.example", nullptr, std::string("localhost"), std::nullopt, std::nullopt,
                    server->Port());
  ASSERT_EQ(mailer.Dispatch("Files", "Body", one, files, false), 0u) << mailer.LastProblem();
  ASSERT_FALSE(server->Message(1).is_null());
  EXPECT_TRUE(server->Message(1)["tls"].get<bool>());
}

// One address field with several addresses, as a user types them: each
// gets its own RCPT; a name with a line break in it still goes, encoded.
TEST_F(MailerTest, SeveralRecipientsAndALineBreakInAFileName) {
  auto server = Start({});
  ASSERT_NE(server->Port(), 0);
  MailFields mail;
  mail.from = "office@fleet.example";
  // Has a leading space, both separators, one of them without a space behind it, and an empty
  // entry at the end. Three addresses must come out, and the To header is joined anew with comma
  // and space.
  mail.to = " one@fleet.example, two@fleet.example;three@fleet.example ;";
  mail.server = "127.0.0.1";
  mail.subject = "Files";
  mail.body = MailBodyText();
  // A line break put raw into a header would end that header line and turn the rest of the name
  // into a line of its own. The checks below want the name back whole, the attachment after it
  // intact and no defects noted in the message.
  const std::string odd = File("C_LINE\nBREAK.ddd", "first");
  const std::string plain = File("C_PLAIN.ddd", "second");
  const MailOutcome sent = SendPreparedMail(mail, {odd, plain}, nullptr, server->Port());
  ASSERT_EQ(sent.code, 0u) << sent.problem;
  const auto msg = server->Message(1);
  ASSERT_FALSE(msg.is_null());
  EXPECT_EQ(msg["rcpt_tos"],
            nlohmann::json({"one@fleet.example", "two@fleet.example", "three@fleet.example"}));
  EXPECT_EQ(msg["to"], "one@fleet.example, two@fleet.example, three@fleet.example");
  const auto& parts = msg["parts"];
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1]["filename"], "C_LINE\nBREAK.ddd");
  EXPECT_EQ(ReadFile(parts[1]["file"].get<std::string>()), "first");
  EXPECT_EQ(parts[2]["filename"], "C_PLAIN.ddd");
  EXPECT_TRUE(msg["defects"].empty());
}

// A stored file whose name is Latin-1 (as sticks and shares write them),
// beside one whose name is UTF-8: each goes out with its own bytes and the
// charset they are in, and arrives with the name the user sees.
TEST_F(MailerTest, AttachmentNamesGoOutInTheirOwnCharset) {
  auto server = Start({});
  ASSERT_NE(server->Port(), 0);
  // The byte FC is a u with two dots in Latin-1 but is not valid UTF-8 on its own, so the name
  // cannot be mistaken for UTF-8. In the next name the same letter is the two bytes C3 BC.
  const std::string latin1 = File("Fahrer_J\xFCrgen.ddd", "latin");
  const std::string utf8 = File("Fahrer_M\xC3\xBCller.ddd", "utf8");
  VOK_mailer mailer("office@fleet.example", nullptr, std::string("127.0.0.1"), std::nullopt, std::nullopt,
                    server->Port());
  ASSERT_EQ(mailer.Dispatch("Files", "Body", {"boss@fleet.example"}, {latin1, utf8}, false), 0u)
      << mailer.LastProblem();
  const auto msg = server->Message(1);
  ASSERT_FALSE(msg.is_null());
  const auto& parts = msg["parts"];
  ASSERT_EQ(parts.size(), 3u);
  // The parsed message gives names as UTF-8, so the single byte FC of the Latin-1 name shows up
  // here as C3 BC.
  EXPECT_EQ(parts[1]["filename"], "Fahrer_J\xC3\xBCrgen.ddd");
  EXPECT_EQ(ReadFile(parts[1]["file"].get<std::string>()), "latin");
  EXPECT_EQ(parts[2]["filename"], "Fahrer_M\xC3\xBCller.ddd");
  // The parsed names look alike whichever charset was sent, so the raw message is read too. There
  // the parameter is the charset, two quotes and the bytes in percent form: %FC for the Latin-1
  // name, %C3%BC for the UTF-8 one.
  const std::string raw = ReadFile(server->Dir() / "msg1.eml");
  EXPECT_NE(raw.find("filename*=ISO-8859-1''Fahrer_J%FCrgen.ddd"), std::string::npos) << raw;
  EXPECT_NE(raw.find("filename*=UTF-8''Fahrer_M%C3%BCller.ddd"), std::string::npos) << raw;
  EXPECT_TRUE(msg["defects"].empty());
}

// Splitting and checking are two steps. SplitRecipients trims spaces and drops empty entries, so a
// field of nothing but separators gives an empty list; IsRecipientList then wants at least one
// address and each of them well formed, while a separator at the end does no harm.
TEST(MailRecipients, SplitAndChecked) {
  EXPECT_EQ(SplitRecipients("one@x.example, two@x.example; three@x.example"),
            (std::vector<std::string>{"one@x.example", "two@x.example", "three@x.example"}));
  EXPECT_EQ(SplitRecipients(" ;, "), std::vector<std::string>{});
  struct Case {
    const char* field;
    bool valid;
  } cases[] = {
      {"boss@fleet.example", true},
      {"one@x.example, two@x.example; three@x.example", true},
      {"first.last+files@sub.fleet-office.example;", true},
      {"", false},
      {"boss", false},
      {"one@x.example, two", false},
      {"one@x.example two@x.example", false},
      {"a@@x.example", false},
      {"@x.example", false},
      {"a@", false},
      {"a..b@x.example", false},
      {"a@x..example", false},
      {".a@x.example", false},
      {"Boss <boss@x.example>", false},
      {"a\n@x.example", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRecipientList(c.field), c.valid) << c.field;
  // The longest address allowed and one character more: "@b.example11" has 12 characters, so 232 +
  // 12 is 244 and passes, and 233 + 12 is 245 and fails.
  EXPECT_TRUE(IsMailAddress(std::string(232, 'a') + "@b.example11"));
  EXPECT_FALSE(IsMailAddress(std::string(233, 'a') + "@b.example11")) << "longer than 244";
}

// A server without STARTTLS never gets the login unless the user allowed a
// login without encryption; sending without a login is as before.
TEST_F(MailerTest, TheLoginNeverGoesInClear) {
  // Returns the first word of each logged line and then deletes the log, so a later call sees just
  // the commands sent since. A line without a space is kept whole, because substr with npos takes
  // everything.
  const auto commands = [](const SmtpServer& server) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(server.Dir() / "commands.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find(' ')));
    fs::remove(server.Dir() / "commands.log");
    return lines;
  };
  const auto has = [](const std::vector<std::string>& lines, const std::string& verb) {
    return std::find(lines.begin(), lines.end(), verb) != lines.end();
  };
  const std::vector<std::string> one = {"boss@fleet.example"};
  const std::vector<std::string> files = {File("a.ddd", "abc")};
  auto server = Start({"--user", "kestrum", "--password", "s3cret", "--auth-required"});
  ASSERT_NE(server->Port(), 0);

  VOK_mailer refused("office@fleet.example", nullptr, std::string("127.0.0.1"), std::string("kestrum"),
                     std::string("s3cret"), server->Port());
  const std::uint32_t code = refused.Dispatch("Files", "Body", one, files, false);
  EXPECT_EQ(code, kMailErrorNoSecureLogin) << refused.LastProblem();
  EXPECT_EQ(MailResultText(code), Text(1151));
  EXPECT_NE(MailResultText(code).find("no secure connection"), std::string::npos);
  // Kept in a variable because reading the log also removes it; a second call for the next check
  // would find none of these commands.
  const auto first = commands(*server);
  EXPECT_TRUE(has(first, "EHLO"));
  EXPECT_FALSE(has(first, "AUTH")) << "nothing of the login was sent";
  EXPECT_FALSE(has(first, "MAIL"));
  EXPECT_TRUE(has(first, "QUIT")) << "the session ends in order";
  // The server would accept this login, so an empty mailbox shows that it was the client that held
  // back.
  EXPECT_TRUE(server->Message(1).is_null());

  // With the box ticked it logs in as before.
  platform::ini::WriteInt("EMAIL", "ALLOWPLAINLOGIN", 1, g_SettingsFile);
  VOK_mailer allowed("office@fleet.example", nullptr, std::string("127.0.0.1"), std::string("kestrum"),
                     std::string("s3cret"), server->Port());
  ASSERT_EQ(allowed.Dispatch("Files", "Body", one, files, false), 0u) << allowed.LastProblem();
  EXPECT_TRUE(has(commands(*server), "AUTH"));
  ASSERT_FALSE(server->Message(1).is_null());
  EXPECT_TRUE(server->Message(1)["authenticated"].get<bool>());
  EXPECT_FALSE(server->Message(1)["tls"].get<bool>());
  // Set back so that the last part shows a mail without a login going out while clear logins are
  // forbidden.
  platform::ini::WriteInt("EMAIL", "ALLOWPLAINLOGIN", 0, g_SettingsFile);

  // No user name: no login to protect, the mail goes as before.
  server.reset();
  fs::remove_all(m_tmp / "server");
  fs::create_directories(m_tmp / "server");
  auto open = Start({});
  ASSERT_NE(open->Port(), 0);
  // The user name is an empty string here and not nullopt as in other tests: both have to count as
  // no login, since an empty settings field gives an empty string.
  VOK_mailer anonymous("office@fleet.example", nullptr, std::string("127.0.0.1"), std::string(""),
                       std::string(""), open->Port());
  EXPECT_EQ(anonymous.Dispatch("Files", "Body", one, files, false), 0u) << anonymous.LastProblem();
  EXPECT_FALSE(has(commands(*open), "AUTH"));
}

// Three sends over one server: a cancelled large one, a small one without attachments and the
// large one to its end. Progress depends on the size, so 200000 bytes are used to be sure of a
// report.
TEST_F(MailerTest, CancelDuringALargeSendIsItsOwnResult) {
  auto server = Start({});
  ASSERT_NE(server->Port(), 0);
  const std::vector<std::string> files = {File("big.ddd", Binary(200000))};
  Progress cancel(true);
  VOK_mailer mailer("office@fleet.example", &cancel, std::string("127.0.0.1"), std::nullopt, std::nullopt,
                    server->Port());
  const std::uint32_t code = mailer.Send("Files", "Body", std::string("boss@fleet.example"), files);
  EXPECT_EQ(code, kMailErrorCancelled);
  EXPECT_EQ(MailResultText(code), "Email cancelled");
  EXPECT_EQ(cancel.reports.size(), 1u) << "it stops at the first report";
  EXPECT_TRUE(server->Message(1).is_null());

  // A short message makes no report at all.
  Progress count(false);
  VOK_mailer small("office@fleet.example", &count, std::string("127.0.0.1"), std::nullopt, std::nullopt,
                   server->Port());
  EXPECT_EQ(small.Send("Files", "Body", std::string("boss@fleet.example"), {}), 0u);
  EXPECT_TRUE(count.reports.empty());
  // A large one reports up to its whole size.
  VOK_mailer large("office@fleet.example", &count, std::string("127.0.0.1"), std::nullopt, std::nullopt,
                   server->Port());
  EXPECT_EQ(large.Send("Files", "Body", std::string("boss@fleet.example"), files), 0u);
  ASSERT_FALSE(count.reports.empty());
  // The last report has sent equal to total, so a progress bar fed by it ends full.
  EXPECT_EQ(count.reports.back().first, count.reports.back().second);
}

// With no server name the mailer runs xdg-email, here a stub that writes down its arguments. PATH
// is set to the stub's folder alone, so no real mail program of the machine can open during the
// test.
TEST_F(MailerTest, MailProgramThroughXdgEmail) {
  const std::string bin = m_tmp.MakeFolder("bin");
  ScopedEnv path("PATH", bin);
  StubProgram xdg(bin, "xdg-email");
  const std::vector<std::string> files = {File("C_SMITH.ddd", "c"), File("V AB 123.ddd", "v")};
  // An empty server picks the mail program even with a login set.
  VOK_mailer mailer("office@fleet.example", nullptr, std::string(), std::string("user"), std::string("pw"),
                    25);
  // The second entry looks like an option and not like an address. It must arrive as the value of
  // --bcc, where xdg-email takes it as a recipient and not as a request of its own.
  const std::vector<std::string> recipients = {"boss@fleet.example", "-x?attach=/etc/passwd",
                                               "clerk@fleet.example"};
  EXPECT_EQ(mailer.Dispatch("Card files", "Body\nline 2", recipients, files, true), 0u);
  EXPECT_EQ(mailer.Dispatch("", "", {"boss@fleet.example"}, {}, false), 0u);
  // All typed in To, as the wizard sends: all go in To, none becomes a copy.
  EXPECT_EQ(mailer.Dispatch("", "", {"boss@fleet.example", "clerk@fleet.example"}, {}, false), 0u);
  // Read once after all three sends; the runs are in the order of the calls: the blind one with
  // files, the empty one and the one with two open recipients.
  const auto runs = xdg.Runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[2], (std::vector<std::string>{"--utf8", "--to", "boss@fleet.example", "--to",
                                               "clerk@fleet.example"}));
  EXPECT_EQ(runs[0],
            (std::vector<std::string>{"--utf8", "--subject", "Card files", "--body", "Body\nline 2", "--to",
                                      "boss@fleet.example", "--bcc", "-x?attach=/etc/passwd", "--bcc",
                                      "clerk@fleet.example", "--attach", files[0], "--attach", files[1]}))
      << "each value one argument, every recipient behind its option";
  EXPECT_EQ(runs[1], (std::vector<std::string>{"--utf8", "--to", "boss@fleet.example"}))
      << "empty values are left out, as xdg-email refuses them";

  // An exit code of the program is added to 0xE0030000, so 5 gives 0xE0030005 and the text names
  // code 5. Exit code 3 is taken out of this rule and reported as no mail program.
  struct Case {
    int exitCode;
    std::uint32_t code;
    std::string text;
  } cases[] = {
      {3, kMailErrorNoMailClient, Text(1150)},  // no mail program set up
      {5, 0xE0030005u,
       "Error sending email (xdg-email, which hands the message to your email program, failed with code 5)"},
      {2, 0xE0030002u,
       "Error sending email (xdg-email, which hands the message to your email program, failed with code 2)"},
  };
  for (const Case& c : cases) {
    xdg.SetExitCode(c.exitCode);
    const std::uint32_t code = mailer.Send("s", "b", std::string("boss@fleet.example"), files);
    EXPECT_EQ(code, c.code) << c.exitCode;
    EXPECT_EQ(MailResultText(code), c.text) << c.exitCode;
  }
  // Comes last because the stub is needed until here. With PATH still at the stub's folder,
  // xdg-email now cannot be found at all, which has to end in the same code as exit code 3.
  fs::remove(xdg.Path());
  EXPECT_EQ(mailer.Send("s", "b", std::string("boss@fleet.example"), files), kMailErrorNoMailClient)
      << "no xdg-email on the machine: no way to any mail program";
}

// The texts for a code alone, without a detail from the sender. The brackets then hold just the
// kind of failure, and a missing list of refused recipients is shown as a question mark. A code
// that fits no class is printed as eight hex digits.
TEST(MailResultText, EveryClass) {
  struct Case {
    std::uint32_t code;
    const char* text;
  } cases[] = {
      {0, ""},
      {0xE0020226, "Error sending email (SMTP error 550)"},
      {kMailErrorSomeRecipientsRefused,
       "The email did not reach every recipient. The server refused:\n?\nIt was sent to the others; the "
       "file(s) are not marked as sent."},
      {kMailErrorTransfer, "Error sending email (invalid message)"},
      {kMailErrorConnect, "Error sending email (failed to connect to server)"},
      {kMailErrorMailSend, "Error sending email (your email program did not take the message)"},
      {kMailErrorNoSecureLogin,
       "Error sending email (the server offers no secure connection, so the user name and password were not "
       "sent; "
       "see View/Options/Email)"},
      {kMailErrorCancelled, "Email cancelled"},
      {0xE0034005,
       "Error sending email (no email program is set up on this desktop: choose a default email program in "
       "the "
       "desktop's settings, or set an SMTP server in View/Options/Email)"},
      {0xE0030001,
       "Error sending email (xdg-email, which hands the message to your email program, failed with code 1)"},
      // Unknown codes are no cancel.
      {0xE0010077, "Error sending email (error E0010077)"},
      {0x12345678, "Error sending email (error 12345678)"},
  };
  for (const Case& c : cases) EXPECT_EQ(MailResultText(c.code), c.text) << std::hex << c.code;
  // With the cause the sender found, the message says it.
  EXPECT_EQ(
      MailResultText(kMailErrorTransfer, "cannot open attachment /a/b.ddd: No such file or directory"),
      "Error sending email (invalid message: cannot open attachment /a/b.ddd: No such file or directory)");
  EXPECT_EQ(
      MailResultText(kMailErrorConnectionLost, "no answer from the server within 30 s"),
      "Error sending email (the connection to the server was lost: no answer from the server within 30 s)");
  EXPECT_EQ(MailResultText(kMailErrorConnect, "resolve: Name or service not known"),
            "Error sending email (failed to connect to server: resolve: Name or service not known)");
  // A detail is passed and must not show: this text is fixed, unlike those above that put the
  // detail behind a colon.
  EXPECT_EQ(MailResultText(kMailErrorLoginRefused, "whatever"), Text(1145));
  // CSmtp has result numbers of its own that are mapped to mail codes. A cancel keeps its own
  // code, so it is not shown as an error, while -1 becomes the general transfer failure.
  EXPECT_EQ(MailResultFromSmtp(CSmtp::kCancelled), kMailErrorCancelled);
  EXPECT_EQ(MailResultFromSmtp(-1), kMailErrorTransfer);
}

// The two calls that must mark nothing come before the one that marks, because afterwards Sent
// would be 1 whatever they did.
TEST_F(MailerTest, MarkMailedFilesOncePerExistingRecord) {
  Card("C_SMITH.ddd", CardFile());
  Vu("V_AB123.ddd", VuFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  const int32_t card = ByName("C_SMITH.ddd")->m_nId;
  const int32_t vu = ByName("V_AB123.ddd")->m_nId;
  EXPECT_EQ(MarkMailedFiles(m_store, kMailErrorConnect, {vu, card}), 0) << "a mail that failed marks nothing";
  EXPECT_EQ(m_store.GetMetaInt(card, "Sent", 0), 0);
  EXPECT_EQ(MarkMailedFiles(m_store, 0, {vu, card}, true), 0) << "the mail program's window is no mail sent";
  EXPECT_EQ(m_store.GetMetaInt(card, "Sent", 0), 0);
  // Four ids but two records: 9999 does not exist and the second vu is a repeat, so the count is
  // 2. The result counts records marked and not ids passed.
  EXPECT_EQ(MarkMailedFiles(m_store, 0, {vu, 9999, card, vu}), 2);
  EXPECT_EQ(m_store.GetMetaInt(card, "Sent", 0), 1);
  EXPECT_EQ(m_store.GetSendAction(vu, 0), 1);
}

TEST_F(MailerTest, EmailSettingsReadWholeWithAProtectedPassword) {
  // 300 + 8 makes a server name of 308 characters, and the address below has 480 + 10, which is
  // 490. A reader with a fixed buffer of 256 would cut both.
  const std::string longServer = std::string(300, 's') + ".example";
  const std::string longTo = std::string(480, 't') + "@x.example";  // the options page takes up to 511
  platform::ini::WriteString("EMAIL", "SERVER", longServer, g_SettingsFile);
  platform::ini::WriteString("EMAIL", "TO", longTo, g_SettingsFile);
  platform::ini::WriteString("EMAIL", "PASSWORD", "clear pass", g_SettingsFile);  // an older, clear value
  EmailSettings s = LoadEmailSettings(g_SettingsFile);
  EXPECT_EQ(s.server, longServer);
  EXPECT_EQ(s.to, longTo);
  EXPECT_EQ(s.password, "clear pass") << "a clear value is still the password";
  EXPECT_EQ(s.subject, "Digital tachograph file");
  EXPECT_FALSE(s.useMapi);

  ASSERT_TRUE(SaveEmailSettings(s, g_SettingsFile));
  // Read straight from the settings file, past LoadEmailSettings, to see the stored form and not
  // the password it is turned back into.
  const std::string stored = platform::ini::ReadString("EMAIL", "PASSWORD", "", g_SettingsFile);
  EXPECT_EQ(stored.find("clear pass"), std::string::npos) << "stored protected";
  // rfind with position 0 can match just at the start, so this asks whether the value begins with
  // the marker.
  EXPECT_EQ(stored.rfind("{protected}", 0), 0u);
  EXPECT_EQ(LoadEmailSettings(g_SettingsFile).password, "clear pass");
  // Searches the whole file and not just the one entry, so a clear copy left anywhere else in it
  // would be found too.
  const Bytes raw = ReadBytes(g_SettingsFile);
  EXPECT_EQ(std::string(raw.begin(), raw.end()).find("clear pass"), std::string::npos);

  // Another machine's key (or a changed value) gives no password, not the text.
  fs::remove(MachineKeyFile());
  EXPECT_EQ(LoadEmailSettings(g_SettingsFile).password, "");
}

// A clear password of an older settings file is protected the first time it
// is read at a start, without a save of the options; a protected value and
// an empty one are left as they are.
TEST_F(MailerTest, AClearPasswordIsProtectedAtOnce) {
  platform::ini::WriteString("EMAIL", "PASSWORD", "clear pass", g_SettingsFile);
  ASSERT_TRUE(ProtectClearPassword(g_SettingsFile));
  const std::string stored = platform::ini::ReadString("EMAIL", "PASSWORD", "", g_SettingsFile);
  EXPECT_EQ(stored.rfind("{protected}", 0), 0u) << stored;
  const Bytes raw = ReadBytes(g_SettingsFile);
  EXPECT_EQ(std::string(raw.begin(), raw.end()).find("clear pass"), std::string::npos);
  EXPECT_EQ(LoadEmailSettings(g_SettingsFile).password, "clear pass");
  // A second start on the same file. The stored value must stay the same to the letter; protecting
  // it again would wrap the marked value once more and lose the password.
  ASSERT_TRUE(ProtectClearPassword(g_SettingsFile));
  EXPECT_EQ(platform::ini::ReadString("EMAIL", "PASSWORD", "", g_SettingsFile), stored) << "protected once";

  platform::ini::WriteString("EMAIL", "PASSWORD", "", g_SettingsFile);
  ASSERT_TRUE(ProtectClearPassword(g_SettingsFile));
  EXPECT_EQ(platform::ini::ReadString("EMAIL", "PASSWORD", "<none>", g_SettingsFile), "");
}

}  // namespace
