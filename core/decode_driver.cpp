/*
 * Runs decodes on a thread of their own, one at a time. Launch ends the earlier run, copies the
 * input into a new Run, starts its thread and then publishes the run as m_run. The thread walks
 * the bytes, tells a driven sink the outcome, stores the result and raises done last. Stop and
 * Wait take a shared reference under m_lock, release the lock and then wait on done, so the run
 * stays alive for them. The free functions at the end share one driver.
 */
#include "core/decode_driver.h"

// One decode: its own copy of the bytes, flags and result, so a decode that
// is being stopped never shares anything with the one that follows it.
struct StructureDecodeDriver::Run {
  std::vector<uint8_t> bytes;
  DecodeTreeSink* sink = nullptr;
  DrivenDecodeSink* driven = nullptr;
  MessageFn message;
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};                        // set after the decode thread's last call to the sink
  DecodeWalkResult result = DecodeWalkResult::Stopped;  // written before done
  std::jthread thread;                                  // declared last: joined before the rest goes
};

void StructureDecodeDriver::Start(DecodeTreeSink* sink, const uint8_t* bytes, std::size_t length,
                                  MessageFn message) {
  Launch(sink, nullptr, bytes, length, std::move(message));
}

void StructureDecodeDriver::Start(DrivenDecodeSink* sink, const uint8_t* bytes, std::size_t length,
                                  MessageFn message) {
  Launch(sink, sink, bytes, length, std::move(message));
}

void StructureDecodeDriver::Launch(DecodeTreeSink* sink, DrivenDecodeSink* driven, const uint8_t* bytes,
                                   std::size_t length, MessageFn message) {
  // Held until the new run is published, so a second start waits here and then finds this run to
  // stop.
  std::lock_guard<std::mutex> starting(m_starting);
  Stop();
  auto run = std::make_shared<Run>();
  run->bytes.assign(bytes, bytes + (bytes ? length : 0));
  run->sink = sink;
  run->driven = driven;
  run->message = std::move(message);
  if (driven) driven->DecodeStarting();
  // The thread gets a bare pointer: with a shared one the run would own a thread that owns the
  // run, and the last release could make the thread join itself.
  Run* r = run.get();
  run->thread = std::jthread([r] {
    DecodeWalkOptions options;
    options.sink = r->sink;
    options.message = r->message;
    options.stop = &r->stop;
    DecodeWalkResult result = DecodeWalkResult::Failed;
    if (!r->bytes.empty()) result = DecodeStructureFile(r->bytes.data(), r->bytes.size(), options);
    // A stop asked before this point overrides what the walk returned, even Completed.
    if (r->stop.load()) result = DecodeWalkResult::Stopped;
    if (r->driven) r->driven->WalkEnded(result);
    // result is a plain member, so it must be written before done: whoever sees done set may read
    // it.
    r->result = result;
    r->done.store(true);
    r->done.notify_all();
  });
  std::lock_guard<std::mutex> hold(m_lock);
  m_run = std::move(run);
}

void StructureDecodeDriver::Halt(const std::shared_ptr<Run>& run) {
  // The flag goes up before the sink is told, so a decode thread released from a wait there finds
  // it set.
  run->stop.store(true);
  if (run->driven) run->driven->StopAsked();
  run->done.wait(false);
  std::lock_guard<std::mutex> hold(m_lock);
  // Another stop may have finished meanwhile and a new run taken the place; that one must stay.
  if (m_run == run) m_run.reset();
  // The thread itself is joined when the last owner lets the run go; it has
  // nothing left to do by now.
}

void StructureDecodeDriver::Stop() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    run = m_run;
  }
  if (run) Halt(run);
}

void StructureDecodeDriver::Stop(const DecodeTreeSink* sink) {
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_run && m_run->sink == sink) run = m_run;
  }
  if (run) Halt(run);
}

DecodeWalkResult StructureDecodeDriver::Wait() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    run = m_run;
  }
  if (!run) return DecodeWalkResult::Stopped;
  run->done.wait(false);
  return run->result;
}

bool StructureDecodeDriver::Running() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_run && !m_run->done.load();
}

namespace {
StructureDecodeDriver& TheDriver() {
  static StructureDecodeDriver driver;
  return driver;
}
}  // namespace

void StartStructureDecode(DecodeTreeSink* sink, const uint8_t* bytes, std::size_t length,
                          StructureDecodeDriver::MessageFn message) {
  TheDriver().Start(sink, bytes, length, std::move(message));
}
void StartStructureDecode(DrivenDecodeSink* sink, const uint8_t* bytes, std::size_t length,
                          StructureDecodeDriver::MessageFn message) {
  TheDriver().Start(sink, bytes, length, std::move(message));
}
void StopStructureDecode() { TheDriver().Stop(); }
void StopStructureDecode(const DecodeTreeSink* sink) { TheDriver().Stop(sink); }
bool StructureDecodeRunning() { return TheDriver().Running(); }
