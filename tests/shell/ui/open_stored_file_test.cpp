// Opening files from outside: the question, the import, the stored copy
// shown, a stored file shown without a question.

#include "shell/open_stored_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_table.h"
#include "tests/shell/ui/shell_test_frame.h"
#include "tests/store/store_fixture.h"

using namespace kestrum::testing;
using namespace shelltest;
namespace fs = std::filesystem;

namespace {

class OpenStoredFileTest : public ShellFrameTest {
 protected:
  void SetUp() override {
    ShellFrameTest::SetUp();
    MakeFrame();
  }
  std::string Outside(const std::string& name, const storetest::Bytes& bytes) {
    const std::string path = outside / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  bool Open(const std::string& path) {
    return ImportAndShowFile(host->store, path,
                             [this](const std::string& p, int kind) { shown.emplace_back(p, kind); });
  }

  TempFolder outside;
  std::vector<std::pair<std::string, int>> shown;
};

TEST_F(OpenStoredFileTest, AFileIsImportedOnRequestAndItsStoredCopyShown) {
  const std::string card = Outside("john.esm", storetest::CardFile());
  // No: nothing is imported, nothing opens.
  frame->answers = {MessageAnswer::No};
  EXPECT_FALSE(Open(card));
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{g_TextTable.GetText(830)}));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(fs::exists(GetCardDataDirectory() + "/john.esm"));

  // Yes: the store's copy is shown, not the file outside.
  frame->answers = {MessageAnswer::Yes};
  EXPECT_TRUE(Open(card));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, GetCardDataDirectory() + "/john.esm");
  EXPECT_EQ(shown[0].second, 1) << "a driver card";

  // The same file again (a second start with it): the store asks whether to
  // replace its copy; kept, it is the same bytes, and the stored copy is
  // shown again (its open window comes to the front).
  frame->boxes.clear();
  frame->answers = {MessageAnswer::Yes, MessageAnswer::No};
  EXPECT_TRUE(Open(card));
  ASSERT_EQ(frame->boxes.size(), 2u);
  EXPECT_EQ(frame->boxes[1], g_TextTable.FormatText(184, GetCardDataDirectory() + "/john.esm"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], shown[0]);

  // A file the store holds already (a double click on a stored file) opens
  // without a question.
  const std::string vu = GetVUDataDirectory() + "/unit.ddd";
  std::ofstream(vu, std::ios::binary)
      << std::string(reinterpret_cast<const char*>(storetest::VuFile().data()), storetest::VuFile().size());
  ASSERT_TRUE(host->store.RebuildIndex());
  frame->boxes.clear();
  EXPECT_TRUE(Open(vu));
  EXPECT_TRUE(frame->boxes.empty());
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2], (std::pair<std::string, int>{vu, 6}));
}

}  // namespace
