/*
 * Turns the bytes at the read position of a DecodeContext into typed values and into lines of the
 * decode tree. The value decoders share two helpers, TakeBytes and TakeNumber, which check that
 * enough data is left, fill the caller's scratch and move the read position; the decoder then
 * builds the text to show. Above them, the record array functions read a five-byte header and run
 * a decoder callback for each record, putting the read position back on the record boundary
 * afterwards. State passes from call to call through the context: its read position, current node,
 * error text and last record size.
 */
#include "core/decode_primitives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/codepage.h"
#include "core/layout.h"

namespace {

constexpr int kLatin1CodePage = 1;

// Width in bytes of an integer type name. A null or unknown name gives 0, which DecodeInteger
// turns into a failure before it reads anything.
int IntegerWidth(const char* typeName) {
  if (!typeName) return 0;
  if (std::strcmp(typeName, "unsigned char") == 0) return 1;
  if (std::strcmp(typeName, "int16") == 0) return 2;
  if (std::strcmp(typeName, "int24") == 0) return 3;
  if (std::strcmp(typeName, "int32") == 0) return 4;
  return 0;
}

// The bytes as UTF-8: from their code page, or Latin-1 (which maps every byte
// to the character of the same number) when they carry none.
std::string BytesAsText(const uint8_t* bytes, std::size_t n, int codePage) {
  // The test for kNoCodePage has to come before the narrowing to eight bits, since the cast could
  // change the marker's value.
  const uint8_t page = static_cast<uint8_t>(codePage == kNoCodePage ? kLatin1CodePage : codePage);
  return DecodeCodePageText(page, bytes, n);
}

// The bytes as a hex dump behind the name, as many as fit in one line.
std::string HexLine(const uint8_t* bytes, int32_t n, const char* name) {
  const std::string prefix = FormatLine("%s :Hex:(%d): ", name, n);
  // A dumped byte takes three characters, two digits and a space. The count in the prefix stays
  // the full n, so a dump that was cut short can be told by its fewer bytes.
  const std::size_t room = prefix.size() < kLineLength ? (kLineLength - prefix.size()) / 3 : 0;
  const std::size_t k = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
  std::string hex = prefix;
  for (std::size_t i = 0; i < k; ++i) hex += FormatLine("%2.2X ", bytes[i]);
  return hex;
}

std::string OctetStringLine(const uint8_t* bytes, int32_t n, const char* label, int codePage) {
  if (label && std::strcmp(label, "speedsPerSecond") == 0) {
    // Count, then the speeds; as many as fit in one line.
    int32_t k = n;
    // The count stands in front of the list, so it must be known before the list is cut. When only
    // some speeds fit, the line is built again with that smaller number as its count. k shrinks on
    // each retry, so the loop ends, and the count shown is that of the speeds listed, which can be
    // less than n.
    for (;;) {
      std::string line = FormatLine("SPEEDS (%u):", static_cast<unsigned>(k));
      int32_t shown = 0;
      for (; shown < k; ++shown) {
        const std::string item = FormatLine(shown == 0 ? "%u" : ",%u", static_cast<unsigned>(bytes[shown]));
        if (line.size() + item.size() > kLineLength - 1) break;
        line += item;
      }
      if (shown == k) return line;
      k = shown;
    }
  }

  const std::string hex = HexLine(bytes, n, NameOr(label, "OCTET STRING"));

  std::string line = FormatLine(" STRING:(%d): ", n);
  // Only the bytes that will be shown are tested below, so a control byte past the cut does not
  // turn the line into a dump.
  const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(n), kLineLength - 1 - line.size());
  // Control bytes (a newline, a tab, DEL) would not show in a tree line:
  // they make a dump, as do bytes above 127 unless a code page says what
  // they are.
  for (std::size_t i = 0; i < shown; ++i)
    if (bytes[i] < 0x20 || bytes[i] == 0x7F || (bytes[i] >= 128 && codePage == kNoCodePage)) return hex;
  line += BytesAsText(bytes, shown, codePage);
  return line;
}

