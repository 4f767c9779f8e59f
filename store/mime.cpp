/*
 * Turns a filled OutgoingMessage into the complete text of a MIME mail, ready to be handed to a
 * transport. BuildMessage drives it: it checks the addresses and header fields, reads every
 * attachment into memory, completes a copy of the headers and then appends the text parts and the
 * attachments. The helpers before it each produce one piece, a wrapped body, an encoded header
 * value or a boundary suffix, and keep no state between calls. The output is written only after
 * all checks and reads have passed, so a failed build leaves it as it was. Dot-stuffing is a
 * separate step that BuildMessage does not perform.
 */
#include "store/mime.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/codepage.h"
#include "core/page_content.h"
#include "platform/files.h"
#include "store/base64.h"

// ---------------------------------------------------------------- headers

int MessageHeaderList::Find(std::string_view name) const {
  // Names and values are parallel vectors, so the index found here is valid in both. The
  // comparison is exact, case included, and the first of several equal names wins.
  for (std::size_t i = 0; i < m_names.size(); ++i)
    if (m_names[i] == name) return static_cast<int>(i);
  return -1;
}

// Appends without looking for an existing entry, so a name may occur more than once; Set and
// SetDefault are the ways that look first.
void MessageHeaderList::Add(std::string name, std::string value) {
  m_names.push_back(std::move(name));
  m_values.push_back(std::move(value));
}

// An index out of range is ignored. Remove relies on this: it passes on the -1 of Find when the
// name is absent. Both vectors must lose the same position, or later values would move to the
// wrong names.
void MessageHeaderList::RemoveAt(int index) {
  if (index < 0 || index >= Count()) return;
  m_names.erase(m_names.begin() + index);
  m_values.erase(m_values.begin() + index);
}

// A replaced value keeps its place in the list and a new name goes to the end. The place matters
// because BuildMessage writes the list from last to first.
void MessageHeaderList::Set(std::string name, std::string value) {
  const int i = Find(name);
  if (i < 0)
    Add(std::move(name), std::move(value));
  else
    m_values[static_cast<std::size_t>(i)] = std::move(value);
}

// Leaves a value the caller has already set, unlike Set, which overrides it.
void MessageHeaderList::SetDefault(std::string name, std::string value) {
  if (Find(name) < 0) Add(std::move(name), std::move(value));
}

void MessageHeaderList::Remove(std::string_view name) { RemoveAt(Find(name)); }

// ---------------------------------------------------------------- message

OutgoingMessage::OutgoingMessage() {
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &m_created);
  // tm_gmtoff counts seconds east of UTC; it is stored as the signed hhmm number that FormatDate
  // prints.
  m_zoneOffset = mime::ZoneOffsetFromSeconds(m_created.tm_gmtoff);
}

void OutgoingMessage::SetFrom(std::string address, std::string name) {
  // The braces take the name first, the parameters the address first. Both are strings, so a swap
  // here would compile without a complaint.
  m_from = {std::move(name), std::move(address)};
}
void OutgoingMessage::SetTo(std::string address, std::string name) {
  m_to = {std::move(name), std::move(address)};
}
void OutgoingMessage::SetSubject(std::string subject) { m_subject = std::move(subject); }
void OutgoingMessage::AddTextPart(MessageTextPart part) { m_textParts.push_back(std::move(part)); }
void OutgoingMessage::AddCarbonCopy(std::string address, std::string name) {
  m_cc.push_back({std::move(name), std::move(address)});
}
void OutgoingMessage::AddBlindCopy(std::string address, std::string name) {
  m_bcc.push_back({std::move(name), std::move(address)});
}
void OutgoingMessage::AddAttachment(MessageAttachment attachment) {
  m_attachments.push_back(std::move(attachment));
}
void OutgoingMessage::SetMessageId(std::string id) { m_messageId = std::move(id); }
// zoneOffset is in the hhmm form, 530 for five and a half hours east, not in minutes or seconds.
void OutgoingMessage::SetCreated(const std::tm& local, int zoneOffset) {
  m_created = local;
  m_zoneOffset = zoneOffset;
}

