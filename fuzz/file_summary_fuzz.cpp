// The store's file summary, read from every stored file at each index
// rebuild, and what a file that is not whole lacks, read as it is shown: any
// bytes give a record without a crash or a read outside the input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_touch.h"
#include "store/file_store.h"
#include "store/stored_file_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  StoredFileRecord record;
  ParseFileSummary(data, size, record);
  fuzztouch::Text(record.m_szIdentity1);
  fuzztouch::Text(record.m_szIdentity2);
  fuzztouch::Text(record.m_szIdentity3);
  fuzztouch::Text(record.m_szPeriodText);
  if (const auto shortfall = FindDownloadShortfall(data, size)) {
    for (const std::string& name : shortfall->missing) fuzztouch::Text(name);
    if (shortfall->stop) fuzztouch::Text(shortfall->stop->name);
  }
  if (const auto cut = FindCutDownload(data, size)) fuzztouch::Text(cut->name);
  return 0;
}
