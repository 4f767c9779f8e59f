#pragma once
// Runs the structure decode of one file on its own thread, one decode at a
// time: starting a decode ends the running one, stopping raises the stop flag
// (checked before every element, block, record and node), tells the sink and
// waits for the thread. Once Stop or the next Start returns, nothing more of
// the old decode reaches its sink.
//
// A sink may hand the items to another thread and wait for it (a window's
// thread, which may itself be the one that stops the decode). So no lock is
// held while a decode is waited for that a stop needs, and a driven sink is
// told of the stop before the wait, so it ends its own waits at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/decode_files.h"

// A sink that the driver tells when its decode starts and ends and when a
// stop is asked.
class DrivenDecodeSink : public DecodeTreeSink {
 public:
  // On the thread that starts the decode, before the decode thread exists
  // (an earlier decode of the sink has ended by then).
  virtual void DecodeStarting() {}
  // On the thread that stops the decode, before it waits for the decode
  // thread: every wait of the decode thread on another thread must end at
  // once, and nothing of this decode is passed on any more.
  virtual void StopAsked() = 0;
  // The decode thread's last call, after the walk (also a stopped one).
  virtual void WalkEnded(DecodeWalkResult result) = 0;
};

class StructureDecodeDriver {
 public:
  using MessageFn = std::function<void(const std::string& caption, const std::string& text)>;
  StructureDecodeDriver() = default;
  StructureDecodeDriver(const StructureDecodeDriver&) = delete;
  StructureDecodeDriver& operator=(const StructureDecodeDriver&) = delete;
  ~StructureDecodeDriver() { Stop(); }

  // Copies the bytes, ends a running decode, then decodes on a new thread.
  // The message function (the card checks' messages) runs on the decode
  // thread; the walk waits for it.
  void Start(DecodeTreeSink* sink, const uint8_t* bytes, std::size_t length, MessageFn message = {});
  void Start(DrivenDecodeSink* sink, const uint8_t* bytes, std::size_t length, MessageFn message = {});
  // Ends the running decode, from any thread but the decode thread.
  void Stop();
  // Ends the running decode only when it feeds that sink (a window closing
  // stops its own decode, not one a later window started).
  void Stop(const DecodeTreeSink* sink);
  // Waits for the running decode to end by itself (or be stopped); its
  // result. Stopped when none was started.
  DecodeWalkResult Wait();
  bool Running() const;

 private:
  struct Run;
  void Launch(DecodeTreeSink* sink, DrivenDecodeSink* driven, const uint8_t* bytes, std::size_t length,
              MessageFn message);
  void Halt(const std::shared_ptr<Run>& run);

  std::mutex m_starting;      // Starts one after another, so two decodes never overlap
  mutable std::mutex m_lock;  // guards m_run only; never held while a decode is waited for
  std::shared_ptr<Run> m_run;
};

// The program's one decode (the File Diagnostics window's).
void StartStructureDecode(DecodeTreeSink* sink, const uint8_t* bytes, std::size_t length,
                          StructureDecodeDriver::MessageFn message = {});
void StartStructureDecode(DrivenDecodeSink* sink, const uint8_t* bytes, std::size_t length,
                          StructureDecodeDriver::MessageFn message = {});
void StopStructureDecode();
// Stops the program's decode when it feeds that sink.
void StopStructureDecode(const DecodeTreeSink* sink);
bool StructureDecodeRunning();
