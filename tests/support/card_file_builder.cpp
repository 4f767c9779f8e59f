/*
 * Puts together the bytes of a card file in memory, high byte first for multi-byte numbers. The
 * Append functions grow a vector, while SetU16 and SetU32 overwrite bytes already in it. The
 * builder's elements go through AddHeader, which writes five bytes ahead of the data, and the
 * builder methods here return the builder so that calls can be chained in file order.
 */
#include "tests/support/card_file_builder.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

void AppendU8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
void AppendU16(std::vector<uint8_t>& out, uint32_t v) {
  AppendU8(out, v >> 8);
  AppendU8(out, v);
}
// The casts in AppendU8 drop the higher bits, so no masking is needed: 0x123456 gives 12, then 34
// 56.
void AppendU24(std::vector<uint8_t>& out, uint32_t v) {
  AppendU8(out, v >> 16);
  AppendU16(out, v);
}
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  AppendU16(out, v >> 16);
  AppendU16(out, v);
}
// Writes exactly width bytes: longer text is cut, shorter text is padded, and no terminator is
// stored.
void AppendText(std::vector<uint8_t>& out, const char* text, std::size_t width, uint8_t pad) {
  const std::size_t len = std::min(std::strlen(text), width);
  out.insert(out.end(), text, text + len);
  out.insert(out.end(), width - len, pad);
}
// Throws std::out_of_range past the end, so the bytes must exist first.
void SetU16(std::vector<uint8_t>& out, std::size_t offset, uint32_t v) {
  out.at(offset) = static_cast<uint8_t>(v >> 8);
  out.at(offset + 1) = static_cast<uint8_t>(v);
}
void SetU32(std::vector<uint8_t>& out, std::size_t offset, uint32_t v) {
  SetU16(out, offset, v >> 16);
  SetU16(out, offset + 2, v);
}

CardFileBuilder& CardFileBuilder::LeadIn() {
  m_bytes.push_back(0x76);
  m_bytes.push_back(0x06);
  return *this;
}

CardFileBuilder& CardFileBuilder::AddHeader(uint16_t fid, uint8_t appendix, uint16_t n) {
  AppendU16(m_bytes, fid);
  AppendU8(m_bytes, appendix);
  AppendU16(m_bytes, n);
  return *this;
}

CardFileBuilder& CardFileBuilder::Add(uint16_t fid, uint8_t appendix, std::span<const uint8_t> data) {
  const std::size_t n = std::min<std::size_t>(data.size(), 0xFFFF);
  AddHeader(fid, appendix, static_cast<uint16_t>(n));
  m_bytes.insert(m_bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  return *this;
}

CardFileBuilder& CardFileBuilder::AddSigned(uint16_t fid, uint8_t dataAppendix,
                                            std::span<const uint8_t> data) {
  Add(fid, dataAppendix, data);
  // Filler of the right length, not a computed signature.
  const std::vector<uint8_t> signature(dataAppendix == kG2Data ? 64 : 128, 0x5A);
  return Add(fid, static_cast<uint8_t>(dataAppendix + 1), signature);
}

CardFileBuilder& CardFileBuilder::AddRaw(std::span<const uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

CardFileBuilder& CardFileBuilder::PadTo(std::size_t n) {
  if (m_bytes.size() >= n) return *this;
  const std::size_t missing = n - m_bytes.size();
  // The header takes five bytes: 20 missing gives 15 of data, but 3 missing still gives 1, six
  // bytes in all.
  const std::size_t data = missing > 5 ? missing - 5 : 1;
  return Add(0x0002, kG1Data, std::vector<uint8_t>(data, 0));
}

}  // namespace testsupport
