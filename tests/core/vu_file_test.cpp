// The vehicle-unit download file: block walk, first- and second-generation
// block parsers, the overview and its getters.

#include "core/vu_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "core/bytes.h"
#include "core/daily_activity.h"
#include "core/event_fault.h"
#include "core/speed_session.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"

using namespace testsupport;

namespace {

// The value is a whole number of days, 20338 * 86400 = 1757203200, so a test can date a block
// kDay1 + 3600 and expect its m_nDay to come back as kDay1.
constexpr uint32_t kDay1 = 0x68BCCB00;  // 2025-09-07 00:00 UTC
constexpr uint32_t kDay2 = kDay1 + 86400;

// Entry i differs from its neighbours in the last two ChangeInfo arguments, so a record read at
// the wrong place shows up: entry 2 is ChangeInfo(0, 0, 0, 2, 20), which RecordSizesFromTheHeader
// reads back. With changes = 0 the day has a date and an odometer but an empty list.
VuDayFields Day(uint32_t date, uint32_t odometer, int changes = 2) {
  VuDayFields d;
  d.date = date;
  d.odometer = odometer;
  for (int i = 0; i < changes; ++i) d.changes.push_back(ChangeInfo(0, 0, 0, i % 4, i * 10));
  return d;
}

// A first-generation file of an overview, two days, events and speed, well
// above the minimum file size.
Bytes SmallGen1File() {
  // The days are stamped one hour and 100 seconds after midnight, so the walk has to cut the time
  // off to give kDay1 and kDay2. The odometers 1000 and 1250 are what make the second day's
  // distance 250.
  return VuFileBuilder()
      .Block(0x01, EncodeOverviewG1({}))
      .Block(0x02, EncodeActivitiesG1(Day(kDay1 + 3600, 1000)))
      .Block(0x02, EncodeActivitiesG1(Day(kDay2 + 100, 1250)))
      .Block(0x03, EncodeEventsFaultsG1({{.type = 1, .begin = kDay1 + 60}}, {}, {}))
      .Block(0x04, EncodeSpeedG1({{kDay1 + 600, {50, 60}}}))
      .Block(0x05, EncodeTechnicalG1(1))
      .Data();
}

// The version picks the high digit of the block number: the overview is 0x21 or 0x31, the
// activities 0x22 or 0x32. Speed stays 0x24 in both, so a version-2 file mixes the two ranges and
// must still be reported as generation 3.
Bytes SmallGen2File(bool version2) {
  const uint8_t base = version2 ? 0x30 : 0x20;
  return VuFileBuilder()
      .Block(base + 1, EncodeOverviewG2({}, version2))
      .Block(base + 2, EncodeActivitiesG2(Day(kDay1 + 3600, 1000), version2))
      .Block(base + 2, EncodeActivitiesG2(Day(kDay2 + 100, 1250), version2))
      .Block(base + 3, EncodeEventsFaultsG2({{.type = 1, .begin = kDay1 + 60}}, {}, {}))
      .Block(0x24, EncodeSpeedG2({{kDay1 + 600, {50, 60}}}))
      .Block(base + 5, EncodeTechnicalG2())
      .Data();
}

// A technical-data block that lifts a small file above the minimum size.
Bytes Filler() { return VuFileBuilder().Block(0x05, EncodeTechnicalG1(6)).Data(); }

// A file that can't be opened gives an empty stream, and nlohmann's parse throws on that as it
// does on broken JSON. A lost golden file thus ends the test instead of comparing against nothing.
nlohmann::json ReadJson(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

}  // namespace

// ---- the block walk --------------------------------------------------------

TEST(VuFileWalk, ReadsEveryFirstGenerationBlock) {
  // The buffer is declared before the model and so is destroyed after it; any pointer the model
  // keeps into the bytes stays valid for the checks below.
  const Bytes file = SmallGen1File();
  CVU_File vu;
  ASSERT_TRUE(vu.Parse(file.data(), file.size()));
  EXPECT_EQ(vu.m_nGeneration, 1);
  EXPECT_FALSE(vu.m_bWrapped);
  EXPECT_TRUE(vu.m_bHasOverview && vu.m_bHasActivities && vu.m_bHasEventsFaults && vu.m_bHasSpeed);
  ASSERT_EQ(vu.m_ActivityBlocks.size(), 2u);
  // The block was dated kDay1 + 3600; the stored day is its midnight.
  EXPECT_EQ(vu.m_ActivityBlocks[0].m_nDay, kDay1);
  EXPECT_EQ(vu.m_ActivityBlocks[1].m_nDay, kDay2);
  // The first day has no earlier odometer; the second gets the difference.
  EXPECT_EQ(vu.m_ActivityBlocks[0].m_nDistance, -1);
  EXPECT_EQ(vu.m_ActivityBlocks[1].m_nDistance, 250);
  // Two days of two changes each, summed over the blocks.
  EXPECT_EQ(vu.m_nTotalChanges, 4u);
  EXPECT_EQ(vu.m_Events.m_nCount, 1u);
  EXPECT_EQ(vu.m_SpeedBlocks.m_nCount, 1u);
}

TEST(VuFileWalk, ReadsEverySecondGenerationBlock) {
  for (bool version2 : {false, true}) {
    SCOPED_TRACE(version2 ? "version 2" : "version 1");
    const Bytes file = SmallGen2File(version2);
    CVU_File vu;
    ASSERT_TRUE(vu.Parse(file.data(), file.size()));
    // Version 2 counts as a generation of its own at file level, 3, while each activities block
    // below reports 2 for both versions, since the two share one record layout there.
    EXPECT_EQ(vu.m_nGeneration, version2 ? 3 : 2);
    EXPECT_TRUE(vu.m_bHasOverview && vu.m_bHasActivities && vu.m_bHasEventsFaults && vu.m_bHasSpeed);
    ASSERT_EQ(vu.m_ActivityBlocks.size(), 2u);
    EXPECT_EQ(vu.m_ActivityBlocks[1].m_nDay, kDay2);
    EXPECT_EQ(vu.m_ActivityBlocks[1].m_nDistance, 250);
    EXPECT_EQ(vu.m_ActivityBlocks[1].m_nGeneration, 2);
    EXPECT_TRUE(vu.m_bEventsG2);
    EXPECT_EQ(vu.m_Events.m_nCount, 1u);
    // The record size is the one given in the array's header, here 91 bytes;
    // RecordSizesFromTheHeader shows that it follows the header when that says 100.
    EXPECT_EQ(vu.m_Events.m_nSize, 91u);
    EXPECT_EQ(vu.m_SpeedBlocks.m_nCount, 1u);
    // The last header read was the technical block's signature array.
    EXPECT_EQ(vu.GetLastRecordSize(), 64);
  }
}

TEST(VuFileWalk, LeadsAndPadding) {
  const Bytes body = SmallGen1File();
  struct Case {
    const char* name;
    Bytes file;
    bool ok;
    // The expected m_nWrapKind: 0 for a plain file, 1 for a foreign header before the first block,
    // 2 for padding between blocks. A version answer in front leaves it at 0, so such a file
    // doesn't count as wrapped.
    int wrapKind;
  };
  // These bytes begin with 0x76 just as a block does, so the walk has to tell them from a block by
  // what follows, and accepts them at the start of the file only.
  const Bytes version{0x76, 0x00, 0x02, 0x02};
  Bytes padded = VuFileBuilder()
                     .Block(0x01, EncodeOverviewG1({}))
                     .Raw(Bytes(7, 0))
                     .Raw(EncodeActivitiesG1(Day(kDay1, 900)))  // unmarked day
                     .Block(0x02, EncodeActivitiesG1(Day(kDay2, 1000)))
                     .Data();
  // The walk must fail here although each block before the ten zeros is whole: zeros are passed
  // over only to reach an activities block behind them.
  Bytes paddedAtEnd = body;
  paddedAtEnd.insert(paddedAtEnd.end(), 10, 0);
  // A complete file follows the four bytes as well as precedes them, so nothing but their position
  // can make the parse fail.
  Bytes versionLater = body;
  versionLater.insert(versionLater.end(), version.begin(), version.end());
  versionLater.insert(versionLater.end(), body.begin(), body.end());
  Bytes junkFirst = body;
  junkFirst[0] = 0x00;  // zero padding never comes first

  const Case cases[] = {
      // A download-interface-version answer before the first block is skipped.
      {"version lead", VuFileBuilder().Raw(version).Raw(body).Data(), true, 0},
      // The same four bytes later in the file are not a block.
      {"version later", versionLater, false, 0},
      // 256 bytes of a foreign header before the first block.
      {"foreign lead", VuFileBuilder().Raw(Bytes(256, 0xEE)).Raw(body).Data(), true, 1},
      // Zero bytes and an unmarked activities block between blocks.
      {"padding", VuFileBuilder().Raw(padded).Raw(body).Data(), true, 2},
      // Zeros that run to the end of the file hold no block.
      {"zeros at the end", paddedAtEnd, false, 0},
      {"zero first", junkFirst, false, 0},
      // An unknown transfer response parameter ends the walk.
      {"unknown TRTP", VuFileBuilder().Raw(body).Block(0x06, Bytes(200, 0)).Data(), false, 0},
      // A marker without its parameter at the very end.
      {"lone marker", VuFileBuilder().Raw(body).Raw({0x76}).Data(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVU_File vu;
    EXPECT_EQ(vu.Parse(c.file.data(), c.file.size()), c.ok);
    // The fields are compared for accepted files only; after a failure the model can hold what was
    // read before the bad byte, as EndsAtTheFirstBadBlockStart shows for the overview.
    if (c.ok) {
      EXPECT_EQ(vu.m_bWrapped, c.wrapKind != 0);
      EXPECT_EQ(vu.m_nWrapKind, c.wrapKind);
      EXPECT_TRUE(vu.m_bHasOverview);
    }
  }
}

// The unmarked day has odometer 900 and 5 changes. Had it been stored, there would be 2 blocks,
// kDay2 would have the distance 1000 - 900 = 100, and the total would be 5 + 3 = 8. Expected are 1
// block, -1 and 3, so the day moves the walk forward and leaves no trace in the results.
TEST(VuFileWalk, UnmarkedDayIsReadForItsLengthOnly) {
  const Bytes file = VuFileBuilder()
                         .Block(0x01, EncodeOverviewG1({}))
                         .Raw(Bytes(3, 0))
                         .Raw(EncodeActivitiesG1(Day(kDay1, 900, 5)))
                         .Block(0x02, EncodeActivitiesG1(Day(kDay2, 1000, 3)))
                         .Block(0x04, EncodeSpeedG1({}))
                         .Data();
  CVU_File vu;
  ASSERT_TRUE(vu.Parse(file.data(), file.size()));
  ASSERT_EQ(vu.m_ActivityBlocks.size(), 1u);
  EXPECT_EQ(vu.m_ActivityBlocks[0].m_nDay, kDay2);
  EXPECT_EQ(vu.m_ActivityBlocks[0].m_nDistance, -1);
  EXPECT_EQ(vu.m_nTotalChanges, 3u);
}

TEST(VuFileWalk, EndsAtTheFirstBadBlockStart) {
  // The overview comes first in each file so that the walk is past its first block when it meets
  // the bad bytes. Before the first block a foreign header is allowed, as the end of this test
  // checks.
  const Bytes overview = VuFileBuilder().Block(0x01, EncodeOverviewG1({})).Data();
  // Each bad start has a whole activities block and more behind it 256 bytes
  // further on, where a walk that skipped another program's header mid-file
  // would read on and accept the file.
  const Bytes rest = VuFileBuilder().Block(0x02, EncodeActivitiesG1(Day(kDay1, 900))).Raw(Filler()).Data();
  Bytes stray(256, 0x33);
  // One less than the block marker 0x76, with no zero in the run, so neither the marker test nor
  // the zero padding can take it.
  stray[0] = 0x75;
  Bytes zerosThenStray(256, 0);
  // Twenty zeros, then 236 bytes of 0x33: the zeros may be passed over, but what follows them has
  // to read as an activities block, and this doesn't.
  std::fill(zerosThenStray.begin() + 20, zerosThenStray.end(), 0x33);
  const struct {
    const char* what;
    Bytes bad;
  } cases[] = {
      {"a wrong marker", stray},
      {"zeros, then bytes that are no activities block", zerosThenStray},
      {"zeros, then a block marker", Bytes(256, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The length is what gives the cases their force. With another size, a walk that wrongly
    // skipped 256 bytes would land off the next block and fail anyway, and the test would pass for
    // the wrong reason.
    ASSERT_EQ(c.bad.size(), 256u);
    const Bytes file = VuFileBuilder().Raw(overview).Raw(c.bad).Raw(rest).Data();
    CVU_File vu;
    EXPECT_FALSE(vu.Parse(file.data(), file.size()));
    EXPECT_TRUE(vu.m_bHasOverview);
    EXPECT_FALSE(vu.m_bHasActivities) << "no block after the bad start is read";
    // A failed parse still leaves a list that can be asked for its count, here an empty one.
    EXPECT_EQ(vu.GetDailyActivityList()->GetDayCount(), 0u);
    // The wrap kind stays 0 even where zeros were met, so it isn't set by zeros alone.
    EXPECT_EQ(vu.m_nWrapKind, 0);
  }
  // Without the bad bytes the same blocks read whole; with them before the
  // first block they are another program's header.
  const Bytes whole = VuFileBuilder().Raw(overview).Raw(rest).Data();
  const Bytes lead = VuFileBuilder().Raw(stray).Raw(overview).Raw(rest).Data();
  for (const Bytes* file : {&whole, &lead}) {
    CVU_File vu;
    EXPECT_TRUE(vu.Parse(file->data(), file->size()));
    EXPECT_EQ(vu.GetDailyActivityList()->GetDayCount(), 1u);
    // Comparing the pointer with &lead tells which of the two files is being read: the plain one
    // expects kind 0, the one with 256 bytes in front kind 1.
    EXPECT_EQ(vu.m_nWrapKind, file == &lead ? 1 : 0);
  }
}

TEST(VuFileWalk, ShortFilesAndDaysBeforeAFailure) {
  Bytes file = SmallGen1File();
  CVU_File vu;
  EXPECT_EQ(vu.GetDailyActivityList()->GetDayCount(), 0u);  // an empty list before any parse
  // The buffer itself is a valid file, and the length passed is what gets refused.
  EXPECT_FALSE(vu.Parse(file.data(), 999));                 // below the minimum size
  EXPECT_FALSE(vu.Parse(nullptr, 0));
  // Cut inside the events block: the days read before stay.
  const Bytes head = VuFileBuilder()
                         .Block(0x01, EncodeOverviewG1({}))
                         .Block(0x02, EncodeActivitiesG1(Day(kDay1, 1000)))
                         .Block(0x02, EncodeActivitiesG1(Day(kDay2, 1100)))
                         .Data();
  // The head has the same blocks and change counts as the start of the file, and an odometer's
  // value doesn't alter the encoded length, so head.size() is the offset where the second day
  // ends. Twenty bytes more reach into the events block without completing it.
  EXPECT_FALSE(vu.Parse(file.data(), head.size() + 20));
  EXPECT_EQ(vu.m_ActivityBlocks.size(), 2u);
  EXPECT_TRUE(vu.m_bHasOverview);
  // The flag of a block is set once the block has been read whole, not when its marker is seen.
  EXPECT_FALSE(vu.m_bHasEventsFaults);
}

// ---- first-generation bounds ------------------------------------------------

TEST(VuFileGen1, BoundsOfTheCounts) {
  // The limits are tested from both sides, 20 and 21 controls, 1440 and 1441 changes, 6 and 7 time
  // adjustments, so that a limit moved by one in either direction fails a case.
  VuOverviewFields tooManyControls;
  tooManyControls.controls = 21;
  VuOverviewFields twentyControls;
  twentyControls.controls = 20;
  VuOverviewFields badTime;
  badTime.currentTime = 0xFFFFFFFF;
  struct Case {
    const char* name;
    uint8_t trep;
    Bytes data;
    bool ok;
  };
  const Case cases[] = {
      {"20 controls", 0x01, EncodeOverviewG1(twentyControls), true},
      {"21 controls", 0x01, EncodeOverviewG1(tooManyControls), false},
      {"current time FFFFFFFF", 0x01, EncodeOverviewG1(badTime), false},
      {"1440 changes", 0x02, EncodeActivitiesG1(Day(kDay1, 1, 1440)), true},
      {"1441 changes", 0x02, EncodeActivitiesG1(Day(kDay1, 1, 1441)), false},
      {"6 time adjustments", 0x03, EncodeEventsFaultsG1({}, {}, {}, 6), true},
      {"7 time adjustments", 0x03, EncodeEventsFaultsG1({}, {}, {}, 7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The technical block comes first to lift the file above the minimum size. The block under
    // test is last, so a refusal comes from that block and not from the length or from a block
    // after it.
    const Bytes file = VuFileBuilder().Block(0x05, EncodeTechnicalG1(4)).Block(c.trep, c.data).Data();
    CVU_File vu;
    EXPECT_EQ(vu.Parse(file.data(), file.size()), c.ok);
  }
}

TEST(VuFileGen1, OverviewGetters) {
  VuOverviewFields f;
  f.vin = "WDB9634031L123456";
  f.registration = "ABC-123";
  f.nation = 0x1F;
  // The activities block has two changes, and GetDownloadablePeriod needs that to return true;
  // GettersWithoutOverviewOrChanges has the opposite case.
  const Bytes file = VuFileBuilder()
                         .Block(0x01, EncodeOverviewG1(f))
                         .Block(0x02, EncodeActivitiesG1(Day(kDay1, 1000)))
                         .Block(0x05, EncodeTechnicalG1(2))
                         .Data();
  CVU_File vu;
  ASSERT_TRUE(vu.Parse(file.data(), file.size()));
  std::string text;
  ASSERT_TRUE(vu.GetVIN(text));
  EXPECT_EQ(text, "WDB9634031L123456");
  ASSERT_TRUE(vu.GetRegistrationNumber(text));
  EXPECT_EQ(text, "ABC-123");
  int64_t t = 0;
  ASSERT_TRUE(vu.GetCurrentDateTime(t));
  EXPECT_EQ(t, f.currentTime);
  ASSERT_TRUE(vu.GetLastDownloadTime(t));
  EXPECT_EQ(t, f.lastDownload);
  int64_t first = 0, last = 0;
  EXPECT_TRUE(vu.GetDownloadablePeriod(&text, &first, &last));
  EXPECT_EQ(first, f.firstTime);
  EXPECT_EQ(last, f.lastTime);
  // The text is the two dates joined by " - ", built from the same two times that the getter hands
  // out as numbers.
  EXPECT_EQ(text, FormatDateText(f.firstTime) + " - " + FormatDateText(f.lastTime));
  int nation = 0;
  std::string authority;
  ASSERT_TRUE(vu.GetVehicleIdentity(text, &nation, &authority));
  EXPECT_EQ(nation, 0x1F);
  // In a first-generation overview the nation code also yields a text, here FIN for 0x1F. The
  // second-generation overview leaves that text empty, even when it names a nation.
  EXPECT_EQ(authority, "FIN");
}

TEST(VuFileGen1, TextsAreUtf8WhateverTheirBytes) {
  VuOverviewFields f;
  // Three bytes above 0x7F, none of them valid UTF-8 as they stand here. Each is read as one
  // Latin-1 character and so becomes two bytes: 0xE4 turns into C3 A4, 0xFF into C3 BF. 0x80
  // becomes C2 80, the control character of that number, as it would not in a Windows code page.
  f.vin = "VIN\xE4\xFF\x80";
  f.registration = "\xC4\xD6-12";
  f.codePage = 1;
  const Bytes file = VuFileBuilder().Block(0x01, EncodeOverviewG1(f)).Raw(Filler()).Data();
  CVU_File vu;
  ASSERT_TRUE(vu.Parse(file.data(), file.size()));
  std::string text;
  ASSERT_TRUE(vu.GetVIN(text));
  EXPECT_EQ(text, "VIN\xC3\xA4\xC3\xBF\xC2\x80");
  ASSERT_TRUE(vu.GetRegistrationNumber(text));
  EXPECT_EQ(text, "\xC3\x84\xC3\x96-12");
}

TEST(VuFileGen1, GettersWithoutOverviewOrChanges) {
  const Bytes noOverview = VuFileBuilder().Block(0x05, EncodeTechnicalG1(6)).Data();
  CVU_File vu;
  ASSERT_TRUE(vu.Parse(noOverview.data(), noOverview.size()));
  // A marker value: the getters that fail must leave the caller's text as it was, so one variable
  // can be passed to four of them and checked once at the end.
  std::string text = "untouched";
  int64_t t = 0;
  EXPECT_FALSE(vu.GetVIN(text));
  EXPECT_FALSE(vu.GetRegistrationNumber(text));
  EXPECT_FALSE(vu.GetCurrentDateTime(t));
  EXPECT_FALSE(vu.GetLastDownloadTime(t));
  EXPECT_FALSE(vu.GetDownloadablePeriod(&text, nullptr, nullptr));
  EXPECT_FALSE(vu.GetVehicleIdentity(text, nullptr, nullptr));
  EXPECT_EQ(text, "untouched");

  // An overview but no activity change: the text is written, the result false.
  const Bytes noChanges = VuFileBuilder()
                              .Block(0x01, EncodeOverviewG1({}))
                              .Block(0x02, EncodeActivitiesG1(Day(kDay1, 1000, 0)))
                              .Raw(Filler())
                              .Data();
  // The same model is parsed a second time, now with an overview, and has to drop the state of the
  // first file.
  ASSERT_TRUE(vu.Parse(noChanges.data(), noChanges.size()));
  // Emptied first, so that a text found afterwards was written by this call. The period comes from
  // the overview and is given in spite of the false result, which speaks only of the missing
  // changes.
  text.clear();
  EXPECT_FALSE(vu.GetDownloadablePeriod(&text, nullptr, nullptr));
  EXPECT_FALSE(text.empty());
}

TEST(VuFileGen1, OverviewAloneForTheDownloadWorker) {
  const Bytes block = EncodeOverviewG1({});
  CVU_File vu;
  // This entry takes the block's data without the marker and its number, and returns how many
  // bytes it used; 0 means that the overview is incomplete. No call of Parse is needed before the
  // getters work.
  EXPECT_EQ(vu.ParseOverviewG1(block.data(), block.size()), block.size());
  std::string vin;
  EXPECT_TRUE(vu.GetVIN(vin));
  EXPECT_EQ(vu.ParseOverviewG1(block.data(), 490), 0u);
  // One byte short is refused just as a far shorter block is, so a caller collecting a download
  // can't take a partial overview for a whole one.
  EXPECT_EQ(vu.ParseOverviewG1(block.data(), block.size() - 1), 0u);
}

// ---- second generation ---------------------------------------------------

TEST(VuFileGen2, OverviewImage) {
  VuOverviewFields f;
  f.vin = "YV2RT40A5LB123456";
  f.registration = "XYZ-987";
  f.nation = 0x1A;
  for (bool version2 : {false, true}) {
    SCOPED_TRACE(version2 ? "version 2" : "version 1");
    const Bytes file = VuFileBuilder()
                           .Block(version2 ? 0x31 : 0x21, EncodeOverviewG2(f, version2))
                           .Block(0x25, EncodeTechnicalG2())
                           .Data();
    CVU_File vu;
    ASSERT_TRUE(vu.Parse(file.data(), file.size()));
    // The second-generation overview is read through the model's own image, not through the file's
    // bytes, and the getters below work from that image.
    EXPECT_EQ(vu.m_pOverview, vu.m_OverviewImage);
    // The text starts as "x", so an empty authority at the end proves that the getter wrote it;
    // nation starts at -1 for the same reason, since 0 is a valid expectation for version 1.
    std::string text, authority = "x";
    ASSERT_TRUE(vu.GetVIN(text));
    EXPECT_EQ(text, f.vin);
    ASSERT_TRUE(vu.GetRegistrationNumber(text));
    EXPECT_EQ(text, f.registration);
    int64_t t = 0;
    ASSERT_TRUE(vu.GetCurrentDateTime(t));
    EXPECT_EQ(t, f.currentTime);
    ASSERT_TRUE(vu.GetLastDownloadTime(t));
    EXPECT_EQ(t, f.lastDownload);
    int64_t first = 0, last = 0;
    // The result is left unchecked because this file has no activities block and the result
    // depends on recorded changes. The two times are filled in all the same.
    vu.GetDownloadablePeriod(nullptr, &first, &last);
    EXPECT_EQ(first, f.firstTime);
    EXPECT_EQ(last, f.lastTime);
    int nation = -1;
    ASSERT_TRUE(vu.GetVehicleIdentity(text, &nation, &authority));
    // Only the version-2 registration identification names the nation.
    EXPECT_EQ(nation, version2 ? 0x1A : 0);
    EXPECT_EQ(vu.m_bOverviewHasNation, version2);
    EXPECT_EQ(authority, "");
  }
}

TEST(VuFileGen2, FirstOverviewArrayOfAKindWins) {
  RecordArrayEncoder e;
  // Both numbers have the full 17 bytes and differ in each of them, so the result shows which
  // array was used and whether the two were mixed.
  Bytes vin1(17, 'A'), vin2(17, 'B');
  e.Array(0x0A, 17, {vin1}).Array(0x0A, 17, {vin2}).Array(0x03, 4, {{0x68, 0, 0, 0}}).Signature();
  const Bytes file = VuFileBuilder().Block(0x21, e.Data()).Raw(Filler()).Data();
  CVU_File vu;
  ASSERT_TRUE(vu.Parse(file.data(), file.size()));
  std::string vin;
  vu.GetVIN(vin);
  EXPECT_EQ(vin, std::string(17, 'A'));
}

TEST(VuFileGen2, LastActivitiesArrayOfAKindWins) {
  RecordArrayEncoder e;
  // The four bytes are kDay1. The first change array has one record and the second two, so the
  // count tells the outcomes apart: 1 if the first array won, 3 if they were joined, 2 if the last
  // one replaced the first. The overview does it the other way round and keeps the first.
  e.Array(0x06, 4, {{0x68, 0xBC, 0xCB, 0x00}})
      .Array(0x01, 2, {{0x00, 0x10}})
      .Array(0x01, 2, {{0x00, 0x20}, {0x00, 0x30}})
      .Signature();
  const Bytes file = VuFileBuilder().Block(0x22, e.Data()).Raw(Filler()).Data();
  CVU_File vu;
  ASSERT_TRUE(vu.Parse(file.data(), file.size()));
  ASSERT_EQ(vu.m_ActivityBlocks.size(), 1u);
  EXPECT_EQ(vu.m_ActivityBlocks[0].m_Changes.m_nCount, 2u);
  EXPECT_EQ(vu.m_ActivityBlocks[0].m_nDistance, -1);  // no odometer array
}

TEST(VuFileGen2, ArrayWalkEnds) {
  // Put in front where the events block has to end the file, and behind it where the block has to
  // run on. In either place it lifts the file above the minimum size.
  const Bytes filler = Filler();
  RecordArrayEncoder noSignature;
  noSignature.Array(0x15, 91, {EncodeEventRecord({.type = 2, .begin = kDay1}, 2)});
  RecordArrayEncoder runsPast;
  // The five bytes are an array header: the type 0x15, the record size 0x005B = 91 and the count
  // 0x0009 = 9. It promises 819 bytes, which the walk must check against the end of the file
  // before it steps over them.
  runsPast.Raw({0x15, 0x00, 0x5B, 0x00, 0x09});  // 9 records of 91 bytes, none follow
  RecordArrayEncoder shortHeader;
  // The first array is complete with no records, so the walk moves on to the next header and finds
  // four of its five bytes.
  shortHeader.Array(0x15, 91, {}).Raw({0x18, 0x00, 0x5A, 0x00});  // 4 bytes: no header

  struct Case {
    const char* name;
    Bytes file;
    bool ok;
  };
  const Case cases[] = {
      // An events block whose arrays end exactly at the end of the file is
      // accepted without a signature array.
      {"no signature at the end", VuFileBuilder().Raw(filler).Block(0x23, noSignature.Data()).Data(), true},
      // Without a signature the block runs on into the next marker's bytes.
      {"no signature mid-file", VuFileBuilder().Block(0x23, noSignature.Data()).Raw(filler).Data(), false},
      {"records past the end", VuFileBuilder().Raw(filler).Block(0x23, runsPast.Data()).Data(), false},
      {"short header", VuFileBuilder().Raw(filler).Block(0x23, shortHeader.Data()).Data(), false},
      {"empty block", VuFileBuilder().Raw(filler).Block(0x23, {}).Data(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVU_File vu;
    EXPECT_EQ(vu.Parse(c.file.data(), c.file.size()), c.ok);
    // A block that fails part way leaves its flag unset, even where its first array was read
    // whole.
    EXPECT_EQ(vu.m_bHasEventsFaults, c.ok);
  }
}

TEST(VuFileGen2, RecordSizesFromTheHeader) {
  // Units send sizes other than the nominal ones: the walk steps by the
  // header's size, and the records stay readable through their stride.
  VuG2Sizes larger;
  // Each size is above the one the records fill by themselves. The fields keep their offsets and
  // the extra bytes trail each record, so only the stride changes.
  larger.cardRecord = 140;
  larger.change = 3;
  larger.event = 100;
  larger.speed = 70;
  VuDayFields day = Day(kDay1, 10, 3);
  day.cards.push_back({.insertion = kDay1 + 60});
  const Bytes file = VuFileBuilder()
                         .Block(0x32, EncodeActivitiesG2(day, true, larger))
                         .Block(0x33, EncodeEventsFaultsG2({{.type = 7, .begin = kDay1 + 5}}, {}, {}, larger))
                         .Block(0x24, EncodeSpeedG2({{kDay1, {1}}, {kDay1 + 60, {2}}}, larger))
                         .Block(0x35, EncodeTechnicalG2())
                         .Data();
  CVU_File vu;
  ASSERT_TRUE(vu.Parse(file.data(), file.size()));
  ASSERT_EQ(vu.m_ActivityBlocks.size(), 1u);
  const VuActivityBlock& b = vu.m_ActivityBlocks[0];
  EXPECT_EQ(b.m_CardRecords.m_nSize, 140u);
  // The insertion time is read at byte 95 of the record, an offset that a longer record doesn't
  // move.
  EXPECT_EQ(ReadBigEndian32(b.m_CardRecords.Record(0) + 95), kDay1 + 60);
  EXPECT_EQ(b.m_Changes.m_nSize, 3u);
  // With 3 bytes a record, record 2 starts at byte 6. A stride fixed at 2 would read from byte 4,
  // inside record 1.
  EXPECT_EQ(ReadBigEndian16(b.m_Changes.Record(2)), ChangeInfo(0, 0, 0, 2, 20));
  EXPECT_EQ(vu.m_Events.m_nSize, 100u);
  EXPECT_EQ(vu.m_SpeedBlocks.m_nSize, 70u);
  EXPECT_EQ(ReadBigEndian32(vu.m_SpeedBlocks.Record(1)), kDay1 + 60);
  EXPECT_EQ(vu.m_nTotalChanges, 3u);
}

TEST(VuFileGen2, LastRecordSizeBelongsToEachParse) {
  // Two models parsing at the same time keep their own record size.
  const Bytes a = SmallGen2File(false);
  RecordArrayEncoder other;
  // The signature array is given 100 bytes in place of the 64 of the other file. As the last array
  // in the file, it decides what GetLastRecordSize returns.
  other.Array(0x19, 116, {Bytes(116, 1)}).Signature(100);
  const Bytes b = VuFileBuilder().Raw(a).Block(0x25, other.Data()).Data();
  // Each variable is written by one thread and read after the joins, so no lock is needed.
  int32_t sizeA = 0, sizeB = 0;
  std::thread ta([&] {
    for (int i = 0; i < 200; ++i) {
      CVU_File vu;
      vu.Parse(a.data(), a.size());
      sizeA = vu.GetLastRecordSize();
      // Leaving at the first wrong value keeps it in sizeA for the check after the join; later
      // rounds would otherwise overwrite it with a right one. The other thread does the same with
      // 100.
      if (sizeA != 64) return;
    }
  });
  std::thread tb([&] {
    for (int i = 0; i < 200; ++i) {
      CVU_File vu;
      vu.Parse(b.data(), b.size());
      sizeB = vu.GetLastRecordSize();
      if (sizeB != 100) return;
    }
  });
  ta.join();
  tb.join();
  EXPECT_EQ(sizeA, 64);
  EXPECT_EQ(sizeB, 100);
}

// ---- the shared samples ----------------------------------------------------

// The sample folders' golden files: the overview, the days and the events.
class VuFileSamples : public ::testing::Test {
 protected:
  // False (and the test skipped) when the shared folder is absent.
  bool Load(const char* name) {
    // The folder is stored before it is looked for, so that the skip message can name it.
    m_folder = SampleFolder(name);
    if (!std::filesystem::exists(m_folder)) return false;
    m_file = WrapVuSampleFolder(m_folder);
    return true;
  }
  nlohmann::json Golden(const char* kind) const {
    // Takes the first JSON file with the kind in its name, in whatever order the directory gives
    // them. If there is none, the caller gets an empty object, which the value() lookups turn into
    // empty arrays.
    for (const auto& e : std::filesystem::directory_iterator(m_folder)) {
      const std::string name = e.path().filename().string();
      if (name.find(kind) != std::string::npos && e.path().extension() == ".json")
        return ReadJson(e.path().string());
    }
    return nlohmann::json::object();
  }
  std::vector<nlohmann::json> GoldenDays() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(m_folder))
      if (e.path().filename().string().find("ACTIVITIES") != std::string::npos &&
          e.path().extension() == ".json")
        paths.push_back(e.path());
    // A directory is listed in no fixed order, while ExpectDaysAgree pairs day i with block i and
    // takes distances between neighbours. The file names therefore have to sort in the order of
    // the blocks.
    std::sort(paths.begin(), paths.end());
    std::vector<nlohmann::json> days;
    for (const auto& p : paths) days.push_back(ReadJson(p.string()));
    return days;
  }

  void ExpectOverviewAgrees(const CVU_File& vu) const {
    // A failed ASSERT in this helper leaves the helper alone; the test goes on to compare days and
    // events.
    const auto overview = Golden("OVERVIEW");
    std::string text;
    ASSERT_TRUE(vu.GetVIN(text));
    EXPECT_EQ(text, overview["vehicleIdentificationNumber"]["value"]);
    ASSERT_TRUE(vu.GetRegistrationNumber(text));
    // The two kinds of overview name the registration differently in their golden files, and both
    // hold the number under the same inner keys.
    const auto& registration = overview.contains("vehicleRegistrationWithNation")
                                   ? overview["vehicleRegistrationWithNation"]
                                   : overview["vehicleRegistrationIdentification"];
    EXPECT_EQ(text, registration["number"]["value"]);
    int64_t t = 0, first = 0, last = 0;
    ASSERT_TRUE(vu.GetCurrentDateTime(t));
    EXPECT_EQ(t, GoldenTime(overview["currentDateTime"]));
    ASSERT_TRUE(vu.GetDownloadablePeriod(&text, &first, &last));
    EXPECT_EQ(first, GoldenTime(overview["downloadablePeriod"]["minTime"]));
    EXPECT_EQ(last, GoldenTime(overview["downloadablePeriod"]["maxTime"]));
    ASSERT_TRUE(vu.GetLastDownloadTime(t));
    EXPECT_EQ(t, GoldenTime(overview["downloadActivities"][0]["downloadingTime"]));
  }

  void ExpectDaysAgree(const CVU_File& vu) const {
    const auto days = GoldenDays();
    ASSERT_EQ(vu.m_ActivityBlocks.size(), days.size());
    // A value below 0 means that no day came before. With golden odometers of 1000 and then 1250,
    // the first block is expected to have -1 and the second 250.
    int64_t previousKm = -1;
    for (std::size_t i = 0; i < days.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& golden = days[i];
      const VuActivityBlock& b = vu.m_ActivityBlocks[i];
      EXPECT_EQ(b.m_nDay, DayOf(static_cast<uint32_t>(GoldenTime(golden["dateOfDay"]))));
      const int64_t km = golden["odometerMidnightKm"];
      EXPECT_EQ(b.m_nDistance, previousKm < 0 ? -1 : km - previousKm);
      previousKm = km;
      EXPECT_EQ(b.m_Changes.m_nCount, golden["activityChanges"].size());
      // A day without cards may lack the key, which then counts as an empty array and 0 records.
      EXPECT_EQ(b.m_CardRecords.m_nCount, golden.value("cardIwData", nlohmann::json::array()).size());
    }
  }

  void ExpectEventCountsAgree(const CVU_File& vu) const {
    const auto events = Golden("EVENTS_AND_FAULTS");
    EXPECT_EQ(vu.m_Events.m_nCount, events.value("events", nlohmann::json::array()).size());
    EXPECT_EQ(vu.m_Faults.m_nCount, events.value("faults", nlohmann::json::array()).size());
    EXPECT_EQ(vu.m_Overspeeds.m_nCount, events.value("overspeedingEvents", nlohmann::json::array()).size());
    EXPECT_EQ(vu.m_SpeedBlocks.m_nCount, Golden("DETAILED_SPEED")["speedBlocks"].size());
  }

  std::string m_folder;
  Bytes m_file;
};

struct SampleCase {
  const char* folder;
  // Compared with m_nGeneration, so a version-2 file is 3 here.
  int generation;
};
// googletest finds this by the argument's type and shows the folder's name for a parameter instead
// of its raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.folder; }

class VuFileSampleCases : public VuFileSamples, public ::testing::WithParamInterface<SampleCase> {};

// The version-2 sample's record-type bytes were rewritten by its provider; its
// types are mapped back by position, and only identity fields, dates and
// activities are compared.
TEST_P(VuFileSampleCases, AgreesWithItsGoldenValues) {
  // GTEST_SKIP returns from the function it stands in, so it has to be here in the test's body;
  // inside Load it would leave Load only.
  if (!Load(GetParam().folder)) {
    GTEST_SKIP() << "no shared samples at " << m_folder;
  }
  CVU_File vu;
  ASSERT_TRUE(vu.Parse(m_file.data(), m_file.size()));
  EXPECT_EQ(vu.m_nGeneration, GetParam().generation);
  ExpectOverviewAgrees(vu);
  ExpectDaysAgree(vu);
  ExpectEventCountsAgree(vu);
}

INSTANTIATE_TEST_SUITE_P(Samples, VuFileSampleCases,
                         ::testing::Values(SampleCase{"vu-gen1-a", 1}, SampleCase{"vu-gen2v2-a", 3}),
                         [](const auto& info) {
                           // The suffix of a test name may hold letters, digits and underscores
                           // only, so the folder names with their hyphens can't be used. The two
                           // generations keep the names apart.
                           return std::string(info.param.generation == 1 ? "Gen1" : "Gen2v2");
                         });

// Every getter and builder of a model, whatever the parse gave.
void Exercise(const CVU_File& vu) {
  // The results aren't looked at: after damaged input either answer is fine, and what counts is
  // that the calls return. That is why one variable can serve as the target of two outputs.
  std::string text;
  int64_t t = 0;
  int nation = 0;
  vu.GetVIN(text);
  vu.GetRegistrationNumber(text);
  vu.GetCurrentDateTime(t);
  vu.GetLastDownloadTime(t);
  vu.GetDownloadablePeriod(&text, &t, &t);
  vu.GetVehicleIdentity(text, &nation, &text);
  // The list has to exist even after a failed parse. If it doesn't, the builders below are not
  // run.
  ASSERT_NE(vu.GetDailyActivityList(), nullptr);
  vu.BuildEventFaultList();
  vu.BuildSpeedSessionList();
}

// ---- any bytes ---------------------------------------------------------------

TEST(VuFileRobustness, TruncationAtEveryLength) {
  for (const Bytes& whole : {SmallGen1File(), SmallGen2File(false), SmallGen2File(true)}) {
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      // A copy of exactly n bytes, so that a read past it is caught.
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      CVU_File vu;
      const bool ok = vu.Parse(cut.data(), cut.size());
      Exercise(vu);
      // Success is demanded of the full length alone, since a cut that falls between two blocks
      // may leave a shorter file that is itself valid.
      if (n == whole.size()) {
        EXPECT_TRUE(ok);
      }
    }
  }
}

TEST(VuFileRobustness, TruncatedSamples) {
  // Every length near the start, near the end, around every 76 byte (block
  // starts among them) and at a stride in between, each as a buffer of
  // exactly that size.
  for (const char* name : {"vu-gen1-a", "vu-gen2v2-a"}) {
    const std::string folder = SampleFolder(name);
    if (!std::filesystem::exists(folder)) {
      GTEST_SKIP() << "no shared samples at " << folder;
    }
    const Bytes whole = WrapVuSampleFolder(folder);
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      // True when the first byte cut off, or one of the two after it, is 0x76, so the lengths
      // ending zero, one or two bytes before a marker are tried. The check on n + 2 comes first
      // and keeps the indices inside the buffer.
      const bool nearMarker =
          n + 2 < whole.size() && (whole[n] == 0x76 || whole[n + 1] == 0x76 || whole[n + 2] == 0x76);
      // Lengths up to 2000 and the last 301 are all tried. In between, a length is passed over
      // unless it is a multiple of 97 or lies near a marker.
      if (n > 2000 && n + 300 < whole.size() && n % 97 != 0 && !nearMarker) continue;
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      CVU_File vu;
      vu.Parse(cut.data(), cut.size());
      if (n % 211 == 0) Exercise(vu);
    }
  }
}

TEST(VuFileRobustness, RandomCorruption) {
  // The standard fixes the numbers that mt19937 gives for a seed, so a failing round comes back in
  // the next run. Adding or removing a draw anywhere below changes the input of each later round.
  std::mt19937 random(20251216);
  for (const Bytes& whole : {SmallGen1File(), SmallGen2File(false), SmallGen2File(true)}) {
    for (int round = 0; round < 3000; ++round) {
      Bytes bad = whole;
      // One to eight writes. Two can hit the same byte, and a new value can equal the old one, so
      // a round may change less than that or nothing.
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < flips; ++i) bad[random() % bad.size()] = static_cast<uint8_t>(random());
      // Each fifth round is cut as well, to between 0 and size - 1 bytes, which joins wrong counts
      // with a wrong length.
      if (round % 5 == 0) bad.resize(random() % bad.size());
      CVU_File vu;
      vu.Parse(bad.data(), bad.size());
      Exercise(vu);
    }
  }
  // Random bytes that start like a block.
  for (int round = 0; round < 2000; ++round) {
    // From 1000 to 3999 bytes; the length of 999 is already refused for its size, as
    // ShortFilesAndDaysBeforeAFailure checks.
    Bytes bad(1000 + random() % 3000);
    for (auto& b : bad) b = static_cast<uint8_t>(random());
    bad[0] = 0x76;
    // Gives 0x21 to 0x25, the second-generation blocks, so the array walk starts on random sizes
    // and counts instead of the file being turned away at its first byte.
    bad[1] = static_cast<uint8_t>(0x21 + random() % 5);
    CVU_File vu;
    vu.Parse(bad.data(), bad.size());
    Exercise(vu);
  }
}
