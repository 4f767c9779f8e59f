/*
 * Turns the bytes of a card or vehicle-unit file into a tree of items. A walk splits the file into
 * elements or blocks, finds each in one of two tables and calls the row's function with a fresh
 * context; that function names the fields and leaves the bytes to the shared field, record and
 * array decoders. StructureDecodeState carries what one element leaves for later ones, such as
 * record counts and the activity buffer, so an identification has to come before the lists it
 * counts. Failures travel in the context's ok flag and error text, which the walk turns into error
 * items and its result.
 */
#include "core/decode_files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/decode_primitives.h"
#include "core/decode_records.h"
#include "core/decode_types.h"
#include "core/text_table.h"

namespace {

// ---- helpers ---------------------------------------------------------------------------

uint32_t ReadInt(StructureDecodeState&, Scratch s, const char* type, DecodeContext& ctx, const char* label) {
  // A failed read gives 0, so a count that could not be read makes its list empty instead of
  // arbitrary. The failure itself stays visible in the context, not in the return value.
  auto v = DecodeInteger(s, type, ctx, label);
  return v ? *v : 0;
}

// count records of recordSize bytes, but never more than the element holds.
uint32_t Bounded(uint32_t count, int32_t recordSize, const DecodeContext& ctx) {
  if (recordSize <= 0) return 0;
  // Whole records only: with 100 bytes left and records of 24 bytes, a count of 12 becomes 4, and
  // the last 4 bytes are not taken for a record. The test above also keeps a size of 0 out of the
  // division.
  const uint32_t fit = static_cast<uint32_t>(ctx.Remaining() / recordSize);
  return std::min(count, fit);
}

void Records(DecodeContext& ctx, uint32_t count, int32_t recordSize, RecordDecoder decode, const char* name) {
  count = Bounded(count, recordSize, ctx);
  // An empty scratch drops what is written to it: the records are shown in the tree and not stored
  // anywhere.
  Scratch none;
  for (uint32_t i = 0; i < count && ctx.ok; ++i) {
    const int32_t start = ctx.readPos;
    decode(none, ctx, name);
    // The next record starts at a fixed distance from this one, however many bytes decode
    // consumed, so a decoder that reads too few or too many does not shift the rest of the list.
    // After a failure this also moves the position back from the end of the data; the loop then
    // ends on the ok flag.
    ctx.SeekTo(start + recordSize);
  }
}

// The two generations on one card have their own counts: index 0 for application class 0, index 1
// for the other. The card walk sets generationIndex before it calls a row's function, so the same
// list function works for both.
const CardRecordCounts& Counts(const StructureDecodeState& st) {
  return st.counts[st.generationIndex ? 1 : 0];
}

// ---- card elementary files -------------------------------------------------------------

void Icc(StructureDecodeState&, DecodeContext& ctx, const char*) {
  Scratch s;
  NodeScope type(ctx, "CardIccIdentification");
  DecodeField(ctx, "clockStop", [&] { DecodeOctetString(s, 1, ctx, "clockStop"); });
  DecodeField(ctx, "cardExtendedSerialNumber",
              [&] { DecodeExtendedSerialNumber(s, ctx, "ExtendedSerialNumber"); });
  DecodeField(ctx, "cardApprovalNumber", [&] { DecodeIa5String(s, 8, ctx, "CardApprovalNumber"); });
  DecodeField(ctx, "cardPersonaliserID", [&] { DecodeOctetString(s, 1, ctx, "cardPersonaliserID"); });
  DecodeField(ctx, "embedderIcAssemblerId", [&] { DecodeOctetString(s, 5, ctx, "embedderIcAssemblerId"); });
  DecodeField(ctx, "icIdentifier", [&] { DecodeOctetString(s, 2, ctx, "icIdentifier"); });
}

void Ic(StructureDecodeState&, DecodeContext& ctx, const char* name) {
  DecodeCardChipIdentification({}, ctx, name);
}

void ApplicationIdentificationStart(StructureDecodeState& st, DecodeContext& ctx) {
  Scratch s;
  // Counts are gathered in pending, and the card walk copies them to counts only after the whole
  // element was read without a failure. The reset keeps a count that the first generation's layout
  // does not hold, such as noOfGNSSADRecords, from carrying over from an element read before.
  st.pending = {};
  DecodeField(ctx, "typeOfTachographCardId", [&] {
    NodeScope t(ctx, "EquipmentType");
    DecodeInteger(s, "unsigned char", ctx, "data");
  });
  DecodeField(ctx, "cardStructureVersion", [&] { DecodeOctetString(s, 2, ctx, "struct ver"); });
  DecodeField(ctx, "noOfEventsPerType", [&] {
    st.pending.noOfEventsPerType = ReadInt(st, s, "unsigned char", ctx, "nNoOfEventsPerType");
  });
  DecodeField(ctx, "noOfFaultsPerType", [&] {
    st.pending.noOfFaultsPerType = ReadInt(st, s, "unsigned char", ctx, "NoOfFaultsPerType");
  });
  DecodeField(ctx, "activityStructureLength", [&] {
    NodeScope t(ctx, "CardActivityLengthRange");
    st.pending.activityStructureLength = ReadInt(st, s, "int16", ctx, "data");
  });
  DecodeField(ctx, "noOfCardVehicleRecords", [&] {
    st.pending.noOfCardVehicleRecords = ReadInt(st, s, "int16", ctx, "NoOfCardVehicleRecords");
  });
}

void ApplicationIdentification1(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "DriverCardApplicationIdentification");
  ApplicationIdentificationStart(st, ctx);
  DecodeField(ctx, "noOfCardPlaceRecords", [&] {
    // One byte here, while the second generation reads the same count as an int16; that is why
    // this field is not part of the shared start.
    st.pending.noOfCardPlaceRecords = ReadInt(st, {}, "unsigned char", ctx, "NoOfCardPlaceRecords");
  });
}

void ApplicationIdentification2(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "DriverCardApplicationIdentification2");
  ApplicationIdentificationStart(st, ctx);
  // Each entry ties a field to the member of CardRecordCounts that receives it, through a pointer
  // to member. The entries are read in the order they stand here, so it must be the order in the
  // file: an entry put in the wrong place would shift every count after it.
  struct Field {
    const char* field;
    const char* label;
    uint32_t CardRecordCounts::*count;
  };
  static const Field fields[] = {
      {"noOfCardPlaceRecords", "NoOfCardPlaceRecords", &CardRecordCounts::noOfCardPlaceRecords},
      {"noOfGNSSADRecords", "NoOfGNSSADRecords", &CardRecordCounts::noOfGNSSADRecords},
      {"noOfSpecificConditionRecords", "NoOfSpecificConditionRecords",
       &CardRecordCounts::noOfSpecificConditionRecords},
      {"noOfCardVehicleUnitRecords", "NoOfCardVehicleUnitRecords",
       &CardRecordCounts::noOfCardVehicleUnitRecords},
  };
  for (const Field& f : fields)
    DecodeField(ctx, f.field, [&] { st.pending.*f.count = ReadInt(st, {}, "int16", ctx, f.label); });
}

void ApplicationIdentificationV2(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "DriverCardApplicationIdentification V2 (gen 2.2)");
  CardV2Counts& c = st.v2Pending;
  // Clears read together with the counts, so an element that breaks off halfway cannot pass for a
  // complete one.
  c = {};
  const uint32_t length = ReadInt(st, {}, "int16", ctx, "lengthOfFollowingData");
  // Kept as a signed number: a stored 0xFFFF becomes -1, which the version 2 lists refuse along
  // with a missing identification.
  c.lengthOfFollowingData = static_cast<int16_t>(length);
  c.noOfBorderCrossingRecords = ReadInt(st, {}, "int16", ctx, "noOfBorderCrossingRecords");
  c.noOfLoadUnloadRecords = ReadInt(st, {}, "int16", ctx, "noOfLoadUnloadRecords");
  c.noOfLoadTypeEntryRecords = ReadInt(st, {}, "int16", ctx, "noOfLoadTypeEntryRecords");
  c.vuConfigurationLengthRange = ReadInt(st, {}, "int16", ctx, "VUConfigurationLengthRange");
  // Set last, once all five numbers are in. The lists for border crossings, load operations and
  // load types test it before they use their counts.
  c.read = ctx.ok;
}

void CardCertificate(StructureDecodeState&, DecodeContext& ctx, const char*) {
  DecodeOctetString({}, 194, ctx, "CardCertificate");
}
void WholeCertificate(DecodeContext& ctx, const char* node, const char* label) {
  NodeScope type(ctx, node);
  // No length is stored with these certificates, so all bytes left in the element are taken as the
  // certificate. The size is worked out when the call is made, before anything is consumed.
  DecodeOctetString({}, ctx.Remaining(), ctx, label);
}
void CardMaCertificate(StructureDecodeState&, DecodeContext& ctx, const char*) {
  WholeCertificate(ctx, "CardMACertificate", "Certificate");
}
void CardSignCertificate(StructureDecodeState&, DecodeContext& ctx, const char* name) {
  WholeCertificate(ctx, "CardSignCertificate", name);
}
void LinkCertificate(StructureDecodeState&, DecodeContext& ctx, const char* name) {
  WholeCertificate(ctx, "LinkCertificate", name);
}
void CaCertificate1(StructureDecodeState&, DecodeContext& ctx, const char* name) {
  DecodeMemberStateCertificate({}, ctx, name);
}
void CaCertificate2(StructureDecodeState&, DecodeContext& ctx, const char*) {
  // The record decoder wants a size, as it also serves arrays whose header states one; here the
  // rest of the element is the one record.
  DecodeMemberStateCertificateRecord({}, ctx, ctx.Remaining(), "Member cert");
}

