#include "core/esm_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/byte_cursor.h"
#include "core/bytes.h"
#include "core/codepage.h"
#include "core/daily_activity.h"
#include "core/event_fault.h"
#include "core/text_table.h"

namespace {

constexpr std::array<CardTag, 32> kCardTags{{
    {0x0002, "EFicc"},
    {0x0005, "EFic"},
    {0x0501, "EFapplication_identification"},
    {0xC100, "EFcard_certificate"},
    {0xC108, "EFca_certificate"},
    {0x0520, "EFidentification"},
    {0x050E, "EFcard_download"},
    {0x0521, "EFdriving_licence_info"},
    {0x0502, "EFeventsdata"},
    {0x0503, "EFfaultsdata"},
    {0x0504, "EFdriver_activitydata"},
    {0x0505, "EFvehicles_used"},
    {0x0506, "EFplaces"},
    {0x0507, "EFcurrent_usage"},
    {0x0508, "EFcontrol_activity_data"},
    {0x0522, "EFspecific_conditions"},
    {0xC101, "EFCardSignCertificate"},
    {0xC109, "EFLink_Certificate"},
    {0x0523, "EFVehicleUnits_Used"},
    {0x0524, "EFGNSS_Places"},
    {0x0509, "EFCard_DownloadWS"},
    {0x050A, "EFCalibrationWS"},
    {0x0524, "EFGNSS_Places3"},
    {0x0525, "EFApplicationID2"},
    {0x0526, "EFPlacesAuthentication"},
    {0x0527, "EFGNSSPlacesAuth"},
    {0x0528, "EFBorderCrossings"},
    {0x0529, "EFLoadUnload"},
    {0x0530, "EFLoadType"},
    {0x0531, "EFCalibrationAddData"},
    {0x0540, "EFVUconfiguration"},
    {0x050C, "EFcontrollerActivity"},
}};

constexpr std::size_t kMinimumFileSize = 1000;
constexpr std::size_t kElementHeaderSize = 5;

// Record sizes of the data dictionary.
constexpr std::size_t kIdentificationSize = 143;  // CardIdentification + DriverCardHolderIdentification
constexpr std::size_t kApplicationIdentificationSize = 10;
constexpr std::size_t kApplicationIdentificationV2Size = 10;
constexpr std::size_t kDrivingLicenceInfoSize = 53;
constexpr std::size_t kEventRecordSize = 24;  // CardEventRecord
constexpr std::size_t kEventTypes = 6;        // event record groups of the first generation
constexpr std::size_t kFaultTypes = 2;
constexpr std::size_t kVehicleRecordSize = 31;         // CardVehicleRecord, first generation
constexpr std::size_t kSpecificConditionRecords = 56;  // first generation: 56 records, no pointer
constexpr std::size_t kActivityHeaderSize = 4;         // oldest-day and newest-record pointers
constexpr std::size_t kDailyRecordHeaderSize = 12;
constexpr std::size_t kBorderCrossingRecordSize = 17;  // CardBorderCrossingRecord
constexpr std::size_t kLoadUnloadRecordSize = 20;      // CardLoadUnloadRecord
constexpr std::size_t kLoadTypeRecordSize = 5;         // CardLoadTypeEntryRecord
constexpr std::size_t kPointerSize = 2;                // newest-record pointer before cyclic arrays

// IA5 text (card and licence numbers) decoded as Latin-1, trimmed.
std::string Ia5Field(const uint8_t* field, std::size_t n) { return DecodeTachographField(1, field, n); }

uint32_t BcdDigit(uint8_t nibble, bool& ok) {
  if (nibble > 9) ok = false;
  return nibble;
}

}  // namespace

std::span<const CardTag> CardTagMap() { return kCardTags; }

