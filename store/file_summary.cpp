// The file summary: what the index keeps of a stored file, read once by the
// two file models.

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

std::optional<CutDownload> CutCard(const uint8_t* bytes, std::size_t length) {
  std::size_t p = length >= 2 && bytes[0] == 0x76 && bytes[1] == 0x06 ? 2 : 0;
  while (length - p >= 5) {
    const auto fid = static_cast<uint16_t>(ReadBigEndian16(bytes + p));
    const uint8_t appendix = bytes[p + 2];
    const std::size_t end = p + 5 + ReadBigEndian16(bytes + p + 3);
    // Only elements of the card layout: anything else is no card file.
    if (appendix > 3 || (FindCardTag(fid) == nullptr && appendix != 3)) return std::nullopt;
    if (end > length) return CutDownload{length, end};
    p = end;
  }
  return std::nullopt;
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

std::string UnreadableFileText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(path, bytes)) {
    if (const auto cut = FindCutDownload(bytes.data(), bytes.size()))
      return g_TextTable.FormatText(197, path, static_cast<unsigned>(cut->present),
                                    static_cast<unsigned>(cut->stated));
  }
  return g_TextTable.FormatText(196, path);
}

int ParseFileSummary(const uint8_t* bytes, std::size_t length, StoredFileRecord& record) {
  // The vehicle-unit model goes first: bytes both models accept are a
  // vehicle-unit file.
  if (bytes && SummariseVehicleUnit(bytes, length, record)) return 1;
  if (bytes && SummariseCard(bytes, length, record)) return 1;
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
