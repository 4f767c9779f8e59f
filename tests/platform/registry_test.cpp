/*
 * Exercises a registry-like store kept in a text file, where section names are key paths and
 * values carry a "dword:" or "sz:" mark. Each test has a machine.ini in a folder of its own. Most
 * write through Hive, then read back through it or compare the raw file text; hand-written and
 * random files are put in place directly to see what the reader accepts. Reading must leave no
 * trace on disk, so folder listings and time stamps are compared as well.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace platform::registry;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time out of each
    // other's folders.
    m_dir = fs::temp_directory_path() / ("kestrum-registry-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder left by a run that broke off may already be here.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_file = (m_dir / "machine.ini").string();
  }
  void TearDown() override {
    // One test takes the write right off the folder, and without that right its entries could not
    // be removed.
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(m_dir);
  }
  void WriteRaw(const std::string& text) { std::ofstream(m_file, std::ios::binary) << text; }
  std::string ReadRaw() const {
    std::ifstream in(m_file, std::ios::binary);
    std::ostringstream ss;
    // Copies the whole file at once. A missing or empty file gives an empty string.
    ss << in.rdbuf();
    return ss.str();
  }
  // Goes through subfolders too and returns full paths, so comparing two listings shows a stray
  // file at any depth.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(m_dir)) names.insert(e.path().string());
    return names;
  }

  fs::path m_dir;
  std::string m_file;
};

constexpr const char* kRfid = "SYSTEM\\CurrentControlSet\\Control\\CardMan\\RFID";

TEST_F(RegistryTest, StringsAndDwordsStayApartAndMatchWithoutCase) {
  Hive hive(m_file);
  ASSERT_TRUE(hive.WriteDword(kRfid, "StopTrackingTime", 500));
  ASSERT_TRUE(hive.WriteString(kRfid, "Label", "dword:00000001"));  // a string that looks like a number
  ASSERT_TRUE(hive.WriteDword(kRfid, "Big", 0xFFFFFFFFu));

  EXPECT_EQ(hive.ReadDword("system\\currentcontrolset\\control\\cardman\\rfid", "STOPTRACKINGTIME"), 500u);
  EXPECT_EQ(hive.ReadString(kRfid, "StopTrackingTime"), std::nullopt) << "a DWORD is no string";
  EXPECT_EQ(hive.ReadString(kRfid, "label"), "dword:00000001");
  EXPECT_EQ(hive.ReadDword(kRfid, "Label"), std::nullopt) << "a string is no DWORD";
  EXPECT_EQ(hive.ReadDword(kRfid, "Big"), 0xFFFFFFFFu) << "the largest DWORD is a value, not 'missing'";
  EXPECT_EQ(hive.ReadDword(kRfid, "Other"), std::nullopt);
  EXPECT_EQ(hive.ReadDword("SYSTEM\\Other", "StopTrackingTime"), std::nullopt);

  // Stray backslashes name the same key, and a rewrite under another
  // spelling updates the one value in place.
  ASSERT_TRUE(
      hive.WriteDword("\\system\\CurrentControlSet\\\\Control\\CardMan\\RFID\\", "stoptrackingtime", 7));
  EXPECT_EQ(hive.ReadDword(kRfid, "StopTrackingTime"), 7u);
  // The second write to StopTrackingTime replaced 500 by 7 but kept the first spelling and the
  // place in the file. Numbers are stored as eight lower-case hex digits, and the "sz:" before
  // Label is what keeps its text from being read as a number.
  EXPECT_EQ(ReadRaw(),
            "[SYSTEM\\CurrentControlSet\\Control\\CardMan\\RFID]\n"
            "StopTrackingTime=dword:00000007\n"
            "Label=sz:dword:00000001\n"
            "Big=dword:ffffffff\n");
}

// 1f4 in hex is 256 + 240 + 4 = 500, and 100000000 is one past the largest DWORD. A text marked
// "dword:" that does not parse gives no value at all and does not fall back to a string, while a
// text without a mark counts as a string.
TEST_F(RegistryTest, StoredTextsDecode) {
  struct Case {
    const char* stored;
    std::optional<Value> expected;
    const char* why;
  } cases[] = {
      {"dword:000001f4", Value{ValueType::Dword, {}, 500}, "as written"},
      {"DWORD:1F4", Value{ValueType::Dword, {}, 500}, "mark and digits in any case, fewer digits"},
      {"dword:ffffffff", Value{ValueType::Dword, {}, 0xFFFFFFFFu}, "largest"},
      {"dword:100000000", std::nullopt, "nine digits do not fit"},
      {"dword:", std::nullopt, "no digits"},
      {"dword:12g", std::nullopt, "not hex"},
      {"dword:-1", std::nullopt, "no sign"},
      {"sz:C:\\Program Files\\X", Value{ValueType::String, "C:\\Program Files\\X", 0}, "backslashes kept"},
      {"sz:", Value{ValueType::String, "", 0}, "empty string"},
      {"/opt/other", Value{ValueType::String, "/opt/other", 0}, "hand-written, no mark"},
      {"", Value{ValueType::String, "", 0}, "empty, no mark"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeValue(c.stored), c.expected) << c.why << ": " << c.stored;
}

TEST_F(RegistryTest, NamesAndPathsTheFileCannotHoldAreRefused) {
  Hive hive(m_file);
  ASSERT_TRUE(hive.WriteDword(kRfid, "Kept", 1));
  // Taken after one good write, so the refused writes can be shown to leave the file unchanged to
  // the byte.
  const std::string before = ReadRaw();
  // Each row would not survive being written and read back. An equals sign ends the name early, a
  // leading bracket or semicolon turns the line into a section or a comment, blanks at the edges
  // are trimmed, and a closing bracket ends the section name. A path made only of backslashes has
  // no parts, just like an empty one.
  struct Case {
    const char* key;
    const char* name;
  } cases[] = {
      {kRfid, ""},        {kRfid, "a=b"},         {kRfid, "[Section"}, {kRfid, ";comment"},
      {kRfid, " padded"}, {kRfid, "line\nbreak"}, {"", "Name"},        {"\\\\", "Name"},
      {"A]B", "Name"},    {"A\\ B \\C", "Name"},  {"A\nB", "Name"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(hive.WriteDword(c.key, c.name, 1)) << c.key << " / " << c.name;
    EXPECT_FALSE(hive.WriteString(c.key, c.name, "x")) << c.key << " / " << c.name;
    EXPECT_EQ(hive.ReadValue(c.key, c.name), std::nullopt);
  }
  EXPECT_EQ(ReadRaw(), before);
  // A line break inside a string cannot start a new key.
  ASSERT_TRUE(hive.WriteString(kRfid, "Text", "one\n[Evil]\nKept=dword:2"));
  // Line breaks are stored as blanks, so the write succeeds but the text does not come back
  // exactly as given.
  EXPECT_EQ(hive.ReadString(kRfid, "Text"), "one [Evil] Kept=dword:2");
  EXPECT_EQ(hive.ReadDword(kRfid, "Kept"), 1u);
  EXPECT_FALSE(hive.KeyExists("Evil"));
}

TEST_F(RegistryTest, ReadingCreatesNothingAndNeedsNoWriteRights) {
  // A hive whose folder does not exist: reads find nothing and make nothing.
  Hive absent((m_dir / "etc" / "zorvane" / "machine.ini").string());
  EXPECT_EQ(absent.ReadDword(kRfid, "StopTrackingTime"), std::nullopt);
  EXPECT_FALSE(absent.KeyExists(kRfid));
  EXPECT_TRUE(absent.SubKeys("").empty());
  EXPECT_TRUE(absent.DeleteValue(kRfid, "StopTrackingTime")) << "nothing to delete is no failure";
  EXPECT_FALSE(fs::exists(m_dir / "etc"));

  ASSERT_TRUE(Hive(m_file).WriteDword(kRfid, "StopTrackingTime", 250));
  // The listing and the time stamp are taken before the child reads and compared once it has
  // ended.
  const auto listing = Listing();
  const auto stamp = fs::last_write_time(m_file);

  // Read as a user who may not write the folder or the file.
  fs::permissions(m_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Read and execute stay, so the file can still be found and opened. Only the write right goes,
  // which making a lock or temp file in the folder would need.
  fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The reading is done in a child because giving up root cannot be undone, and teardown still
  // needs the parent's rights. The child leaves through _exit, which skips the test framework's
  // exit handlers, and answers by status: 0 for success, 1 for a wrong result, 3 if the rights
  // could not be dropped.
  const pid_t child = ::fork();
  // The group is changed before the user, since the process may no longer change its group once it
  // has stopped being root.
  if (child == 0) {
    // As root, drop to nobody so that the rights really are missing.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    Hive hive(m_file);
    // The checks are gathered in one bool because a failed EXPECT in the child would not count in
    // the parent. Deleting a missing value has nothing to write and succeeds, while a real write
    // must fail.
    const bool ok = hive.ReadDword(kRfid, "StopTrackingTime") == 250u && hive.KeyExists(kRfid) &&
                    hive.DeleteValue(kRfid, "Missing") && !hive.WriteDword(kRfid, "Other", 1);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status below has a meaning only if the child ended normally and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Listing(), listing) << "no lock or temp file left behind";
  EXPECT_EQ(fs::last_write_time(m_file), stamp);
}

TEST_F(RegistryTest, DeleteKeepsTheKeyAndWritesMakeTheFolder) {
  Hive hive((m_dir / "etc" / "zorvane" / "machine.ini").string());
  ASSERT_TRUE(hive.WriteDword(kRfid, "StopTrackingTime", 9));
  ASSERT_TRUE(hive.WriteDword(kRfid, "Other", 1));
  EXPECT_TRUE(hive.DeleteValue(kRfid, "stoptrackingtime"));
  EXPECT_EQ(hive.ReadDword(kRfid, "StopTrackingTime"), std::nullopt);
  EXPECT_EQ(hive.ReadDword(kRfid, "Other"), 1u);
  EXPECT_TRUE(hive.DeleteValue(kRfid, "Other"));
  EXPECT_TRUE(hive.KeyExists(kRfid)) << "deleting a value leaves its key";

  // A folder that cannot be made: the write fails and says so.
  std::ofstream(m_dir / "plain") << "x";
  // "plain" is a regular file, so no folder can be made in its place. Unlike missing rights, this
  // stops root too.
  Hive blocked((m_dir / "plain" / "machine.ini").string());
  EXPECT_FALSE(blocked.WriteDword(kRfid, "StopTrackingTime", 1));
}

TEST_F(RegistryTest, SubKeysOfAHandWrittenHive) {
  // Another program's uninstall entries, as a hive file written by hand.
  WriteRaw(
      "; uninstall entries\r\n"
      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\First]\r\n"
      "DisplayName = First Program\r\n"
      "InstallLocation=sz:/opt/first\r\n"
      "[software\\microsoft\\windows\\currentversion\\uninstall\\Second\\Nested]\n"
      "X=dword:1\n"
      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\first\\]\n"
      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall]\n"
      "[Bad]Key\n"
      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UninstallNot\\Third]\n");
  Hive hive(m_file);
  const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  // First appears once although two sections spell it differently, one with a trailing backslash.
  // Second has no section of its own and is known only from Second\Nested. UninstallNot is left
  // out because path parts are compared whole, not as the start of a text.
  EXPECT_EQ(hive.SubKeys(uninstall), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(hive.SubKeys(uninstall + "\\Second"), std::vector<std::string>{"Nested"});
  EXPECT_TRUE(hive.SubKeys(uninstall + "\\First").empty());
  // The spelling met first is the one returned. Bad comes from the line "[Bad]Key", where the text
  // after the bracket is ignored.
  EXPECT_EQ(hive.SubKeys(""), (std::vector<std::string>{"SOFTWARE", "Bad"})) << "each top-level key once";
  // No section has this name; a key also exists when a longer path runs through it.
  EXPECT_TRUE(hive.KeyExists("SOFTWARE\\Microsoft"));
  EXPECT_TRUE(hive.KeyExists(uninstall + "\\Second"));
  EXPECT_FALSE(hive.KeyExists(uninstall + "\\Sec"));
  // The blanks around the equals sign and the carriage return at the end of the line are not part
  // of the value.
  EXPECT_EQ(hive.ReadString(uninstall + "\\First", "DisplayName"), "First Program");
  EXPECT_EQ(hive.ReadString(uninstall + "\\First", "InstallLocation"), "/opt/first");
  EXPECT_EQ(hive.ReadDword(uninstall + "\\SECOND\\nested", "x"), 1u);
}

TEST_F(RegistryTest, AnyBytesReadWithoutHarm) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  const char alphabet[] = "[]\\=;\r\n \tdwordsz:0aF\x01\xff";
  for (int round = 0; round < 300; ++round) {
    std::string text(rng() % 200, '\0');
    // Odd rounds use arbitrary bytes. Even rounds draw from characters that mean something in the
    // format and so get further into the parser; the -1 leaves out the closing zero of the array.
    for (char& c : text) c = (round % 2) ? static_cast<char>(rng()) : alphabet[rng() % (sizeof alphabet - 1)];
    WriteRaw(text);
    Hive hive(m_file);
    (void)hive.ReadValue("a\\b", "d");
    (void)hive.ReadDword("]", "=");
    (void)hive.KeyExists("a");
    for (const auto& k : hive.SubKeys("")) (void)hive.SubKeys(k);
  }
  // No results are compared: the test passes if each call returns without a crash or an exception.
  SUCCEED();
}

}  // namespace