namespace {

struct ElementHeader {
  uint16_t fid = 0;
  uint8_t appendix = 0;
  std::size_t end = 0;  // may lie past the file's
};

std::optional<ElementHeader> HeaderAt(const uint8_t* bytes, std::size_t length, std::size_t p) {
  if (bytes == nullptr || p > length || length - p < kElementHeaderSize) return std::nullopt;
  return ElementHeader{static_cast<uint16_t>(ReadBigEndian16(bytes + p)), bytes[p + 2],
                       p + kElementHeaderSize + ReadBigEndian16(bytes + p + 3)};
}

// A header of the layout naming a file the model knows, or the signature of
// a second-generation file it need not know.
bool IsKnownHeader(const ElementHeader& h) {
  return h.fid != 0 && h.appendix <= 3 && (FindCardTag(h.fid) != nullptr || h.appendix == 3);
}

// Where a run of elements the model does not know, from the one at p, ends
// in the file's end or in a header it knows; nothing when a length in the
// run leads anywhere else (past the end, or to bytes that are no header).
// Sound lengths chain from header to header; a damaged one does not.
std::optional<std::size_t> UnknownRunEnd(const uint8_t* bytes, std::size_t length, std::size_t p) {
  for (;;) {
    if (p == length) return p;
    const auto h = HeaderAt(bytes, length, p);
    if (!h || h->fid == 0 || h->appendix > 3) return std::nullopt;
    if (IsKnownHeader(*h)) return p;
    if (h->end > length) return std::nullopt;
    p = h->end;
  }
}

// The element walk of the model, shared by the parse and the file summary:
// a walk from the start asks for the elements one after the other, so the
// run of unknown elements found sound once is not walked again for each.
class ElementWalk {
 public:
  ElementWalk(const uint8_t* bytes, std::size_t length) : m_bytes(bytes), m_length(length) {}
  // The header at p when the model reads one there: known, or unknown and
  // sound (unknown then set).
  std::optional<ElementHeader> At(std::size_t p, bool* unknown = nullptr) {
    if (unknown) *unknown = false;
    const auto h = HeaderAt(m_bytes, m_length, p);
    if (!h || h->fid == 0 || h->appendix > 3) return std::nullopt;
    if (IsKnownHeader(*h)) return h;
    if (p >= m_soundTo || p < m_soundFrom) {
      const auto end = UnknownRunEnd(m_bytes, m_length, p);
      if (!end) return std::nullopt;
      m_soundFrom = p;
      m_soundTo = *end;
    }
    if (unknown) *unknown = true;
    return h;
  }

 private:
  const uint8_t* m_bytes;
  std::size_t m_length;
  std::size_t m_soundFrom = 0, m_soundTo = 0;  // a run of sound unknown elements
};

std::size_t LeadInLength(const uint8_t* bytes, std::size_t length) {
  return bytes != nullptr && length >= 2 && bytes[0] == 0x76 && bytes[1] == 0x06 ? 2 : 0;
}

}  // namespace

std::optional<std::size_t> CardElementEndAt(const uint8_t* bytes, std::size_t length, std::size_t p) {
  const auto h = ElementWalk(bytes, length).At(p);
  if (!h) return std::nullopt;
  return h->end;
}

std::size_t CardWholeElementsEnd(const uint8_t* bytes, std::size_t length) {
  ElementWalk walk(bytes, length);
  std::size_t p = LeadInLength(bytes, length);
  for (auto h = walk.At(p); h && h->end <= length; h = walk.At(p)) p = h->end;
  return p;
}

const char* FindCardTag(uint16_t fid) {
  for (const CardTag& tag : kCardTags)
    if (tag.fid == fid) return tag.name;
  return nullptr;
}

void CESM_File::Clear() { *this = CESM_File(); }

bool CESM_File::Fail(std::size_t offset, const char* what) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "offset %zu: %s", offset, what);
  m_strError = buf;
  return false;
}

