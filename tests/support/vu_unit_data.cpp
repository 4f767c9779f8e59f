/*
 * Makes a synthetic vehicle unit whose blocks are encoded once and used twice: File joins them
 * into the expected download, and SimulatorOptions writes the same bytes to disk. Days, events and
 * speeds are placed relative to the midnight of the first day, so equal arguments give equal
 * layouts.
 */
#include "tests/support/vu_unit_data.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

constexpr uint32_t kDay = 86400;

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

Bytes VuUnitData::File(uint32_t from, bool withSpeed) const {
  VuFileBuilder file;
  file.Block(0x01, overview).Block(0x05, technical);
  // A day is compared by its midnight, so a from later in that day leaves the day out.
  for (const VuUnitDay& d : days)
    if (d.day >= from) file.Block(0x02, d.data);
  file.Block(0x03, events);
  if (withSpeed) file.Block(0x04, speed);
  return file.Data();
}

std::vector<std::string> VuUnitData::SimulatorOptions(const std::string& folder) const {
  std::vector<std::string> options;
  const auto add = [&](int trtp, const std::string& name, const Bytes& bytes) {
    const std::string path = folder + "/" + name;
    // A block whose write fails gets no option; the caller sees a shorter list, not an error.
    if (!WriteBytes(path, bytes)) return;
    options.push_back("--block-file");
    options.push_back(std::to_string(trtp) + ":" + path);
  };
  add(1, "overview.bin", overview);
  add(5, "technical.bin", technical);
  for (const VuUnitDay& d : days) add(2, "day-" + std::to_string(d.day) + ".bin", d.data);
  add(3, "events.bin", events);
  add(4, "speed.bin", speed);
  return options;
}

VuUnitData MakeVuUnitData(uint32_t firstTime, uint32_t lastTime, const std::vector<int>& daysWithData,
                          const std::string& registration, int speedBlocks) {
  VuUnitData data;
  data.firstTime = firstTime;
  data.lastTime = lastTime;
  VuOverviewFields overview;
  overview.registration = registration;
  overview.firstTime = firstTime;
  overview.lastTime = lastTime;
  overview.currentTime = lastTime + 120;
  overview.lastDownload = firstTime;
  data.overview = EncodeOverviewG1(overview);
  data.technical = EncodeTechnicalG1(2);

  // Integer division drops the time of day: 1719309600 / 86400 is 19899, and times 86400 that is
  // 1719273600. Index 5 is then 1719705600.
  const uint32_t firstDay = firstTime / kDay * kDay;
  uint32_t odometer = 1000;
  // Days are stored in the order given here, so the indexes must rise for days to stay oldest
  // first.
  for (int index : daysWithData) {
    VuDayFields day;
    day.date = firstDay + static_cast<uint32_t>(index) * kDay;
    // Raised before it is stored: the first day gets 1150, the second 1300.
    day.odometer = odometer += 150;
    VuCardRecordFields card;
    card.surname = "DRIVER";
    card.firstNames = "TEST";
    card.insertion = day.date + 6 * 3600;
    card.withdrawal = day.date + 17 * 3600;
    day.cards.push_back(card);
    // Rest from 00:00, work from 06:00, driving from 07:00, rest from 17:00. The card goes in at
    // 06:00 and out at 17:00, so change both together.
    day.changes = {ChangeInfo(0, 0, 0, 0, 0), ChangeInfo(0, 0, 0, 2, 360), ChangeInfo(0, 0, 0, 3, 420),
                   ChangeInfo(0, 0, 0, 0, 1020)};
    data.days.push_back({day.date, EncodeActivitiesG1(day)});
  }
  VuEventFields event;
  event.type = 0x05;
  event.begin = firstDay + 8 * 3600;
  event.end = event.begin + 600;
  data.events = EncodeEventsFaultsG1({event}, {}, {});
  std::vector<VuSpeedBlockFields> speeds;
  for (int i = 0; i < speedBlocks; ++i) {
    VuSpeedBlockFields block;
    block.start = firstDay + 7 * 3600 + static_cast<uint32_t>(i) * 60;
    // Speeds climb from 40 to 79 and start over; block 1 begins at 41, so neighbouring minutes
    // differ.
    for (int s = 0; s < 60; ++s) block.speeds.push_back(static_cast<uint8_t>(40 + (s + i) % 40));
    speeds.push_back(block);
  }
  data.speed = EncodeSpeedG1(speeds);
  return data;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // Entries come in no fixed order; sort them before comparing.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file()) files.push_back(e.path().string());
  return files;
}

}  // namespace testsupport
