/*
 * Turns page addresses into embedded files and makes text fit for HTML, lists and scripts, keeping
 * no state between calls. An address goes through ResourceNameOfAddress to a resource name, which
 * FindPageResource looks up in the embedded table; PageAddress goes the other way. ValidUtf8,
 * ShownText and JsonQuote share one loop: DecodeUtf8 moves the index past a sequence, and the
 * caller either copies the original bytes or writes a substitute.
 */
#include "core/page_content.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>

#include "resources/embedded.h"

namespace pages {

namespace {

// Lies above U+10FFFF, so it can never be mistaken for a decoded character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Only A to Z change, whatever the locale; bytes of multi-byte UTF-8 characters pass through
// untouched.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Gives -1 for a character that is no hexadecimal digit, so callers must test the result before
// calculating with it.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of the UTF-8 sequence at text[i], moving i past it; an
// ill-formed sequence gives kInvalid and moves i by one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // 0x80 to 0xBF can only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
  // leads above 0xF4 would exceed U+10FFFF; all fall to the last branch. For E2 82 AC the lead
  // leaves 2, the next byte makes it 0x82 and the last 0x20AC.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kInvalid;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + length > text.size()) {
    ++i;
    return kInvalid;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      // Only the lead is skipped, so the byte that broke the sequence is decoded afresh: E2 41
      // gives kInvalid and then 'A'.
      ++i;
      return kInvalid;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Catches what the lead byte alone cannot show: E0 80 80 is overlong (0 is below 0x800), ED A0
  // 80 is the surrogate U+D800, and F4 90 80 80 is 0x110000.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kInvalid;
  }
  i += length;
  return cp;
}

// U+FFFD in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Percent escapes decoded to the bytes they stand for, nothing more.
std::string DecodeEscapes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoding is a single pass and its output is not looked at again: "%2541" becomes "%41", not
    // "A". An escape cut short by the end of the text stays literal.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

void AppendHexEscape(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

}  // namespace

const std::string_view kPagePolicy =
    "default-src 'none'; script-src kestrum: 'unsafe-inline' 'unsafe-eval'; style-src kestrum: "
    "'unsafe-inline'; "
    "img-src kestrum: data:; font-src kestrum: data:; base-uri 'none'; form-action 'none'";

const std::string_view kFetchedPagePolicy =
    "default-src 'none'; script-src 'unsafe-eval'; style-src kestrum: 'unsafe-inline'; "
    "img-src kestrum: data:; font-src kestrum: data:; base-uri 'none'; form-action 'none'";

std::string PageAddress(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(kPageRoot);
  for (const char ch : name) {
    // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and c >> 4
    // would index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::optional<std::string> ResourceNameOfAddress(std::string_view address) {
  if (!StartsWithNoCase(address, kPageRoot)) return std::nullopt;
  std::string_view path = address.substr(kPageRoot.size());
  // Cut before decoding, so an escaped %3F or %23 stays part of the name. With neither mark
  // present, npos keeps the whole path.
  path = path.substr(0, path.find_first_of("?#"));
  // Decoded bytes as they are: a name is matched byte for byte, and an
  // escaped separator or NUL must be seen as such.
  const std::string decoded = DecodeEscapes(path);
  if (decoded.empty() || decoded.find('\\') != std::string::npos || decoded.find('\0') != std::string::npos)
    return std::nullopt;
  std::string name = "html";
  std::size_t start = 0;
  // The segments are checked after decoding, so "%2e%2e" is refused like "..". Empty segments
  // vanish: "img//zoom.svg" becomes "html/img/zoom.svg". The last segment ends at size(), which
  // sets start to size() + 1 and ends the loop.
  while (start <= decoded.size()) {
    const std::size_t end = std::min(decoded.find('/', start), decoded.size());
    const std::string_view segment(decoded.data() + start, end - start);
    if (segment == "." || segment == "..") return std::nullopt;
    if (!segment.empty()) {
      name += '/';
      name += segment;
    }
    start = end + 1;
  }
  // The path held nothing but slashes.
  if (name == "html") return std::nullopt;
  return name;
}

std::optional<std::span<const unsigned char>> FindPageResource(std::string_view resourceName) {
  for (const auto& file : resources::AllEmbedded())
    if (file.name == resourceName) return file.data;
  // A second full pass, so that an exact name later in the table wins over an earlier one
  // differing only in case.
  for (const auto& file : resources::AllEmbedded())
    if (EqualNoCase(file.name, resourceName)) return file.data;
  return std::nullopt;
}

std::string MimeTypeOfName(std::string_view name) {
  struct Type {
    std::string_view extension;
    std::string_view mime;
  };
  static constexpr std::array<Type, 10> kTypes = {{
      {".htm", "text/html"},
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
  }};
  // The folder part is dropped first, so a dot in a folder name is not taken for an extension:
  // "a.b/readme" has none.
  const std::size_t slash = name.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = file.substr(dot);
    for (const Type& type : kTypes)
      if (EqualNoCase(type.extension, extension)) return std::string(type.mime);
  }
  return "application/octet-stream";
}

