// The structure decoder's tree: any bytes go through whichever walk fits the
// file (card or vehicle unit) without a crash or a read outside the input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/decode_context.h"
#include "core/decode_files.h"
#include "fuzz/fuzz_touch.h"

namespace {

// Keeps no tree: a long walk must not grow the fuzzer's memory. A text built
// from bytes outside the input is caught where the decoder builds it; the
// sink only counts (hashing every text again would double the cost of a
// line and find nothing more).
class CountingSink : public DecodeTreeSink {
 public:
  DecodeItem AddItem(DecodeItem, const std::string& text, bool) override {
    m_bytes += text.size();
    return ++m_items;
  }
  ~CountingSink() override { fuzztouch::g_sink = fuzztouch::g_sink + m_bytes; }

 private:
  DecodeItem m_items = 0;
  uint64_t m_bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CountingSink sink;
  DecodeWalkOptions options;
  options.sink = &sink;
  options.message = [](const std::string& caption, const std::string& text) {
    fuzztouch::Text(caption);
    fuzztouch::Text(text);
  };
  DecodeStructureFile(data, size, options);
  return 0;
}
