/*
 * Finds places in card downloads and builds whole downloads from the samples, so that a test can
 * change or cut them at a known point. WalkCard steps over elements, each a five-byte header
 * (identifier, appendix, length) and its data, and the three functions that use it stop at the
 * first match. The two builders put sample records or blocks together anew.
 */
#include "tests/support/not_whole_downloads.h"

#include "tests/support/card_file_builder.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"
#include "tests/support/vu_sample_blocks.h"

namespace testsupport {

namespace {

// Calls visit(header offset, fid, data length) for each element read from
// the start; stops at the first that does not lie whole in the file.
template <typename Visit>
void WalkCard(const std::vector<uint8_t>& card, Visit visit) {
  // p never passes the end, as the check below breaks first, so the unsigned subtraction cannot
  // wrap.
  for (std::size_t p = 0; card.size() - p >= 5;) {
    // The length is big-endian: bytes 0x03 0x84 give 900.
    const std::size_t n = std::size_t{card[p + 3]} << 8 | card[p + 4];
    if (p + 5 + n > card.size()) break;
    if (!visit(p, static_cast<uint16_t>(card[p] << 8 | card[p + 1]), n)) break;
    p += 5 + n;
  }
}

}  // namespace

std::vector<uint8_t> RenameCardElement(std::vector<uint8_t> card, uint16_t from, uint16_t to) {
  bool renamed = false;
  // The visitor changes the bytes being walked, but only the identifier, so the lengths stay
  // valid; returning false leaves later elements of the same file alone.
  WalkCard(card, [&](std::size_t p, uint16_t fid, std::size_t) {
    if (fid != from) return true;
    card[p] = static_cast<uint8_t>(to >> 8);
    card[p + 1] = static_cast<uint8_t>(to);
    renamed = true;
    return false;
  });
  return renamed ? card : std::vector<uint8_t>{};
}

std::size_t CardElementSize(const std::vector<uint8_t>& card, uint16_t fid) {
  std::size_t size = 0;
  WalkCard(card, [&](std::size_t, uint16_t f, std::size_t n) {
    if (f != fid) return true;
    size = n;
    return false;
  });
  return size;
}

std::size_t CardElementStart(const std::vector<uint8_t>& card, uint16_t fid) {
  std::size_t start = card.size();
  WalkCard(card, [&](std::size_t p, uint16_t f, std::size_t) {
    if (f != fid) return true;
    start = p;
    return false;
  });
  return start;
}

std::vector<uint8_t> NationalLayoutCard(const std::string& cardSampleFolder) {
  const std::vector<SampleRecord> records = LoadSampleRecords(cardSampleFolder);
  const SampleRecord* icc = FindSampleRecord(records, "EF_ICC");
  const SampleRecord* ic = FindSampleRecord(records, "EF_IC");
  const SampleRecord* identification = FindSampleRecord(records, "EF_IDENTIFICATION");
  // One missing record gives an empty result, not a card with a gap.
  if (!icc || !ic || !identification) return {};
  CardFileBuilder b;
  b.Add(0x0002, 0, icc->bytes).Add(0x0005, 0, ic->bytes);
  b.Add(0xC209, 0, std::vector<uint8_t>(38, 0x5A));
  b.Add(0x0501, 0x81, std::vector<uint8_t>(10, 1));
  b.Add(0x0520, 0x81, identification->bytes);
  b.Add(0xC100, 0x81, std::vector<uint8_t>(194, 0x33));
  b.Add(0x0504, 0x81, std::vector<uint8_t>(900, 0));
  return b.Bytes();
}

VuDownload VuSampleSpeedLast(const std::string& folder) {
  VuDownload download;
  const std::vector<VuSampleBlock> blocks = LoadVuSampleBlocks(folder);
  VuFileBuilder file;
  // The low four bits of the parameter choose the group, so 0x21 falls under 1 as 0x01 does.
  // Within a group the blocks keep the order they were loaded in, and blocks of other kinds are
  // left out.
  for (const int kind : {1, 5, 2, 3, 4}) {
    for (const VuSampleBlock& b : blocks) {
      if ((b.trtp & 0x0F) != kind) continue;
      // The size before the block is appended is the offset at which it begins.
      download.blocks.emplace_back(b.trtp, file.Data().size());
      file.Block(b.trtp, b.data);
    }
  }
  download.bytes = file.Data();
  return download;
}

std::size_t VuDownload::Start(uint8_t trtp) const {
  // Compares the whole parameter here, not just its low four bits.
  for (const auto& [parameter, start] : blocks)
    if (parameter == trtp) return start;
  return bytes.size();
}

}  // namespace testsupport
