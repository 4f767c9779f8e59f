/*
 * Turns the binary records of tachograph cards and vehicle units into tree nodes by calling field
 * readers in layout order, so the order of the statements is the byte layout. Generations of one
 * record share a body in an unnamed namespace, steered by a flag, a version number or an array of
 * names. Two list drivers sit above the records: one for lists led by a count, one for arrays led
 * by a header, both fed by constant descriptions. The context carries read position, current node
 * and failure state through all of them. The closing table finds a decoder by name and generation.
 */
#include "core/decode_records.h"

#include <algorithm>
#include <string>

#include "core/bytes.h"
#include "core/daily_activity.h"
#include "core/decode_types.h"

namespace {

// ---- field helpers -------------------------------------------------------------

void Int8(const FieldScratch& at, DecodeContext& ctx, const char* label) {
  // The type name string picks the width, here one byte. The returned value is dropped; code that
  // needs the number calls DecodeInteger itself.
  DecodeInteger(at(), "unsigned char", ctx, label);
}
void Int16(const FieldScratch& at, DecodeContext& ctx, const char* label) {
  // Two bytes, high byte first: 01 02 reads as 258.
  DecodeInteger(at(), "int16", ctx, label);
}
void Int24(const FieldScratch& at, DecodeContext& ctx, const char* label) {
  // Three bytes, used here for odometer values. The largest value shown as a number is 16777214,
  // since all ones is shown as not set.
  DecodeInteger(at(), "int24", ctx, label);
}

// "field" > TIME labelled with the field's name.
void TimeField(const FieldScratch& at, DecodeContext& ctx, const char* field, const char* label = nullptr) {
  // Most callers let the field name serve as the label of the value line as well. The lambda may
  // capture by reference because DecodeField runs it before returning.
  DecodeField(ctx, field, [&] { DecodeTimeReal(at(), ctx, label ? label : field); });
}
// "field" > "inner" > OCT(1) "data": the coded one-byte types.
void CodeField(const FieldScratch& at, DecodeContext& ctx, const char* field, const char* inner) {
  // Two nested nodes, the field and its type, hold one raw byte. It goes through the octet reader,
  // so the code appears in hex and not as a decimal number.
  DecodeField(ctx, field, [&] { DecodeField(ctx, inner, [&] { DecodeOctetString(at(), 1, ctx, "data"); }); });
}
void SimilarEventsField(const FieldScratch& at, DecodeContext& ctx) {
  // A one-byte counter, so it tops out at 255, under a field node and a type node.
  DecodeField(ctx, "similarEventsNumber",
              [&] { DecodeField(ctx, "SimilarEventsNumber", [&] { Int8(at, ctx, "data"); }); });
}
// "field" > FullCardNumber named cardName, with the generation when asked.
void CardField(const FieldScratch& at, DecodeContext& ctx, const char* field, const char* cardName,
               bool withGeneration) {
  // The flag decides how many bytes are consumed: 18 without the generation, 19 with it. A wrong
  // flag shifts every later field of the record by one byte.
  DecodeField(ctx, field, [&] {
    if (withGeneration)
      DecodeFullCardNumberAndGeneration(at(), ctx, cardName);
    else
      DecodeFullCardNumber(at(), ctx, cardName);
  });
}
void VehicleRegistrationField(const FieldScratch& at, DecodeContext& ctx, const char* field) {
  // Consumes 15 bytes according to the decoder table. The null name leaves the choice of node text
  // to the called decoder.
  DecodeField(ctx, field, [&] { DecodeVehicleRegistrationIdentification(at(), ctx, nullptr); });
}

// Realigns a first-generation list's record on the last array header's
// record size, when one was read.
void RealignOnLastRecordSize(DecodeContext& ctx, int32_t start) {
  // With a record size of 83 and a start of 100, the next record is read from 183 even if this one
  // stopped at 180 or ran to 185. A size of 0 means no header was read or the last one failed, and
  // then the position is left where the fields ended. The sum is widened to 64 bits so that it
  // cannot overflow.
  if (ctx.lastRecordSize > 0 && ctx.readPos != start + ctx.lastRecordSize)
    ctx.SeekTo(int64_t{start} + ctx.lastRecordSize);
}

// ---- shared record bodies ------------------------------------------------------

void PlaceRecordFields(const FieldScratch& at, DecodeContext& ctx) {
  // The ten bytes common to all place records: time 4, entry type 1, country 1, region 1, odometer
  // 3. Callers append the satellite position, if the variant has one, straight after this, so the
  // odometer must stay last.
  DecodeTimeReal(at(), ctx, "entryTime");
  DecodeField(ctx, "EntryTypeDailyWorkPeriod", [&] { Int8(at, ctx, "data"); });
  Int8(at, ctx, "dailyWorkPeriodCountry");
  DecodeOctetString(at(), 1, ctx, "RegionNumeric");
  Int24(at, ctx, "vehicleOdometerValue");
}

void CardVehicleRecordFields(const FieldScratch& at, DecodeContext& ctx) {
  // Fills 31 bytes: two odometers of 3, two times of 4, a registration of 15 and a counter of 2.
  // The second generation appends its own field after these.
  DecodeField(ctx, "vehicleOdometerBegin", [&] { Int24(at, ctx, ""); });
  DecodeField(ctx, "vehicleOdometerEnd", [&] { Int24(at, ctx, ""); });
  TimeField(at, ctx, "vehicleFirstUse");
  TimeField(at, ctx, "vehicleLastUse");
  VehicleRegistrationField(at, ctx, "vehicleRegistration");
  // Two packed-decimal bytes give four digits: 12 34 in hex is shown as 1 2 3 4.
  DecodeField(ctx, "vuDataBlockCounter", [&] { DecodeBcd(at(), 2, ctx, "VuDataBlockCounter"); });
}

void VuCardIWFields(const FieldScratch& at, DecodeContext& ctx, bool second) {
  // Surname and first name are two separate 36-byte names under one node, 72 bytes before the card
  // number starts.
  DecodeField(ctx, "cardHolderName", [&] {
    DecodeName(at(), ctx, "Holder Surname");
    DecodeName(at(), ctx, "Holder Firstname");
  });
  // The first of two places where the generations differ: the card number takes 18 bytes, or 19
  // with its generation byte.
  if (second)
    CardField(at, ctx, "fullCardNumberAndGeneration", "Driver Card", true);
  else
    CardField(at, ctx, "fullCardNumber", "fullCardNumber", false);
  TimeField(at, ctx, "cardExpiryDate");
  TimeField(at, ctx, "cardInsertionTime");
  DecodeField(ctx, "vehicleOdometerValueAtInsertion", [&] { Int24(at, ctx, ""); });
  DecodeField(ctx, "cardSlotNumber", [&] { Int8(at, ctx, "slot"); });
  TimeField(at, ctx, "cardWithdrawalTime");
  DecodeField(ctx, "vehicleOdometerValueAtWithdrawal", [&] { Int24(at, ctx, ""); });
  // The second difference: 19 bytes or 20. Together with the card number this makes the whole
  // record 129 bytes in the first generation and 131 in the second, the sizes the list
  // descriptions and the table use.
  DecodeField(ctx, "previousVehicleInfo", [&] {
    if (second)
      DecodePreviousVehicleInfo2(at(), ctx, nullptr);
    else
      DecodePreviousVehicleInfo(at(), ctx, nullptr);
  });
  DecodeField(ctx, "manualInputFlag", [&] { Int8(at, ctx, "Manual Input flag"); });
}

void PreviousVehicleInfoFields(Scratch s, DecodeContext& ctx, bool second) {
  // A registration of 15 bytes and a time of 4 make 19; the second generation's trailing byte
  // makes 20. Both variants show the same node text, so the tree tells them apart by the
  // generation field alone.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "PreviousVehicleInfo");
  VehicleRegistrationField(at, ctx, "vehicleRegistrationIdentification");
  TimeField(at, ctx, "cardWithdrawalTime");
  if (second) DecodeField(ctx, "generation", [&] { Int8(at, ctx, "generation"); });
}

// The four card numbers of the vehicle unit's event and fault records; the
// second generation names them and adds each card's generation.
void EventFaultCardFields(const FieldScratch& at, DecodeContext& ctx, const char* const names[4]) {
  // Fixed order of the four numbers: both slots at the beginning, then both slots at the end. The
  // names passed in must follow the same order. The power supply interruption record orders its
  // cards differently and does not use this helper.
  static const char* const kFields[4] = {"cardNumberDriverSlotBegin", "cardNumberCodriverSlotBegin",
                                         "cardNumberDriverSlotEnd", "cardNumberCodriverSlotEnd"};
  // A null array means first generation: empty names and 4 x 18 = 72 bytes. With names, each
  // number carries its generation byte, giving 4 x 19 = 76 bytes.
  for (int i = 0; i < 4; ++i) CardField(at, ctx, kFields[i], names ? names[i] : "", names != nullptr);
}

void VuEventRecordFields(Scratch s, DecodeContext& ctx, const char* const names[4]) {
  // Two code bytes, two times, four cards and a counter: 1 + 1 + 4 + 4 + 72 + 1 = 83 bytes in the
  // first generation. The second has 76 bytes of cards and 4 of manufacturer data, 91 in all.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuEventRecord");
  CodeField(at, ctx, "eventType", "EventFaultType");
  CodeField(at, ctx, "eventRecordPurpose", "EventFaultRecordPurpose");
  TimeField(at, ctx, "eventBeginTime");
  TimeField(at, ctx, "eventEndTime");
  EventFaultCardFields(at, ctx, names);
  SimilarEventsField(at, ctx);
  // The names array doubles as the generation switch here too, so passing names to a
  // first-generation record would make it read 8 bytes too many: 4 generation bytes and these 4.
  if (names)
    DecodeField(ctx, "manufacturerSpecificEventFaultData",
                [&] { DecodeManufacturerSpecificEventFaultData(at(), ctx, nullptr); });
}

void VuFaultRecordFields(Scratch s, DecodeContext& ctx, const char* const names[4]) {
  // Laid out like the event record but without the similar-events counter, hence one byte shorter
  // in either generation: 82 and 90. DecodeHandArray insists on that 90 for the second
  // generation's fault array.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuFaultRecord");
  CodeField(at, ctx, "faultType", "EventFaultType");
  CodeField(at, ctx, "faultRecordPurpose", "EventFaultRecordPurpose");
  TimeField(at, ctx, "faultBeginTime");
  TimeField(at, ctx, "faultEndTime");
  EventFaultCardFields(at, ctx, names);
  if (names)
    DecodeField(ctx, "manufacturerSpecificEventFaultData",
                [&] { DecodeManufacturerSpecificEventFaultData(at(), ctx, nullptr); });
}

void VuOverSpeedingFields(Scratch s, DecodeContext& ctx, bool second) {
  // Ten bytes of codes and times, two speeds, one card number and the counter: 31 bytes, or 32
  // with the card's generation. Only the driver slot at the beginning is recorded, so
  // EventFaultCardFields does not fit.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuOverSpeedingEventRecord");
  CodeField(at, ctx, "eventType", "EventFaultType");
  CodeField(at, ctx, "eventRecordPurpose", "EventFaultRecordPurpose");
  TimeField(at, ctx, "eventBeginTime");
  TimeField(at, ctx, "eventEndTime");
  // Both speeds are single bytes, which caps them at 255. Their value lines have an empty label
  // because the field node already names them.
  DecodeField(ctx, "maxSpeedValue", [&] { Int8(at, ctx, ""); });
  DecodeField(ctx, "averageSpeedValue", [&] { Int8(at, ctx, ""); });
  CardField(at, ctx, "cardNumberDriverSlotBegin", second ? "Driver Card Begin" : "", second);
  SimilarEventsField(at, ctx);
}

void VuTimeAdjustmentFields(Scratch s, DecodeContext& ctx, bool second) {
  // Two times, a name and an address of 36 each and a card number: 4 + 4 + 36 + 36 + 18 = 98
  // bytes, 99 when the card carries its generation.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuTimeAdjustmentRecord");
  TimeField(at, ctx, "oldTimeValue");
  TimeField(at, ctx, "newTimeValue");
  DecodeField(ctx, "workshopName", [&] { DecodeName(at(), ctx, nullptr); });
  DecodeField(ctx, "workshopAddress", [&] { DecodeAddress(at(), ctx, nullptr); });
  CardField(at, ctx, "workshopCardNumber", second ? "Workshop Card" : "", second);
}

void VuCompanyLocksFields(Scratch s, DecodeContext& ctx, bool second) {
  // Has the same sizes as the time adjustment record, 98 and 99 bytes, so a mix-up of the two
  // decoders would not show up as a misalignment, just as fields under the wrong names.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuCompanyLocksRecord");
  TimeField(at, ctx, "lockInTime");
  TimeField(at, ctx, "lockOutTime");
  DecodeField(ctx, "companyName", [&] { DecodeName(at(), ctx, "Company Name"); });
  DecodeField(ctx, "companyAddress", [&] { DecodeAddress(at(), ctx, nullptr); });
  CardField(at, ctx, "companyCardNumber", second ? "Company Card" : "", second);
}

void VuControlActivityFields(Scratch s, DecodeContext& ctx, bool second) {
  // One code byte, three times and a card number: 1 + 12 + 18 = 31 bytes, 32 in the second
  // generation. The card sits between the control time and the download period, so its length
  // moves the last two times.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuControlActivityRecord");
  CodeField(at, ctx, "controlType", "ControlType");
  TimeField(at, ctx, "controlTime");
  // The generation changes the field node's name as well as the length read.
  if (second)
    CardField(at, ctx, "controlCardNumberAndGeneration", "Control Card", true);
  else
    CardField(at, ctx, "controlCardNumber", "", false);
  TimeField(at, ctx, "downloadPeriodBeginTime");
  TimeField(at, ctx, "downloadPeriodEndTime");
}

// version: 1 first generation, 2 second, 3 second version 2.
void VuCalibrationFields(Scratch s, DecodeContext& ctx, int version) {
  // All versions share the fields up to nextCalibrationDate, 167 bytes in total, which is the
  // complete first-generation record. Whatever a later version adds must come after them.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuCalibrationRecord");
  DecodeField(ctx, "calibrationPurpose", [&] { DecodeOctetString(at(), 1, ctx, "CalibrationPurpose"); });
  DecodeField(ctx, "workshopName", [&] { DecodeName(at(), ctx, "Workshop Name"); });
  DecodeField(ctx, "workshopAddress", [&] { DecodeAddress(at(), ctx, nullptr); });
  // Even for the later versions the generation flag stays false: the workshop card takes 18 bytes
  // in every version, and just the name shown changes.
  CardField(at, ctx, "workshopCardNumber", version > 1 ? "card no" : "", false);
  TimeField(at, ctx, "workshopCardExpiryDate");
  DecodeField(ctx, "vehicleIdentificationNumber",
              [&] { DecodeVehicleIdentificationNumber(at(), ctx, nullptr); });
  VehicleRegistrationField(at, ctx, "vehicleRegistrationIdentification");
  // This and the next two values are two bytes each; the other two sit one node deeper, under
  // their type's name.
  DecodeField(ctx, "wVehicleCharacteristicConstant",
              [&] { Int16(at, ctx, "W_VehicleCharacteristicConstant"); });
  DecodeField(ctx, "kConstantOfRecordingEquipment",
              [&] { DecodeField(ctx, "K_ConstantOfRecordingEquipment", [&] { Int16(at, ctx, "data"); }); });
  DecodeField(ctx, "lTyreCircumference",
              [&] { DecodeField(ctx, "L_TyreCircumference", [&] { Int16(at, ctx, "data"); }); });
  DecodeField(ctx, "tyreSize", [&] { DecodeTyreSize(at(), ctx, nullptr); });
  DecodeField(ctx, "authorisedSpeed", [&] { Int8(at, ctx, "SpeedAuthorised"); });
  DecodeField(ctx, "oldOdometerValue", [&] { Int24(at, ctx, ""); });
  DecodeField(ctx, "newOdometerValue", [&] { Int24(at, ctx, ""); });
  TimeField(at, ctx, "oldTimeValue");
  TimeField(at, ctx, "newTimeValue");
  TimeField(at, ctx, "nextCalibrationDate");
  // The seal data adds 45 bytes, making 167 + 45 = 212. The test is for exactly 2, because version
  // 3 has its seals further on and in a different layout.
  if (version == 2) DecodeField(ctx, "sealDataVu", [&] { DecodeSealDataVu(at(), ctx, nullptr); });
  if (version != 3) return;
  // Version 2: the paired and coupled equipment at the end of the
  // calibration, the seals, the load type and where it was done.
  DecodeField(ctx, "sensorSerialNumber", [&] { DecodeExtendedSerialNumber(at(), ctx, nullptr); });
  // Three serial numbers of 8 bytes follow one another here, 24 bytes in all. Swapping two of them
  // would keep the record aligned but attach the numbers to the wrong equipment.
  DecodeField(ctx, "sensorGNSSSerialNumber", [&] { DecodeExtendedSerialNumber(at(), ctx, nullptr); });
  DecodeField(ctx, "rcmSerialNumber", [&] { DecodeExtendedSerialNumber(at(), ctx, nullptr); });
  // Uses the version 2 seal decoder, not the one for the 45-byte block. With 167 shared bytes, 24
  // of serial numbers and 6 after the seals, the table's 252 bytes leave 55 for this block.
  DecodeField(ctx, "sealDataVu", [&] { DecodeSealDataVu2(at(), ctx, nullptr); });
  DecodeField(ctx, "byDefaultLoadType", [&] { Int8(at, ctx, "LoadType"); });
  DecodeField(ctx, "calibrationCountry", [&] { Int8(at, ctx, "NationNumeric"); });
  TimeField(at, ctx, "calibrationCountryTimestamp");
}

// version: 1 first generation, 2 second, 3 second version 2.
void VuIdentificationFields(Scratch s, DecodeContext& ctx, int version) {
  // The first generation adds up to 36 + 36 + 16 + 8 + 8 + 4 + 8 = 116 bytes: name, address, part
  // number, serial number, software, date and approval number.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuIdentification");
  DecodeName(at(), ctx, "VuManufacturerName");
  DecodeAddress(at(), ctx, nullptr);
  DecodeIa5String(at(), 16, ctx, "vuPartNumber");
  DecodeField(ctx, "VuSerialNumber", [&] { DecodeExtendedSerialNumber(at(), ctx, nullptr); });
  DecodeVuSoftwareIdentification(at(), ctx, nullptr);
  DecodeTimeReal(at(), ctx, "VuManufacturingDate");
  // The approval number doubles from 8 to 16 characters after the first generation. That change
  // comes in the middle of the later records, so the version must be right before the fields
  // behind it can be.
  DecodeIa5String(at(), version == 1 ? 8 : 16, ctx, "vuApprovalNumber");
  // The later versions go on with two bytes, 126 in total, and version 3 with 12 characters more,
  // 138 in total.
  if (version == 1) return;
  Int8(at, ctx, "vuGeneration");
  Int8(at, ctx, "VuAbility");
  if (version == 3) DecodeIa5String(at(), 12, ctx, "vuDigitalMapVersion");
}

void SensorPairedFields(Scratch s, DecodeContext& ctx, int approvalLength) {
  // Serial number 8, approval number 8 or 16, date 4: 20 or 28 bytes. The approval length is the
  // one thing that separates the generations, so callers pass it instead of a flag.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "SensorPaired");
  DecodeField(ctx, "SensorSerialNumber", [&] { DecodeExtendedSerialNumber(at(), ctx, nullptr); });
  DecodeIa5String(at(), approvalLength, ctx, "SensorApprovalNumber");
  DecodeField(ctx, "SensorPairingDate", [&] { DecodeTimeReal(at(), ctx, "data"); });
}

void VuGNSSADFields(Scratch s, DecodeContext& ctx, bool authenticated) {
  // Time 4, two cards of 19, a position and an odometer of 3. The plain position has 11 bytes and
  // the authenticated one 12, which gives 56 or 57.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuGNSSADRecord");
  DecodeTimeReal(at(), ctx, "timeStamp");
  DecodeFullCardNumberAndGeneration(at(), ctx, "cardNumberAndGenDriverSlot");
  DecodeFullCardNumberAndGeneration(at(), ctx, "cardNumberAndGenCodriverSlot");
  if (authenticated)
    DecodeGNSSPlaceAuthRecord(at(), ctx, nullptr);
  else
    DecodeGNSSPlaceRecord(at(), ctx, nullptr);
  // The odometer closes the record. It has no field node and an empty label, so its line shows a
  // bare number.
  Int24(at, ctx, "");
}

void VuPlaceDailyWorkPeriodFields(Scratch s, DecodeContext& ctx, bool authenticated) {
  // A 19-byte card number and a place record of 21 or 22 bytes make 40 or 41. The node text
  // carries the variant, so the two can be told apart in the tree.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, authenticated ? "VuPlaceDailyWorkPeriodRecord(G2.2)" : "VuPlaceDailyWorkPeriodRecord");
  CardField(at, ctx, "fullCardNumberAndGeneration", "Driver Card", true);
  // The authenticated decoder adds a PlaceAuthRecord node of its own, whereas DecodePlaceRecord2
  // adds none for a null name and puts its fields directly under placeRecord.
  DecodeField(ctx, "placeRecord", [&] {
    if (authenticated)
      DecodePlaceAuthRecord(at(), ctx, nullptr);
    else
      DecodePlaceRecord2(at(), ctx, nullptr);
  });
}

}  // namespace

