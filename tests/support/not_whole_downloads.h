#pragma once
// Real downloads of the shared samples changed in one place each, as a user
// meets them: a card with an element of a file no model knows, a card of
// another layout, a vehicle unit whose speed block comes last (so that a
// cut near its end leaves every other block whole).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The card download file with the identifier of its first element of file
// from renamed to to, every length left as it is; empty when it has none.
std::vector<uint8_t> RenameCardElement(std::vector<uint8_t> card, uint16_t from, uint16_t to);

// The data length of the first element with that identifier; 0 when none.
std::size_t CardElementSize(const std::vector<uint8_t>& card, uint16_t fid);
// Where the header of that element begins; the file's size when none.
std::size_t CardElementStart(const std::vector<uint8_t>& card, uint16_t fid);

// A card download of a national layout: EF ICC and EF IC of the card
// sample, then an element C2 09 and elements of the EU files with appendix
// 0x81, each length sound.
std::vector<uint8_t> NationalLayoutCard(const std::string& cardSampleFolder);

// A vehicle-unit download and where each of its blocks begins.
struct VuDownload {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint8_t, std::size_t>> blocks;  // parameter, start
  // Where the first block with that parameter begins; the size when none.
  std::size_t Start(uint8_t trtp) const;
};
// The vehicle-unit sample folder's blocks as one download in the order
// overview, technical data, activities, events and faults, detailed speed;
// empty when the folder cannot be read.
VuDownload VuSampleSpeedLast(const std::string& folder);

}  // namespace testsupport
