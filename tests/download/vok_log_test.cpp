/*
 * Drives a log object against a file in a temporary folder, then reads the raw bytes back to check
 * which messages were written and whether old content survived. Since timestamps vary, lines are
 * compared by stripping a prefix of fixed shape. Each test sets the file before the writes it
 * expects to find.
 */
#include "download/vok_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class VokLogTest : public ::testing::Test {
 protected:
  // Must stay declared before m_file, whose initialiser uses it.
  TempFolder m_tmp;
  fs::path m_file{m_tmp / "device.log"};
};

// The text of one log line "YYYY/MM/DD hh:mm:ss.mmm: text\n", or nothing
// when the line has another shape.
std::optional<std::string> LineText(const std::string& line) {
  // A 'd' accepts any digit and other characters match themselves; ranges go unchecked, so month
  // 99 passes.
  static const std::string kShape = "dddd/dd/dd dd:dd:dd.ddd: ";
  if (line.size() < kShape.size() + 1 || line.back() != '\n') return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == 'd' ? !digit : line[i] != kShape[i]) return std::nullopt;
  }
  // For "kept" the line has 30 characters: 30 - 25 - 1 leaves 4, dropping prefix and newline.
  const std::string text = line.substr(kShape.size(), line.size() - kShape.size() - 1);
  if (text.find('\n') != std::string::npos) return std::nullopt;
  return text;
}

}  // namespace

TEST_F(VokLogTest, WritesTimestampedLinesUpToItsLevel) {
  VOK_log log;
  log.write("no file yet", 0);
  EXPECT_FALSE(fs::exists(m_file));
  log.set_file(m_file.string(), 1);
  log.write("kept", 1);
  log.write("too detailed", 2);
  log.write("kept too", 0);
  const std::string text = ReadAll(m_file);
  const std::string first = text.substr(0, text.find('\n') + 1);
  EXPECT_EQ(LineText(first), "kept") << text;
  // Everything after the first line must be one line, so an extra entry fails here too.
  EXPECT_EQ(LineText(text.substr(first.size())), "kept too") << text;
  EXPECT_EQ(text.find("too detailed"), std::string::npos);
  EXPECT_EQ(LineText(VOK_log::timestamp() + ": x\n"), "x");
}

TEST_F(VokLogTest, RestartsTheFileOnlyPastOneMebibyte) {
  struct Case {
    uint64_t size;
    bool restarted;
  } cases[] = {
      {1048576, false},  // exactly 1 MiB stays
      {1048577, true},
  };
  for (const auto& c : cases) {
    {
      // The inner scope closes the stream, so the full size is on disk before the log writes.
      std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
      out << std::string(c.size, 'x');
    }
    VOK_log log;
    log.set_file(m_file.string(), 0);
    log.write("next", 0);
    const std::string text = ReadAll(m_file);
    if (c.restarted) {
      // Any leftover 'x' would break the prefix shape.
      EXPECT_EQ(LineText(text), "next") << c.size;
    } else {
      ASSERT_GT(text.size(), c.size);
      EXPECT_EQ(text.find_first_not_of('x'), c.size);
      EXPECT_EQ(LineText(text.substr(c.size)), "next");
    }
  }
}
