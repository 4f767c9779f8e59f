// Storing fresh downloads: folder and name by kind, an earlier download
// never replaced, a repeated one not stored twice, and what a card read does
// with a finished download (too short, stored, folder not writable).

#include "download/store_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "download/card_monitor.h"
#include "store/file_name_template.h"
#include "store/store_copy.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;

std::string Text(int n) { return g_TextTable.GetText(n); }

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

class StoreDownloadTest : public StoreTest {};

// The folder and the naming template follow the kind of file.
TEST_F(StoreDownloadTest, EachKindGoesToItsFolderUnderItsTemplate) {
  struct Case {
    const char* label;
    Bytes bytes;
    bool vu;
  };
  const Case cases[] = {
      {"card download", CardFile(), false},
      {"vehicle-unit download", VuFile(), true},
      // Neither model reads it: kept all the same, in the card folder.
      {"unrecognised bytes", Bytes(1500, 0x5A), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string built;
    ASSERT_TRUE(BuildDownloadFilePath(built, c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(std::filesystem::path(built).parent_path().string(), c.vu ? m_vu : m_card);
    std::string stored;
    ASSERT_TRUE(StoreDownloadedFile(c.bytes.data(), c.bytes.size(), &stored));
    EXPECT_EQ(ReadBytes(stored), c.bytes);
    EXPECT_EQ(std::filesystem::path(stored).parent_path().string(), c.vu ? m_vu : m_card);
    StoredFileRecord record;
    ParseFileSummary(c.bytes.data(), c.bytes.size(), record);
    // The template's name, up to its time (the seconds may have moved on).
    const std::string expected = NameOf(ExpandFileNameTemplate(c.vu ? m_vu : m_card, record));
    EXPECT_EQ(NameOf(stored).substr(0, expected.size() - 10), expected.substr(0, expected.size() - 10))
        << stored;
  }
  EXPECT_EQ(FilesIn(m_card).size(), 2u);
  EXPECT_EQ(FilesIn(m_vu).size(), 1u);
  std::string unused;
  EXPECT_FALSE(BuildDownloadFilePath(unused, nullptr, 0));
  EXPECT_FALSE(StoreDownloadedFile(nullptr, 0));
}

// A name taken by another file: the new download gets the next free name
// and the earlier one stays as it was; the very same bytes are not stored
// twice.
TEST_F(StoreDownloadTest, NeverReplacesAnEarlierDownload) {
  const Bytes first = CardFile();
  CardSpec otherSpec;
  otherSpec.day = kDay + 86400;  // the same driver, one day more
  const Bytes second = CardFile(otherSpec);
  const Bytes stranger(1200, 0x11);

  // The template's name holds the time to the second: build, occupy and
  // store within one second, or try again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    for (const auto& f : FilesIn(m_card)) std::filesystem::remove(m_card + "/" + f);
    std::string target;
    ASSERT_TRUE(BuildDownloadFilePath(target, first.data(), first.size()));
    WriteBytes(target, stranger);  // another file holds the name
    std::string a, b, again;
    ASSERT_TRUE(StoreDownloadedFile(first.data(), first.size(), &a));
    ASSERT_TRUE(StoreDownloadedFile(second.data(), second.size(), &b));
    ASSERT_TRUE(StoreDownloadedFile(first.data(), first.size(), &again));
    std::string after;
    BuildDownloadFilePath(after, first.data(), first.size());
    if (after != target) continue;  // a second went by

    EXPECT_EQ(ReadBytes(target), stranger);
    EXPECT_EQ(NameOf(a), NameOf(NumberedFileName(target, 2)));
    EXPECT_EQ(NameOf(b), NameOf(NumberedFileName(target, 3)));
    EXPECT_EQ(again, a) << "the same download stored twice";
    EXPECT_EQ(ReadBytes(a), first);
    EXPECT_EQ(ReadBytes(b), second);
    EXPECT_EQ(FilesIn(m_card).size(), 3u);
    return;
  }
  FAIL() << "never stored within one second";
}

// A folder that cannot be written: false, and nothing left behind.
TEST_F(StoreDownloadTest, UnwritableFolderFails) {
  if (!MakeReadOnly(m_card)) GTEST_SKIP() << "folders cannot be made read-only here";
  const Bytes card = CardFile();
  EXPECT_FALSE(StoreDownloadedFile(card.data(), card.size()));
  MakeWritable(m_card);
  EXPECT_TRUE(FilesIn(m_card).empty());
}

// What a read does with a finished download: under 1000 bytes "Card has no
// data" and nothing kept; else stored with "Card data saved to file" and
// "OK"; a store that refuses it "Failed to create card file".
TEST_F(StoreDownloadTest, KeepsOnlyDownloadsWithData) {
  CCardStatus window;
  window.Create();
  auto paneTexts = [&] {
    std::vector<std::string> out;
    for (const auto& c : m_frame.CallsOf("SetReaderStatusText")) out.push_back(c.text);
    return out;
  };

  Bytes shortCard = CardFile();
  shortCard.resize(kCardMinimumDownload - 1);
  EXPECT_FALSE(KeepCardDownload(window, shortCard));
  EXPECT_EQ(paneTexts(), std::vector<std::string>{Text(69)});
  EXPECT_EQ(window.GetView().statusText, Text(69));
  ASSERT_EQ(m_frame.CallsOf("ShowTrayBalloon").size(), 1u);
  EXPECT_EQ(m_frame.CallsOf("ShowTrayBalloon")[0].text, Text(69));
  EXPECT_EQ(m_frame.CallsOf("ShowTrayBalloon")[0].a, 2);
  EXPECT_TRUE(FilesIn(m_card).empty());

  m_frame.Clear();
  CardSpec spec;
  spec.size = kCardMinimumDownload;
  const Bytes card = CardFile(spec);
  ASSERT_EQ(card.size(), kCardMinimumDownload);
  std::string stored;
  EXPECT_TRUE(KeepCardDownload(window, card, &stored));
  EXPECT_EQ(paneTexts(), std::vector<std::string>{Text(70)});
  EXPECT_EQ(window.GetView().statusText, Text(70));
  EXPECT_EQ(window.GetView().buttonText, Text(464));
  EXPECT_FALSE(window.GetView().progressShown);
  EXPECT_EQ(m_frame.CallsOf("ShowTrayBalloon").back().text, Text(70));
  EXPECT_EQ(m_frame.CallsOf("ShowTrayBalloon").back().a, 0);
  EXPECT_EQ(m_frame.CallsOf("ReportCardProgress").back().b, -1);
  EXPECT_EQ(ReadBytes(stored), card);

  m_frame.Clear();
  std::filesystem::remove_all(m_card);  // the card folder went away
  EXPECT_FALSE(KeepCardDownload(window, card));
  EXPECT_EQ(paneTexts(), std::vector<std::string>{Text(61)});
  EXPECT_EQ(window.GetView().statusText, Text(61));
}

}  // namespace
