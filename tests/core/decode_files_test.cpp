// The structure tables, the card and vehicle-unit walks over whole files and
// the decode thread's start, stop and restart.

#include "core/decode_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/decode_driver.h"
#include "core/decode_records.h"
#include "core/text_table.h"
#include "tests/support/card_elements.h"
#include "tests/support/card_file_builder.h"
#include "tests/support/card_golden.h"
#include "tests/support/iso_time.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"
#include "tests/support/vu_sample_blocks.h"

using namespace testsupport;

namespace {

// Appends one card element: a five-byte header, made of the two-byte file identifier, one byte of
// appendix and a two-byte length, and then the data. The ten bytes of AppId1 thus become a 15-byte
// element. The length field has 16 bits, so data has to stay below 65536 bytes for the header to
// tell the truth.
void AppendElement(std::vector<uint8_t>& out, uint16_t fid, uint8_t appendix,
                   const std::vector<uint8_t>& data) {
  AppendU16(out, fid);
  AppendU8(out, appendix);
  AppendU16(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// Runs a whole decode in its constructor and keeps what came of it: the tree in sink, the texts of
// the messages, and the result. The walk is over when the constructor returns, so a test can look
// at the members at once and in whatever order it likes.
struct Walk {
  DecodeTextSink sink;
  std::vector<std::string> messages;
  DecodeWalkResult result = DecodeWalkResult::Failed;
  explicit Walk(const std::vector<uint8_t>& file) {
    DecodeWalkOptions options;
    options.sink = &sink;
    // The caption is dropped and the text kept. The callback returns at once, so a walk that reads
    // on after its message, as with a later minor version, does so without waiting for anyone.
    options.message = [this](const std::string&, const std::string& text) { messages.push_back(text); };
    result = DecodeStructureFile(file.data(), file.size(), options);
  }
  // Matches a part of a line at any depth of the tree, so it proves that a text is shown but not
  // where. Tests that care about the place use FindChild, ChildTexts or FindAnywhere.
  bool Has(const std::string& text) const {
    for (const std::string& t : sink.AllTexts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  // rfind with position 0 can match at the start of the line alone, so it is a prefix test: a line
  // that mentions an error further on is not collected. The lines keep the order in which AllTexts
  // gives them.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> out;
    for (const std::string& t : sink.AllTexts())
      if (t.rfind("Error", 0) == 0) out.push_back(t);
    return out;
  }
};

// The first item of that text anywhere in the tree, depth first; 0 when none.
DecodeItem FindAnywhere(const DecodeTextSink& sink, const std::string& text,
                        DecodeItem under = kDecodeTopLevel) {
  // Each child is compared before its own children are searched, so a parent wins over a
  // descendant with the same text. The whole text must match, unlike in Walk::Has. Zero is no
  // item's handle, which lets the nested call be tested directly in the if.
  for (DecodeItem child : sink.Children(under)) {
    if (sink.Get(child)->text == text) return child;
    if (const DecodeItem found = FindAnywhere(sink, text, child)) return found;
  }
  return 0;
}

// A small first-generation driver card: application identification with the
// given counts, then the extra elements.
std::vector<uint8_t> AppId1(uint8_t type = 1, uint8_t major = 0, uint8_t minor = 0) {
  // Type, major and minor version fill the first three bytes. Byte 3 is the number of events per
  // type, 2 here; tests that need a large count overwrite appId[3] with 255.
  return {type, major, minor, 2, 1, 0x00, 0x40, 0x00, 0x02, 0x03};
}

}  // namespace

TEST(StructureTables, LookupByFileIdAndAppendix) {
  // The row counts are pinned, so adding or removing a table row has to be followed by a change
  // here.
  EXPECT_EQ(45u, CardStructureTable().size());
  EXPECT_EQ(16u, VuStructureTable().size());
  struct Case {
    uint32_t fid, appendix;
    const char* name;
    uint32_t label;
  } cases[] = {{0x0501, 0, "Application Identification", 1}, {0x0501, 2, "Application Identification", 2},
               {0xC100, 2, "Card MA Certificate", 2},        {0x0525, 2, "Application Identification", 3},
               {0x0501, 1, "Application Identification", 1}, {0x0528, 3, "Border Crossings", 3}};
  // The same identifier leads to different rows by appendix: 0x0501 has label 1 for appendix 0 and
  // label 2 for appendix 2. An odd appendix, which marks a signature, finds the row of the data it
  // belongs to: 1 goes with 0, and 3 with 2, as 0x0528 shows.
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
  // A label without a suffix of its own gets the question mark instead of an empty text.
  EXPECT_STREQ(" (G?)", GenerationSuffix(7));
}

// Signatures stay out of the tree; an element no table knows stands in it
// with its identifier, appendix and length.
TEST(CardWalk, SignaturesStaySilentAndUnknownIdsAreNamed) {
  std::vector<uint8_t> file;
  AppendElement(file, 0x0501, 0, AppId1());
  // Appendix 1 makes this the signature of the element before it. Its 128 bytes are passed over,
  // and no line for them appears in the expected list below.
  AppendElement(file, 0x0501, 1, std::vector<uint8_t>(128, 0xAB));
  // No row exists for 0x0509, so the walk can rely on the length in the header alone to reach
  // 0x050E behind it. The line "Card Download" in the result shows that it did.
  AppendElement(file, 0x0509, 0, {1, 2, 3});
  AppendElement(file, 0x050E, 0, {0x60, 0, 0, 0});
  Walk walk(file);
  EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
  EXPECT_EQ((std::vector<std::string>{"Application Identification (G1) (10)",
                                      "Unknown element 0509, appendix 0 (3 bytes)", "Card Download (G1) (4)",
                                      "Read complete"}),
            walk.sink.ChildTexts());
}

TEST(CardWalk, ACardWith76AtOffset256IsWalkedAsACard) {
  // Offset 256 of a card lies inside its certificates, whose bytes are
  // random: 76 and a block type there say nothing about the file.
  std::vector<uint8_t> file;
  // With five header bytes each, the first three elements take 30, 13 and 199 bytes. The fourth
  // therefore starts at offset 242 and its data at 247, which puts offset 256 at the tenth byte of
  // that data. Changing a size here can move the offset onto a header and spoil the test.
  AppendElement(file, 0x0002, 0, std::vector<uint8_t>(25, 0x11));
  AppendElement(file, 0x0005, 0, std::vector<uint8_t>(8, 0x22));
  AppendElement(file, 0xC100, 0, std::vector<uint8_t>(194, 0x33));
  AppendElement(file, 0xC108, 0, std::vector<uint8_t>(194, 0x44));
  AppendElement(file, 0x0501, 0, AppId1());
  AppendElement(file, 0x050E, 0, {0x60, 0, 0, 0});
  ASSERT_GT(file.size(), 258u);
  // Block types of the first generation and of both second-generation versions are tried, since
  // any of them behind 76 could be taken for the start of a vehicle-unit block.
  for (uint8_t trtp : {0x01, 0x02, 0x21, 0x35}) {
    SCOPED_TRACE(trtp);
    file[256] = 0x76;
    file[257] = trtp;
    Walk walk(file);
    EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
    // The text behind << is evaluated on failure alone, so front() is not called on an empty list
    // when the check passes.
    EXPECT_TRUE(walk.ErrorLines().empty()) << walk.ErrorLines().front();
    EXPECT_TRUE(walk.messages.empty());
    // The two walks end with different spellings: "Read complete" for a card and "Read Complete"
    // for a vehicle unit. The last line therefore also tells which walk read the file.
    EXPECT_EQ("Read complete", walk.sink.ChildTexts().back());
    EXPECT_NE(0, walk.sink.FindChild(kDecodeTopLevel, "Application Identification (G1) (10)"));
  }
  // A file that does not read as card elements, with blocks from offset 256,
  // is still a vehicle-unit file behind another program's header.
  std::vector<uint8_t> lead(256, 0x20);
  // Read as a card element header, the 0x20 bytes ahead would give the identifier 2020 and a
  // length of 0x2020, that is 8224 bytes.
  const Bytes blocks = VuFileBuilder().Block(0x01, EncodeOverviewG1({})).Data();
  lead.insert(lead.end(), blocks.begin(), blocks.end());
  Walk vu(lead);
  EXPECT_EQ(DecodeWalkResult::Completed, vu.result);
  EXPECT_EQ((std::vector<std::string>{"Overview", "Read Complete"}), vu.sink.ChildTexts());
}

// Checks what the application identification decides before anything is shown. Three of the cases
// end with a message and an empty tree; the later minor version gives its message and is still
// read.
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
    // A fatal check, because messages[0] is read on the next line and must exist.
    ASSERT_EQ(c.message < 0 ? 0u : 1u, walk.messages.size());
    EXPECT_EQ(g_TextTable.GetText(c.message), walk.messages[0]);
    EXPECT_EQ(c.tree, walk.sink.Count() > 0);
  }
  std::vector<uint8_t> noAppId;
  // The element itself is a known one, yet the tree stays empty: without an application
  // identification the walk gives its message before it adds any item.
  AppendElement(noAppId, 0x050E, 0, {0x60, 0, 0, 0});
  Walk walk(noAppId);
  ASSERT_EQ(1u, walk.messages.size());
  EXPECT_EQ(g_TextTable.GetText(585), walk.messages[0]);
  EXPECT_EQ(0u, walk.sink.Count());
}

// Both files start with a good element, so the walk has begun and added items when it meets the
// damage. That is why the result is Failed, with an error line in the tree, and not a message.
TEST(CardWalk, CutHeadersAndLengthsFailWithoutCompletion) {
  std::vector<uint8_t> base;
  AppendElement(base, 0x0501, 0, AppId1());
  std::vector<uint8_t> cutHeader = base;
  // Three of the five header bytes: the identifier and the appendix are there, the length is not.
  cutHeader.insert(cutHeader.end(), {0x05, 0x0E, 0x00});
  std::vector<uint8_t> longLength = base;
  AppendElement(longLength, 0x050E, 0, {0x60, 0, 0, 0});
  // The second element starts at base.size(), 15, and its length field lies three bytes further
  // on, at 18. The header now claims 4000 bytes where four follow.
  SetU16(longLength, base.size() + 3, 4000);
  for (const auto& file : {cutHeader, longLength}) {
    Walk walk(file);
    EXPECT_EQ(DecodeWalkResult::Failed, walk.result);
    EXPECT_FALSE(walk.Has("Read complete"));
    EXPECT_FALSE(walk.ErrorLines().empty());
  }
}

// A card cut short (a download that broke off, a file cut to 300 bytes):
// the cut element gives both its lengths, and the error stands at the top
// level behind it, seen without opening anything; a text field with control
// bytes (a carriage return, 0x15) is dumped as an octet string is.
TEST(CardWalk, ACutElementShowsBothLengthsAndItsErrorAtTheTopLevel) {
  HolderFields holder;
  // The literal is in two parts because a \x escape takes in as many hexadecimal digits as follow
  // it: written together, the zeros would become part of the escape. The number has 14 characters,
  // 5 + 2 + 7, which is the length the dump below gives.
  holder.cardNumber = std::string("D0000\r\x15") + "0000001";
  std::vector<uint8_t> file;
  AppendElement(file, 0x0501, 0, AppId1());
  AppendElement(file, 0x0520, 0, Identification(holder));
  // The whole element has 143 bytes of data, so 103 are left after the cut. The element is the
  // last in the file, which lets the cut be made by shortening the file.
  const std::size_t present = Identification(holder).size() - 40;
  file.resize(file.size() - 40);
  Walk walk(file);
  EXPECT_EQ(DecodeWalkResult::Failed, walk.result);
  EXPECT_FALSE(walk.Has("Read complete"));
  const std::vector<std::string> top = walk.sink.ChildTexts();
  // The application identification, the cut element and the error, in that order. The check is
  // fatal because top[1] and top[2] are read next.
  ASSERT_EQ(top.size(), 3u);
  EXPECT_NE(top[1].find(FormatLine("(%zu of 143 bytes, cut)", present)), std::string::npos) << top[1];
  EXPECT_EQ(top[2].rfind("Error element ", 0), 0u) << top[2];
  EXPECT_NE(top[2].find(FormatLine("length 143 beyond the end of the file (%zu bytes there)", present)),
            std::string::npos)
      << top[2];

  // The whole element: the card number as hex, no control byte in any line.
  std::vector<uint8_t> whole;
  AppendElement(whole, 0x0501, 0, AppId1());
  AppendElement(whole, 0x0520, 0, Identification(holder));
  Walk read(whole);
  // The two control bytes show as 0D and 15, the sixth and seventh of the 14. One such byte is
  // enough to turn the whole field into hex, including the characters that could be printed.
  EXPECT_TRUE(read.Has("driverIdentification :Hex:(14): 44 30 30 30 30 0D 15 30 "));
  for (const std::string& t : read.sink.AllTexts()) {
    EXPECT_EQ(t.find_first_of("\r\x15"), std::string::npos) << t;
  }
}

TEST(CardWalk, CountsAreBoundByTheElementAndResetPerDecode) {
  // 255 events per type announced, but the element holds one record.
  std::vector<uint8_t> file;
  std::vector<uint8_t> appId = AppId1();
  // Byte 3 is the count of events per type, so the walk is told to expect far more records than
  // the 24 bytes of the element below can hold.
  appId[3] = 255;
  AppendElement(file, 0x0501, 0, appId);
  AppendElement(file, 0x0502, 0, std::vector<uint8_t>(24, 0));
  Walk walk(file);
  std::size_t records = 0;
  // The comparison adds 1 or 0. The check below sets an upper bound alone, so it also passes if
  // the record of zeros is taken as blank and not shown.
  for (const std::string& t : walk.sink.AllTexts()) records += t == "CardEventRecord";
  EXPECT_LE(records, 1u);

  // A second file without events per type must not reuse the 255.
  std::vector<uint8_t> second;
  AppendElement(second, 0x0501, 0, AppId1());
  Walk again(second);
  EXPECT_EQ(DecodeWalkResult::Completed, again.result);
}

// Covers the version 2 lists whose record counts come from another element, 0x0525: asked for
// before that element, after one whose lengthOfFollowingData is 0, and after one that carries real
// counts.
TEST(CardWalk, VersionTwoListsWithoutCountsAndWithZero) {
  std::vector<uint8_t> file;
  AppendElement(file, 0x0501, 0, AppId1());
  // Stands ahead of 0x0525, so the walk has no number of crossings yet and says so. The same
  // element comes again behind it and then reads as a list without crossings.
  AppendElement(file, 0x0528, 2, {0, 0});
  AppendElement(file, 0x0525, 2, {0, 0, 0, 0, 0, 1, 0, 2, 0, 0});
  AppendElement(file, 0x0528, 2, {0, 0});
  // Two leading bytes and then two five-byte records. The first is all zeros, the second has a
  // time and the load type 1, so a reader that passes over blanks still has to number the second
  // one as 1.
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

  // With lengthOfFollowingData above 0: blank records are passed over, the
  // others shown with their numbers; the VU configuration in 128-byte records.
  std::vector<uint8_t> counted;
  AppendElement(counted, 0x0501, 0, AppId1());
  // The first two bytes are lengthOfFollowingData, now 8. Of the two-byte counts behind it, 0 is
  // for crossings, 1 for load and unload operations and 2 for load types, which fits the single
  // 20-byte operation and the two load type records in this file.
  AppendElement(counted, 0x0525, 2, {0, 8, 0, 0, 0, 1, 0, 2, 0, 0});
  AppendElement(counted, 0x0530, 2, loadTypes);
  std::vector<uint8_t> operations = {0, 0, 0x60, 0, 0, 0, 2};
  // The two leading bytes and one record of 20 bytes. The resize fills the rest of the record,
  // behind its time and the type 2, with zeros.
  operations.resize(2 + 20, 0);
  AppendElement(counted, 0x0529, 2, operations);
  // 300 bytes are two records of 128 and a remainder of 44, so the size line and two records make
  // the three lines expected at the end.
  AppendElement(counted, 0x0540, 2, std::vector<uint8_t>(300, 0x41));
  Walk lists(counted);
  EXPECT_EQ(DecodeWalkResult::Completed, lists.result);
  EXPECT_TRUE(lists.Has("LoadType 0 : blank"));
  const DecodeItem loadType = FindAnywhere(lists.sink, "LoadType 1");
  ASSERT_NE(0, loadType);
  EXPECT_TRUE(lists.Has("Type 1: GOODS "));
  EXPECT_NE(0, FindAnywhere(lists.sink, "Operation 0"));
  EXPECT_TRUE(lists.Has("Type 2: UNLOAD "));
  const DecodeItem config = lists.sink.FindChild(kDecodeTopLevel, "VU configuration (G2.2) (300)");
  ASSERT_NE(0, config);
  const std::vector<std::string> shown = lists.sink.ChildTexts(config);
  ASSERT_FALSE(shown.empty());
  // Whatever stands ahead of the first "300" in the line is cut off before the comparison, so the
  // wording at the start of the line is left open.
  EXPECT_EQ("300 of unspecified data (shown here in 128 byte records)",
            shown.front().substr(shown.front().find("300")));
  EXPECT_EQ(3u, shown.size()) << "the size line and two whole records; the last 44 bytes are not shown";
}

// The arguments are the buffer, its length and the index of the oldest byte. Starting at index 3
// gives 4, 5, then 1, 2, 3 from the front, followed by two zero bytes that are not part of the
// buffer.
TEST(CardWalk, LineariseCyclicBuffer) {
  const std::vector<uint8_t> buffer = {1, 2, 3, 4, 5};
  EXPECT_EQ((std::vector<uint8_t>{4, 5, 1, 2, 3, 0, 0}), LineariseCyclicBuffer(buffer, 5, 3));
  EXPECT_TRUE(LineariseCyclicBuffer(buffer, 6, 0).empty()) << "a buffer shorter than its length";
}

// The parameter is the name of a sample folder; the test finds the records and the expected values
// there.
class CardSampleWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(CardSampleWalk, ReachesItsCompletionLineWithTheGoldenValues) {
  const std::string folder = SampleFolder(GetParam());
  // A tree without the sample records skips the test and does not fail, so a green run there says
  // nothing about the samples.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  std::vector<SampleRecord> records;
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(LoadWrappedCardSample(folder, records, file, &error)) << error;
  CardGolden golden;
  ASSERT_TRUE(LoadCardGolden(records, golden, &error)) << error;
  Walk walk(file);
  EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
  // The samples' daily records run to 23:30 and then from 00:00 again: each
  // is marked where the activity lists stop reading it, and the last line
  // counts them.
  std::size_t damaged = 0;
  // Counts the days, not the jumps: the loop leaves a day at its first change that is earlier than
  // the one before. A change at 23:30 is minute 1410, and one at 00:00 behind it is minute 0,
  // which makes that day damaged.
  for (const GoldenDay& day : golden.days)
    for (std::size_t i = 1; i < day.changes.size(); ++i)
      if (day.changes[i].minute < day.changes[i - 1].minute) {
        ++damaged;
        break;
      }
  // Without a damaged day in the sample, the checks of the error lines and of the closing count
  // would have nothing to compare.
  ASSERT_GT(damaged, 0u);
  for (const std::string& line : walk.ErrorLines())
    EXPECT_EQ(line.rfind("Error: the record runs back in time (or past 24:00) here: ", 0), 0u) << line;
  // A second-generation card holds the records twice, in each
  // application's element.
  const std::size_t shown = walk.ErrorLines().size();
  // The exact number is pinned for the first-generation card. For the other one the comparison is
  // of shown with itself, and the next line gives the lower bound.
  EXPECT_EQ(shown, std::string(GetParam()) == "card-gen1-a" ? damaged : shown);
  EXPECT_GE(shown, damaged);
  EXPECT_EQ(
      FormatLine("Read complete; damaged daily activity records: %zu (their activity changes run back in "
                 "time; each is read only up to there)",
                 shown),
      walk.sink.ChildTexts().back());
  EXPECT_TRUE(walk.Has(golden.surname)) << golden.surname;
  EXPECT_TRUE(walk.Has(golden.firstNames)) << golden.firstNames;
  EXPECT_TRUE(walk.Has("Activity Data Records"));
}

// GoogleTest takes letters, digits and underscores in a parameter's name, so the folder names with
// their dashes go through SampleTestName first.
INSTANTIATE_TEST_SUITE_P(Samples, CardSampleWalk, ::testing::Values("card-gen1-a", "card-gen2-a"),
                         [](const auto& info) { return SampleTestName(info.param); });

namespace {

// Every activities block of a sample folder is named by its day.
void ExpectActivitiesNamedByDay(const Walk& walk, const std::string& folder, const char* blockName) {
  int days = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // A folder also holds other blocks and files that are not JSON; a day is counted for an
    // activities file with expected values.
    if (name.find("ACTIVITIES") == std::string::npos || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const nlohmann::json golden = nlohmann::json::parse(in);
    const auto day = static_cast<uint32_t>(GoldenTime(golden["dateOfDay"].get<std::string>()));
    // A day whose changes run back in time is marked so.
    const std::string node = std::string(blockName) + " " + FormatDateText(day);
    // Either name is accepted, because this function does not work out from the changes whether
    // the day runs back in time. The callers check the number of damaged days themselves.
    EXPECT_TRUE(walk.sink.FindChild(kDecodeTopLevel, node) ||
                walk.sink.FindChild(kDecodeTopLevel, node + " (damaged)"))
        << name;
    ++days;
  }
  // Guards against a folder in which no file matched, where the loop would have passed without
  // checking a single day.
  EXPECT_GT(days, 0);
}

}  // namespace

TEST(VuWalk, FirstGenerationSampleReachesReadComplete) {
  const std::string folder = SampleFolder("vu-gen1-a");
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  const std::vector<VuSampleBlock> blocks = LoadVuSampleBlocks(folder);
  // The test breaks the start of the second block further down, so more than one block has to be
  // there.
  ASSERT_GT(blocks.size(), 2u);
  const std::vector<uint8_t> file = WrapVuSampleFolder(folder);
  Walk walk(file);
  EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
  EXPECT_TRUE(walk.ErrorLines().empty()) << walk.ErrorLines().front();
  EXPECT_EQ("Read Complete", walk.sink.ChildTexts().back());
  ExpectActivitiesNamedByDay(walk, folder, "Activities");

  // A 256-byte lead-in and trailing zeros: still a vehicle-unit file.
  // Made at its full size: growing it trips a false out-of-bounds warning of
  // g++ 12 at -O3.
  std::vector<uint8_t> wrapped(256 + file.size() + 16, 0);
  // The vector was filled with zeros at its full size, so after both copies the last 16 bytes are
  // still the zeros meant to trail the file.
  std::fill_n(wrapped.begin(), 256, 0x20);
  std::copy(file.begin(), file.end(), wrapped.begin() + 256);
  Walk lead(wrapped);
  EXPECT_EQ(DecodeWalkResult::Completed, lead.result);

  // A bad second block start: the error node and no completion line.
  std::vector<uint8_t> bad = file;
  // A block in the file is two bytes, 76 and its type, ahead of its data. The second block
  // therefore starts at 2 plus the size of the first one's data.
  const std::size_t second = 2 + blocks[0].data.size();
  bad[second] = 0x75;
  Walk broken(bad);
  EXPECT_EQ(DecodeWalkResult::Failed, broken.result);
  // The error names the two bytes found where a block should start. The second is the untouched
  // type of that block, so it is taken from the file and not written out here.
  EXPECT_TRUE(broken.Has(FormatLine("record start format error 75 %2.2x", bad[second + 1])));
  EXPECT_FALSE(broken.Has("Read Complete"));
}

TEST(VuWalk, ZerosAndAnUnmarkedActivitiesBlockBetweenBlocks) {
  VuDayFields day;
  day.date = 0x68C2C000;  // 2025-09-11
  day.changes = {ChangeInfo(0, 0, 0, 3, 60), ChangeInfo(0, 0, 0, 0, 300)};
  VuDayFields next = day;
  // One day later in seconds, which gives the two blocks different names at the top level.
  next.date += 86400;
  const Bytes overview = EncodeOverviewG1({});
  const Bytes unmarked = EncodeActivitiesG1(day);
  // The 37 zeros and the activities data without its 76 02 are accepted together: the data reads
  // whole, and the next block's marker follows directly behind it. The cases below take away that
  // marker in three ways.
  const Bytes file = VuFileBuilder()
                         .Block(0x01, overview)
                         .Raw(Bytes(37, 0))
                         .Raw(unmarked)
                         .Block(0x02, EncodeActivitiesG1(next))
                         .Data();
  Walk walk(file);
  EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
  EXPECT_TRUE(walk.ErrorLines().empty()) << walk.ErrorLines().front();
  EXPECT_EQ((std::vector<std::string>{"Overview", "Activities " + FormatDateText(day.date),
                                      "Activities " + FormatDateText(next.date), "Read Complete"}),
            walk.sink.ChildTexts());

  // Only zeros with an activities block that reads whole and a block marker
  // behind it count as that; anything else ends the walk at the first zero.
  struct Case {
    const char* what;
    Bytes after;
  } cases[] = {
      {"end of file", {}},
      {"more zeros", Bytes(4, 0)},
      {"stray byte", {0x33, 0x76, 0x02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes up to and including the unmarked block are of the same kind as above, so the
    // outcome depends on what is put behind it.
    const Bytes cut =
        VuFileBuilder().Block(0x01, overview).Raw(Bytes(3, 0)).Raw(unmarked).Raw(c.after).Data();
    Walk w(cut);
    EXPECT_EQ(DecodeWalkResult::Failed, w.result);
    // The walk reports the first zero and its neighbour, 00 00, and not the place where the
    // attempt to read an activities block gave up.
    EXPECT_EQ((std::vector<std::string>{"Error in file format: record start format error 00 00"}),
              w.ErrorLines());
    // The error is in the tree but missing from this list, so it stands below the block read last.
    // The completion line is missing as well.
    EXPECT_EQ((std::vector<std::string>{"Overview"}), w.sink.ChildTexts());
  }
}

TEST(VuWalk, EndsAtTheFirstBadBlockStart) {
  VuDayFields day;
  day.date = 0x68C2C000;  // 2025-09-11
  day.changes = {ChangeInfo(0, 0, 0, 3, 60), ChangeInfo(0, 0, 0, 0, 300)};
  const Bytes overview = EncodeOverviewG1({});
  // A block with its marker, which would read without trouble if the walk ever reached it. Its
  // absence from the tree is what the test looks for.
  const Bytes activities = VuFileBuilder().Block(0x02, EncodeActivitiesG1(day)).Data();
  // Each bad start has a whole activities block 256 bytes further on, where
  // a walk that skipped another program's header mid-file would read on.
  Bytes stray(256, 0x33);
  stray[0] = 0x75;
  Bytes zerosThenStray(256, 0);
  // Twenty zeros and then 0x33 up to byte 256. The zeros alone could be padding, but what follows
  // them does not read as an activities block.
  std::fill(zerosThenStray.begin() + 20, zerosThenStray.end(), 0x33);
  struct Case {
    const char* what;
    Bytes bad;
    const char* error;
  } cases[] = {
      {"a wrong marker", stray, "record start format error 75 33"},
      {"zeros, then bytes that are no activities block", zerosThenStray, "record start format error 00 00"},
      {"zeros, then a block marker", Bytes(256, 0), "record start format error 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The length has to be exactly 256, or the block behind would not lie where a 256-byte skip
    // lands and the test would pass for the wrong reason.
    ASSERT_EQ(256u, c.bad.size());
    const Bytes file = VuFileBuilder().Block(0x01, overview).Raw(c.bad).Raw(activities).Data();
    Walk w(file);
    EXPECT_EQ(DecodeWalkResult::Failed, w.result);
    EXPECT_EQ((std::vector<std::string>{std::string("Error in file format: ") + c.error}), w.ErrorLines());
    EXPECT_EQ((std::vector<std::string>{"Overview"}), w.sink.ChildTexts())
        << "under the last block, no block read on";
  }
  // Without the bad bytes the same blocks read whole.
  Walk whole(VuFileBuilder().Block(0x01, overview).Raw(activities).Data());
  // Shows that the failures above come from the inserted bytes and not from the blocks themselves.
  EXPECT_EQ(DecodeWalkResult::Completed, whole.result);
}

namespace {

// A record of the size the decoder of that record reads, starting with the given bytes.
Bytes Record(const char* decoder, int generation, const Bytes& start = {}) {
  // The size comes from the decoder table, so these records follow a change of a decoder's size by
  // themselves. A fatal check cannot be used in a function that returns a value, so an unknown
  // name is reported and an empty record returned.
  const RecordDecoderInfo* info = FindRecordDecoder(decoder, generation);
  EXPECT_NE(nullptr, info) << decoder;
  Bytes r = start;
  // Fills up with zeros to the decoder's size; a start longer than that would be cut to it.
  r.resize(info ? static_cast<std::size_t>(info->size) : 0, 0);
  return r;
}
// Sixteen bits, because the header of a record array keeps the record size in two bytes.
uint16_t SizeOf(const char* decoder, int generation) {
  return static_cast<uint16_t>(Record(decoder, generation).size());
}

// Most significant byte first, as the files store their numbers: kDay becomes 68 C2 C0 00.
Bytes U32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

constexpr uint32_t kDay = 0x68C2C000;  // 2025-09-11
const char kVin[] = "WDB96340310123456";

// A whole second-generation file (version 1 or 2) with every block, each
// record of the size its decoder reads.
Bytes SecondGenerationFile(bool v2, uint8_t vinType = 10) {
  const int g = v2 ? 3 : 2;  // generation of the records that differ in version 2
  const uint8_t base = v2 ? 0x30 : 0x20;
  RecordArrayEncoder overview;
  overview.Array(4, 205, {Bytes(205, 0x11)}).Array(15, 205, {Bytes(205, 0x22)});
  // The 17 characters without the terminating zero of the array. A vinType other than the default
  // 10 makes a file with one wrong record type in an otherwise whole overview.
  overview.Array(vinType, 17, {Bytes(kVin, kVin + 17)});
  // Fifteen bytes: two leading ones and 13 characters padded with spaces. Version 2 stores them as
  // they are in an array of type 36; version 1 has a 14-byte record of type 11, so the first byte
  // is left out there.
  const Bytes registration = {0x12, 0x01, 'T', 'E', 'S', 'T', '-', 'R', 'E', 'G', ' ', ' ', ' ', ' ', ' '};
  if (v2)
    overview.Array(36, 15, {registration});
  else
    overview.Array(11, 14, {Bytes(registration.begin() + 1, registration.end())});
  overview.Array(3, 4, {U32(kDay + 86400)}).Array(19, 8, {Bytes(8, 0)}).Array(2, 1, {{0x11}});
  overview.Array(20, SizeOf("VuDownloadActivityData", 2), {Record("VuDownloadActivityData", 2)});
  overview.Array(16, SizeOf("VuCompanyLocksRecord", 2), {Record("VuCompanyLocksRecord", 2)});
  // An array without records still states a record size. It has to match the decoder too, since a
  // wrong size is reported as an error even when no record follows.
  overview.Empty(17, SizeOf("VuControlActivityRecord", 2)).Signature();

  RecordArrayEncoder activities;
  // The activities block is named after this day in the tree.
  activities.Array(6, 4, {U32(kDay)}).Array(5, 3, {{0, 0x30, 0x39}});
  activities.Array(13, SizeOf("VuCardIWRecord", 2), {Record("VuCardIWRecord", 2)});
  // The times in the low eleven bits are 60, 120 and 240 minutes. They have to rise, or the walk
  // would report changes that run back in time and the check for errors would fail.
  activities.Array(1, 2, {{0x00, 0x3C}, {0x18, 0x78}, {0x08, 0xF0}});
  activities.Array(28, SizeOf("VuPlaceDailyWorkPeriodRecord", g),
                   {Record("VuPlaceDailyWorkPeriodRecord", g)});
  activities.Array(22, SizeOf("VuGNSSADRecord", g), {Record("VuGNSSADRecord", g)});
  activities.Array(9, 5, {{0x68, 0xC2, 0xC1, 0x00, 0x01}});
  if (v2) {
    // These two arrays belong to version 2 alone, where they stand between the specific conditions
    // and the signature.
    activities.Array(34, SizeOf("VuBorderCrossingRecord", 3), {Record("VuBorderCrossingRecord", 3)});
    activities.Array(35, SizeOf("VuLoadUnloadRecord", 3), {Record("VuLoadUnloadRecord", 3)});
  }
  activities.Signature();

  RecordArrayEncoder events;
  events.Array(24, SizeOf("VuFaultRecord", 2), {Record("VuFaultRecord", 2, {0x31})});
  events.Array(21, SizeOf("VuEventRecord", 2),
               {Record("VuEventRecord", 2, {0x05}), Record("VuEventRecord", 2, {0x07})});
  events.Array(26, 9, {Bytes(9, 0)}).Empty(27, SizeOf("VuOverSpeedingEventRecord", 2));
  events.Empty(30, SizeOf("VuTimeAdjustmentRecord", 2)).Signature();

  RecordArrayEncoder speed;
  Bytes block = U32(kDay + 3600);
  // Four bytes of time and then sixty bytes with the value 50, which makes the 64 bytes the array
  // announces.
  block.resize(64, 50);
  speed.Array(18, 64, {block, block}).Signature();

  RecordArrayEncoder technical;
  technical.Array(25, SizeOf("VuIdentification", g),
                  {Record("VuIdentification", g, {0x01, 'M', 'A', 'K', 'E', 'R'})});
  technical.Array(32, 28, {Record("SensorPaired", 2)}).Empty(33, 28);
  technical.Array(12, SizeOf("VuCalibrationRecord", g), {Record("VuCalibrationRecord", g, {0x01})});
  technical.Array(14, SizeOf("VuCardRecord", 2), {Record("VuCardRecord", 2)});
  technical.Array(23, SizeOf("VuITSConsentRecord", 2), {Record("VuITSConsentRecord", 2)});
  technical.Array(31, SizeOf("VuPowerSupplyInterruptionRecord", 2),
                  {Record("VuPowerSupplyInterruptionRecord", 2)});
  technical.Signature();

  // The high half of a block type is the version, 2 or 3, and the low half the kind of block, so
  // version 2 gives 31 to 35. The blocks stand in the order in which the tree is expected to list
  // them.
  return VuFileBuilder()
      .Block(base | 1, overview.Data())
      .Block(base | 2, activities.Data())
      .Block(base | 3, events.Data())
      .Block(base | 4, speed.Data())
      .Block(base | 5, technical.Data())
      .Data();
}

// Lines telling of a record read past or short of its size, or of an error.
std::vector<std::string> Mismatches(const Walk& walk) {
  // The word is looked for letter for letter, so it has to keep the spelling used in the decoders'
  // own lines. A line break ahead of "Error" is accepted here, which Walk::ErrorLines would not
  // count.
  std::vector<std::string> out;
  for (const std::string& t : walk.sink.AllTexts())
    if (t.find("missmatch") != std::string::npos || t.rfind("Error", 0) == 0 || t.rfind("\nError", 0) == 0)
      out.push_back(t);
  return out;
}

}  // namespace

TEST(VuWalk, SecondGenerationBlocksOfBothVersions) {
  for (const bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "version 2" : "version 1");
    Walk walk(SecondGenerationFile(v2));
    EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
    // Compared with an empty list and not tested with empty(), so that a failure prints the
    // offending lines.
    EXPECT_EQ(std::vector<std::string>{}, Mismatches(walk)) << "every record is read to its size";
    const char* suffix = v2 ? " (G2.2)" : " (G2)";
    EXPECT_EQ(
        (std::vector<std::string>{
            std::string("Overview") + suffix, std::string("Activities") + suffix + " " + FormatDateText(kDay),
            std::string("Events and Faults") + suffix, std::string("Detailed Speed") + suffix,
            std::string("Technical Data") + suffix, "Read Complete"}),
        walk.sink.ChildTexts());
    EXPECT_TRUE(walk.Has(std::string("0 vehicleIdentificationNumbers :IA5: ") + kVin));
    EXPECT_TRUE(walk.Has("TEST-REG"));
    EXPECT_TRUE(walk.Has(v2 ? "VuActivities (G2.2)" : "VuActivities (G2)"));
    EXPECT_TRUE(walk.Has(v2 ? "VuTechnicalData (G2.2)" : "VuTechnicalData (G2)"));
    const DecodeItem changes = FindAnywhere(walk.sink, "activityChangeInfos");
    ASSERT_NE(0, changes);
    // One line for each of the three changes that SecondGenerationFile puts into its activities
    // block.
    EXPECT_EQ(3u, walk.sink.ChildTexts(changes).size());
  }
}

TEST(VuWalk, SignatureArraysAreLabelledByTheirBlock) {
  for (const bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "version 2" : "version 1");
    // Signatures of bytes that do not read as text, so their lines carry the label.
    Bytes file = SecondGenerationFile(v2);
    // The header of a signature array: record type 8, record size 0x0040, that is 64 bytes, and a
    // count of 1.
    const Bytes header = {0x08, 0x00, 0x40, 0x00, 0x01};
    // Finds every such header and overwrites the 64 bytes behind its five. The search goes on one
    // byte after the last match; the A5 bytes written there cannot form another header.
    for (auto at = std::search(file.begin(), file.end(), header.begin(), header.end()); at != file.end();
         at = std::search(at + 1, file.end(), header.begin(), header.end()))
      std::fill(at + 5, at + 5 + 64, 0xA5);
    Walk walk(file);
    ASSERT_EQ(DecodeWalkResult::Completed, walk.result);
    const char* suffix = v2 ? " (G2.2)" : " (G2)";
    // The label depends on the kind of block and not on the version: activities and technical data
    // say "signature", the other three "signatureRecords".
    const struct {
      std::string block;
      const char* label;
    } blocks[] = {
        {std::string("Overview") + suffix, "signatureRecords"},
        {std::string("Activities") + suffix + " " + FormatDateText(kDay), "signature"},
        {std::string("Events and Faults") + suffix, "signatureRecords"},
        {std::string("Detailed Speed") + suffix, "signatureRecords"},
        {std::string("Technical Data") + suffix, "signature"},
    };
    for (const auto& b : blocks) {
      const DecodeItem block = walk.sink.FindChild(kDecodeTopLevel, b.block);
      ASSERT_NE(0, block) << b.block;
      // Takes the text below this one block, so a label in a neighbouring block cannot satisfy the
      // check.
      const std::string text = walk.sink.Text(block);
      EXPECT_NE(std::string::npos, text.find(std::string("- ") + b.label + " :Hex:(64): A5 A5")) << b.block;
    }
  }
}

TEST(VuWalk, Version2CalibrationRecordsReadWhole) {
  // The first-generation fields (purpose 1, the rest blank), then the
  // version 2 fields.
  Bytes record(167, 0);
  record[0] = 0x01;
  // Three serial numbers of eight bytes each. The first four bytes are the number itself, 0x3031
  // to 0x3033, which the tree shows as 12337 to 12339; the differing last digit tells the three
  // devices apart.
  for (uint8_t serial : {0x31, 0x32, 0x33}) {  // sensor, GNSS facility, remote communication
    const Bytes s = {0x00, 0x00, 0x30, serial, 0x09, 0x25, 0x01, 0x42};
    record.insert(record.end(), s.begin(), s.end());
  }
  // Five seals of eleven bytes: the type, two letters and eight characters that end in 1 to 5. The
  // tree counts them from 0, so the last is "Seal Record 4".
  for (int i = 0; i < 5; ++i) {
    const Bytes seal = {uint8_t(i == 0 ? 1 : 16), 'A', 'B', 'S', 'E', 'A', 'L', '0', '0', '0',
                        uint8_t('1' + i)};
    record.insert(record.end(), seal.begin(), seal.end());
  }
  record.push_back(0x01);  // goods
  record.push_back(0x11);  // the calibration country
  const Bytes when = U32(kDay);
  record.insert(record.end(), when.begin(), when.end());
  // 167 bytes of old fields, 3 times 8, 5 times 11, two single bytes and a four-byte time add up
  // to 252. The same number is announced in the array header below.
  ASSERT_EQ(252u, record.size());

  RecordArrayEncoder technical;
  technical.Array(25, SizeOf("VuIdentification", 3), {Record("VuIdentification", 3)});
  technical.Empty(32, 28).Empty(33, 28);
  // The record is there twice so that a decoder reading too much or too little of the first would
  // show it at the start of the second.
  technical.Array(12, 252, {record, record});
  technical.Empty(14, SizeOf("VuCardRecord", 2)).Empty(23, SizeOf("VuITSConsentRecord", 2));
  technical.Empty(31, SizeOf("VuPowerSupplyInterruptionRecord", 2)).Signature();
  Walk walk(VuFileBuilder().Block(0x35, technical.Data()).Data());
  EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
  EXPECT_EQ(std::vector<std::string>{}, Mismatches(walk)) << walk.sink.Text();
  const DecodeItem array = FindAnywhere(walk.sink, "vuCalibrationRecordArray");
  ASSERT_NE(0, array);
  EXPECT_EQ((std::vector<std::string>{"vuCalibrationRecords array header", "VuCalibrationRecord",
                                      "VuCalibrationRecord"}),
            walk.sink.ChildTexts(array))
      << "the second record starts where the first ends";
  // Child 0 is the line for the array header, so the first record is child 1. The list was
  // compared just above, which is what makes the index valid.
  const DecodeItem first = walk.sink.Children(array)[1];
  const std::string text = walk.sink.Text(first);
  for (const char* expected : {"+ sensorSerialNumber", "+ sensorGNSSSerialNumber", "+ rcmSerialNumber",
                               "serialNumber :int32: 12337 ", "serialNumber :int32: 12338 ",
                               "serialNumber :int32: 12339 ", " STRING:(8): SEAL000", "+ Seal Record 4",
                               "LoadType :unsigned char: 1 ", "NationNumeric :unsigned char: 17 "})
    EXPECT_NE(std::string::npos, text.find(expected)) << expected << "\n" << text;
  EXPECT_NE(std::string::npos, text.find("calibrationCountryTimestamp unix=" + std::to_string(kDay)));
}

TEST(VuWalk, SecondGenerationOverviewWithAWrongRecordTypeStops) {
  // Type 9 stands where 10 belongs. The overview stops at that array, so the array with the
  // current time further on is not shown and the file gets no completion line.
  Walk walk(SecondGenerationFile(false, 9));
  EXPECT_EQ(DecodeWalkResult::Failed, walk.result);
  EXPECT_TRUE(walk.Has("Error invalid record (type=9) in vehicleIdentificationNumbers, ending"))
      << walk.sink.Text();
  EXPECT_FALSE(walk.Has("currentDateTimeRecordArray"));
  EXPECT_FALSE(walk.Has("Read Complete"));
}

TEST(VuWalk, Version2SampleReachesReadComplete) {
  const std::string folder = SampleFolder("vu-gen2v2-a");
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  // The provider's technical data is misaligned (see the samples' README):
  // the file ends with an encoded one instead.
  VuFileBuilder builder;
  for (const VuSampleBlock& b : LoadVuSampleBlocks(folder))
    if (b.trtp != 0x35) builder.Block(b.trtp, MapGen2TypesByPosition(b.trtp, b.data));
  const Bytes technical = SecondGenerationFile(true);
  // Finds the last pair 76 35 in the file. Later matches overwrite earlier ones, so a chance pair
  // in a block ahead does no harm. The technical data is the last block, and the copy from there
  // to the end takes it with its marker.
  const std::size_t lastBlock = [&] {
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < technical.size(); ++i)
      if (technical[i] == 0x76 && technical[i + 1] == 0x35) at = i;
    return at;
  }();
  // Added as raw bytes because the marker is already part of the copy; Block would put a second
  // one in front.
  builder.Raw(Bytes(technical.begin() + lastBlock, technical.end()));
  Walk walk(builder.Data());
  EXPECT_EQ(DecodeWalkResult::Completed, walk.result);
  // The provider's fault array has 86-byte records (and none of them); two
  // of its days have a driver's run that goes back from 23:30 to 00:00.
  const std::string back =
      "Error: the changes of slot 1 run back in time (or past 24:00) here: from this change "
      "on they are not read";
  // The errors follow the order of the file: the two activity days first, then the fault array.
  // The walk is Completed all the same, so neither kind ends it.
  EXPECT_EQ((std::vector<std::string>{back, back, "Error invalid record (size=86) in Fault record "}),
            walk.ErrorLines());
  EXPECT_EQ(
      "Read Complete; damaged activity days: 2 (their activity changes run back in time; each is read "
      "only up to there)",
      walk.sink.ChildTexts().back());
  ExpectActivitiesNamedByDay(walk, folder, "Activities (G2.2)");
  std::ifstream in(folder + "/000-OVERVIEW_GEN2_V2.golden.json");
  const nlohmann::json golden = nlohmann::json::parse(in);
  EXPECT_TRUE(walk.Has("0 vehicleIdentificationNumbers :IA5: " +
                       golden["vehicleIdentificationNumber"]["value"].get<std::string>()));
}

namespace {
// Counts items and notes any that arrive after the owner said stop.
class GuardedSink : public DecodeTreeSink {
 public:
  // Runs on the decode thread while the test sets closed from its own, hence the atomics. Handles
  // start at 1, because 0 stands for no item.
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
  // Each element holds 9180 bytes, so the 200 of them make a file of more than 1.8 million bytes.
  // That gives the decode enough work to still be running when it is stopped.
  for (int i = 0; i < 200; ++i) AppendElement(file, 0x0502, 0, std::vector<uint8_t>(6 * 255 * 24 / 4, 0x11));
  for (int round = 0; round < 5; ++round) {
    // Both sinks are declared ahead of the driver, so they are destroyed after it and outlive any
    // decode it may still run.
    GuardedSink first, second;
    StructureDecodeDriver driver;
    driver.Start(&first, file.data(), file.size());
    driver.Start(&second, file.data(), file.size());  // ends the first
    // Set as soon as the second Start has returned. Start has to have ended the first decode by
    // then, so an item that reaches the first sink from here on counts as stray.
    first.closed = true;
    driver.Stop();
    // Closed after Stop has returned and not before: items that arrive while Stop is waiting for
    // the decode to end are allowed.
    second.closed = true;
    EXPECT_FALSE(driver.Running());
    EXPECT_EQ(0, first.stray.load());
    EXPECT_EQ(0, second.stray.load());
  }
  GuardedSink whole;
  StartStructureDecode(&whole, file.data(), file.size());
  // Called without a sink, it stops the decode whichever sink that one writes to. It has to be
  // over before whole goes out of scope.
  StopStructureDecode();
  StructureDecodeDriver driver;
  DecodeTextSink done;
  std::vector<uint8_t> small;
  AppendElement(small, 0x0501, 0, AppId1());
  driver.Start(&done, small.data(), small.size());
  // Wait comes before the tree is read, because the decode thread writes to done until then. It is
  // also needed for the lifetimes here: done and small are declared after the driver and are
  // destroyed before it.
  EXPECT_EQ(DecodeWalkResult::Completed, driver.Wait());
  EXPECT_EQ("Read complete", done.ChildTexts().back());
}
