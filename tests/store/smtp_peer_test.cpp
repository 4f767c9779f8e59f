// The SMTP client against scripted peers: replies cut anywhere, multi-line
// replies, refusals, stalls and closed connections.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "scripted_peer.h"
#include "store/mail_result.h"
#include "store/smtp.h"
#include "support/temp_folder.h"

namespace {

// The scripts compare whole received lines with these two, so a login sent in another form falls
// through to the general answer.
const std::string kUserB64 = "a2VzdHJ1bQ==";  // "kestrum"
const std::string kPassB64 = "c2VjcmV0";      // "secret"

// One sender, one recipient and one text part, so an accepted send is exactly MAIL FROM, RCPT TO
// and DATA.
OutgoingMessage SimpleMessage(const std::string& text = "Hello") {
  OutgoingMessage m;
  m.SetFrom("office@fleet.example");
  m.SetTo("boss@fleet.example");
  m.SetSubject("Files");
  MessageTextPart p;
  p.text = text;
  m.AddTextPart(p);
  return m;
}

// Answers like a plain server that takes everything.
std::string Accepting(const std::string& line) {
  // The 354 makes Serve read the message and then ask again with "<data>", which does not start
  // with DATA and so gets the 250 that accepts the message.
  if (line.rfind("DATA", 0) == 0) return "354 go ahead\r\n";
  return "250 ok\r\n";
}

// Greets and takes MAIL FROM, one RCPT TO and DATA.
void UpToData(PeerSide& p) {
  // Returns with the message still unread, so that the caller decides whether to read it, stall or
  // go away.
  p.Hello();
  for (const char* reply : {"250 ok\r\n", "250 ok\r\n", "354 go ahead\r\n"}) {
    p.ReadLine();
    p.Send(reply);
  }
}

// Goes away in the middle of the data: a FIN, then a reset for what is still
// coming. The client's next write is refused with EPIPE, which would raise
// SIGPIPE and end the program.
void DieDuringData(PeerSide& p) {
  // Waits until the client is well into the data. Much of BigText is then still to come, so the
  // close falls in the middle of the client's writing.
  p.ReadSome(100000);
  p.HalfClose();
  p.Pause(50);
  p.Close();
}

// Data of 16 MiB, still being written when the peer goes.
std::string BigText() {
  std::string big;
  while (big.size() < (16u << 20)) big += "line " + std::to_string(big.size()) + "\r\n";
  return big;
}

// True if a line starts with the prefix; searching backwards from position 0 can match only there.
bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; });
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
}

// A client that records what it is told.
// These peers offer no TLS: the login's own steps are tested over a plain
// line, which the user has to allow (the refusal itself is tested below).
class RecordingSmtp : public CSmtp {
 public:
  // Tests about the refusal of plain logins must switch this off again or use CSmtp itself.
  explicit RecordingSmtp(VOK_mailer_callback* progress = nullptr) : CSmtp(progress) {
    SetAllowPlainLogin(true);
  }
  std::vector<int> errors;
  std::vector<std::pair<std::string, int>> replies;
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  // The number of the progress report that cancels the send; negative never cancels.
  int cancelAfter = -1;

 protected:
  void OnError(int code, const std::string&) override { errors.push_back(code); }
  void OnReply(const std::string& command, int code, const std::string&) override {
    replies.emplace_back(command, code);
  }
  bool OnProgress(const std::string&, std::size_t sent, std::size_t total) override {
    // Recorded before the comparison, so the cancelling report is in the list too: with
    // cancelAfter 1 the first call makes the size 1, 1 < 1 is false, and the send stops there.
    progress.emplace_back(sent, total);
    return cancelAfter < 0 || static_cast<int>(progress.size()) < cancelAfter;
  }
};

