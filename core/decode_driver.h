#pragma once
// Runs the structure decode of one file on its own thread, one decode at a
// time: starting a decode ends the running one, stopping raises the stop flag
// (checked before every element, block, record and node) and waits for the
// thread. Once StopStructureDecode or the next StartStructureDecode returns,
// nothing more of the old decode reaches its sink.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/decode_files.h"

class StructureDecodeDriver {
 public:
  using MessageFn = std::function<void(const std::string& caption, const std::string& text)>;
  ~StructureDecodeDriver() { Stop(); }
  // Copies the bytes, ends a running decode, then decodes on a new thread.
  void Start(DecodeTreeSink* sink, const uint8_t* bytes, std::size_t length, MessageFn message = {});
  void Stop();
  // Waits for the running decode to end by itself; its result.
  DecodeWalkResult Wait();
  bool Running() const { return m_running.load(); }

 private:
  std::mutex m_lock;  // Start and Stop from any thread, one at a time
  std::jthread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_running{false};
  std::vector<uint8_t> m_bytes;
  DecodeWalkResult m_result = DecodeWalkResult::Stopped;
};

// The program's one decode (the File Diagnostics window's).
void StartStructureDecode(DecodeTreeSink* sink, const uint8_t* bytes, std::size_t length,
                          StructureDecodeDriver::MessageFn message = {});
void StopStructureDecode();
