#pragma once
// A store for the navigator's tests: the data root of StoreTest with the
// built-in English texts, and stored card and vehicle-unit files of chosen
// holders, registrations and ages (card files count from their last write,
// vehicle-unit files from the download time inside them).

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "core/text_table.h"
#include "store/reminders.h"
#include "tests/store/store_fixture.h"

namespace navtest {

using namespace storetest;

constexpr int64_t kDaySeconds = 86400;

inline int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Sets a file's last write time to days ago (fractions allowed).
inline void SetAgeInDays(const std::string& path, double days) {
  const auto when = NowSeconds() - static_cast<int64_t>(days * kDaySeconds);
  struct timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct NavCard {
  std::string file;
  std::string surname;
  std::string firstNames = "ANNA";
  std::string cardNumber;
  double daysOld = 1;
  bool leadIn = false;          // read through a vehicle unit: the store corrects it
  uint32_t activityDay = kDay;  // the one day with activities
};

struct NavVu {
  std::string file;
  std::string registration;
  std::string vin;
  double daysAgo = 1;  // the unit's time at download
};

class NavStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    g_TextTable.Init(m_tmp.Path(), "Kestrum_", g_SettingsFile, false);  // the built-in English texts
  }

  std::string AddCard(const NavCard& c) {
    CardSpec spec;
    spec.surname = c.surname;
    spec.firstNames = c.firstNames;
    spec.cardNumber =
        c.cardNumber.empty() ? "D" + std::to_string(10000000000000 + ++m_cards).substr(1) : c.cardNumber;
    spec.licence = "L" + spec.cardNumber.substr(1, 8);
    spec.day = c.activityDay;
    Bytes bytes = CardFile(spec);
    // A driver card's download ends with its specific conditions: a card
    // without them is told, and badged, as not whole.
    const Bytes conditions =
        testsupport::CardFileBuilder().Add(0x0522, testsupport::kG1Data, Bytes(280, 0)).Bytes();
    bytes.insert(bytes.end(), conditions.begin(), conditions.end());
    if (c.leadIn) bytes.insert(bytes.begin(), {0x76, 0x06});
    const std::string path = Card(c.file, bytes);
    SetAgeInDays(path, c.daysOld);
    return path;
  }
  std::string AddVu(const NavVu& v) {
    VuSpec spec;
    spec.registration = v.registration;
    spec.vin = v.vin.empty() ? "VIN" + std::to_string(1000000000000 + ++m_vus) : v.vin;
    spec.currentTime = static_cast<uint32_t>(NowSeconds() - static_cast<int64_t>(v.daysAgo * kDaySeconds));
    spec.day = DayOf(spec.currentTime);
    return Vu(v.file, VuFile(spec));
  }
  // A file neither model reads.
  std::string AddOther(const std::string& name) { return Card(name, Bytes(1200, 0x5A)); }

  void Rebuild() { ASSERT_TRUE(m_store.RebuildIndex()); }
  int32_t IdOf(const std::string& fileName) {
    CFileStore::IndexLock lock(m_store);
    const StoredFileRecord* r = ByName(fileName);
    return r ? r->m_nId : -1;
  }

 private:
  int m_cards = 0;
  int m_vus = 0;
};

}  // namespace navtest