// ---- card records ----------------------------------------------------------------

void DecodeCardEventRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // The name is ignored, as in most decoders here: the parameter exists to match the RecordDecoder
  // signature, and the node text is fixed. The fields take 1 + 4 + 4 + 15 = 24 bytes.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "CardEventRecord");
  CodeField(at, ctx, "eventType", "EventFaultType");
  TimeField(at, ctx, "eventBeginTime", "eventBeginTime");
  TimeField(at, ctx, "eventEndTime", "eventEndTime");
  VehicleRegistrationField(at, ctx, "eventVehicleRegistration");
}

void DecodeCardFaultRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // Mirrors the card event record byte for byte, 24 bytes; the field names are what differs.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "CardFaultRecord");
  CodeField(at, ctx, "faultType", "EventFaultType");
  TimeField(at, ctx, "faultBeginTime");
  TimeField(at, ctx, "faultEndTime");
  VehicleRegistrationField(at, ctx, "faultVehicleRegistration");
}

void DecodeCardVehicleRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "CardVehicleRecord");
  CardVehicleRecordFields(at, ctx);
}

void DecodeCardVehicleRecord2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // The 31 shared bytes plus a 17-character vehicle identification number make 48. The node text
  // equals the first generation's.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "CardVehicleRecord");
  CardVehicleRecordFields(at, ctx);
  DecodeField(ctx, "vehicleIdentificationNumber",
              [&] { DecodeVehicleIdentificationNumber(at(), ctx, nullptr); });
}

void DecodeCardVehicleUnitRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // Time 4, manufacturer 1, device 1 and software version 4: ten bytes.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "CardVehicleUnitRecord");
  TimeField(at, ctx, "timeStamp");
  DecodeField(ctx, "manufacturerCode", [&] { Int8(at, ctx, "manufacturer"); });
  DecodeField(ctx, "deviceID", [&] { Int8(at, ctx, "deviceID"); });
  DecodeField(ctx, "vuSoftwareVersion", [&] { DecodeIa5String(at(), 4, ctx, "Software Version"); });
}

void DecodePlaceRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // The first-generation place is the shared ten bytes with no position behind them.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "PlaceRecord");
  PlaceRecordFields(at, ctx);
}

void DecodePlaceRecord2(Scratch s, DecodeContext& ctx, const char* name) {
  FieldScratch at(s, ctx);
  // Restores the current node on return, whether or not a node is inserted. It is needed because
  // the next line may move ctx.current, which NodeScope cannot do conditionally.
  CurrentNodeScope entry(ctx);
  if (name && *name) ctx.current = InsertTreeNode(ctx, name);
  PlaceRecordFields(at, ctx);
  // Eleven more bytes, for 21 in total. The position gets an explicit name, since the place itself
  // may have no node to set it off.
  DecodeGNSSPlaceRecord(at(), ctx, "entryGNSSPlaceRecord");
}

void DecodePlaceAuthRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "PlaceAuthRecord");
  PlaceRecordFields(at, ctx);
  // The authenticated position has 12 bytes, one more than the plain one, so this record takes 22.
  DecodeGNSSPlaceAuthRecord(at(), ctx, nullptr);
}

void DecodeSpecificConditionRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // Time 4 and type 1. DecodeHandArray refuses an array of these whose header gives a size other
  // than 5.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "SpecificConditionRecord");
  DecodeTimeReal(at(), ctx, "entryTime");
  Int8(at, ctx, "SpecificConditionType");
}

void DecodeGNSSAccumulatedDrivingRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // Time 4, position 11 and odometer 3: 18 bytes.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "GNSSAccumulatedDrivingRecord");
  TimeField(at, ctx, "timeStamp");
  DecodeField(ctx, "gnssPlaceRecord", [&] { DecodeGNSSPlaceRecord(at(), ctx, nullptr); });
  DecodeField(ctx, "vehicleOdometerValue", [&] { Int24(at, ctx, ""); });
}

// ---- vehicle-unit records ----------------------------------------------------------

void DecodeVuCardIWRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuCardIWRecord");
  VuCardIWFields(at, ctx, false);
}

void DecodeVuCardIWData2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuCardIWData2");
  VuCardIWFields(at, ctx, true);
}

void DecodePreviousVehicleInfo(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  PreviousVehicleInfoFields(s, ctx, false);
}
void DecodePreviousVehicleInfo2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  PreviousVehicleInfoFields(s, ctx, true);
}

namespace {
// Where a vehicle unit's list of activity changes goes back in time within a
// slot's run: the activity lists read no further of that run, and the tree
// says so before the first change they leave out.
class VuActivityRunMarker {
 public:
  void Before(DecodeContext& ctx) {
    // Looks at the coming change without moving the read position. With fewer than two bytes left
    // it does nothing and leaves the failure to the reader that follows.
    if (!ctx.Has(2)) return;
    const uint32_t w = ReadBigEndian16(ctx.Here());
    // The top bit is the slot: 0 for the first, 1 for the second. It serves as an index here and
    // is shown plus one below.
    const std::size_t slot = (w >> 15) & 1;
    // Take stands first so that the run is fed every change, including those after a slot has been
    // reported. Testing m_told first would hide the later changes of that slot from it.
    if (m_run.Take(w) || m_told[slot]) return;
    m_told[slot] = true;
    // Reached at most once per slot and marker, so a list adds no more than 2 to the context's
    // count however many changes follow the break.
    ++ctx.damagedActivityRuns;
    DecodeValueLine(
        ctx, "Error",
        FormatLine("Error: the changes of slot %u run back in time (or past 24:00) here: from this "
                   "change on they are not read",
                   static_cast<unsigned>(slot + 1)));
  }

 private:
  // Holds the progress of one list, so each list needs a fresh marker; a reused one would compare
  // a new day with the end of the previous one.
  ActivityChangeRun m_run{true};
  // Remembers, by slot, that the error line was shown.
  bool m_told[2] = {false, false};
};
}  // namespace

void DecodeVuActivityDailyData(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuActivityDailyData");
  // Stays 0 when the count cannot be read, and the list below is then left empty.
  uint32_t count = 0;
  DecodeField(ctx, "noOfActivityChanges", [&] {
    if (auto v = DecodeInteger(at(), "int16", ctx, "noOfActivityChanges")) count = *v;
  });
  DecodeField(ctx, "activityChangeInfos", [&] {
    // The activityChangeInfos node is there even for an empty list. A count of 31999 is still
    // read, one of 32000 reads nothing.
    if (count == 0 || count >= 32000) return;
    // The changes go to scratch of their own, two bytes each, because the caller's scratch is not
    // sized for a list whose length comes from the data.
    Scratch changes = ctx.AllocRecordScratch(count, 2);
    VuActivityRunMarker marker;
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t start = ctx.readPos;
      // Must come before the read: it inspects the bytes at the read position, and its error line
      // has to stand above the first change left out.
      marker.Before(ctx);
      // Stops at the first change that cannot be read, so a count larger than the data does not
      // produce a row of failures.
      if (!DecodeActivityChangeInfo(changes.At(std::size_t{i} * 2), ctx)) break;
      RealignOnLastRecordSize(ctx, start);
    }
  });
}

void DecodeVuPlaceDailyWorkPeriodRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // An 18-byte card number and the ten-byte place: 28 bytes.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuPlaceDailyWorkPeriodRecord");
  CardField(at, ctx, "fullCardNumber", "", false);
  DecodeField(ctx, "placeRecord", [&] { DecodePlaceRecord(at(), ctx, nullptr); });
}
void DecodeVuPlaceDailyWorkPeriodRecord2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuPlaceDailyWorkPeriodFields(s, ctx, false);
}
void DecodeVuPlaceDailyWorkPeriodRecord3(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuPlaceDailyWorkPeriodFields(s, ctx, true);
}

void DecodeVuEventRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuEventRecordFields(s, ctx, nullptr);
}
void DecodeVuEventRecord2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // Passing names at all is what selects the second-generation layout in the shared body.
  static const char* const kNames[4] = {"Driver Begin", "Co-Driver begin", "Driver End", "Co-Driver End"};
  VuEventRecordFields(s, ctx, kNames);
}
void DecodeVuFaultRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuFaultRecordFields(s, ctx, nullptr);
}
void DecodeVuFaultRecord2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  static const char* const kNames[4] = {"Driver Begin", "Co-Driver Begin", "Driver End", "Co-Driver End"};
  VuFaultRecordFields(s, ctx, kNames);
}
void DecodeVuOverSpeedingEventRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuOverSpeedingFields(s, ctx, false);
}
void DecodeVuOverSpeedingEventRecord2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuOverSpeedingFields(s, ctx, true);
}
void DecodeVuTimeAdjustmentRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuTimeAdjustmentFields(s, ctx, false);
}
void DecodeVuTimeAdjustmentRecord2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuTimeAdjustmentFields(s, ctx, true);
}
void DecodeVuCompanyLocksRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuCompanyLocksFields(s, ctx, false);
}
void DecodeVuCompanyLocksRecord2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuCompanyLocksFields(s, ctx, true);
}
void DecodeVuControlActivityRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuControlActivityFields(s, ctx, false);
}
void DecodeVuControlActivityRecord2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuControlActivityFields(s, ctx, true);
}

void DecodeVuDownloadActivityData(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // Time 4, card 18 and name 36: 58 bytes. The second generation's card makes it 59.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuDownloadActivityData");
  TimeField(at, ctx, "downloadingTime");
  CardField(at, ctx, "fullCardNumber", "", false);
  DecodeField(ctx, "companyOrWorkshopName", [&] { DecodeName(at(), ctx, "Co. or Workshop"); });
}

void DecodeVuDownloadActivityData2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuDownloadActivityData2");
  TimeField(at, ctx, "downloadingTime");
  CardField(at, ctx, "fullCardNumberAndGeneration", "Driver Card", true);
  DecodeField(ctx, "companyOrWorkshopName", [&] { DecodeName(at(), ctx, "Co. or Workshop"); });
}

void DecodeVuCalibrationRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuCalibrationFields(s, ctx, 1);
}
void DecodeVuCalibrationRecord2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuCalibrationFields(s, ctx, 2);
}
void DecodeVuCalibrationRecord3(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuCalibrationFields(s, ctx, 3);
}

void DecodeVuIdentification(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuIdentificationFields(s, ctx, 1);
}
void DecodeVuIdentification2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuIdentificationFields(s, ctx, 2);
}
void DecodeVuIdentification3(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuIdentificationFields(s, ctx, 3);
}

void DecodeVuSoftwareIdentification(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // Four characters and a four-byte time. The identification record embeds these 8 bytes between
  // the serial number and the manufacturing date.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuSoftwareIdentification");
  DecodeField(ctx, "vuSoftwareVersion", [&] { DecodeIa5String(at(), 4, ctx, "Software Version"); });
  DecodeField(ctx, "vuSoftInstallationDate", [&] { DecodeTimeReal(at(), ctx, "VuSoftInstallationDate"); });
}

