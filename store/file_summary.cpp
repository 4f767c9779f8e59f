// The file summary: what the index keeps of a stored file, read once by the
// two file models.

#include <algorithm>
#include <cstdio>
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
  record.m_bNotWhole = false;
  return true;
}

bool CardIsShort(const uint8_t* bytes, std::size_t length, const CESM_File& card);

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
  record.m_bNotWhole = CardIsShort(bytes, length, card);
  return true;
}

// Room behind a cut vehicle-unit file for what its record counts call for:
// the largest first-generation list (65535 speed records of 64 bytes) and
// more.
constexpr std::size_t kVuCutRoom = (std::size_t{1} << 22) + (std::size_t{1} << 16);

// 01-05 first generation, 21-25 second, 31-35 its version 2.
bool IsVuBlockParameter(uint8_t trtp) {
  const int low = trtp & 0x0F, high = trtp >> 4;
  return low >= 1 && low <= 5 && (high == 0 || high == 2 || high == 3);
}

bool IsVuBlockStart(const uint8_t* bytes, std::size_t length, std::size_t p) {
  return p < length && length - p >= 2 && bytes[p] == 0x76 && IsVuBlockParameter(bytes[p + 1]);
}

// A header of an element of a file the card model knows, with an appendix of
// the layout.
bool IsKnownCardHeader(const uint8_t* bytes, std::size_t length, std::size_t p) {
  if (p >= length || length - p < 5) return false;
  const auto fid = static_cast<uint16_t>(ReadBigEndian16(bytes + p));
  return fid != 0 && bytes[p + 2] <= 3 && FindCardTag(fid) != nullptr;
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

// A card the model reads that is not whole: bytes after its last element,
// or it ends before its generation's last elements.
bool CardIsShort(const uint8_t* bytes, std::size_t length, const CESM_File& card) {
  const std::size_t end = CardWholeElementsEnd(bytes, length);
  if (end < length) return true;
  return card.m_ApplicationIdentification && card.m_nCardType == 1 &&
         !MissingCardElements(bytes, end, card.m_nGeneration).empty();
}

// True when an element or block header the models know starts somewhere in
// [from, length): then those bytes are no padding but the file's own
// contents, which a damaged length or count hid from the walk.
bool HeaderAfter(const uint8_t* bytes, std::size_t length, std::size_t from) {
  for (std::size_t i = from; i + 1 < length; ++i) {
    if (IsVuBlockStart(bytes, length, i)) return true;
    if (IsKnownCardHeader(bytes, length, i)) return true;
  }
  return false;
}

// True when a whole block starts in (from, length) and ends where the file
// or another block header does: the download goes on there, so a count
// before it that calls for bytes past the end is damaged, not cut. Bytes
// inside a block that merely look like a marker seldom make a whole block
// that ends at a marker.
bool WholeBlockAfter(const uint8_t* bytes, std::size_t length, std::size_t from) {
  CVU_File probe;
  for (std::size_t r = from + 1; r + 1 < length; ++r) {
    if (!IsVuBlockStart(bytes, length, r)) continue;
    const std::size_t used = probe.MeasureBlock(bytes + r, length - r);
    if (used > 0 && (r + used == length || IsVuBlockStart(bytes, length, r + used))) return true;
  }
  return false;
}

// The same for card elements: a known element from (from, length) that
// lies whole in the file and ends at its end or at another known header.
bool WholeElementAfter(const uint8_t* bytes, std::size_t length, std::size_t from) {
  for (std::size_t r = from + 1; r + 5 <= length; ++r) {
    if (!IsKnownCardHeader(bytes, length, r)) continue;
    const std::size_t end = r + 5 + ReadBigEndian16(bytes + r + 3);
    if (end == length || (end < length && IsKnownCardHeader(bytes, length, end))) return true;
  }
  return false;
}

std::string VuBlockName(uint8_t trtp) {
  static constexpr int kNames[] = {1947, 1948, 1949, 1950, 1951};
  const int low = trtp & 0x0F;
  return g_TextTable.GetText(kNames[low >= 1 && low <= 5 ? low - 1 : 0]);
}

std::string CardElementName(const uint8_t* bytes, std::size_t p) {
  const auto fid = static_cast<uint16_t>(ReadBigEndian16(bytes + p));
  const auto appendix = static_cast<uint8_t>(bytes[p + 2] & 2);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(fid));
  for (const ExpectedElement& e : kDriverCardElements)
    if (e.fid == fid && e.appendix == appendix) return g_TextTable.FormatText(1952, e.name);
  return g_TextTable.FormatText(1952, hex);
}