void Identification(StructureDecodeState&, DecodeContext& ctx, const char*) {
  Scratch s;
  NodeScope type(ctx, "Identification");
  DecodeField(ctx, "cardIdentification", [&] {
    NodeScope t(ctx, "CardIdentification");
    DecodeField(ctx, "cardIssuingMemberState",
                [&] { DecodeInteger(s, "unsigned char", ctx, "Nation Number"); });
    DecodeField(ctx, "cardNumber", [&] { DecodeCardNumber(s, ctx, ""); });
    DecodeField(ctx, "cardIssuingAuthorityName", [&] { DecodeName(s, ctx, nullptr); });
    DecodeField(ctx, "cardIssueDate", [&] { DecodeTimeReal(s, ctx, "cardIssueDate"); });
    DecodeField(ctx, "cardValidityBegin", [&] { DecodeTimeReal(s, ctx, "cardValidityBegin"); });
    DecodeField(ctx, "cardExpiryDate", [&] { DecodeTimeReal(s, ctx, "cardExpiryDate"); });
  });
  DecodeField(ctx, "driverCardHolderIdentification", [&] {
    NodeScope t(ctx, "DriverCardHolderIdentification");
    DecodeField(ctx, "cardHolderName", [&] {
      DecodeName(s, ctx, "Holder Surname");
      DecodeName(s, ctx, "Holder Firstname");
    });
    DecodeField(ctx, "cardHolderBirthDate", [&] { DecodeDatef(s, ctx, nullptr); });
    DecodeField(ctx, "cardHolderPreferredLanguage", [&] { DecodeIa5String(s, 2, ctx, "Language"); });
  });
}

void CardDownload(StructureDecodeState&, DecodeContext& ctx, const char* name) {
  DecodeTimeReal({}, ctx, name);
}

void DrivingLicence(StructureDecodeState&, DecodeContext& ctx, const char*) {
  Scratch s;
  NodeScope type(ctx, "CardDrivingLicenceInformation");
  DecodeField(ctx, "drivingLicenceIssuingAuthority", [&] { DecodeName(s, ctx, nullptr); });
  DecodeField(ctx, "drivingLicenceIssuingNation",
              [&] { DecodeInteger(s, "unsigned char", ctx, "Nation Number"); });
  DecodeField(ctx, "drivingLicenceNumber", [&] { DecodeIa5String(s, 16, ctx, "drivingLicenceNumber"); });
}

void Groups(DecodeContext& ctx, const char* node, const char* group, int groups, uint32_t perGroup,
            RecordDecoder decode, const char* record) {
  // Shows groups numbered from 1, each with perGroup records of 24 bytes: 6 groups of 12 records
  // take 6 * 12 * 24 = 1728 bytes. The records do not say which group they belong to, so a wrong
  // perGroup would put them under the wrong node. When the bytes run out, Records reads nothing
  // and the later groups stand as empty nodes, without a failure.
  NodeScope type(ctx, node);
  for (int g = 1; g <= groups && ctx.ok && !ctx.Exhausted(); ++g) {
    NodeScope n(ctx, FormatLine("%s%d", group, g));
    Records(ctx, perGroup, 24, decode, record);
  }
}
void EventData1(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  Groups(ctx, "CardEventData", "cardEventRecords", 6, Counts(st).noOfEventsPerType, DecodeCardEventRecord,
         "CardEventRecord");
}
void EventData2(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  Groups(ctx, "CardEventData", "cardEventRecords", 11, Counts(st).noOfEventsPerType, DecodeCardEventRecord,
         "CardEventRecord");
}
void FaultData(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  Groups(ctx, "CardFaultData", "cardFaultRecords", 2, Counts(st).noOfFaultsPerType, DecodeCardFaultRecord,
         "CardFaultRecord");
}

void DriverActivity(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "CardDriverActivity");
  // Pointers and buffer are reset before any read, because the state outlives the element and a
  // card may hold one activity element for each generation. Without this a failed read could leave
  // the buffer of the other one in place.
  st.activityPointerOldestDayRecord = 0;
  st.activityPointerNewestRecord = 0;
  st.activityBuffer.clear();
  DecodeField(ctx, "activityPointerOldestDayRecord", [&] {
    st.activityPointerOldestDayRecord = ReadInt(st, {}, "int16", ctx, "activityPointerOldestDayRecord");
  });
  DecodeField(ctx, "activityPointerNewestRecord", [&] {
    st.activityPointerNewestRecord = ReadInt(st, {}, "int16", ctx, "activityPointerNewestRecord");
  });
  // The buffer never reaches past the element, whatever the count says.
  const int32_t length =
      static_cast<int32_t>(std::min<int64_t>(Counts(st).activityStructureLength, ctx.Remaining()));
  DecodeField(ctx, "activityDailyRecords", [&] {
    // Copied before the octet string moves the read position past it. The card walk needs these
    // bytes after this function has returned, to put the ring in order and read the daily records.
    // With a count of 500 and 300 bytes left, length is 300, and the walk then treats 300 as the
    // length of the ring.
    if (ctx.Has(length)) st.activityBuffer.assign(ctx.Here(), ctx.Here() + length);
    DecodeOctetString({}, length, ctx, "activityDailyRecords");
  });
}

void Pointer(DecodeContext& ctx, const char* field, const char* type) {
  DecodeField(ctx, field, [&] { DecodeInteger({}, type, ctx, field); });
}

void VehiclesUsed(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "CardVehiclesUsed");
  Pointer(ctx, "vehiclePointerNewestRecord", "int16");
  // Record size and decoder have to change together, since Records steps by the size and not by
  // what the decoder read: 31 bytes for the first generation, 48 for the second.
  const bool second = st.generationIndex != 0;
  DecodeField(ctx, "cardVehicleRecords", [&] {
    Records(ctx, Counts(st).noOfCardVehicleRecords, second ? 48 : 31,
            second ? DecodeCardVehicleRecord2 : DecodeCardVehicleRecord, "CardVehicleRecord");
  });
}

void Places1(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "CardPlaceDailyWorkPeriod");
  Pointer(ctx, "placePointerNewestRecord", "unsigned char");
  DecodeField(ctx, "placeRecords",
              [&] { Records(ctx, Counts(st).noOfCardPlaceRecords, 10, DecodePlaceRecord, "PlaceRecord"); });
}
void Places2(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "CardPlaceDailyWorkPeriod");
  Pointer(ctx, "placePointerNewestRecord", "int16");
  DecodeField(ctx, "placeRecords", [&] {
    // The same bounded loop as Records, written out because each node's name carries the index of
    // its record. The step is again fixed, at 21 bytes.
    const uint32_t n = Bounded(Counts(st).noOfCardPlaceRecords, 21, ctx);
    for (uint32_t i = 0; i < n && ctx.ok; ++i) {
      const int32_t start = ctx.readPos;
      DecodePlaceRecord2({}, ctx, FormatLine("Place Record (gen2) %u", i).c_str());
      ctx.SeekTo(start + 21);
    }
  });
}

void CurrentUsage(StructureDecodeState&, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "CardCurrentUse");
  DecodeField(ctx, "sessionOpenTime", [&] { DecodeTimeReal({}, ctx, "sessionOpenTime"); });
  // Without a session time the position says nothing about where the vehicle begins, so the
  // element ends here and the walk reports the failure.
  if (!ctx.ok) return;
  DecodeField(ctx, "sessionOpenVehicle", [&] { DecodeVehicleRegistrationIdentification({}, ctx, nullptr); });
}

void ControlActivity(StructureDecodeState&, DecodeContext& ctx, const char*) {
  Scratch s;
  NodeScope type(ctx, "CardControlActivityDataRecord");
  DecodeField(ctx, "controlType", [&] {
    NodeScope t(ctx, "ControlType");
    DecodeOctetString(s, 1, ctx, "data");
  });
  // The first failure ends the record: each later field is tried only while ok is still set, so
  // the error text stays that of the field that failed.
  if (ctx.ok) DecodeField(ctx, "controlTime", [&] { DecodeTimeReal(s, ctx, "controlTime"); });
  if (ctx.ok) DecodeField(ctx, "controlCardNumber", [&] { DecodeFullCardNumber(s, ctx, ""); });
  if (ctx.ok)
    DecodeField(ctx, "controlVehicleRegistration",
                [&] { DecodeVehicleRegistrationIdentification(s, ctx, nullptr); });
  if (ctx.ok)
    DecodeField(ctx, "controlDownloadPeriodBegin",
                [&] { DecodeTimeReal(s, ctx, "controlDownloadPeriodBegin"); });
  if (ctx.ok)
    DecodeField(ctx, "controlDownloadPeriodEnd", [&] { DecodeTimeReal(s, ctx, "controlDownloadPeriodEnd"); });
}

