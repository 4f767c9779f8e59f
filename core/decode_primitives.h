#pragma once
// Primitive readers of the structure decoder (INTEGER, OCTET STRING,
// IA5String, BCD, TimeReal, coordinates, activity changes) and the record
// machinery shared by all record decoders: the second generation's record
// array header and arrays, raw, blank and ignored records.
//
// Every reader reads from the context's read position, writes what it read
// into the scratch, shows one or two value lines under the current node and
// fails cleanly at the end of the data (see core/decode_context.h). Labels and
// names are the data dictionary's names; a null label is "missing", an empty
// one is shown empty.

#include <cstdint>
#include <optional>
#include <string>

#include "core/decode_context.h"

// No code page: the bytes are not a text field of the data dictionary's
// code-page strings (Name, Address, VehicleRegistrationNumber).
constexpr int kNoCodePage = -1;

// Reads a big-endian unsigned number of the width the type name gives
// ("unsigned char" 1, "int16" 2, "int24" 3, "int32" 4) and shows
// "%s :%s: %ld " (an int24 or int32 of all 0xFF: "%s :%s: not set (%ld)").
// Returns the value, nothing on failure.
std::optional<uint32_t> DecodeInteger(Scratch scratch, const char* typeName, DecodeContext& ctx,
                                      const char* label);

// Reads n bytes and shows them in hex ("%s :Hex:(%d): " and "%2.2X " each)
// or, when printable, as " STRING:(%d): " and the n bytes. A code page makes
// the bytes a text field: bytes of 128 and above are text too, and the text
// is decoded from that code page. The label "speedsPerSecond" shows the bytes
// as decimal speeds ("SPEEDS (%u):").
bool DecodeOctetString(Scratch scratch, int32_t n, DecodeContext& ctx, const char* label,
                       int codePage = kNoCodePage);

// Reads n characters and shows "%s :IA5: " and the characters up to the first
// zero byte ('$' shows as the pound sign, 0xFF as '?'), or, with a code page,
// the characters decoded from it.
bool DecodeIa5String(Scratch scratch, int32_t n, DecodeContext& ctx, const char* label,
                     int codePage = kNoCodePage);

// Reads n packed-decimal bytes and shows "%s :BDC: " and each nibble as "%d ".
bool DecodeBcd(Scratch scratch, int32_t n, DecodeContext& ctx, const char* label);

// Reads a 4-byte TimeReal: "%s not set (%ld)" for 0xFFFFFFFF, else the lines
// "%s unix=%ld " and "%s=%s" with the date and time (UTC).
bool DecodeTimeReal(Scratch scratch, DecodeContext& ctx, const char* label);

// Reads one 2-byte ActivityChangeInfo of a vehicle unit and shows
// "%02u:%02u: %s, %s, %s (%04x)" (time, slot and card status, driving status,
// activity, the raw value).
bool DecodeActivityChangeInfo(Scratch scratch, DecodeContext& ctx);

// Reads a 3-byte latitude or longitude (+-DDMM.M as degrees x 1000 + minutes
// x 10) and shows it as degrees and minutes, then as decimal degrees.
bool DecodeCoordinate(Scratch scratch, DecodeContext& ctx);

// ---- records ------------------------------------------------------------------

// A record decoder: reads one record at the read position under the current
// node; name is the caller's (record node text for the decoders that take one).
using RecordDecoder = void (*)(Scratch scratch, DecodeContext& ctx, const char* name);
// A decoder of records whose length the array header gives.
using VariableRecordDecoder = void (*)(Scratch scratch, DecodeContext& ctx, int32_t recordSize,
                                       const char* name);

struct RecordArrayHeader {
  uint8_t recordType = 0;
  int32_t recordSize = 0;
  int32_t noOfRecords = 0;
};

// Reads and shows the 5-byte header of a second-generation record array under
// a node "<name> array header" ("Record" when the name is missing or empty).
// expectedType 0 takes any type. False (the header all 0, the ok flag cleared,
// an "Error" line) for a short header, a wrong type, more than 10000 records,
// records of more than 2048 bytes or of 0 bytes. On success
// ctx.lastRecordSize is the recordSize; it is 0 after a failure.
// After a wrong type or a short type byte the header node stays current; in
// every other case the node current on entry is current again.
bool DecodeRecordArrayHeader(RecordArrayHeader& header, DecodeContext& ctx, const char* name,
                             int expectedType);

// The header, then every record through decoder, named "%d %s" of its index
// and arrayName, each into the same scratch; a record that does not end at its
// start + recordSize gives an "Error" line and is realigned. Stops after a
// failed header, and when a failure has reached the end of the data.
bool DecodeRecordArray(RecordDecoder decoder, const char* arrayName, Scratch scratch, DecodeContext& ctx,
                       int expectedType);
// As DecodeRecordArray with a decoder of (scratch, context, recordSize,
// arrayName); records are realigned without a line.
bool DecodeVariableRecordArray(VariableRecordDecoder decoder, const char* arrayName, Scratch scratch,
                               DecodeContext& ctx, int expectedType);

// True when n bytes remain from the read position and all are 0 (n of 0 or
// less: true when the read position is within the data). Does not move.
bool IsBlankRecord(const DecodeContext& ctx, int32_t n);

// The rest of the data as records of recordSize bytes, under a node named
// name (none when the name is missing or empty): "Record %d: blank" for an
// all-zero record, else a node "Record %d" with the record's hex dump.
void DecodeRawRecords(int32_t recordSize, DecodeContext& ctx, const char* name);

// Shows "%s  Record ignored" ("Unnamed" when the name is missing or empty);
// reads nothing.
void DecodeIgnoredRecord(Scratch scratch, DecodeContext& ctx, const char* name);

// ---- helpers for decoders -------------------------------------------------------

// The name, or fallback when it is null (orEmpty: also when it is empty).
inline const char* NameOr(const char* name, const char* fallback) { return name ? name : fallback; }
inline const char* NameOrIfEmpty(const char* name, const char* fallback) {
  return name && *name ? name : fallback;
}

// Runs read inside a field node of that name (made current, then restored).
template <typename Read>
void DecodeField(DecodeContext& ctx, const char* fieldName, Read&& read) {
  NodeScope field(ctx, fieldName);
  read();
}
