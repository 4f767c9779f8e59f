#include "core/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "core/bytes.h"

namespace {

constexpr const char* kLatin1 = "ISO-8859-1";

// One converter per code page and thread: iconv descriptors keep shift state
// and must not be shared between threads, and opening one per field is slow.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (iconv_t cd : m_converters)
      if (cd != kUnopened && cd != kFailed) iconv_close(cd);
  }
  // A converter to UTF-8, or kFailed when iconv has none for the charset.
  iconv_t Get(uint8_t codePage) {
    iconv_t& cd = m_converters[codePage];
    if (cd == kUnopened) {
      cd = iconv_open("UTF-8", CodePageCharset(codePage));
      if (cd == reinterpret_cast<iconv_t>(-1)) cd = kFailed;
    }
    if (cd != kFailed) iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset state
    return cd;
  }
  static inline const iconv_t kUnopened = nullptr;
  static inline const iconv_t kFailed = reinterpret_cast<iconv_t>(-1);

 private:
  std::array<iconv_t, 256> m_converters{};
};

// Latin-1 maps every byte to the code point of the same value.
std::string Latin1ToUtf8(const uint8_t* bytes, std::size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Without an early exit, so that the compiler checks many bytes at a time:
// the fields are short and mostly plain.
bool IsAscii(const uint8_t* bytes, std::size_t n) {
  uint8_t any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= bytes[i];
  return any < 0x80;
}

}  // namespace

const char* CodePageCharset(uint8_t codePage) {
  switch (codePage) {
    case 1:
      return "ISO-8859-1";
    case 2:
      return "ISO-8859-2";
    case 3:
      return "ISO-8859-3";
    case 5:
      return "ISO-8859-5";
    case 7:
      return "ISO-8859-7";
    case 9:
      return "ISO-8859-9";
    case 13:
      return "ISO-8859-13";
    case 15:
      return "ISO-8859-15";
    case 16:
      return "ISO-8859-16";
    case 80:
      return "KOI8-R";
    case 85:
      return "KOI8-U";
    default:
      return kLatin1;
  }
}

std::string DecodeCodePageText(uint8_t codePage, const uint8_t* bytes, std::size_t n) {
  if (n == 0) return {};
  // Every code page here has ASCII as its lower half: most fields (card
  // numbers, registrations, plain names) need no converter at all.
  if (IsAscii(bytes, n)) return std::string(reinterpret_cast<const char*>(bytes), n);
  thread_local ConverterCache cache;
  iconv_t cd = cache.Get(codePage);
  if (cd == ConverterCache::kFailed) return Latin1ToUtf8(bytes, n);

  std::string out;
  // Every single-byte character set here needs at most 3 UTF-8 bytes a byte
  // (U+FFFD for an undefined one is 3 bytes too).
  out.resize(n * 3);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  std::size_t inLeft = n;
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == EILSEQ || errno == EINVAL) {
      // A byte the code page does not define: mark it and go on.
      if (outLeft < 3) break;
      *dst++ = static_cast<char>(0xEF);
      *dst++ = static_cast<char>(0xBF);
      *dst++ = static_cast<char>(0xBD);
      outLeft -= 3;
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      break;  // E2BIG cannot happen with the size above
    }
  }
  out.resize(out.size() - outLeft);
  return out;
}

std::string DecodeTachographField(uint8_t codePage, const uint8_t* field, std::size_t n) {
  // Decoded where it stands: plain text costs one string, no copy besides.
  const std::string_view text = TrimmedField(field, n);
  if (IsAscii(reinterpret_cast<const uint8_t*>(text.data()), text.size())) return std::string(text);
  return DecodeCodePageText(codePage, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string DecodeTachographString(const uint8_t* codePageAndField, std::size_t n) {
  return DecodeTachographField(codePageAndField[0], codePageAndField + 1, n);
}
