#pragma once
// The card download file and the card file model.
//
// A card download file is an optional lead-in 76 06 (card read through a
// vehicle unit) followed by elements, each: file identifier (2 bytes),
// appendix (1 byte: 0 first-generation data, 1 its signature, 2
// second-generation data, 3 its signature), length n (2 bytes, big-endian) and
// n data bytes. Nothing surrounds the elements.
//
// CESM_File indexes such a file in place: it keeps pointers into the caller's
// buffer, which must outlive the model, and never copies or frees it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/daily_activity.h"
#include "core/event_fault.h"

// Card download file identifiers the model knows, by name.
struct CardTag {
  uint16_t fid;
  const char* name;
};
// The 32 rows searched top to bottom (05 24 stands twice; the first wins).
std::span<const CardTag> CardTagMap();
// The name of a file identifier, or null when the map lacks it.
const char* FindCardTag(uint16_t fid);

// The end of the element whose header starts at offset p, when the card
// model reads a header there: an appendix of the layout and a file the
// model knows, or a second-generation signature, or an element the model
// does not know that it passes over (see CESM_File::Parse). The end may lie
// past the file's; nothing when fewer than 5 bytes are left at p.
std::optional<std::size_t> CardElementEndAt(const uint8_t* bytes, std::size_t length, std::size_t p);
// Where the elements of a card download file, read one after the other from
// its start (after a lead-in), stop: the end of the last one that lies whole
// in the file.
std::size_t CardWholeElementsEnd(const uint8_t* bytes, std::size_t length);

// An element of a file the model does not know, passed over by Parse.
struct CardUnknownElement {
  std::size_t offset = 0;  // of its header
  uint16_t fid = 0;
  uint8_t appendix = 0;
  std::size_t size = 0;  // its data's length
};

// One element's data within the file; empty when the file lacks it.
struct CardElement {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};

// Holder data of EF Identification, decoded to UTF-8.
struct CardHolderData {
  uint8_t issuingNation = 0;
  std::string cardNumber;  // driver identification, 14 characters
  std::string surname;
  std::string firstNames;
  uint32_t expiry = 0;  // TimeReal
  // Birth date (BCD Datef); all 0 when not a valid date.
  uint32_t birthYear = 0, birthMonth = 0, birthDay = 0;
};

// One record of EF Vehicles Used (first generation, 31 bytes).
struct CardVehicleUsed {
  uint32_t odometerBegin = 0, odometerEnd = 0;  // km
  uint32_t firstUse = 0, lastUse = 0;           // TimeReal
  uint8_t nation = 0;
  std::string registration;
};

class CESM_File {
 public:
  CESM_File() = default;

  // 1 when the bytes are a usable card download file, else 0. Any bytes may be
  // given: nothing outside [bytes, bytes + length) is read. An element of a
  // file the model does not know (a later generation's) is passed over when
  // its header and length are sound: its length leads to the file's end or
  // to the header of an element the model knows, through any more such
  // elements; it is named in m_UnknownElements. Any other unknown element
  // fails the parse, as a damaged length leads into the middle of one; so
  // does a file without an element the model knows.
  int Parse(const uint8_t* bytes, std::size_t length);
  // Why the last Parse gave 0, one line; empty after a success.
  const std::string& GetParseError() const { return m_strError; }

  // "first names surname" (first names cut to 25 characters) and the card
  // number (14 characters); false without EF Identification.
  bool GetHolderName(std::string& name, std::string* cardNumber) const;
  bool GetHolderData(CardHolderData& out) const;
  // The short date of the card expiry; false without EF Identification.
  bool GetExpiryDate(std::string& text) const;
  // Licence number, issuing nation and the nation of the card certificate's
  // authority; false without EF Driving Licence Info.
  bool GetDrivingLicence(std::string& number, uint8_t* nation, std::string* authorityNation) const;
  // The registration of the vehicle in use at day + minute; false when none.
  bool GetRegistrationAt(uint32_t day, uint32_t minute, std::string& text) const;

  // Records of EF Vehicles Used the model reads: the card's count, limited to
  // the records the element holds.
  uint32_t GetVehicleRecordCount() const;
  bool GetVehicleRecord(uint32_t i, CardVehicleUsed& out) const;

  // The daily activity list of a driver card (oldest day first), or null.
  std::unique_ptr<CDailyActivityList> BuildDailyActivityList() const;
  // "first - last" short dates of the activity days and both days: 1; no
  // days: text 240 and 0; no list (not a driver card): 0, outputs untouched.
  int GetActivityPeriod(std::string* text, uint64_t* firstDay, uint64_t* lastDay) const;
  // Events and faults of a driver card, sorted by day, or null.
  std::unique_ptr<CEventFaultList> BuildEventFaultList() const;

  const uint8_t* m_pData = nullptr;
  std::size_t m_nLength = 0;
  uint8_t m_nCardType = 0;
  bool m_bWrapped = false;
  int32_t m_nWrapKind = 0;  // 3 read through a vehicle unit, 4 trailing bytes
  bool m_bHasEventsFaults = false;
  int32_t m_nGeneration = 1;  // 1, 2 (second generation), 3 (second generation version 2)

  CardElement m_Identification;             // 05 20
  CardElement m_ApplicationIdentification;  // 05 01
  CardElement m_DriverActivityData;         // 05 04
  CardElement m_DrivingLicenceInfo;         // 05 21
  CardElement m_VehiclesUsed;               // 05 05
  CardElement m_EventsData;                 // 05 02
  CardElement m_FaultsData;                 // 05 03
  CardElement m_SpecificConditions;         // 05 22
  CardElement m_CardCertificate;            // C1 00
  CardElement m_LoadUnloadOperations;       // 05 29
  uint32_t m_nBorderCrossingRecords = 0;    // counts of EF Application Identification V2
  uint32_t m_nLoadUnloadRecords = 0;
  uint32_t m_nLoadTypeRecords = 0;
  // Data elements (not signatures) passed over as unknown, in file order.
  std::vector<CardUnknownElement> m_UnknownElements;

 private:
  void Clear();
  bool Fail(std::size_t offset, const char* what);
  bool IsDriverCard() const { return m_ApplicationIdentification && m_nCardType == 1; }

  std::string m_strError;
};
