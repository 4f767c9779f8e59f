// The structure tables, the card and vehicle-unit walks over whole files and
// the decode thread's start, stop and restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/decode_driver.h"
#include "core/decode_files.h"
#include "core/text_table.h"
#include "tests/support/card_file_builder.h"
#include "core/bytes.h"
#include "tests/support/card_golden.h"
#include "tests/support/iso_time.h"
#include "tests/support/sample_records.h"

using namespace testsupport;

namespace {

std::string SampleFolder(const char* name) { return std::string(KESTRUM_SHARED_DIR) + "/samples/records/" + name; }

void AppendElement(std::vector<uint8_t>& out, uint16_t fid, uint8_t appendix, const std::vector<uint8_t>& data) {
  AppendU16(out, fid);
  AppendU8(out, appendix);
  AppendU16(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

struct Walk {
  DecodeTextSink sink;
  std::vector<std::string> messages;
  DecodeWalkResult result = DecodeWalkResult::Failed;
  explicit Walk(const std::vector<uint8_t>& file) {
    DecodeWalkOptions options;
    options.sink = &sink;
    options.message = [this](const std::string&, const std::string& text) { messages.push_back(text); };
    result = DecodeStructureFile(file.data(), file.size(), options);
  }
  bool Has(const std::string& text) const {
    for (const std::string& t : sink.AllTexts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> out;
    for (const std::string& t : sink.AllTexts())
      if (t.rfind("Error", 0) == 0) out.push_back(t);
    return out;
  }
};

// A small first-generation driver card: application identification with the
// given counts, then the extra elements.
std::vector<uint8_t> AppId1(uint8_t type = 1, uint8_t major = 0, uint8_t minor = 0) {
  return {type, major, minor, 2, 1, 0x00, 0x40, 0x00, 0x02, 0x03};
}

}  // namespace

TEST(StructureTables, LookupByFileIdAndAppendix) {
  EXPECT_EQ(45u, CardStructureTable().size());
  EXPECT_EQ(16u, VuStructureTable().size());
  struct Case {
    uint32_t fid, appendix;
    const char* name;
    uint32_t label;
  } cases[] = {{0x0501, 0, "Application Identification", 1}, {0x0501, 2, "Application Identification", 2},
               {0xC100, 2, "Card MA Certificate", 2},        {0x0525, 2, "Application Identification", 3},
               {0x0501, 1, "Application Identification", 1}, {0x0528, 3, "Border Crossings", 3}};
  for (const Case& c : cases) {
    const StructureTableRow* row = FindCardStructureRow(c.fid, c.appendix);
    ASSERT_NE(nullptr, row) << std::hex << c.fid;
    EXPECT_STREQ(c.name, row->name);
    EXPECT_EQ(c.label, row->generationLabel);
  }
  EXPECT_EQ(nullptr, FindCardStructureRow(0x0509, 0));
  EXPECT_EQ(nullptr, FindCardStructureRow(0x0523, 0)) << "second-generation only";
  EXPECT_STREQ("Activities (G2)", FindVuStructureRow(0x22)->name);
  EXPECT_EQ(nullptr, FindVuStructureRow(0x06));
  EXPECT_STREQ(" (G?)", GenerationSuffix(7));
}

TEST(CardWalk, SignaturesAndUnknownIdsStaySilent) {
  std::vector<uint8_t> file;
  AppendElement(file, 0x0501, 0, AppId1());
  AppendElement(file, 0x0501, 1, std::vector<uint8_t>(128, 0xAB));
  AppendElement(file, 0x0509, 0, {1, 2, 3});
  AppendElement(file, 0x050E, 0, {0x60, 0, 0, 0});
  Walk walk(file);
  EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
  EXPECT_EQ((std::vector<std::string>{"Application Identification (G1) (10)", "Card Download (G1) (4)", "Read complete"}),
            walk.sink.ChildTexts());
}

TEST(CardWalk, CardTypeChecks) {
  struct Case {
    std::vector<uint8_t> appId;
    int message;  // -1 none
    bool tree;
  } cases[] = {
      {AppId1(2), 583, false},        // a company card
      {AppId1(1, 3, 0), 581, false},  // a newer format
      {AppId1(1, 2, 3), 582, true},   // later minor version: read on
      {{1, 0, 0}, 584, false},        // too short
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file;
    AppendElement(file, 0x0501, 0, c.appId);
    Walk walk(file);
    ASSERT_EQ(c.message < 0 ? 0u : 1u, walk.messages.size());
    EXPECT_EQ(g_TextTable.GetText(c.message), walk.messages[0]);
    EXPECT_EQ(c.tree, walk.sink.Count() > 0);
  }
  std::vector<uint8_t> noAppId;
  AppendElement(noAppId, 0x050E, 0, {0x60, 0, 0, 0});
  Walk walk(noAppId);
  ASSERT_EQ(1u, walk.messages.size());
  EXPECT_EQ(g_TextTable.GetText(585), walk.messages[0]);
  EXPECT_EQ(0u, walk.sink.Count());
}

TEST(CardWalk, CutHeadersAndLengthsFailWithoutCompletion) {
  std::vector<uint8_t> base;
  AppendElement(base, 0x0501, 0, AppId1());
  std::vector<uint8_t> cutHeader = base;
  cutHeader.insert(cutHeader.end(), {0x05, 0x0E, 0x00});
  std::vector<uint8_t> longLength = base;
  AppendElement(longLength, 0x050E, 0, {0x60, 0, 0, 0});
  SetU16(longLength, base.size() + 3, 4000);
  for (const auto& file : {cutHeader, longLength}) {
    Walk walk(file);
    EXPECT_EQ(DecodeWalkResult::Failed, walk.result);
    EXPECT_FALSE(walk.Has("Read complete"));
    EXPECT_FALSE(walk.ErrorLines().empty());
  }
}

TEST(CardWalk, CountsAreBoundByTheElementAndResetPerDecode) {
  // 255 events per type announced, but the element holds one record.
  std::vector<uint8_t> file;
  std::vector<uint8_t> appId = AppId1();
  appId[3] = 255;
  AppendElement(file, 0x0501, 0, appId);
  AppendElement(file, 0x0502, 0, std::vector<uint8_t>(24, 0));
  Walk walk(file);
  std::size_t records = 0;
  for (const std::string& t : walk.sink.AllTexts()) records += t == "CardEventRecord";
  EXPECT_LE(records, 1u);

  // A second file without events per type must not reuse the 255.
  std::vector<uint8_t> second;
  AppendElement(second, 0x0501, 0, AppId1());
  Walk again(second);
  EXPECT_EQ(DecodeWalkResult::Completed, again.result);
}

TEST(CardWalk, VersionTwoListsWithoutCountsAndWithZero) {
  std::vector<uint8_t> file;
  AppendElement(file, 0x0501, 0, AppId1());
  AppendElement(file, 0x0528, 2, {0, 0});
  AppendElement(file, 0x0525, 2, {0, 0, 0, 0, 0, 1, 0, 2, 0, 0});
  AppendElement(file, 0x0528, 2, {0, 0});
  std::vector<uint8_t> loadTypes = {0, 1};
  loadTypes.insert(loadTypes.end(), 5, 0);
  loadTypes.insert(loadTypes.end(), {0x60, 0, 0, 0, 1});
  AppendElement(file, 0x0530, 2, loadTypes);
  Walk walk(file);
  EXPECT_TRUE(walk.Has("Error border crossings count not yet read"));
  EXPECT_TRUE(walk.Has("No Crossing on Record"));
  EXPECT_TRUE(walk.Has("Error load type operations count not yet read")) << "lengthOfFollowingData 0";
  const DecodeItem border = walk.sink.FindChild(kDecodeTopLevel, "Border Crossings (G2.2) (2)");
  EXPECT_NE(0, border);
}

TEST(CardWalk, LineariseCyclicBuffer) {
  const std::vector<uint8_t> buffer = {1, 2, 3, 4, 5};
  EXPECT_EQ((std::vector<uint8_t>{4, 5, 1, 2, 3, 0, 0}), LineariseCyclicBuffer(buffer, 5, 3));
  EXPECT_TRUE(LineariseCyclicBuffer(buffer, 6, 0).empty()) << "a buffer shorter than its length";
}

class CardSampleWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(CardSampleWalk, ReachesItsCompletionLineWithTheGoldenValues) {
  const std::string folder = SampleFolder(GetParam());
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  std::vector<SampleRecord> records;
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(LoadWrappedCardSample(folder, records, file, &error)) << error;
  CardGolden golden;
  ASSERT_TRUE(LoadCardGolden(records, golden, &error)) << error;
  Walk walk(file);
  EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
  EXPECT_TRUE(walk.ErrorLines().empty()) << walk.ErrorLines().front();
  EXPECT_EQ("Read complete", walk.sink.ChildTexts().back());
  EXPECT_TRUE(walk.Has(golden.surname)) << golden.surname;
  EXPECT_TRUE(walk.Has(golden.firstNames)) << golden.firstNames;
  EXPECT_TRUE(walk.Has("Activity Data Records"));
}

INSTANTIATE_TEST_SUITE_P(Samples, CardSampleWalk, ::testing::Values("card-gen1-a", "card-gen2-a"),
                         [](const auto& info) { return SampleTestName(info.param); });

namespace {
std::vector<uint8_t> WrapVuGen1(const std::vector<SampleRecord>& records) {
  std::vector<uint8_t> file;
  for (const SampleRecord& r : records) {
    uint8_t trtp = 0;
    if (r.name.rfind("OVERVIEW", 0) == 0) trtp = 1;
    else if (r.name.rfind("ACTIVITIES", 0) == 0) trtp = 2;
    else if (r.name.rfind("EVENTS", 0) == 0) trtp = 3;
    else if (r.name.rfind("DETAILED", 0) == 0) trtp = 4;
    else if (r.name.rfind("TECHNICAL", 0) == 0) trtp = 5;
    file.push_back(0x76);
    file.push_back(trtp);
    file.insert(file.end(), r.bytes.begin(), r.bytes.end());
  }
  return file;
}
}  // namespace

TEST(VuWalk, FirstGenerationSampleReachesReadComplete) {
  const std::string folder = SampleFolder("vu-gen1-a");
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  std::string error;
  // Vehicle-unit transfers in file-name order (the sample loader knows card names only).
  std::vector<SampleRecord> records;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".hexdump") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    SampleRecord r;
    r.name = path.stem().string().substr(4);
    r.goldenPath = (path.parent_path() / (path.stem().string() + ".golden.json")).string();
    ASSERT_TRUE(ReadHexdumpFile(path.string(), r.bytes, &error)) << error;
    records.push_back(std::move(r));
  }
  ASSERT_FALSE(records.empty());
  const std::vector<uint8_t> file = WrapVuGen1(records);
  Walk walk(file);
  EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
  EXPECT_TRUE(walk.ErrorLines().empty()) << walk.ErrorLines().front();
  EXPECT_EQ("Read Complete", walk.sink.ChildTexts().back());
  std::ifstream in(records[1].goldenPath);
  const nlohmann::json golden = nlohmann::json::parse(in);
  // The block is named by its day (short date form of the download day).
  const uint32_t day = static_cast<uint32_t>(ReadBigEndian32(records[1].bytes.data()));
  EXPECT_EQ(golden["dateOfDay"].get<std::string>().substr(0, 10), IsoTime(day).substr(0, 10));
  EXPECT_NE(0, walk.sink.FindChild(kDecodeTopLevel, "Activities " + FormatDateText(day)));

  // A 256-byte lead-in and trailing zeros: still a vehicle-unit file.
  std::vector<uint8_t> wrapped(256, 0x20);
  wrapped.insert(wrapped.end(), file.begin(), file.end());
  wrapped.insert(wrapped.end(), 16, 0);
  Walk lead(wrapped);
  EXPECT_EQ(DecodeWalkResult::Completed, lead.result);

  // A bad second block start: the error node and no completion line.
  std::vector<uint8_t> bad = file;
  const std::size_t second = 2 + records[0].bytes.size();
  bad[second] = 0x75;
  Walk broken(bad);
  EXPECT_EQ(DecodeWalkResult::Failed, broken.result);
  EXPECT_TRUE(broken.Has(FormatLine("record start format error 75 %2.2x", bad[second + 1])));
  EXPECT_FALSE(broken.Has("Read Complete"));
}

namespace {
// Counts items and notes any that arrive after the owner said stop.
class GuardedSink : public DecodeTreeSink {
 public:
  DecodeItem AddItem(DecodeItem, const std::string&, bool) override {
    if (closed.load()) stray.fetch_add(1);
    return count.fetch_add(1) + 1;
  }
  std::atomic<bool> closed{false};
  std::atomic<int64_t> count{0};
  std::atomic<int> stray{0};
};
}  // namespace

TEST(DecodeDriver, StartStopAndRestartDuringALongDecode) {
  // A long card: many large event elements.
  std::vector<uint8_t> file;
  std::vector<uint8_t> appId = AppId1();
  appId[3] = 255;
  AppendElement(file, 0x0501, 0, appId);
  for (int i = 0; i < 200; ++i) AppendElement(file, 0x0502, 0, std::vector<uint8_t>(6 * 255 * 24 / 4, 0x11));
  for (int round = 0; round < 5; ++round) {
    GuardedSink first, second;
    StructureDecodeDriver driver;
    driver.Start(&first, file.data(), file.size());
    driver.Start(&second, file.data(), file.size());  // ends the first
    first.closed = true;
    driver.Stop();
    second.closed = true;
    EXPECT_FALSE(driver.Running());
    EXPECT_EQ(0, first.stray.load());
    EXPECT_EQ(0, second.stray.load());
  }
  GuardedSink whole;
  StartStructureDecode(&whole, file.data(), file.size());
  StopStructureDecode();
  StructureDecodeDriver driver;
  DecodeTextSink done;
  std::vector<uint8_t> small;
  AppendElement(small, 0x0501, 0, AppId1());
  driver.Start(&done, small.data(), small.size());
  EXPECT_EQ(DecodeWalkResult::Completed, driver.Wait());
  EXPECT_EQ("Read complete", done.ChildTexts().back());
}
