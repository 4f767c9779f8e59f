/*
 * Turns a folder of hexdump transfers into blocks held in memory: it collects the file paths,
 * sorts them, then decodes each file and keeps its TRTP beside the bytes.
 */
#include "tests/support/vu_sample_blocks.h"

#include <algorithm>
#include <filesystem>

#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"

namespace testsupport {

std::vector<VuSampleBlock> LoadVuSampleBlocks(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code, an unreadable folder yields no entries instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".hexdump") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  std::vector<VuSampleBlock> blocks;
  for (const auto& file : files) {
    VuSampleBlock b;
    b.trtp = VuSampleTrep(std::filesystem::path(file).filename().string());
    if (b.trtp == 0 || !ReadHexdumpFile(file, b.data)) continue;
    // Big-endian: bytes 66 7A 08 80 give 0x667A0880. Blocks of another TRTP keep day 0.
    if (b.trtp == 2 && b.data.size() >= 4)
      b.day = static_cast<uint32_t>(b.data[0]) << 24 | b.data[1] << 16 | b.data[2] << 8 | b.data[3];
    blocks.push_back(std::move(b));
  }
  return blocks;
}

}  // namespace testsupport
