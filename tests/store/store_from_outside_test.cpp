// What comes into the store from outside: names of files handed over,
// dropped or imported, cleaned as generated names are; and a store folder
// shared with colleagues: files stored there readable by its group, a
// colleague's file the user cannot read told, a "meta" folder a colleague
// made not used.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/text_table.h"
#include "store/file_store.h"
#include "store/stored_file_meta.h"
#include "store/transfer_wizard.h"
#include "tests/store/store_fixture.h"
#include "tests/support/other_user.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;

// The colleague, and the user when a test runs as a user who is not root;
// both are members of the colleague's group.
constexpr uid_t kColleague = 65534;
constexpr gid_t kGroup = 65534;
constexpr uid_t kUser = 65533;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool As(uid_t uid, const std::function<bool()>& what) { return testsupport::RunAsUser(uid, kGroup, what); }

class StoreFromOutsideTest : public StoreTest {};

// A file handed over, dropped or imported under its own name is stored
// under that name cleaned: no hidden file, no line feed, no control or
// bidirectional character in the store.
TEST_F(StoreFromOutsideTest, OwnNamesAreCleanedAsGeneratedNamesAre) {
  struct Case {
    std::string name;
    std::string stored;
  } cases[] = {
      {".hidden.ddd", "Xhidden.ddd"},
      {"..two.ddd", "XXtwo.ddd"},
      {"line\nfeed.ddd", "lineXfeed.ddd"},
      {"cr\rdel\x7f.ddd", "crXdelX.ddd"},
      {"c1\xC2\x85.ddd", "c1X.ddd"},
      {"utf\xE2\x80\xAERLO.ddd", "utfXRLO.ddd"},
      {"iso\xE2\x81\xA6late\xE2\x81\xA9.ddd", "isoXlateX.ddd"},
      {"plain \xC3\xA9t\xC3\xA9.ddd", "plain \xC3\xA9t\xC3\xA9.ddd"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = m_tmp.MakeFolder("outside" + std::to_string(++n));
    const std::string source = folder + "/" + c.name;
    WriteBytes(source, CardFile({"SMITH" + std::to_string(n)}));
    StoredFileRecord out;
    ASSERT_EQ(m_store.AddFile(source, false, &out, OverwritePolicy::Keep, kQuietAll),
              AddFileOutcome::Imported);
    EXPECT_EQ(out.m_szPath, m_card + "/" + c.stored);
    EXPECT_EQ(ReadBytes(m_card + "/" + c.stored), ReadBytes(source));
  }
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.stored);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(m_card), expected) << "nothing else, nothing hidden";
}

// A name stored before names were cleaned (or by another program) is drawn
// in the Send Files wizard's attachment list as the navigator draws it: a
// line feed or a bidirectional override by its code, one name a line.
TEST_F(StoreFromOutsideTest, TheAttachmentListShowsControlAndBidiCharactersByTheirCode) {
  Card("two\nlines.ddd", CardFile({"ONE"}));
  Card("utf\xE2\x80\xAERLO.ddd", CardFile({"TWO"}));
  ASSERT_TRUE(m_store.RebuildIndex());
  TransferPage3 page(g_SettingsFile);
  page.OnSetActive(m_store, SendSelection{.idToSend = -1, .related = false, .omitSent = false, .files = 2});
  std::vector<std::string> lines;
  std::istringstream in(page.fileBox);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"two<0A>lines.ddd", "utf<202E>RLO.ddd"}));
}

