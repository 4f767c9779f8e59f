/*
 * Reads the basic tachograph data types, such as names, card numbers, dates, seals and positions,
 * from the context's read position and shows them as nodes of the tree. Fields are read in byte
 * order, because ctx.readPos alone says where the next one starts, so swapping two calls would
 * misread both. Larger types are built from smaller ones: a full card number reads its type byte
 * first and passes it on to choose the layout of the number. Functions with several fields take
 * scratch for them from a FieldScratch. Where the name parameter is commented out, the node texts
 * are fixed.
 */
#include "core/decode_types.h"

#include <optional>
#include <string>

#include "core/decode_primitives.h"

namespace {

// Reads the code-page byte of a text field inside a "codePage" field node;
// kNoCodePage when it could not be read.
int ReadCodePage(const FieldScratch& at, DecodeContext& ctx, const char* label) {
  // Set before the read, so a failed read leaves kNoCodePage and the caller still goes on to
  // decode its characters.
  int codePage = kNoCodePage;
  DecodeField(ctx, "codePage", [&] {
    if (auto v = DecodeInteger(at(), "unsigned char", ctx, label)) codePage = static_cast<int>(*v);
  });
  return codePage;
}

// A null name counts as empty, so the result is then the suffix alone. Callers pass c_str() of the
// temporary, which is valid only until the end of that call's full expression; a callee must not
// keep the pointer.
std::string Joined(const char* name, const char* suffix) { return std::string(NameOr(name, "")) + suffix; }

}  // namespace

// Takes 36 bytes: the code page, then 35 characters. The code page has to be read first because it
// is an argument to the decoding of the text.
void DecodeName(Scratch s, DecodeContext& ctx, const char* name) {
  FieldScratch at(s, ctx);
  const int codePage = ReadCodePage(at, ctx, "codePage");
  DecodeOctetString(at(), 35, ctx, NameOrIfEmpty(name, "Name"), codePage);
}

void DecodeAddress(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "Address");
  const int codePage = ReadCodePage(at, ctx, "codePage");
  DecodeOctetString(at(), 35, ctx, "address", codePage);
}

// Two fields of 4 bytes each. The second is read only when the first succeeded, since after a
// failure its position would be unreliable.
void DecodeCardChipIdentification(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "CardChipIdentification");
  if (DecodeOctetString(at(), 4, ctx, "icSerialNumber"))
    DecodeOctetString(at(), 4, ctx, "icManufacturingReferences");
}

void DecodeCardSlotsStatus(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  DecodeOctetString(s, 1, ctx, "status");
}

void DecodeDailyPresenceCounter(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  NodeScope type(ctx, "DailyPresenceCounter");
  DecodeBcd(s, 2, ctx, "data");
}

// Four bytes of packed decimal digits, two digits to a byte: 20 24 03 15 in hexadecimal is year
// 2024, month 03, day 15.
void DecodeDatef(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "Datef");
  DecodeField(ctx, "year", [&] { DecodeBcd(at(), 2, ctx, "year"); });
  DecodeField(ctx, "month", [&] { DecodeBcd(at(), 1, ctx, "month"); });
  DecodeField(ctx, "day", [&] { DecodeBcd(at(), 1, ctx, "day"); });
}

void DecodeDistance(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  NodeScope type(ctx, "Distance");
  DecodeInteger(s, "int16", ctx, "data");
}

// Takes 14 + 1 + 1 = 16 bytes, the same total as an owner card number. CardNumberOfType relies on
// that sum when it rewinds, so the lengths here can't change alone.
void DecodeDriverCardNumber(Scratch s, DecodeContext& ctx, const char* name) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, NameOr(name, "DriverCardNumber"));
  DecodeField(ctx, "driverIdentification", [&] { DecodeIa5String(at(), 14, ctx, "driverIdentification"); });
  DecodeField(ctx, "cardReplacementIndex", [&] { DecodeIa5String(at(), 1, ctx, "Card Replacement Index"); });
  DecodeField(ctx, "cardRenewalIndex", [&] { DecodeIa5String(at(), 1, ctx, "Card Renewal Index"); });
}

// Takes 13 + 1 + 1 + 1 = 16 bytes. Compared with the driver layout, the identification is one
// character shorter and a consecutive index takes its place.
void DecodeOwnerCardNumber(Scratch s, DecodeContext& ctx, const char* name) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, NameOr(name, "OwnerCardNumber"));
  DecodeIa5String(at(), 13, ctx, "ownerIdentification");
  DecodeIa5String(at(), 1, ctx, "CardConsecutiveIndex");
  DecodeIa5String(at(), 1, ctx, "Card Replacement Index");
  DecodeIa5String(at(), 1, ctx, "Card Renewal Index");
}

