#include "core/speed_session.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bytes.h"
#include "core/codepage.h"
#include "core/daily_activity.h"
#include "core/vu_file.h"

bool CSpeedSessionList::Allocate(uint32_t n) {
  Free();
  m_nCapacity = n;
  // The count comes from the file: reserve a sensible amount, grow as needed.
  constexpr uint32_t kReserveLimit = 4096;
  m_ppSessions.reserve(std::min(n, kReserveLimit));
  return true;
}

bool CSpeedSessionList::AddSession(uint32_t start, uint32_t end, std::string drivers, uint32_t average,
                                   uint32_t maximum, SpeedBlocks speeds) {
  if (m_ppSessions.size() >= m_nCapacity) return false;
  SpeedSession& s = m_ppSessions.emplace_back();  // made in its place, not moved there
  s.m_nDay = DayOf(start);
  s.m_nStart = start;
  s.m_nEnd = end;
  s.m_nMaxSpeed = maximum;
  s.m_nAverageSpeed = average;
  s.m_strDrivers = std::move(drivers);
  s.m_Blocks = speeds;
  CEventFaultList::CountDay(m_pDays, DayOf(start));
  return true;
}

uint32_t CSpeedSessionList::GetDay(int64_t i) const { return CEventFaultList::DayAt(m_pDays, i); }

bool CSpeedSessionList::SelectDay(int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(m_pDays.size())) return false;
  const uint32_t day = GetDay(i);
  for (auto& s : m_ppSessions)
    if (s.m_nDay == day) s.m_bSelected = 1;
  return true;
}

void CSpeedSessionList::ClearSelection() {
  for (auto& s : m_ppSessions) s.m_bSelected = 0;
}

void CSpeedSessionList::Free() {
  m_ppSessions.clear();
  m_ppSessions.shrink_to_fit();
  m_pDays.clear();
  m_pDays.shrink_to_fit();
  m_nCapacity = 0;
}

namespace {

struct CardRecordRef {
  const uint8_t* record;
  // Signed times floored to the minute: a card still inserted (withdrawal
  // FFFFFFFF) does not cover any span.
  int64_t insertion, withdrawal;
};

// The card records of the daily list in item order, each run of items with
// the same record given once.
std::vector<CardRecordRef> CardRecordsInItemOrder(const CDailyActivityList* list) {
  std::vector<CardRecordRef> records;
  if (!list) return records;
  const uint8_t* last = nullptr;
  for (const DailyActivityDay& day : list->Days()) {
    for (const ActivityItem& item : day.m_pItems) {
      const uint8_t* record = item.m_pCardRecordG1 ? item.m_pCardRecordG1 : item.m_pCardRecordG2;
      if (!record || record == last) continue;
      last = record;
      const bool g2 = item.m_pCardRecordG1 == nullptr;
      records.push_back({record, int64_t{ReadBigEndian(record + (g2 ? 95 : 94), 4)} / 60 * 60,
                         int64_t{ReadBigEndian(record + (g2 ? 103 : 102), 4)} / 60 * 60});
    }
  }
  return records;
}

// The name of each card record, "Surname, First names", made the first time
// a span asks for it: one name serves every session its card covers.
class DriverNameCache {
 public:
  explicit DriverNameCache(const std::vector<CardRecordRef>& records) : m_names(records.size()) {}

  const std::string& Name(const std::vector<CardRecordRef>& records, std::size_t i) {
    std::optional<std::string>& name = m_names[i];
    if (!name) {
      const uint8_t* r = records[i].record;
      name = DecodeTachographString(r, 35) + ", " + DecodeTachographString(r + 36, 35);
    }
    return *name;
  }

 private:
  std::vector<std::optional<std::string>> m_names;
};

// Names of the records whose card was inserted throughout [from, to].
std::string DriverNames(const std::vector<CardRecordRef>& records, DriverNameCache& cache, uint32_t from,
                        uint32_t to) {
  std::string names;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CardRecordRef& r = records[i];
    if (r.insertion > from || r.withdrawal < to || r.withdrawal < from) continue;
    const std::string& name = cache.Name(records, i);
    if (names.find(name) != std::string::npos) continue;
    if (!names.empty()) names += " & ";
    names += name;
  }
  return names;
}

}  // namespace

// ---- the speeds text ---------------------------------------------------------

namespace {

// "v+" of every byte value, padded to 4 characters, with its length: the text
// is written 4 bytes at a time into room sized in advance.
struct DecimalPlus {
  char text[4];
  uint8_t length;
};

constexpr std::array<DecimalPlus, 256> MakeDecimalTable() {
  std::array<DecimalPlus, 256> table{};
  for (int v = 0; v < 256; ++v) {
    DecimalPlus& e = table[static_cast<std::size_t>(v)];
    int n = 0;
    if (v >= 100) e.text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) e.text[n++] = static_cast<char>('0' + v / 10 % 10);
    e.text[n++] = static_cast<char>('0' + v % 10);
    e.text[n++] = '+';
    e.length = static_cast<uint8_t>(n);
  }
  return table;
}
constexpr std::array<DecimalPlus, 256> kDecimalPlus = MakeDecimalTable();

