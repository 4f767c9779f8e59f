/*
 * Exercises the mainframe functions twice over: with no frame registered, and with a FakeMainFrame
 * in the window's place. Building the fake puts its address in g_MainFrame and destroying it sets
 * the pointer back to null, so the scope of the local variable decides which case runs. The tests
 * call the free functions as the program would, then read back what the fake recorded, filtered by
 * call name. A frame must not outlive its test, since the first test requires the pointer to be
 * null.
 */
#include "core/main_frame_services.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/fake_main_frame.h"

namespace {

TEST(MainFrameServices, WithoutFrameEveryServiceIsQuietAndQuestionsGetTheDefault) {
  ASSERT_EQ(g_MainFrame.load(), nullptr);
  mainframe::SetStatusMessage("nobody sees this");
  mainframe::ReportCardProgress(1, 10);
  mainframe::SetVolumeArrivalHandler([](const std::string&) { return true; });
  struct Case {
    MessageButtons buttons;
    MessageAnswer answer;
  };
  // The answer that does nothing: no frame means no user to agree.
  const Case cases[] = {{MessageButtons::Ok, MessageAnswer::Ok},
                        {MessageButtons::OkCancel, MessageAnswer::Cancel},
                        {MessageButtons::YesNo, MessageAnswer::No},
                        {MessageButtons::YesNoCancel, MessageAnswer::Cancel},
                        {MessageButtons::RetryCancel, MessageAnswer::Cancel},
                        {MessageButtons::RetrySkipCancel, MessageAnswer::Cancel},
                        {MessageButtons::YesNoDefaultNo, MessageAnswer::No},
                        {MessageButtons::YesNoCancelDefaultNo, MessageAnswer::Cancel}};
  for (const auto& c : cases)
    EXPECT_EQ(mainframe::ShowMessage("?", c.buttons, MessageIcon::Question), c.answer);
  EXPECT_FALSE(mainframe::IsBusy());
  EXPECT_FALSE(mainframe::IsClosing());
  // False means that the busy state was not taken; with a frame the same call gives true.
  EXPECT_FALSE(mainframe::SetBusy(true));
}

TEST(MainFrameServices, FakeRecordsCallsAndAnswersFromItsScript) {
  {
    // The inner block ends the fake's life before the last check, which expects the pointer to be
    // null again.
    FakeMainFrame frame;
    EXPECT_EQ(g_MainFrame.load(), &frame);
    EXPECT_TRUE(mainframe::IsInTray());  // hidden until start-up shows it
    // Each ShowMessage takes the next answer, so this order must match the questions: Yes for
    // "first", Retry for "second".
    frame.ScriptAnswers({MessageAnswer::Yes, MessageAnswer::Retry});
    mainframe::SetStatusMessage("/a/long/path/file.ddd", true);
    EXPECT_EQ(mainframe::ShowMessage("first", MessageButtons::YesNo, MessageIcon::Question),
              MessageAnswer::Yes);
    EXPECT_EQ(mainframe::ShowMessage("second", MessageButtons::RetryCancel, MessageIcon::Warning, false),
              MessageAnswer::Retry);
    // Script used up: the default answer.
    EXPECT_EQ(mainframe::ShowMessage("third", MessageButtons::YesNo, MessageIcon::Question),
              MessageAnswer::No);
    mainframe::ShowError("broken");
    mainframe::ReportVuProgress(5, -1);
    mainframe::ShowTrayBalloon("done", BalloonKind::Error);

    EXPECT_EQ(frame.Messages(), (std::vector<std::string>{"first", "second", "third", "broken"}));
    EXPECT_EQ(frame.StatusMessages(), std::vector<std::string>{"/a/long/path/file.ddd"});
    // ShowError is recorded as a ShowMessage too, so index 3 is "broken", with the Ok button and
    // the Error icon.
    const auto boxes = frame.CallsOf("ShowMessage");
    EXPECT_FALSE(boxes[1].owned);
    EXPECT_EQ(boxes[3].b, static_cast<int>(MessageIcon::Error));
    EXPECT_EQ(boxes[3].a, static_cast<int>(MessageButtons::Ok));
    const auto progress = frame.CallsOf("ReportVuProgress");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].b, -1);
    EXPECT_EQ(frame.CallsOf("ShowTrayBalloon")[0].a, 1);
    // One status text, three questions, one error, one progress report and one balloon make seven;
    // IsInTray leaves no record.
    EXPECT_EQ(frame.Calls().size(), 7u);

    EXPECT_TRUE(mainframe::SetBusy(true));
    EXPECT_TRUE(frame.m_bBusy);
  }
  EXPECT_EQ(g_MainFrame.load(), nullptr);
}

TEST(MainFrameServices, VolumeArrivalHandlerClaimsUntilRemoved) {
  FakeMainFrame frame;
  std::string seen;
  mainframe::SetVolumeArrivalHandler([&](const std::string& mount) {
    seen = mount;
    return mount == "/media/stick";
  });
  EXPECT_TRUE(frame.ArriveVolume("/media/stick"));
  EXPECT_FALSE(frame.ArriveVolume("/media/other"));
  // The refused mount was still passed to the handler, so false came from its answer.
  EXPECT_EQ(seen, "/media/other");
  // An empty function removes the handler, after which even the mount it used to claim is refused.
  mainframe::SetVolumeArrivalHandler({});
  EXPECT_FALSE(frame.HasVolumeArrivalHandler());
  EXPECT_FALSE(frame.ArriveVolume("/media/stick"));
}

TEST(MainFrameServices, WorkersMayCallFromSeveralThreads) {
  FakeMainFrame frame;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < 250; ++i) mainframe::ReportCardProgress(i, 100 + t);
    });
  // The workers must end before the records are read and before the frame is destroyed. Four
  // threads with 250 calls each give 1000, and a lost record would show as a smaller number.
  for (auto& w : workers) w.join();
  EXPECT_EQ(frame.CallsOf("ReportCardProgress").size(), 1000u);
}

}  // namespace