namespace {
// EquipmentType values of the cards whose numbers are of each layout: a
// driver card's is a driverIdentification, a workshop, control or company
// card's an ownerIdentification.
constexpr uint32_t kDriverCardType = 1;
constexpr uint32_t kWorkshopCardType = 2;
constexpr uint32_t kCompanyCardType = 4;

// The 16 bytes of a card number read by the layout of the card type; a type
// that names no card of either layout (or none known) shows both readings.
void CardNumberOfType(Scratch s, DecodeContext& ctx, const char* name, std::optional<uint32_t> cardType) {
  NodeScope type(ctx, "CardNumber");
  // An empty optional compares unequal to a value, so an unknown type is neither driver nor owner
  // and gets both readings.
  const bool driver = cardType == kDriverCardType;
  // The range test also admits 3, which has no constant of its own. Types such as 0 or 5 fall
  // outside it and are shown both ways.
  const bool owner = cardType && *cardType >= kWorkshopCardType && *cardType <= kCompanyCardType;
  const int32_t start = ctx.readPos;
  if (!owner) DecodeDriverCardNumber(s, ctx, Joined(name, ": Driver Card").c_str());
  if (driver) return;
  // Goes back for the second reading only when the first consumed the whole number. For example,
  // from position 100 the driver reading ends at 116, is set back to 100, and the owner reading
  // ends at 116 again, so two readings advance the position by just 16 bytes. If the driver
  // reading stopped elsewhere, the position is left there. For an owner type nothing has been read
  // yet, so the test is false and the single reading starts at 100.
  if (ctx.readPos == start + 16) ctx.readPos = start;
  DecodeOwnerCardNumber(s, ctx, Joined(name, ": Owner Card").c_str());
}
}  // namespace

// Used where no card type precedes the number; passing nullopt makes both layouts appear.
void DecodeCardNumber(Scratch s, DecodeContext& ctx, const char* name) {
  CardNumberOfType(s, ctx, name, std::nullopt);
}

// Takes 18 bytes: the card type, the member state and the 16-byte number. The type is kept from
// the first byte to pick the layout of the last 16; if it can't be read it stays empty and both
// layouts are tried. Without a name, the texts start with "Card", as in "Card: Member state".
void DecodeFullCardNumber(Scratch s, DecodeContext& ctx, const char* name) {
  FieldScratch at(s, ctx);
  const char* cardName = NameOr(name, "Card");
  std::optional<uint32_t> cardType;
  DecodeField(ctx, "EquipmentType", [&] {
    if (auto v = DecodeInteger(at(), "unsigned char", ctx, "data")) cardType = static_cast<uint32_t>(*v);
  });
  DecodeInteger(at(), "unsigned char", ctx, Joined(cardName, ": Member state").c_str());
  CardNumberOfType(at(), ctx, cardName, cardType);
}

// The 18 bytes of the full card number and one generation byte after it, 19 in all.
void DecodeFullCardNumberAndGeneration(Scratch s, DecodeContext& ctx, const char* name) {
  FieldScratch at(s, ctx);
  DecodeFullCardNumber(at(), ctx, name);
  DecodeInteger(at(), "unsigned char", ctx, "generation");
}

// Takes 4 + 2 + 1 + 1 = 8 bytes. The month and year are four packed decimal digits, while the type
// is kept as a raw byte.
void DecodeExtendedSerialNumber(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "ExtendedSerialNumber");
  DecodeInteger(at(), "int32", ctx, "serialNumber");
  DecodeBcd(at(), 2, ctx, "monthYear");
  DecodeOctetString(at(), 1, ctx, "type");
  DecodeInteger(at(), "unsigned char", ctx, "manufacturerCode");
}

void DecodeManufacturerSpecificEventFaultData(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "ManufacturerSpecificEventFaultData");
  DecodeInteger(at(), "unsigned char", ctx, "manufacturer");
  DecodeField(ctx, "ManufacturerSpecificErrorCode",
              [&] { DecodeOctetString(at(), 3, ctx, "manufacturerSpecificErrorCode"); });
}

void DecodeMemberStateCertificate(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  NodeScope type(ctx, "MemberStateCertificate");
  DecodeOctetString(s, 194, ctx, "");
}

// Differs from the fixed 194-byte form in that the caller supplies the length, so recordSize alone
// decides how far the read position moves.
void DecodeMemberStateCertificateRecord(Scratch s, DecodeContext& ctx, int32_t recordSize,
                                        const char* /*name*/) {
  NodeScope type(ctx, "MemberStateCertificate");
  DecodeOctetString(s, recordSize, ctx, "Member cert");
}