bool IsHtmlName(std::string_view name) { return MimeTypeOfName(name) == "text/html"; }

std::string InsertPagePolicy(std::string_view html, std::string_view policy) {
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(policy) + "\">";
  // Only a byte-order mark, blanks and comments may stand before a doctype;
  // the policy goes after the doctype when there is one, so the page keeps
  // its rendering mode.
  std::size_t i = 0;
  if (html.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  for (;;) {
    while (i < html.size() &&
           (html[i] == ' ' || html[i] == '\t' || html[i] == '\n' || html[i] == '\r' || html[i] == '\f'))
      ++i;
    if (html.substr(i, 4) != "<!--") break;
    const std::size_t end = html.find("-->", i + 4);
    // An unclosed comment ends the scan with i still on "<!--", so no doctype matches and the
    // policy lands at offset 0, ahead of the comment that would swallow it.
    if (end == std::string_view::npos) break;
    i = end + 3;
  }
  std::size_t at = 0;
  if (StartsWithNoCase(html.substr(i), "<!doctype")) {
    const std::size_t close = html.find('>', i);
    // For "<!-- x --> <!DOCTYPE html><p>" i stops at 11 and the '>' is at 25, so the policy goes
    // in at 26, before "<p>". A doctype that never closes leaves at at 0.
    if (close != std::string_view::npos) at = close + 1;
  }
  std::string out;
  out.reserve(html.size() + meta.size());
  out.append(html.substr(0, at));
  out += meta;
  out.append(html.substr(at));
  return out;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t begin = i;
    if (DecodeUtf8(text, i) == kInvalid)
      out += kReplacement;
    else
      out.append(text.substr(begin, i - begin));
  }
  return out;
}

std::string ShownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t begin = i;
    const char32_t cp = DecodeUtf8(text, i);
    if (cp == kInvalid) {
      out += kReplacement;
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
               (cp >= 0x2066 && cp <= 0x2069)) {
      // A bidirectional control too: it would draw what follows in another
      // order than it is.
      char hex[12];
      // At least two digits, more when needed: 0x0A gives "<0A>", U+202E gives "<202E>". That
      // longest form takes seven bytes with its terminator.
      std::snprintf(hex, sizeof hex, "<%2.2X>", static_cast<unsigned>(cp));
      out += hex;
    } else {
      out.append(text.substr(begin, i - begin));
    }
  }
  return out;
}

std::string JsonQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t begin = i;
    const char32_t cp = DecodeUtf8(text, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      // With '<' escaped, a text holding "</script>" cannot end the script element the literal
      // stands in; the parsed string value stays the same.
      case '<':
      case '>':
      case '&':
      case '\'':
      case 0x7F:
      case 0x2028:
      case 0x2029:
        AppendHexEscape(out, cp);
        break;
      case kInvalid:
        out += kReplacement;
        break;
      default:
        if (cp < 0x20)
          AppendHexEscape(out, cp);
        else
          out.append(text.substr(begin, i - begin));
    }
  }
  out += '"';
  return out;
}

// Validation must come second: "%C3%A9" forms one character only after both bytes are decoded,
// while a lone "%FF" ends as U+FFFD.
std::string PercentDecode(std::string_view text) { return ValidUtf8(DecodeEscapes(text)); }

// Dots, brackets and blanks fail, so neither "a.b" nor "f()" passes; an empty name is refused
// before name[0] is read.
bool IsScriptIdentifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    if (!ok) return false;
  }
  return true;
}

}  // namespace pages
