#pragma once
// One kind of worker of the main frame (backup, copy, mail, web pages): at
// most one runs at a time. The running flag is set before the thread starts,
// so two quick starts never run two workers, and cleared when the worker's
// body returns. Shut-down waits for it without a join that could hang: it
// asks IsRunning until its own limit, then joins the ended ones and leaves a
// worker that is still running to end by itself.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class WorkerSlot {
 public:
  explicit WorkerSlot(std::string name) : m_name(std::move(name)) {}
  // Joins an ended worker; one still running is left to end by itself.
  ~WorkerSlot();
  WorkerSlot(const WorkerSlot&) = delete;
  WorkerSlot& operator=(const WorkerSlot&) = delete;

  // Runs body on a thread of its own; false (and nothing started) while a
  // worker of this slot runs. What body uses must outlive it: a copy of the
  // inputs, objects that are never freed under it.
  bool Start(std::function<void()> body);
  bool IsRunning() const { return m_running->load(); }
  // Joins the worker once it has ended; true when no thread is left.
  bool JoinIfEnded();
  // Stops waiting for a worker that has not ended: it ends on its own.
  void Abandon();
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
  std::shared_ptr<std::atomic<bool>> m_running = std::make_shared<std::atomic<bool>>(false);
  std::thread m_thread;
};
