// Writes the seed files of the fuzz targets into a folder: the shared sample
// downloads wrapped as whole files (the four real ones), and small files made
// with the test builders that reach what the samples lack (a card with load
// operations and a wrapped activity buffer, second-generation version-2
// vehicle-unit days with card records, conditions and load/unload records).
//
//   fuzz_make_seeds FOLDER

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/card_elements.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"

namespace {

using namespace testsupport;

bool Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) {
    std::cerr << "fuzz_make_seeds: no bytes for " << name << "\n";
    return false;
  }
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Bytes SmallVehicleUnitV2() {
  constexpr uint32_t kDay = 1756944000;  // 2025-09-04
  VuFileBuilder file;
  file.Block(0x31, EncodeOverviewG2({}, true));
  for (uint32_t d = 0; d < 2; ++d) {
    VuDayFields day;
    day.date = kDay + d * 86400;
    day.odometer = 1000 + d * 300;
    day.changes = {ChangeInfo(0, 0, 0, 2, 0), ChangeInfo(0, 0, 0, 3, 360), ChangeInfo(1, 1, 0, 1, 400),
                   ChangeInfo(0, 0, 0, 0, 720)};
    day.cards = {{.insertion = day.date + 300, .withdrawal = day.date + 50000, .slot = 0},
                 {.surname = "CREW", .insertion = day.date + 600, .slot = 1}};
    day.conditions = {{day.date + 3600, 1}, {day.date + 7200, 2}};
    day.loadUnload = {{day.date + 5 * 3600, 1}, {day.date + 6 * 3600, 3}};
    day.places = 1;
    file.Block(0x32, EncodeActivitiesG2(day, true));
  }
  const uint32_t t = kDay + 8 * 3600;
  file.Block(0x33, EncodeEventsFaultsG2({{.type = 5, .begin = t, .end = t + 60, .driverBegin = "D0000000000001"}},
                                        {{.type = 0x31, .begin = t, .end = t + 90}},
                                        {{.type = 7, .begin = t, .end = t + 30, .maxSpeed = 99, .averageSpeed = 91}}));
  file.Block(0x24, EncodeSpeedG2({{kDay + 6 * 3600, std::vector<uint8_t>(60, 80)},
                                  {kDay + 6 * 3600 + 60, std::vector<uint8_t>(60, 255)}}));
  file.Block(0x35, EncodeTechnicalG2());
  return file.Data();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  for (const char* name : {"card-gen1-a", "card-gen2-a"})
    ok &= Write(folder, std::string(name) + ".ddd", WrapCardSample(LoadSampleRecords(SampleFolder(name))));
  for (const char* name : {"vu-gen1-a", "vu-gen2v2-a"})
    ok &= Write(folder, std::string(name) + ".ddd", WrapVuSampleFolder(SampleFolder(name)));
  ok &= Write(folder, "small-card.ddd", SmallDriverCard());
  ok &= Write(folder, "small-vu-gen2v2.ddd", SmallVehicleUnitV2());
  return ok ? 0 : 1;
}