void SpecificConditions1(StructureDecodeState&, DecodeContext& ctx, const char*) {
  // This layout has no count in the identification, so 56 records are asked for, 56 * 5 = 280
  // bytes; a shorter element yields as many whole records as it holds.
  Records(ctx, 56, 5, DecodeSpecificConditionRecord, "SpecificConditionRecord");
}
// The second generation's file starts with the newest-record pointer, as the
// regulation lays it out (CardSpecificConditions: conditionPointerNewestRecord),
// followed by noOfSpecificConditionRecords records.
void SpecificConditions2(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  // Has to be read before the records: left out, its two bytes would be taken as the start of the
  // first record and all of them would be shifted.
  Pointer(ctx, "conditionPointerNewestRecord", "int16");
  Records(ctx, Counts(st).noOfSpecificConditionRecords, 5, DecodeSpecificConditionRecord,
          "SpecificConditionRecord");
}

void VehicleUnitsUsed(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "CardVehicleUnitsUsed");
  Pointer(ctx, "vehicleUnitPointerNewestRecord", "int16");
  DecodeField(ctx, "cardVehicleUnitRecords", [&] {
    Records(ctx, Counts(st).noOfCardVehicleUnitRecords, 10, DecodeCardVehicleUnitRecord,
            "CardVehicleUnitRecord");
  });
}

void GnssPlaces(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "GNSSAccumulatedDriving");
  Pointer(ctx, "gnssADPointerNewestRecord", "int16");
  DecodeField(ctx, "gnssAccumulatedDrivingRecords", [&] {
    Records(ctx, Counts(st).noOfGNSSADRecords, 18, DecodeGNSSAccumulatedDrivingRecord,
            "GNSSAccumulatedDrivingRecord");
  });
}

void AuthenticationRecords(StructureDecodeState&, DecodeContext& ctx, const char* name) {
  DecodeInteger({}, "int16", ctx, "NewestRecord");
  DecodeRawRecords(5, ctx, name);
}

// The records of a version 2 list: "<what> %d : blank" for an all-zero
// record (passed over), else a node "<what> %d" holding what body reads.
template <typename Body>
void V2Records(DecodeContext& ctx, uint32_t count, int32_t size, const char* what, Body&& body) {
  // As in Records, a count larger than the element allows is cut to the whole records there are.
  const uint32_t n = Bounded(count, size, ctx);
  for (uint32_t i = 0; i < n && ctx.ok; ++i) {
    // Tested before the node is made, so an unused slot takes one line and not a node full of zero
    // values. The index still counts it: if record 0 is blank, the next one shows as 1.
    if (IsBlankRecord(ctx, size)) {
      DecodeValueLine(ctx, "text", FormatLine("%s %u : blank", what, i));
      ctx.SeekTo(ctx.readPos + size);
      continue;
    }
    NodeScope rec(ctx, FormatLine("%s %u", what, i));
    // There is no seek after body, unlike in Records, so body must consume exactly size bytes. For
    // the crossings that is 1 + 1 + 3 bytes plus the GNSS record, which leaves 12 of the 17; for
    // the operations 4 + 1 + 3 plus the same 12 make 20. A field added to a body needs the size
    // changed with it.
    body();
  }
}

void BorderCrossings(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  DecodeInteger({}, "int16", ctx, "NewestRecord");
  // The count comes from the version 2 application identification, which the walk stores only when
  // it was read whole. Without it the number of records is unknown, so a note is shown and the
  // rest of the element stays unread. The ok flag is left alone: a missing count does not fail the
  // file.
  if (!st.v2.read || st.v2.lengthOfFollowingData < 0) {
    InsertTreeNode(ctx, "Error border crossings count not yet read");
    return;
  }
  // Only explains the empty list; V2Records then has nothing to loop over.
  if (st.v2.noOfBorderCrossingRecords == 0) DecodeValueLine(ctx, "text", "No Crossing on Record");
  V2Records(ctx, st.v2.noOfBorderCrossingRecords, 17, "Crossing", [&] {
    DecodeInteger({}, "unsigned char", ctx, "Country Left");
    DecodeInteger({}, "unsigned char", ctx, "Country Entered");
    DecodeGNSSPlaceAuthRecord({}, ctx, nullptr);
    DecodeInteger({}, "int24", ctx, "Odometer");
  });
}

void TypeLine(DecodeContext& ctx, const char* const names[], int known) {
  // With no byte left nothing is shown and no failure is set.
  if (!ctx.Has(1)) return;
  const int t = *ctx.Here();
  ctx.SeekTo(ctx.readPos + 1);
  // known must be the number of entries in names, as it is the only guard on the index. With the
  // four operation names, 3 gives "SIMULT " and 4 gives "UNKNOWN "; 0 is shown as "Not Set", so
  // the empty first entry merely keeps the numbering in step.
  const char* text = t < known ? names[t] : "UNKNOWN ";
  DecodeValueLine(ctx, "type",
                  t == 0 ? FormatLine("Type %d: Not Set", t) : FormatLine("Type %d: %s", t, text));
}

void LoadUnload(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  DecodeInteger({}, "int16", ctx, "NewestRecord");
  // A length of 0 counts as not read here, along with a negative one, so the operations are listed
  // only after an identification that announced data.
  if (!st.v2.read || st.v2.lengthOfFollowingData <= 0) {
    DecodeValueLine(ctx, "text", "Error load unload operations count not yet read");
    return;
  }
  if (st.v2.noOfLoadUnloadRecords == 0) DecodeValueLine(ctx, "text", "No Operations on Record");
  // The regulation's OperationType: 1 load, 2 unload, 3 both at once.
  static const char* const names[] = {"", "LOAD ", "UNLOAD ", "SIMULT "};
  V2Records(ctx, st.v2.noOfLoadUnloadRecords, 20, "Operation", [&] {
    DecodeTimeReal({}, ctx, "time");
    TypeLine(ctx, names, 4);
    DecodeGNSSPlaceAuthRecord({}, ctx, nullptr);
    DecodeInteger({}, "int24", ctx, "Odometer");
  });
}

void LoadType(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  DecodeInteger({}, "int16", ctx, "NewestRecord");
  if (!st.v2.read || st.v2.lengthOfFollowingData <= 0) {
    InsertTreeNode(ctx, "Error load type operations count not yet read");
    return;
  }
  if (st.v2.noOfLoadTypeEntryRecords == 0) DecodeValueLine(ctx, "text", "No Load Types on Record");
  static const char* const names[] = {"", "GOODS ", "PASSENGERS "};
  V2Records(ctx, st.v2.noOfLoadTypeEntryRecords, 5, "LoadType", [&] {
    DecodeTimeReal({}, ctx, "time");
    TypeLine(ctx, names, 3);
  });
}

void VuConfiguration(StructureDecodeState&, DecodeContext& ctx, const char*) {
  DecodeValueLine(ctx, "text",
                  FormatLine("%d of unspecified data (shown here in 128 byte records)", ctx.size));
  DecodeRawRecords(128, ctx, nullptr);
}

void Ignored(StructureDecodeState&, DecodeContext& ctx, const char* name) {
  DecodeIgnoredRecord({}, ctx, name);
}