namespace mime {
namespace {

// Longest body line in characters, without its CR LF; it is the limit MIME sets for Base64 and
// quoted-printable lines.
constexpr std::size_t kLineLimit = 76;
constexpr const char* kCrLf = "\r\n";

// Calls fn(content, endedWithBreak) for each line of text. A line ends at CR
// LF, at a lone CR or at a lone LF, so text typed with any convention comes
// out with the CR LF breaks mail requires.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  // Empty text gives no call, and a break at the very end gives no extra empty line: "a\r\n" is
  // one call, ("a", true). The flag lets callers put back just the breaks that were there.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      fn(text.substr(start), false);
      return;
    }
    fn(text.substr(start, end - start), true);
    start = end + 1;
    // The LF of a CR LF pair is skipped, else each pair would count as a line and an empty line
    // after it.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

bool IsBreakChar(char c) {
  return c == ' ' || c == '-' || c == ';' || c == '.' || c == ',' || c == '?' || c == '!';
}

// Tab, CR and LF count as printable, so ordinary line breaks do not push a text towards Base64.
bool IsPrintable(unsigned char c) { return (c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r'; }

// Without a zero byte find gives npos, and substr then returns the whole view.
std::string_view UpToZero(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

// Printable ASCII (space to "~") of at most maxLength bytes, with no "=?"
// that a reader could take for the start of an encoded word.
bool IsPlainText(std::string_view text, std::size_t maxLength) {
  if (text.size() > maxLength || text.find("=?") != std::string_view::npos) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
  return true;
}

bool HasLineBreak(std::string_view text) {
  // The explicit length 3 is needed: built from the bare literal, the view would end before the
  // zero byte and the search would miss it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A quote or backslash gets a backslash before it, as a quoted string requires: a"b becomes
// "a\"b".
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// RFC 2231 value: the charset, '' and every byte outside the attribute
// characters as %XX.
std::string ExtendedParameter(std::string_view text, std::string_view charset) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = std::string(charset) + "''";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::strchr("!#$&+-.^_`|~", c) != nullptr) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Eight digits and the terminating zero fill the nine bytes exactly.
std::string Hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// Reads the whole file; false with the reason when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* problem) {
  using platform::files::TakeIn;
  std::vector<uint8_t> bytes;
  const TakeIn why = platform::files::ReadTakenIn(path, bytes);
  out.assign(bytes.begin(), bytes.end());
  if (why == TakeIn::Read) return true;
  if (problem) {
    const std::string reason = why == TakeIn::NotRegular ? "not a regular file"
                               : why == TakeIn::TooLarge ? "too large"
                                                         : std::strerror(errno);
    *problem = (why == TakeIn::Unopened ? "cannot open attachment " : "cannot read attachment ") + path +
               ": " + reason;
  }
  return false;
}

const char* KindName(MultipartKind kind) {
  switch (kind) {
    case MultipartKind::Alternative:
      return "alternative";
    case MultipartKind::Related:
      return "related";
    default:
      return "mixed";
  }
}

// The charset appears for text/ types only; for application/octet-stream the argument is dropped.
std::string ContentTypeLine(const std::string& type, const std::string& charset) {
  std::string line = "Content-Type: " + type;
  if (type.rfind("text/", 0) == 0) line += "; charset=" + Quoted(charset);
  return line;
}

// A name set by the caller wins; otherwise it is what follows the last slash of the path, "b.txt"
// for "/a/b.txt".
std::string AttachmentName(const MessageAttachment& a) {
  if (!a.fileName.empty()) return a.fileName;
  const auto slash = a.filePath.find_last_of('/');
  return slash == std::string::npos ? a.filePath : a.filePath.substr(slash + 1);
}

}  // namespace

PartEncoding ChooseEncoding(std::string_view bytes) {
  // Also keeps the percentage below from dividing by zero.
  if (bytes.empty()) return PartEncoding::SevenBit;
  std::size_t printable = 0;
  for (const char c : bytes)
    if (IsPrintable(static_cast<unsigned char>(c))) ++printable;
  bool longLine = false;
  ForEachLine(bytes, [&](std::string_view line, bool) { longLine = longLine || line.size() >= 78; });
  // The order of these tests decides. Under 90 percent printable, rounded down, is Base64 whatever
  // the line lengths: 899 of 1000 bytes gives 89. Long lines come next, because quoted-printable
  // soft breaks vanish when read while those of Wrap stay in the text. Thus 190 printable bytes of
  // 200 in short lines give 8bit, and one line of 80 characters makes it quoted-printable.
  if (printable * 100 / bytes.size() < 90) return PartEncoding::Base64;
  if (longLine) return PartEncoding::QuotedPrintable;
  if (printable != bytes.size()) return PartEncoding::EightBit;
  return PartEncoding::SevenBit;
}

const char* EncodingName(PartEncoding encoding) {
  switch (encoding) {
    case PartEncoding::SevenBit:
      return "7bit";
    case PartEncoding::EightBit:
      return "8bit";
    case PartEncoding::QuotedPrintable:
      return "quoted-printable";
    case PartEncoding::Base64:
      return "base64";
    // Choose has no name of its own; BuildMessage replaces it by a real encoding before it asks.
    default:
      return "";
  }
}

// Breaks each line that is too long behind the last break character within the first 76, which
// stays at the end of its line. A line of 80 with its only blank at index 70 becomes 71 and 9
// characters. Without any such character it is cut at 76. These breaks are real ones that the
// reader will see.
std::string Wrap(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  ForEachLine(text, [&](std::string_view rest, bool hadBreak) {
    while (rest.size() > kLineLimit) {
      std::size_t cut = kLineLimit;
      if (!IsBreakChar(rest[kLineLimit - 1])) {
        // The decrement in the condition makes index 74 the first one tried, as index 75 was
        // tested above. Any hit gives a cut of at least 1, so the loop advances.
        for (std::size_t i = kLineLimit - 1; i-- > 0;)
          if (IsBreakChar(rest[i])) {
            cut = i + 1;
            break;
          }
      }
      out.append(rest.substr(0, cut)) += kCrLf;
      rest.remove_prefix(cut);
    }
    out.append(rest);
    if (hadBreak) out += kCrLf;
  });
  return out;
}

std::string QuotedPrintable(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // CR, LF and tab pass unescaped so that the second pass still sees the line breaks. Since a
    // literal "=" is escaped here, every "=" in the result starts an escape, which the cutting
    // below depends on.
    if (c == '=' || c >= 127 || (c < 32 && c != '\t' && c != '\n' && c != '\r')) {
      escaped += '=';
      escaped += hex[c >> 4];
      escaped += hex[c & 15];
    } else {
      escaped += ch;
    }
  }
  std::string out;
  out.reserve(escaped.size() + escaped.size() / 32);
  ForEachLine(escaped, [&](std::string_view view, bool hadBreak) {
    std::string line(view);
    for (;;) {
      while (line.size() > kLineLimit) {
        // Never split an "=XX" escape across the soft break.
        std::size_t cut = 75;
        // 75 characters and the soft break's "=" make 76. An escape starting at index 74 or 73
        // would be cut by that, so the cut moves back to its "=". One starting at 72 ends at 74
        // and fits.
        if (line[74] == '=')
          cut = 74;
        else if (line[73] == '=')
          cut = 73;
        out.append(line, 0, cut) += "=\r\n";
        line.erase(0, cut);
      }
      // A blank or tab at a line's end may be stripped on the way, so it is escaped. That adds two
      // characters, hence the outer loop: a line of 76 ending in a blank grows to 78 and is cut
      // again into 75 and "=20".
      if (line.empty() || (line.back() != ' ' && line.back() != '\t')) break;
      const char* esc = line.back() == ' ' ? "=20" : "=09";
      line.pop_back();
      line += esc;
    }
    out += line;
    if (hadBreak) out += kCrLf;
  });
  return out;
}

// 100 bytes give 136 characters, in lines of 76 and 60. No break follows the last line; the
// boundary that BuildMessage appends brings its own.
std::string Base64Lines(std::string_view bytes) {
  const std::string flat = base64::Encode(bytes);
  std::string out;
  out.reserve(flat.size() + flat.size() / kLineLimit * 2);
  for (std::size_t i = 0; i < flat.size(); i += kLineLimit) {
    if (i > 0) out += kCrLf;
    out.append(flat, i, kLineLimit);
  }
  return out;
}

std::string EncodeBody(std::string_view bytes, PartEncoding encoding) {
  switch (encoding) {
    case PartEncoding::SevenBit: {
      // The three text encodings stop at the first zero byte; Base64 below carries all bytes. In
      // 7bit each byte from 127 up becomes one "?", so a two-byte UTF-8 letter shows as two.
      // ChooseEncoding does not pick 7bit for such text, only a caller can.
      std::string text(UpToZero(bytes));
      for (char& c : text)
        if (static_cast<unsigned char>(c) >= 127) c = '?';
      return Wrap(text);
    }
    case PartEncoding::EightBit:
      return Wrap(UpToZero(bytes));
    case PartEncoding::QuotedPrintable:
      return QuotedPrintable(UpToZero(bytes));
    default:
      return Base64Lines(bytes);
  }
}

// In SMTP a line holding a single dot ends the message, so a dot at a line start is doubled. The
// first character counts as a line start and only LF begins a new line: pass the text whole, with
// its CR LF breaks already in place.
std::string DotStuff(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  return out;
}

// Turns seconds into a signed hhmm number by adding 40 for each full hour: 19800 is 330 minutes,
// and 330 + 5 * 40 = 530. West of UTC, -12600 gives -330.
int ZoneOffsetFromSeconds(long secondsEast) {
  const long bias = -(secondsEast / 60);
  return static_cast<int>(-bias - (bias / 60) * 40);
}

std::string FormatDate(const std::tm& local, int zoneOffset) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The weekday from the date itself (days since 1970-01-01, a Thursday).
  const int year = local.tm_year + 1900;
  const int month = local.tm_mon + 1;
  // Years are counted from March, so a leap day is the last day of its year and needs no special
  // case. For 1970-01-01 y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
  // 719468 is 0.
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + local.tm_mday - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long daysSinceEpoch = static_cast<long>(era) * 146097 + doe - 719468;
  // Day 0 gives 11 % 7 = 4, Thursday. The 11 also keeps the sum positive for dates before 1970,
  // where the first remainder can be as low as -6.
  const int weekday = static_cast<int>(((daysSinceEpoch % 7) + 11) % 7);
  const int monthIndex = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  const int zone = zoneOffset < 0 ? -zoneOffset : zoneOffset;
  char buf[64];
  // RFC 5322 3.3: two-digit hours, and "+0000" for UTC ("-0000" would say
  // the zone is unknown).
  std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %c%04d", days[weekday], local.tm_mday,
                months[monthIndex], year, local.tm_hour, local.tm_min, local.tm_sec,
                zoneOffset >= 0 ? '+' : '-', zone % 10000);
  return buf;
}

