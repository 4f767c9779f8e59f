/*
 * Converts between bytes and Base64 text with shifts and masks over 24-bit groups. Encoding reads
 * the alphabet directly, while decoding looks each character up in its inverse, a table built at
 * compile time. Both directions handle full groups in a loop and the short last group after it.
 * The CBase64 methods pass the work to the free functions and keep the results in members, so a
 * later call replaces what an earlier one left.
 */
#include "store/base64.h"

#include <array>

namespace base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both marks are negative, so they cannot collide with a sextet value, 0 to 63.
constexpr std::int8_t kWhite = -2;
constexpr std::int8_t kBad = -1;

constexpr std::array<std::int8_t, 256> MakeTable() {
  std::array<std::int8_t, 256> t{};
  // Zero is the value of "A", so entries left at zero would pass as data.
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  for (int c = 7; c <= 13; ++c) t[c] = kWhite;
  t[' '] = kWhite;
  return t;
}

constexpr std::array<std::int8_t, 256> kTable = MakeTable();

}  // namespace

std::string Encode(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // The missing bytes count as zero bits. The single byte 0x4D gives sextets 19 and 16, hence
  // "TQ==".
  if (const std::size_t rest = size - i; rest > 0) {
    std::uint32_t v = std::uint32_t{p[i]} << 16;
    if (rest == 2) v |= std::uint32_t{p[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool Decode(std::string_view text, std::vector<std::uint8_t>& out) {
  std::uint32_t group = 0;
  int count = 0;    // sextets in the current group
  int padding = 0;  // "=" seen; only white space may follow the group they end
  for (const char ch : text) {
    // Plain char may be signed; without the cast a byte from 0x80 up could become a negative
    // index.
    const std::int8_t v = kTable[static_cast<unsigned char>(ch)];
    if (v == kWhite) continue;
    // Must come before the kBad test, since "=" is not in the alphabet and its table entry is
    // kBad.
    if (ch == '=') {
      // Padding is valid only as the third or fourth character of a group.
      if (count + padding < 2 || count + padding >= 4) return false;
      ++padding;
      continue;
    }
    if (v == kBad || padding > 0) return false;
    group = (group << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(group >> 16));
      out.push_back(static_cast<std::uint8_t>(group >> 8));
      out.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // Padding that has begun must complete the group: "TQ" and "TQ==" pass, "TQ=" does not.
  if (padding > 0 && count + padding != 4) return false;
  switch (count) {
    case 0:
      return padding == 0;
    case 1:
      return false;
    case 2:
      // Two sextets hold 12 bits, the byte in the upper 8: "TQ" gives 19 * 64 + 16 = 1232, and
      // 1232 >> 4 is 0x4D.
      out.push_back(static_cast<std::uint8_t>(group >> 4));
      return true;
    default:  // 3
      out.push_back(static_cast<std::uint8_t>(group >> 10));
      out.push_back(static_cast<std::uint8_t>(group >> 2));
      return true;
  }
}

}  // namespace base64

const std::string& CBase64::Encode(std::string_view text) { return Encode(text.data(), text.size()); }

const std::string& CBase64::Encode(const void* data, std::size_t size) {
  m_encoded = base64::Encode(data, size);
  return m_encoded;
}

bool CBase64::Decode(std::string_view text) {
  // base64::Decode appends, so without this the bytes of the previous call would stay in front.
  m_decoded.clear();
  return base64::Decode(text, m_decoded);
}
