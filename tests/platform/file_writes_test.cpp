// Every file the program writes is made new: what another user left under
// its name (a link to the user's own file, a file of theirs) is never
// written through, and the new file is the user's alone, or its group's to
// read where the folder is shared by its group, whatever the umask.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "support/other_user.h"
#include "support/temp_folder.h"

namespace {

namespace files = platform::files;

constexpr uid_t kOther = testsupport::kOtherUser;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

using testsupport::AsOtherUser;

class FileWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's files need root to be made";
    m_mask = ::umask(0);  // the widest umask: nothing it leaves may reach others
    m_victim = m_tmp.WriteFile("own/precious.ddd", "the user's own file");
    ::chmod((m_tmp / "own").c_str(), 0755);
    ::chmod(m_victim.c_str(), 0644);
  }
  void TearDown() override { ::umask(m_mask); }

  // A folder others may write in, as a shared temporary folder.
  std::string Shared(const std::string& name, mode_t mode) const {
    const std::string folder = m_tmp.MakeFolder(name);
    ::chmod(m_tmp.Path().c_str(), 0755);
    ::chmod(folder.c_str(), mode);
    return folder;
  }

  TempFolder m_tmp;
  mode_t m_mask = 022;
  std::string m_victim;
};

// Under the name the program writes waits another user's link to the user's
// own file, or a file of that user: each way of writing leaves the link's
// target and the other's file as they were, and what it writes is a new
// file of the user's alone.
TEST_F(FileWritesTest, WhatAnotherUserLeftUnderTheNameIsNeverWrittenThrough) {
  struct Way {
    const char* name;
    std::function<bool(const std::string&)> write;
    bool takesOthersFile;  // writes its file in place of the other's file (a rename into place)
  } ways[] = {
      {"OpenForWriting wb",
       [](const std::string& path) {
         std::FILE* f = files::OpenForWriting(path, false);
         return f != nullptr && std::fputs("new", f) >= 0 && std::fclose(f) == 0;
       },
       false},
      {"OpenForWriting ab",
       [](const std::string& path) {
         std::FILE* f = files::OpenForWriting(path, true);
         return f != nullptr && std::fputs("new", f) >= 0 && std::fclose(f) == 0;
       },
       false},
      {"WriteFileAtomically", [](const std::string& path) { return files::WriteFileAtomically(path, "new"); },
       true},
  };
  int n = 0;
  for (const Way& way : ways) {
    for (const mode_t folderMode : {mode_t{0777}, mode_t{01777}}) {
      SCOPED_TRACE(std::string(way.name) + (folderMode == 01777 ? " sticky" : " open"));
      const std::string folder = Shared("shared" + std::to_string(++n), folderMode);
      const std::string link = folder + "/tf_vu_temp.esm";
      const std::string theirs = folder + "/tf_vu_error.aaa";
      ASSERT_TRUE(AsOtherUser([&] {
        std::ofstream(theirs) << "the other user's file";
        return ::symlink(m_victim.c_str(), link.c_str()) == 0 && ::chmod(theirs.c_str(), 0644) == 0;
      }));

      // Through the link: the target stays, the name holds a new file.
      EXPECT_TRUE(way.write(link));
      EXPECT_EQ(Read(m_victim), "the user's own file");
      EXPECT_EQ(ModeOf(m_victim) & 07777, 0644u);
      ASSERT_TRUE(S_ISREG(ModeOf(link))) << "a new file in the link's place";
      EXPECT_EQ(ModeOf(link) & 07777, 0600u);
      EXPECT_EQ(Read(link), "new");

      // Over the other user's file: written only where it takes the name
      // from it by a rename, never into that file.
      EXPECT_EQ(way.write(theirs), way.takesOthersFile);
      if (way.takesOthersFile) {
        EXPECT_EQ(Read(theirs), "new");
        EXPECT_EQ(ModeOf(theirs) & 07777, 0600u);
      } else {
        EXPECT_EQ(Read(theirs), "the other user's file");
      }
    }
  }
}

// The one helper: a name that is taken (a link too) is never opened, and the
// new file's rights come from its folder alone.
TEST_F(FileWritesTest, CreateNewFileMakesOnlyNewFilesWithTheRightsOfTheirFolder) {
  const std::string plain = Shared("plain", 0755);
  const std::string group = Shared("group", 02775);
  const std::string groupNoRead = Shared("group-closed", 02770 & ~S_IRGRP);
  const std::string dangling = plain + "/dangling";
  ASSERT_EQ(::symlink((plain + "/made-through-link").c_str(), dangling.c_str()), 0);
  std::string taken = dangling;
  EXPECT_EQ(files::CreateNewFile(taken), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(std::ifstream(plain + "/made-through-link").good()) << "nothing made through a dangling link";

  struct Case {
    std::string folder;
    bool unique;
    mode_t mode;
  } cases[] = {
      {plain, false, 0600}, {plain, true, 0600},        {group, false, 0640},
      {group, true, 0640},  {groupNoRead, false, 0600}, {m_tmp.Path(), true, 0600},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string path = c.folder + "/file" + std::to_string(++n) + (c.unique ? ".XXXXXX" : "");
    SCOPED_TRACE(path);
    const int fd = files::CreateNewFile(path, c.unique);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);
    EXPECT_EQ(ModeOf(path) & 07777, c.mode);
    EXPECT_EQ(path.find("XXXXXX"), std::string::npos) << "the unique name is told";
    std::string again = path;
    EXPECT_EQ(files::CreateNewFile(again), -1) << "an existing file is never opened";
  }
  // A file made in the group's folder can be read by that group, as the
  // colleagues it is shared with.
  const std::string shared = group + "/report.ddd";
  ASSERT_EQ(::chown(group.c_str(), 0, kOther), 0);
  ASSERT_EQ(::chmod(group.c_str(), 02775), 0);  // chown cleared the set-group-ID bit
  ASSERT_TRUE(files::WriteFileAtomically(shared, "shared"));
  struct stat st {};
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kOther) << "the folder's group, as set-group-ID gives it";
  EXPECT_TRUE(AsOtherUser([&] { return Read(shared) == "shared"; }));
  EXPECT_FALSE(AsOtherUser([&] { return std::ifstream(plain + "/file1").good(); })) << "private elsewhere";
}

}  // namespace
