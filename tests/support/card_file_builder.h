#pragma once
// Builds card download files for tests: an optional 76 06 lead-in, then
// elements (file id, appendix, 2-byte length, data) from their contents, and
// any stray bytes a test wants at the end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

enum CardAppendix : uint8_t {
  kG1Data = 0,
  kG1Signature = 1,
  kG2Data = 2,
  kG2Signature = 3,
};

// Big-endian writers for element contents.
void AppendU8(std::vector<uint8_t>& out, uint32_t v);
void AppendU16(std::vector<uint8_t>& out, uint32_t v);
void AppendU24(std::vector<uint8_t>& out, uint32_t v);
void AppendU32(std::vector<uint8_t>& out, uint32_t v);
void AppendText(std::vector<uint8_t>& out, const char* text, std::size_t width, uint8_t pad = ' ');
void SetU16(std::vector<uint8_t>& out, std::size_t offset, uint32_t v);
void SetU32(std::vector<uint8_t>& out, std::size_t offset, uint32_t v);

class CardFileBuilder {
 public:
  // The 76 06 of a card read through a vehicle unit.
  CardFileBuilder& LeadIn();
  // One element; the data is copied (at most 65535 bytes).
  CardFileBuilder& Add(uint16_t fid, uint8_t appendix, std::span<const uint8_t> data);
  // A data element followed by its signature element (128 bytes first
  // generation, 64 second), as the download writes signed files.
  CardFileBuilder& AddSigned(uint16_t fid, uint8_t dataAppendix, std::span<const uint8_t> data);
  // An element header announcing length n, without the data.
  CardFileBuilder& AddHeader(uint16_t fid, uint8_t appendix, uint16_t n);
  CardFileBuilder& AddRaw(std::span<const uint8_t> bytes);
  // Pads the file with an unused element (EF ICC) to at least n bytes.
  CardFileBuilder& PadTo(std::size_t n);

  std::size_t Size() const { return m_bytes.size(); }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace testsupport