// Where and how a download that no model reads whole stops being read.
struct Stop {
  enum class Kind { Cut, Damaged } kind = Kind::Damaged;
  std::size_t at = 0;      // where the element or block that is cut or damaged begins
  std::size_t stated = 0;  // cut: where it would end
  std::string name;        // of that element or block
};

// A vehicle unit whose walk stops at a block that calls for more bytes than
// the file holds (cut, when nothing of the download follows it; damaged,
// when whole blocks do) or that breaks a bound of its layout (damaged).
std::optional<Stop> VehicleUnitStop(const uint8_t* bytes, std::size_t length) {
  if (length < 2 || bytes[0] != 0x76) return std::nullopt;
  CVU_File whole;
  if (whole.Parse(bytes, length)) return std::nullopt;
  std::size_t p = whole.m_nReadEnd;
  if (p == 0 && bytes[1] == 0x00) p = 4;  // the interface version's answer
  if (!IsVuBlockStart(bytes, length, p)) return std::nullopt;
  // Zeros behind the end let the block read as far as its own counts go.
  std::vector<uint8_t> padded(bytes + p, bytes + length);
  padded.resize(length - p + kVuCutRoom, 0);
  CVU_File again;
  const std::size_t used = again.MeasureBlock(padded.data(), padded.size());
  Stop stop;
  stop.at = p;
  stop.name = VuBlockName(bytes[p + 1]);
  if (used > 0 && p + used > length) {
    if (!WholeBlockAfter(bytes, length, p + 1)) {
      stop.kind = Stop::Kind::Cut;
      stop.stated = p + used;
    }
    return stop;
  }
  // A block that breaks a bound of its layout whatever follows it, after
  // whole blocks: damaged. One that reads whole behind zeros was no block
  // of a download (or the file is too short to be one).
  if (used == 0 && p > 4) return stop;
  return std::nullopt;
}

// A card whose elements, read from the start, stop at one that goes on past
// the end: cut, unless known elements follow inside the file (its length is
// damaged).
std::optional<Stop> CardStop(const uint8_t* bytes, std::size_t length) {
  const std::size_t p = CardWholeElementsEnd(bytes, length);
  const auto end = CardElementEndAt(bytes, length, p);
  if (!end || *end <= length) return std::nullopt;
  Stop stop;
  stop.at = p;
  stop.name = CardElementName(bytes, p);
  if (!WholeElementAfter(bytes, length, p)) {
    stop.kind = Stop::Kind::Cut;
    stop.stated = *end;
  }
  return stop;
}

std::optional<Stop> FindStop(const uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr) return std::nullopt;
  if (auto vu = VehicleUnitStop(bytes, length)) return vu;
  return CardStop(bytes, length);
}

// What the models read of a file: all of it, the whole blocks before a
// block that is cut or damaged, or the whole elements before one that is
// cut or before bytes that hold no header. 0 when none reads the file.
struct Reading {
  std::size_t readable = 0;
  std::optional<Stop> stop;  // where the reading stopped short, when it did
};

