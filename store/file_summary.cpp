// The file summary: what the index keeps of a stored file, read once by the
// two file models.

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/esm_file.h"
#include "core/text_table.h"
#include "core/vu_file.h"
#include "store/file_store.h"

namespace {

bool SummariseVehicleUnit(const uint8_t* bytes, std::size_t length, StoredFileRecord& record) {
  CVU_File vu;
  if (!vu.Parse(bytes, length)) return false;
  record.m_nType = kStoredTypeVehicleUnit;
  vu.GetRegistrationNumber(record.m_szIdentity1);
  int nation = 0;
  vu.GetVehicleIdentity(record.m_szIdentity2, &nation, &record.m_strAuthorityNation);
  record.m_nNation = static_cast<uint8_t>(nation);
  int64_t first = 0, last = 0;
  record.m_bHasPeriod = vu.GetDownloadablePeriod(&record.m_szPeriodText, &first, &last);
  record.m_tPeriodStart = first;
  record.m_tPeriodEnd = last;
  record.m_bHasEvents = vu.m_bHasEventsFaults;
  record.m_nGeneration = vu.m_nGeneration;
  record.m_bHeader = vu.m_bWrapped;
  record.m_nHeaderKind = vu.m_nWrapKind;
  record.m_bValid = true;
  record.m_tDownload = 0;
  vu.GetCurrentDateTime(record.m_tDownload);
  record.m_szKindText = g_TextTable.GetText(28);
  return true;
}

bool SummariseCard(const uint8_t* bytes, std::size_t length, StoredFileRecord& record) {
  CESM_File card;
  if (!card.Parse(bytes, length)) return false;
  card.GetExpiryDate(record.m_strExpiry);
  record.m_nType = card.m_nCardType;
  card.GetHolderName(record.m_szIdentity1, &record.m_szIdentity3);
  card.GetDrivingLicence(record.m_szIdentity2, &record.m_nNation, &record.m_strAuthorityNation);
  uint64_t first = 0, last = 0;
  record.m_bHasPeriod = card.GetActivityPeriod(&record.m_szPeriodText, &first, &last) != 0;
  record.m_tPeriodStart = static_cast<int64_t>(first);
  record.m_tPeriodEnd = static_cast<int64_t>(last);
  record.m_bHeader = card.m_bWrapped;
  record.m_nHeaderKind = card.m_nWrapKind;
  record.m_bHasEvents = card.m_bHasEventsFaults;
  record.m_nGeneration = card.m_nGeneration;
  record.m_bValid = true;
  record.m_szKindText = g_TextTable.GetText(29);
  return true;
}

// Room behind a cut vehicle-unit file for what its record counts call for:
// the largest first-generation list (65535 speed records of 64 bytes) and
// more.
constexpr std::size_t kVuCutRoom = (std::size_t{1} << 22) + (std::size_t{1} << 16);

// The end of the element whose header starts at p, when the header is one
// of the card layout: an appendix of the layout and a file the model knows,
// or a second-generation signature. The end may lie past the file's.
std::optional<std::size_t> CardElementEndAt(const uint8_t* bytes, std::size_t length, std::size_t p) {
  if (length - p < 5) return std::nullopt;
  const auto fid = static_cast<uint16_t>(ReadBigEndian16(bytes + p));
  const uint8_t appendix = bytes[p + 2];
  if (appendix > 3 || (FindCardTag(fid) == nullptr && appendix != 3)) return std::nullopt;
  return p + 5 + ReadBigEndian16(bytes + p + 3);
}

// Where the elements of a card download file, read one after the other from
// its start, stop: the end of the last one that lies whole in the file.
std::size_t CardElementsEnd(const uint8_t* bytes, std::size_t length) {
  std::size_t p = length >= 2 && bytes[0] == 0x76 && bytes[1] == 0x06 ? 2 : 0;
  for (auto end = CardElementEndAt(bytes, length, p); end && *end <= length;
       end = CardElementEndAt(bytes, length, p))
    p = *end;
  return p;
}

std::optional<CutDownload> CutCard(const uint8_t* bytes, std::size_t length) {
  // Only elements of the card layout up to one that goes on past the end:
  // anything else is no card file.
  const auto end = CardElementEndAt(bytes, length, CardElementsEnd(bytes, length));
  if (end && *end > length) return CutDownload{length, *end};
  return std::nullopt;
}

// 01-05 first generation, 21-25 second, 31-35 its version 2.
bool IsVuBlockParameter(uint8_t trtp) {
  const int low = trtp & 0x0F, high = trtp >> 4;
  return low >= 1 && low <= 5 && (high == 0 || high == 2 || high == 3);
}

// The elements the card download writes for a driver card, in its order:
// the first-generation application, then the second generation's and its
// version 2's (appendix 2).
struct ExpectedElement {
  uint16_t fid;
  uint8_t appendix;
  int generation;  // the card generation that has it
  const char* name;
};
constexpr ExpectedElement kDriverCardElements[] = {
    {0x0002, 0, 1, "ICC"},
    {0x0005, 0, 1, "IC"},
    {0x0501, 0, 1, "Application Identification"},
    {0xC100, 0, 1, "Card Certificate"},
    {0xC108, 0, 1, "CA Certificate"},
    {0x0520, 0, 1, "Identification"},
    {0x050E, 0, 1, "Card Download"},
    {0x0521, 0, 1, "Driving Licence Info"},
    {0x0502, 0, 1, "Events Data"},
    {0x0503, 0, 1, "Faults Data"},
    {0x0504, 0, 1, "Driver Activity Data"},
    {0x0505, 0, 1, "Vehicles Used"},
    {0x0506, 0, 1, "Places"},
    {0x0507, 0, 1, "Current Usage"},
    {0x0508, 0, 1, "Control Activity Data"},
    {0x0522, 0, 1, "Specific Conditions"},
    {0x0501, 2, 2, "Application Identification (G2)"},
    {0xC101, 2, 2, "Card Sign Certificate (G2)"},
    {0xC108, 2, 2, "CA Certificate (G2)"},
    {0xC109, 2, 2, "Link Certificate (G2)"},
    {0x0520, 2, 2, "Identification (G2)"},
    {0x050E, 2, 2, "Card Download (G2)"},
    {0x0521, 2, 2, "Driving Licence Info (G2)"},
    {0x0502, 2, 2, "Events Data (G2)"},
    {0x0503, 2, 2, "Faults Data (G2)"},
    {0x0504, 2, 2, "Driver Activity Data (G2)"},
    {0x0505, 2, 2, "Vehicles Used (G2)"},
    {0x0506, 2, 2, "Places (G2)"},
    {0x0507, 2, 2, "Current Usage (G2)"},
    {0x0508, 2, 2, "Control Activity Data (G2)"},
    {0x0522, 2, 2, "Specific Conditions (G2)"},
    {0x0523, 2, 2, "Vehicle Units Used (G2)"},
    {0x0524, 2, 2, "GNSS Places (G2)"},
    {0x0525, 2, 3, "Application Identification V2 (G2.2)"},
    {0x0526, 2, 3, "Places Authentication (G2.2)"},
    {0x0527, 2, 3, "GNSS Places Authentication (G2.2)"},
    {0x0528, 2, 3, "Border Crossings (G2.2)"},
    {0x0529, 2, 3, "Load/Unload Operations (G2.2)"},
    {0x0530, 2, 3, "Load Type Entries (G2.2)"},
};

// The elements of a driver card's generation that its download writes after
// the furthest one, in its order, that the file has: what a file that ends
// early lacks. Elements it lacks before that one are left alone, as other
// programs leave out some of them.
std::vector<std::string> MissingCardElements(const uint8_t* bytes, std::size_t end, int generation) {
  const std::size_t count = std::size(kDriverCardElements);
  std::size_t furthest = count;  // none yet
  std::size_t p = end >= 2 && bytes[0] == 0x76 && bytes[1] == 0x06 ? 2 : 0;
  while (end - p >= 5) {
    const auto fid = static_cast<uint16_t>(ReadBigEndian16(bytes + p));
    const auto appendix = static_cast<uint8_t>(bytes[p + 2] & 2);  // a signature stands for its element
    for (std::size_t i = 0; i < count; ++i)
      if (kDriverCardElements[i].fid == fid && kDriverCardElements[i].appendix == appendix &&
          (furthest == count || i > furthest))
        furthest = i;
    p += 5 + ReadBigEndian16(bytes + p + 3);
  }
  std::vector<std::string> missing;
  if (furthest == count) return missing;
  for (std::size_t i = furthest + 1; i < count; ++i)
    if (kDriverCardElements[i].generation <= generation) missing.push_back(kDriverCardElements[i].name);
  return missing;
}

// True when an element or block header the models know starts somewhere in
// [from, length): then those bytes are no padding but the file's own
// contents, which a damaged length or count hid from the walk.
bool HeaderAfter(const uint8_t* bytes, std::size_t length, std::size_t from) {
  for (std::size_t i = from; i + 1 < length; ++i) {
    if (bytes[i] == 0x76 && IsVuBlockParameter(bytes[i + 1])) return true;
    if (CardElementEndAt(bytes, length, i)) return true;
  }
  return false;
}

std::optional<CutDownload> CutVehicleUnit(const uint8_t* bytes, std::size_t length) {
  if (length < 2 || bytes[0] != 0x76) return std::nullopt;
  CVU_File whole;
  if (whole.Parse(bytes, length)) return std::nullopt;
  // Zeros behind the end let the last block read as far as its own counts
  // go; a block that then ends past the file's end was cut.
  std::vector<uint8_t> padded(bytes, bytes + length);
  padded.resize(length + kVuCutRoom, 0);
  CVU_File again;
  again.Parse(padded.data(), padded.size());
  if (whole.m_nReadEnd < length && again.m_nReadEnd > length) return CutDownload{length, again.m_nReadEnd};
  return std::nullopt;
}

}  // namespace

