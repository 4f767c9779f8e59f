/*
 * Makes a store on the first request and returns the same one to later calls with the same
 * filesPerIdentity. The NavStore constructor points the process at a new temporary folder, writes
 * the files there and indexes them last. The data root is process-wide, so StoreOf sets it again
 * on each call, since another store may have moved it.
 */
#pragma once
// A store of 10,000 small files in a temporary data root for the
// navigator's benchmarks, made once per shape and removed at exit: half
// driver cards, half vehicle-unit files, filesPerIdentity files of each
// driver and vehicle, their days (and the card files' last writes) spread
// over 400 days.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "store/file_store.h"
#include "tests/store/store_fixture.h"

namespace navbench {

inline constexpr int kFiles = 10000;

struct NavStore {
  explicit NavStore(int filesPerIdentity) {
    char pattern[] = "/tmp/kestrum-navbench-XXXXXX";
    root = ::mkdtemp(pattern);
    Use();
    g_TextTable.Init(root, "Kestrum_", g_SettingsFile, false);
    std::filesystem::create_directories(GetCardDataDirectory());
    std::filesystem::create_directories(GetVUDataDirectory());
    for (int i = 0; i < kFiles; ++i) {
      // Each even i shares its number with i + 1: with 5 files per identity, i = 0 to 9 give
      // identity 0 five cards and five vehicle files, and i = 9999 gives 999. filesPerIdentity
      // divides, so it must not be zero.
      const int identity = i / 2 / filesPerIdentity;
      const uint32_t day = storetest::kDay - 86400u * static_cast<uint32_t>(i % 400);
      if (i % 2 == 0) {
        storetest::CardSpec card;
        card.surname = "DRIVER" + std::to_string(identity);
        // The leading 1 holds the zeros in place and substr drops it: identity 7 gives
        // D0000000000007.
        card.cardNumber = "D" + std::to_string(10000000000000 + identity).substr(1);
        card.day = day;
        const std::string path = GetCardDataDirectory() + "/c" + std::to_string(i) + ".esm";
        storetest::WriteBytes(path, storetest::CardFile(card));
        const time_t written = std::time(nullptr) - 86400 * (i % 400);
        const struct timespec times[2] = {{written, 0}, {written, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
      } else {
        storetest::VuSpec vu;
        vu.registration = "REG-" + std::to_string(identity);
        vu.vin = "VIN" + std::to_string(100000000000000 + identity).substr(1);
        // Adding i sets apart files that share a day; the largest offset, 3600 + 9999 = 13599
        // seconds, stays under one day.
        vu.currentTime = day + 3600 + static_cast<uint32_t>(i);
        vu.day = day;
        storetest::WriteBytes(GetVUDataDirectory() + "/v" + std::to_string(i) + ".ddd",
                              storetest::VuFile(vu));
      }
    }
    store.RebuildIndex();
  }
  ~NavStore() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  NavStore(const NavStore&) = delete;
  NavStore& operator=(const NavStore&) = delete;
  void Use() const {
    ::setenv("KESTRUM_DATA_ROOT", root.c_str(), 1);
    InitProgramGlobals();
  }
  bool Complete() const { return store.RecordCount() == static_cast<std::size_t>(kFiles); }

  std::string root;
  CFileStore store;
};

inline NavStore& StoreOf(int filesPerIdentity) {
  static std::map<int, std::unique_ptr<NavStore>> stores;
  auto& s = stores[filesPerIdentity];
  if (!s) s = std::make_unique<NavStore>(filesPerIdentity);
  s->Use();
  return *s;
}

}  // namespace navbench
