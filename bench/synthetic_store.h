#pragma once
// Stores of small synthetic files for the benchmarks: half driver cards, half
// vehicle units, 1-2 KB each, every one with a holder or vehicle of its own.
//
// The benchmarks are not linked against the test helpers' library, so the
// file builders of the tests are compiled in here.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/card_elements.h"
#include "tests/support/card_file_builder.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"

namespace benchstore {

namespace fs = std::filesystem;
using testsupport::Bytes;

constexpr uint32_t kDay = 1709596800;  // 2024-03-05

inline Bytes SyntheticCard(int i) {
  using namespace testsupport;
  HolderFields holder;
  holder.surname = "DRIVER" + std::to_string(i);
  holder.cardNumber = "D" + std::to_string(10000000000000 + i).substr(1);
  CardFileBuilder b;
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 200, 2));
  b.Add(0x0520, kG1Data, Identification(holder));
  b.Add(0x0521, kG1Data, DrivingLicenceInfo("L" + std::to_string(i), 0x12));
  b.Add(0x0504, kG1Data,
        DriverActivityData(200, {DailyRecord(kDay - 86400u * static_cast<uint32_t>(i % 300), 1, 10,
                                             {ChangeInfo(0, 0), ChangeInfo(3, 480), ChangeInfo(0, 600)})}));
  b.PadTo(1024 + static_cast<std::size_t>(i * 37) % 1000);
  return b.Bytes();
}

inline Bytes SyntheticVu(int i) {
  using namespace testsupport;
  VuOverviewFields overview;
  overview.registration = "REG-" + std::to_string(i);
  overview.vin = "VIN" + std::to_string(100000000000000 + i).substr(1);
  overview.currentTime = kDay + static_cast<uint32_t>(i);
  VuFileBuilder b;
  b.Block(0x01, EncodeOverviewG1(overview));
  const std::size_t size = 1024 + static_cast<std::size_t>(i * 53) % 1000;
  for (uint32_t day = kDay; b.Data().size() < size; day -= 86400) {
    VuDayFields d;
    d.date = day;
    d.odometer = 1000;
    d.changes = {testsupport::ChangeInfo(0, 0, 0, 0, 0), testsupport::ChangeInfo(0, 0, 0, 3, 480)};
    b.Block(0x02, EncodeActivitiesG1(d));
  }
  return b.Data();
}

inline void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A data root under /tmp holding files synthetic files, alternately a card
// in "card" and a vehicle unit in "VU"; removed with the object.
struct SyntheticStore {
  explicit SyntheticStore(int files) {
    char pattern[] = "/tmp/kestrum-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    for (int i = 0; i < files; ++i) {
      const std::string folder = root + (i % 2 ? "/VU" : "/card");
      fs::create_directories(folder);
      Write(folder + "/f" + std::to_string(i) + (i % 2 ? ".ddd" : ".esm"),
            i % 2 ? SyntheticVu(i) : SyntheticCard(i));
    }
  }
  ~SyntheticStore() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string root;
};

}  // namespace benchstore
