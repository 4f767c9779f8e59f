#pragma once
// A data root in a temporary folder with empty card and vehicle-unit folders,
// a recording main frame, and small card and vehicle-unit files to fill them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "store/file_store.h"
#include "tests/support/card_elements.h"
#include "tests/support/card_file_builder.h"
#include "tests/support/fake_main_frame.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vu_file_builder.h"

namespace storetest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDay = 1709596800;  // 2024-03-05 00:00 UTC

struct CardSpec {
  std::string surname = "SMITH";
  std::string firstNames = "JOHN";
  std::string cardNumber = "D1234567000001";
  std::string licence = "D1234567";
  uint32_t day = kDay;
  std::size_t size = 1000;  // padded to at least this many bytes
};

// A first-generation driver card with one day of activities.
inline Bytes CardFile(const CardSpec& spec = {}) {
  using namespace testsupport;
  HolderFields holder;
  holder.surname = spec.surname;
  holder.firstNames = spec.firstNames;
  holder.cardNumber = spec.cardNumber;
  CardFileBuilder b;
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 200, 2));
  b.Add(0x0520, kG1Data, Identification(holder));
  b.Add(0x0521, kG1Data, DrivingLicenceInfo(spec.licence, 0x12));
  b.Add(0x0504, kG1Data,
        DriverActivityData(
            200, {DailyRecord(spec.day, 1, 10, {ChangeInfo(0, 0), ChangeInfo(3, 480), ChangeInfo(0, 600)})}));
  b.PadTo(spec.size);
  return b.Bytes();
}

struct VuSpec {
  std::string registration = "AB-123";
  std::string vin = "VIN0000TEST00001";
  uint32_t currentTime = kDay + 12 * 3600;  // the unit's time at download
  uint32_t day = kDay;
  std::size_t size = 1000;  // at least this many bytes (extra days are added)
};

// A first-generation vehicle-unit download: overview and activity days.
inline Bytes VuFile(const VuSpec& spec = {}) {
  using namespace testsupport;
  VuOverviewFields overview;
  overview.registration = spec.registration;
  overview.vin = spec.vin;
  overview.currentTime = spec.currentTime;
  overview.firstTime = spec.day - 10 * 86400;
  overview.lastTime = spec.currentTime;
  VuFileBuilder b;
  b.Block(0x01, EncodeOverviewG1(overview));
  uint32_t day = spec.day;
  do {
    VuDayFields d;
    d.date = day;
    d.odometer = 1000 + (day - spec.day) / 86400;
    d.changes = {testsupport::ChangeInfo(0, 0, 0, 0, 0), testsupport::ChangeInfo(0, 0, 0, 3, 480)};
    b.Block(0x02, EncodeActivitiesG1(d));
    day -= 86400;
  } while (b.Data().size() < spec.size);
  return b.Data();
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in a folder (files only), sorted.
inline std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// An earlier installation of the program as the machine's hive names it:
// its folder file in install names dataFolder (shorter than 256 bytes) as
// its data folder.
inline void WriteEarlierInstallation(const std::string& hiveFile, const std::string& install,
                                     const std::string& dataFolder) {
  std::filesystem::create_directories(install);
  std::ofstream(install + "/pallmer.ini", std::ios::binary)
      << "x" << std::string("\x0Bworkingpath\x04root", 17) << static_cast<char>(dataFolder.size())
      << dataFolder;
  platform::registry::Hive hive(hiveFile);
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{K}";
  hive.WriteString(key, "DisplayName", "Kestrum");
  hive.WriteString(key, "Publisher", "Brenmoor");
  hive.WriteString(key, "InstallLocation", install);
}

// The index lock held by another thread, as a long rebuild holds it, until
// the object goes.
class HeldIndexLock {
 public:
  explicit HeldIndexLock(CFileStore& store)
      : m_thread([this, &store] {
          const bool held = store.LockIndex();
          m_held.set_value(held);
          m_release.get_future().wait();
          if (held) store.UnlockIndex();
        }) {
    m_isHeld = m_held.get_future().get();
  }
  ~HeldIndexLock() {
    m_release.set_value();
    m_thread.join();
  }
  HeldIndexLock(const HeldIndexLock&) = delete;
  HeldIndexLock& operator=(const HeldIndexLock&) = delete;
  bool Held() const { return m_isHeld; }

 private:
  std::promise<bool> m_held;
  std::promise<void> m_release;
  bool m_isHeld = false;
  std::thread m_thread;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScopedEnv root("KESTRUM_DATA_ROOT", m_tmp / "data");
    InitProgramGlobals();
    m_card = GetCardDataDirectory();
    m_vu = GetVUDataDirectory();
    std::filesystem::create_directories(m_card);
    std::filesystem::create_directories(m_vu);
  }

  std::string Card(const std::string& name, const Bytes& bytes) const {
    WriteBytes(m_card + "/" + name, bytes);
    return m_card + "/" + name;
  }
  std::string Vu(const std::string& name, const Bytes& bytes) const {
    WriteBytes(m_vu + "/" + name, bytes);
    return m_vu + "/" + name;
  }
  // A file outside the store (an import source).
  std::string Source(const std::string& name, const Bytes& bytes) const {
    const std::string folder = m_tmp.MakeFolder("source");
    WriteBytes(folder + "/" + name, bytes);
    return folder + "/" + name;
  }
  void SetFiles(const std::string& key, const std::string& value) const {
    platform::ini::WriteString("FILES", key, value, g_SettingsFile);
  }
  StoredFileRecord* ByName(const std::string& name) const {
    for (StoredFileRecord* r = m_store.GetFirstRecord(); r; r = r->m_pNext)
      if (r->m_szFileName == name) return r;
    return nullptr;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const StoredFileRecord* r = m_store.GetFirstRecord(); r; r = r->m_pNext)
      out.push_back(r->m_szFileName);
    return out;
  }

  TempFolder m_tmp;
  FakeMainFrame m_frame;
  CFileStore m_store;
  std::string m_card, m_vu;
};

}  // namespace storetest
