#include <cstring>
#include <vector>

#include "core/daily_activity.h"
#include "core/vu_file.h"

namespace {

// The daily list with the copies of the card records it points into when a
// unit sent them with a size other than the nominal one. The list and the
// copies live and die together.
struct VuDailyListHolder {
  CDailyActivityList list;
  std::vector<std::vector<uint8_t>> cardRecordCopies;
};

// The first `size` bytes of each record, packed without gaps: the list reads
// its arrays at their nominal record size. Records shorter than that are
// skipped, so no read leaves the record.
std::vector<uint8_t> Repack(const VuRecords& records, uint32_t size) {
  std::vector<uint8_t> packed;
  const uint32_t n = records.Usable(size);
  packed.reserve(static_cast<std::size_t>(n) * size);
  for (uint32_t i = 0; i < n; ++i) packed.insert(packed.end(), records.Record(i), records.Record(i) + size);
  return packed;
}

// The records in place when they have the nominal size, else packed copies
// kept in `copies`.
std::span<const uint8_t> InPlaceOrRepacked(const VuRecords& records, uint32_t size,
                                           std::vector<std::vector<uint8_t>>& copies) {
  if (records.m_nSize == size) return {records.m_pData, static_cast<std::size_t>(records.m_nCount) * size};
  copies.push_back(Repack(records, size));
  return copies.back();
}

}  // namespace

void CVU_File::BuildDailyList() {
  auto holder = std::make_shared<VuDailyListHolder>();
  std::vector<std::vector<uint8_t>> scratch;  // copies the list does not keep
  // The list reads a day's extras while it adds the day: one buffer serves
  // every day.
  std::vector<uint8_t> extras;
  // Room for every day's changes, conditions and load/unload records, so
  // that the list is filled without moving its items (only changes whose
  // times go back can need more).
  std::size_t items = 0;
  for (const VuActivityBlock& block : m_ActivityBlocks)
    items += std::size_t{block.m_Changes.Usable(kActivityChangeSize)} +
             block.m_Conditions.Usable(kSpecificConditionSize) +
             (block.m_bVersion2 ? block.m_LoadUnload.Usable(5) : 0);
  holder->list.Reserve(m_ActivityBlocks.size(), items);
  for (const VuActivityBlock& block : m_ActivityBlocks) {
    scratch.clear();
    DailyActivityInput in;
    in.day = block.m_nDay;
    in.presenceCounter = 0;
    in.distance = block.m_nDistance;
    in.slotsApart = true;  // the driver's changes, then the co-driver's
    in.changeInfos = InPlaceOrRepacked(block.m_Changes, kActivityChangeSize, scratch);
    in.conditions = InPlaceOrRepacked(block.m_Conditions, kSpecificConditionSize, scratch);
    if (block.m_nGeneration == 1)
      in.cardRecordsG1 = InPlaceOrRepacked(block.m_CardRecords, kCardRecordG1Size, holder->cardRecordCopies);
    else
      in.cardRecordsG2 = InPlaceOrRepacked(block.m_CardRecords, kCardRecordG2Size, holder->cardRecordCopies);
    // Load/unload records (time, operation type, ...) become the list's
    // 20-byte timed records.
    extras.clear();
    if (block.m_bVersion2) {
      const uint32_t n = block.m_LoadUnload.Usable(5);
      extras.assign(static_cast<std::size_t>(n) * kExtraRecordSize, 0);
      for (uint32_t i = 0; i < n; ++i)
        std::memcpy(&extras[i * kExtraRecordSize], block.m_LoadUnload.Record(i), 5);
    }
    in.extras = extras;
    holder->list.AddDay(in);
  }
  m_pDailyList = std::shared_ptr<CDailyActivityList>(holder, &holder->list);
}
