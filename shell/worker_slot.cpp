/*
 * Runs one worker thread at a time, with an atomic flag telling when the thread can be joined
 * without a long wait.
 */
#include "shell/worker_slot.h"

WorkerSlot::~WorkerSlot() {
  if (!JoinIfEnded()) Abandon();
}

bool WorkerSlot::Start(std::function<void()> body) {
  if (m_running->exchange(true)) return false;
  if (m_thread.joinable()) m_thread.join();  // the last one has ended: its flag was clear
  // The thread shares ownership of the flag, so clearing it works even after the slot is gone.
  m_thread = std::thread([running = m_running, body = std::move(body)] {
    body();
    running->store(false);
  });
  return true;
}

bool WorkerSlot::JoinIfEnded() {
  if (!m_thread.joinable()) return true;
  if (m_running->load()) return false;
  m_thread.join();
  return true;
}

void WorkerSlot::Abandon() {
  if (m_thread.joinable()) m_thread.detach();
}
