// Runs the built tachodump on whole card files made from the sample records
// and checks its JSON against the outside decoder's golden files.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/support/card_file_builder.h"
#include "tests/support/card_golden.h"
#include "tests/support/sample_records.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testsupport;

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

class TachodumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("tachodump_test_" + std::to_string(getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = m_dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  RunResult Run(const std::string& arguments) {
    const fs::path errPath = m_dir / "stderr.txt";
    const std::string command = std::string(TACHODUMP_PATH) + " " + arguments + " 2>" + errPath.string();
    RunResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath);
    std::getline(err, r.err);
    return r;
  }

  fs::path m_dir;
};

class TachodumpSampleTest : public TachodumpTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TachodumpSampleTest, ModelOfWrappedSampleCardAgreesWithGolden) {
  const std::string folder = std::string(KESTRUM_SHARED_DIR) + "/samples/records/" + GetParam();
  if (!fs::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  std::string error;
  const auto records = LoadSampleRecords(folder, &error);
  ASSERT_FALSE(records.empty()) << error;
  CardGolden golden;
  ASSERT_TRUE(LoadCardGolden(records, golden, &error)) << error;
  const auto file = WrapCardSample(records, &error);
  ASSERT_FALSE(file.empty()) << error;

  const RunResult r = Run("model " + WriteFile("card.ddd", file));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json j = json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << "stdout is not one JSON object";

  EXPECT_EQ(j["kind"], "card");
  const json& card = j["card"];
  EXPECT_EQ(card["number"], golden.cardNumber);
  EXPECT_EQ(card["surname"], golden.surname);
  EXPECT_EQ(card["firstNames"], golden.firstNames);
  EXPECT_EQ(card["birthDate"], golden.birthDate);
  EXPECT_EQ(card["expiry"], golden.expiry);
  EXPECT_EQ(card["issuingNation"], golden.issuingNation);
  if (golden.licenceNumber) EXPECT_EQ(card["licence"], *golden.licenceNumber);
  else EXPECT_FALSE(card.contains("licence")) << "a card without EF Driving Licence Info has no licence field";

  for (const char* key : {"card", "vehicles", "days", "activityPeriod", "events", "faults"})
    ASSERT_TRUE(j.contains(key)) << key;
  ASSERT_EQ(j["vehicles"].size(), golden.vehicles.size());
  for (std::size_t i = 0; i < golden.vehicles.size(); ++i) {
    const json& v = j["vehicles"][i];
    const GoldenVehicle& g = golden.vehicles[i];
    EXPECT_EQ(v["registration"], g.registration) << i;
    EXPECT_EQ(v["nation"], g.nation) << i;
    EXPECT_EQ(v["firstUse"], g.firstUse) << i;
    EXPECT_EQ(v["lastUse"], g.lastUse) << i;
    EXPECT_EQ(v["odometerBegin"], g.odometerBegin) << i;
    EXPECT_EQ(v["odometerEnd"], g.odometerEnd) << i;
  }

  ASSERT_EQ(j["days"].size(), golden.days.size());
  ASSERT_FALSE(golden.days.empty());
  EXPECT_EQ(j["activityPeriod"]["begin"], golden.days.front().date);
  EXPECT_EQ(j["activityPeriod"]["end"], golden.days.back().date);
  for (std::size_t d = 0; d < golden.days.size(); ++d) {
    const json& day = j["days"][d];
    const GoldenDay& g = golden.days[d];
    EXPECT_EQ(day["date"], g.date);
    EXPECT_EQ(day["distance"], g.distance) << g.date;
    // The outside decoder leaves out change infos of value 0000 (break in the
    // driver slot, single, card inserted, from 00:00); the data dictionary
    // gives that value no special meaning and the model keeps it.
    json activities = json::array();
    for (const json& a : day["activities"])
      if (!(a["start"] == 0 && a["activity"] == "BREAK" && a["slot"] == 0 && a["crew"] == false &&
            a["cardInserted"] == true))
        activities.push_back(a);
    ASSERT_EQ(activities.size(), g.changes.size()) << g.date;
    for (std::size_t i = 0; i < g.changes.size(); ++i) {
      const json& a = activities[i];
      EXPECT_EQ(a["start"], g.changes[i].minute) << g.date << " #" << i;
      EXPECT_EQ(a["activity"], g.changes[i].activity) << g.date << " #" << i;
      EXPECT_EQ(a["slot"], g.changes[i].slot) << g.date << " #" << i;
      EXPECT_EQ(a["crew"], g.changes[i].crew) << g.date << " #" << i;
      EXPECT_EQ(a["cardInserted"], g.changes[i].cardInserted) << g.date << " #" << i;
    }
  }

  // Events and faults come out sorted by day; the golden lists are in stored
  // order, so compare each item's fields as a set.
  auto keys = [](const json& list) {
    std::multiset<std::string> s;
    for (const json& e : list) s.insert(std::to_string(e["type"].get<int>()) + " " + e["begin"].get<std::string>() + " " + e["end"].get<std::string>());
    return s;
  };
  auto goldenKeys = [](const std::vector<GoldenEventFault>& list) {
    std::multiset<std::string> s;
    for (const auto& e : list) s.insert(std::to_string(e.type) + " " + e.begin + " " + e.end);
    return s;
  };
  EXPECT_EQ(keys(j["events"]), goldenKeys(golden.events));
  EXPECT_EQ(keys(j["faults"]), goldenKeys(golden.faults));
}

INSTANTIATE_TEST_SUITE_P(Samples, TachodumpSampleTest, ::testing::Values("card-gen1-a", "card-gen2-a"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) if (c == '-') c = '_';
                           return name;
                         });

TEST_F(TachodumpTest, RefusesWithOneLineReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  CardFileBuilder unknownFid;
  unknownFid.Add(0x7777, kG1Data, std::vector<uint8_t>(1200, 0));
  std::vector<uint8_t> vu = {0x76, 0x01};
  vu.resize(2000, 0);
  const Case cases[] = {
      {"shorter than 1000 bytes", std::vector<uint8_t>(999, 0)},
      {"unknown file identifier", unknownFid.Bytes()},
      {"vehicle-unit file, not yet read", vu},
  };
  for (const Case& c : cases) {
    const RunResult r = Run("model " + WriteFile("refused.ddd", c.bytes));
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_TRUE(r.out.empty()) << c.what;
    EXPECT_FALSE(r.err.empty()) << c.what;
  }
  EXPECT_EQ(Run("model " + (m_dir / "missing.ddd").string()).exitCode, 1) << "a missing file is refused";
  EXPECT_EQ(Run("frobnicate x").exitCode, 2) << "an unknown command is a usage error";
  EXPECT_EQ(Run("model").exitCode, 2) << "model needs a file";
}

}  // namespace
