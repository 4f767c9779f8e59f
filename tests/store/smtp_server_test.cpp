// The SMTP client against a real server (aiosmtpd on 127.0.0.1, started per
// test on a port of its own): messages arrive and, parsed by Python's email
// package, give back every attachment byte for byte; login works in clear
// and over STARTTLS with a certificate of a test CA made for the run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "platform/ini.h"
#include "store/smtp.h"
#include "support/temp_folder.h"
#include "tests/store/smtp_test_server.h"

namespace fs = std::filesystem;

namespace {

using namespace smtptest;

// Drives a real CSmtp client against a Python SMTP server running as a child process, then checks
// what the server recorded rather than what the client believes it sent. A test starts the server
// with the login and TLS options it needs, gives the client the port, and sets credentials before
// connecting. The server writes what it took as JSON into its folder, and Message(1) reads that
// back, being null when nothing arrived. The refusal tests rely on that null to show that no mail
// got through.
class SmtpServerTest : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running. The server gets a subfolder, so its output
  // stays apart from the attachment sources.
  void SetUp() override {
    if (!fs::exists(kPython)) GTEST_SKIP() << "no /usr/bin/python3 for the SMTP server";
    fs::create_directories(m_dir / "server");
  }

  // A fatal ASSERT needs a function returning void, so this one only records the failure and each
  // test asserts the port again before using it.
  std::unique_ptr<SmtpServer> Start(std::vector<std::string> args) {
    auto server = std::make_unique<SmtpServer>(fs::path(m_dir / "server"), std::move(args));
    EXPECT_NE(server->Port(), 0) << "the SMTP server did not start";
    return server;
  }
  std::string File(const std::string& name, const std::string& bytes) { return m_dir.WriteFile(name, bytes); }
  static OutgoingMessage Message() {
    OutgoingMessage m;
    m.SetFrom("office@fleet.example");
    m.SetTo("boss@fleet.example");
    m.SetSubject("Card files");
    MessageTextPart p;
    p.charset = "iso-8859-1";
    p.text = "Attached are the files.";
    m.AddTextPart(p);
    return m;
  }

  // Outlives the server, which is a local of the test body: its destructor stops the process and
  // waits for it before this member is destroyed.
  TempFolder m_dir;
};