std::optional<CutDownload> FindCutDownload(const uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr) return std::nullopt;
  if (auto vu = CutVehicleUnit(bytes, length)) return vu;
  return CutCard(bytes, length);
}

std::size_t ReadableDownloadLength(const uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr) return 0;
  CVU_File vu;
  if (vu.Parse(bytes, length)) return length;
  CESM_File card;
  if (card.Parse(bytes, length) == 1) return length;
  std::size_t readable = 0;
  if (vu.m_nReadEnd > 0 && vu.m_nReadEnd < length && !HeaderAfter(bytes, length, vu.m_nReadEnd)) {
    CVU_File part;
    if (part.Parse(bytes, vu.m_nReadEnd)) readable = vu.m_nReadEnd;
  }
  if (readable == 0) {
    const std::size_t end = CardElementsEnd(bytes, length);
    if (end > 0 && end < length && !HeaderAfter(bytes, length, end)) {
      CESM_File part;
      if (part.Parse(bytes, end) == 1) readable = end;
    }
  }
  // A cut download is damaged, not followed by bytes of no meaning. Asked
  // last: the check reads a vehicle unit again behind megabytes of zeros,
  // and every unrecognised file of an index rebuild comes here.
  if (readable == 0 || FindCutDownload(bytes, length)) return 0;
  return readable;
}

