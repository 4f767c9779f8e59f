// The decode driver with a sink that hands its items to another thread in
// batches: the tree that arrives, the waits for that thread and how a stop
// cuts them short, restarts, and the driver's own start, stop and wait from
// several threads.

#include "core/decode_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/decode_batch_sink.h"
#include "core/text_table.h"
#include "platform/ui_thread.h"
#include "tests/support/card_file_builder.h"
#include "tests/support/long_card.h"

using namespace testsupport;

namespace {

// The user-interface thread of these tests is the test's own thread: what
// is posted waits in a queue until the test runs it.
class QueuedUi {
 public:
  QueuedUi() {
    platform::ui::AttachUi([this](std::function<void()> fn) {
      std::lock_guard<std::mutex> hold(m_lock);
      m_posted.push_back(std::move(fn));
    });
  }
  ~QueuedUi() { platform::ui::DetachUi(); }
  QueuedUi(const QueuedUi&) = delete;
  QueuedUi& operator=(const QueuedUi&) = delete;
  // Runs what has been posted so far.
  void RunPosted() {
    std::deque<std::function<void()>> posted;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      posted.swap(m_posted);
    }
    for (auto& fn : posted) fn();
  }

 private:
  std::mutex m_lock;
  std::deque<std::function<void()>> m_posted;
};

// Waits (without a time limit of its own: the test program has one) until
// done holds.
void WaitFor(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The window's side: what it took from the sink, rebuilt as a tree.
struct Window {
  Window() : sink([this] { ++wakes; }) {}
  // Takes what is queued, answers messages, and says whether the end came.
  bool TakeAll(std::size_t budget = 1000) {
    for (DecodeBatch& batch : sink.Take(budget)) {
      EXPECT_EQ(sink.CurrentDecode(), batch.decode);
      decodes.push_back(batch.decode);
      switch (batch.kind) {
        case DecodeBatch::Kind::Items:
          EXPECT_LE(batch.items.size(), BatchingDecodeSink::kBatchItems);
          for (const DecodeBatchItem& item : batch.items)
            EXPECT_EQ(item.item, tree.AddItem(item.parent, item.text, item.isNode)) << "handles in order";
          break;
        case DecodeBatch::Kind::Message:
          messages.push_back(batch.text);
          sink.Answer(batch.decode);
          break;
        case DecodeBatch::Kind::End:
          ended = true;
          result = batch.result;
          break;
      }
    }
    return ended;
  }
  BatchingDecodeSink sink;
  std::atomic<int> wakes{0};
  DecodeTextSink tree;
  std::vector<std::string> messages;
  std::vector<uint64_t> decodes;
  bool ended = false;
  DecodeWalkResult result = DecodeWalkResult::Stopped;
};

// The tree a walk shows when it writes straight into a sink.
std::string DirectTree(const std::vector<uint8_t>& file) {
  DecodeTextSink sink;
  DecodeWalkOptions options;
  options.sink = &sink;
  DecodeStructureFile(file.data(), file.size(), options);
  return sink.Text();
}

// A window and a driver on the test's own user-interface thread.
class BatchedDecode : public ::testing::Test {
 protected:
  void Start(const std::vector<uint8_t>& file) {
    m_file = file;
    driver.Start(&window.sink, m_file.data(), m_file.size(), window.sink.MessageFunction());
  }
  // Starts a decode and waits until it waits for the window (which takes
  // nothing meanwhile: the queue is full, or a message waits).
  void StartAndWaitForTheWindow(const std::vector<uint8_t>& file) {
    Start(file);
    WaitFor([&] { return window.sink.DecodeWaiting(); });
  }
  // Lets the window take everything until the end of the decode.
  void TakeToTheEnd() {
    WaitFor([&] {
      ui.RunPosted();
      return window.TakeAll();
    });
  }

  QueuedUi ui;
  Window window;
  StructureDecodeDriver driver;  // after the window: stopped before it goes

 private:
  std::vector<uint8_t> m_file;
};

}  // namespace