void DecodeVuCertificate(Scratch s, DecodeContext& ctx, int32_t recordSize, const char* /*name*/) {
  NodeScope type(ctx, "VuCertificate");
  DecodeOctetString(s, recordSize, ctx, "vu cert");
}

void DecodeOdometerShort(Scratch s, DecodeContext& ctx, const char* name) {
  DecodeInteger(s, "int24", ctx, NameOr(name, "Odometer Midnight"));
}

void DecodeSignature(Scratch s, DecodeContext& ctx, const char* name) {
  DecodeOctetString(s, 128, ctx, NameOr(name, "Signature"));
}

// The counterpart of the fixed 128-byte signature for signatures whose length the caller knows
// from elsewhere.
void DecodeSignatureRecord(Scratch s, DecodeContext& ctx, int32_t recordSize, const char* name) {
  DecodeOctetString(s, recordSize, ctx, NameOr(name, "Signature"));
}

void DecodeTyreSize(Scratch s, DecodeContext& ctx, const char* name) {
  NodeScope type(ctx, "TyreSize");
  DecodeIa5String(s, 15, ctx, NameOrIfEmpty(name, "Tyre Size"));
}

void DecodeVehicleIdentificationNumber(Scratch s, DecodeContext& ctx, const char* name) {
  DecodeIa5String(s, 17, ctx, NameOrIfEmpty(name, "VIN"));
}

void DecodeVehicleRegistrationNumber(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VehicleRegistrationNumber");
  const int codePage = ReadCodePage(at, ctx, "codePage");
  DecodeField(ctx, "vehicleRegNumber",
              [&] { DecodeOctetString(at(), 13, ctx, "vehicleRegNumber", codePage); });
}

// Takes 15 bytes: the nation, then the number's code page and 13 characters. The number is nested
// in its own field and type nodes.
void DecodeVehicleRegistrationIdentification(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VehicleRegistrationIdentification");
  DecodeField(ctx, "vehicleRegistrationNation",
              [&] { DecodeInteger(at(), "unsigned char", ctx, "Nation Number"); });
  DecodeField(ctx, "vehicleRegistrationNumber", [&] { DecodeVehicleRegistrationNumber(at(), ctx, nullptr); });
}

// Covers the same 15 bytes as DecodeVehicleRegistrationIdentification but opens no type nodes, so
// the fields appear directly under the caller's node. The characters are also read as an IA5
// string instead of an octet string.
void DecodeVehicleRegistrationIdentificationRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // The nation, then the registration number: its code page and its
  // characters.
  FieldScratch at(s, ctx);
  DecodeField(ctx, "vehicleRegistrationNation",
              [&] { DecodeInteger(at(), "unsigned char", ctx, "Nation Number"); });
  const int codePage = ReadCodePage(at, ctx, "codePage");
  DecodeIa5String(at(), 13, ctx, "vehicleRegNumber", codePage);
}

namespace {
// The seal identifier is 6 bytes in the original data dictionary and 8 in
// the amended one that version 2 units follow.
void ExtendedSealIdentifier(Scratch s, DecodeContext& ctx, int32_t identifierLength) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "ExtendedSealIdentifier");
  DecodeField(ctx, "manufacturerCode", [&] { DecodeOctetString(at(), 2, ctx, "manufacturerCode"); });
  DecodeField(ctx, "sealIdentifier",
              [&] { DecodeOctetString(at(), identifierLength, ctx, "sealIdentifier"); });
}

void SealRecord(Scratch s, DecodeContext& ctx, const char* name, int32_t identifierLength) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, NameOr(name, "SealRecord"));
  DecodeField(ctx, "EquipmentType", [&] { DecodeInteger(at(), "unsigned char", ctx, "data"); });
  ExtendedSealIdentifier(at(), ctx, identifierLength);
}

void SealDataVu(Scratch s, DecodeContext& ctx, const char* name, int32_t identifierLength) {
  FieldScratch at(s, ctx);
  const char* base = NameOrIfEmpty(name, "Seal Record");
  // Equipment type, manufacturer code and identifier: 1 + 2 + 6 = 9 bytes, or 11 with the 8-byte
  // identifier. It must match what SealRecord reads, as the loop below steps by it.
  const int32_t recordLength = 1 + 2 + identifierLength;
  // There is no count in the data; five records are read, labelled 0 to 4 after the base text.
  for (int i = 0; i < 5; ++i) {
    const int32_t start = ctx.readPos;
    SealRecord(at(), ctx, FormatLine("%s %d", base, i).c_str(), identifierLength);
    // Puts the next seal at its fixed offset even if this one was read short, so one bad record
    // doesn't shift the others. With 9-byte records from position 100, the starts are 100, 109,
    // 118, 127 and 136, and the end is 145. The sum is made in 64 bits so that it can't overflow.
    ctx.SeekTo(int64_t{start} + recordLength);
  }
}
}  // namespace