std::string EncodeHeaderText(std::string_view text) {
  if (IsPlainText(text, 900)) return std::string(text);
  // Words of at most 45 bytes (60 Base64 characters, 72 with the markers),
  // each ending on a whole UTF-8 character where the text allows.
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t take = std::min<std::size_t>(45, text.size() - pos);
    // The byte after the word tells whether the cut falls inside a character. With a two-byte
    // letter at bytes 44 and 45, byte 45 is a continuation byte, so one step back finds its start
    // and the word takes 44 bytes. If three steps find no start, the text is not UTF-8 and the
    // word keeps its 45.
    if (pos + take < text.size()) {
      std::size_t back = 0;
      while (back < 3 && back < take - 1 &&
             (static_cast<unsigned char>(text[pos + take - back]) & 0xC0) == 0x80)
        ++back;
      if ((static_cast<unsigned char>(text[pos + take - back]) & 0xC0) != 0x80) take -= back;
    }
    // Each word goes on a folded line of its own; readers drop the white space between
    // neighbouring encoded words, so the text joins up again.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64::Encode(text.substr(pos, take)) + "?=";
    pos += take;
  }
  return out;
}

// A plain name is quoted but an encoded one is not, since encoded words are not recognised inside
// a quoted string. An empty mailbox gives "", which BuildMessage uses to skip a missing main
// recipient.
std::string FormatMailbox(const MessageAddress& mailbox) {
  std::string out;
  if (!mailbox.name.empty())
    out = (IsPlainText(mailbox.name, 900) ? Quoted(mailbox.name) : EncodeHeaderText(mailbox.name)) + " ";
  if (!mailbox.address.empty()) out += "<" + mailbox.address + ">";
  return out;
}