TEST_F(BatchedDecode, TheWholeTreeArrivesInOrderThroughTheWakeUps) {
  const std::vector<uint8_t> file = LongCard(3);
  Start(file);
  int rounds = 0;
  while (!window.ended) {
    ui.RunPosted();
    // The window takes when woken, in several turns of a small budget, until
    // the queue is empty; only then is it woken again.
    if (window.wakes.load() > rounds) {
      ++rounds;
      window.TakeAll(700);
      while (window.sink.HasQueued()) window.TakeAll(700);
    }
    std::this_thread::yield();
  }
  EXPECT_EQ(DecodeWalkResult::Completed, window.result);
  EXPECT_EQ(DecodeWalkResult::Completed, driver.Wait());
  EXPECT_EQ(DirectTree(file), window.tree.Text());
  EXPECT_GT(window.tree.Count(), BatchingDecodeSink::kQueuedItems) << "long enough to wait for room";
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(BatchedDecode, AStopEndsTheDecodesWaitForRoomAndNothingOfItIsHandedOut) {
  StartAndWaitForTheWindow(LongCard(20));
  EXPECT_TRUE(window.sink.HasQueued());
  driver.Stop();  // from the window's own thread, as a closing window does
  EXPECT_FALSE(driver.Running());
  EXPECT_EQ(DecodeWalkResult::Stopped, driver.Wait());
  EXPECT_FALSE(window.sink.HasQueued());
  EXPECT_TRUE(window.sink.Stopped());
  EXPECT_TRUE(window.sink.Take(100000).empty());
  ui.RunPosted();
  EXPECT_EQ(0, window.wakes.load()) << "the wake-up of a stopped decode is dropped";
}

TEST_F(BatchedDecode, AMessageWaitsForItsAnswer) {
  // A later minor version: the message, then the whole tree once answered.
  const std::vector<uint8_t> file = LongCard(1, 1, 2, 3);
  StartAndWaitForTheWindow(file);
  std::vector<DecodeBatch> first = window.sink.Take(100000);
  ASSERT_EQ(1u, first.size()) << "nothing comes while the message waits";
  EXPECT_EQ(DecodeBatch::Kind::Message, first[0].kind);
  EXPECT_EQ(g_TextTable.GetText(582), first[0].text);
  EXPECT_EQ(g_TextTable.GetText(580), first[0].caption);
  EXPECT_TRUE(window.sink.DecodeWaiting());
  window.sink.Answer(first[0].decode);
  TakeToTheEnd();
  EXPECT_EQ(DecodeWalkResult::Completed, window.result);
  EXPECT_EQ(DirectTree(file), window.tree.Text());
}

TEST_F(BatchedDecode, AStopEndsTheWaitForAMessagesAnswer) {
  StartAndWaitForTheWindow(LongCard(1, 2));  // a company card
  driver.Stop();
  EXPECT_FALSE(driver.Running());
  EXPECT_FALSE(window.sink.DecodeWaiting());
  EXPECT_TRUE(window.sink.Take(100000).empty());
}

TEST_F(BatchedDecode, ARestartDropsTheOldDecodesBatchesAndWakeUps) {
  StartAndWaitForTheWindow(LongCard(20));
  const uint64_t first = window.sink.CurrentDecode();
  // Its wake-up is posted and not yet run when the next decode starts.
  CardFileBuilder small;
  small.Add(0x0501, kG1Data, LongCardAppId());
  Start(small.Bytes());
  EXPECT_EQ(first + 1, window.sink.CurrentDecode());
  EXPECT_EQ(DecodeWalkResult::Completed, driver.Wait());  // all of it fits in the queue
  ui.RunPosted();                                         // the old decode's wake-up, then the new one's
  EXPECT_EQ(1, window.wakes.load()) << "only the new decode's wake-up reached the window";
  EXPECT_TRUE(window.TakeAll());
  for (uint64_t decode : window.decodes) EXPECT_EQ(first + 1, decode);
  EXPECT_EQ(DirectTree(small.Bytes()), window.tree.Text()) << "no stray item of the old decode";
}

TEST_F(BatchedDecode, WithoutAUserInterfaceTheDecodeRunsThroughAndKeepsNothing) {
  platform::ui::DetachUi();
  Start(LongCard(3));
  EXPECT_EQ(DecodeWalkResult::Completed, driver.Wait());
  EXPECT_FALSE(window.sink.HasQueued());
  // Nobody to show a message to: the walk does not wait for an answer.
  Start(LongCard(1, 2));
  EXPECT_EQ(DecodeWalkResult::Refused, driver.Wait());
}

TEST_F(BatchedDecode, StopNeverWaitsBehindAnotherThreadsWait) {
  StartAndWaitForTheWindow(LongCard(20));
  std::atomic<bool> waited{false};
  DecodeWalkResult result = DecodeWalkResult::Completed;
  std::thread waiter([&] {
    result = driver.Wait();  // the decode waits for the window, which does not take
    waited = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the waiter get into Wait
  EXPECT_FALSE(waited.load());
  driver.Stop();
  waiter.join();
  EXPECT_EQ(DecodeWalkResult::Stopped, result);
  EXPECT_FALSE(driver.Running());
}

TEST(DecodeDriver, AWindowStopsOnlyItsOwnDecode) {
  QueuedUi ui;
  Window first, second;
  const std::vector<uint8_t> file = LongCard(20);
  StartStructureDecode(&first.sink, file.data(), file.size(), first.sink.MessageFunction());
  WaitFor([&] { return first.sink.DecodeWaiting(); });
  // A second window's decode ends the first one.
  StartStructureDecode(&second.sink, file.data(), file.size(), second.sink.MessageFunction());
  EXPECT_TRUE(first.sink.Stopped());
  EXPECT_FALSE(first.sink.HasQueued());
  // The first window closing leaves the second one's decode alone.
  StopStructureDecode(&first.sink);
  EXPECT_TRUE(StructureDecodeRunning());
  StopStructureDecode(&second.sink);
  EXPECT_FALSE(StructureDecodeRunning());
  EXPECT_TRUE(second.sink.Take(100000).empty());
}

namespace {
// Notes how many of its decodes are between their start and their end.
class OverlapSink : public DrivenDecodeSink {
 public:
  DecodeItem AddItem(DecodeItem, const std::string&, bool) override { return ++m_items; }
  void DecodeStarting() override {
    if (live.fetch_add(1) != 0) overlaps.fetch_add(1);
    m_items = 0;
  }
  void StopAsked() override {}
  void WalkEnded(DecodeWalkResult) override { live.fetch_sub(1); }
  static inline std::atomic<int> live{0};
  static inline std::atomic<int> overlaps{0};

 private:
  DecodeItem m_items = 0;
};
}  // namespace

TEST(DecodeDriver, ManyThreadsStartAndStopWithoutOverlappingDecodes) {
  const std::vector<uint8_t> file = LongCard(2);
  std::vector<std::unique_ptr<OverlapSink>> sinks;
  for (int i = 0; i < 4; ++i) sinks.push_back(std::make_unique<OverlapSink>());
  StructureDecodeDriver driver;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        driver.Start(sinks[static_cast<std::size_t>(t)].get(), file.data(), file.size());
        if (round % 2) driver.Stop();
        if (round % 3 == 0) driver.Wait();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  driver.Stop();
  EXPECT_FALSE(driver.Running());
  EXPECT_EQ(0, OverlapSink::live.load());
  EXPECT_EQ(0, OverlapSink::overlaps.load());
}
