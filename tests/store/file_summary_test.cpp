/*
 * Checks what the store makes of a download's bytes: the record it is filed under and the words
 * the user reads when something is wrong with it. Bytes are built in memory or wrapped from sample
 * records, then go to ParseFileSummary, whose result 1 says only that a record was filled; the
 * kind and m_bValid say whether the file was recognised. FindCutDownload and FindDownloadShortfall
 * measure how much of the same bytes holds together. UnreadableFileText and ShortfallText take a
 * path, so those tests first write the bytes to a temporary folder. Tests that cannot do without
 * the shared samples skip themselves where the samples are absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/text_table.h"
#include "store/file_store.h"
#include "tests/store/store_fixture.h"
#include "tests/support/sample_records.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vu_file_builder.h"

namespace {

using namespace storetest;

TEST(FileSummary, CardVehicleUnitAndUnrecognised) {
  const Bytes card = CardFile();
  StoredFileRecord c;
  ASSERT_EQ(ParseFileSummary(card.data(), card.size(), c), 1);
  EXPECT_TRUE(c.m_bValid);
  EXPECT_EQ(c.m_nType, 1);
  EXPECT_EQ(c.m_szIdentity1, "JOHN SMITH");
  EXPECT_EQ(c.m_szIdentity2, "D1234567");
  EXPECT_EQ(c.m_szIdentity3, "D1234567000001");
  EXPECT_EQ(c.m_szKindText, "Driver's Card Details");
  EXPECT_TRUE(c.m_bHasPeriod);
  EXPECT_EQ(c.m_tPeriodStart, kDay);
  EXPECT_EQ(c.m_tPeriodEnd, kDay);
  EXPECT_FALSE(c.m_strExpiry.empty());
  // A card's record keeps 0 here, while the vehicle unit below must give a time 12 hours after
  // kDay. Code that uses this field has to allow for 0.
  EXPECT_EQ(c.m_tDownload, 0);

  const Bytes vu = VuFile();
  StoredFileRecord v;
  ASSERT_EQ(ParseFileSummary(vu.data(), vu.size(), v), 1);
  EXPECT_TRUE(v.m_bValid);
  EXPECT_EQ(v.m_nType, kStoredTypeVehicleUnit);
  EXPECT_EQ(v.m_szIdentity1, "AB-123");
  // This built VIN has 16 characters, one fewer than a real one, and must come back without
  // padding. The sample test further down expects the full 17.
  EXPECT_EQ(v.m_szIdentity2, "VIN0000TEST00001");
  EXPECT_EQ(v.m_szIdentity3, "");
  EXPECT_EQ(v.m_szKindText, "VU File Details");
  EXPECT_EQ(v.m_tDownload, kDay + 12 * 3600);
  EXPECT_TRUE(v.m_bHasPeriod);
  EXPECT_EQ(v.m_strAuthorityNation, "FIN");

  const Bytes junk(1500, 0x42);
  StoredFileRecord u;
  ASSERT_EQ(ParseFileSummary(junk.data(), junk.size(), u), 1) << "an unrecognised file is still indexed";
  EXPECT_FALSE(u.m_bValid);
  EXPECT_EQ(u.m_nType, kStoredTypeUnrecognised);
  EXPECT_EQ(u.m_szKindText, "Unrecognised file type");
  EXPECT_EQ(u.m_szPeriodText, "No activities");
  EXPECT_FALSE(u.m_bHasPeriod);
}

// The result 0 is kept for a path that cannot be read as a file, in contrast to junk bytes, which
// still give 1. The folder is a case of its own because Linux lets a directory be opened for
// reading and fails only at the read.
TEST(FileSummary, AnUnreadablePathGivesZero) {
  StoredFileRecord r;
  EXPECT_EQ(ParseFileSummaryFromPath("/nonexistent/file.ddd", r), 0);
  TempFolder tmp;
  EXPECT_EQ(ParseFileSummaryFromPath(tmp.Path(), r), 0) << "a folder is no file";
}

// Truncations and random bytes of real-looking files: a summary, never a crash
// (this runs under the sanitizers too).
TEST(FileSummary, AnyBytesGiveASummary) {
  // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
  std::mt19937 random(7);
  for (const Bytes& whole : {CardFile(), VuFile()}) {
    // The lengths run 0, 37, 74 and so on, so cuts fall at many different places within headers
    // and contents. Each cut is a copy of its own: a read past its end leaves the allocation,
    // which the sanitizers report, instead of landing in the rest of the file.
    for (std::size_t n = 0; n <= whole.size(); n += 37) {
      Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      StoredFileRecord r;
      EXPECT_EQ(ParseFileSummary(cut.data(), cut.size(), r), 1);
    }
    for (int round = 0; round < 50; ++round) {
      Bytes noisy = whole;
      // At most 20 bytes change in a round, since a position can be drawn twice and a drawn value
      // can equal the old one. The file must not be empty, or the remainder would divide by zero.
      for (int k = 0; k < 20; ++k) noisy[random() % noisy.size()] = static_cast<uint8_t>(random());
      StoredFileRecord r;
      EXPECT_EQ(ParseFileSummary(noisy.data(), noisy.size(), r), 1);
      // Damaged bytes need not give a shortfall. Where they do, its end is a position in these
      // bytes, so a damaged length must not push it beyond them.
      if (const auto shortfall = FindDownloadShortfall(noisy.data(), noisy.size())) {
        EXPECT_LE(shortfall->end, noisy.size());
      }
    }
  }
  // An empty file may arrive as a null pointer with size 0. It is indexed as unrecognised like
  // other junk, not refused.
  StoredFileRecord r;
  EXPECT_EQ(ParseFileSummary(nullptr, 0, r), 1);
  EXPECT_EQ(r.m_nType, kStoredTypeUnrecognised);
}

// The shared sample downloads, wrapped into whole files, summarised as the
// outside decoder read them.
TEST(FileSummary, SampleDownloads) {
  const std::string records = std::string(KESTRUM_SHARED_DIR) + "/samples/records";
  if (!std::filesystem::exists(records)) GTEST_SKIP() << "no sample records at " << records;
  for (const char* folder : {"card-gen1-a", "card-gen2-a"}) {
    const auto samples = testsupport::LoadSampleRecords(records + "/" + folder);
    ASSERT_FALSE(samples.empty()) << folder;
    const Bytes file = testsupport::WrapCardSample(samples);
    StoredFileRecord r;
    ASSERT_EQ(ParseFileSummary(file.data(), file.size(), r), 1);
    EXPECT_TRUE(r.m_bValid) << folder;
    EXPECT_EQ(r.m_nType, 1) << folder << ": a driver card";
    EXPECT_FALSE(r.m_szIdentity1.empty()) << folder;
    // The full number has 14 characters, as D1234567000001 has in the first test, where
    // m_szIdentity2 holds its first 8, D1234567.
    EXPECT_EQ(r.m_szIdentity3.size(), 14u) << folder << ": the driver's card number";
    EXPECT_TRUE(r.m_bHasPeriod) << folder;
    EXPECT_LE(r.m_tPeriodStart, r.m_tPeriodEnd) << folder;
  }
  const Bytes vu = testsupport::WrapVuSampleFolder(records + "/vu-gen1-a");
  ASSERT_FALSE(vu.empty());
  StoredFileRecord r;
  ASSERT_EQ(ParseFileSummary(vu.data(), vu.size(), r), 1);
  EXPECT_TRUE(r.m_bValid);
  EXPECT_EQ(r.m_nType, kStoredTypeVehicleUnit);
  EXPECT_EQ(r.m_nGeneration, 1);
  EXPECT_FALSE(r.m_szIdentity1.empty());
  EXPECT_EQ(r.m_szIdentity2.size(), 17u) << "the VIN";
  EXPECT_NE(r.m_tDownload, 0);
}

}  // namespace

// What the user is told of a stored file no model reads: a download cut
// short with the bytes it has and those its headers and counts call for,
// anything else as no tachograph download.
TEST(FileSummary, ACutDownloadIsToldApartFromBytesThatAreNoDownload) {
  const Bytes card = CardFile();
  // The built unit is the fallback that lets this test run without samples; the real download
  // takes its place where there is one. Either must be longer than 600 bytes for the overview cut
  // below.
  Bytes vu = VuFile();
  const std::string sample = testsupport::SampleFolder("vu-gen1-a");
  if (std::filesystem::is_directory(sample)) vu = testsupport::WrapVuSampleFolder(sample);
  ASSERT_FALSE(vu.empty());
  // The bytes are taken by value, so card and vu stay whole for the next case. A size beyond the
  // length would add zeros instead of cutting.
  const auto cut = [](Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  const std::string text = "Kestrum notes\r\nnothing of a tachograph here\r\n";
  struct Case {
    const char* what;
    Bytes bytes;
    // Says whether FindCutDownload must find a cut. It is false for the text file and the empty
    // one too: they are no downloads, so nothing states a length they fall short of.
    bool damaged;
  };
  // The percentages multiply before they divide: 1000 bytes give 1000 * 96 / 100 = 960, while 96 /
  // 100 taken first would be 0 in whole numbers.
  const Case cases[] = {
      {"a whole card", card, false},
      {"a whole vehicle unit", vu, false},
      {"a text file", Bytes(text.begin(), text.end()), false},
      {"no bytes", {}, false},
      {"a card cut to 300 bytes", cut(card, 300), true},
      {"a card cut inside its last element", cut(card, card.size() - 3), true},
      {"a vehicle unit cut at 96 %", cut(vu, vu.size() * 96 / 100), true},
      {"a vehicle unit cut at 60 %", cut(vu, vu.size() * 60 / 100), true},
  };
  for (const Case& c : cases) {
    const std::optional<CutDownload> found = FindCutDownload(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(found.has_value(), c.damaged) << c.what;
    // Leaves before the optional is read. A cut that should have been found has already failed the
    // check above.
    if (!found) continue;
    EXPECT_EQ(found->present, c.bytes.size()) << c.what;
    EXPECT_GT(found->stated, found->present) << c.what;
  }
  // The whole card's last element is where the cut card's header says.
  EXPECT_EQ(FindCutDownload(card.data(), card.size() - 3)->stated, card.size());

  // A unit cut inside its overview has no whole block to show: it is told
  // where it ends and inside what, without a length of the download that
  // the file cannot know.
  TempFolder folder;
  const Bytes inOverview = cut(vu, 600);
  const std::string damaged = folder.WriteFile("unit.ddd", std::string(inOverview.begin(), inOverview.end()));
  ASSERT_TRUE(FindCutDownload(inOverview.data(), inOverview.size()));
  EXPECT_EQ(
      UnreadableFileText(damaged),
      damaged +
          "\nis incomplete: it ends after 600 bytes, inside its overview block, which begins at byte 0. It "
          "was stored with the other files, but it cannot be shown.");
  // The expected message comes from the text table, so a new wording of text 196 needs no change
  // here. The message for the cut unit is spelled out above and has to follow its wording.
  const std::string notes = folder.WriteFile("Kestrum notes.ddd", text);
  EXPECT_EQ(UnreadableFileText(notes), g_TextTable.FormatText(196, notes));
}

namespace {

// The first argument is a copy, so the sample download passed in stays as it was and can be used
// for several cases.
Bytes Joined(Bytes bytes, const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

}  // namespace

// Real downloads with a few bytes after them (a line end, zero padding, one
// stray byte) are read and shown without those bytes, which are told; a
// driver card that ends with a whole element before its download's end is
// shown and told incomplete, with the elements of its generation it lacks;
// a length byte damaged inside a card is told as damage. Whole downloads
// are told nothing.
TEST(FileSummary, TrailingBytesAndEarlyEndsAreReadAndTold) {
  const std::string cardSample = testsupport::SampleFolder("card-gen1-a");
  const std::string cardG2Sample = testsupport::SampleFolder("card-gen2-a");
  const std::string vuSample = testsupport::SampleFolder("vu-gen1-a");
  if (!std::filesystem::is_directory(cardSample) || !std::filesystem::is_directory(vuSample))
    GTEST_SKIP() << "no samples";
  const Bytes card = testsupport::WrapCardSample(testsupport::LoadSampleRecords(cardSample));
  const Bytes cardG2 = testsupport::WrapCardSample(testsupport::LoadSampleRecords(cardG2Sample));
  const Bytes vu = testsupport::WrapVuSampleFolder(vuSample);
  ASSERT_FALSE(card.empty());
  ASSERT_FALSE(cardG2.empty());
  ASSERT_FALSE(vu.empty());
  // The offset just past the activities, where the next element's header begins. A card cut here
  // ends on a whole element; a few bytes more leave the start of a header.
  const std::size_t activities = testsupport::CardElementEnd(card, 0x0504);
  ASSERT_GT(activities, 1000u);
  const std::vector<std::string> afterActivities = {"Vehicles Used", "Places", "Current Usage",
                                                    "Control Activity Data", "Specific Conditions"};
  // With round brackets zeros is 16 bytes of value 0; braces would make it the two bytes 16 and 0.
  const Bytes lineEnd = {'\r', '\n'}, zeros(16, 0), one = {0x41};
  // The low byte of the activities' length: the element seems to end 16
  // bytes away from where the next one begins.
  Bytes damagedLength = card;
  // The activities begin where element 0x0503 ends, and offset 4 is the last byte of their 5-byte
  // header. Flipping 0x10 adds 16 if that bit was clear (0x20 becomes 0x30) and takes 16 away if
  // it was set, so the next header is looked for in the wrong place.
  damagedLength[testsupport::CardElementEnd(card, 0x0503) + 4] ^= 0x10;

  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t unread;
    std::vector<std::string> missing;
    int type;  // the record's kind
  };
  // Unread bytes and missing elements are independent. If the activities ended at byte 12000, a
  // card cut there would have 0 unread, and one of 12003 bytes would have 3, too few for a header;
  // both lack the same five elements. The lists are compared in order.
  const Case cases[] = {
      {"a whole card", card, 0, {}, 1},
      {"a whole second-generation card", cardG2, 0, {}, 1},
      {"a whole vehicle unit", vu, 0, {}, kStoredTypeVehicleUnit},
      {"a card and a line end", Joined(card, lineEnd), 2, {}, 1},
      {"a card and 16 zeros", Joined(card, zeros), 16, {}, 1},
      {"a card and one byte", Joined(card, one), 1, {}, 1},
      {"a vehicle unit and a line end", Joined(vu, lineEnd), 2, {}, kStoredTypeVehicleUnit},
      {"a vehicle unit and 16 zeros", Joined(vu, zeros), 16, {}, kStoredTypeVehicleUnit},
      {"a vehicle unit and one byte", Joined(vu, one), 1, {}, kStoredTypeVehicleUnit},
      {"a card cut after its activities", Bytes(card.begin(), card.begin() + activities), 0, afterActivities,
       1},
      {"a card cut 3 bytes into the next header", Bytes(card.begin(), card.begin() + activities + 3), 3,
       afterActivities, 1},
      {"a second-generation card cut after its activities",
       Bytes(cardG2.begin(), cardG2.begin() + testsupport::CardElementEnd(cardG2, 0x0504)),
       0,
       {"Vehicles Used (G2)", "Places (G2)", "Current Usage (G2)", "Control Activity Data (G2)",
        "Specific Conditions (G2)", "Vehicle Units Used (G2)", "GNSS Places (G2)"},
       1},
      {"a card with a damaged length", damagedLength, 0, {}, kStoredTypeUnrecognised},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredFileRecord record;
    ASSERT_EQ(ParseFileSummary(c.bytes.data(), c.bytes.size(), record), 1);
    EXPECT_EQ(record.m_nType, c.type);
    EXPECT_EQ(record.m_bValid, c.type != kStoredTypeUnrecognised);
    const std::string path = folder.WriteFile("download.ddd", std::string(c.bytes.begin(), c.bytes.end()));
    const std::optional<DownloadShortfall> found = FindDownloadShortfall(c.bytes.data(), c.bytes.size());
    // The damaged card has no shortfall, so its unread and missing values are not looked at. What
    // the user is told of it is checked at the end of the test.
    if (c.type == kStoredTypeUnrecognised) {
      EXPECT_FALSE(found);
      continue;
    }
    EXPECT_GT(ReadableDownloadLength(c.bytes.data(), c.bytes.size()), 0u);
    // A whole download gives no text at all, not an empty one, so a caller can tell by the
    // optional whether there is anything to say.
    if (c.unread == 0 && c.missing.empty()) {
      EXPECT_FALSE(found);
      EXPECT_FALSE(ShortfallText(path));
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->unread, c.unread);
    EXPECT_EQ(found->missing, c.missing);
    EXPECT_EQ(found->end, c.bytes.size() - c.unread);
    // Bytes left over at the end must not cost a record its m_bHeader; only a card that lacks
    // elements may be without it.
    EXPECT_TRUE(record.m_bHeader || !c.missing.empty());
  }

  // The texts, as the user reads them.
  const Bytes early(card.begin(), card.begin() + activities + 3);
  const std::string earlyPath = folder.WriteFile("early.esm", std::string(early.begin(), early.end()));
  // The length told is where the last whole element ends, not the file's size, which is 3 more;
  // those 3 bytes get a sentence of their own. If no text came back, the comparison would simply
  // fail.
  EXPECT_EQ(ShortfallText(earlyPath),
            earlyPath + "\nis incomplete: it ends after " + std::to_string(activities) +
                " bytes, and these elements of its card are missing: "
                "Vehicles Used, Places, Current Usage, Control Activity Data, Specific Conditions.\n"
                "3 bytes after its last element were not read.\nWhat the file holds is shown.");
  // A vehicle unit's parts are blocks, a card's elements; one byte is one.
  const struct {
    const char* name;
    Bytes bytes;
    const char* unread;
  } trailing[] = {
      {"padded.ddd", Joined(vu, zeros), "16 bytes after its last block were not read."},
      {"unit_and_a_byte.ddd", Joined(vu, one), "1 byte after its last block was not read."},
      {"card_and_a_byte.ddd", Joined(card, one), "1 byte after its last element was not read."},
      {"card_and_zeros.ddd", Joined(card, zeros), "16 bytes after its last element were not read."},
  };
  // These downloads are complete, so the text has no sentence calling them incomplete, only the
  // count of bytes left over.
  for (const auto& t : trailing) {
    const std::string path = folder.WriteFile(t.name, std::string(t.bytes.begin(), t.bytes.end()));
    EXPECT_EQ(ShortfallText(path), path + "\n" + t.unread + "\nWhat the file holds is shown.");
  }
  const std::string damagedPath =
      folder.WriteFile("damaged.esm", std::string(damagedLength.begin(), damagedLength.end()));
  // Searching backwards from position 0 can match only at the very start, so this checks how the
  // message begins and leaves the byte number after it open.
  EXPECT_EQ(UnreadableFileText(damagedPath)
                .rfind(damagedPath + "\nis damaged: it reads as a tachograph download up to byte ", 0),
            0u)
      << UnreadableFileText(damagedPath);
}