Reading ReadDownload(const uint8_t* bytes, std::size_t length) {
  Reading reading;
  if (bytes == nullptr) return reading;
  CVU_File vu;
  CESM_File card;
  if (vu.Parse(bytes, length) || card.Parse(bytes, length) == 1) {
    reading.readable = length;
    return reading;
  }
  reading.stop = FindStop(bytes, length);
  const Stop* stop = reading.stop ? &*reading.stop : nullptr;
  // A vehicle unit shows its whole blocks before one that is cut or
  // damaged; a card those before one that is cut.
  if (stop && vu.m_nReadEnd > 0 && stop->at == vu.m_nReadEnd) {
    CVU_File part;
    if (part.Parse(bytes, stop->at)) reading.readable = stop->at;
    return reading;
  }
  if (stop) {
    CESM_File part;
    if (stop->kind == Stop::Kind::Cut && part.Parse(bytes, stop->at) == 1) reading.readable = stop->at;
    return reading;
  }
  // Bytes after the last whole block or element that hold no header.
  if (vu.m_nReadEnd > 0 && vu.m_nReadEnd < length && !HeaderAfter(bytes, length, vu.m_nReadEnd)) {
    CVU_File part;
    if (part.Parse(bytes, vu.m_nReadEnd)) reading.readable = vu.m_nReadEnd;
  }
  if (reading.readable == 0) {
    const std::size_t end = CardWholeElementsEnd(bytes, length);
    if (end > 0 && end < length && !HeaderAfter(bytes, length, end)) {
      CESM_File part;
      if (part.Parse(bytes, end) == 1) reading.readable = end;
    }
  }
  return reading;
}

// A chain of element headers of any identifier and appendix whose lengths
// lead from the start to the file's end, without the first generation's or
// the second's EF Application Identification: a card download of another
// layout (a national card's), not a damaged one of the EU layout.
bool IsForeignCardLayout(const uint8_t* bytes, std::size_t length) {
  std::size_t p = length >= 2 && bytes[0] == 0x76 && bytes[1] == 0x06 ? 2 : 0;
  int elements = 0;
  bool applicationIdentification = false;
  while (length - p >= 5) {
    const auto fid = static_cast<uint16_t>(ReadBigEndian16(bytes + p));
    if (fid == 0x0501 && (bytes[p + 2] == 0 || bytes[p + 2] == 2)) applicationIdentification = true;
    p += 5 + ReadBigEndian16(bytes + p + 3);
    ++elements;
    if (p > length) return false;
  }
  return p == length && elements >= 2 && !applicationIdentification;
}

}  // namespace

std::optional<CutDownload> FindCutDownload(const uint8_t* bytes, std::size_t length) {
  const auto stop = FindStop(bytes, length);
  if (!stop || stop->kind != Stop::Kind::Cut) return std::nullopt;
  return CutDownload{length, stop->stated, stop->at, stop->name};
}

std::size_t ReadableDownloadLength(const uint8_t* bytes, std::size_t length) {
  return ReadDownload(bytes, length).readable;
}

std::optional<DownloadShortfall> FindDownloadShortfall(const uint8_t* bytes, std::size_t length) {
  const Reading reading = ReadDownload(bytes, length);
  if (reading.readable == 0) return std::nullopt;
  const std::size_t readable = reading.readable;
  DownloadShortfall found;
  CVU_File vu;
  if (vu.Parse(bytes, readable)) {
    found.end = readable;
  } else {
    CESM_File card;
    if (card.Parse(bytes, readable) != 1) return std::nullopt;
    found.end = CardWholeElementsEnd(bytes, readable);
    if (card.m_ApplicationIdentification && card.m_nCardType == 1)
      found.missing = MissingCardElements(bytes, found.end, card.m_nGeneration);
    for (const CardUnknownElement& e : card.m_UnknownElements) found.unknown.push_back({e.fid, e.size});
  }
  if (reading.stop) {
    found.stop =
        DownloadShortfall::Stop{reading.stop->kind == Stop::Kind::Cut, reading.stop->at, reading.stop->name};
    found.end = reading.stop->at;
  }
  found.unread = reading.stop ? 0 : length - found.end;
  if (found.unread == 0 && found.missing.empty() && found.unknown.empty() && !found.stop) return std::nullopt;
  return found;
}

bool DownloadShortfall::NotWhole() const { return unread > 0 || !missing.empty() || stop.has_value(); }