int CESM_File::Parse(const uint8_t* bytes, std::size_t length) {
  Clear();
  m_pData = bytes;
  m_nLength = bytes ? length : 0;
  if (!bytes || length < kMinimumFileSize) {
    Fail(0, "file shorter than 1000 bytes");
    return 0;
  }

  ByteCursor cursor(bytes, length);
  if (bytes[0] == 0x76 && bytes[1] == 0x06) {
    m_bWrapped = true;
    m_nWrapKind = 3;
    cursor.Skip(2);
  }

  bool ok = true;
  bool knownElement = false;
  ElementWalk walk(bytes, length);
  // A header needs 5 bytes, an element at least one more; fewer left over are
  // trailing bytes.
  while (ok && cursor.Remaining() > kElementHeaderSize) {
    const std::size_t offset = cursor.Offset();
    const uint16_t fid = *cursor.ReadU16BE();
    const uint8_t appendix = *cursor.ReadU8();
    const uint16_t n = *cursor.ReadU16BE();
    if (appendix > 3) {
      ok = Fail(offset, "element appendix above 3");
      break;
    }
    const auto data = cursor.ReadBytes(n);
    if (!data) {
      ok = Fail(offset, "element runs past the end of the file");
      break;
    }
    const CardElement element{data->data(), data->size()};

    if (!FindCardTag(fid)) {
      bool unknown = false;
      // An element the model does not know is no sign of a card file.
      if (fid == 0)
        ok = Fail(offset, "element with file identifier 0");
      else if (appendix != 3 && !walk.At(offset, &unknown))
        ok = Fail(offset, "unknown file identifier");
      else if (unknown && (appendix & 1) == 0)
        m_UnknownElements.push_back({offset, fid, appendix, n});
      continue;  // an unknown second-generation signature is skipped
    }
    knownElement = true;
    if (appendix & 1) {
      if (appendix == 3) m_nGeneration = std::max(m_nGeneration, 2);
      continue;  // signatures are not kept
    }

    // Every size check is against the element's own length: a short element
    // must never be read into the one after it.
    const bool first = appendix == 0;
    // Keeps the element when it holds at least the bytes the model reads.
    auto keep = [&](CardElement& slot, std::size_t minimum, const char* tooShort) {
      if (n < minimum) return Fail(offset, tooShort);
      slot = element;
      return true;
    };
    switch (fid) {
      case 0x0520:
        ok = keep(m_Identification, kIdentificationSize, "EF Identification too short");
        if (ok && appendix == 2) m_nGeneration = std::max(m_nGeneration, 2);
        break;
      case 0x0501:
        if (!first) break;
        ok = keep(m_ApplicationIdentification, kApplicationIdentificationSize,
                  "EF Application Identification too short");
        if (ok) m_nCardType = element.data[0];
        break;
      case 0x0502:
      case 0x0503: {
        if (!first) break;
        if (!m_ApplicationIdentification) {
          ok = Fail(offset, "events or faults before EF Application Identification");
          break;
        }
        const bool events = fid == 0x0502;
        const std::size_t perType = m_ApplicationIdentification.data[events ? 3 : 4];
        const std::size_t needed = perType * (events ? kEventTypes : kFaultTypes) * kEventRecordSize;
        ok = keep(events ? m_EventsData : m_FaultsData, needed,
                  events ? "EF Events Data too short" : "EF Faults Data too short");
        if (ok) m_bHasEventsFaults = true;
        break;
      }
      case 0x0504:
        if (first)
          ok = keep(m_DriverActivityData, kActivityHeaderSize + 2, "EF Driver Activity Data too short");
        break;
      case 0x0521:
        if (first)
          ok = keep(m_DrivingLicenceInfo, kDrivingLicenceInfoSize, "EF Driving Licence Info too short");
        break;
      case 0x0505:
        if (first) ok = keep(m_VehiclesUsed, kPointerSize + kVehicleRecordSize, "EF Vehicles Used too short");
        break;
      case 0x0522:
        if (first)
          ok = keep(m_SpecificConditions, kSpecificConditionSize, "EF Specific Conditions too short");
        break;
      case 0xC100:
        if (first) m_CardCertificate = element;
        break;
      case 0x0525:
        if (appendix != 2) break;
        if (n < kApplicationIdentificationV2Size) {
          ok = Fail(offset, "EF Application Identification V2 too short");
          break;
        }
        m_nBorderCrossingRecords = ReadBigEndian16(element.data + 2);
        m_nLoadUnloadRecords = ReadBigEndian16(element.data + 4);
        m_nLoadTypeRecords = ReadBigEndian16(element.data + 6);
        break;
      case 0x0528:
      case 0x0529:
      case 0x0530: {
        // Newest-record pointer, then the records.
        const std::size_t count = fid == 0x0528   ? m_nBorderCrossingRecords
                                  : fid == 0x0529 ? m_nLoadUnloadRecords
                                                  : m_nLoadTypeRecords;
        const std::size_t size = fid == 0x0528   ? kBorderCrossingRecordSize
                                 : fid == 0x0529 ? kLoadUnloadRecordSize
                                                 : kLoadTypeRecordSize;
        // An empty element with no records counted is fine; any records
        // must fit behind the pointer.
        if (count > 0 && kPointerSize + count * size > n) {
          ok = Fail(offset, "record count larger than the element");
          break;
        }
        if (fid == 0x0529) m_LoadUnloadOperations = element;
        m_nGeneration = std::max(m_nGeneration, 3);
        break;
      }
      default:
        break;  // an element the model does not use
    }
  }

  if (ok && !knownElement) ok = Fail(0, "no element of a file the model knows");
  if (ok && !cursor.AtEnd()) {
    m_bWrapped = true;
    m_nWrapKind = 4;
  }
  if (ok) m_strError.clear();
  return ok ? 1 : 0;
}

