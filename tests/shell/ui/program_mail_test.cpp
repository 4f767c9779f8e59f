// Files mailed through the real program, as a user sends them: File > Send
// Files, the wizard's three pages from the keyboard, the built-in client to
// an SMTP server on loopback (aiosmtpd on port 25, the program's port, in
// the test's own network namespace). A recipient the server refuses and a
// login it refuses are told in the box, and only files every recipient
// took are marked sent.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "tests/shell/ui/program_fixture.h"
#include "tests/store/smtp_test_server.h"

using namespace kestrum::testing;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether the stored file at path is marked sent in its meta file.
bool MarkedSent(const std::string& path) {
  const fs::path p(path);
  const std::string meta = (p.parent_path() / "meta" / (p.filename().string() + ".meta")).string();
  return platform::ini::ReadInt("FILE", "Sent", 0, meta) != 0;
}

TEST(ProgramMail, ARefusedRecipientOrLoginIsToldAndOnlyWhatEveryoneTookIsMarkedSent) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  if (!fs::exists(smtptest::kPython)) GTEST_SKIP() << "no /usr/bin/python3 for the SMTP server";
  // A card and a vehicle unit in the store.
  const std::string card = k.DataRoot() + "/card/C_SMITH.esm";
  const std::string vu = k.DataRoot() + "/VU/V_TRUCK.ddd";
  fs::create_directories(k.DataRoot() + "/card");
  fs::create_directories(k.DataRoot() + "/VU");
  storetest::WriteBytes(card, storetest::CardFile({.surname = "SMITH"}));
  storetest::WriteBytes(vu, storetest::VuFile({.registration = "TRUCK-1"}));
  k.Set("EMAIL", "SERVER", "127.0.0.1");
  k.Set("EMAIL", "FROM", "office@fleet.example");
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());

  struct Case {
    const char* what;
    std::vector<std::string> server;  // the SMTP server's options
    std::string to;                   // the wizard's To
    std::string user, password;       // the login, if any
    std::string text;                 // the box
    std::vector<std::string> delivered;
    bool mailFrom;  // the server got MAIL FROM
    bool sent;      // the files are marked sent
  } cases[] = {
      {"one recipient of three mistyped",
       {"--refuse-recipient", "clrek@fleet.example"},
       "boss@fleet.example, clrek@fleet.example, archive@fleet.example",
       "",
       "",
       "The email did not reach every recipient. The server refused:\n"
       "clrek@fleet.example (550 5.1.1 <clrek@fleet.example>: no such user here)\n"
       "It was sent to the others; the file(s) are not marked as sent.",
       {"boss@fleet.example", "archive@fleet.example"},
       true,
       false},
      {"a wrong password where the server also takes mail without a login",
       {"--user", "kestrum", "--password", "right"},
       "boss@fleet.example",
       "kestrum",
       "wrong",
       "Error sending email (the server refused the user name or password; see View/Options/Email)",
       {},
       false,
       false},
      // Last: the files are sent then, and the wizard would leave them out.
      {"every recipient takes it",
       {},
       "boss@fleet.example, archive@fleet.example",
       "",
       "",
       "2 files sent successfully",
       {"boss@fleet.example", "archive@fleet.example"},
       true,
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    TempFolder dir;
    std::vector<std::string> args = c.server;
    args.insert(args.end(), {"--port", "25"});
    smtptest::SmtpServer server(dir.Path(), args);
    ASSERT_EQ(server.Port(), 25) << "the SMTP server did not start on port 25";
    k.Set("EMAIL", "TO", c.to);
    k.Set("EMAIL", "USERNAME", c.user);
    k.Set("EMAIL", "PASSWORD", c.password);
    // This server offers no TLS: the user allows the login in clear.
    k.Set("EMAIL", "ALLOWPLAINLOGIN", c.user.empty() ? "0" : "1");

    // File > Send Files (Up from the menu's top: Exit, Import Files, Send
    // Files); All files, Next; by e-mail, Next; Finish with the To shown.
    ChooseMenuItem(main, "alt+f", {"Up", "Up", "Up", "Return"});
    std::vector<std::string> wizard;
    ASSERT_TRUE(WaitFor([&] { return !(wizard = OtherWindows(first, main)).empty(); }, 10s)) << "no wizard";
    // The pages turn on the user-interface thread, and a key can come while
    // one turns: Next and Finish are pressed until the wizard has gone (Next
    // is hidden on the last page, Finish on the others).
    const auto wizardUp = [&] {
      const std::vector<std::string> now = OtherWindows(first, main);
      return std::find(now.begin(), now.end(), wizard.front()) != now.end();
    };
    for (int i = 0; i < 8 && wizardUp(); ++i) {
      Xdotool({"windowactivate", "--sync", wizard.front()});
      Xdotool({"key", "alt+n"});
      if (i == 1) {
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(SaveScreenRect(Geometry(wizard.front()),
                                   ScreenshotPath("program_mail_wizard_" + std::to_string(n))));
      }
      Xdotool({"key", "alt+f"});
      WaitFor([&] { return !wizardUp(); }, 2s);
    }
    ASSERT_FALSE(wizardUp()) << "the wizard did not finish";

    std::string box;
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const std::string& w : VisibleWindows(first, kMainTitle))
            if (w != main) box = w;
          return !box.empty();
        },
        60s))
        << "no box; the program's stderr:\n"
        << k.Stderr(first);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath("program_mail_box_" + std::to_string(n))));
    EXPECT_EQ(MessageBoxText(box), c.text);
    PressReturnIn(box);
    EXPECT_TRUE(WaitFor([&] { return OtherWindows(first, main).empty(); }, 10s));

    const std::string log = smtptest::ReadFile(server.Dir() / "commands.log");
    EXPECT_EQ(log.find("MAIL") != std::string::npos, c.mailFrom) << log;
    const auto msg = server.Message(1);
    if (c.delivered.empty()) {
      EXPECT_TRUE(msg.is_null()) << "nothing is delivered";
    } else {
      ASSERT_FALSE(msg.is_null());
      EXPECT_EQ(msg["rcpt_tos"], nlohmann::json(c.delivered));
    }
    EXPECT_EQ(MarkedSent(card), c.sent);
    EXPECT_EQ(MarkedSent(vu), c.sent);
  }
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

}  // namespace