std::optional<std::string> ShortfallText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return std::nullopt;
  const auto found = FindDownloadShortfall(bytes.data(), bytes.size());
  if (!found) return std::nullopt;
  std::string missing;
  for (const std::string& name : found->missing) {
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  std::string text;
  const auto line = [&text](const std::string& more) {
    text += '\n';
    text += more;
  };
  if (found->stop && found->stop->cut) {
    text = g_TextTable.FormatText(1941, path, static_cast<unsigned>(bytes.size()), found->stop->name.c_str(),
                                  static_cast<unsigned>(found->stop->at));
  } else if (found->stop) {
    text =
        g_TextTable.FormatText(1942, path, static_cast<unsigned>(found->stop->at), found->stop->name.c_str());
  } else if (!missing.empty()) {
    text = g_TextTable.FormatText(1976, path, static_cast<unsigned>(found->end), missing.c_str());
  } else {
    text = path;
  }
  if (found->stop && !missing.empty()) line(g_TextTable.FormatText(1953, missing.c_str()));
  for (const DownloadShortfall::Unknown& e : found->unknown) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(e.fid));
    line(g_TextTable.FormatText(1943, hex, static_cast<unsigned>(e.size)));
  }
  if (found->unread > 0) {
    // A vehicle unit's download is made of blocks, a card's of elements;
    // one byte is said as one.
    CVU_File vu;
    const bool blocks = vu.Parse(bytes.data(), found->end);
    line(found->unread == 1
             ? g_TextTable.GetText(blocks ? 1769 : 1767)
             : g_TextTable.FormatText(blocks ? 1768 : 1977, static_cast<unsigned>(found->unread)));
  }
  line(g_TextTable.GetText(found->stop ? 1944 : 1978));
  return text;
}

std::string UnreadableFileText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(path, bytes)) {
    const uint8_t* data = bytes.data();
    const std::size_t length = bytes.size();
    if (const auto stop = FindStop(data, length)) {
      if (stop->kind == Stop::Kind::Cut)
        return g_TextTable.FormatText(1941, path, static_cast<unsigned>(length), stop->name.c_str(),
                                      static_cast<unsigned>(stop->at)) +
               " " + g_TextTable.GetText(1945);
      return g_TextTable.FormatText(1942, path, static_cast<unsigned>(stop->at), stop->name.c_str()) + " " +
             g_TextTable.GetText(1945);
    }
    if (IsForeignCardLayout(data, length)) return g_TextTable.FormatText(1940, path);
    // Whole elements or blocks, then bytes where the next should begin and
    // does not, with more of them further on: a length or count in the file
    // is damaged.
    CVU_File vu;
    vu.Parse(data, length);
    std::size_t readTo = vu.m_nReadEnd;
    if (readTo == 0) {
      readTo = CardWholeElementsEnd(data, length);
      if (readTo <= 2) readTo = 0;
    }
    if (readTo > 0 && readTo < length)
      return g_TextTable.FormatText(1975, path, static_cast<unsigned>(readTo), static_cast<unsigned>(length));
  }
  return g_TextTable.FormatText(196, path);
}

int ParseFileSummary(const uint8_t* bytes, std::size_t length, StoredFileRecord& record) {
  // The vehicle-unit model goes first: bytes both models accept are a
  // vehicle-unit file.
  if (bytes && SummariseVehicleUnit(bytes, length, record)) return 1;
  if (bytes && SummariseCard(bytes, length, record)) return 1;
  // A download that is not whole: summarised from what the models read of
  // it, and marked as read with a correction (bytes after it that hold
  // nothing) or as not whole (cut or damaged).
  if (const Reading reading = ReadDownload(bytes, length);
      reading.readable > 0 && reading.readable < length) {
    if (SummariseVehicleUnit(bytes, reading.readable, record) ||
        SummariseCard(bytes, reading.readable, record)) {
      record.m_bHeader = true;
      record.m_nHeaderKind = reading.stop ? kHeaderKindNotWhole : kHeaderKindTrailingBytes;
      record.m_bNotWhole = true;
      return 1;
    }
  }
  record.m_szKindText = g_TextTable.GetText(65);
  record.m_bNotWhole = false;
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