void DecodeSensorPaired(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  SensorPairedFields(s, ctx, 8);
}
void DecodeSensorPaired2(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  SensorPairedFields(s, ctx, 16);
}

void DecodeSensorExternalGNSSCoupled(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  // Serial number 8, approval number 16 and date 4: 28 bytes, the same layout as the second
  // generation's paired sensor, with different field nodes.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "SensorPaired");
  DecodeField(ctx, "sensorGNSSSerialNumber", [&] {
    DecodeField(ctx, "SensorGNSSSerialNumber", [&] { DecodeExtendedSerialNumber(at(), ctx, nullptr); });
  });
  DecodeField(ctx, "sensorExternalGNSSApprovalNumber",
              [&] { DecodeIa5String(at(), 16, ctx, "SensorExternalGNSSApprovalNumber"); });
  DecodeField(ctx, "sensorGNSSCouplingDate", [&] {
    DecodeField(ctx, "SensorGNSSCouplingDate", [&] { DecodeTimeReal(at(), ctx, "data"); });
  });
}

void DecodeVuCardRecord(Scratch s, DecodeContext& ctx, const char* name) {
  FieldScratch at(s, ctx);
  // One of the few decoders that use the caller's name. NameOr replaces just a null, so an empty
  // name gives a node with empty text.
  NodeScope type(ctx, NameOr(name, "vuCard Record"));
  DecodeFullCardNumberAndGeneration(at(), ctx, "Card and Generation");
  DecodeExtendedSerialNumber(at(), ctx, nullptr);
  // Two bytes shown raw; the record is 19 + 8 + 2 + 16 = 45 bytes long.
  DecodeOctetString(at(), 2, ctx, "struct ver");
  DecodeCardNumber(at(), ctx, "Card Number");
}

void DecodeVuITSConsentRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuITSConsentRecord");
  // The 19-byte card number and one consent byte make 20.
  CardField(at, ctx, "cardNumberAndGeneration", "", true);
  DecodeField(ctx, "consent", [&] { Int8(at, ctx, "consent"); });
}

void DecodeVuPowerSupplyInterruptionRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, "VuPowerSupplyInterruptionRecord");
  CodeField(at, ctx, "eventType", "EventFaultType");
  // Unlike the event records, which go through CodeField, the purpose has one node level and its
  // value line carries the field name.
  DecodeField(ctx, "eventRecordPurpose", [&] { DecodeOctetString(at(), 1, ctx, "eventRecordPurpose"); });
  TimeField(at, ctx, "eventBeginTime");
  TimeField(at, ctx, "eventEndTime");
  // Here both numbers of the driver slot come first, then both of the co-driver slot. Each has its
  // generation byte, so the record is 10 + 76 + 1 = 87 bytes.
  for (const char* field : {"cardNumberAndGenDriversSlotBegin", "cardNumberAndGenDriversSlotEnd",
                            "cardNumberAndGenCodriversSlotBegin", "cardNumberAndGenCodriversSlotEnd"})
    CardField(at, ctx, field, "", true);
  SimilarEventsField(at, ctx);
}

void DecodeVuGNSSADRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuGNSSADFields(s, ctx, false);
}
void DecodeVuGNSSADRecord3(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  VuGNSSADFields(s, ctx, true);
}

void DecodeVuBorderCrossingRecord(Scratch s, DecodeContext& ctx, const char* name) {
  // Two cards of 19, two country bytes, an authenticated position of 12 and an odometer of 3: 55
  // bytes.
  FieldScratch at(s, ctx);
  NodeScope type(ctx, NameOr(name, "VuBorderCrossingRecord"));
  DecodeFullCardNumberAndGeneration(at(), ctx, "Driver");
  DecodeFullCardNumberAndGeneration(at(), ctx, "Co Driver");
  Int8(at, ctx, "Country Left");
  Int8(at, ctx, "Country Entered");
  DecodeGNSSPlaceAuthRecord(at(), ctx, nullptr);
  Int24(at, ctx, "Odometer");
}

void DecodeVuLoadUnloadRecord(Scratch s, DecodeContext& ctx, const char* name) {
  FieldScratch at(s, ctx);
  NodeScope type(ctx, NameOr(name, "VuLoadUnloadRecord"));
  DecodeTimeReal(at(), ctx, "time");
  // The number line comes from DecodeInteger, and a second line spells the operation out. If the
  // byte cannot be read the second line is skipped, while the readers below are still called.
  if (auto operation = DecodeInteger(at(), "unsigned char", ctx, "Operation Type")) {
    const int op = static_cast<int>(*operation);
    // Codes other than 0 to 3 keep this format, so a 7 gives "Type 7: UNKNOWN ". Every format must
    // contain exactly one %d, since op is the one argument passed.
    const char* format = "Type %d: UNKNOWN ";
    switch (op) {
      case 0:
        format = "Type %d: NOT SET ";
        break;
      case 1:
        format = "Type %d: LOAD ";
        break;
      case 2:
        format = "Type %d: UNLOAD ";
        break;
      case 3:
        format = "Type %d: SIMULT ";
        break;
      default:
        break;
    }
    DecodeValueLine(ctx, "operation type", FormatLine(format, op));
  }
  DecodeFullCardNumberAndGeneration(at(), ctx, "Driver Card");
  DecodeFullCardNumberAndGeneration(at(), ctx, "Co Driver Card");
  DecodeGNSSPlaceAuthRecord(at(), ctx, nullptr);
  Int24(at, ctx, "Odometer");
}

// ---- first-generation counted lists -------------------------------------------------

namespace {

// Describes a list made of a count and that many records. The macro and DecodeVuCardIWData fill it
// by position, so a field added or moved here means changing each of those lists.
struct CountedList {
  const char* node;
  const char* countField;
  bool count16;  // INT16 count, else INT8
  const char* recordsField;
  RecordDecoder record;
  int32_t recordSize;  // the record's own size, for its scratch
  uint32_t limit;      // records only below this count (0: no limit)
  bool realign;        // realign on the last array header's record size
  bool stopAtFailure;
};

// Builds the list node, then beneath it one node for the count and one for the records. The
// records node appears even when there is nothing to read.
void DecodeCountedList(const CountedList& list, DecodeContext& ctx, const char* nodeText) {
  NodeScope type(ctx, nodeText);
  uint32_t count = 0;
  // The count is taken from the return value, and the empty Scratch stands in for storage. A
  // failed read leaves 0, which ends in an empty list.
  DecodeField(ctx, list.countField, [&] {
    if (auto v = DecodeInteger(Scratch(), list.count16 ? "int16" : "unsigned char", ctx, list.countField))
      count = *v;
  });
  DecodeField(ctx, list.recordsField, [&] {
    // A limit of 32000 drops the whole list from that count up instead of reading part of it.
    // One-byte counts cannot pass 255, and their lists use 0, no limit.
    if (count == 0 || (list.limit != 0 && count >= list.limit)) return;
    Scratch records = ctx.AllocRecordScratch(count, list.recordSize);
    // The count comes from the data and may promise more than there is, so the end of the data
    // stops the loop as well.
    for (uint32_t i = 0; i < count && !ctx.Exhausted(); ++i) {
      const int32_t start = ctx.readPos;
      // Every record gets its own slot: record 2 of a list with 83-byte records starts at offset
      // 166. A recordSize below the real size would make neighbouring slots overlap.
      list.record(records.At(std::size_t{i} * static_cast<std::size_t>(list.recordSize)), ctx, nullptr);
      // Comes before the realignment, so with stopAtFailure set the read position stays where the
      // failing record left it.
      if (list.stopAtFailure && !ctx.ok) break;
      if (list.realign) RealignOnLastRecordSize(ctx, start);
    }
  });
}

}  // namespace

void DecodeVuCardIWData(Scratch /*s*/, DecodeContext& ctx, const char* name) {
  // Written out, not made by the macro, because this list shows the caller's name when there is
  // one; the macro's decoders drop theirs.
  static const CountedList list{
      "VuCardIWData", "noOfIWRecords", true, "vuCardIWRecords", DecodeVuCardIWRecord, 129, 32000, true,
      false};
  DecodeCountedList(list, ctx, NameOr(name, list.node));
}