TEST_F(SmtpServerTest, AttachmentsArriveByteIdenticalAfterPlainLogin) {
  auto server = Start({"--user", "kestrum", "--password", "s3cret:pa55", "--auth-required"});
  ASSERT_NE(server->Port(), 0);

  // Binary with every byte value and zero runs, text with long lines, lines
  // that begin with dots, a file with no line break at all, an empty file.
  std::string binary;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>(i % 3 == 0 ? 0 : rng());
  // Random bytes alone would not guarantee every value, so each of the 256 is added once, for
  // 70256 bytes in all.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  std::string longLines;
  for (int i = 0; i < 50; ++i) longLines += std::string(300, static_cast<char>('a' + i % 26)) + "\r\n";
  // In SMTP a line holding only a dot ends the message, so these bytes sent raw would cut it
  // short. The bare line feed would show any line-end conversion.
  const std::string dots = ".\r\n..\r\n.hidden\n.\r\nend";
  const std::string oneLine(5000, 'x');
  const std::vector<std::pair<std::string, std::string>> files = {
      {"C_20240305_0815_M\xC3\xBCller_DE.ddd", binary},
      {"long-lines.txt", longLines},
      {"dots.txt", dots},
      {"one-line.dat", oneLine},
      {"empty.ddd", ""},
  };
  OutgoingMessage m = Message();
  // The literal is split because a hex escape takes every hex digit that follows: the b would
  // otherwise join \x9C. The sender's name is split before its d for the same reason.
  m.SetSubject(
      "\xC3\x9C"
      "bertragung der Fahrerkarte \xE2\x80\x93 M\xC3\xBCller");
  m.SetFrom("office@fleet.example",
            "Fuhrpark S\xC3\xBC"
            "d");
  m.SetTo("boss@fleet.example", "The Boss");
  m.AddCarbonCopy("clerk@fleet.example");
  m.AddBlindCopy("archive@fleet.example");
  for (const auto& [name, bytes] : files) {
    MessageAttachment a;
    a.charset = "iso-8859-1";
    a.filePath = File(name, bytes);
    m.AddAttachment(a);
  }

  CSmtp smtp;
  smtp.SetPort(server->Port());
  smtp.SetAllowPlainLogin(true);  // this server offers no TLS: the user allowed the login in clear
  smtp.SetUserName("kestrum");
  smtp.SetPassword("s3cret:pa55");
  ASSERT_TRUE(smtp.Connect("127.0.0.1")) << smtp.LastProblem();
  EXPECT_FALSE(smtp.IsTls());
  ASSERT_EQ(smtp.SendMessage(m), 0) << smtp.LastProblem() << " " << smtp.LastReply();
  smtp.Disconnect();

  const auto msg = server->Message(1);
  ASSERT_FALSE(msg.is_null());
  EXPECT_TRUE(msg["authenticated"].get<bool>());
  EXPECT_EQ(msg["subject"], m.Subject());
  EXPECT_EQ(msg["from"],
            "Fuhrpark S\xC3\xBC"
            "d <office@fleet.example>");
  EXPECT_EQ(msg["to"], "The Boss <boss@fleet.example>, clerk@fleet.example");
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(msg["rcpt_tos"],
            (nlohmann::json{"boss@fleet.example", "clerk@fleet.example", "archive@fleet.example"}));
  EXPECT_EQ(msg["mail_from"], "office@fleet.example");
  EXPECT_TRUE(msg["defects"].empty()) << msg["defects"];
  const auto& parts = msg["parts"];
  // One more than the files, as part 0 is the text; file i is therefore part i + 1. It must be
  // fatal, since the loop indexes by this count.
  ASSERT_EQ(parts.size(), files.size() + 1);
  EXPECT_EQ(parts[0]["content_type"], "text/plain");
  EXPECT_EQ(ReadFile(parts[0]["file"].get<std::string>()), "Attached are the files.");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& part = parts[i + 1];
    EXPECT_EQ(part["filename"], files[i].first);
    EXPECT_EQ(part["disposition"], "attachment");
    EXPECT_EQ(part["encoding"], "base64");
    EXPECT_TRUE(part["defects"].empty()) << files[i].first << part["defects"];
    // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not 70000 bytes of
    // binary.
    EXPECT_TRUE(ReadFile(part["file"].get<std::string>()) == files[i].second) << files[i].first;
  }
}

TEST_F(SmtpServerTest, WrongPasswordEndsInTheServersRefusal) {
  auto server = Start({"--user", "kestrum", "--password", "right", "--auth-required"});
  ASSERT_NE(server->Port(), 0);
  CSmtp smtp;
  smtp.SetPort(server->Port());
  smtp.SetAllowPlainLogin(true);  // as above
  smtp.SetUserName("kestrum");
  smtp.SetPassword("wrong");
  EXPECT_FALSE(smtp.Connect("127.0.0.1"));
  EXPECT_EQ(smtp.LastTrouble(), CSmtp::Trouble::Login);
  // 535 is SMTP's reply for rejected credentials, so the refusal came from the server and not from
  // the client's own rule on logins in clear.
  EXPECT_EQ(smtp.LoginReplyCode(), 535);
  smtp.Disconnect();
  EXPECT_TRUE(server->Message(1).is_null());
}