bool CESM_File::GetHolderData(CardHolderData& out) const {
  if (!m_Identification) return false;
  const uint8_t* id = m_Identification.data;
  out.issuingNation = id[0];
  out.cardNumber = Ia5Field(id + 1, 14);
  out.expiry = ReadBigEndian32(id + 61);
  out.surname = DecodeTachographString(id + 65, 35);
  out.firstNames = DecodeTachographString(id + 101, 35);
  bool ok = true;
  const uint8_t* b = id + 137;
  const uint32_t year = (BcdDigit(b[0] >> 4, ok) * 10 + BcdDigit(b[0] & 15, ok)) * 100 +
                        BcdDigit(b[1] >> 4, ok) * 10 + BcdDigit(b[1] & 15, ok);
  const uint32_t month = BcdDigit(b[2] >> 4, ok) * 10 + BcdDigit(b[2] & 15, ok);
  const uint32_t day = BcdDigit(b[3] >> 4, ok) * 10 + BcdDigit(b[3] & 15, ok);
  if (ok && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
    out.birthYear = year;
    out.birthMonth = month;
    out.birthDay = day;
  } else {
    out.birthYear = out.birthMonth = out.birthDay = 0;
  }
  return true;
}

bool CESM_File::GetHolderName(std::string& name, std::string* cardNumber) const {
  if (!m_Identification) return false;
  const uint8_t* id = m_Identification.data;
  const std::string first = DecodeTachographField(id[101], id + 102, 25);
  const std::string surname = DecodeTachographField(id[65], id + 66, 35);
  name = first + " " + surname;
  if (cardNumber) *cardNumber = Ia5Field(id + 1, 14);
  return true;
}

bool CESM_File::GetExpiryDate(std::string& text) const {
  if (!m_Identification) return false;
  text = FormatBigEndianDateText(m_Identification.data + 61);
  return true;
}

bool CESM_File::GetDrivingLicence(std::string& number, uint8_t* nation, std::string* authorityNation) const {
  if (!m_DrivingLicenceInfo) return false;
  const uint8_t* info = m_DrivingLicenceInfo.data;
  number = Ia5Field(info + 37, 16);
  if (nation) *nation = info[36];
  if (authorityNation)
    *authorityNation = GetCertificateAuthorityNation(m_CardCertificate.data, m_CardCertificate.size);
  return true;
}

uint32_t CESM_File::GetVehicleRecordCount() const {
  if (!m_VehiclesUsed || !m_ApplicationIdentification) return 0;
  const std::size_t declared = ReadBigEndian16(m_ApplicationIdentification.data + 7);
  const std::size_t held = (m_VehiclesUsed.size - kPointerSize) / kVehicleRecordSize;
  return static_cast<uint32_t>(std::min(declared, held));
}

bool CESM_File::GetVehicleRecord(uint32_t i, CardVehicleUsed& out) const {
  if (i >= GetVehicleRecordCount()) return false;
  const uint8_t* r = m_VehiclesUsed.data + kPointerSize + std::size_t{i} * kVehicleRecordSize;
  out.odometerBegin = static_cast<uint32_t>(ReadBigEndian(r, 3));
  out.odometerEnd = static_cast<uint32_t>(ReadBigEndian(r + 3, 3));
  out.firstUse = ReadBigEndian32(r + 6);
  out.lastUse = ReadBigEndian32(r + 10);
  out.nation = r[14];
  out.registration = DecodeTachographString(r + 15, 13);
  return true;
}

bool CESM_File::GetRegistrationAt(uint32_t day, uint32_t minute, std::string& text) const {
  text.clear();
  if (!IsDriverCard() || !m_VehiclesUsed) return false;
  const uint64_t t = uint64_t{day} + uint64_t{minute} * 60;
  const uint32_t count = GetVehicleRecordCount();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = m_VehiclesUsed.data + kPointerSize + std::size_t{i} * kVehicleRecordSize;
    const uint64_t firstUse = ReadBigEndian32(r + 6) / 60 * 60;
    const uint64_t lastUse = ReadBigEndian32(r + 10) / 60 * 60;
    if (firstUse <= t && t < lastUse) {
      text = DecodeTachographString(r + 15, 13);
      return true;
    }
  }
  return false;
}

