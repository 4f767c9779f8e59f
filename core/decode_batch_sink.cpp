/*
 * Carries decode output from the decode thread to the window's thread through one mutex-guarded
 * queue. AddItem gathers items locally; Flush, Message and WalkEnded hand them on through Push,
 * which blocks while the queue is full and posts a wake-up when one is armed. The window answers
 * with Take and Answer, whose notifications release the decode thread. DecodeStarting must run
 * before a decode's items, since it renews the number that both sides compare to discard stale
 * work.
 */
#include "core/decode_batch_sink.h"

#include <algorithm>
#include <deque>

#include "platform/ui_thread.h"

struct BatchingDecodeSink::Shared {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> wake;  // empty once the sink is gone
  uint64_t decode = 0;
  bool stopped = true;    // the current decode queues nothing more
  bool noUi = false;      // no user-interface thread took the wake-up: drop, never wait
  bool wakeArmed = true;  // the next queued batch posts a wake-up
  bool answered = false;
  int waiting = 0;  // waits of the decode thread in progress
  std::deque<DecodeBatch> queue;
  std::size_t queuedItems = 0;
};

namespace {
// What a batch counts against the queue's room: messages and ends count one.
std::size_t Weight(const DecodeBatch& batch) { return std::max<std::size_t>(1, batch.items.size()); }
}  // namespace

BatchingDecodeSink::BatchingDecodeSink(std::function<void()> wake) : m_shared(std::make_shared<Shared>()) {
  m_shared->wake = std::move(wake);
}

BatchingDecodeSink::~BatchingDecodeSink() {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->wake = nullptr;
  // Setting this and notifying ends a wait in Push or Message, which would otherwise have no one
  // left to release it.
  m_shared->stopped = true;
  m_shared->queue.clear();
  m_shared->changed.notify_all();
}

uint64_t BatchingDecodeSink::CurrentDecode() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return m_shared->decode;
}

std::vector<DecodeBatch> BatchingDecodeSink::Take(std::size_t maxItems) {
  Shared& s = *m_shared;
  std::vector<DecodeBatch> out;
  std::lock_guard<std::mutex> lock(s.mutex);
  std::size_t taken = 0;
  while (!s.queue.empty() && !s.stopped) {
    DecodeBatch& batch = s.queue.front();
    // Measured before the move below empties the batch's items, so that the same weight Push added
    // is subtracted.
    const std::size_t weight = Weight(batch);
    if (batch.decode == s.decode) {
      // With maxItems 300 and two batches of 256, the first is taken and the second stays, as 512
      // exceeds 300; with maxItems 100 the first is still taken.
      if (!out.empty() && taken + weight > maxItems) break;
      taken += weight;
      out.push_back(std::move(batch));
    }
    s.queuedItems -= weight;
    s.queue.pop_front();
    if (!out.empty() && out.back().kind == DecodeBatch::Kind::Message) break;
  }
  // Done under the lock that saw the queue empty, so the next Push is sure to post a wake-up.
  if (s.queue.empty()) s.wakeArmed = true;
  s.changed.notify_all();
  return out;
}

bool BatchingDecodeSink::HasQueued() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return !m_shared->stopped && !m_shared->queue.empty();
}

bool BatchingDecodeSink::Stopped() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return m_shared->stopped;
}

void BatchingDecodeSink::Answer(uint64_t decode) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  // A late answer to an earlier decode must not release the current one's message.
  if (decode != m_shared->decode) return;
  m_shared->answered = true;
  m_shared->changed.notify_all();
}

StructureDecodeDriver::MessageFn BatchingDecodeSink::MessageFunction() {
  return [this](const std::string& caption, const std::string& text) { Message(caption, text); };
}

bool BatchingDecodeSink::DecodeWaiting() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return m_shared->waiting > 0;
}

