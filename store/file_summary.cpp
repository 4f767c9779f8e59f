// The file summary: what the index keeps of a stored file, read once by the
// two file models.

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

}  // namespace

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
