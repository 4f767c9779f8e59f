#pragma once
// What the store's window tests share: clicks where a user
// clicks, and the main frame's mail worker as it will run the sender (the
// progress window made on the user-interface thread, the mailer on a worker
// thread, the window's reports taken back to the user-interface thread).

#include <wx/uiaction.h>
#include <wx/window.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/mailer.h"
#include "support/ui/wx_test_env.h"

namespace storeui {

// A click in the middle of a button, or on the box of a radio button or
// check box (near its left end).
inline void Click(wxWindow* window, bool atLeft = false) {
  const wxRect r = window->GetScreenRect();
  const wxPoint at =
      atLeft ? wxPoint(r.x + 8, r.y + r.height / 2) : wxPoint(r.x + r.width / 2, r.y + r.height / 2);
  wxUIActionSimulator sim;
  sim.MouseMove(at);
  kestrum::testing::Pump(30);
  sim.MouseClick();
  kestrum::testing::Pump(60);
}

// Passes reports on to the window and, once half of the message is on its
// way, holds the worker until the test lets it go: the window can be looked
// at in the middle of a send.
class HeldProgress : public VOK_mailer_callback {
 public:
  explicit HeldProgress(VOK_mailer_callback* window) : m_window(window) {}
  void OnConnecting() override { m_window->OnConnecting(); }
  bool IsCancelled() const override { return m_window->IsCancelled(); }
  int OnProgress(unsigned sent, unsigned total) override {
    const int answer = m_window->OnProgress(sent, total);
    std::unique_lock lock(m_mutex);
    if (!m_heldOnce && total > 0 && sent * 2 >= total) {
      m_heldOnce = true;
      m_held = true;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return !m_held; });
      // The answer after the hold, as the window gives it now.
      return m_window->OnProgress(sent, total);
    }
    return answer;
  }
  bool IsHeld() {
    std::lock_guard lock(m_mutex);
    return m_held;
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_held = false;
    m_changed.notify_all();
  }

 private:
  VOK_mailer_callback* m_window;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_heldOnce = false;
};

// The mail worker: sends mail with the attachments on a thread of its own,
// as the main frame's worker does, while this thread keeps the windows
// going. whileSending runs on this thread until the send ends.
inline MailOutcome SendOutcomeOnWorker(const MailFields& mail, const std::vector<std::string>& attachments,
                                       int port, VOK_mailer_callback* progress,
                                       const std::function<void()>& whileSending = {}) {
  MailOutcome outcome(0xFFFFFFFF);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    outcome = SendPreparedMail(mail, attachments, progress, port);
    done = true;
  });
  kestrum::testing::PumpUntil(
      [&] {
        if (whileSending) whileSending();
        return done.load();
      },
      60000);
  worker.join();
  return outcome;
}

inline std::uint32_t SendOnWorker(const MailFields& mail, const std::vector<std::string>& attachments,
                                  int port, VOK_mailer_callback* progress,
                                  const std::function<void()>& whileSending = {}) {
  return SendOutcomeOnWorker(mail, attachments, port, progress, whileSending).code;
}

}  // namespace storeui
