// Runs the built tachodump on whole card files made from the sample records
// and checks its JSON against the outside decoder's golden files.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/support/card_file_builder.h"
#include "tests/support/card_golden.h"
#include "tests/support/sample_records.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vu_file_builder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testsupport;

// Runs the built tool as a child process through the shell and checks its exit code, its standard
// output and the first line of its standard error. A test writes the bytes of a whole file into
// the fixture's temporary folder, puts the returned path into the argument string for Run, and
// reads the outcome from a RunResult. The sample tests compare the JSON field by field with golden
// values from the same sample folder, or the tree output line by line, and leave out the sample
// part when the folder is absent. Small hand-made files and wrong command lines pin down the
// refusals: exit code 1 for a file, 2 for bad usage.
struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

class TachodumpTest : public ::testing::Test {
 protected:
  // The iterator pair copies zero bytes too, which a C string would end at. The returned path goes
  // into Run's arguments unquoted, so the shell would split it at a blank.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    return m_dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  // popen hands back standard output alone, so standard error is sent to a file in the temporary
  // folder and read once the program has ended. The arguments are pasted into a shell command as
  // they stand.
  RunResult Run(const std::string& arguments) {
    const std::string errPath = m_dir / "stderr.txt";
    // The build tree's path may hold a blank: both paths go quoted.
    const std::string command = "'" + std::string(TACHODUMP_PATH) + "' " + arguments + " 2>'" + errPath + "'";
    RunResult r;
    FILE* pipe = popen(command.c_str(), "r");
    // The result still holds exit code -1 here, which none of the tests expects, so a pipe that
    // can't be opened shows up as a failed check.
    if (!pipe) return r;
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    // The loop above reads to the end of the output first. Closing earlier could break the pipe
    // while the program is still writing.
    const int status = pclose(pipe);
    // pclose gives a wait status, not the exit code: on Linux an exit with 1 arrives as 256. A
    // process that did not exit normally counts as -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath);
    // Takes the first line without its line break, so a message can be compared exactly. Further
    // lines are dropped, and an empty file leaves the string empty.
    std::getline(err, r.err);
    return r;
  }

  TempFolder m_dir;
};

// A sample card's records and the card download file made of them.
class TachodumpSampleTest : public TachodumpTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Absent samples skip the test, while samples that are there but fail to load make it fail.
  // Either way the test body does not run, so it can rely on both members being filled.
  void SetUp() override {
    const std::string folder = SampleFolder(GetParam());
    if (!fs::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
    std::string error;
    ASSERT_TRUE(LoadWrappedCardSample(folder, records, file, &error)) << error;
  }
  // The records lead to the golden values and the file goes to the tool. Both come from one load,
  // so they describe the same card.
  std::vector<SampleRecord> records;
  std::vector<uint8_t> file;
};