void DecodeExtendedSealIdentifier(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  ExtendedSealIdentifier(s, ctx, 6);
}

void DecodeSealRecord(Scratch s, DecodeContext& ctx, const char* name) { SealRecord(s, ctx, name, 6); }

// Takes 5 × 9 = 45 bytes, the difference between the 167-byte and 212-byte calibration records.
void DecodeSealDataVu(Scratch s, DecodeContext& ctx, const char* name) { SealDataVu(s, ctx, name, 6); }

// The form with 8-byte identifiers, 5 × 11 = 55 bytes.
void DecodeSealDataVu2(Scratch s, DecodeContext& ctx, const char* name) { SealDataVu(s, ctx, name, 8); }

// A start time and then 60 speeds of one byte each, one per second, so a block covers one minute.
void DecodeVuDetailedSpeedBlock(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuDetailedSpeedBlock");
  DecodeField(ctx, "speedBlockBeginDate", [&] { DecodeTimeReal(at(), ctx, "speedBlockBeginDate"); });
  DecodeField(ctx, "speedsPerSecond", [&] { DecodeOctetString(at(), 60, ctx, "speedsPerSecond"); });
}

void DecodeVuDownloadablePeriod(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuDownloadablePeriod");
  DecodeField(ctx, "minDownloadableTime", [&] { DecodeTimeReal(at(), ctx, "minDownloadableTime"); });
  DecodeField(ctx, "maxDownloadableTime", [&] { DecodeTimeReal(at(), ctx, "maxDownloadableTime"); });
}

void DecodeVuOverSpeedingControlData(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuOverSpeedingControlData");
  DecodeField(ctx, "lastOverspeedControlTime",
              [&] { DecodeTimeReal(at(), ctx, "lastOverspeedControlTime"); });
  DecodeField(ctx, "firstOverspeedSince", [&] { DecodeTimeReal(at(), ctx, "firstOverspeedSince"); });
  DecodeField(ctx, "numberOfOverspeedSince", [&] { DecodeInteger(at(), "unsigned char", ctx, ""); });
}

void DecodeVuDownloadInterfaceVersion(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  // The new node isn't made current, so the two bytes that follow are decoded under the caller's
  // node and not beneath this one.
  InsertTreeNode(ctx, "VuDownloadInterfaceVersion");
  DecodeInteger(at(), "unsigned char", ctx, "generation");
  DecodeInteger(at(), "unsigned char", ctx, "version");
}

// Adds no node for the pair; latitude and longitude go straight under whatever node is current,
// which lets both GNSS records embed them.
void DecodeGeoCoordinates(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  DecodeField(ctx, "latitude", [&] { DecodeCoordinate(at(), ctx); });
  DecodeField(ctx, "longitude", [&] { DecodeCoordinate(at(), ctx); });
}

void DecodeGNSSPlaceRecord(Scratch s, DecodeContext& ctx, const char* name) {
  FieldScratch at(s, ctx);
  // Has to be opened before ctx.current moves to the named node on the next line. With a null or
  // empty name no node is added and the fields go under the caller's node.
  CurrentNodeScope entry(ctx);
  if (name && *name) ctx.current = InsertTreeNode(ctx, name);
  InsertTreeNode(ctx, "timeStamp");
  DecodeTimeReal(at(), ctx, "timeStamp");
  // The coordinates are decoded inside this field too, so they appear under the accuracy node.
  DecodeField(ctx, "gnssAccuracy", [&] {
    DecodeInteger(at(), "unsigned char", ctx, "Accuracy");
    DecodeGeoCoordinates(at(), ctx, nullptr);
  });
}

void DecodeGNSSPlaceAuthRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "GNSSPlaceAuthRecord");
  // Unlike DecodeGNSSPlaceRecord, every step here is tried only while ctx.ok holds, so once it is
  // cleared the remaining fields are skipped and add no nodes.
  if (ctx.ok) DecodeTimeReal(at(), ctx, "entryTime");
  if (ctx.ok) DecodeInteger(at(), "unsigned char", ctx, "Accuracy");
  if (ctx.ok) DecodeGeoCoordinates(at(), ctx, nullptr);
  if (ctx.ok) DecodeInteger(at(), "unsigned char", ctx, "status");
}