// Defines one decoder with the RecordDecoder signature. The arguments after the function name are
// the CountedList fields in order, and the static list is built once, on the first call.
#define KESTRUM_COUNTED_LIST(function, ...)                                \
  void function(Scratch /*s*/, DecodeContext& ctx, const char* /*name*/) { \
    static const CountedList list{__VA_ARGS__};                            \
    DecodeCountedList(list, ctx, list.node);                               \
  }

// The record sizes equal those of the first-generation or generation-neutral entries in the table
// below; change them together. Specific conditions and speed blocks do without realignment, and
// the calibration list alone gives up at the first failed record.
KESTRUM_COUNTED_LIST(DecodeVuPlaceDailyWorkPeriodData, "VuPlaceDailyWorkPeriodData", "noOfPlaceRecords",
                     false, "vuPlaceDailyWorkPeriodRecords", DecodeVuPlaceDailyWorkPeriodRecord, 28, 0, true,
                     false)
KESTRUM_COUNTED_LIST(DecodeVuSpecificConditionData, "VuSpecificConditionData", "noOfSpecificConditionRecords",
                     true, "specificConditionRecords", DecodeSpecificConditionRecord, 5, 0, false, false)
KESTRUM_COUNTED_LIST(DecodeVuCompanyLocksData, "VuCompanyLocksData", "noOfLocks", false,
                     "vuCompanyLocksRecords", DecodeVuCompanyLocksRecord, 98, 0, true, false)
KESTRUM_COUNTED_LIST(DecodeVuControlActivityData, "VuControlActivityData", "noOfControls", false,
                     "vuControlActivityRecords", DecodeVuControlActivityRecord, 31, 0, true, false)
KESTRUM_COUNTED_LIST(DecodeVuEventData, "VuEventData", "noOfVuEvents", false, "vuEventRecords",
                     DecodeVuEventRecord, 83, 0, true, false)
KESTRUM_COUNTED_LIST(DecodeVuFaultData, "VuFaultData", "noOfVuFaults", false, "vuFaultRecords",
                     DecodeVuFaultRecord, 82, 0, true, false)
KESTRUM_COUNTED_LIST(DecodeVuOverSpeedingEventData, "VuOverSpeedingEventData", "noOfVuOverSpeedingEvents",
                     false, "vuOverSpeedingEventRecords", DecodeVuOverSpeedingEventRecord, 31, 0, true, false)
KESTRUM_COUNTED_LIST(DecodeVuTimeAdjustmentData, "VuTimeAdjustmentData", "noOfVuTimeAdjRecords", false,
                     "vuTimeAdjustmentRecords", DecodeVuTimeAdjustmentRecord, 98, 0, true, false)
KESTRUM_COUNTED_LIST(DecodeVuCalibrationData, "VuCalibrationData", "noOfVuCalibrationRecords", false,
                     "vuCalibrationRecords", DecodeVuCalibrationRecord, 167, 0, true, true)
KESTRUM_COUNTED_LIST(DecodeVuDetailedSpeedData, "VuDetailedSpeedData", "noOfSpeedBlocks", true,
                     "vuDetailedSpeedBlocks", DecodeVuDetailedSpeedBlock, 64, 32000, false, false)

#undef KESTRUM_COUNTED_LIST

// ---- second-generation arrays read by hand ----------------------------------------------

namespace {

// What to do when the header's record size differs from the decoder's own: nothing, refuse the
// array, or report it and read on.
enum class SizeCheck { None, SpecificCondition, Fault, GnssVersion2 };

// Describes an array led by a second-generation header. It keeps the decoder's own record size
// apart from the header's: the first sets the scratch slots, the second the step through the data.
struct HandArray {
  const char* header;  // header name
  int expectedType;
  const char* recordsNode;  // null: the records go beside the header
  RecordDecoder record;
  int32_t recordSize;  // the record's own size
  bool realign;
  SizeCheck check;
};

// Adapts the bool-returning reader to the RecordDecoder signature. Its address also tells
// DecodeHandArray that an array holds activity changes.
void ActivityChangeRecord(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  DecodeActivityChangeInfo(s, ctx);
}

void DecodeHandArray(const HandArray& array, DecodeContext& ctx) {
  RecordArrayHeader header;
  // A refused header has already reported its error and no record is read.
  if (!DecodeRecordArrayHeader(header, ctx, array.header, array.expectedType)) return;
  // Set up after the header, so it restores the node that was current once the header was done.
  // The records node is then a sibling of the header node and not its child.
  CurrentNodeScope entry(ctx);
  if (array.recordsNode) ctx.current = InsertTreeNode(ctx, array.recordsNode);

  switch (array.check) {
    case SizeCheck::SpecificCondition:
      // Fails the context without a value line of its own, unlike the fault case, and leaves
      // before any record is read.
      if (header.recordSize != 5) {
        ctx.Fail("specificcondition record size incorrect");
        return;
      }
      break;
    case SizeCheck::Fault:
      // The text is kept in the context by Fail and then shown from there, so the tree and the
      // error state carry the same message.
      if (header.recordSize != 90) {
        ctx.Fail(FormatLine("Error invalid record (size=%d) in Fault record ", header.recordSize));
        DecodeValueLine(ctx, "Error", ctx.errorText);
        return;
      }
      break;
    case SizeCheck::GnssVersion2:
      // A mismatch is only reported. Reading can go on because the realignment steps by the
      // header's size: with 56 in the header and 57 in the decoder, the extra byte read is given
      // back by seeking to start + 56.
      if (header.recordSize != array.recordSize)
        DecodeValueLine(
            ctx, "ERROR",
            FormatLine("recordsize missmatch %s card:%d struct:%d", "", header.recordSize, array.recordSize));
      break;
    case SizeCheck::None:
      break;
  }
  if (array.expectedType == 1 && header.noOfRecords > 32000) return;

  // Slots are as wide as the decoder's own record, not the header's, since the decoder writes its
  // full layout whatever size the data claims.
  Scratch records = ctx.AllocRecordScratch(header.noOfRecords, array.recordSize);
  VuActivityRunMarker marker;
  // The marker must see activity changes and nothing else: it would take the first two bytes of
  // another record for a time and a slot.
  const bool changes = array.record == ActivityChangeRecord;
  for (int32_t i = 0; i < header.noOfRecords && !ctx.Exhausted(); ++i) {
    const int32_t start = ctx.readPos;
    if (changes) marker.Before(ctx);
    array.record(records.At(static_cast<std::size_t>(i) * static_cast<std::size_t>(array.recordSize)), ctx,
                 nullptr);
    // Steps by the header's size, so bytes a longer record has beyond the known fields are
    // skipped, and a shorter record does not eat into the next one.
    if (array.realign) ctx.SeekTo(int64_t{start} + header.recordSize);
  }
}

}  // namespace

// As with the counted lists, the arguments are the HandArray fields in order, and the caller's
// scratch and name are ignored.
#define KESTRUM_HAND_ARRAY(function, ...)                                  \
  void function(Scratch /*s*/, DecodeContext& ctx, const char* /*name*/) { \
    static const HandArray array{__VA_ARGS__};                             \
    DecodeHandArray(array, ctx);                                           \
  }

// The event array passes type 0 and so accepts any record type; the others demand theirs. Speed
// blocks alone are read back to back without realignment. The first version of the daily places
// has no records node, so its records stand directly beside the header.
KESTRUM_HAND_ARRAY(DecodeVuActivityChangeArray, "", 1, "activityChangeInfos", ActivityChangeRecord, 2, true,
                   SizeCheck::None)
KESTRUM_HAND_ARRAY(DecodeVuDetailedSpeedBlockArray, "Speed Block Header", 18, "vuDetailedSpeedBlockRecords",
                   DecodeVuDetailedSpeedBlock, 64, false, SizeCheck::None)
KESTRUM_HAND_ARRAY(DecodeVuSpecificConditionArray, "SpecificConditions", 9, "specificConditionRecords",
                   DecodeSpecificConditionRecord, 5, true, SizeCheck::SpecificCondition)