std::unique_ptr<CDailyActivityList> CESM_File::BuildDailyActivityList() const {
  if (!IsDriverCard() || !m_DriverActivityData) return nullptr;
  const std::size_t S = ReadBigEndian16(m_ApplicationIdentification.data + 5);
  const uint8_t* activity = m_DriverActivityData.data;
  // The structure length and the pointers come from the card: both pointers
  // must lie inside the structure. Real cards may hand over a shorter element
  // than the structure length says; the records it holds whole are listed,
  // and the first record that reaches into the missing part ends the list.
  if (S == 0) return nullptr;
  const std::size_t P = ReadBigEndian16(activity);
  const std::size_t N = ReadBigEndian16(activity + 2);
  if (P >= S || N >= S) return nullptr;

  // Walk the cyclic buffer oldest day record first: its tail from P, then its
  // head up to P, as if unrolled. Bytes the element lacks (from `held` on)
  // are missing; a record touching them is not read.
  const uint8_t* cyclic = activity + kActivityHeaderSize;
  const std::size_t held = std::min(S, m_DriverActivityData.size - kActivityHeaderSize);
  const std::size_t tail = S - P;                        // unrolled [0, tail) = cyclic [P, S)
  const std::size_t tailHeld = held > P ? held - P : 0;  // of which [0, tailHeld) is held
  const std::size_t headHeld = std::min(P, held);        // unrolled [tail, tail + headHeld) is held
  // True when the unrolled [from, from + n) holds no missing byte.
  auto whole = [&](std::size_t from, std::size_t n) {
    const std::size_t to = from + n;
    const bool tailGap = tailHeld < tail && from < tail && to > tailHeld;
    const bool headGap = tail + headHeld < S && to > tail + headHeld;
    return !tailGap && !headGap;
  };
  // The bytes of the unrolled [from, from + n), a whole range: read in place,
  // except for the one record the end of the buffer cuts in two, which is
  // joined in `joined` (valid until the next call).
  std::vector<uint8_t> joined;
  auto bytes = [&](std::size_t from, std::size_t n) -> const uint8_t* {
    if (from >= tail) return cyclic + (from - tail);
    if (from + n <= tail) return cyclic + P + from;
    joined.assign(cyclic + P + from, cyclic + S);
    joined.insert(joined.end(), cyclic, cyclic + (from + n - tail));
    return joined.data();
  };
  const std::size_t E = N >= P ? N - P : N + S - P;

  std::span<const uint8_t> conditions;
  if (m_SpecificConditions) {
    const std::size_t records =
        std::min(kSpecificConditionRecords, m_SpecificConditions.size / kSpecificConditionSize);
    conditions = {m_SpecificConditions.data, records * kSpecificConditionSize};
  }
  std::span<const uint8_t> extras;
  if (m_LoadUnloadOperations && m_nLoadUnloadRecords > 0 && m_LoadUnloadOperations.size >= kPointerSize) {
    const std::size_t records = std::min<std::size_t>(
        m_nLoadUnloadRecords, (m_LoadUnloadOperations.size - kPointerSize) / kLoadUnloadRecordSize);
    extras = {m_LoadUnloadOperations.data + kPointerSize, records * kLoadUnloadRecordSize};
  }
  // Every day reads the same conditions and load/unload records.
  const DailyRecordIndex records(conditions, extras);

  // Each whole day record in turn, (offset, length) in the unrolled buffer.
  // A record shorter than its own header, or one running past the structure
  // or the element, ends the list.
  auto walk = [&](auto&& visit) {
    std::size_t f = 0;
    do {
      if (f + kDailyRecordHeaderSize > S || !whole(f, kDailyRecordHeaderSize)) break;
      const std::size_t L = ReadBigEndian16(bytes(f, kDailyRecordHeaderSize) + 2);
      if (L < kDailyRecordHeaderSize || f + L > S || !whole(f, L)) break;
      visit(f, L);
      f += L;
    } while (f <= E);
  };
  // Counted first, so that the list is filled without ever moving its items:
  // conditions and load/unload records may fall into two days.
  std::size_t dayCount = 0, changeCount = 0;
  walk([&](std::size_t, std::size_t L) {
    ++dayCount;
    changeCount += (L - kDailyRecordHeaderSize) / 2;
  });
  auto list = std::make_unique<CDailyActivityList>();
  list->Reserve(dayCount, changeCount + 2 * (records.ConditionRecords() + records.ExtraRecords()));
  walk([&](std::size_t f, std::size_t L) {
    const uint8_t* r = bytes(f, L);
    DailyActivityInput day;
    day.day = DayOf(ReadBigEndian32(r + 4));
    day.presenceCounter = static_cast<uint32_t>(ReadBcd(r + 8, 2));
    day.distance = static_cast<int32_t>(ReadBigEndian16(r + 10));
    day.changeInfos = {r + kDailyRecordHeaderSize, (L - kDailyRecordHeaderSize) / 2 * 2};
    day.records = &records;
    list->AddDay(day);
  });
  return list;
}

