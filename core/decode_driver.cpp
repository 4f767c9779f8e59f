#include "core/decode_driver.h"

void StructureDecodeDriver::Start(DecodeTreeSink* sink, const uint8_t* bytes, std::size_t length, MessageFn message) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  m_stop = false;
  m_bytes.assign(bytes, bytes + (bytes ? length : 0));
  m_running = true;
  m_thread = std::jthread([this, sink, message = std::move(message)] {
    DecodeWalkOptions options;
    options.sink = sink;
    options.message = message;
    options.stop = &m_stop;
    m_result = m_bytes.empty() ? DecodeWalkResult::Failed
                               : DecodeStructureFile(m_bytes.data(), m_bytes.size(), options);
    m_running = false;
  });
}

void StructureDecodeDriver::Stop() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  m_running = false;
}

DecodeWalkResult StructureDecodeDriver::Wait() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_thread.joinable()) m_thread.join();
  return m_result;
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
void StopStructureDecode() { TheDriver().Stop(); }
