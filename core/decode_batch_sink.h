#pragma once
// The decode's side of a window that shows the decode tree: the decode
// thread's items are gathered into batches and queued for the window's
// thread, each tagged with the number of the decode that made it, and the
// card checks' messages go the same way, the walk waiting for the user's
// answer. The window is woken (one call through platform::ui::PostToUi) when
// the queue, empty before, gets something; it takes batches at its own pace.
//
// The decode thread waits only for room in the queue and for a message's
// answer, and both waits end at once when a stop is asked: a window that
// stops the decode from its own thread never waits on a decode that waits on
// it. From the stop on, nothing of that decode is queued and what was queued
// is dropped; batches of any decode but the current one are never handed out.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/decode_driver.h"

// One item as the decode made it: its handle and its parent's (0 or -1: the
// top level), as DecodeTreeSink::AddItem had them.
struct DecodeBatchItem {
  DecodeItem item = 0;
  DecodeItem parent = kDecodeTopLevel;
  std::string text;
  bool isNode = false;
};

struct DecodeBatch {
  enum class Kind {
    Items,    // items, in the decode's order
    Message,  // caption and text; the walk waits until Answer
    End,      // the walk has ended with result
  };
  Kind kind = Kind::Items;
  uint64_t decode = 0;
  std::vector<DecodeBatchItem> items;
  std::string caption;
  std::string text;
  DecodeWalkResult result = DecodeWalkResult::Stopped;
};

class BatchingDecodeSink : public DrivenDecodeSink {
 public:
  // Items gathered before a batch is queued.
  static constexpr std::size_t kBatchItems = 256;
  // Items queued and not yet taken before the decode waits for the window.
  static constexpr std::size_t kQueuedItems = 4096;

  // wake runs on the user-interface thread when batches wait to be taken.
  explicit BatchingDecodeSink(std::function<void()> wake);
  ~BatchingDecodeSink() override;  // no wake-up of this sink runs afterwards
  BatchingDecodeSink(const BatchingDecodeSink&) = delete;
  BatchingDecodeSink& operator=(const BatchingDecodeSink&) = delete;

  // ---- the window's thread ----
  // Number of the current decode (0 before the first); a stopped decode
  // stays current until the next one starts, but hands out nothing.
  uint64_t CurrentDecode() const;
  // Takes queued batches of the current decode in order, about maxItems
  // items at most (at least one batch when any waits), and never past a
  // message. The wake-up is armed again once the queue is empty; until then
  // the window goes on taking by itself while HasQueued says so.
  std::vector<DecodeBatch> Take(std::size_t maxItems);
  bool HasQueued() const;
  // True when the current decode was stopped (or none was started).
  bool Stopped() const;
  // The user has seen decode's message: its walk goes on.
  void Answer(uint64_t decode);
  // The function that passes the card checks' messages in, for the driver.
  StructureDecodeDriver::MessageFn MessageFunction();

  // True while the decode thread waits for the window (room or an answer).
  bool DecodeWaiting() const;

  // ---- driver and decode thread ----
  void DecodeStarting() override;
  void StopAsked() override;
  void WalkEnded(DecodeWalkResult result) override;
  DecodeItem AddItem(DecodeItem parent, const std::string& text, bool isNode) override;

 private:
  struct Shared;
  void Message(const std::string& caption, const std::string& text);
  void Flush();
  // Queues a batch, waiting for room; false when the decode was stopped.
  bool Push(DecodeBatch batch);

  std::shared_ptr<Shared> m_shared;  // the posted wake-ups hold it weakly
  // Decode thread only (and DecodeStarting, before that thread exists).
  std::vector<DecodeBatchItem> m_pending;
  DecodeItem m_lastItem = 0;
  uint64_t m_decode = 0;
};