// A configured card folder shared by its group (set-group-ID, 2775): a file
// stored there is readable by a colleague of the group; in the data root's
// own folder it stays the user's alone, and so do the send marks, in the
// "meta" folder the program makes.
TEST_F(StoreFromOutsideTest, FilesStoredInAGroupSharedFolderAreReadableByTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "a colleague's group needs root to be played";
  ::chmod(m_tmp.Path().c_str(), 0755);
  const std::string shared = m_tmp.MakeFolder("shared-cards");
  ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  const std::string source = Source("SMITH.esm", CardFile());

  StoredFileRecord own;
  ASSERT_EQ(m_store.AddFile(source, false, &own, OverwritePolicy::Keep, kQuietAll), AddFileOutcome::Imported);
  EXPECT_EQ(ModeOf(own.m_szPath), 0600u) << "the data root's folder: private";

  SetFiles("DataDirectoryCard", shared);
  CreateStoreFolders();  // as a start does: it keeps the folder's mode
  ASSERT_EQ(ModeOf(shared), 02775u);
  StoredFileRecord stored;
  ASSERT_EQ(m_store.AddFile(source, false, &stored, OverwritePolicy::Keep, kQuietAll),
            AddFileOutcome::Imported);
  ASSERT_EQ(stored.m_szPath, shared + "/SMITH.esm");
  EXPECT_EQ(ModeOf(stored.m_szPath), 0640u);
  ASSERT_TRUE(m_store.RebuildIndex());
  const StoredFileRecord* record = ByName("SMITH.esm");
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(m_store.MarkSent(record->m_nId, true));
  const std::string meta = MetaFilePathOf(stored.m_szPath);
  EXPECT_EQ(ModeOf(shared + "/meta"), 0700u);
  EXPECT_EQ(ModeOf(meta), 0600u);
  struct stat st {};
  ASSERT_EQ(::stat(stored.m_szPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kGroup) << "the folder's group";
  EXPECT_TRUE(As(kColleague, [&] { return !ReadBytes(stored.m_szPath).empty(); }))
      << "the colleague reads it";
}

// In a shared card folder a colleague's file the user may not read is not
// listed, and that is told, once; a "meta" folder the colleague made in
// advance, with a meta file saying a file was sent, is neither believed nor
// written to.
TEST_F(StoreFromOutsideTest, AColleaguesUnreadableFileIsToldAndTheirMetaFolderIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "a colleague needs root to be played";
  // The user is not root here (root reads every file): the store runs in a
  // child process as kUser, in a folder both may write.
  for (const std::string& folder : {m_tmp.Path(), m_tmp / "data"}) ::chmod(folder.c_str(), 0755);
  ::chmod(m_card.c_str(), 01777);
  ::chmod(g_SettingsFile.c_str(), 0644);
  ASSERT_TRUE(As(kUser, [&] {
    WriteBytes(m_card + "/MINE.esm", CardFile({"MINE"}));
    return true;
  }));
  ASSERT_TRUE(As(kColleague, [&] {
    WriteBytes(m_card + "/THEIRS.esm", CardFile({"THEIRS"}));
    if (::chmod((m_card + "/THEIRS.esm").c_str(), 0600) != 0 || !fs::create_directory(m_card + "/meta") ||
        ::chmod((m_card + "/meta").c_str(), 0777) != 0)
      return false;
    std::ofstream(m_card + "/meta/MINE.esm.meta") << "[FILE]\nSent=1\nSendFileAction=1\n";
    return true;
  }));
  ASSERT_TRUE(fs::exists(m_card + "/meta/MINE.esm.meta"));

  const std::string told =
      g_TextTable.FormatText(1996, m_card + "/THEIRS.esm (" + std::strerror(EACCES) + ")");
  EXPECT_TRUE(As(kUser, [&] {
    m_frame.Clear();
    if (!m_store.RebuildIndex() || Names() != std::vector<std::string>{"MINE.esm"}) return false;
    if (m_frame.Messages() != std::vector<std::string>{told}) return false;
    // Told once: the next rebuilds say nothing more of it.
    if (!m_store.RebuildIndex() || m_frame.Messages().size() != 1) return false;
    const StoredFileRecord* mine = ByName("MINE.esm");
    // The colleague's meta file is not read, and the mark is not written there.
    return mine != nullptr && !mine->m_bSent && !m_store.MarkSent(mine->m_nId, true);
  })) << told;
  EXPECT_EQ(FilesIn(m_card + "/meta"), std::vector<std::string>{"MINE.esm.meta"});
  std::ifstream in(m_card + "/meta/MINE.esm.meta");
  const std::string after((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(after, "[FILE]\nSent=1\nSendFileAction=1\n") << "the colleague's file as it was";
}

}  // namespace