std::optional<DownloadShortfall> FindDownloadShortfall(const uint8_t* bytes, std::size_t length) {
  const std::size_t readable = ReadableDownloadLength(bytes, length);
  if (readable == 0) return std::nullopt;
  DownloadShortfall found;
  CVU_File vu;
  if (vu.Parse(bytes, readable)) {
    found.end = readable;
  } else {
    CESM_File card;
    if (card.Parse(bytes, readable) != 1) return std::nullopt;
    found.end = CardElementsEnd(bytes, readable);
    if (card.m_ApplicationIdentification && card.m_nCardType == 1)
      found.missing = MissingCardElements(bytes, found.end, card.m_nGeneration);
  }
  found.unread = length - found.end;
  if (found.unread == 0 && found.missing.empty()) return std::nullopt;
  return found;
}

std::optional<std::string> ShortfallText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return std::nullopt;
  const auto found = FindDownloadShortfall(bytes.data(), bytes.size());
  if (!found) return std::nullopt;
  std::string text;
  if (!found->missing.empty()) {
    std::string list;
    for (const std::string& name : found->missing) list += (list.empty() ? "" : ", ") + name;
    text = g_TextTable.FormatText(1976, path, static_cast<unsigned>(found->end), list.c_str());
  } else {
    text = path;
  }
  if (found->unread > 0) {
    // A vehicle unit's download is made of blocks, a card's of elements;
    // one byte is said as one.
    CVU_File vu;
    const bool blocks = vu.Parse(bytes.data(), found->end);
    text += "\n" + (found->unread == 1
                        ? g_TextTable.GetText(blocks ? 1769 : 1767)
                        : g_TextTable.FormatText(blocks ? 1768 : 1977, static_cast<unsigned>(found->unread)));
  }
  return text + "\n" + g_TextTable.GetText(1978);
}

std::string UnreadableFileText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(path, bytes)) {
    if (const auto cut = FindCutDownload(bytes.data(), bytes.size()))
      return g_TextTable.FormatText(197, path, static_cast<unsigned>(cut->present),
                                    static_cast<unsigned>(cut->stated));
    // Whole elements or blocks, then bytes where the next should begin and
    // does not, with more of them further on: a length or count in the file
    // is damaged.
    CVU_File vu;
    vu.Parse(bytes.data(), bytes.size());
    std::size_t readTo = vu.m_nReadEnd;
    if (readTo == 0) {
      readTo = CardElementsEnd(bytes.data(), bytes.size());
      if (readTo <= 2) readTo = 0;
    }
    if (readTo > 0 && readTo < bytes.size())
      return g_TextTable.FormatText(1975, path, static_cast<unsigned>(readTo),
                                    static_cast<unsigned>(bytes.size()));
  }
  return g_TextTable.FormatText(196, path);
}

int ParseFileSummary(const uint8_t* bytes, std::size_t length, StoredFileRecord& record) {
  // The vehicle-unit model goes first: bytes both models accept are a
  // vehicle-unit file.
  if (bytes && SummariseVehicleUnit(bytes, length, record)) return 1;
  if (bytes && SummariseCard(bytes, length, record)) return 1;
  // A whole download with bytes behind it that hold nothing: summarised
  // from what comes before them, and marked as read with a correction.
  if (const std::size_t readable = ReadableDownloadLength(bytes, length); readable > 0 && readable < length) {
    if (SummariseVehicleUnit(bytes, readable, record) || SummariseCard(bytes, readable, record)) {
      record.m_bHeader = true;
      record.m_nHeaderKind = kHeaderKindTrailingBytes;
      return 1;
    }
  }
  record.m_szKindText = g_TextTable.GetText(65);
  record.m_nType = kStoredTypeUnrecognised;
  record.m_bValid = false;
  record.m_bHasPeriod = false;
  record.m_szPeriodText = g_TextTable.GetText(240);
  return 1;
}

int ParseFileSummaryFromPath(const std::string& path, StoredFileRecord& record) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return 0;
  return ParseFileSummary(bytes.data(), bytes.size(), record);
}