// A row is found by element id and application class together; the class is the appendix with its
// lowest bit cleared, so appendix 2 and 3 both lead to class 2. An id stands twice where both
// generations have the element, such as 0x0506 with Places1 and Places2. The third column picks
// the suffix shown after the name: rows with 3 show "(G2.2)" although their class is 2. A new
// element needs its row here, or the walk lists it as unknown.
const StructureTableRow kCardTable[] = {
    {0x0002, 0, 1, "ICC", Icc},
    {0x0005, 0, 1, "IC", Ic},
    {0x0501, 0, 1, "Application Identification", ApplicationIdentification1},
    {0xC100, 0, 1, "Card Certificate", CardCertificate},
    {0xC108, 0, 1, "CA Certificate", CaCertificate1},
    {0x0520, 0, 1, "Identification", Identification},
    {0x050E, 0, 1, "Card Download", CardDownload},
    {0x0521, 0, 1, "Driving Licence Information", DrivingLicence},
    {0x0502, 0, 1, "Event Data", EventData1},
    {0x0503, 0, 1, "Fault Data", FaultData},
    {0x0504, 0, 1, "Driver Activity Data", DriverActivity},
    {0x0505, 0, 1, "Vehicles Used", VehiclesUsed},
    {0x0506, 0, 1, "Places", Places1},
    {0x0507, 0, 1, "Current Usage", CurrentUsage},
    {0x0508, 0, 1, "Control Activity Data", ControlActivity},
    {0x0522, 0, 1, "Specific Conditions", SpecificConditions1},
    {0x0002, 2, 2, "ICC", Icc},
    {0x0005, 2, 2, "IC", Ic},
    {0x0501, 2, 2, "Application Identification", ApplicationIdentification2},
    {0xC100, 2, 2, "Card MA Certificate", CardMaCertificate},
    {0xC101, 2, 2, "Card Sign Certificate", CardSignCertificate},
    {0xC108, 2, 2, "CA Certificate", CaCertificate2},
    {0xC109, 2, 2, "Link Certificate", LinkCertificate},
    {0x0520, 2, 2, "Identification", Identification},
    {0x050E, 2, 2, "Card Download", CardDownload},
    {0x0521, 2, 2, "Driving Licence Information", DrivingLicence},
    {0x0502, 2, 2, "Event Data", EventData2},
    {0x0503, 2, 2, "Fault Data", FaultData},
    {0x0504, 2, 2, "Driver Activity Data", DriverActivity},
    {0x0505, 2, 2, "Vehicles Used", VehiclesUsed},
    {0x0506, 2, 2, "Places", Places2},
    {0x0507, 2, 2, "Current Usage", CurrentUsage},
    {0x0508, 2, 2, "Control Activity Data", ControlActivity},
    {0x0522, 2, 2, "Specific Conditions", SpecificConditions2},
    {0x0523, 2, 2, "Vehicle Units Used", VehicleUnitsUsed},
    {0x0524, 2, 2, "GNSS Places", GnssPlaces},
    {0x0525, 2, 3, "Application Identification", ApplicationIdentificationV2},
    {0x0526, 2, 3, "Places Authentication", AuthenticationRecords},
    {0x0527, 2, 3, "GNSS Authentication", AuthenticationRecords},
    {0x0528, 2, 3, "Border Crossings", BorderCrossings},
    {0x0529, 2, 3, "Load Unload", LoadUnload},
    {0x0530, 2, 3, "Load Type", LoadType},
    {0x0531, 2, 3, "Calibration Add Data (Workshop)", Ignored},
    {0x0540, 2, 3, "VU configuration", VuConfiguration},
    {0x050C, 2, 3, "Controller Activity (Control)", Ignored},
};

// ---- vehicle-unit blocks -----------------------------------------------------------------

void Signature128(DecodeContext& ctx) {
  DecodeField(ctx, "signature", [&] { DecodeOctetString({}, 128, ctx, ""); });
}

void DownloadInterfaceVersion(StructureDecodeState&, DecodeContext& ctx, const char* name) {
  DecodeVuDownloadInterfaceVersion({}, ctx, name);
}

void Overview1(StructureDecodeState&, DecodeContext& ctx, const char*) {
  Scratch s;
  // This layout has no record-array headers, and first-generation lists realign on the last record
  // size while it is above 0. Clearing it keeps a size from another block from steering the lists
  // below.
  ctx.lastRecordSize = 0;
  NodeScope type(ctx, "VuOverview");
  DecodeField(ctx, "memberStateCertificate", [&] {
    NodeScope t(ctx, "MemberStateCertificate");
    DecodeOctetString(s, 194, ctx, "");
  });
  DecodeField(ctx, "vuCertificate", [&] {
    NodeScope t(ctx, "VuCertificate");
    DecodeOctetString(s, 194, ctx, "");
  });
  DecodeField(ctx, "vehicleIdentificationNumber", [&] { DecodeIa5String(s, 17, ctx, "VIN"); });
  DecodeField(ctx, "vehicleRegistrationIdentification",
              [&] { DecodeVehicleRegistrationIdentification(s, ctx, nullptr); });
  DecodeField(ctx, "currentDateTime", [&] { DecodeTimeReal(s, ctx, "currentDateTime"); });
  DecodeField(ctx, "vuDownloadablePeriod", [&] { DecodeVuDownloadablePeriod(s, ctx, nullptr); });
  DecodeField(ctx, "cardSlotsStatus", [&] { DecodeOctetString(s, 1, ctx, "status"); });
  DecodeField(ctx, "vuDownloadActivityData", [&] { DecodeVuDownloadActivityData(s, ctx, nullptr); });
  DecodeField(ctx, "vuCompanyLocksData", [&] { DecodeVuCompanyLocksData(s, ctx, nullptr); });
  DecodeField(ctx, "vuControlActivityData", [&] { DecodeVuControlActivityData(s, ctx, nullptr); });
  Signature128(ctx);
}

void Activities1(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  Scratch s;
  NodeScope type(ctx, "VuActivities");
  // The scratch window lies over st.vuDay, so the day is stored while it is shown. The
  // vehicle-unit walk reads it after a silent pass over the block and puts the date into the
  // block's title.
  DecodeField(ctx, "downloadDay", [&] { DecodeTimeReal(Scratch::Of(st.vuDay), ctx, "downloadDay"); });
  // From here on the fields have no fixed place of their own: each list begins where the one
  // before it ended, so a failure ends the block instead of reading on from a wrong position.
  if (!ctx.ok) return;
  DecodeField(ctx, "odometerValueMidnight", [&] { DecodeInteger(s, "int24", ctx, ""); });
  if (!ctx.ok) return;
  DecodeField(ctx, "vuCardIWData", [&] { DecodeVuCardIWData(s, ctx, ""); });
  DecodeField(ctx, "vuActivityDailyData", [&] { DecodeVuActivityDailyData(s, ctx, nullptr); });
  if (!ctx.ok) return;
  DecodeField(ctx, "vuPlaceDailyWorkPeriodData", [&] { DecodeVuPlaceDailyWorkPeriodData(s, ctx, nullptr); });
  if (!ctx.ok) return;
  DecodeField(ctx, "VuSpecificConditionData", [&] { DecodeVuSpecificConditionData(s, ctx, nullptr); });
  if (!ctx.ok) return;
  Signature128(ctx);
}

void EventsFaults1(StructureDecodeState&, DecodeContext& ctx, const char*) {
  Scratch s;
  NodeScope type(ctx, "VuEventsAndFaults");
  DecodeField(ctx, "vuFaultData", [&] { DecodeVuFaultData(s, ctx, nullptr); });
  DecodeField(ctx, "vuEventData", [&] { DecodeVuEventData(s, ctx, nullptr); });
  DecodeField(ctx, "vuOverSpeedingControlData", [&] { DecodeVuOverSpeedingControlData(s, ctx, nullptr); });
  DecodeField(ctx, "vuOverSpeedingEventData", [&] { DecodeVuOverSpeedingEventData(s, ctx, nullptr); });
  DecodeField(ctx, "vuTimeAdjustmentData", [&] { DecodeVuTimeAdjustmentData(s, ctx, nullptr); });
  Signature128(ctx);
}

void DetailedSpeed1(StructureDecodeState&, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "VuDetailedSpeed");
  DecodeField(ctx, "vuDetailedSpeedData", [&] { DecodeVuDetailedSpeedData({}, ctx, nullptr); });
  Signature128(ctx);
}

void Technical1(StructureDecodeState&, DecodeContext& ctx, const char*) {
  NodeScope type(ctx, "VuTechnicalData");
  DecodeField(ctx, "vuIdentification", [&] { DecodeVuIdentification({}, ctx, nullptr); });
  DecodeField(ctx, "sensorPaired", [&] { DecodeSensorPaired({}, ctx, nullptr); });
  DecodeField(ctx, "vuCalibrationData", [&] { DecodeVuCalibrationData({}, ctx, nullptr); });
  Signature128(ctx);
}

// One array of a second-generation block: its node, then the array.
struct ArrayStep {
  const char* node;
  const char* arrayName;
  // Handed to the array decoder along with the record function. An entry with byHand does not use
  // it, since that function gets the scratch, the context and the name alone.
  int type;  // 0: any
  // Each entry sets one of the three functions and leaves the others null. fixed reads one record
  // of a known layout, variable also gets the size of the record, as certificates and signatures
  // need, and byHand takes over the whole array. RunArray looks for byHand first, then variable,
  // and calls fixed without a test, so an entry with none of them would fail there.
  RecordDecoder fixed;
  VariableRecordDecoder variable;
  void (*byHand)(Scratch, DecodeContext&, const char*);
};

// scratch: where each record of the array is read (the same place for all).
bool RunArray(const ArrayStep& step, DecodeContext& ctx, Scratch scratch = {}) {
  NodeScope n(ctx, step.node);
  if (step.byHand) {
    step.byHand(scratch, ctx, step.arrayName);
    // The functions that take a whole array return nothing, so their outcome is read from the
    // context.
    return ctx.ok;
  }
  if (step.variable) return DecodeVariableRecordArray(step.variable, step.arrayName, scratch, ctx, step.type);
  return DecodeRecordArray(step.fixed, step.arrayName, scratch, ctx, step.type);
}

