/*
 * Works out column widths and shortened texts from a measuring function the caller supplies, so
 * the rules run without a window or font. The shortening functions cut through Utf8Head and
 * Utf8Tail, which rely on CharStarts to avoid splitting a multi-byte character. No state is kept
 * between calls.
 */
#include "core/layout_rules.h"

#include <algorithm>
#include <vector>

int ColumnWidthForChars(int chars, const ColumnSpec& column, const std::string& header,
                        const TextMeasure& measure) {
  if (chars < 0) return chars;
  if (column.kind == ColumnKind::CentredIcon) return 50;
  int a = measure(std::string(static_cast<std::size_t>(chars), 'X'));
  int b = measure(header) + HeaderExtraWidth(column);
  // With 5 letters measuring 40 and a header of 60 with padding, a is 40 and b is 84, giving 104.
  // An activity icon adds 30 to both, giving 134. The header gets its 30 below only without
  // kColumnWider, because HeaderExtraWidth has already added it for that flag.
  if (column.kind == ColumnKind::ActivityIcon || (column.flags & kColumnWider) != 0) a += 30;
  if (column.kind == ColumnKind::ActivityIcon && (column.flags & kColumnWider) == 0) b += 30;
  return std::max(a, b) + 20;
}

int HeaderExtraWidth(const ColumnSpec& column) {
  return (column.headerPadding != 0 ? 24 : 0) + ((column.flags & kColumnWider) != 0 ? 30 : 0);
}

int ResolveColumnWidth(int stored, int defaultWidth) {
  // The fill value has to be caught first, since the next test would replace it like any other
  // width below 1.
  if (stored == kColumnFill) return stored;
  return stored < 1 ? defaultWidth : stored;
}

namespace {

// Byte offsets where the characters of UTF-8 text begin; bytes that are not
// a valid start count as characters of their own, so any input is split.
std::vector<std::size_t> CharStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a character and open none, except at the very front,
    // where the first byte must have a start. The bytes 61 C3 A9 62 give the starts 0, 1 and 3.
    if ((c & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
  }
  return starts;
}

}  // namespace

std::size_t Utf8Length(std::string_view text) { return CharStarts(text).size(); }

std::string Utf8Head(std::string_view text, std::size_t n) {
  const auto starts = CharStarts(text);
  if (n >= starts.size()) return std::string(text);
  return std::string(text.substr(0, starts[n]));
}

std::string Utf8Tail(std::string_view text, std::size_t n) {
  // Without this return, n of 0 would index one past the last start.
  if (n == 0) return {};
  const auto starts = CharStarts(text);
  if (n >= starts.size()) return std::string(text);
  return std::string(text.substr(starts[starts.size() - n]));
}

std::string FitTextWithEllipsis(const std::string& text, int width, const TextMeasure& measure) {
  std::string fitted = text;
  std::size_t length = Utf8Length(fitted);
  while (length > 4 && measure(fitted) > width) {
    // Dropping four characters and adding three dots makes the text one shorter, matching the
    // decrement: "Overspeed" becomes "Overs...", then "Over...". At four characters it stops, even
    // if still too wide.
    fitted = Utf8Head(fitted, length - 4) + "...";
    --length;
  }
  return fitted;
}

std::string ShortenStatusText(const std::string& text, int width, bool keepEnd, const TextMeasure& measure) {
  const std::size_t length = Utf8Length(text);
  // This also keeps length - 4 below from wrapping round, as the type is unsigned.
  if (length <= 3) return text;
  std::string shown = text;
  // Pass k keeps length - 3 - k characters of the text; the last pass keeps
  // none. Without that end the loop would run on for ever in a pane
  // narrower than "..." plus the margin.
  for (std::size_t keep = length - 4;; --keep) {
    if (measure(shown) + 10 <= width) break;
    shown = keepEnd ? "..." + Utf8Tail(text, keep) : Utf8Head(text, keep) + "...";
    if (keep == 0) break;
  }
  return shown;
}

std::string WithDefaultExtension(const std::string& path, std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  // Only the part after the last slash is examined, so a dot in a folder name does not count:
  // "/a.b/report" with "ddd" becomes "/a.b/report.ddd".
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (extension.empty() || name.empty() || name.find('.', 1) != std::string_view::npos) return path;
  return path + "." + std::string(extension);
}

std::string StripMenuEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // The second ampersand of a pair is skipped, so "&&&" becomes "&&", and a single one is kept.
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
  }
  return out;
}
