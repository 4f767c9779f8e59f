// The mail progress window and the stick wait window on screen: reports
// from a worker thread, Cancel in the middle of a send to a real SMTP
// server, the notification area hiding it; the retry window's texts and
// its Cancel.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/text_table.h"
#include "store/ui/mail_progress_dlg.h"
#include "store/ui/retry_dlg.h"
#include "tests/store/smtp_test_server.h"
#include "tests/store/store_fixture.h"
#include "tests/store/ui/store_ui_support.h"

namespace {

using namespace storetest;
using namespace kestrum::testing;
using namespace storeui;
namespace fs = std::filesystem;

class MailWindowsTest : public StoreTest {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    StoreTest::SetUp();
    m_frame.m_bInTray = false;
    m_window = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(40, 40), wxSize(800, 600));
    m_window->Show();
    Pump();
  }
  void TearDown() override {
    if (m_window) m_window->Destroy();
    Pump(50);
  }
  std::unique_ptr<smtptest::SmtpServer> StartServer() {
    fs::create_directories(m_tmp / "server");
    return std::make_unique<smtptest::SmtpServer>(fs::path(m_tmp / "server"), std::vector<std::string>{});
  }
  MailFields Mail(const std::string& server) const {
    MailFields m;
    m.from = "office@fleet.example";
    m.to = "boss@fleet.example";
    m.server = server;
    m.subject = "Files";
    m.body = MailBodyText();
    return m;
  }
  wxFrame* m_window = nullptr;
};

TEST_F(MailWindowsTest, ProgressFromAWorkerAndCancelInTheMiddle) {
  auto server = StartServer();
  ASSERT_NE(server->Port(), 0);
  const std::string big = m_tmp.WriteFile("big.ddd", std::string(300000, 'x'));
  auto* progress = new CProgressDlg(m_window);
  EXPECT_FALSE(progress->IsShown()) << "hidden until the first report";
  EXPECT_EQ(progress->CancelButton()->GetLabel(), "Cancel");

  HeldProgress held(progress);
  bool cancelled = false;
  std::optional<std::chrono::steady_clock::time_point> heldSince;
  const std::uint32_t code = SendOnWorker(Mail("127.0.0.1"), {big}, server->Port(), &held, [&] {
    if (cancelled || !held.IsHeld()) return;
    // The window shows from the connect on; the held report reaches its bar
    // through this thread's queue, which the loop is pumping.
    if (!heldSince) heldSince = std::chrono::steady_clock::now();
    if (progress->IsShown() && progress->Bar()->GetValue() < 40 &&
        std::chrono::steady_clock::now() - *heldSince > std::chrono::seconds(10)) {
      ADD_FAILURE() << "the bar never showed the held report: " << progress->Bar()->GetValue();
      cancelled = true;
      held.Release();
      return;
    }
    if (progress->IsShown() && progress->Bar()->GetValue() >= 40) {
      cancelled = true;
      Click(progress->CancelButton());
      EXPECT_TRUE(progress->IsCancelled());
      EXPECT_FALSE(progress->CancelButton()->IsEnabled()) << "disabled at once";
      EXPECT_TRUE(progress->IsShown()) << "the window stays for the worker";
      EXPECT_TRUE(SaveScreenshot(progress, "mail_progress_cancelled"));
      held.Release();
    }
  });
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(code, kMailErrorCancelled);
  EXPECT_EQ(MailResultText(code), "Email cancelled");
  EXPECT_TRUE(server->Message(1).is_null());
  progress->Destroy();
}

TEST_F(MailWindowsTest, ShownFromTheConnectOnButNotInTheNotificationArea) {
  auto server = StartServer();
  ASSERT_NE(server->Port(), 0);
  auto* progress = new CProgressDlg(m_window);
  EXPECT_EQ(SendOnWorker(Mail("127.0.0.1"), {}, server->Port(), progress), 0u);
  Pump(100);
  EXPECT_TRUE(progress->IsShown()) << "a short message makes no report, the connect shows the window";
  progress->Hide();
  bool everShown = false;
  const auto watch = [&] { everShown = everShown || progress->IsShown(); };

  // In the notification area the send goes on with the window hidden.
  m_frame.m_bInTray = true;
  const std::string big = m_tmp.WriteFile("big.ddd", std::string(100000, 'y'));
  EXPECT_EQ(SendOnWorker(Mail("127.0.0.1"), {big}, server->Port(), progress, watch), 0u);
  Pump(100);
  EXPECT_FALSE(everShown);
  EXPECT_FALSE(server->Message(2).is_null());
  progress->Destroy();
}

// A server that stops answering after its greeting: the window is up with
// Cancel before any data goes, and Cancel ends the wait at once rather than
// after the 30 s the client would wait for a reply.
TEST_F(MailWindowsTest, CancelWhileTheServerHangsAfterEhlo) {
  fs::create_directories(m_tmp / "server");
  smtptest::SmtpServer server(m_tmp / "server", {"--stall-after-ehlo"});
  ASSERT_NE(server.Port(), 0);
  auto* progress = new CProgressDlg(m_window);
  const std::string file = m_tmp.WriteFile("C_SMITH.ddd", std::string(5000, 'c'));
  std::chrono::steady_clock::time_point clicked{};
  bool shot = false;
  const MailOutcome outcome = SendOutcomeOnWorker(Mail("127.0.0.1"), {file}, server.Port(), progress, [&] {
    if (clicked == std::chrono::steady_clock::time_point{} && progress->IsShown()) {
      Pump(300);  // the client is waiting for the server by now
      EXPECT_EQ(progress->Bar()->GetValue(), 0) << "nothing sent yet";
      shot = SaveScreenshot(progress, "mail_progress_waiting");
      clicked = std::chrono::steady_clock::now();
      Click(progress->CancelButton());
    }
  });
  ASSERT_NE(clicked, std::chrono::steady_clock::time_point{}) << "the window never showed";
  EXPECT_TRUE(shot);
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(5));
  EXPECT_EQ(outcome.code, kMailErrorCancelled) << outcome.problem;
  EXPECT_EQ(MailResultText(outcome.code, outcome.problem), "Email cancelled");
  progress->Destroy();
}

TEST_F(MailWindowsTest, ReportsAfterTheWindowIsGoneAreDropped) {
  auto* progress = new CProgressDlg(m_window);
  std::thread([progress] { progress->OnProgress(10, 100); }).join();
  delete progress;  // the report is still queued for the user-interface thread
  Pump(100);
}

using RetryTest = MailWindowsTest;

TEST_F(RetryTest, TextsCaptionsAndCancel) {
  auto* retry = new CRetryDlg(m_window);
  EXPECT_FALSE(retry->IsShown()) << "made hidden";
  EXPECT_EQ(retry->Message()->GetLabel(), "Please insert Kestrum USB stick");
  EXPECT_EQ(retry->CancelButton()->GetLabel(), "Cancel");
  retry->SetMode(false);
  retry->SetCaptionForMode();
  EXPECT_EQ(retry->GetTitle(), "Backup Files");
  retry->SetMode(true);
  retry->SetCaptionForMode();
  EXPECT_EQ(retry->GetTitle(), "Send Files");
  retry->ShowCentred();
  Pump(100);
  EXPECT_TRUE(SaveScreenshot(retry, "retry_dialog"));
  Click(retry->CancelButton());
  EXPECT_TRUE(retry->IsCancelled());
  EXPECT_TRUE(retry->IsShown()) << "the waiting code hides it, not Cancel";
  retry->ClearCancelled();
  EXPECT_FALSE(retry->IsCancelled());
  retry->Destroy();
}

}  // namespace