void RunArrays(DecodeContext& ctx, const char* node, std::span<const ArrayStep> steps, bool stopOnFailure) {
  // With stopOnFailure the first failed array ends the block and the flag stays as that array left
  // it, for the walk to see. Without it the flag is raised again and the next array gets its turn.
  // The steps have to stand in the order of the arrays in the block, because each begins where the
  // last one stopped.
  NodeScope type(ctx, node);
  for (const ArrayStep& step : steps) {
    if (ctx.Exhausted()) return;
    const bool ok = RunArray(step, ctx);
    if (!ok && stopOnFailure) return;
    if (!ok) ctx.ok = true;  // the block goes on after a failed array
  }
}

void TimeRecord(Scratch s, DecodeContext& ctx, const char* name) { DecodeTimeReal(s, ctx, name); }
void VinRecord(Scratch s, DecodeContext& ctx, const char* name) {
  DecodeVehicleIdentificationNumber(s, ctx, name);
}
void OdometerRecord(Scratch s, DecodeContext& ctx, const char* name) { DecodeOdometerShort(s, ctx, name); }
// Labelled with the array's name: "signatureRecords" in some blocks,
// "signature" in others.
void SignatureRecord(Scratch s, DecodeContext& ctx, int32_t size, const char* name) {
  DecodeSignatureRecord(s, ctx, size, name);
}

void OverviewArrays(DecodeContext& ctx, bool v2) {
  // Both versions share this list, and v2 changes one entry: the registration array has type 36
  // and a decoder for nation and number in place of type 11 and the number alone. The other
  // entries are read alike.
  const ArrayStep steps[] = {
      {"memberStateCertificateRecordArray", "memberStateCertificates", 4, nullptr,
       DecodeMemberStateCertificateRecord, nullptr},
      {"vuCertificateRecordArray", "vuCertificates", 15, nullptr, DecodeVuCertificate, nullptr},
      {"vehicleIdentificationNumberArray", "vehicleIdentificationNumbers", 10, VinRecord, nullptr, nullptr},
      {"vehicleRegistrationNumberRecordArray", "vehicleRegistrationNumbers", v2 ? 36 : 11,
       v2 ? DecodeVehicleRegistrationIdentificationRecord : DecodeVehicleRegistrationNumber, nullptr,
       nullptr},
      {"currentDateTimeRecordArray", "currentDateTimeRecords", 3, TimeRecord, nullptr, nullptr},
      {"vuDownloadablePeriodRecordArray", "vuDownloadablePeriodRecords", 19, DecodeVuDownloadablePeriod,
       nullptr, nullptr},
      {"cardSlotsStatusRecordArray", "cardSlotsStatus", 2, DecodeCardSlotsStatus, nullptr, nullptr},
      {"vuDownloadActivityDataRecordArray", "vuDownloadActivityData", 20, DecodeVuDownloadActivityData2,
       nullptr, nullptr},
      {"vuCompanyLocksDataRecordArray", "vuCompanyLocksRecords", 16, DecodeVuCompanyLocksRecord2, nullptr,
       nullptr},
      {"vuControlActivityDataRecordArray", "vuControlActivityRecords", 17, DecodeVuControlActivityRecord2,
       nullptr, nullptr},
      {"signatureRecordArray", "signatureRecords", 8, nullptr, SignatureRecord, nullptr},
  };
  RunArrays(ctx, "VuOverview", steps, true);
}
void Overview2(StructureDecodeState&, DecodeContext& ctx, const char*) { OverviewArrays(ctx, false); }
void OverviewV2(StructureDecodeState&, DecodeContext& ctx, const char*) { OverviewArrays(ctx, true); }

void ActivitiesArrays(StructureDecodeState& st, DecodeContext& ctx, bool v2) {
  NodeScope type(ctx, v2 ? "VuActivities (G2.2)" : "VuActivities (G2)");
  // The list is built on each call because names, types and some decoders depend on v2. The places
  // and GNSS arrays have decoders of their own in version 2; the card, activity and specific
  // condition arrays use the same function for both.
  std::vector<ArrayStep> steps = {
      {v2 ? "dateOfDayDownloadedRecordArray (G2,G2.2)" : "dateOfDayDownloadedRecordArray",
       "dateOfDayDownloaded", v2 ? 6 : 0, TimeRecord, nullptr, nullptr},
      {v2 ? "odometerValueMidnightRecordArray (G2,G2.2)" : "odometerValueMidnightRecordArray",
       "odometerValueMidnight", 0, OdometerRecord, nullptr, nullptr},
      {v2 ? "vuCardIWRecordArray (G2,G2.2)" : "vuCardIWRecordArray", "IW Record Header", 0, nullptr, nullptr,
       DecodeVuCardIWRecordArray},
      {v2 ? "vuActivityDailyRecordArray (G2,G2.2)" : "vuActivityDailyRecordArray", nullptr, 0, nullptr,
       nullptr, DecodeVuActivityChangeArray},
      {v2 ? "vuPlaceDailyWorkPeriodRecordArray (G2.2)" : "vuPlaceDailyWorkPeriodRecordArray", nullptr, 0,
       nullptr, nullptr, v2 ? DecodeVuPlaceDailyWorkPeriodArray3 : DecodeVuPlaceDailyWorkPeriodArray},
      {v2 ? "VuGNSSADRecordArray (G2.2)" : "VuGNSSADRecordArray", nullptr, 0, nullptr, nullptr,
       v2 ? DecodeVuGNSSADRecordArray3 : DecodeVuGNSSADRecordArray},
      {v2 ? "VuSpecificConditionRecordArray (G2,G2.2)" : "VuSpecificConditionRecordArray", nullptr, 0,
       nullptr, nullptr, DecodeVuSpecificConditionArray},
  };
  // Appended after the specific conditions and before the signature, which is run on its own
  // below. These two arrays belong to the version 2 block only; asking for them in an older one
  // would take its signature for a crossing.
  if (v2) {
    steps.push_back(
        {"VuBorderCrossingData", "Border Crossing", 34, DecodeVuBorderCrossingRecord, nullptr, nullptr});
    steps.push_back({"VuLoadingData", "Loading", 35, DecodeVuLoadUnloadRecord, nullptr, nullptr});
  }
  // Every dateOfDayDownloaded record is read into the block's day, so the
  // last one names the block.
  bool ok = RunArray(steps[0], ctx, Scratch::Of(st.vuDay));
  // Starts at 1, since the day array has been run above with its own scratch. The first failure
  // ends the loop, and the signature is then left out as well, because its place is no longer
  // known.
  for (std::size_t i = 1; ok && i < steps.size(); ++i) ok = RunArray(steps[i], ctx);
  if (ok && ctx.ok) {
    const ArrayStep sig{"signatureRecordArray", "signature", v2 ? 8 : 0, nullptr, SignatureRecord, nullptr};
    RunArray(sig, ctx);
  }
}
void Activities2(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  ActivitiesArrays(st, ctx, false);
}
void ActivitiesV2(StructureDecodeState& st, DecodeContext& ctx, const char*) {
  ActivitiesArrays(st, ctx, true);
}

void EventsFaults2(StructureDecodeState&, DecodeContext& ctx, const char*) {
  static const ArrayStep steps[] = {
      {"vuFaultRecordArray", "Fault Records", 0, nullptr, nullptr, DecodeVuFaultRecordArray},
      {"vuEventRecordArray", "Event Records", 0, nullptr, nullptr, DecodeVuEventRecordArray},
      {"vuOverSpeedingControlRecordArray", "vuOverSpeedingControlData", 0, DecodeVuOverSpeedingControlData,
       nullptr, nullptr},
      {"vuOverSpeedingEventRecordArray", "vuOverSpeedingEventRecords", 0, DecodeVuOverSpeedingEventRecord2,
       nullptr, nullptr},
      {"vuTimeAdjustmentRecordArray", "vuTimeAdjustmentRecords", 0, DecodeVuTimeAdjustmentRecord2, nullptr,
       nullptr},
      {"signatureRecordArray", "signatureRecords", 0, nullptr, SignatureRecord, nullptr},
  };
  RunArrays(ctx, "VuEventsAndFaults (G2,G2.2)", steps, false);
}

void DetailedSpeed2(StructureDecodeState&, DecodeContext& ctx, const char*) {
  static const ArrayStep steps[] = {
      {"vuDetailedSpeedBlockRecordArray", "Speed Block Header", 0, nullptr, nullptr,
       DecodeVuDetailedSpeedBlockArray},
      {"signatureRecordArray", "signatureRecords", 0, nullptr, SignatureRecord, nullptr},
  };
  RunArrays(ctx, "VuDetailedSpeed (G2,G2.2)", steps, false);
}