KESTRUM_HAND_ARRAY(DecodeVuFaultRecordArray, "Fault Records", 24, "vuFaultRecords", DecodeVuFaultRecord2, 90,
                   true, SizeCheck::Fault)
KESTRUM_HAND_ARRAY(DecodeVuEventRecordArray, "Event Records", 0, "vuEventRecords", DecodeVuEventRecord2, 91,
                   true, SizeCheck::None)
KESTRUM_HAND_ARRAY(DecodeVuCardIWRecordArray, "IW Record Header", 13, "vuCardIWRecords", DecodeVuCardIWData2,
                   131, true, SizeCheck::None)
KESTRUM_HAND_ARRAY(DecodeVuGNSSADRecordArray, "GNSS Daily", 22, "vuGNSSADRecords(G2)", DecodeVuGNSSADRecord,
                   56, true, SizeCheck::None)
KESTRUM_HAND_ARRAY(DecodeVuGNSSADRecordArray3, "GNSS Daily", 22, "vuGNSSADRecords(G2.2)",
                   DecodeVuGNSSADRecord3, 57, true, SizeCheck::GnssVersion2)
KESTRUM_HAND_ARRAY(DecodeVuPlaceDailyWorkPeriodArray, "DailyWorkplaceRec", 28, nullptr,
                   DecodeVuPlaceDailyWorkPeriodRecord2, 40, true, SizeCheck::None)
KESTRUM_HAND_ARRAY(DecodeVuPlaceDailyWorkPeriodArray3, "Daily Workplace", 28,
                   "vuPlaceDailyWorkPeriodRecords3", DecodeVuPlaceDailyWorkPeriodRecord3, 41, true,
                   SizeCheck::None)

#undef KESTRUM_HAND_ARRAY

// ---- card daily activity records ---------------------------------------------------------

namespace {

std::string CardActivityChangeText(uint32_t w) {
  // The low 11 bits are minutes since midnight. For example 19e0 in hex has 480 there, shown as
  // 08:00, and with its upper bits reads "08:00: Card in slot 1, Single Driver: Driving (19e0)".
  // The field can hold up to 2047, which would show as 34:07; nothing is clipped here.
  const unsigned minutes = w & 0x07FF;
  std::string text = FormatLine("%2.2u:%2.2u: ", minutes / 60, minutes % 60);
  const bool slot2 = (w & 0x8000) != 0;
  const bool crew = (w & 0x4000) != 0;
  // Bit 13 clear means a card is in the slot, and bit 14 then tells crew from single driver. With
  // bit 13 set, bit 14 changes its meaning: clear is a removed card, set is a manual entry, for
  // which the slot is not shown.
  if ((w & 0x2000) == 0) {
    text += slot2 ? "Card in slot 2" : "Card in slot 1";
    text += crew ? ", Crew" : ", Single Driver";
  } else if (!crew) {
    text += slot2 ? "Card removed from slot 2" : "Card removed from slot 1";
  } else {
    text += "Manual entry";
  }
  static const char* const kActivities[4] = {": Break/Rest", ": Available", ": Work", ": Driving"};
  // Bits 11 and 12 give 0 to 3, so the index cannot leave the four-entry array.
  text += kActivities[(w >> 11) & 3];
  text += FormatLine(" (%04x)", w);
  return text;
}

}  // namespace

bool DecodeCardActivityRecords(CardActivityRecordState& state, DecodeContext& ctx) {
  // Both the look ahead and the final jump count from here, so it must be taken before anything is
  // read.
  const int32_t start = ctx.readPos;
  {
    // Reads the first fields on a copy, because the record node's text needs the date and the
    // damage mark before the fields themselves are shown. The real read position does not move,
    // and the same bytes are read again below.
    DecodeContext peek = ctx.SilentCopy();
    DecodeInteger(Scratch(), "int16", peek, nullptr);
    const auto length = DecodeInteger(Scratch(), "int16", peek, nullptr);
    uint32_t date = 0;
    const bool dated = DecodeTimeReal(Scratch::Of(date), peek, nullptr);
    // A length that cannot be read becomes 0 and so ends the walk just below.
    state.recordLength = length ? static_cast<int32_t>(*length) : 0;
    state.recordDate = dated ? date : 0;
  }
  const int32_t length = state.recordLength;
  // A length of 0 would bring the walk back to this same record without end, and one beyond the
  // data cannot be followed.
  if (length <= 0 || length > ctx.size) {
    ctx.size = 0;  // ends the walk
    return false;
  }
  // The changes the activity lists take of this record: a record that runs
  // back in time is shown whole, and marked where the lists stop reading it.
  const int32_t changes = (length - 12) / 2;
  // The fixed part takes 2 + 2 + 4 + 2 + 2 = 12 bytes and each change 2, so a length of 20 holds 4
  // changes. An odd last byte is dropped by the division, and a length below 14 gives no change.
  std::size_t taken = 0;
  bool damaged = false;
  if (changes >= 1 && changes < 10000) {
    const int64_t from = int64_t{start} + 12;
    // Limits the bytes examined to those present, and to 0 when the record's fixed part already
    // passes the end. If 4 changes are promised but 6 bytes remain, 6 are examined.
    const int64_t held = std::max<int64_t>(0, std::min<int64_t>(int64_t{changes} * 2, ctx.size - from));
    taken = TakenActivityChanges({ctx.data + from, static_cast<std::size_t>(held)}, false);
    // Compared with the changes present, not those promised, so a record that is merely cut short
    // does not count as damaged.
    damaged = taken < static_cast<std::size_t>(held / 2);
    if (damaged) ++state.damagedRecords;
  }

  {
    // The date comes from the look ahead and is 0 if it could not be read.
    NodeScope record(
        ctx, "CardActivityDailyRecord " + FormatDateText(state.recordDate) + (damaged ? " (damaged)" : ""));
    DecodeField(ctx, "activityPreviousRecordLength",
                [&] { DecodeInteger(Scratch(), "int16", ctx, "activityPreviousRecordLength"); });
    DecodeField(ctx, "activityRecordLength",
                [&] { DecodeInteger(Scratch(), "int16", ctx, "activityRecordLength"); });
    DecodeField(ctx, "activityRecordDate", [&] { DecodeTimeReal(Scratch(), ctx, "activityRecordDate"); });
    DecodeField(ctx, "activityDailyPresenceCounter",
                [&] { DecodeDailyPresenceCounter(Scratch(), ctx, nullptr); });
    DecodeField(ctx, "activityDayDistance", [&] { DecodeDistance(Scratch(), ctx, nullptr); });
    DecodeField(ctx, "activityChangeInfo", [&] {
      // The same bounds as for the damage check above, so taken has a meaning whenever the loop
      // below runs.
      if (changes < 1) {
        DecodeValueLine(ctx, "activity change", "Field count is zero, no data");
      } else if (changes >= 10000) {
        DecodeValueLine(ctx, "activity change", "Error: too many fields");
      } else {
        for (int32_t i = 0; i < changes && ctx.Has(2); ++i) {
          // Shown once, above the first change left out. With 10 changes of which 6 are taken, it
          // stands before the seventh and speaks of the 3 after it. The loop then goes on, so the
          // remaining changes are still displayed.
          if (damaged && static_cast<std::size_t>(i) == taken)
            DecodeValueLine(
                ctx, "Error",
                FormatLine("Error: the record runs back in time (or past 24:00) here: this change "
                           "and the %d after it are not read",
                           changes - i - 1));
          // Has(2) in the loop condition guards this direct read. The position is moved by hand
          // because no reader is called.
          const uint32_t w = ReadBigEndian16(ctx.Here());
          ctx.readPos += 2;
          DecodeValueLine(ctx, "activity change", CardActivityChangeText(w));
        }
      }
    });
  }
  // The next record starts where this one's length says, whatever was read.
  ctx.SeekTo(int64_t{start} + length);
  return ctx.size != 0;
}

// ---- table of decoders -------------------------------------------------------------------

