#pragma once
// A bounds-checked reader over a byte range for the file parsers: every read
// either succeeds and moves on, or fails and leaves the position unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class ByteCursor {
 public:
  ByteCursor() = default;
  explicit ByteCursor(std::span<const uint8_t> data) : m_data(data) {}
  ByteCursor(const uint8_t* data, std::size_t size) : m_data(data, size) {}

  std::size_t Offset() const { return m_pos; }
  std::size_t Size() const { return m_data.size(); }
  std::size_t Remaining() const { return m_data.size() - m_pos; }
  bool AtEnd() const { return m_pos >= m_data.size(); }
  bool Has(std::size_t n) const { return n <= Remaining(); }
  const uint8_t* Here() const { return m_data.data() + m_pos; }

  std::optional<uint8_t> ReadU8() { return ReadUnsigned<uint8_t>(1); }
  std::optional<uint16_t> ReadU16BE() { return ReadUnsigned<uint16_t>(2); }
  std::optional<uint32_t> ReadU24BE() { return ReadUnsigned<uint32_t>(3); }
  std::optional<uint32_t> ReadU32BE() { return ReadUnsigned<uint32_t>(4); }

  // n bytes in place, or nothing when fewer remain.
  std::optional<std::span<const uint8_t>> ReadBytes(std::size_t n) {
    if (!Has(n)) return std::nullopt;
    auto s = m_data.subspan(m_pos, n);
    m_pos += n;
    return s;
  }
  bool Skip(std::size_t n) {
    if (!Has(n)) return false;
    m_pos += n;
    return true;
  }
  bool Seek(std::size_t offset) {
    if (offset > m_data.size()) return false;
    m_pos = offset;
    return true;
  }
  // A cursor over the next n bytes, which this one skips.
  std::optional<ByteCursor> Sub(std::size_t n) {
    auto s = ReadBytes(n);
    if (!s) return std::nullopt;
    return ByteCursor(*s);
  }

 private:
  template <typename T>
  std::optional<T> ReadUnsigned(std::size_t n) {
    if (!Has(n)) return std::nullopt;
    uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | m_data[m_pos + i];
    m_pos += n;
    return static_cast<T>(v);
  }

  std::span<const uint8_t> m_data;
  std::size_t m_pos = 0;
};