void BatchingDecodeSink::DecodeStarting() {
  Shared& s = *m_shared;
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.decode;
  s.stopped = false;
  s.noUi = false;
  s.wakeArmed = true;
  s.answered = false;
  s.queue.clear();
  s.queuedItems = 0;
  m_decode = s.decode;
  m_pending.clear();
  // Handles restart at 1 in each decode, which leaves 0 to mean the top level.
  m_lastItem = 0;
  s.changed.notify_all();
}

void BatchingDecodeSink::StopAsked() {
  Shared& s = *m_shared;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.stopped = true;
  s.queue.clear();
  s.queuedItems = 0;
  s.changed.notify_all();
}

void BatchingDecodeSink::WalkEnded(DecodeWalkResult result) {
  // Leftover items go first, so the end is the last batch of its decode.
  Flush();
  DecodeBatch end;
  end.kind = DecodeBatch::Kind::End;
  end.decode = m_decode;
  end.result = result;
  Push(std::move(end));
}

DecodeItem BatchingDecodeSink::AddItem(DecodeItem parent, const std::string& text, bool isNode) {
  m_pending.push_back(DecodeBatchItem{++m_lastItem, parent, text, isNode});
  if (m_pending.size() >= kBatchItems) Flush();
  return m_lastItem;
}

void BatchingDecodeSink::Flush() {
  if (m_pending.empty()) return;
  DecodeBatch batch;
  batch.decode = m_decode;
  batch.items.swap(m_pending);
  m_pending.reserve(kBatchItems);
  Push(std::move(batch));
}

void BatchingDecodeSink::Message(const std::string& caption, const std::string& text) {
  Flush();
  Shared& s = *m_shared;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Cleared before the message is queued: the window may answer as soon as it is there, and
    // clearing later would lose that answer.
    s.answered = false;
  }
  DecodeBatch message;
  message.kind = DecodeBatch::Kind::Message;
  message.decode = m_decode;
  message.caption = caption;
  message.text = text;
  if (!Push(std::move(message))) return;
  std::unique_lock<std::mutex> lock(s.mutex);
  ++s.waiting;
  s.changed.wait(lock, [&] { return s.stopped || s.noUi || s.decode != m_decode || s.answered; });
  --s.waiting;
}

bool BatchingDecodeSink::Push(DecodeBatch batch) {
  Shared& s = *m_shared;
  const std::size_t weight = Weight(batch);
  std::unique_lock<std::mutex> lock(s.mutex);
  // Counted under the mutex, which wait releases only if it blocks, so DecodeWaiting never sees a
  // push that went straight through.
  ++s.waiting;
  s.changed.wait(lock, [&] {
    // Sixteen full batches of 256 make 4096 and fit; the next one waits until Take lowers the
    // count.
    return s.stopped || s.noUi || s.decode != m_decode || s.queuedItems == 0 ||
           s.queuedItems + weight <= kQueuedItems;
  });
  --s.waiting;
  if (s.stopped || s.decode != m_decode) return false;
  if (s.noUi) return true;  // nobody to show it to: the walk goes on
  s.queuedItems += weight;
  s.queue.push_back(std::move(batch));
  if (!s.wakeArmed) return true;
  s.wakeArmed = false;
  // The callback and the window's Take lock this same non-recursive mutex, so it is released
  // before posting.
  lock.unlock();

  const uint64_t decode = m_decode;
  const std::weak_ptr<Shared> weak = m_shared;
  const bool posted = platform::ui::PostToUi([weak, decode] {
    const std::shared_ptr<Shared> shared = weak.lock();
    if (!shared) return;
    std::function<void()> wake;
    {
      std::lock_guard<std::mutex> hold(shared->mutex);
      if (shared->decode != decode || shared->stopped) return;
      // Copied so that it runs unlocked, as it may call back into the sink.
      wake = shared->wake;
    }
    if (wake) wake();
  });
  if (!posted) {
    lock.lock();
    // Another decode may have started while the lock was released; its state must stay untouched.
    if (s.decode == decode) {
      s.noUi = true;
      s.queue.clear();
      s.queuedItems = 0;
      s.changed.notify_all();
    }
  }
  return true;
}