TEST(SmtpPeer, RepliesCutAcrossReadsAreReadWhole) {
  ScriptedPeer peer([](PeerSide& p) {
    // Three bytes at a time split even the code: "220", " pe", "er " and so on. A client that took
    // one read for one reply would fail here.
    p.SendInPieces("220 peer ESMTP\r\n", 3);
    p.ReadLine();
    // The multi-line EHLO answer in pieces that cut its lines anywhere.
    p.SendInPieces("250-peer greets you\r\n250-SIZE 1000000\r\n250-8BITMIME\r\n250 HELP\r\n", 7);
    p.ReadLine();  // MAIL FROM
    // The hyphen after the code says more lines follow. During the pause the client must keep
    // waiting; if it went on to RCPT TO now, it would take the second line for the answer to that
    // command.
    p.Send("250-first line\r\n");
    p.Pause(200);
    p.Send("250 sender ok\r\n");
    p.Serve(Accepting);
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  ASSERT_TRUE(smtp.Connect("127.0.0.1")) << smtp.LastProblem();
  EXPECT_TRUE(smtp.IsExtended());
  EXPECT_EQ(smtp.SendMessage(SimpleMessage()), 0) << smtp.LastProblem();
  smtp.Disconnect();
  // Lines() waits for the script to end. Disconnect comes first because Serve runs until it reads
  // QUIT or the connection closes.
  const auto lines = peer.Lines();
  // Each command follows the whole answer to the one before it.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("EHLO ", 0), 0u);
  EXPECT_EQ(lines[1], "MAIL FROM: <office@fleet.example>");
  EXPECT_EQ(lines[2], "RCPT TO: <boss@fleet.example>");
  EXPECT_EQ(lines[3], "DATA");
  EXPECT_EQ(lines.back(), "QUIT");
  EXPECT_EQ(smtp.replies[1].second, 250);
}

TEST(SmtpPeer, MultiLineRefusalKeepsAllItsLines) {
  ScriptedPeer peer([](PeerSide& p) {
    p.Hello();
    p.ReadLine();
    // The refusal of MAIL FROM, split so that its last line, the one with a space after the code,
    // arrives later.
    p.Send("550-5.7.1 not from here\r\n550-see the policy\r\n");
    p.Pause(100);
    p.Send("550 5.7.1 refused\r\n");
    p.Serve(Accepting);
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  ASSERT_TRUE(smtp.Connect("127.0.0.1"));
  EXPECT_EQ(smtp.SendMessage(SimpleMessage()), 550);
  // The lines stay joined by CR LF, without the one that ends the reply.
  EXPECT_EQ(smtp.LastReply(), "550-5.7.1 not from here\r\n550-see the policy\r\n550 5.7.1 refused");
  EXPECT_EQ(smtp.errors, std::vector<int>{550});
  EXPECT_TRUE(smtp.IsConnected()) << "a refusal leaves the session usable";
  // The server's code sits in the low bits: 550 is 0x226. The -1 of a failed transfer has a result
  // of its own, and 0 stays 0.
  EXPECT_EQ(MailResultFromSmtp(550), 0xE0020226u);
  EXPECT_EQ(MailResultFromSmtp(-1), kMailErrorTransfer);
  EXPECT_EQ(MailResultFromSmtp(0), 0u);
}

TEST(SmtpPeer, EhloRefusedFallsBackToHeloWithoutLogin) {
  ScriptedPeer peer([](PeerSide& p) {
    // The argument is the answer to EHLO, so the greeting itself still succeeds.
    p.Hello("502 command not implemented\r\n");
    p.ReadLine();  // HELO
    p.Send("250 peer\r\n");
    p.Serve(Accepting);
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  // A user is set so that the missing AUTH means something: a HELO answer lists no extensions, and
  // so offers no login to use.
  smtp.SetUserName("kestrum");
  smtp.SetPassword("secret");
  ASSERT_TRUE(smtp.Connect("127.0.0.1"));
  EXPECT_FALSE(smtp.IsExtended());
  EXPECT_EQ(smtp.SendMessage(SimpleMessage()), 0);
  smtp.Disconnect();
  const auto lines = peer.Lines();
  EXPECT_EQ(lines[1].rfind("HELO ", 0), 0u);
  EXPECT_FALSE(Has(lines, "AUTH"));
}

TEST(SmtpPeer, LoginOnlyWhereOfferedAndWithAUser) {
  struct Case {
    const char* why;
    std::string ehlo;
    std::string user;
    bool login;
    // On by default, so just the last row turns it off, to show that without a user name there is
    // no login to refuse and mail still goes out.
    bool allowPlain = true;
  } cases[] = {
      {"offered, user set", "250-peer\r\n250 AUTH CRAM-MD5 LOGIN\r\n", "kestrum", true},
      {"old AUTH= form", "250-peer\r\n250 AUTH=LOGIN\r\n", "kestrum", true},
      {"offered, no user", "250-peer\r\n250 AUTH LOGIN\r\n", "", false},
      {"not offered", "250-peer\r\n250 SIZE 100\r\n", "kestrum", false},
      {"offered, no user, plain logins not allowed", "250-peer\r\n250 AUTH LOGIN\r\n", "", false, false},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Hello(c.ehlo);
      // A line that matches none of the login steps is answered as an ordinary command. An
      // unexpected AUTH would thus get a 250, and is caught by the check of the lines.
      p.Serve([](const std::string& line) -> std::string {
        if (line == "AUTH LOGIN") return "334 VXNlcm5hbWU6\r\n";
        if (line == kUserB64) return "334 UGFzc3dvcmQ6\r\n";
        if (line == kPassB64) return "235 welcome\r\n";
        return Accepting(line);
      });
    });
    RecordingSmtp smtp;
    smtp.SetPort(peer.Port());
    smtp.SetAllowPlainLogin(c.allowPlain);
    smtp.SetUserName(c.user);
    smtp.SetPassword("secret");
    ASSERT_TRUE(smtp.Connect("127.0.0.1")) << c.why;
    EXPECT_EQ(smtp.SendMessage(SimpleMessage()), 0) << c.why;
    smtp.Disconnect();
    const auto lines = peer.Lines();
    EXPECT_EQ(Has(lines, "AUTH LOGIN"), c.login) << c.why;
    EXPECT_EQ(Has(lines, kPassB64), c.login) << c.why;
    // The password's line is never shown to the reply hook.
    for (const auto& [command, code] : smtp.replies) EXPECT_EQ(command.find(kPassB64), std::string::npos);
  }
}

// With a user name and no TLS nothing of the login leaves: Connect fails
// after EHLO, says why, and ends the session with QUIT.
TEST(SmtpPeer, NoLoginInClearUnlessAllowed) {
  // Login offered and login not offered: the refusal must be the same for both, as a user name was
  // given and the line is plain.
  for (const std::string ehlo : {"250-peer\r\n250 AUTH LOGIN\r\n", "250-peer\r\n250 SIZE 100\r\n"}) {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Hello(ehlo);
      p.Serve(Accepting);
    });
    // The plain class on purpose: RecordingSmtp allows logins in clear in its constructor, which
    // would defeat this test.
    CSmtp smtp;
    smtp.SetPort(peer.Port());
    smtp.SetUserName("kestrum");
    smtp.SetPassword("secret");
    EXPECT_FALSE(smtp.Connect("127.0.0.1")) << ehlo;
    EXPECT_TRUE(smtp.RefusedPlainLogin()) << ehlo;
    EXPECT_NE(smtp.LastProblem().find("no secure connection"), std::string::npos) << smtp.LastProblem();
    smtp.Disconnect();
    const auto lines = peer.Lines();
    // The bare prefix covers every mechanism, not only LOGIN.
    EXPECT_FALSE(Has(lines, "AUTH")) << ehlo;
    EXPECT_FALSE(Has(lines, kUserB64)) << ehlo;
    EXPECT_FALSE(Has(lines, "MAIL")) << ehlo;
    EXPECT_TRUE(Has(lines, "QUIT")) << ehlo;
  }
}

// A 530 to MAIL FROM leads to another login a bounded number of times.
TEST(SmtpPeer, Repeated530IsBounded) {
  ScriptedPeer peer([](PeerSide& p) {
    p.Hello("250-peer\r\n250 AUTH LOGIN\r\n");
    p.Serve([](const std::string& line) -> std::string {
      if (line == "AUTH LOGIN") return "334 VXNlcm5hbWU6\r\n";
      if (line == kUserB64) return "334 UGFzc3dvcmQ6\r\n";
      if (line == kPassB64) return "235 ok\r\n";
      // MAIL FROM is refused however often the login succeeds, so only the client's own limit can
      // end the exchange.
      if (line.rfind("MAIL", 0) == 0) return "530 5.7.0 authentication required\r\n";
      return Accepting(line);
    });
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  smtp.SetUserName("kestrum");
  smtp.SetPassword("secret");
  ASSERT_TRUE(smtp.Connect("127.0.0.1"));
  EXPECT_EQ(smtp.SendMessage(SimpleMessage()), 530);
  smtp.Disconnect();
  const auto lines = peer.Lines();
  // The first MAIL FROM plus one after each repeated login. The logins count the same way: one
  // during Connect, then the repeats. The send then returns the last 530.
  EXPECT_EQ(Count(lines, "MAIL FROM"), 1 + CSmtp::kMaxLoginRepeats);
  EXPECT_EQ(Count(lines, "AUTH LOGIN"), 1 + CSmtp::kMaxLoginRepeats);
  EXPECT_FALSE(Has(lines, "RCPT"));
}

// A login the server refuses ends the session there, whether the server
// would also take mail without one or not, and whatever the refusal (a
// wrong password, a mechanism it will not run; a challenge the client
// cannot answer, below): no MAIL FROM follows, the
// password is not sent again, and the refusal is named as such.
TEST(SmtpPeer, ARefusedLoginEndsTheSendBeforeMailFrom) {
  // Each row fails at one step of the login. In the last row AUTH LOGIN itself is refused, so the
  // password is never asked for and its answer stays empty.
  struct Case {
    const char* why;
    std::string password;   // the answer to the password
    std::string authLogin;  // the answer to AUTH LOGIN
    bool mailNeedsLogin;    // MAIL FROM answered 530 until a login
    int code;               // LoginReplyCode
  } cases[] = {
      {"a wrong password", "535 5.7.8 bad credentials\r\n", "334 VXNlcm5hbWU6\r\n", false, 535},
      {"a wrong password, mail needing a login", "535 5.7.8 bad credentials\r\n", "334 VXNlcm5hbWU6\r\n",
       true, 535},
      {"AUTH LOGIN refused", "", "504 5.5.4 mechanism not available\r\n", false, 504},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer([&c](PeerSide& p) {
      p.Hello("250-peer\r\n250 AUTH LOGIN\r\n");
      p.Serve([&c](const std::string& line) -> std::string {
        if (line == "AUTH LOGIN") return c.authLogin;
        if (line == kUserB64) return "334 UGFzc3dvcmQ6\r\n";
        if (line == kPassB64) return c.password;
        if (line == "*") return "501 authentication cancelled\r\n";
        // Never reached when the client behaves, as Connect has already failed; it is there so
        // that a client that carried on would meet a server that insists on a login.
        if (line.rfind("MAIL", 0) == 0 && c.mailNeedsLogin) return "530 5.7.0 authentication required\r\n";
        return Accepting(line);
      });
    });
    RecordingSmtp smtp;
    smtp.SetPort(peer.Port());
    smtp.SetUserName("kestrum");
    smtp.SetPassword("secret");
    EXPECT_FALSE(smtp.Connect("127.0.0.1")) << c.why;
    // The kind of trouble and the server's code are both kept, so a caller can tell a refused
    // login from a failed connection.
    EXPECT_EQ(smtp.LastTrouble(), CSmtp::Trouble::Login) << c.why;
    EXPECT_EQ(smtp.LoginReplyCode(), c.code) << c.why;
    EXPECT_NE(smtp.SendMessage(SimpleMessage()), 0) << c.why << ": no session to send in";
    smtp.Disconnect();
    const auto lines = peer.Lines();
    EXPECT_FALSE(Has(lines, "MAIL")) << c.why;
    EXPECT_FALSE(Has(lines, "RCPT")) << c.why;
    // One attempt only: the repeats allowed after a 530 do not apply to a login that was refused.
    EXPECT_EQ(Count(lines, "AUTH LOGIN"), 1) << c.why;
    EXPECT_TRUE(Has(lines, "QUIT")) << c.why << ": the session ends in step";
  }
}

// LOGIN's two challenges get the user name and the password in turn,
// whatever they say; a third ends the login cleanly with "*", and the send
// there (above).
TEST(SmtpPeer, LoginChallengesAreAnsweredInTurnAndAThirdEndsTheLogin) {
  ScriptedPeer peer([](PeerSide& p) {
    p.Hello("250-peer\r\n250 AUTH LOGIN\r\n");
    p.Serve([](const std::string& line) -> std::string {
      // The challenges differ from the usual prompts, so a client that looked for known words in
      // them would fail.
      if (line == "AUTH LOGIN") return "334 V2hvIGFyZSB5b3U/\r\n";  // "Who are you?"
      if (line == kUserB64) return "334 U2VjcmV0Pw==\r\n";          // "Secret?"
      if (line == kPassB64) return "334 QW5kIG1vcmU/\r\n";          // "And more?"
      if (line == "*") return "501 authentication cancelled\r\n";
      return Accepting(line);
    });
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  smtp.SetUserName("kestrum");
  smtp.SetPassword("secret");
  EXPECT_FALSE(smtp.Connect("127.0.0.1"));
  // The code is that of the third challenge, not the 501 that answers the "*".
  EXPECT_EQ(smtp.errors, std::vector<int>{334});
  EXPECT_EQ(smtp.LastTrouble(), CSmtp::Trouble::Login);
  EXPECT_EQ(smtp.LoginReplyCode(), 334);
  smtp.Disconnect();
  const auto lines = peer.Lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], kUserB64);
  EXPECT_EQ(lines[3], kPassB64);
  EXPECT_EQ(lines[4], "*");
  EXPECT_EQ(lines[5], "QUIT");
}

// AUTH PLAIN where offered: the user name and password in the command, as
// RFC 4616 has them; a server that wants them on a line of their own gets
// them there.
TEST(SmtpPeer, PlainWhereOfferedInTheCommandOrOnItsOwnLine) {
  const std::string response = "AGjvf3DinM6Fl7OrmqQ4";  // "\0kestrum\0secret"
  for (const bool ownLine : {false, true}) {
    ScriptedPeer peer([&](PeerSide& p) {
      // LOGIN is listed first, yet PLAIN must be chosen: the order in the server's offer does not
      // decide.
      p.Hello("250-peer\r\n250 AUTH LOGIN PLAIN\r\n");
      p.Serve([&](const std::string& line) -> std::string {
        // The 334 with an empty challenge asks for the response on its own line. With ownLine
        // false the 235 ends the login at once.
        if (line == "AUTH PLAIN " + response) return ownLine ? "334 \r\n" : "235 welcome\r\n";
        if (line == response) return "235 welcome\r\n";
        return Accepting(line);
      });
    });
    RecordingSmtp smtp;
    smtp.SetPort(peer.Port());
    smtp.SetUserName("kestrum");
    smtp.SetPassword("secret");
    ASSERT_TRUE(smtp.Connect("127.0.0.1")) << ownLine;
    EXPECT_TRUE(smtp.errors.empty()) << ownLine;
    EXPECT_EQ(smtp.SendMessage(SimpleMessage()), 0) << ownLine;
    smtp.Disconnect();
    const auto lines = peer.Lines();
    EXPECT_TRUE(Has(lines, "AUTH PLAIN " + response)) << ownLine;
    EXPECT_FALSE(Has(lines, "AUTH LOGIN")) << ownLine;
    // The response holds the password, so the command given to the hook must not contain it,
    // whether it was sent with AUTH PLAIN or alone.
    for (const auto& [command, code] : smtp.replies) EXPECT_EQ(command.find(response), std::string::npos);
  }
}

TEST(SmtpPeer, RefusedRecipientsAreSkipped) {
  for (const bool allRefused : {false, true}) {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Hello();
      p.Serve([&](const std::string& line) -> std::string {
        // Whole lines are compared, so the addresses must come one to a command and in angle
        // brackets. The 251 given to the second address counts as accepted, like 250.
        if (line == "RCPT TO: <a@x.example>") return "550 no such user\r\n";
        if (line == "RCPT TO: <b@x.example>") return allRefused ? "551 not local\r\n" : "251 forwarded\r\n";
        if (line == "RCPT TO: <c@x.example>") return allRefused ? "553 bad mailbox\r\n" : "250 ok\r\n";
        return Accepting(line);
      });
    });
    RecordingSmtp smtp;
    smtp.SetPort(peer.Port());
    ASSERT_TRUE(smtp.Connect("127.0.0.1"));
    OutgoingMessage m = SimpleMessage();
    m.SetTo("a@x.example");
    // Copies and blind copies need a RCPT TO of their own like the main recipient, so all three
    // appear in the results.
    m.AddCarbonCopy("b@x.example");
    m.AddBlindCopy("c@x.example");
    // One accepted recipient is enough for success. With none, the code of the last refusal is
    // returned: 550, 551, then 553.
    EXPECT_EQ(smtp.SendMessage(m), allRefused ? 553 : 0);
    // Each one refused is named with the server's words.
    std::vector<std::string> refused;
    for (const auto& r : smtp.RefusedRecipients())
      refused.push_back(r.address + " " + std::to_string(r.code) + " " + r.reply);
    const std::vector<std::string> expected =
        allRefused ? std::vector<std::string>{"a@x.example 550 no such user", "b@x.example 551 not local",
                                              "c@x.example 553 bad mailbox"}
                   : std::vector<std::string>{"a@x.example 550 no such user"};
    EXPECT_EQ(refused, expected);
    smtp.Disconnect();
    // With no recipient left there is nobody to send to, so DATA must not follow.
    EXPECT_EQ(Has(peer.Lines(), "DATA"), !allRefused);
  }
}

TEST(SmtpPeer, ReplyWordsLeaveTheCodesOut) {
  EXPECT_EQ(CSmtp::ReplyWords("550 5.1.1 no such user"), "5.1.1 no such user");
  // The code goes from every line, and the lines are joined by single spaces.
  EXPECT_EQ(CSmtp::ReplyWords("550-5.7.1 not from here\r\n550-see the policy\r\n550 5.7.1 refused"),
            "5.7.1 not from here see the policy 5.7.1 refused");
  EXPECT_EQ(CSmtp::ReplyWords("550"), "");
  EXPECT_EQ(CSmtp::ReplyWords(""), "");
  EXPECT_EQ(CSmtp::ReplyWords("no code here"), "no code here");
  // Two digits are no reply code, so the text stays as it is.
  EXPECT_EQ(CSmtp::ReplyWords("55"), "55");
}

TEST(SmtpPeer, BadRepliesFailTheSend) {
  struct Case {
    const char* why;
    std::string reply;
  } cases[] = {
      {"not an SMTP reply", "hello there\r\n"},
      {"code without digits", "2x0 ok\r\n"},
      {"line longer than 1024 bytes", "250 " + std::string(3000, 'x') + "\r\n"},
      {"endless line", "250 " + std::string(1500, 'y')},
      {"endless multi-line reply",
       [] {
         std::string r;
         // Each line takes 4 + 60 + 2 = 66 bytes, far below the line limit, but 2000 of them make
         // 132,000 bytes and none has the space that marks the last one.
         for (int i = 0; i < 2000; ++i) r += "250-" + std::string(60, 'z') + "\r\n";
         return r;
       }()},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Hello();
      p.ReadLine();
      p.Send(c.reply);
      // Keeps the connection open, so that the failure comes from the reply itself and not from
      // the peer closing.
      p.ReadLine();  // until the client closes
    });
    RecordingSmtp smtp;
    smtp.SetPort(peer.Port());
    // Limits the wait for a reply whose end never comes.
    smtp.SetReplyTimeout(5);
    ASSERT_TRUE(smtp.Connect("127.0.0.1")) << c.why;
    EXPECT_EQ(smtp.SendMessage(SimpleMessage()), -1) << c.why;
    EXPECT_FALSE(smtp.IsConnected()) << c.why;
    EXPECT_FALSE(smtp.LastProblem().empty()) << c.why;
    smtp.Disconnect();
    // After such a reply the client cannot know which answer belongs to which command, so it drops
    // the connection without another one.
    EXPECT_FALSE(Has(peer.Lines(), "QUIT")) << c.why << ": no QUIT on a broken session";
  }
}

