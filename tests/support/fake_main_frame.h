#pragma once
// A main frame for tests: records every service call in order, answers
// message boxes from a script, and keeps the volume-arrival handler so a test
// can announce a volume. Thread-safe, as workers call the real frame too.
//
//   FakeMainFrame frame;              // installs itself as g_MainFrame
//   frame.ScriptAnswers({MessageAnswer::Yes});
//   ... code under test ...
//   EXPECT_EQ(frame.Messages(), std::vector<std::string>{"..."});

#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "core/main_frame_services.h"

class FakeMainFrame : public MainFrameServices {
 public:
  // One recorded call. service is the method name ("SetStatusMessage",
  // "ShowMessage", ...); the other fields hold its arguments where it has them.
  struct Call {
    std::string service;
    std::string text;
    int a = 0;  // position, keep-end flag, balloon kind, buttons
    int b = 0;  // range, icon
    bool owned = false;
    std::string caption;
    MessageAnswer answer = MessageAnswer::Ok;  // what ShowMessage returned
    const wxWindow* owner = nullptr;           // ShowMessageOver's window
  };

  // Installs itself as g_MainFrame (install = false leaves g_MainFrame alone);
  // the destructor puts back what was there before.
  explicit FakeMainFrame(bool install = true);
  ~FakeMainFrame() override;
  FakeMainFrame(const FakeMainFrame&) = delete;
  FakeMainFrame& operator=(const FakeMainFrame&) = delete;

  // Answers for the next message boxes, in order; once they are used up each
  // box gets DefaultAnswer of its buttons.
  void ScriptAnswers(std::initializer_list<MessageAnswer> answers);

  std::vector<Call> Calls() const;
  std::vector<Call> CallsOf(const std::string& service) const;
  // Texts of the message boxes shown, in order.
  std::vector<std::string> Messages() const;
  // Texts given to SetStatusMessage, in order.
  std::vector<std::string> StatusMessages() const;
  void Clear();

  // Hands a volume to the installed handler as the frame does when one
  // arrives; false when there is no handler or it does not claim the volume.
  bool ArriveVolume(const std::string& mountPoint);
  bool HasVolumeArrivalHandler() const;

  // Transient texts are recorded as SetStatusMessage calls with b = 1; the
  // end of one records the lasting text shown again, as the frame shows it.
  void SetStatusMessage(const std::string& text, bool keepEnd) override;
  void SetTransientStatusMessage(const std::string& text) override;
  void EndTransientStatusMessage() override;
  void SetReaderStatusText(const std::string& text) override;
  void SetVuStatusText(const std::string& text) override;
  void SetAutoReadPane() override;
  void ReportCardProgress(int position, int range) override;
  void ReportVuProgress(int position, int range) override;
  void StartStatusTimer() override;
  void StopStatusTimer() override;
  void ShowTrayBalloon(const std::string& text, BalloonKind kind) override;
  MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon, bool owned,
                            const std::string& caption) override;
  // Recorded as a ShowMessage call with owner set.
  MessageAnswer ShowMessageOver(wxWindow* owner, const std::string& text, MessageButtons buttons,
                                MessageIcon icon, const std::string& caption) override;
  void SetVolumeArrivalHandler(VolumeArrivalHandler handler) override;
  void OpenUserGuide(const std::string& destination) override;

 private:
  void Record(Call call);
  // Records a message box and gives the scripted answer.
  MessageAnswer Answer(Call call);

  mutable std::mutex m_mutex;
  std::vector<Call> m_calls;
  std::deque<MessageAnswer> m_answers;
  VolumeArrivalHandler m_volumeHandler;
  bool m_installed = false;
  MainFrameServices* m_previous = nullptr;
};