// Version 2 identifications carry the digital map version (138 bytes, not
// 126); version 2 calibrations the paired equipment, longer seals, the load
// type and the country (252 bytes, not 212).
void TechnicalArrays(DecodeContext& ctx, const char* node, RecordDecoder identification,
                     RecordDecoder calibration) {
  const ArrayStep steps[] = {
      {"vuIdentificationRecordArray", "vuIdentificationRecords", 0, identification, nullptr, nullptr},
      {"vuSensorPairedRecordArray", "vuSensorPairedRecords", 0, DecodeSensorPaired2, nullptr, nullptr},
      {"vuSensorExternalGNSSCoupleRecordArray", "vuSensorExternalGNSSCoupledRecords", 0,
       DecodeSensorExternalGNSSCoupled, nullptr, nullptr},
      {"vuCalibrationRecordArray", "vuCalibrationRecords", 0, calibration, nullptr, nullptr},
      {"vuCardRecordArray", "vuCardRecords", 0, DecodeVuCardRecord, nullptr, nullptr},
      {"vuITSConsentRecordArray", "vuITSConsentRecords", 0, DecodeVuITSConsentRecord, nullptr, nullptr},
      {"vuPowerSupplyInterruptionRecordArray", "vuPowerSupplyInterruptionRecords", 0,
       DecodeVuPowerSupplyInterruptionRecord, nullptr, nullptr},
      {"signatureRecordArray", "signature", 0, nullptr, SignatureRecord, nullptr},
  };
  RunArrays(ctx, node, steps, true);
}
void Technical2(StructureDecodeState&, DecodeContext& ctx, const char*) {
  TechnicalArrays(ctx, "VuTechnicalData (G2)", DecodeVuIdentification2, DecodeVuCalibrationRecord2);
}
void TechnicalV2(StructureDecodeState&, DecodeContext& ctx, const char*) {
  TechnicalArrays(ctx, "VuTechnicalData (G2.2)", DecodeVuIdentification3, DecodeVuCalibrationRecord3);
}

// Looked up by the first column alone, the byte behind the 0x76 marker. The block walk shows the
// name as it stands, without a suffix, so the generation is written into the name. Events and
// detailed speed of 0x33 and 0x34 share their functions with 0x23 and 0x24, whose arrays are taken
// with any type.
const StructureTableRow kVuTable[] = {
    {0x00, 0, 3, "Download Interface Version", DownloadInterfaceVersion},
    {0x01, 0, 1, "Overview", Overview1},
    {0x02, 0, 1, "Activities", Activities1},
    {0x03, 0, 1, "Events and Faults", EventsFaults1},
    {0x04, 0, 1, "Detailed Speed", DetailedSpeed1},
    {0x05, 0, 1, "Technical Data", Technical1},
    {0x21, 0, 1, "Overview (G2)", Overview2},
    {0x22, 0, 1, "Activities (G2)", Activities2},
    {0x23, 0, 1, "Events and Faults (G2)", EventsFaults2},
    {0x24, 0, 1, "Detailed Speed (G2)", DetailedSpeed2},
    {0x25, 0, 1, "Technical Data (G2)", Technical2},
    {0x31, 2, 3, "Overview (G2.2)", OverviewV2},
    {0x32, 2, 3, "Activities (G2.2)", ActivitiesV2},
    {0x33, 2, 3, "Events and Faults (G2.2)", EventsFaults2},
    {0x34, 2, 3, "Detailed Speed (G2.2)", DetailedSpeed2},
    {0x35, 2, 3, "Technical Data (G2.2)", TechnicalV2},
};

// ---- walks ---------------------------------------------------------------------------

// Passes items on until the stop flag is raised; after that nothing reaches
// the real sink.
class StopCheckingSink : public DecodeTreeSink {
 public:
  StopCheckingSink(DecodeTreeSink* sink, const DecodeWalkOptions& options)
      : m_sink(sink), m_options(options) {}
  DecodeItem AddItem(DecodeItem parent, const std::string& text, bool isNode) override {
    // A decoder may go on for a few items after the stop and use what it gets as a parent, so a
    // dropped item still needs a positive handle. The numbers start at 2^40 + 1, far above what a
    // sink that counts from 1 would reach.
    if (m_options.Stopped()) return ++m_dropped + (int64_t{1} << 40);
    return m_sink->AddItem(parent, text, isNode);
  }
  void Repaint() override {
    if (!m_options.Stopped()) m_sink->Repaint();
  }

 private:
  DecodeTreeSink* m_sink;
  // Held by reference, so the options must outlive the sink. Both walks build the sink on their
  // own stack from the options of their caller.
  const DecodeWalkOptions& m_options;
  int64_t m_dropped = 0;
};

void Message(const DecodeWalkOptions& options, int text) {
  // Text 580 is the caption of all these messages. Without a message function the reason is not
  // told, and the caller has only the result to go by.
  if (options.message) options.message(g_TextTable.GetText(580), g_TextTable.GetText(text));
}

// The high byte comes first: 05 01 gives 0x0501. Used for element ids and lengths; the caller has
// to make sure that two bytes are there.
uint32_t Be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }

}  // namespace

std::span<const StructureTableRow> CardStructureTable() { return kCardTable; }
std::span<const StructureTableRow> VuStructureTable() { return kVuTable; }

// An odd appendix finds the row of the even one below it, so appendix 1 leads to the class 0 row.
// The walk uses that to tell a known element from an unknown one, although it does not decode odd
// appendices.
const StructureTableRow* FindCardStructureRow(uint32_t fid, uint32_t appendix) {
  for (const StructureTableRow& row : kCardTable)
    if (row.key == fid && row.applicationClass == (appendix & ~1u)) return &row;
  return nullptr;
}

const StructureTableRow* FindVuStructureRow(uint32_t trtp) {
  for (const StructureTableRow& row : kVuTable)
    if (row.key == trtp) return &row;
  return nullptr;
}

const char* GenerationSuffix(uint32_t label) {
  switch (label) {
    case 1:
      return " (G1)";
    case 2:
      return " (G2)";
    case 3:
      return " (G2.2)";
    default:
      return " (G?)";
  }
}

std::vector<uint8_t> LineariseCyclicBuffer(const std::vector<uint8_t>& buffer, uint32_t length,
                                           uint32_t oldest) {
  // Also guards the modulo below against a length of 0.
  if (length == 0 || buffer.size() < length) return {};
  // Unrolls the ring so that the oldest record comes first. With length 5 and oldest 3 the source
  // order is 3, 4, 0, 1, 2; an oldest pointer beyond the length wraps round as well. Two zero
  // bytes follow the data, and a caller that passes length as the size keeps them out of reach of
  // the readers.
  std::vector<uint8_t> out(std::size_t{length} + 2, 0);
  for (uint32_t i = 0; i < length; ++i) out[i] = buffer[(oldest + i) % length];
  return out;
}

namespace {
// A line of the tree's top level, after everything written so far.
void TopLevelLine(DecodeTreeSink* out, const std::string& text) {
  // A context without data serves merely to insert: its current node is the top level, and a null
  // sink makes it silent.
  DecodeContext top(nullptr, 0, out);
  DecodeValueLine(top, "text", text);
}
}  // namespace

