#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks) for mail
// attachments, the AUTH LOGIN dialogue and the encoded words of headers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base64 {

// The Base64 text of size bytes at data.
std::string Encode(const void* data, std::size_t size);
inline std::string Encode(std::string_view bytes) { return Encode(bytes.data(), bytes.size()); }

// Decodes text, skipping the white-space bytes 7 to 13 and 32. Appends the
// bytes to out and answers true for well-formed input; padding may be left
// off. Any other character outside the alphabet, data after the padding or a
// lone last character answers false, with out holding the bytes of the
// groups before the fault.
bool Decode(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace base64

// The codec object the mail client uses: it keeps the last encoded text and
// the last decoded bytes, each cleared at every use.
class CBase64 {
 public:
  CBase64() = default;
  virtual ~CBase64() = default;

  // Encodes a text (its bytes as they stand) or a block of bytes.
  const std::string& Encode(std::string_view text);
  const std::string& Encode(const void* data, std::size_t size);

  // Decodes text; see base64::Decode for what counts as well formed.
  bool Decode(std::string_view text);

  const std::string& EncodedText() const { return m_encoded; }
  const std::vector<std::uint8_t>& DecodedBytes() const { return m_decoded; }
  // The decoded bytes as a string (a zero byte stays in it).
  std::string DecodedText() const { return std::string(m_decoded.begin(), m_decoded.end()); }

 private:
  std::string m_encoded;
  std::vector<std::uint8_t> m_decoded;
};