TEST_F(SmtpServerTest, PlainServerWithoutLogin) {
  auto server = Start({});
  ASSERT_NE(server->Port(), 0);
  CSmtp smtp;
  smtp.SetPort(server->Port());
  ASSERT_TRUE(smtp.Connect("localhost")) << smtp.LastProblem();
  EXPECT_TRUE(smtp.IsExtended());
  ASSERT_EQ(smtp.SendMessage(Message()), 0) << smtp.LastProblem();
  smtp.Disconnect();
  const auto msg = server->Message(1);
  ASSERT_FALSE(msg.is_null());
  EXPECT_FALSE(msg["authenticated"].get<bool>());
  ASSERT_EQ(msg["parts"].size(), 1u);
  // The text is pure ASCII with short lines, so it needs no transfer encoding.
  EXPECT_EQ(msg["parts"][0]["encoding"], "7bit");
}

TEST_F(SmtpServerTest, StartTlsThenLogin) {
  auto server = Start({"--tls", "--user", "kestrum", "--password", "secret", "--auth-required"});
  ASSERT_NE(server->Port(), 0);
  const fs::path dir = server->Dir();
  CSmtp smtp;
  smtp.SetPort(server->Port());
  // Login in clear is not allowed here, so the login depends on TLS being up first.
  smtp.SetUserName("kestrum");
  smtp.SetPassword("secret");
  // The trusted CA comes from the settings file.
  const std::string settings = m_dir / "Kestrum.ini";
  ASSERT_TRUE(platform::ini::WriteString("EMAIL", "CAFILE", (dir / "ca.pem").string(), settings));
  smtp.LoadTlsSettings(settings);
  ASSERT_TRUE(smtp.Connect("localhost")) << smtp.LastProblem();
  EXPECT_TRUE(smtp.IsTls());
  OutgoingMessage m = Message();
  MessageAttachment a;
  // The explicit length 3 is needed because the literal starts with a zero byte, where a plain C
  // string would end.
  const std::string bytes = std::string("\0\x76\x01", 3) + std::string(3000, '\xFF');
  a.filePath = File("V_20240305.ddd", bytes);
  m.AddAttachment(a);
  ASSERT_EQ(smtp.SendMessage(m), 0) << smtp.LastProblem() << " " << smtp.LastReply();
  smtp.Disconnect();
  const auto msg = server->Message(1);
  ASSERT_FALSE(msg.is_null());
  EXPECT_TRUE(msg["tls"].get<bool>());
  EXPECT_TRUE(msg["authenticated"].get<bool>());
  ASSERT_EQ(msg["parts"].size(), 2u);
  EXPECT_TRUE(ReadFile(msg["parts"][1]["file"].get<std::string>()) == bytes);
}

TEST_F(SmtpServerTest, UntrustedCertificateOrWrongNameRefusesTheConnection) {
  auto server = Start({"--tls", "--user", "kestrum", "--password", "secret"});
  ASSERT_NE(server->Port(), 0);
  const fs::path dir = server->Dir();
  struct Case {
    const char* why;
    std::string host;
    std::string caFile;
  } cases[] = {
      {"certificate of another CA", "localhost", (dir / "other-ca.pem").string()},
      {"name not in the certificate", "127.0.0.1", (dir / "ca.pem").string()},
      {"test CA not in the system store", "localhost", ""},
      {"CA file missing", "localhost", (dir / "missing.pem").string()},
  };
  for (const auto& c : cases) {
    // A fresh client for each case, so no setting or connection carries over from the one before.
    CSmtp smtp;
    smtp.SetPort(server->Port());
    smtp.SetUserName("kestrum");
    smtp.SetPassword("secret");
    smtp.SetCaFile(c.caFile);
    EXPECT_FALSE(smtp.Connect(c.host)) << c.why;
    EXPECT_FALSE(smtp.LastProblem().empty()) << c.why;
    // Sending after a refused connection must fail too, and not fall back to an unverified one.
    EXPECT_EQ(smtp.SendMessage(Message()), -1) << c.why;
  }
  EXPECT_TRUE(server->Message(1).is_null());
}

}  // namespace