DecodeWalkResult DecodeCardFile(const uint8_t* bytes, std::size_t length, const DecodeWalkOptions& options) {
  // Skips the two marker bytes of card data that was read through a vehicle unit; the elements
  // follow directly behind them.
  const std::size_t start = (length >= 2 && bytes[0] == 0x76 && bytes[1] == 0x06) ? 2 : 0;
  // First pass: the card type and version of each application.
  bool chosen = false;
  // Checks the whole chain before the sink is used, so a refused file adds nothing to the tree.
  // Every application identification with an even appendix is tested, and one that does not pass
  // refuses the file even if another did.
  for (std::size_t p = start; p < length;) {
    if (options.Stopped()) return DecodeWalkResult::Stopped;
    if (length - p < 5) break;  // a cut header: the second pass reports it
    const uint32_t fid = Be16(bytes + p);
    const uint32_t appendix = bytes[p + 2];
    // A declared length beyond the end is cut to what is there, so p lands on the end of the file
    // and no read goes past it.
    const std::size_t n = std::min<std::size_t>(Be16(bytes + p + 3), length - p - 5);
    const uint8_t* data = bytes + p + 5;
    if (fid == 0x0501 && (appendix & 1) == 0) {
      if (n < 5) {
        Message(options, 584);
        return DecodeWalkResult::Refused;
      }
      // These are the bytes ApplicationIdentificationStart reads first: the card type, then the
      // two bytes of the structure version. Only type 1 goes on. A version of 03 00 is refused by
      // its first byte, while 01 03 brings a message and is decoded all the same.
      if (data[0] != 1) {
        Message(options, 583);
        return DecodeWalkResult::Refused;
      }
      if (data[1] > 2) {
        Message(options, 581);
        return DecodeWalkResult::Refused;
      }
      chosen = true;
      if (data[2] > 2) Message(options, 582);
    }
    // Advances by at least the 5 header bytes, so elements of length 0 cannot hold the loop in
    // place.
    p += 5 + n;
  }
  if (!chosen) {
    Message(options, 585);
    return DecodeWalkResult::Refused;
  }

  StopCheckingSink sink(options.sink, options);
  // Stays null when there is no sink, so that contexts know they are silent. Passing the wrapper
  // on regardless would make it call through a null pointer.
  DecodeTreeSink* out = options.sink ? &sink : nullptr;
  // One state for the whole card: counts read from an early element are still there when the lists
  // come, for both generations side by side.
  StructureDecodeState state;
  TrackedAllocations allocations;
  bool failed = false;
  uint32_t damagedRecords = 0;
  for (std::size_t p = start; p < length;) {
    if (options.Stopped()) return DecodeWalkResult::Stopped;
    DecodeContext top(nullptr, 0, out);
    if (length - p < 5) {
      InsertTreeNode(top, FormatLine("Error in file format: element header cut at offset %zu", p));
      failed = true;
      break;
    }
    const uint32_t fid = Be16(bytes + p);
    const uint32_t appendix = bytes[p + 2];
    const uint32_t declared = Be16(bytes + p + 3);
    // For a declared length of 100 with 40 bytes left, n is 40; the difference from declared is
    // what marks the element as cut further down.
    const std::size_t n = std::min<std::size_t>(declared, length - p - 5);
    const uint8_t* data = bytes + p + 5;
    p += 5 + n;
    const StructureTableRow* row = FindCardStructureRow(fid, appendix);
    // An element no table row knows still stands in the tree, with what its
    // header says of it.
    if (!row) {
      DecodeValueLine(top, "text",
                      n < declared ? FormatLine("Unknown element %4.4X, appendix %u (%u of %u bytes, cut)",
                                                fid, appendix, static_cast<unsigned>(n), declared)
                                   : FormatLine("Unknown element %4.4X, appendix %u (%u bytes)", fid,
                                                appendix, declared));
    }
    // Unknown elements and those with an odd appendix are passed over by their length, which is
    // possible because each header states one. Being unknown is no failure, but running past the
    // end of the file is.
    if (!row || (appendix & 1)) {
      if (n < declared) {
        InsertTreeNode(top,
                       FormatLine("Error element %4.4X length %u beyond the end of the file", fid, declared));
        failed = true;
      }
      continue;
    }
    // The scratch blocks of the previous element end here. What has to last longer, such as the
    // activity buffer, is kept in the state by value.
    allocations.FreeTrackedAllocs();
    DecodeContext ctx(data, static_cast<int32_t>(n), out);
    ctx.allocations = &allocations;
    const bool cut = n < declared;
    const char* suffix = GenerationSuffix(row->generationLabel);
    // A cut element says so in its own line: the bytes it has, of those it
    // states.
    ctx.current = InsertTreeNode(
        ctx,
        cut ? FormatLine("%s%s (%u of %u bytes, cut)", row->name, suffix, static_cast<unsigned>(n), declared)
            : FormatLine("%s%s (%u)", row->name, suffix, static_cast<unsigned>(n)));
    // Remembered for the daily activity records, which are read further down from a context of
    // their own but belong under this node.
    const DecodeItem elementNode = ctx.current;
    // Must be set before decode is called: it selects the counts, and for the vehicles also the
    // record layout.
    state.generationIndex = row->applicationClass ? 1 : 0;
    row->decode(state, ctx, row->name);
    const std::string error = ctx.errorText.empty() ? std::string("Error") : ctx.errorText;
    // Goes under the element's node, because the functions called above have put the current node
    // back by now.
    if (!ctx.ok) InsertTreeNode(ctx, error);
    // The error also stands at the top level, where it is seen without
    // opening the element it lies in.
    if (cut) {
      // The cut is named in preference to the decoder's own error, which it most likely caused. It
      // fails the file even when the decoder coped with the bytes it had.
      TopLevelLine(out, FormatLine("Error element %s%s length %u beyond the end of the file (%u bytes there)",
                                   row->name, suffix, declared, static_cast<unsigned>(n)));
      failed = true;
    } else if (!ctx.ok) {
      TopLevelLine(out, FormatLine("Error in %s%s: %s", row->name, suffix, error.c_str()));
    }
    // A failed element does not end the walk, since the next one is found by the stated length.
    // The continue skips the lines below, so its partial counts are not taken over and later lists
    // go by the last complete ones.
    if (!ctx.ok) {
      failed = true;
      continue;
    }
    // Filed under its own generation, so the identification of the second application does not
    // replace the counts of the first.
    if (fid == 0x0501) state.counts[state.generationIndex] = state.pending;
    if (fid == 0x0525) state.v2 = state.v2Pending;
    if (fid == 0x0504) {
      // The ring is as long as the bytes really copied, not as long as the identification says.
      const uint32_t L = static_cast<uint32_t>(state.activityBuffer.size());
      std::vector<uint8_t> linear =
          LineariseCyclicBuffer(state.activityBuffer, L, state.activityPointerOldestDayRecord);
      if (linear.empty()) continue;
      // Distance of the newest record from the oldest, which is its offset in the unrolled copy.
      // With L = 1000, oldest 900 and newest 100 the difference is -800, and adding L gives 200:
      // (900 + 200) % 1000 is 100 again.
      int64_t last = int64_t{state.activityPointerNewestRecord} - state.activityPointerOldestDayRecord;
      if (last < 0) last += L;
      DecodeContext records(linear.data(), static_cast<int32_t>(L), out);
      records.allocations = &allocations;
      records.current = elementNode;
      records.current = InsertTreeNode(records, "Activity Data Records");
      CardActivityRecordState recordState;
      // The position is tested after a record was read, so the record that starts at last is still
      // read and the loop ends behind it. recordState is handed from call to call and adds up the
      // damaged records for the closing line.
      while (!options.Stopped() && DecodeCardActivityRecords(recordState, records) &&
             records.readPos <= last) {
      }
      damagedRecords += recordState.damagedRecords;
    }
  }
  // Asked before the result is worked out: after a stop the tree is incomplete, whatever was read
  // up to then.
  if (options.Stopped()) return DecodeWalkResult::Stopped;
  if (failed) return DecodeWalkResult::Failed;
  DecodeContext top(nullptr, 0, out);
  // Read whole, but not sound: the damaged daily records are named (each
  // is marked in the tree).
  DecodeValueLine(
      top, "text",
      damagedRecords == 0
          ? std::string("Read complete")
          : FormatLine("Read complete; damaged daily activity records: %u (their activity changes "
                       "run back in time; each is read only up to there)",
                       damagedRecords));
  return DecodeWalkResult::Completed;
}

namespace {
// Header of another program written before the first block.
constexpr std::size_t kForeignLeadLength = 256;

// Where the blocks of a vehicle-unit file begin: 0, or 256 after a foreign lead-in.
std::size_t VuStart(const uint8_t* bytes, std::size_t length) {
  if (length >= 2 && bytes[0] == 0x76) return 0;
  // More than 257 bytes are needed for the type at offset 257 to exist. The marker byte alone
  // could be chance, so the byte behind it must also name a known block.
  if (length > kForeignLeadLength + 1 && bytes[kForeignLeadLength] == 0x76 &&
      FindVuStructureRow(bytes[kForeignLeadLength + 1]))
    return kForeignLeadLength;
  return 0;
}

// Some units write zeros and then a first-generation activities block without
// its 76 02 marker between two blocks. The zeros from p count as that only
// when such a block reads whole behind them and a block marker follows it;
// then the block's offset, else 0.
std::size_t UnmarkedActivitiesAfterZeros(const uint8_t* bytes, std::size_t length, std::size_t p,
                                         StructureDecodeState& state, TrackedAllocations& allocations) {
  while (p < length && bytes[p] == 0) ++p;
  // Zeros in front of a regular 0x76 marker are not accepted by this function, nor are zeros that
  // run to the end. The caller starts on a zero byte, so a found offset is always above 0 and
  // cannot be confused with the 0 for nothing found.
  if (p == length || bytes[p] == 0x76) return 0;
  const StructureTableRow* row = FindVuStructureRow(0x02);
  if (!row) return 0;
  DecodeContext silent(bytes + p, static_cast<int32_t>(std::min<std::size_t>(length - p, INT32_MAX)),
                       nullptr);
  silent.allocations = &allocations;
  silent.lastRecordSize = 0;
  row->decode(state, silent, "activities");
  const std::size_t end = p + static_cast<std::size_t>(silent.readPos);
  // All of these must hold: the block read without a failure, it consumed something, and a marker
  // stands right behind it. A block that ends with the file is therefore not taken, as nothing
  // confirms its end.
  if (!silent.ok || silent.readPos == 0 || end >= length || bytes[end] != 0x76) return 0;
  return p;
}

// Room behind a cut block for what its record counts call for: the largest
// first-generation list (65535 speed records of 64 bytes) and more.
constexpr std::size_t kCutBlockRoom = (std::size_t{1} << 22) + (std::size_t{1} << 16);

// The length a block's own counts call for when the end of the file cuts
// it: read again with zeros behind the end, it reads whole and ends past
// the bytes there are. 0 for a block that reads whole, or fails otherwise.
std::size_t CutBlockLength(const StructureTableRow& row, const StructureDecodeState& state,
                           const uint8_t* block, std::size_t present) {
  // Reads the block silently from the given bytes and returns where it ended, or nothing when it
  // failed.
  const auto readTo = [&](const uint8_t* bytes, std::size_t n) -> std::optional<std::size_t> {
    // Works on a copy, so that a trial reading does not change the counts and the day the walk
    // itself uses.
    StructureDecodeState probe = state;
    TrackedAllocations allocations;
    DecodeContext silent(bytes, static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX)), nullptr);
    silent.allocations = &allocations;
    silent.lastRecordSize = 0;
    row.decode(probe, silent, row.name);
    if (!silent.ok) return std::nullopt;
    return static_cast<std::size_t>(silent.readPos);
  };
  // The usual case, which also spares an intact block the large copy below.
  if (readTo(block, present)) return 0;
  std::vector<uint8_t> padded(block, block + present);
  // The copy gives the counts room to run past the real end. The room is 4259840 bytes, and the
  // largest first-generation list takes 65535 * 64 = 4194240. Zeros read as empty records, so
  // whether the block now ends without a failure depends on its own counts.
  padded.resize(present + kCutBlockRoom, 0);
  const std::optional<std::size_t> stated = readTo(padded.data(), padded.size());
  // With 1000 bytes present and a padded reading that ends at 1500, the block is cut and 1500 is
  // returned. If the padded reading fails too, the block is broken in another way and counts as
  // not cut.
  return stated && *stated > present ? *stated : 0;
}