TEST_P(TachodumpSampleTest, ModelOfWrappedSampleCardAgreesWithGolden) {
  std::string error;
  CardGolden golden;
  ASSERT_TRUE(LoadCardGolden(records, golden, &error)) << error;

  const RunResult r = Run("model " + WriteFile("card.ddd", file));
  // Checked before parsing, so a refusal is reported with the tool's own message and not as bad
  // JSON.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With the last argument false, a syntax error gives a discarded value instead of an exception.
  // Text after the object counts as an error too, so stray output is caught.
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
  if (golden.licenceNumber)
    EXPECT_EQ(card["licence"], *golden.licenceNumber);
  else
    EXPECT_FALSE(card.contains("licence")) << "a card without EF Driving Licence Info has no licence field";

  for (const char* key : {"card", "vehicles", "days", "activityPeriod", "events", "faults"})
    ASSERT_TRUE(j.contains(key)) << key;
  // The sizes must agree before the loop, which indexes both lists with the same number.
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
  // front() and back() below are undefined on an empty list, so this has to stop the test.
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
    // The samples' days run to 23:30 and then from 00:00 again: the model
    // takes each up to the change that goes back.
    std::size_t taken = g.changes.empty() ? 0 : 1;
    while (taken < g.changes.size() && g.changes[taken].minute >= g.changes[taken - 1].minute) ++taken;
    // For golden minutes 0, 480, 1410, 0, 30 the loop goes on to 480 and 1410 and stops at the
    // second 0, so taken is 3. Two changes in the same minute are both kept, and a day without
    // changes gives 0.
    ASSERT_EQ(activities.size(), taken) << g.date;
    for (std::size_t i = 0; i < taken; ++i) {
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
    // A multiset ignores the order but keeps duplicates, so an item listed twice on one side and
    // once on the other still fails.
    std::multiset<std::string> s;
    for (const json& e : list)
      s.insert(std::to_string(e["type"].get<int>()) + " " + e["begin"].get<std::string>() + " " +
               e["end"].get<std::string>());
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Keeps a last line that has no line break. Text that ends in one adds no empty entry, so
  // lines.back() is the last line printed: "a\n\nb\n" gives "a", "" and "b".
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEST_P(TachodumpSampleTest, TreeOfWrappedSampleCard) {
  const RunResult r = Run("tree " + WriteFile("card.ddd", file));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // Also guards the fixed indexes and lines.back() below, which need a filled list.
  ASSERT_GT(lines.size(), 100u);
  // Elements at the top level, their fields two blanks a level deeper.
  EXPECT_EQ("+ ICC (G1) (25)", lines[0]);
  EXPECT_EQ("  + CardIccIdentification", lines[1]);
  EXPECT_EQ("    + clockStop", lines[2]);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  + Activity Data Records"), lines.end());
  // Read whole; the sample's daily records that run back in time are named
  // after it.
  EXPECT_EQ(lines.back().rfind("- Read complete", 0), 0u) << lines.back();

  // Cut inside an element: the error is shown and the walk does not complete.
  file.resize(file.size() * 2 / 3);
  const RunResult cut = Run("tree " + WriteFile("cut.ddd", file));
  // Unlike a refused card, a cut file still prints the tree up to the error, so here the output is
  // searched and not expected to be empty.
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.out.find("Error"), std::string::npos);
  EXPECT_EQ(cut.out.find("Read complete"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Samples, TachodumpSampleTest, ::testing::Values("card-gen1-a", "card-gen2-a"),
                         [](const auto& info) { return SampleTestName(info.param); });

// The first byte of a golden record's Base64 raw data: the outside decoder
// names some event types differently from the data dictionary, so the code
// is taken from the record itself.
int FirstByteOfBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // -1 lies outside the 0 to 255 of a real byte. Padding signs are not in the alphabet and end up
  // as -1 as well.
  if (text.size() < 2) return -1;
  const auto a = alphabet.find(text[0]), b = alphabet.find(text[1]);
  if (a == std::string::npos || b == std::string::npos) return -1;
  // A Base64 character carries six bits, so the first byte is the whole first character and the
  // top two bits of the second. "AQ" has the values 0 and 16: 0 << 2 | 16 >> 4 is 1.
  return static_cast<int>((a << 2) | (b >> 4));
}

TEST_F(TachodumpTest, ModelOfWrappedSampleVehicleUnitAgreesWithGolden) {
  const std::string folder = SampleFolder("vu-gen1-a");
  if (!fs::is_directory(folder)) {
    GTEST_SKIP() << "sample records not found at " << folder;
  }
  // Parsing with exceptions on means that a golden file that can't be read ends the test with a
  // parse error, not with an empty value to compare.
  auto golden = [&](const char* name) {
    std::ifstream in(folder + "/" + name + ".golden.json");
    return json::parse(in);
  };
  const RunResult r = Run("model " + WriteFile("vu.ddd", WrapVuSampleFolder(folder)));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json j = json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << "stdout is not one JSON object";
  EXPECT_EQ(j["kind"], "vu");
  EXPECT_EQ(j["generation"], 1);

  const json overview = golden("000-OVERVIEW_GEN1");
  EXPECT_EQ(j["vu"]["vin"], overview["vehicleIdentificationNumber"]["value"]);
  EXPECT_EQ(j["vu"]["registration"], overview["vehicleRegistrationWithNation"]["number"]["value"]);
  EXPECT_EQ(j["vu"]["periodBegin"], overview["downloadablePeriod"]["minTime"]);
  EXPECT_EQ(j["vu"]["periodEnd"], overview["downloadablePeriod"]["maxTime"]);
  EXPECT_TRUE(j["vu"].contains("registrationNation"));

  const char* dayNames[] = {"001-ACTIVITIES_GEN1", "002-ACTIVITIES_GEN1", "003-ACTIVITIES_GEN1",
                            "004-ACTIVITIES_GEN1", "005-ACTIVITIES_GEN1", "006-ACTIVITIES_GEN1"};
  ASSERT_EQ(j["days"].size(), std::size(dayNames));
  // -1 stands for no day before, so an odometer that really reads 0 still counts as a previous
  // reading.
  int64_t previousKm = -1;
  for (std::size_t d = 0; d < std::size(dayNames); ++d) {
    SCOPED_TRACE(dayNames[d]);
    const json g = golden(dayNames[d]);
    const json& day = j["days"][d];
    EXPECT_EQ(day["date"], g["dateOfDay"].get<std::string>().substr(0, 10));
    // A day's distance is the step between two midnight readings: 1000 km and then 1250 km must
    // give 250 for the second day.
    const int64_t km = g["odometerMidnightKm"];
    if (previousKm < 0)
      EXPECT_FALSE(day.contains("distance")) << "the first day's distance is unknown";
    else
      EXPECT_EQ(day["distance"], km - previousKm);
    previousKm = km;
    const json& changes = g["activityChanges"];
    // No change is filtered out or cut off here as in the card test; the model must hold as many
    // as the golden day.
    ASSERT_EQ(day["activities"].size(), changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const json& a = day["activities"][i];
      const std::string activity = changes[i]["activity"];
      EXPECT_EQ(a["start"], changes[i]["timeOfChangeMinutes"]) << i;
      // The golden data says BREAK_REST where the model says BREAK; the other activity names must
      // match as they are.
      EXPECT_EQ(a["activity"], activity == "BREAK_REST" ? "BREAK" : activity) << i;
      EXPECT_EQ(a["slot"], changes[i]["slot"] == "CO_DRIVER_SLOT" ? 1 : 0) << i;
      EXPECT_EQ(a["crew"], changes[i]["crew"]) << i;
      EXPECT_EQ(a["cardInserted"], changes[i]["inserted"]) << i;
    }
  }

  const json events = golden("007-EVENTS_AND_FAULTS_GEN1");
  auto keys = [](const json& list) {
    std::multiset<std::string> s;
    for (const json& e : list)
      s.insert(std::to_string(e["type"].get<int>()) + " " + e["begin"].get<std::string>() + " " +
               e["end"].get<std::string>());
    return s;
  };
  auto goldenKeys = [](const json& list) {
    // The type comes from the raw record through FirstByteOfBase64, and the text is put together
    // just as in keys, or equal items would not match.
    std::multiset<std::string> s;
    for (const json& e : list)
      s.insert(std::to_string(FirstByteOfBase64(e["rawData"])) + " " + e["beginTime"].get<std::string>() +
               " " + e["endTime"].get<std::string>());
    return s;
  };
  // A list absent from the golden file counts as empty, so the model must then have no items
  // either.
  EXPECT_EQ(keys(j["events"]), goldenKeys(events.value("events", json::array())));
  EXPECT_EQ(keys(j["faults"]), goldenKeys(events.value("faults", json::array())));
  EXPECT_EQ(j["overspeeding"].size(), events.value("overspeedingEvents", json::array()).size());

  // The speed blocks' times in the sample all fall on one minute, so every
  // block is a session of its own.
  const json speed = golden("008-DETAILED_SPEED_GEN1")["speedBlocks"];
  ASSERT_EQ(j["speedSessions"].size(), speed.size());
  // The number of sessions is checked in full, their contents only at blocks 0, 97, 194 and so on.
  for (std::size_t i = 0; i < speed.size(); i += 97) {
    uint32_t maximum = 0;
    for (const json& v : speed[i]["speedsKmh"]) maximum = std::max(maximum, v.get<uint32_t>());
    EXPECT_EQ(j["speedSessions"][i]["begin"], speed[i]["beginDate"]) << i;
    EXPECT_EQ(j["speedSessions"][i]["maxSpeed"], maximum) << i;
  }
}

TEST_F(TachodumpTest, TreeOfVehicleUnitAndRefusedCards) {
  const std::string folder = SampleFolder("vu-gen1-a");
  // An if and not a skip, because the company card below needs no samples and is to be tested
  // without them too.
  if (fs::is_directory(folder)) {
    const RunResult r = Run("tree " + WriteFile("vu.ddd", WrapVuSampleFolder(folder)));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("+ Overview", lines[0]);
    EXPECT_EQ("- Read Complete", lines.back());
  }
  // A company card: the message on stderr, nothing decoded.
  CardFileBuilder company;
  company.Add(0x0501, kG1Data, std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const RunResult refused = Run("tree " + WriteFile("company.ddd", company.Bytes()));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.out.empty());
  EXPECT_EQ("Display error: Unhandled tachograph card type", refused.err);
  EXPECT_EQ(Run("tree").exitCode, 2) << "tree needs a file";
}

TEST_F(TachodumpTest, RefusesWithOneLineReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  CardFileBuilder unknownFid;
  // With 1200 bytes of content the file is past the 1000-byte minimum, so the identifier is what
  // gets it refused. The vehicle-unit case is filled up to 2000 bytes for the same reason.
  unknownFid.Add(0x7777, kG1Data, std::vector<uint8_t>(1200, 0));
  std::vector<uint8_t> vu = {0x76, 0x01};
  vu.resize(2000, 0);
  const Case cases[] = {
      {"shorter than 1000 bytes", std::vector<uint8_t>(999, 0)},
      {"unknown file identifier", unknownFid.Bytes()},
      {"vehicle-unit file with an unreadable block", vu},
  };
  for (const Case& c : cases) {
    // The file name is used again for the next case, which works because Run returns only after
    // the tool has ended.
    const RunResult r = Run("model " + WriteFile("refused.ddd", c.bytes));
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_TRUE(r.out.empty()) << c.what;
    EXPECT_FALSE(r.err.empty()) << c.what;
  }
  EXPECT_EQ(Run("model " + (m_dir / "missing.ddd")).exitCode, 1) << "a missing file is refused";
  EXPECT_EQ(Run("frobnicate x").exitCode, 2) << "an unknown command is a usage error";
  EXPECT_EQ(Run("model").exitCode, 2) << "model needs a file";
}

}  // namespace