int CESM_File::GetActivityPeriod(std::string* text, uint64_t* firstDay, uint64_t* lastDay) const {
  const auto list = BuildDailyActivityList();
  if (!list) return 0;
  if (list->GetDayCount() == 0) {
    if (text) *text = g_TextTable.GetText(240).substr(0, 127);  // "No activities"
    return 0;
  }
  const uint32_t first = list->GetDay(0);
  const uint32_t last = list->GetDay(list->GetDayCount() - 1);
  if (text) *text = FormatDateText(first) + " - " + FormatDateText(last);
  if (firstDay) *firstDay = first;
  if (lastDay) *lastDay = last;
  return 1;
}

std::unique_ptr<CEventFaultList> CESM_File::BuildEventFaultList() const {
  if (!IsDriverCard()) return nullptr;
  const std::size_t E = std::size_t{m_ApplicationIdentification.data[3]} * kEventTypes;
  const std::size_t F = std::size_t{m_ApplicationIdentification.data[4]} * kFaultTypes;
  if (E + F == 0) return nullptr;
  auto list = std::make_unique<CEventFaultList>();
  if (!list->Allocate(static_cast<uint32_t>(E), static_cast<uint32_t>(F), 0, false)) return nullptr;

  // The records in the order the list keeps them, by day, events before
  // faults and each in stored order within a day: found first by their keys,
  // so that every item is made once in its place instead of moved by the sort.
  struct Key {
    uint32_t day;
    const uint8_t* record;
    uint8_t kind;
  };
  std::vector<Key> keys;
  keys.reserve(std::min(E, m_EventsData.size / kEventRecordSize) +
               std::min(F, m_FaultsData.size / kEventRecordSize));
  auto walk = [&](const CardElement& element, std::size_t count, uint8_t kind) {
    if (!element) return;
    // A later copy of EF Application Identification may claim more records
    // than the element was checked for: read only those it holds.
    count = std::min(count, element.size / kEventRecordSize);
    for (std::size_t i = 0; i < count; ++i) {
      const uint8_t* r = element.data + i * kEventRecordSize;
      const uint32_t begin = ReadBigEndian32(r + 1);
      if (begin == 0) continue;  // an empty slot
      keys.push_back({DayOf(begin), r, kind});
    }
  };
  walk(m_EventsData, E, kEventKind);
  const auto eventKeys = static_cast<std::ptrdiff_t>(keys.size());
  walk(m_FaultsData, F, kFaultKind);
  const auto faults = keys.begin() + eventKeys;
  // Cards keep each array in time order: the two are then merged.
  auto byDay = [](const Key& a, const Key& b) { return a.day < b.day; };
  if (std::is_sorted(keys.begin(), faults, byDay) && std::is_sorted(faults, keys.end(), byDay))
    std::inplace_merge(keys.begin(), faults, keys.end(), byDay);
  else
    std::stable_sort(keys.begin(), keys.end(), byDay);
  for (const Key& key : keys) {
    const uint8_t* r = key.record;
    EventFaultItem* item =
        list->AddEventFaultItem(key.kind, ReadBigEndian32(r + 1), ReadBigEndian32(r + 5), r[0], 0, 0);
    if (item) item->m_strText1 = DecodeTachographField(r[10], r + 11, 13);
  }
  list->SortByDay(EventList::EventsFaults);
  return list;
}
