// The mail progress window and the stick wait window on screen: reports
// from a worker thread, Cancel in the middle of a send to a real SMTP
// server, the notification area hiding it; the retry window's texts, its
// Cancel, and the wait for a stick from the user-interface thread and from
// a worker.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <filesystem>
#include <thread>

#include "core/text_table.h"
#include "store/pomrick.h"
#include "store/ui/mail_progress_dlg.h"
#include "store/ui/retry_dlg.h"
#include "tests/store/smtp_test_server.h"
#include "tests/store/store_fixture.h"
#include "tests/store/ui/store_ui_support.h"
#include "tests/support/fixture_volumes.h"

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
  const std::uint32_t code = SendOnWorker(Mail("127.0.0.1"), {big}, server->Port(), &held, [&] {
    if (!cancelled && held.IsHeld() && progress->IsShown()) {
      cancelled = true;
      EXPECT_GE(progress->Bar()->GetValue(), 40);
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

TEST_F(MailWindowsTest, ShortMessagesAndTheNotificationAreaKeepItHidden) {
  auto server = StartServer();
  ASSERT_NE(server->Port(), 0);
  auto* progress = new CProgressDlg(m_window);
  bool everShown = false;
  const auto watch = [&] { everShown = everShown || progress->IsShown(); };
  EXPECT_EQ(SendOnWorker(Mail("127.0.0.1"), {}, server->Port(), progress, watch), 0u);
  Pump(100);
  EXPECT_FALSE(everShown) << "a message of at most 1024 bytes makes no report";

  // In the notification area the send goes on with the window hidden.
  m_frame.m_bInTray = true;
  const std::string big = m_tmp.WriteFile("big.ddd", std::string(100000, 'y'));
  EXPECT_EQ(SendOnWorker(Mail("127.0.0.1"), {big}, server->Port(), progress, watch), 0u);
  Pump(100);
  EXPECT_FALSE(everShown);
  EXPECT_FALSE(server->Message(2).is_null());
  progress->Destroy();
}

TEST_F(MailWindowsTest, ReportsAfterTheWindowIsGoneAreDropped) {
  auto* progress = new CProgressDlg(m_window);
  std::thread([progress] { progress->OnProgress(10, 100); }).join();
  delete progress;  // the report is still queued for the user-interface thread
  Pump(100);
}

class RetryTest : public MailWindowsTest {
 protected:
  FixtureVolumes m_volumes{m_tmp / "volumes"};
};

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

TEST_F(RetryTest, WaitOnTheUserInterfaceThreadEndsWithAStickOrCancel) {
  auto* retry = new CRetryDlg(m_window);
  CPomrick finder;
  std::string inserted;
  // A prepared stick arrives while the window waits.
  auto* insert = new wxTimer;
  insert->Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    EXPECT_TRUE(retry->IsShown());
    EXPECT_EQ(retry->GetTitle(), "Backup Files");
    inserted = m_volumes.AddStick("sdb", "STICK");
    std::ofstream(inserted + "/KestrumVol.ini") << "[GENERAL]\nValid=1\n";
  });
  insert->StartOnce(300);
  const auto drive = retry->WaitForStick(false, finder);
  delete insert;
  ASSERT_TRUE(drive.has_value());
  EXPECT_EQ(*drive, inserted);
  EXPECT_FALSE(retry->IsShown());

  // No stick, and the user presses Cancel.
  m_volumes.Remove(inserted);
  auto* press = new wxTimer;
  press->Bind(wxEVT_TIMER, [&](wxTimerEvent&) { Click(retry->CancelButton()); });
  press->StartOnce(300);
  EXPECT_FALSE(retry->WaitForStick(true, finder).has_value());
  delete press;
  EXPECT_FALSE(retry->IsShown());
  EXPECT_EQ(retry->GetTitle(), "Send Files");
  retry->Destroy();
}

TEST_F(RetryTest, WaitFromAWorkerShowsAndHidesThroughTheUserInterfaceThread) {
  auto* retry = new CRetryDlg(m_window);
  std::optional<std::string> drive;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    CPomrick finder;
    drive = retry->WaitForStick(true, finder);
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return retry->IsShown(); }));
  const std::string stick = m_volumes.AddStick("sdb", "STICK");
  std::ofstream(stick + "/KestrumVol.ini") << "[GENERAL]\nValid=1\n";
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 10000));
  worker.join();
  Pump(50);
  EXPECT_EQ(drive, stick);
  EXPECT_FALSE(retry->IsShown());

  // The main frame closing ends the wait too.
  done = false;
  std::thread closing([&] {
    CPomrick finder;
    drive = retry->WaitForStick(true, finder);
    done = true;
  });
  m_volumes.Remove(stick);
  ASSERT_TRUE(PumpUntil([&] { return retry->IsShown(); }));
  m_frame.m_bClosing = true;
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 10000));
  closing.join();
  EXPECT_FALSE(drive.has_value());
  m_frame.m_bClosing = false;
  retry->Destroy();
}

}  // namespace
