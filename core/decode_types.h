#pragma once
// The small data types of the tachograph data dictionary that many records
// contain: names, addresses, card numbers, dates, certificates, vehicle
// identification and registration, seals, speed blocks and GNSS places.
//
// Each decoder reads its type's bytes from the read position with the layout
// rule of the structure decoder: a node with the type's name (where the type
// has one), a node per field, the reader's lines under the field node. The
// name argument is the caller's; each comment says how a type uses it. Sizes
// are the bytes each reads.

#include <cstdint>

#include "core/decode_context.h"

// Name (36): "codePage" field, then the 35 text bytes under the caller's node,
// labelled name ("Name" when missing or empty), decoded from the code page.
void DecodeName(Scratch s, DecodeContext& ctx, const char* name);
// "Address" (36): code page and 35 text bytes "address".
void DecodeAddress(Scratch s, DecodeContext& ctx, const char* name);
// "CardChipIdentification" (8).
void DecodeCardChipIdentification(Scratch s, DecodeContext& ctx, const char* name);
// CardSlotsStatus (1), no node.
void DecodeCardSlotsStatus(Scratch s, DecodeContext& ctx, const char* name);
// "DailyPresenceCounter" (2, BCD).
void DecodeDailyPresenceCounter(Scratch s, DecodeContext& ctx, const char* name);
// "Datef" (4, BCD year, month, day).
void DecodeDatef(Scratch s, DecodeContext& ctx, const char* name);
// "Distance" (2).
void DecodeDistance(Scratch s, DecodeContext& ctx, const char* name);
// DriverCardNumber (16): node name, "DriverCardNumber" when missing.
void DecodeDriverCardNumber(Scratch s, DecodeContext& ctx, const char* name);
// OwnerCardNumber (16): node name, "OwnerCardNumber" when missing.
void DecodeOwnerCardNumber(Scratch s, DecodeContext& ctx, const char* name);
// "CardNumber" (16): the bytes as a driver card number and as an owner card
// number, named name + ": Driver Card" and name + ": Owner Card".
void DecodeCardNumber(Scratch s, DecodeContext& ctx, const char* name);
// FullCardNumber (18), no node: equipment type, member state labelled
// name + ": Member state", CardNumber; name "Card" when missing.
void DecodeFullCardNumber(Scratch s, DecodeContext& ctx, const char* name);
// FullCardNumberAndGeneration (19): FullCardNumber with the name, then INT8
// "generation".
void DecodeFullCardNumberAndGeneration(Scratch s, DecodeContext& ctx, const char* name);
// "ExtendedSerialNumber" (8).
void DecodeExtendedSerialNumber(Scratch s, DecodeContext& ctx, const char* name);
// "ManufacturerSpecificEventFaultData" (4).
void DecodeManufacturerSpecificEventFaultData(Scratch s, DecodeContext& ctx, const char* name);
// "MemberStateCertificate" of the first generation (194, empty label).
void DecodeMemberStateCertificate(Scratch s, DecodeContext& ctx, const char* name);
// "MemberStateCertificate" of recordSize bytes ("Member cert"): a record of a
// vehicle unit's certificate array, or (recordSize = the rest of the element)
// the second-generation card's CA certificate.
void DecodeMemberStateCertificateRecord(Scratch s, DecodeContext& ctx, int32_t recordSize, const char* name);
// "VuCertificate" of recordSize bytes ("vu cert").
void DecodeVuCertificate(Scratch s, DecodeContext& ctx, int32_t recordSize, const char* name);
// OdometerShort (3), no node: labelled name, "Odometer Midnight" when missing.
void DecodeOdometerShort(Scratch s, DecodeContext& ctx, const char* name);
// Signature (128), no node: labelled name, "Signature" when missing.
void DecodeSignature(Scratch s, DecodeContext& ctx, const char* name);
// Signature of recordSize bytes (a record of a signature array).
void DecodeSignatureRecord(Scratch s, DecodeContext& ctx, int32_t recordSize, const char* name);
// "TyreSize" (15): labelled name, "Tyre Size" when missing or empty.
void DecodeTyreSize(Scratch s, DecodeContext& ctx, const char* name);
// VehicleIdentificationNumber (17), no node: labelled name, "VIN" when
// missing or empty.
void DecodeVehicleIdentificationNumber(Scratch s, DecodeContext& ctx, const char* name);
// "VehicleRegistrationNumber" (14): code page and 13 text bytes.
void DecodeVehicleRegistrationNumber(Scratch s, DecodeContext& ctx, const char* name);
// "VehicleRegistrationIdentification" (15): nation and registration number.
void DecodeVehicleRegistrationIdentification(Scratch s, DecodeContext& ctx, const char* name);
// VehicleRegistrationIdentification as a record of its own array (record type
// 36; 15), no node of its own.
void DecodeVehicleRegistrationIdentificationRecord(Scratch s, DecodeContext& ctx, const char* name);
// "ExtendedSealIdentifier" (8).
void DecodeExtendedSealIdentifier(Scratch s, DecodeContext& ctx, const char* name);
// SealRecord (9): node name, "SealRecord" when missing.
void DecodeSealRecord(Scratch s, DecodeContext& ctx, const char* name);
// SealDataVu (45), no node: five SealRecords "%s %d" of name ("Seal Record"
// when missing or empty) and 0 to 4.
void DecodeSealDataVu(Scratch s, DecodeContext& ctx, const char* name);
// SealDataVu of version 2 units (55): as above with the amended data
// dictionary's 8-byte seal identifiers (seal records of 11 bytes).
void DecodeSealDataVu2(Scratch s, DecodeContext& ctx, const char* name);
// "VuDetailedSpeedBlock" (64).
void DecodeVuDetailedSpeedBlock(Scratch s, DecodeContext& ctx, const char* name);
// "VuDownloadablePeriod" (8).
void DecodeVuDownloadablePeriod(Scratch s, DecodeContext& ctx, const char* name);
// "VuOverSpeedingControlData" (9).
void DecodeVuOverSpeedingControlData(Scratch s, DecodeContext& ctx, const char* name);
// "VuDownloadInterfaceVersion" (2): an empty node, the generation and version
// lines beside it.
void DecodeVuDownloadInterfaceVersion(Scratch s, DecodeContext& ctx, const char* name);
// GeoCoordinates (6), no node: "latitude" and "longitude".
void DecodeGeoCoordinates(Scratch s, DecodeContext& ctx, const char* name);
// GNSSPlaceRecord (11): node name when given and not empty, else none.
void DecodeGNSSPlaceRecord(Scratch s, DecodeContext& ctx, const char* name);
// "GNSSPlaceAuthRecord" (12); stops at the first failed part.
void DecodeGNSSPlaceAuthRecord(Scratch s, DecodeContext& ctx, const char* name);
