#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace platform::ini;

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("kestrum-ini-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_file = (m_dir / "Kestrum.ini").string();
  }
  void TearDown() override { fs::remove_all(m_dir); }
  void WriteRaw(const std::string& text) { std::ofstream(m_file, std::ios::binary) << text; }
  fs::path m_dir;
  std::string m_file;
};

TEST_F(IniTest, KeysAndSectionsMatchWithoutCaseAcrossProcesses) {
  ASSERT_TRUE(WriteString("VU", "RedTime-vU", "14", m_file));
  // Another instance of the module: a child process reads what we wrote,
  // and writes a key we then read.
  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok =
        ReadInt("vu", "RedTime-VU", 0, m_file) == 14 && WriteString("vu", "AMBERTIME-vu", "7", m_file);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadInt("Vu", "AmberTime-VU", 0, m_file), 7);
  // Rewriting under another spelling updates the one key in place.
  ASSERT_TRUE(WriteString("vu", "REDTIME-VU", "21", m_file));
  const auto keys = ReadSection("VU", m_file);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, "RedTime-vU");
  EXPECT_EQ(keys[0].second, "21");
  EXPECT_EQ(ReadSectionNames(m_file), std::vector<std::string>{"VU"});
}

TEST_F(IniTest, IntegerParsing) {
  struct Case {
    const char* value;
    int expected;
    const char* why;
  } cases[] = {
      {"42", 42, "plain decimal"},
      {"  42  ", 42, "blanks around the value"},
      {"-3", -3, "negative"},
      {"+5", 5, "explicit plus"},
      {"12abc", 12, "digits up to the first other character"},
      {"abc", 0, "no digits gives 0, not the default"},
      {"0x1F", 31, "hex prefix"},
      {"\"9\"", 9, "one pair of quotes is removed"},
      {"", 77, "empty value gives the default"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteString("GENERAL", "Value", c.value, m_file));
    EXPECT_EQ(ReadInt("GENERAL", "Value", 77, m_file), c.expected) << c.why;
  }
  EXPECT_EQ(ReadInt("GENERAL", "Missing", 77, m_file), 77) << "missing key";
  EXPECT_EQ(ReadInt("NOSECTION", "Value", -1, m_file), -1) << "missing section";
}

TEST_F(IniTest, StringsAreTrimmedCutAndKeptOnOneLine) {
  WriteRaw(
      "; comment\r\n[FILES]\r\n  DataDirectoryCard =  /data/card  \r\nOther='x "
      "y'\r\n\r\n[EMAIL]\r\nServer=a=b\r\n");
  EXPECT_EQ(ReadString("files", "datadirectorycard", "", m_file), "/data/card");
  EXPECT_EQ(ReadString("FILES", "Other", "", m_file), "x y");
  EXPECT_EQ(ReadString("EMAIL", "Server", "", m_file), "a=b") << "only the first = splits";
  EXPECT_EQ(ReadString("FILES", "DataDirectoryCard", "", m_file, 5), "/data") << "cut at the caller's length";
  EXPECT_EQ(ReadString("FILES", "None", "dflt", m_file), "dflt");
  // A value with a line break cannot inject a key or a section.
  ASSERT_TRUE(WriteString("FILES", "Evil", "a\n[EMAIL]\nServer=x", m_file));
  EXPECT_EQ(ReadString("EMAIL", "Server", "", m_file), "a=b");
  // A new key lands in its own section, and comments survive.
  ASSERT_TRUE(WriteString("FILES", "New", "1", m_file));
  const auto keys = ReadSection("FILES", m_file);
  EXPECT_EQ(keys.back().first, "New");
  std::ifstream in(m_file);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "; comment");
}

TEST_F(IniTest, DeleteKeyAndSection) {
  ASSERT_TRUE(WriteString("A", "k1", "1", m_file));
  ASSERT_TRUE(WriteString("A", "k2", "2", m_file));
  ASSERT_TRUE(WriteString("B", "k", "3", m_file));
  ASSERT_TRUE(DeleteKey("a", "K1", m_file));
  EXPECT_EQ(ReadString("A", "k1", "gone", m_file), "gone");
  EXPECT_EQ(ReadString("A", "k2", "", m_file), "2");
  ASSERT_TRUE(DeleteSection("b", m_file));
  EXPECT_EQ(ReadSectionNames(m_file), std::vector<std::string>{"A"});
}