// tick only goes into the boundary strings. problem may be null; on false it otherwise holds the
// reason.
bool BuildMessage(const OutgoingMessage& message, std::uint32_t tick, std::string& out,
                  std::string* problem) {
  auto fail = [&](const std::string& why) {
    if (problem) *problem = why;
    return false;
  };
  if (message.From().address.empty()) return fail("no sender address");
  // Carbon copies alone are enough, blind copies alone are not.
  if (message.To().address.empty() && message.CarbonCopies().empty()) return fail("no recipient");

  // Every field that becomes part of a header or a command: a line break
  // there would start a header or a command of its own.
  std::vector<std::pair<const char*, const std::string*>> fields = {{"subject", &message.Subject()},
                                                                    {"message id", &message.MessageId()}};
  std::vector<const MessageAddress*> mailboxes = {&message.From(), &message.To()};
  for (const auto& a : message.CarbonCopies()) mailboxes.push_back(&a);
  // Blind copies are checked like the others but are not in the list that forms the "To" header
  // below, which is what keeps them hidden.
  for (const auto& a : message.BlindCopies()) mailboxes.push_back(&a);
  for (const MessageAddress* m : mailboxes) {
    fields.push_back({"display name", &m->name});
    fields.push_back({"address", &m->address});
    if (m->address.size() > kMaxAddressLength)
      return fail("address longer than 244 characters: " + m->address);
  }
  for (const auto& p : message.TextParts()) {
    fields.push_back({"content type", &p.contentType});
    fields.push_back({"charset", &p.charset});
    fields.push_back({"content id", &p.contentId});
  }
  for (const auto& a : message.Attachments()) {
    fields.push_back({"content type", &a.contentType});
    fields.push_back({"charset", &a.charset});
    fields.push_back({"content id", &a.contentId});
    // The file name goes out encoded (RFC 2047 and RFC 2231) when it is not
    // plain text, a line break in it included; the path goes nowhere.
  }
  for (int i = 0; i < message.Headers().Count(); ++i) {
    fields.push_back({"header", &message.Headers().Name(i)});
    fields.push_back({"header", &message.Headers().Value(i)});
  }
  for (const auto& [what, text] : fields)
    if (HasLineBreak(*text)) return fail(std::string("line break in the ") + what);

  // Every attachment is read before anything is sent: one that cannot be
  // read makes the message unusable rather than quietly missing.
  std::vector<std::string> files(message.Attachments().size());
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!ReadWholeFile(message.Attachments()[i].filePath, files[i], problem)) return false;

  const std::size_t partCount = message.TextParts().size() + files.size();
  const bool multipart = partCount > 1;
  MultipartKind kind = message.Kind();
  // Text parts alone are versions of the same content, of which the reader shows one; with files
  // the parts belong side by side.
  if (kind == MultipartKind::Choose) kind = files.empty() ? MultipartKind::Alternative : MultipartKind::Mixed;
  const std::string b1 = "Vel123X456_000_" + Hex8(tick);
  // Several texts with files need two levels: an inner multipart/alternative holds the texts, and
  // the outer multipart holds it and the files. One text and one file need only the outer level.
  const bool nested = multipart && !files.empty() && message.TextParts().size() > 1;
  const std::string b2 = nested ? "Vel123X456_001_" + Hex8(tick) : std::string();

  MessageHeaderList headers = message.Headers();
  // A single part writes its own Content-Type directly behind these headers, so one left here
  // would appear twice.
  if (multipart)
    headers.Set("Content-Type", std::string("multipart/") + KindName(kind) + "; boundary=" + Quoted(b1));
  else
    headers.Remove("Content-Type");
  headers.Set("MIME-Version", "1.0");
  // Only the id set through SetMessageId is used; a Message-ID among the caller's own headers is
  // dropped.
  headers.Remove("Message-ID");
  if (!message.MessageId().empty()) headers.Set("Message-ID", "<" + message.MessageId() + ">");
  headers.SetDefault("X-Priority", "3 (Normal)");
  headers.SetDefault("X-MSMail-Priority", "Normal");
  headers.SetDefault("X-Mailer", "VOK mailer");
  headers.SetDefault("Importance", "Normal");
  headers.Set("Date", FormatDate(message.Created(), message.ZoneOffset()));
  headers.Set("Subject", EncodeHeaderText(message.Subject()));
  std::string to;
  std::vector<const MessageAddress*> shown = {&message.To()};
  // Carbon copies are listed in "To" beside the main recipient; no "Cc" header is written.
  for (const auto& a : message.CarbonCopies()) shown.push_back(&a);
  for (const MessageAddress* m : shown) {
    const std::string entry = FormatMailbox(*m);
    if (entry.empty()) continue;  // no main recipient: the copies alone
    if (!to.empty()) to += ",\r\n\t";
    to += entry;
  }
  headers.Set("To", to);
  headers.Set("From", FormatMailbox(message.From()));

  out.clear();
  // Written from last to first, so "From" and "To", which were added last, lead, and a
  // Content-Type added above follows them.
  for (int i = headers.Count() - 1; i >= 0; --i) out += headers.Name(i) + ": " + headers.Value(i) + kCrLf;

  // The leading CR LF is the empty line that ends the headers. MIME readers skip the sentence,
  // which is for programs that do not know multipart.
  if (multipart) out += "\r\nThis is a multipart message in MIME format\r\n";
  if (nested)
    out += "\r\n--" + b1 + "\r\nContent-Type: multipart/alternative; boundary=" + Quoted(b2) + kCrLf;
  const std::string& textBoundary = nested ? b2 : b1;
  for (const auto& part : message.TextParts()) {
    const PartEncoding enc =
        part.encoding == PartEncoding::Choose ? ChooseEncoding(part.text) : part.encoding;
    // The CR LF before a boundary belongs to the boundary, not to the part, so a body needs no
    // break at its end.
    if (multipart) out += "\r\n--" + textBoundary + kCrLf;
    out += ContentTypeLine(part.contentType, part.charset) + kCrLf;
    out += std::string("Content-Transfer-Encoding: ") + EncodingName(enc);
    if (!part.contentId.empty()) out += "\r\nContent-ID: <" + part.contentId + ">";
    // Ends the last header line, whether the encoding or the Content-ID, and adds the empty line
    // before the body.
    out += "\r\n\r\n";
    out += EncodeBody(part.text, enc);
  }
  // The inner multipart must be closed before the first attachment, or the files would count as
  // further alternatives of the text.
  if (nested) out += "\r\n--" + b2 + "--\r\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const MessageAttachment& a = message.Attachments()[i];
    // A stored file's name is the file system's bytes: UTF-8, or else the
    // Latin-1 of sticks and shares. Those bytes go out with their own
    // charset, and the encoded word shows the same characters in UTF-8.
    const std::string bytes = AttachmentName(a);
    const bool utf8 = pages::ValidUtf8(bytes) == bytes;
    const std::string name =
        utf8 ? bytes : DecodeCodePageText(1, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // A quote or backslash sends even a short ASCII name down the encoded path, so the plain one
    // needs no escapes.
    const bool plainName = IsPlainText(name, 200) && name.find_first_of("\"\\") == std::string::npos;
    if (multipart) out += "\r\n--" + b1 + kCrLf;
    out += ContentTypeLine(a.contentType.empty() ? "application/octet-stream" : a.contentType, a.charset);
    if (plainName) {
      out += "; name=" + Quoted(name) + kCrLf;
    } else {
      std::string words = EncodeHeaderText(name);
      // The folds between encoded words become single blanks, because this value goes inside
      // quotes and has to stay on one line.
      for (std::size_t p; (p = words.find("\r\n ")) != std::string::npos;) words.replace(p, 3, " ");
      out += ";\r\n name=" + Quoted(words) + kCrLf;
    }
    out += "Content-Transfer-Encoding: base64\r\n";
    out += std::string("Content-Disposition: ") + (a.isInline ? "inline" : "attachment");
    // An e with an acute accent is UTF-8''%C3%A9 from a UTF-8 name. From the single byte E9 it is
    // ISO-8859-1''%E9, built from the raw bytes and not from the decoded name.
    out += plainName ? "; filename=" + Quoted(name)
                     : ";\r\n filename*=" +
                           (utf8 ? ExtendedParameter(name, "UTF-8") : ExtendedParameter(bytes, "ISO-8859-1"));
    if (!a.contentId.empty()) out += "\r\nContent-ID: <" + a.contentId + ">";
    out += "\r\n\r\n";
    out += Base64Lines(files[i]);
  }
  if (multipart) out += "\r\n--" + b1 + "--\r\n";
  return true;
}

}  // namespace mime