// The n bytes at the read position, copied to the scratch and passed over;
// false (with a failure at the end of the data) when fewer remain.
bool TakeBytes(Scratch scratch, int32_t n, DecodeContext& ctx, const char* errorText, const uint8_t*& bytes) {
  // On failure nothing has been stored and the read position has not moved. On success bytes
  // points into the file data, not into the scratch, so it can be used even when the caller passes
  // an empty scratch.
  if (!ctx.Has(n)) {
    ctx.FailAtEnd(errorText);
    return false;
  }
  bytes = ctx.Here();
  scratch.Put(bytes, static_cast<std::size_t>(n));
  ctx.readPos += n;
  return true;
}

// A big-endian number of width bytes at the read position, put into the
// scratch in the machine's order and passed over; false (with a failure at
// the end of the data) when fewer bytes remain.
bool TakeNumber(Scratch scratch, int width, DecodeContext& ctx, const char* errorText, uint32_t& value) {
  const uint8_t* p = nullptr;
  // The empty scratch keeps the raw big-endian bytes out of the caller's storage, which gets only
  // the finished number. Bytes 01 02 give 0x0102, that is 258. The width must not exceed 4, or the
  // leading bytes would be shifted out.
  if (!TakeBytes(Scratch(), width, ctx, errorText, p)) return false;
  value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | p[i];
  scratch.PutNumber(value, static_cast<std::size_t>(width));
  return true;
}

// Bit 15 picks the slot and bit 13 set means no card: 0x8000 reads "Card in slot 2", 0x2000 "Card
// not inserted slot 1".
const char* CardStatusText(uint32_t w) {
  const bool slot2 = (w & 0x8000) != 0;
  if ((w & 0x2000) == 0) return slot2 ? "Card in slot 2" : "Card in slot 1";
  return slot2 ? "Card not inserted slot 2" : "Card not inserted slot 1";
}

}  // namespace

