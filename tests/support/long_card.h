#pragma once
// Card download files that make a long structure decode: a first-generation
// driver card whose application identification allows 255 events per type,
// followed by full events elements (some 23,000 tree items each).

#include <cstdint>
#include <vector>

namespace testsupport {

// The application identification: card type (1 driver card), structure
// version major and minor, 255 events per type.
std::vector<uint8_t> LongCardAppId(uint8_t type = 1, uint8_t major = 0, uint8_t minor = 0);

// That identification and elements events elements of 0x11 bytes.
std::vector<uint8_t> LongCard(int elements, uint8_t type = 1, uint8_t major = 0, uint8_t minor = 0);

}  // namespace testsupport
