#pragma once
// What a simulated vehicle unit holds for a whole download, built from the
// data dictionary's layouts (tests/support/vu_file_builder.h): an overview
// with its downloadable period, technical data, the activities of some days
// of the period, events and faults and detailed speed. The blocks are written
// to files the unit simulator serves (tests/peers/vusim, --block-file), and
// the file a download must end with is built from the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/vu_file_builder.h"

namespace testsupport {

// A downloadable period of six days, 2024-06-25 10:00 UTC to 2024-06-30
// 08:00 UTC: the last day's time of day comes before the first day's.
inline constexpr uint32_t kSixDaysFirst = 1719309600;
inline constexpr uint32_t kSixDaysLast = 1719734400;
inline constexpr uint32_t kSixDaysFirstDay = kSixDaysFirst / 86400 * 86400;

struct VuUnitDay {
  uint32_t day = 0;  // 00:00 UTC; the block's own time is within the day
  Bytes data;
};

struct VuUnitData {
  uint32_t firstTime = 0;  // the downloadable period
  uint32_t lastTime = 0;
  Bytes overview;
  Bytes technical;
  std::vector<VuUnitDay> days;  // oldest first
  Bytes events;
  Bytes speed;

  // The download file of the days from `from` (00:00 UTC) on, in the order
  // a download asks for the blocks: 01, 05, 02 per day, 03, then 04 when
  // withSpeed.
  Bytes File(uint32_t from = 0, bool withSpeed = true) const;
  // Writes each block into folder; the simulator's options for them.
  std::vector<std::string> SimulatorOptions(const std::string& folder) const;
};

// A unit whose period runs from firstTime to lastTime; each day of the
// period whose index (0 for the first) is in daysWithData holds
// activities. speedBlocks minutes of detailed speed; the registration as
// given (at most 13 characters).
VuUnitData MakeVuUnitData(uint32_t firstTime, uint32_t lastTime, const std::vector<int>& daysWithData,
                          const std::string& registration, int speedBlocks = 3);

// The bytes of a file (empty when it cannot be read) and the plain files of
// a folder, for looking at what a download left.
Bytes ReadBytes(const std::string& path);
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace testsupport