std::optional<uint32_t> DecodeInteger(Scratch scratch, const char* typeName, DecodeContext& ctx,
                                      const char* label) {
  const int width = IntegerWidth(typeName);
  if (width == 0) {
    ctx.Fail("unknown integer type");
    return std::nullopt;
  }
  uint32_t value = 0;
  if (!TakeNumber(scratch, width, ctx, "out of buffer reading integer", value)) return std::nullopt;
  // Four bytes need their own constant because shifting a 32-bit 1 by 32 is undefined.
  const bool allSet = value == (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
  // Only four-byte values can show as negative: 0xFFFFFFFF shows -1, while an int24 of 0xFFFFFF
  // shows 16777215.
  const long shown = static_cast<int32_t>(value);
  // In one or two bytes all bits set is shown as an ordinary number, 255 or 65535. The returned
  // value is the same either way, so callers must test for "not set" themselves.
  if (allSet && width >= 3)
    DecodeValueLine(ctx, "integer", FormatLine("%s :%s: not set (%ld)", NameOr(label, ""), typeName, shown));
  else
    DecodeValueLine(ctx, "integer", FormatLine("%s :%s: %ld ", NameOr(label, ""), typeName, shown));
  return value;
}

bool DecodeOctetString(Scratch scratch, int32_t n, DecodeContext& ctx, const char* label, int codePage) {
  const uint8_t* bytes = nullptr;
  if (!TakeBytes(scratch, n, ctx, "Out of buffer reading octet", bytes)) return false;
  // Silent decoding skips only the building of the text; the bytes have already been stored and
  // passed over.
  if (!ctx.Silent()) DecodeValueLine(ctx, "octet string", OctetStringLine(bytes, n, label, codePage));
  return true;
}

bool DecodeIa5String(Scratch scratch, int32_t n, DecodeContext& ctx, const char* label, int codePage) {
  const uint8_t* bytes = nullptr;
  if (!TakeBytes(scratch, n, ctx, "Out of buffer reading octet", bytes)) return false;
  if (ctx.Silent()) return true;

  // Control bytes (a carriage return, 0x15) before the end of the text
  // would show raw in the tree line: the field is dumped as an octet string is.
  for (int32_t i = 0; i < n && bytes[i] != 0; ++i) {
    if (bytes[i] < 0x20 || bytes[i] == 0x7F) {
      DecodeValueLine(ctx, "IA5 string", HexLine(bytes, n, NameOr(label, "STRING")));
      return true;
    }
  }
  std::string line = NameOr(label, "STRING");
  line += " :IA5: ";
  const std::size_t room = line.size() < 255 ? 255 - line.size() : 0;
  std::string chars;
  for (int32_t i = 0; i < n && chars.size() < room && bytes[i] != 0; ++i) {
    uint8_t c = bytes[i];
    // These replacements apply only without a code page, when the text is read as Latin-1. With a
    // code page, '$' and 0xFF keep the meaning that page gives them.
    if (codePage == kNoCodePage) {
      if (c == '$') c = 0xA3;  // the pound sign, in Latin-1
      if (c == 0xFF) c = '?';
    }
    chars.push_back(static_cast<char>(c));
  }
  line += BytesAsText(reinterpret_cast<const uint8_t*>(chars.data()), chars.size(), codePage);
  DecodeValueLine(ctx, "IA5 string", line);
  return true;
}

// Shows each byte as two decimal numbers, high half first: 0x12 gives "1 2 ". The halves are not
// checked to be digits, so 0xFF gives "15 15 ".
bool DecodeBcd(Scratch scratch, int32_t n, DecodeContext& ctx, const char* label) {
  const uint8_t* bytes = nullptr;
  if (!TakeBytes(scratch, n, ctx, "out of buffer reading bcd", bytes)) return false;
  if (ctx.Silent()) return true;
  std::string line = NameOr(label, "STRING");
  line += " :BDC: ";
  for (int32_t i = 0; i < n && line.size() + 4 <= kLineLength - 1; ++i)
    line += FormatLine("%d %d ", bytes[i] >> 4, bytes[i] & 0x0F);
  DecodeValueLine(ctx, "bcd", line);
  return true;
}

bool DecodeTimeReal(Scratch scratch, DecodeContext& ctx, const char* label) {
  uint32_t t = 0;
  if (!TakeNumber(scratch, 4, ctx, "out of buffer reading time", t)) return false;
  const char* name = NameOrIfEmpty(label, "Time");
  const long shown = static_cast<int32_t>(t);
  // All bits set means no time was recorded, so no date is made from it. Other values, 0 included,
  // get two lines: the raw seconds and the formatted date.
  if (t == 0xFFFFFFFFu) {
    DecodeValueLine(ctx, "time", FormatLine("%s not set (%ld)", name, shown));
  } else {
    DecodeValueLine(ctx, "time", FormatLine("%s unix=%ld ", name, shown));
    DecodeValueLine(ctx, "time", FormatLine("%s=%s", name, FormatDateTimeText(t).c_str()));
  }
  return true;
}

// Unpacks one 16-bit word: bits 0 to 10 are minutes of the day, 11 and 12 the activity, 13 to 15
// the card, crew and slot flags. For 0x0A1E the minutes are 0x21E = 542, shown as 09:02, with
// activity 1, a card in slot 1 and a single driver.
bool DecodeActivityChangeInfo(Scratch scratch, DecodeContext& ctx) {
  uint32_t w = 0;
  if (!TakeNumber(scratch, 2, ctx, "out of buffer reading activity change", w)) return false;
  if (ctx.Silent()) return true;
  const unsigned minutes = w & 0x07FF;
  const std::string activity = GetActivityName(static_cast<int>((w >> 11) & 3));
  DecodeValueLine(ctx, "activity change",
                  FormatLine("%02u:%02u: %s, %s, %s (%04x)", minutes / 60, minutes % 60, CardStatusText(w),
                             (w & 0x4000) ? "Crew" : "Single Driver", activity.c_str(), w));
  return true;
}

bool DecodeCoordinate(Scratch scratch, DecodeContext& ctx) {
  uint32_t raw = 0;
  if (!TakeNumber(scratch, 3, ctx, "out of buffer reading integer", raw)) return false;
  // Extends the sign of the 24-bit number: 0xFFFF85 becomes -123.
  const long v = (raw & 0x800000) ? static_cast<long>(raw) - 0x1000000L : static_cast<long>(raw);
  // The number holds degrees times 1000 plus minutes times 10. 51305 splits into 51 degrees, 30
  // minutes and 5 tenths, giving 51 + 30/60 + 5/600 = 51.508 degrees.
  const long d = v / 1000;
  const long m = std::labs((v % 1000) / 10);
  const long t = std::labs(v % 10);
  // Between -1 and 0 degrees d is 0 and cannot carry the sign: -123 would otherwise show as 0'
  // 12.3" instead of -0' 12.3".
  const char* sign = (d == 0 && v < 0) ? "-" : "";
  DecodeValueLine(ctx, "coordinate", FormatLine("%s%ld' %02ld.%ld\"", sign, d, m, t));
  double degrees =
      static_cast<double>(std::labs(d)) + static_cast<double>(m) / 60.0 + static_cast<double>(t) / 600.0;
  if (v < 0) degrees = -degrees;
  DecodeValueLine(ctx, "coordinate", FormatLine("%.3f", degrees));
  return true;
}

// ---- records ------------------------------------------------------------------

namespace {

// Marks the whole decode as failed and also shows the error text as a line in the tree.
void InvalidRecordError(DecodeContext& ctx, int recordType, const char* name) {
  ctx.Fail(FormatLine("Error invalid record (type=%d) in %s, ending", recordType, NameOr(name, "")));
  DecodeValueLine(ctx, "Error", ctx.errorText);
}

}  // namespace

// Reads one byte of type, two of record size and two of record count. An expectedType of 0 accepts
// any type. The header and lastRecordSize are cleared first, so a rejected header leaves no sizes
// from an earlier array behind.
bool DecodeRecordArrayHeader(RecordArrayHeader& header, DecodeContext& ctx, const char* name,
                             int expectedType) {
  header = RecordArrayHeader{};
  ctx.lastRecordSize = 0;
  const DecodeItem entry = ctx.current;
  ctx.current = InsertTreeNode(ctx, std::string(NameOrIfEmpty(name, "Record")) + " array header");

  uint8_t type = 0;
  if (!DecodeInteger(Scratch::Of(type), "unsigned char", ctx, "record type")) return false;
  if (expectedType != 0 && type != expectedType) {
    InvalidRecordError(ctx, type, name);
    return false;
  }
  const auto size = DecodeInteger(Scratch(), "int16", ctx, "recordSize");
  const auto count = DecodeInteger(Scratch(), "int16", ctx, "noOfRecords");
  // The header fields sit under their own node; going back to the entry node here makes the
  // records its siblings rather than its children.
  ctx.current = entry;
  if (!size || !count) return false;
  // A record size of 0 would show the same bytes as every record.
  if (*count > 10000 || (*size > 2048 && *count != 0) || (*size == 0 && *count != 0)) {
    InvalidRecordError(ctx, type, name);
    return false;
  }
  header.recordType = type;
  header.recordSize = static_cast<int32_t>(*size);
  header.noOfRecords = static_cast<int32_t>(*count);
  ctx.lastRecordSize = header.recordSize;
  return true;
}

namespace {

// The header, then decodeRecord(index, header) for each record while data is
// left; the node current on entry is current again at the end.
template <typename DecodeOne>
bool ForEachRecord(const char* arrayName, DecodeContext& ctx, int expectedType, DecodeOne&& decodeRecord) {
  RecordArrayHeader header;
  if (!DecodeRecordArrayHeader(header, ctx, arrayName, expectedType)) return false;
  CurrentNodeScope entry(ctx);
  for (uint16_t i = 0; i < header.noOfRecords; ++i) {
    if (ctx.Exhausted()) break;
    decodeRecord(i, header);
  }
  return true;
}

}  // namespace

bool DecodeRecordArray(RecordDecoder decoder, const char* arrayName, Scratch scratch, DecodeContext& ctx,
                       int expectedType) {
  return ForEachRecord(arrayName, ctx, expectedType, [&](uint16_t i, const RecordArrayHeader& header) {
    const int64_t start = ctx.readPos;
    const std::string recordName = FormatLine("%d %s", i, NameOr(arrayName, ""));
    decoder(scratch, ctx, recordName.c_str());
    const int64_t end = start + header.recordSize;
    // The size in the header decides where the next record starts, not what the decoder consumed.
    // With a size of 10 and a start at 100, a decoder that stops at 108 gets a line "110 vs 108"
    // and reading goes on at 110, so one odd record does not shift those after it.
    if (ctx.readPos != end) {
      DecodeValueLine(ctx, "Error",
                      FormatLine("\nError reading record: read pos missmatch %d vs %d\n",
                                 static_cast<int>(end), static_cast<int>(ctx.readPos)));
      ctx.SeekTo(end);
    }
  });
}

// For records whose layout depends on their length: the decoder is given the record size. The
// position is then set to the record's end without a mismatch line, so a decoder may leave bytes
// unread.
bool DecodeVariableRecordArray(VariableRecordDecoder decoder, const char* arrayName, Scratch scratch,
                               DecodeContext& ctx, int expectedType) {
  return ForEachRecord(arrayName, ctx, expectedType, [&](uint16_t, const RecordArrayHeader& header) {
    const int64_t start = ctx.readPos;
    decoder(scratch, ctx, header.recordSize, arrayName);
    ctx.SeekTo(start + header.recordSize);
  });
}

// Looks ahead without moving the read position. Fewer than n bytes left counts as not blank, even
// if those are all zero.
bool IsBlankRecord(const DecodeContext& ctx, int32_t n) {
  if (n <= 0) return ctx.readPos <= ctx.size;
  if (!ctx.Has(n)) return false;
  const uint8_t* p = ctx.Here();
  for (int32_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Dumps the rest of the data as records of a fixed size. Bytes that do not fill a last record stay
// unread: 25 bytes at size 10 give two records and leave 5.
void DecodeRawRecords(int32_t recordSize, DecodeContext& ctx, const char* name) {
  CurrentNodeScope entry(ctx);
  if (name && *name) ctx.current = InsertTreeNode(ctx, name);
  if (recordSize <= 0) return;  // no record can be told from the next
  const int32_t count = ctx.Remaining() / recordSize;
  for (int32_t i = 0; i < count; ++i) {
    if (IsBlankRecord(ctx, recordSize)) {
      DecodeValueLine(ctx, "raw record", FormatLine("Record %d: blank", i));
    } else {
      NodeScope record(ctx, FormatLine("Record %d", i));
      std::string dump;
      const uint8_t* p = ctx.Here();
      for (int32_t b = 0; b < recordSize && dump.size() + 3 <= kLineLength - 1; ++b)
        dump += FormatLine("%2.2X ", p[b]);
      DecodeValueLine(ctx, "raw record", dump);
    }
    // Moves by the full record size even when the dump was cut to fit its line.
    ctx.readPos += recordSize;
  }
}

// Takes the arguments of a record decoder but reads nothing, so moving past the record's bytes is
// left to the caller.
void DecodeIgnoredRecord(Scratch /*scratch*/, DecodeContext& ctx, const char* name) {
  InsertTreeNode(ctx, FormatLine("%s  Record ignored", NameOrIfEmpty(name, "Unnamed")));
}
