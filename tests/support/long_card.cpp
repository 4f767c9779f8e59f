/*
 * Builds a card file from one identification element and as many equal events elements as asked
 * for.
 */
#include "tests/support/long_card.h"

#include "tests/support/card_file_builder.h"

namespace testsupport {

std::vector<uint8_t> LongCardAppId(uint8_t type, uint8_t major, uint8_t minor) {
  return {type, major, minor, 255, 1, 0x00, 0x40, 0x00, 0x02, 0x03};
}

std::vector<uint8_t> LongCard(int elements, uint8_t type, uint8_t major, uint8_t minor) {
  CardFileBuilder card;
  card.Add(0x0501, kG1Data, LongCardAppId(type, major, minor));
  // 36720 bytes, which still fits the two-byte length of an element.
  const std::vector<uint8_t> events(6 * 255 * 24, 0x11);
  for (int i = 0; i < elements; ++i) card.Add(0x0502, kG1Data, events);
  return card.Bytes();
}

}  // namespace testsupport