TEST(SmtpPeer, StalledServerTimesOut) {
  ScriptedPeer peer([](PeerSide& p) {
    UpToData(p);
    // The whole message is taken, so the wait that runs out is the one for the answer to the data.
    p.ReadData();
    p.ReadLine();  // no answer: wait until the client gives up and closes
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  smtp.SetReplyTimeout(1);
  ASSERT_TRUE(smtp.Connect("127.0.0.1"));
  EXPECT_EQ(smtp.SendMessage(SimpleMessage()), -1);
  // The timeout is reported once, as -1, since there is no server code to give.
  EXPECT_EQ(smtp.errors, std::vector<int>{-1});
  smtp.Disconnect();
  EXPECT_FALSE(Has(peer.Lines(), "QUIT"));
}

TEST(SmtpPeer, CloseDuringDataFails) {
  ScriptedPeer peer([](PeerSide& p) {
    UpToData(p);
    DieDuringData(p);
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  ASSERT_TRUE(smtp.Connect("127.0.0.1"));
  // The result must come back as an ordinary -1; a SIGPIPE would end the whole test program
  // instead.
  EXPECT_EQ(smtp.SendMessage(SimpleMessage(BigText())), -1);
  EXPECT_FALSE(smtp.IsConnected());
}

TEST(SmtpPeer, PeerDyingDuringTlsDataIsAnErrorNotASignal) {
  // A certificate of its own for "localhost", trusted as its own CA.
  TempFolder dir;
  const std::string cert = dir / "peer.pem", key = dir / "peer.key";
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
      "-addext subjectAltName=DNS:localhost -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  // Needs the openssl tool on the path. Its output is discarded, so a failure shows only as a
  // nonzero status.
  ASSERT_EQ(std::system(make.c_str()), 0);
  ScriptedPeer peer([&](PeerSide& p) {
    p.Hello("250-peer\r\n250 STARTTLS\r\n");
    p.ReadLine();
    p.Send("220 ready\r\n");
    // Ends the script when the handshake fails; the peer then closes, and Connect fails instead of
    // waiting.
    if (!p.StartTls(cert, key)) return;
    p.ReadLine();  // EHLO again, now protected
    p.Send("250 peer\r\n");
    // The steps of UpToData without its greeting, which was already sent before TLS began.
    for (const char* reply : {"250 ok\r\n", "250 ok\r\n", "354 go ahead\r\n"}) {
      p.ReadLine();
      p.Send(reply);
    }
    DieDuringData(p);
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  smtp.SetCaFile(cert);
  ASSERT_TRUE(smtp.Connect("localhost")) << smtp.LastProblem();
  EXPECT_TRUE(smtp.IsTls());
  EXPECT_EQ(smtp.SendMessage(SimpleMessage(BigText())), -1);
  EXPECT_FALSE(smtp.IsConnected());
  smtp.Disconnect();
}

TEST(SmtpPeer, ProgressCountsTheWholeDataAndCancels) {
  // A message whose data is 2500 bytes, 2505 with the closing line.
  OutgoingMessage m = SimpleMessage("");
  std::string text;
  std::string built;
  ASSERT_TRUE(mime::BuildMessage(m, 0, built, nullptr));
  // The size with an empty text, so what is left up to 2500 is the text's share.
  const std::size_t head = built.size();
  while (head + text.size() + 72 < 2500) text += std::string(70, 'a') + "\r\n";
  // Fills the rest exactly. If the head were 300 bytes, 30 lines of 72 would bring it to 2460 and
  // 40 letters would follow. The loop leaves at least one byte, so the text never ends in a line
  // break.
  text += std::string(2500 - head - text.size(), 'b');
  m = SimpleMessage(text);
  ASSERT_TRUE(mime::BuildMessage(m, 0, built, nullptr));
  ASSERT_EQ(built.size(), 2500u);

  // First a full send, then one cancelled at its first report.
  for (const int cancelAfter : {-1, 1}) {
    ScriptedPeer peer([](PeerSide& p) {
      p.Hello();
      p.Serve(Accepting);
    });
    RecordingSmtp smtp;
    smtp.SetPort(peer.Port());
    smtp.cancelAfter = cancelAfter;
    ASSERT_TRUE(smtp.Connect("127.0.0.1"));
    const int result = smtp.SendMessage(m);
    smtp.Disconnect();
    if (cancelAfter < 0) {
      EXPECT_EQ(result, 0);
      using P = std::pair<std::size_t, std::size_t>;
      // A report follows each 1024 bytes, and the last covers the remaining 457. The total
      // includes the 5 bytes of the closing line, so the final report reaches it exactly.
      EXPECT_EQ(smtp.progress, (std::vector<P>{{1024, 2505}, {2048, 2505}, {2505, 2505}}));
      ASSERT_EQ(peer.Data().size(), 1u);
      EXPECT_EQ(peer.Data()[0].size(), 2505u);
    } else {
      EXPECT_EQ(result, CSmtp::kCancelled) << "a cancel is no transport failure";
      EXPECT_EQ(smtp.progress.size(), 1u);
      // The server would take a QUIT here as text of the message, so the connection is simply
      // dropped.
      EXPECT_FALSE(Has(peer.Lines(), "QUIT")) << "no QUIT in the middle of the data";
    }
  }
}

TEST(SmtpPeer, ShortMessageReportsNoProgressAndDotsAreDoubled) {
  ScriptedPeer peer([](PeerSide& p) {
    p.Hello();
    p.Serve(Accepting);
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  ASSERT_TRUE(smtp.Connect("127.0.0.1"));
  // Bare line feeds and lines starting with a dot, one of them a dot alone, which would end the
  // message early if sent unchanged.
  EXPECT_EQ(smtp.SendMessage(SimpleMessage(".hidden\n.\nend")), 0);
  smtp.Disconnect();
  EXPECT_TRUE(smtp.progress.empty());
  const auto data = peer.Data();
  ASSERT_EQ(data.size(), 1u);
  // Starts at the blank line after the headers: each leading dot is doubled, each line feed has
  // become CR LF, and the single dot at the end is the real terminator.
  EXPECT_NE(data[0].find("\r\n\r\n..hidden\r\n..\r\nend\r\n.\r\n"), std::string::npos) << data[0];
}

TEST(SmtpPeer, ConnectFailures) {
  struct Case {
    const char* why;
    std::function<void(PeerSide&)> script;
  } cases[] = {
      {"greeting not 220", [](PeerSide& p) { p.Send("554 go away\r\n"), p.ReadLine(); }},
      {"HELO refused",
       [](PeerSide& p) {
         p.Hello("500 what\r\n");
         p.ReadLine();
         p.Send("501 nope\r\n");
         p.ReadLine();
       }},
      {"STARTTLS offered, then refused",
       [](PeerSide& p) {
         // Once offered, TLS that cannot be started fails the connection, even though no login is
         // set; the client does not go on in clear.
         p.Hello("250-peer\r\n250 STARTTLS\r\n");
         p.ReadLine();
         p.Send("454 TLS not available\r\n");
         p.ReadLine();
       }},
      {"closed before the greeting", [](PeerSide& p) { p.Close(); }},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer(c.script);
    CSmtp smtp;
    smtp.SetPort(peer.Port());
    EXPECT_FALSE(smtp.Connect("127.0.0.1")) << c.why;
    EXPECT_FALSE(smtp.IsConnected()) << c.why;
    // Sending without a session returns -1 at once, with no connection attempt that could succeed.
    EXPECT_EQ(smtp.SendMessage(SimpleMessage()), -1) << c.why;
  }
  CSmtp smtp;
  smtp.SetPort(1);  // nothing listens there
  EXPECT_FALSE(smtp.Connect("127.0.0.1"));
  EXPECT_FALSE(smtp.Connect("localhost")) << "a name (resolved on this machine), nothing listening";
  // Longer than a DNS name may be, so it must fail as an error like the others.
  EXPECT_FALSE(smtp.Connect(std::string(260, 'a')));
}

TEST(SmtpPeer, UnusableMessageSendsNothingAndKeepsTheSession) {
  ScriptedPeer peer([](PeerSide& p) {
    p.Hello();
    p.Serve(Accepting);
  });
  RecordingSmtp smtp;
  smtp.SetPort(peer.Port());
  ASSERT_TRUE(smtp.Connect("127.0.0.1"));
  OutgoingMessage m = SimpleMessage();
  MessageAttachment a;
  // The attachment cannot be read, which has to come out before MAIL FROM is sent; otherwise the
  // server would be left with a half-made transaction.
  a.filePath = "/nonexistent/kestrum/file.ddd";
  m.AddAttachment(a);
  EXPECT_EQ(smtp.SendMessage(m), -1);
  EXPECT_NE(smtp.LastProblem().find("/nonexistent/kestrum/file.ddd"), std::string::npos);
  // Nothing was sent, so the session is still in step and can end with a proper QUIT.
  EXPECT_TRUE(smtp.IsConnected());
  smtp.Disconnect();
  const auto lines = peer.Lines();
  EXPECT_FALSE(Has(lines, "MAIL"));
  EXPECT_EQ(lines.back(), "QUIT");
}

}  // namespace
