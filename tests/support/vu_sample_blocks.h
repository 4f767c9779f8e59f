#pragma once
// The transfers of a vehicle-unit sample folder as a unit holds them: one
// block per "NNN-<NAME>.hexdump", in name order, with the TRTP its name gives
// and, for activities, the day in its first four bytes (the day a download
// asks for).

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct VuSampleBlock {
  uint8_t trtp = 0;
  uint32_t day = 0;  // activities only
  std::vector<uint8_t> data;
};

// Empty when the folder holds no readable transfer.
std::vector<VuSampleBlock> LoadVuSampleBlocks(const std::string& folder);

}  // namespace testsupport
