#pragma once
// Times and dates as the comparison tools write them: ISO 8601 in UTC.

#include <cstdint>
#include <string>

namespace testsupport {

// "2016-01-12T08:30:00Z" of a TimeReal (taken as unsigned).
std::string IsoTime(uint32_t t);
// "2016-01-12".
std::string IsoDate(uint32_t t);

}  // namespace testsupport