// True when only zeros are left from p: padding up to the end of the file.
bool OnlyZerosLeft(const uint8_t* bytes, std::size_t length, std::size_t p) {
  return std::all_of(bytes + p, bytes + length, [](uint8_t b) { return b == 0; });
}
}  // namespace

DecodeWalkResult DecodeVuFile(const uint8_t* bytes, std::size_t length, const DecodeWalkOptions& options) {
  StopCheckingSink sink(options.sink, options);
  DecodeTreeSink* out = options.sink ? &sink : nullptr;
  StructureDecodeState state;
  TrackedAllocations allocations;
  // The context of the block read last. A format error found between blocks goes under that
  // block's node, or to the top level when no block has been read yet.
  DecodeContext last(nullptr, 0, out);
  uint32_t damagedDays = 0;
  std::size_t p = VuStart(bytes, length);
  while (p < length) {
    if (options.Stopped()) return DecodeWalkResult::Stopped;
    bool unmarked = false;
    if (bytes[p] != 0x76) {
      // Zeros to the end are padding, and the file still counts as complete. This has to be asked
      // before the search for an unmarked block, which gives the same 0 for plain padding as for
      // an error.
      if (bytes[p] == 0 && OnlyZerosLeft(bytes, length, p)) break;
      // Anything else that is not a block start ends the walk here.
      const std::size_t block =
          bytes[p] == 0 ? UnmarkedActivitiesAfterZeros(bytes, length, p, state, allocations) : 0;
      if (block == 0) {
        InsertTreeNode(last, FormatLine("Error in file format: record start format error %2.2x %2.2x",
                                        bytes[p], p + 1 < length ? bytes[p + 1] : 0));
        return DecodeWalkResult::Failed;
      }
      p = block;
      unmarked = true;
    }
    // A marker as the very last byte has no type behind it. An unmarked block has none to read, so
    // it is exempt.
    if (!unmarked && p + 1 >= length) {
      InsertTreeNode(last,
                     FormatLine("Error in file format: record start format error %2.2x %2.2x", bytes[p], 0));
      return DecodeWalkResult::Failed;
    }
    // For the unmarked block the type is known from the search, and p already stands on its first
    // data byte, so no marker is skipped.
    const uint32_t trtp = unmarked ? 0x02 : bytes[p + 1];
    if (!unmarked) p += 2;
    const StructureTableRow* row = FindVuStructureRow(trtp);
    // A block does not state its length, so the start of the next one cannot be found behind an
    // unknown type. That is why the walk ends here, while the card walk steps over an unknown
    // element.
    if (!row) {
      DecodeContext top(nullptr, 0, out);
      InsertTreeNode(top, FormatLine("Error unrecogised file element %2.2X", trtp));
      return DecodeWalkResult::Failed;
    }
    allocations.FreeTrackedAllocs();
    // The context counts in 32 bits, so a larger rest is capped. The block may use all bytes to
    // the end of the file, as its length shows only by reading it.
    DecodeContext ctx(bytes + p, static_cast<int32_t>(std::min<std::size_t>(length - p, INT32_MAX)), out);
    ctx.allocations = &allocations;
    ctx.lastRecordSize = 0;  // each block realigns on its own headers
    std::string node = row->name;
    if (trtp == 0x02 || trtp == 0x22 || trtp == 0x32) {
      // The title needs the date and the damage mark before the node is inserted, as items can
      // only be appended. So an activities block is read twice: first on a copy without a sink,
      // which leaves the position of ctx untouched, then for the tree.
      DecodeContext silent = ctx.SilentCopy();
      // Cleared so that a block whose day cannot be read does not show the day of the block before
      // it.
      state.vuDay = 0;
      row->decode(state, silent, "activities");
      node += ' ';
      node += FormatDateText(state.vuDay);
      // Counts blocks, not runs: a day with three damaged runs adds 1 to damagedDays.
      if (silent.damagedActivityRuns > 0) {
        node += " (damaged)";
        ++damagedDays;
      }
    }
    // A block the end of the file cuts says so in its own line, as a cut
    // card element does: the bytes it has, of those its counts call for.
    const std::size_t present = length - p;
    // 0 means the block is not cut. That same value chooses the title below and the wording of the
    // error line.
    const std::size_t stated = CutBlockLength(*row, state, bytes + p, present);
    ctx.current =
        InsertTreeNode(ctx, stated ? FormatLine("%s (%u of %u bytes, cut)", node.c_str(),
                                                static_cast<unsigned>(present), static_cast<unsigned>(stated))
                                   : node);
    row->decode(state, ctx, row->name);
    // Copied after decode, when the current node is the block's own again.
    last = ctx;
    // Unlike a failed card element, a failed block ends the walk: its length is known only from a
    // complete reading, so the place of the next block is lost.
    if (!ctx.ok) {
      const std::string error = ctx.errorText.empty() ? std::string("Error") : ctx.errorText;
      InsertTreeNode(ctx, error);
      TopLevelLine(
          out, stated
                   ? FormatLine("Error block %s length %u beyond the end of the file (%u bytes there)",
                                node.c_str(), static_cast<unsigned>(stated), static_cast<unsigned>(present))
                   : FormatLine("Error in %s: %s", node.c_str(), error.c_str()));
      return DecodeWalkResult::Failed;
    }
    if (ctx.readPos == 0) {  // a block that reads nothing would never end
      InsertTreeNode(ctx, "Error empty block");
      return DecodeWalkResult::Failed;
    }
    // The bytes the decoder consumed are the length of the block, so a function that reads too
    // little leaves the walk on a byte that is not a marker.
    p += static_cast<std::size_t>(ctx.readPos);
  }
  if (options.Stopped()) return DecodeWalkResult::Stopped;
  DecodeContext top(nullptr, 0, out);
  DecodeValueLine(top, "text",
                  damagedDays == 0
                      ? std::string("Read Complete")
                      : FormatLine("Read Complete; damaged activity days: %u (their activity changes run "
                                   "back in time; each is read only up to there)",
                                   damagedDays));
  // Damaged days leave the result at Completed; they are told in the closing line and in the
  // titles of their blocks.
  return DecodeWalkResult::Completed;
}

namespace {
// True when the file reads as card elements from its start: the element
// chain holds an application identification (FID 0501, even appendix) that
// lies whole in the file, as the card walk's first pass looks for.
bool ReadsAsCardElements(const uint8_t* bytes, std::size_t length) {
  // Subtracting p cannot wrap: the test below keeps p at or under length, because an element is
  // stepped over only if it lies whole in the file.
  for (std::size_t p = 0; length - p >= 5;) {
    const std::size_t declared = Be16(bytes + p + 3);
    // A single length that does not fit rules out card elements. Random data is likely to fail
    // here after a step or two.
    if (declared > length - p - 5) return false;
    if (Be16(bytes + p) == 0x0501 && (bytes[p + 2] & 1) == 0) return true;
    p += 5 + declared;
  }
  return false;
}
}  // namespace

DecodeWalkResult DecodeStructureFile(const uint8_t* bytes, std::size_t length,
                                     const DecodeWalkOptions& options) {
  // A vehicle-unit file starts with 76 and a TRTP other than 06 (76 06 is
  // card data read through a unit). A 256-byte lead-in before the blocks
  // counts only for a file that does not read as card elements: byte 256 of
  // a card lies inside its first certificate, whose bytes are random.
  const bool vu = length >= 2 && bytes[0] == 0x76
                      ? bytes[1] != 0x06
                      : VuStart(bytes, length) == kForeignLeadLength && !ReadsAsCardElements(bytes, length);
  // So 76 01 goes to the block walk and 76 06 to the card walk, which skips those two bytes. What
  // matches neither form, even a file of one byte, also goes to the card walk, where the missing
  // application identification leads to a message and Refused.
  return vu ? DecodeVuFile(bytes, length, options) : DecodeCardFile(bytes, length, options);
}