// The file calls parse what they read as a Document: a text in memory reads
// and edits exactly as the file holding it.
TEST_F(IniTest, ATextInMemoryReadsAndEditsAsItsFile) {
  using namespace std::string_literals;
  const std::string texts[] = {
      "",
      "lead=1\n[GENERAL]\nValid=1\nBackupPath = \"\\Kestrum\\B\"\n\n[PORTS]\r\nCOM2=/dev/ttyUSB0\r\n",
      "[general]\nvalid=0\n[GENERAL]\nValid=1",         // the first spelling counts; no last line break
      "[GENERAL\n; Valid=1\nValid\n=2\nValid=3\r\r\n",  // a header cut short, a comment, a key-less line
      "[A]\nk=v\0w\n[B]x\n"s,                           // a NUL inside a value, text after a header
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    WriteRaw(text);
    Document document(text);
    EXPECT_EQ(document.ReadSectionNames(), ReadSectionNames(m_file));
    for (const std::string& section : ReadSectionNames(m_file))
      EXPECT_EQ(document.ReadSection(section), ReadSection(section, m_file));
    EXPECT_EQ(document.ReadInt("GENERAL", "Valid", -1), ReadInt("GENERAL", "Valid", -1, m_file));
    EXPECT_EQ(document.ReadString("GENERAL", "BackupPath", "d", 4),
              ReadString("GENERAL", "BackupPath", "d", m_file, 4));

    ASSERT_TRUE(WriteString("GENERAL", "Valid", "5", m_file));
    ASSERT_TRUE(DeleteKey("PORTS", "COM2", m_file));
    ASSERT_TRUE(DeleteSection("B", m_file));
    document.WriteString("GENERAL", "Valid", "5");
    document.DeleteKey("PORTS", "COM2");
    document.DeleteSection("B");
    std::ifstream in(m_file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(document.Text(), written);
    EXPECT_EQ(Document(written).ReadInt("general", "valid", -1), 5);
  }
}

TEST_F(IniTest, WritesFailCleanlyWhereTheFolderIsMissing) {
  EXPECT_FALSE(WriteString("A", "k", "v", (m_dir / "no" / "such" / "x.ini").string()));
  EXPECT_EQ(ReadString("A", "k", "d", (m_dir / "no" / "x.ini").string()), "d");
  // Before the settings file is known its path is empty: reads give defaults.
  EXPECT_FALSE(WriteString("A", "k", "v", ""));
  EXPECT_EQ(ReadInt("A", "k", 5, ""), 5);
}

TEST_F(IniTest, ConcurrentWritersLoseNoKey) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i)
        WriteInt("T", "k" + std::to_string(t) + "_" + std::to_string(i), i, m_file);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(ReadSection("T", m_file).size(), 100u);
  // Neither a temporary file nor a lock file is left beside it.
  const std::string name = fs::path(m_file).filename().string();
  for (const auto& e : fs::directory_iterator(fs::path(m_file).parent_path())) {
    const std::string other = e.path().filename().string();
    EXPECT_TRUE(other == name || other.rfind(name, 0) != 0) << other;
  }
}

// Reads come from the parse kept in memory, yet every change of the file by
// someone else is seen at the next read: in place with another size, and
// replaced through a rename with the same size and the same modification
// time (another file all the same).
TEST_F(IniTest, ChangesByOthersAreSeenAtTheNextRead) {
  ASSERT_TRUE(WriteString("A", "k", "one", m_file));
  EXPECT_EQ(ReadString("A", "k", "", m_file), "one");
  WriteRaw("[A]\nk=three\n");
  EXPECT_EQ(ReadString("A", "k", "", m_file), "three") << "rewritten in place, another size";

  const auto time = fs::last_write_time(m_file);
  const std::string other = (m_dir / "other.ini").string();
  std::ofstream(other, std::ios::binary) << "[A]\nk=seven\n";  // the same size as "three"
  fs::last_write_time(other, time);
  fs::rename(other, m_file);
  EXPECT_EQ(ReadString("A", "k", "", m_file), "seven") << "replaced, same size and time";

  fs::remove(m_file);
  EXPECT_EQ(ReadString("A", "k", "gone", m_file), "gone");
  EXPECT_TRUE(ReadSectionNames(m_file).empty());
  ASSERT_TRUE(WriteInt("B", "n", 5, m_file));
  EXPECT_EQ(ReadInt("B", "n", 0, m_file), 5) << "our own write, read back at once";
  EXPECT_EQ(ReadSectionNames(m_file), std::vector<std::string>{"B"});
}

// One line of 10 MB in the settings file: a thousand reads parse it once,
// not a thousand times (which takes far longer than the limit).
TEST_F(IniTest, ALongLineIsParsedOnceForManyReads) {
  WriteRaw("[A]\nk=1\n[Long]\nline=" + std::string(10 * 1024 * 1024, 'x') + "\n");
  const auto start = std::chrono::steady_clock::now();
  int sum = 0;
  for (int i = 0; i < 1000; ++i) sum += ReadInt("A", "k", 0, m_file);
  EXPECT_EQ(sum, 1000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
