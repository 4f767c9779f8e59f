#pragma once
// A recording main frame (fake_main_frame.h) whose progress reports can be
// held once they reach a position, so a test can look at a window, or press
// its buttons, in the middle of a download; the reporting thread waits until
// Release.
//
//   HoldingFrame frame;
//   frame.HoldVuAt(6);
//   ... start the download, PumpUntil(frame.Holding()), screenshot, Cancel ...
//   frame.Release();

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "tests/support/fake_main_frame.h"

class HoldingFrame : public FakeMainFrame {
 public:
  // Holds the first card or vehicle-unit report at or past position (with a
  // range); -1 holds nothing.
  void HoldCardAt(int position) { m_cardAt = position; }
  void HoldVuAt(int position) { m_vuAt = position; }
  // Lets the held report return, and every later one pass.
  void Release() {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }
  bool Holding() const { return m_holding.load(); }

  void ReportCardProgress(int position, int range) override {
    FakeMainFrame::ReportCardProgress(position, range);
    Hold(m_cardAt, position, range);
  }
  void ReportVuProgress(int position, int range) override {
    FakeMainFrame::ReportVuProgress(position, range);
    Hold(m_vuAt, position, range);
  }

 private:
  void Hold(int at, int position, int range) {
    if (at < 0 || position < at || range <= 0) return;
    std::unique_lock lock(m_mutex);
    m_holding = true;
    m_changed.wait(lock, [&] { return m_released; });
    m_holding = false;
  }

  std::atomic<int> m_cardAt{-1};
  std::atomic<int> m_vuAt{-1};
  std::atomic<bool> m_holding{false};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = false;
};
