#pragma once
// Card files for the viewer's tests, built day by day: activity changes with
// the card inserted, withdrawn or entered by hand, vehicles, specific
// conditions, events and load/unload records.

#include <cstdint>
#include <vector>

#include "tests/support/card_elements.h"

namespace testsupport {

inline constexpr uint32_t kWed = 1583280000;  // 2020-03-04, a Wednesday
inline constexpr uint32_t kThu = kWed + 86400;
inline constexpr uint32_t kFri = kWed + 2 * 86400;
inline constexpr uint32_t kMon = kWed - 2 * 86400;
inline constexpr uint32_t kH = 3600;
constexpr uint16_t M(int h, int m) { return static_cast<uint16_t>(h * 60 + m); }

// Change infos of a card: inserted, withdrawn (nothing known), entered by hand.
inline uint16_t In(uint8_t activity, uint16_t minute) { return ChangeInfo(activity, minute); }
inline uint16_t Out(uint8_t activity, uint16_t minute) { return ChangeInfo(activity, minute, 0, 0, 1); }
inline uint16_t Manual(uint8_t activity, uint16_t minute) { return ChangeInfo(activity, minute, 0, 1, 1); }

struct DaySpec {
  uint32_t date;
  uint16_t distance;
  std::vector<uint16_t> changes;
};

struct CardSpec {
  std::vector<DaySpec> days;
  std::vector<Bytes> vehicles;
  std::vector<Bytes> conditions;
  std::vector<Bytes> events;
  std::vector<Bytes> loads;  // load/unload records (second-generation version 2 card)
};

// The card download file of the spec, padded to 1000 bytes.
Bytes BuildCard(const CardSpec& spec);

}  // namespace testsupport