constexpr uint32_t kSpeedsPerBlock = 60;
constexpr uint32_t kSpeedTimeSize = 4;

// The sum of a block's 60 values: the whole 64 bytes, less the time bytes.
// With SSE2 four sums of absolute differences against zero add up 16 bytes
// each; otherwise a plain reduction the compiler turns into vector steps.
uint32_t SpeedSum(const uint8_t* block) {
  uint32_t sum = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  for (uint32_t at = 0; at < VuLayout::SpeedBlock; at += 16)
    sums = _mm_add_epi64(sums,
                         _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at)), zero));
  sum = static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#else
  for (uint32_t k = 0; k < VuLayout::SpeedBlock; ++k) sum += block[k];
#endif
  return sum - (uint32_t{block[0]} + block[1] + block[2] + block[3]);
}

// The highest value of a session's blocks, kept 16 lanes wide: a block's
// values are four 16-byte pieces (the last overlapping the third, which a
// maximum does not mind), and the lanes are folded only when asked.
class RunningMax {
 public:
  void Add(const uint8_t* block) {
    for (uint32_t at : {4u, 20u, 36u, 48u}) {
      Lanes v;
      std::memcpy(&v, block + at, sizeof v);
      m_lanes = m_lanes > v ? m_lanes : v;
    }
  }
  uint32_t Value() const {
#if defined(__SSE2__)
    // Halves folded onto each other: 8, 4, 2, then 1 byte apart.
    __m128i m;
    std::memcpy(&m, &m_lanes, sizeof m);
    m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(m)) & 0xFF;
#else
    uint8_t m = 0;
    for (int k = 0; k < 16; ++k) m = std::max<uint8_t>(m, m_lanes[k]);
    return m;
#endif
  }

 private:
  using Lanes = uint8_t __attribute__((vector_size(16)));
  Lanes m_lanes{};
};

}  // namespace

std::string SpeedSession::SpeedsText() const {
  std::string text;
  const std::size_t values = std::size_t{m_Blocks.count} * kSpeedsPerBlock;
  if (values == 0) return text;
  text.resize(values * 4);
  char* out = text.data();
  for (uint32_t b = 0; b < m_Blocks.count; ++b) {
    const uint8_t* speeds = m_Blocks.data + std::size_t{b} * m_Blocks.stride + kSpeedTimeSize;
    for (uint32_t k = 0; k < kSpeedsPerBlock; ++k) {
      const DecimalPlus& e = kDecimalPlus[speeds[k]];
      std::memcpy(out, e.text, 4);
      out += e.length;
    }
  }
  text.resize(static_cast<std::size_t>(out - text.data()) - 1);  // without the last '+'
  return text;
}

// ---- the vehicle-unit builder ------------------------------------------------

std::unique_ptr<CSpeedSessionList> CVU_File::BuildSpeedSessionList() const {
  if (!m_bHasSpeed) return nullptr;
  // Blocks too short for a start time and 60 values are skipped.
  const uint32_t n = m_SpeedBlocks.Usable(VuLayout::SpeedBlock);
  auto list = std::make_unique<CSpeedSessionList>();
  if (!list->Allocate(n)) return nullptr;

  uint32_t start = 0, lastMinute = 0, count = 0;
  RunningMax runMax;
  uint64_t sum = 0;
  uint32_t first = 0;  // the session's first block: its values start there
  // The walk over the daily list is the same for every session: done once.
  const std::vector<CardRecordRef> cardRecords = CardRecordsInItemOrder(m_pDailyList.get());
  DriverNameCache names(cardRecords);
  auto close = [&](uint32_t end) {
    const uint32_t sessionEnd = lastMinute + 60;
    const uint32_t average = count ? static_cast<uint32_t>(sum / count) : 0;
    const SpeedBlocks blocks{m_SpeedBlocks.Record(first), m_SpeedBlocks.m_nSize, end - first};
    list->AddSession(start, sessionEnd, DriverNames(cardRecords, names, start, sessionEnd), average,
                     runMax.Value(), blocks);
  };
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* block = m_SpeedBlocks.Record(i);
    const uint32_t t = ReadBigEndian32(block);
    if (start != 0 && t == lastMinute + 60) {
      lastMinute = t;
    } else {
      if (start != 0) {
        close(i);
        sum = count = 0;
        runMax = {};
        first = i;
      }
      // A block whose time is 0 opens no session: its values go to the
      // session the next block starts.
      start = lastMinute = t;
    }
    sum += SpeedSum(block);
    count += kSpeedsPerBlock;
    runMax.Add(block);
  }
  if (start != 0) close(n);
  return list;
}

std::string CVU_File::GetDriverNames(uint32_t from, uint32_t to) const {
  const std::vector<CardRecordRef> records = CardRecordsInItemOrder(m_pDailyList.get());
  DriverNameCache names(records);
  return DriverNames(records, names, from, to);
}
