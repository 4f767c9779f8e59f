// The store's file summary, read from every stored file at each index
// rebuild: any bytes give a record without a crash or a read outside the
// input.

#include <cstddef>
#include <cstdint>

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
  return 0;
}