namespace {

// Columns are name, generation, size in bytes and decoder. Generation 0 serves any generation, and
// 3 stands for the second generation's version 2. A size must equal the sum of the fields its
// decoder reads. The order of rows does not matter for distinct name and generation pairs.
const RecordDecoderInfo kRecordDecoders[] = {
    // data types
    {"Name", 0, 36, DecodeName},
    {"Address", 0, 36, DecodeAddress},
    {"CardChipIdentification", 0, 8, DecodeCardChipIdentification},
    {"CardSlotsStatus", 0, 1, DecodeCardSlotsStatus},
    {"DailyPresenceCounter", 0, 2, DecodeDailyPresenceCounter},
    {"Datef", 0, 4, DecodeDatef},
    {"Distance", 0, 2, DecodeDistance},
    {"DriverCardNumber", 0, 16, DecodeDriverCardNumber},
    {"OwnerCardNumber", 0, 16, DecodeOwnerCardNumber},
    {"CardNumber", 0, 16, DecodeCardNumber},
    {"FullCardNumber", 0, 18, DecodeFullCardNumber},
    {"FullCardNumberAndGeneration", 0, 19, DecodeFullCardNumberAndGeneration},
    {"ExtendedSerialNumber", 0, 8, DecodeExtendedSerialNumber},
    {"ManufacturerSpecificEventFaultData", 0, 4, DecodeManufacturerSpecificEventFaultData},
    {"MemberStateCertificate", 1, 194, DecodeMemberStateCertificate},
    {"OdometerShort", 0, 3, DecodeOdometerShort},
    {"Signature", 1, 128, DecodeSignature},
    {"TyreSize", 0, 15, DecodeTyreSize},
    {"VehicleIdentificationNumber", 0, 17, DecodeVehicleIdentificationNumber},
    {"VehicleRegistrationNumber", 0, 14, DecodeVehicleRegistrationNumber},
    {"VehicleRegistrationIdentification", 0, 15, DecodeVehicleRegistrationIdentification},
    {"VehicleRegistrationIdentificationRecord", 2, 15, DecodeVehicleRegistrationIdentificationRecord},
    {"ExtendedSealIdentifier", 0, 8, DecodeExtendedSealIdentifier},
    {"SealRecord", 0, 9, DecodeSealRecord},
    {"SealDataVu", 0, 45, DecodeSealDataVu},
    {"VuDetailedSpeedBlock", 0, 64, DecodeVuDetailedSpeedBlock},
    {"VuDownloadablePeriod", 0, 8, DecodeVuDownloadablePeriod},
    {"VuOverSpeedingControlData", 0, 9, DecodeVuOverSpeedingControlData},
    {"VuDownloadInterfaceVersion", 0, 2, DecodeVuDownloadInterfaceVersion},
    {"GeoCoordinates", 0, 6, DecodeGeoCoordinates},
    {"GNSSPlaceRecord", 0, 11, DecodeGNSSPlaceRecord},
    {"GNSSPlaceAuthRecord", 0, 12, DecodeGNSSPlaceAuthRecord},
    // card records
    {"CardEventRecord", 0, 24, DecodeCardEventRecord},
    {"CardFaultRecord", 0, 24, DecodeCardFaultRecord},
    {"CardVehicleRecord", 1, 31, DecodeCardVehicleRecord},
    {"CardVehicleRecord", 2, 48, DecodeCardVehicleRecord2},
    {"CardVehicleUnitRecord", 0, 10, DecodeCardVehicleUnitRecord},
    {"PlaceRecord", 1, 10, DecodePlaceRecord},
    {"PlaceRecord", 2, 21, DecodePlaceRecord2},
    {"PlaceAuthRecord", 3, 22, DecodePlaceAuthRecord},
    {"SpecificConditionRecord", 0, 5, DecodeSpecificConditionRecord},
    {"GNSSAccumulatedDrivingRecord", 2, 18, DecodeGNSSAccumulatedDrivingRecord},
    // vehicle-unit records
    {"VuCardIWRecord", 1, 129, DecodeVuCardIWRecord},
    {"VuCardIWRecord", 2, 131, DecodeVuCardIWData2},
    {"PreviousVehicleInfo", 1, 19, DecodePreviousVehicleInfo},
    {"PreviousVehicleInfo", 2, 20, DecodePreviousVehicleInfo2},
    {"VuPlaceDailyWorkPeriodRecord", 1, 28, DecodeVuPlaceDailyWorkPeriodRecord},
    {"VuPlaceDailyWorkPeriodRecord", 2, 40, DecodeVuPlaceDailyWorkPeriodRecord2},
    {"VuPlaceDailyWorkPeriodRecord", 3, 41, DecodeVuPlaceDailyWorkPeriodRecord3},
    {"VuEventRecord", 1, 83, DecodeVuEventRecord},
    {"VuEventRecord", 2, 91, DecodeVuEventRecord2},
    {"VuFaultRecord", 1, 82, DecodeVuFaultRecord},
    {"VuFaultRecord", 2, 90, DecodeVuFaultRecord2},
    {"VuOverSpeedingEventRecord", 1, 31, DecodeVuOverSpeedingEventRecord},
    {"VuOverSpeedingEventRecord", 2, 32, DecodeVuOverSpeedingEventRecord2},
    {"VuTimeAdjustmentRecord", 1, 98, DecodeVuTimeAdjustmentRecord},
    {"VuTimeAdjustmentRecord", 2, 99, DecodeVuTimeAdjustmentRecord2},
    {"VuCompanyLocksRecord", 1, 98, DecodeVuCompanyLocksRecord},
    {"VuCompanyLocksRecord", 2, 99, DecodeVuCompanyLocksRecord2},
    {"VuControlActivityRecord", 1, 31, DecodeVuControlActivityRecord},
    {"VuControlActivityRecord", 2, 32, DecodeVuControlActivityRecord2},
    {"VuDownloadActivityData", 1, 58, DecodeVuDownloadActivityData},
    {"VuDownloadActivityData", 2, 59, DecodeVuDownloadActivityData2},
    {"VuCalibrationRecord", 1, 167, DecodeVuCalibrationRecord},
    {"VuCalibrationRecord", 2, 212, DecodeVuCalibrationRecord2},
    {"VuCalibrationRecord", 3, 252, DecodeVuCalibrationRecord3},
    {"VuIdentification", 1, 116, DecodeVuIdentification},
    {"VuIdentification", 2, 126, DecodeVuIdentification2},
    {"VuIdentification", 3, 138, DecodeVuIdentification3},
    {"VuSoftwareIdentification", 0, 8, DecodeVuSoftwareIdentification},
    {"SensorPaired", 1, 20, DecodeSensorPaired},
    {"SensorPaired", 2, 28, DecodeSensorPaired2},
    {"SensorExternalGNSSCoupledRecord", 2, 28, DecodeSensorExternalGNSSCoupled},
    {"VuCardRecord", 2, 45, DecodeVuCardRecord},
    {"VuITSConsentRecord", 2, 20, DecodeVuITSConsentRecord},
    {"VuPowerSupplyInterruptionRecord", 2, 87, DecodeVuPowerSupplyInterruptionRecord},
    {"VuGNSSADRecord", 2, 56, DecodeVuGNSSADRecord},
    {"VuGNSSADRecord", 3, 57, DecodeVuGNSSADRecord3},
    {"VuBorderCrossingRecord", 3, 55, DecodeVuBorderCrossingRecord},
    {"VuLoadUnloadRecord", 3, 58, DecodeVuLoadUnloadRecord},
};

}  // namespace

// The span views a static table, so it stays valid for the whole run and the caller owns nothing.
std::span<const RecordDecoderInfo> RecordDecoders() { return kRecordDecoders; }

// An exact generation wins over a generation 0 entry wherever the two stand in the table. Asking
// for SealRecord in generation 2 gives the 0 entry.
const RecordDecoderInfo* FindRecordDecoder(std::string_view name, int generation) {
  const RecordDecoderInfo* any = nullptr;
  for (const RecordDecoderInfo& info : kRecordDecoders) {
    if (name != info.name) continue;
    if (info.generation == generation) return &info;
    // Only remembered, not returned, since an exact match may still follow.
    if (info.generation == 0) any = &info;
  }
  // Null when the name is unknown or has entries for other generations alone: PlaceRecord has 1
  // and 2, so asking for 3 finds nothing. Callers must check before using the result.
  return any;
}
