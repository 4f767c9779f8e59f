/*
 * Formats seconds since 1970 as UTC text; the date is the first ten characters of that text.
 */
#include "tests/support/iso_time.h"

#include <ctime>

namespace testsupport {

std::string IsoTime(uint32_t t) {
  std::tm tm{};
  const std::time_t v = t;
  gmtime_r(&v, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string IsoDate(uint32_t t) { return IsoTime(t).substr(0, 10); }

}  // namespace testsupport
