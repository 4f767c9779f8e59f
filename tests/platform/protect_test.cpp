/*
 * Checks that a secret turned into settings text opens again with the same key file and with
 * nothing else. Each test has a key path in its own folder; Protect makes the key there on first
 * use, while Unprotect only reads it. Both answer a failure with an empty optional, so the caller
 * cannot tell a damaged text from a wrong key. The later tests cover what may stand at the key
 * path and several threads needing the key at once.
 */
#include "platform/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace platform::protect;

namespace {

class ProtectTest : public ::testing::Test {
 protected:
  TempFolder m_tmp;
  std::string m_key = m_tmp / "machine.key";
};

TEST_F(ProtectTest, RoundTripsAndMakesAPrivateKeyOnFirstUse) {
  EXPECT_FALSE(fs::exists(m_key));
  EXPECT_EQ(Unprotect(std::string(kMark) + "AAAA", m_key), std::nullopt)
      << "no key: nothing opens, none is made";
  EXPECT_FALSE(fs::exists(m_key));
  // The third text has a zero byte inside, so its length of 4 is given; without it the string
  // would end after two bytes.
  for (const std::string& clear :
       {std::string("s3cret:pa55"), std::string(), std::string("\xC3\xA4\0x", 4), std::string(5000, 'p')}) {
    const auto text = Protect(clear, m_key);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(IsProtected(*text));
    // Searching for an empty string matches at position 0, so the empty secret is replaced by a
    // byte that cannot occur in the text.
    EXPECT_EQ(text->find(clear.empty() ? "\x01" : clear), std::string::npos) << "no clear text in it";
    // The count of 3 makes the zero byte part of the search set, which would otherwise end before
    // it.
    EXPECT_EQ(text->find_first_of("\r\n\0", 0, 3), std::string::npos) << "one line of settings text";
    EXPECT_EQ(Unprotect(*text, m_key), clear);
  }
  struct stat st {};
  ASSERT_EQ(::stat(m_key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_NE(Protect("same", m_key), Protect("same", m_key)) << "a fresh nonce each time";
}

TEST_F(ProtectTest, ChangedTextOrAnotherKeyOpensNothing) {
  const std::string text = *Protect("password", m_key);
  std::string changed = text;
  // Swaps one Base64 letter for another, so the text still decodes and must be refused for its
  // content. The choice between A and B makes sure that the character really changes.
  changed[changed.size() / 2] = changed[changed.size() / 2] == 'A' ? 'B' : 'A';
  const std::string otherKey = m_tmp / "other.key";
  // Makes the second key file. Without it the last Unprotect would fail for want of a key, not
  // because the key is wrong.
  ASSERT_TRUE(Protect("x", otherKey).has_value());
  struct Case {
    const char* comment;
    std::string text;
  } cases[] = {
      {"one character changed", changed},
      {"cut short", text.substr(0, text.size() - 4)},
      {"only the mark", kMark},
      {"not Base64", std::string(kMark) + "!!!!"},
      {"too short for nonce and tag", std::string(kMark) + "AAAA"},
      {"no mark: a clear value", "password"},
      {"the mark in another letter case", "{PROTECTED}" + text.substr(11)},
  };
  for (const Case& c : cases) EXPECT_EQ(Unprotect(c.text, m_key), std::nullopt) << c.comment;
  EXPECT_EQ(Unprotect(text, otherKey), std::nullopt) << "another machine's key";
  EXPECT_FALSE(IsProtected("password"));
}

TEST_F(ProtectTest, KeyFileMustBeAPlainKey) {
  // A link where the key should be is never followed, nor replaced.
  const std::string target = m_tmp / "elsewhere";
  // The target has the size of a real key, so the refusal below is due to the link and not to the
  // content.
  std::ofstream(target) << std::string(32, 'k');
  fs::create_symlink(target, m_key);
  EXPECT_EQ(Protect("x", m_key), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(m_key));
  fs::remove(m_key);
  std::ofstream(m_key) << "short";
  EXPECT_EQ(Protect("x", m_key), std::nullopt) << "a file of the wrong size is left alone";
  fs::remove(m_key);
  std::ofstream(m_key) << std::string(32, 'k');
  ::chmod(m_key.c_str(), 0644);
  // A key with the right size but wide rights is still used, and its rights are corrected on the
  // way.
  EXPECT_TRUE(Protect("x", m_key).has_value());
  struct stat st {};
  ::stat(m_key.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "narrowed to its owner";
  // Protect makes a missing key but not the folders above it.
  EXPECT_FALSE(Protect("x", m_tmp / "missing/folder/key").has_value());
}

TEST_F(ProtectTest, ThreadsMakingTheKeyAtOnceShareOne) {
  // Sized before the threads start, so each one writes its own element without a lock and nothing
  // is moved in memory.
  std::vector<std::string> texts(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < texts.size(); ++i)
    threads.emplace_back([&, i] { texts[i] = Protect("p" + std::to_string(i), m_key).value_or(""); });
  for (auto& t : threads) t.join();
  // Had two threads each used a key of their own, only the texts made with the key left on disk
  // would open.
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(Unprotect(texts[i], m_key), "p" + std::to_string(i));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(m_tmp.Path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"machine.key"})) << "no temporary files left";
}

}  // namespace
