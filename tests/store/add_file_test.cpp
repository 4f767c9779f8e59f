/*
 * Puts files into the store through the single-file call, the two import commands and the copy
 * functions beneath them, and compares results, messages and folder contents with what is
 * expected. The store tests share a fixture whose main frame answers from a script and records the
 * boxes, so answers are set before a call and Clear separates one case from the next. The
 * StoreCopy tests need no store and work in a temporary folder. One rule comes back in many of the
 * tests: a file already there is replaced only on Replace or a Yes, and no temporary file stays
 * behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "core/text_table.h"
#include "store/file_store.h"
#include "store/store_copy.h"
#include "store/store_refresh_signal.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;

using A = MessageAnswer;
using O = AddFileOutcome;
using P = OverwritePolicy;

// What is already in the card folder under the source's name.
enum class Target { None, Different, Identical, ReadOnlyDifferent, NoFolder };

// One row is one call of AddFile: the source, what stands in its way and the scripted answers
// first, then the results to expect. A row without answers is one where no question may come up.
struct Case {
  const char* comment;
  bool readable;  // the source can be read
  Target target;
  P policy;
  // At 1 an unreadable source stops without a question; at 1 and 2 other copy errors stay silent.
  // The question about a taken name (184) and the report of a failed replace (842) come at level 1
  // too.
  int quiet;
  std::vector<A> answers;
  O outcome;
  // False goes together with Imported when the store holds the same bytes already: nothing is
  // written, yet the file counts as imported.
  bool copied;
  std::vector<int> texts;  // numbers of the texts the boxes showed, in order
  bool targetHoldsSource;  // afterwards the stored file holds the source's bytes
};

class AddFileTest : public StoreTest {};

// An example of the longest path: in "replace fails after Yes" the name is taken, so text 184
// asks; Yes starts the replace, the read-only folder defeats it, text 842 says so, and the outcome
// is Stopped with copied false.
TEST_F(AddFileTest, OutcomeByPolicyAndQuietLevel) {
  const Case cases[] = {
      // An unreadable source: the question unless quiet level 1.
      {"unreadable, quiet 0, Yes: skip it",
       false,
       Target::None,
       P::Ask,
       0,
       {A::Yes},
       O::Skipped,
       false,
       {183},
       false},
      {"unreadable, quiet 0, No: stop",
       false,
       Target::None,
       P::Ask,
       0,
       {A::No},
       O::Stopped,
       false,
       {183},
       false},
      {"unreadable, quiet 1: stop without asking",
       false,
       Target::None,
       P::Replace,
       1,
       {},
       O::Stopped,
       false,
       {},
       false},
      {"unreadable, quiet 2 still asks",
       false,
       Target::None,
       P::Keep,
       2,
       {A::Yes},
       O::Skipped,
       false,
       {183},
       false},
      // A new name.
      {"new file, ask", true, Target::None, P::Ask, 0, {}, O::Imported, true, {}, true},
      {"new file, keep, quiet 1", true, Target::None, P::Keep, 1, {}, O::Imported, true, {}, true},
      // The name is taken by another file.
      {"taken, replace", true, Target::Different, P::Replace, 0, {}, O::Imported, true, {}, true},
      {"taken, ask, Yes", true, Target::Different, P::Ask, 1, {A::Yes}, O::Imported, true, {184}, true},
      {"taken, ask, No: not imported",
       true,
       Target::Different,
       P::Ask,
       0,
       {A::No},
       O::Skipped,
       false,
       {184},
       false},
      {"taken, ask, Cancel",
       true,
       Target::Different,
       P::Ask,
       2,
       {A::Cancel},
       O::Stopped,
       false,
       {184},
       false},
      // The name holds the same bytes already.
      {"same file, keep: imported", true, Target::Identical, P::Keep, 0, {}, O::Imported, false, {}, true},
      {"same file, ask, No: imported",
       true,
       Target::Identical,
       P::Ask,
       0,
       {A::No},
       O::Imported,
       false,
       {184},
       true},
      // A replace that fails always says so.
      {"replace fails, quiet 1",
       true,
       Target::ReadOnlyDifferent,
       P::Replace,
       1,
       {},
       O::Stopped,
       false,
       {842},
       false},
      {"replace fails after Yes",
       true,
       Target::ReadOnlyDifferent,
       P::Ask,
       0,
       {A::Yes},
       O::Stopped,
       false,
       {184, 842},
       false},
      // Other copy errors are told at quiet level 0 only.
      {"no card folder, quiet 0", true, Target::NoFolder, P::Ask, 0, {}, O::Stopped, false, {842}, false},
      {"no card folder, quiet 1", true, Target::NoFolder, P::Ask, 1, {}, O::Stopped, false, {}, false},
      {"no card folder, quiet 2", true, Target::NoFolder, P::Ask, 2, {}, O::Stopped, false, {}, false},
  };
  const Bytes mine = CardFile();
  CardSpec otherSpec;
  otherSpec.surname = "OTHER";
  const Bytes other = CardFile(otherSpec);
  const std::string source = Source("in.esm", mine);
  const std::string target = m_card + "/in.esm";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    fs::remove_all(m_card);
    fs::create_directories(m_card);
    bool readOnly = false;
    switch (c.target) {
      case Target::None:
        break;
      case Target::Different:
        WriteBytes(target, other);
        break;
      case Target::Identical:
        WriteBytes(target, mine);
        break;
      case Target::ReadOnlyDifferent:
        WriteBytes(target, other);
        // The folder is locked, not the file: creating or renaming an entry needs write permission
        // on the folder. The result tells whether the lock took hold.
        readOnly = MakeReadOnly(m_card);
        break;
      case Target::NoFolder:
        fs::remove_all(m_card);
        break;
    }
    if (c.target == Target::ReadOnlyDifferent && !readOnly) continue;  // no read-only folders here
    m_frame.Clear();
    for (A a : c.answers) m_frame.ScriptAnswers({a});

    // Starts as the opposite of what is expected, so a call that left it unset would fail the
    // comparison below.
    bool copied = !c.copied;
    StoredFileRecord out;
    // The added ".missing" names a file that does not exist, which makes the source unreadable.
    // The false asks for a copy under the source's own name; true would generate one from the
    // template.
    const O outcome =
        m_store.AddFile(c.readable ? source : source + ".missing", false, &out, c.policy, c.quiet, &copied);
    // Comes before the checks and the next round, which has to empty this folder and could not
    // while it is locked.
    if (readOnly) MakeWritable(m_card);

    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(copied, c.copied);
    std::vector<std::string> expected;
    // Text 183 names the source, 184 and 842 the target. Whole lists are compared, so a box too
    // many or in the wrong order fails as well.
    for (int n : c.texts)
      expected.push_back(
          g_TextTable.FormatText(n, n == 183 ? (c.readable ? source : source + ".missing") : target));
    EXPECT_EQ(m_frame.Messages(), expected);
    for (const auto& call : m_frame.CallsOf("ShowMessage")) EXPECT_FALSE(call.owned) << "no owner window";
    if (c.targetHoldsSource) {
      EXPECT_EQ(ReadBytes(target), mine);
    } else if (c.target == Target::Different) {
      EXPECT_EQ(ReadBytes(target), other) << "kept";
    }
    if (outcome == O::Imported) {
      // Holds for the same-file rows too, where nothing was written: the record has to describe
      // the stored file either way.
      EXPECT_EQ(out.m_szPath, target);
      EXPECT_EQ(out.m_szIdentity1, "JOHN SMITH");
    }
    if (c.target == Target::NoFolder) {
      EXPECT_FALSE(fs::exists(m_card)) << "a copy creates no folder";
    } else {
      for (const std::string& name : FilesIn(m_card)) EXPECT_FALSE(IsStoreTempFileName(name)) << name;
    }
  }
}

TEST_F(AddFileTest, KindChoosesTheFolder) {
  EXPECT_EQ(m_store.AddFile(Source("unit.ddd", VuFile()), false, nullptr, P::Ask, 0), O::Imported);
  EXPECT_EQ(m_store.AddFile(Source("junk.bin", Bytes(1500, 7)), false, nullptr, P::Ask, 0), O::Imported);
  EXPECT_EQ(FilesIn(m_vu), std::vector<std::string>{"unit.ddd"});
  EXPECT_EQ(FilesIn(m_card), std::vector<std::string>{"junk.bin"})
      << "unrecognised files go to the card folder";
}

// A pipe or a device is never read (a pipe no one writes to would hold the
// caller for good, a device would fill the memory): it is told, naming the
// path, and skipped, or at quiet level 1 skipped with a line on stderr.
TEST_F(AddFileTest, APipeOrADeviceIsToldAndSkippedWithoutReadingIt) {
  const std::string folder = m_tmp.MakeFolder("source");
  const std::string fifo = folder + "/fifo.ddd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = folder + "/zero.ddd";
  // A link with an ordinary name: only following it shows that a device lies behind.
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  for (const std::string& path : {fifo, zero}) {
    for (const int quiet : {kQuietNone, kQuietAll}) {
      m_frame.Clear();
      // Runs on a thread of its own, so that a call that blocks on the pipe is noticed after 5
      // seconds.
      auto added = std::async(std::launch::async,
                              [&] { return m_store.AddFile(path, false, nullptr, P::Ask, quiet); });
      ASSERT_EQ(added.wait_for(std::chrono::seconds(5)), std::future_status::ready) << path << " blocked";
      EXPECT_EQ(added.get(), O::Skipped) << path;
      const std::vector<std::string> told = {g_TextTable.FormatText(1168, path)};
      EXPECT_EQ(m_frame.Messages(), quiet == kQuietNone ? told : std::vector<std::string>{}) << path;
      EXPECT_NE(told[0].find("not a regular file"), std::string::npos);
    }
  }
  EXPECT_EQ(FilesIn(m_card), std::vector<std::string>{});
  EXPECT_TRUE(CanTakeIn(m_tmp.WriteFile("a.ddd", "x"), kQuietNone));
  EXPECT_FALSE(CanTakeIn(fifo, kQuietAll));
}

TEST_F(AddFileTest, TimesOfTheCopy) {
  const std::string source = Source("old.esm", CardFile());
  const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  const auto before = std::time(nullptr);
  ASSERT_EQ(m_store.AddFile(source, false, nullptr, P::Ask, 0), O::Imported);
  StoredFileRecord out;
  // The second import of the same card, now under a generated name, makes a second file. Its name
  // is not known beforehand and is taken from out.
  ASSERT_EQ(m_store.AddFile(source, true, &out, P::Ask, 0), O::Imported);
  struct stat own {
  }, generated{};
  ASSERT_EQ(::stat((m_card + "/old.esm").c_str(), &own), 0);
  ASSERT_EQ(::stat(out.m_szPath.c_str(), &generated), 0);
  EXPECT_EQ(own.st_mtim.tv_sec, 1600000000) << "a copy under its own name keeps the source's times";
  // At least, not greater: both are whole seconds, and the copy can fall into the same second as
  // before.
  EXPECT_GE(generated.st_mtim.tv_sec, before) << "a copy under a generated name is new";
}

TEST_F(AddFileTest, SameVehicleUnitDownloadIsNotCopiedAgain) {
  Vu("stored.ddd", VuFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  bool copied = true;
  StoredFileRecord out;
  EXPECT_EQ(m_store.AddFile(Source("again.ddd", VuFile()), false, &out, P::Ask, 0, &copied), O::Imported);
  EXPECT_FALSE(copied);
  EXPECT_EQ(out.m_szPath, m_vu + "/stored.ddd") << "the stored record is taken over";
  EXPECT_EQ(FilesIn(m_vu), std::vector<std::string>{"stored.ddd"});

  // Same unit and download time, other bytes: a file of its own, not lost.
  VuSpec longer;
  // Another size changes the bytes while unit and download time stay equal, so those two alone may
  // not make a file a duplicate.
  longer.size = 1600;
  EXPECT_EQ(m_store.AddFile(Source("longer.ddd", VuFile(longer)), false, &out, P::Ask, 0, &copied),
            O::Imported);
  EXPECT_TRUE(copied);
  EXPECT_EQ(FilesIn(m_vu), (std::vector<std::string>{"longer.ddd", "stored.ddd"}));
}

class TemplateNameTest : public AddFileTest {
 protected:
  // The text table is global, so the language loaded by a test here must not remain for the tests
  // that follow.
  void TearDown() override { g_TextTable.Free(); }
  // A language whose vehicle-unit template has no time in it, so two files
  // always meet on one name, as two downloads within one second do.
  void TimelessTemplate() {
    // Text 375 is the template: with "R.ddd" the test vehicle's files come out as AB-123.ddd. The
    // setting is written next, ahead of Init, which is given the settings file.
    m_tmp.WriteFile("Kestrum_DE.lng", "@code \"DE\"\n@version \"5\"\n375 \"R.ddd\"\n");
    platform::ini::WriteString("LANGUAGE", "LanguageDLL", "Kestrum_DE.lng", g_SettingsFile);
    g_TextTable.Init(m_tmp.Path(), "Kestrum_", g_SettingsFile, false);
  }
};

TEST_F(TemplateNameTest, OneNameTwiceNeverReplaces) {
  TimelessTemplate();
  VuSpec a, b;
  // A minute later makes it a different download, so it is not passed over as already stored,
  // while the timeless template still gives it the same name.
  b.currentTime += 60;  // another download of the same vehicle
  const Bytes first = VuFile(a), second = VuFile(b);
  StoredFileRecord out;
  bool copied = false;
  ASSERT_EQ(m_store.AddFile(Source("1.ddd", first), true, &out, P::Replace, 0, &copied), O::Imported);
  EXPECT_EQ(out.m_szPath, m_vu + "/AB-123.ddd");
  ASSERT_EQ(m_store.AddFile(Source("2.ddd", second), true, &out, P::Replace, 0, &copied), O::Imported);
  EXPECT_TRUE(copied);
  EXPECT_EQ(out.m_szPath, m_vu + "/AB-123_2.ddd") << "the next free name";
  EXPECT_EQ(out.m_szFileName, "AB-123_2.ddd");
  EXPECT_EQ(ReadBytes(m_vu + "/AB-123.ddd"), first) << "the first download is kept";
  EXPECT_EQ(ReadBytes(m_vu + "/AB-123_2.ddd"), second);
  EXPECT_TRUE(m_frame.Messages().empty()) << "no question: nothing is replaced";

  // The same file again is there already.
  ASSERT_EQ(m_store.AddFile(Source("1.ddd", first), true, &out, P::Ask, 0, &copied), O::Imported);
  // The third import neither replaces the file nor makes an AB-123_3.ddd.
  EXPECT_FALSE(copied);
  EXPECT_EQ(FilesIn(m_vu), (std::vector<std::string>{"AB-123.ddd", "AB-123_2.ddd"}));
}

TEST(StoreCopy, NumberedNames) {
  EXPECT_EQ(NumberedFileName("/a/b/name.ddd", 2), "/a/b/name_2.ddd");
  EXPECT_EQ(NumberedFileName("/a/b.c/name", 3), "/a/b.c/name_3") << "a dot in the folder is no extension";
  // The leading dot is part of the name, not the start of an extension, so the number goes to the
  // end.
  EXPECT_EQ(NumberedFileName("/a/.hidden", 2), "/a/.hidden_2");
}

TEST(StoreCopy, WritesAtomicallyAndNeverReplacesUnasked) {
  TempFolder tmp;
  const std::string target = tmp / "f.bin";
  const Bytes one = {1, 2, 3}, two = {4, 5};
  StoreCopyOptions keep;
  EXPECT_EQ(WriteIntoStore(one, target, keep), StoreCopyResult::Copied);
  EXPECT_EQ(WriteIntoStore(two, target, keep), StoreCopyResult::Exists);
  EXPECT_EQ(ReadBytes(target), one);
  StoreCopyOptions replace{StoreCopyMode::Replace, false};
  EXPECT_EQ(WriteIntoStore(two, target, replace), StoreCopyResult::Copied);
  EXPECT_EQ(ReadBytes(target), two);
  std::string written;
  StoreCopyOptions free{StoreCopyMode::FreeName, false};
  // f.bin is taken, so the number 2 is used; written returns the path really used, which the
  // caller cannot know beforehand.
  EXPECT_EQ(WriteIntoStore(one, target, free, &written), StoreCopyResult::Copied);
  EXPECT_EQ(written, tmp / "f_2.bin");
  EXPECT_EQ(FilesIn(tmp.Path()), (std::vector<std::string>{"f.bin", "f_2.bin"})) << "no temporary file left";
  EXPECT_EQ(WriteIntoStore(one, tmp / "missing/f.bin", keep), StoreCopyResult::Failed);
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  EXPECT_TRUE(FilesAreIdentical(target, target));
  EXPECT_FALSE(FilesAreIdentical(target, written));
  EXPECT_FALSE(FilesAreIdentical(target, tmp / "none"));
}

// /proc/self/mem can be opened, but its first bytes belong to address 0, which is not mapped, so
// the failure comes at the read and not at the open.
TEST(StoreCopy, ASourceThatCannotBeReadIsToldApartFromATargetThatCannotBeWritten) {
  TempFolder tmp;
  const std::string source = tmp.WriteFile("in.bin", "abc");
  struct Case {
    const char* comment;
    std::string source, target;
    StoreCopyResult result;
  } cases[] = {
      {"a source that is gone", tmp / "gone.bin", tmp / "a.bin", StoreCopyResult::Unreadable},
      {"a folder as the source", tmp.Path(), tmp / "b.bin", StoreCopyResult::Unreadable},
      // A plain file whose first read fails (EIO): a failing medium.
      {"a read that fails", "/proc/self/mem", tmp / "c.bin", StoreCopyResult::Unreadable},
      {"a target folder that is missing", source, tmp / "missing/d.bin", StoreCopyResult::Failed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopyIntoStore(c.source, c.target, {}), c.result) << c.comment;
    EXPECT_FALSE(fs::exists(c.target)) << c.comment;
  }
  EXPECT_EQ(FilesIn(tmp.Path()), (std::vector<std::string>{"in.bin"})) << "no temporary file left";
}

// A file that appears under the target's name while the copy is written is
// never replaced: the last step of the copy finds it there. The kernel holds
// the copy's reads of its source (a fanotify permission mark, as root) while
// the other file is made.
TEST(StoreCopy, AFileThatAppearsWhileTheCopyIsWrittenIsNeverReplaced) {
  TempFolder tmp;
  const std::string source = tmp.WriteFile("in.bin", "the copy's bytes");
  struct Case {
    StoreCopyMode mode;
    StoreCopyResult result;
    std::string written;  // the copy's name, when it is written
  } cases[] = {
      {StoreCopyMode::NoReplace, StoreCopyResult::Exists, ""},
      {StoreCopyMode::FreeName, StoreCopyResult::Copied, "f1_2.bin"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(n++) + ".bin";
    const std::string target = tmp / name;
    // FAN_CLASS_CONTENT is a class that may receive permission events; it needs a privileged
    // process, and without one the test is skipped.
    const int fan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fan < 0) GTEST_SKIP() << "fanotify cannot be used here: " << std::strerror(errno);
    // Only the source is marked, so writing the target raises no event. From here on a read of the
    // source waits for an answer, which the thread below has to give.
    if (::fanotify_mark(fan, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, source.c_str()) != 0) {
      ::close(fan);
      GTEST_SKIP() << "no fanotify permission events here: " << std::strerror(errno);
    }
    // done is read by the thread while this one sets it and must be atomic. made is written by the
    // thread and read here only after join, so a plain bool will do.
    std::atomic<bool> done{false};
    bool made = false;
    std::thread other([&] {
      while (!done) {
        // The wait is 50 ms at a time, so that done is looked at again; a plain read would block
        // for good once the copy is finished.
        pollfd p{fan, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        alignas(fanotify_event_metadata) char buf[4096];
        ssize_t got = ::read(fan, buf, sizeof buf);
        for (auto* e = reinterpret_cast<fanotify_event_metadata*>(buf); got > 0 && FAN_EVENT_OK(e, got);
             e = FAN_EVENT_NEXT(e, got)) {
          // Made before the answer below lets the read go on, so the file is there before the copy
          // has its data. Later events find made set and are only answered.
          if (!made) made = !tmp.WriteFile(name, "made meanwhile").empty();
          // Each event needs its own answer, or the reader stays held, and brings an open
          // descriptor that has to be closed.
          const fanotify_response allow{e->fd, FAN_ALLOW};
          EXPECT_EQ(::write(fan, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
          ::close(e->fd);
        }
      }
    });
    std::string written;
    const StoreCopyResult result = CopyIntoStore(source, target, {c.mode, false}, &written);
    // The order matters: the copy has returned, so none of its reads is left waiting; then the
    // thread is told to stop and joined before the descriptor it polls is closed.
    done = true;
    other.join();
    ::close(fan);
    // Without this the rest would prove nothing: the other file has to have come in during the
    // copy.
    ASSERT_TRUE(made) << "the copy read its source";
    EXPECT_EQ(result, c.result) << name;
    const Bytes there = ReadBytes(target);
    EXPECT_EQ(std::string(there.begin(), there.end()), "made meanwhile") << name;
    // The name was free when the copy began and taken at its last step, so FreeName moves on from
    // f1.bin to f1_2.bin, where NoReplace gives up with Exists.
    if (!c.written.empty()) {
      EXPECT_EQ(written, tmp / c.written);
    }
  }
  EXPECT_EQ(FilesIn(tmp.Path()), (std::vector<std::string>{"f0.bin", "f1.bin", "f1_2.bin", "in.bin"}))
      << "no temporary file left";
}

// ---- the import commands ------------------------------------------------------------

class RecordingProgress : public StoreProgress {
 public:
  void SetText(const std::string& text) override { texts.push_back(text); }
  bool SetProgress(int position, int range) override {
    positions.emplace_back(position, range);
    return go;
  }
  // With cancelAfter 0 this is true before the first SetProgress (0 <= 0) and false after it (1 <=
  // 0 fails), so one file is imported and the next is not begun. A negative value never cancels.
  bool ShouldContinue() const override {
    return go && (cancelAfter < 0 || static_cast<int>(positions.size()) <= cancelAfter);
  }
  void SetContinue(bool g) override { go = g; }
  void Show(bool show) override { shown = show; }
  void ClearClosedByUser() override {}

  std::vector<std::string> texts;
  std::vector<std::pair<int, int>> positions;
  bool go = true, shown = false;
  int cancelAfter = -1;  // the user cancels during this many files
};

TEST_F(AddFileTest, ImportSelectedFiles) {
  const std::string a = Source("a.esm", CardFile()), b = Source("b.ddd", VuFile());
  const std::string missing = a + ".gone";
  int refreshed = 0;
  // The handler is connected globally and holds refreshed by reference, so Disconnect must come
  // before this test ends.
  StoreRefreshSignal::Connect([&] { ++refreshed; });

  m_frame.ScriptAnswers({A::Yes});  // go on after the unreadable file
  m_frame.m_bInTray = false;
  RecordingProgress progress;
  EXPECT_EQ(m_store.ImportSelectedFiles({a, missing, b}, &progress), 2);
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{g_TextTable.FormatText(183, missing)});
  // One pair for each file, counted from 0, with the missing one included; the pair 0, -1 closes
  // the run.
  EXPECT_EQ(progress.positions, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {0, -1}}));
  // The file left out is counted apart, not passed off as done.
  const std::string summary =
      "Importing files: done: 2 stored, 0 already in the store, 1 not imported (3 total)";
  EXPECT_EQ(progress.texts.back(), summary);
  const auto status = m_frame.StatusMessages();
  const auto done = std::find(status.begin(), status.end(), summary);
  // The search starts at the summary, so the indexing message counts only when it comes later; a
  // missing summary fails here too.
  EXPECT_NE(std::find(done, status.end(), "Indexing files..."), status.end()) << "refreshed after the import";
  EXPECT_EQ(m_store.RecordCount(), 2u);
  EXPECT_EQ(refreshed, 1);
  EXPECT_FALSE(m_frame.m_bBusy) << "the busy flag is cleared";
  EXPECT_EQ(GetImportDirectory(), fs::path(a).parent_path().string());

  // No to the question stops the import.
  fs::remove_all(m_card);
  fs::create_directories(m_card);
  m_frame.Clear();
  m_frame.ScriptAnswers({A::No});
  // The missing file comes first, so No must keep out the readable file after it. No progress
  // object is needed.
  EXPECT_EQ(m_store.ImportSelectedFiles({missing, a}, nullptr), 0);
  EXPECT_TRUE(FilesIn(m_card).empty());

  // Cancel in the window stops after the current file.
  RecordingProgress cancelling;
  cancelling.cancelAfter = 0;
  m_frame.Clear();
  // b is not reached and counts as not imported, although its bytes have been in the store since
  // the first import.
  EXPECT_EQ(m_store.ImportSelectedFiles({a, b}, &cancelling), 1);
  EXPECT_FALSE(cancelling.shown) << "a stopped import hides the window";
  // ... and says in a box what came in and what did not.
  const std::string stopped =
      "Importing files: stopped: 1 stored, 0 already in the store, 1 not imported (2 total)";
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{stopped});
  const auto told = m_frame.StatusMessages();
  EXPECT_NE(std::find(told.begin(), told.end(), stopped), told.end());

  // Nothing at all while another operation keeps the main frame busy.
  m_frame.m_bBusy = true;
  // Emptied again, so that a.esm would be new and only the busy flag can keep it out.
  fs::remove_all(m_card);
  fs::create_directories(m_card);
  EXPECT_EQ(m_store.ImportSelectedFiles({a}, nullptr), 0);
  EXPECT_TRUE(FilesIn(m_card).empty());
  m_frame.m_bBusy = false;
  StoreRefreshSignal::Disconnect();
}

TEST_F(AddFileTest, CopyVuFiles) {
  const std::string a = Source("a.ddd", VuFile());
  m_frame.m_bInTray = true;
  EXPECT_EQ(m_store.CopyVuFiles({a}), 1);
  const auto files = FilesIn(m_vu);
  ASSERT_EQ(files.size(), 1u);
  // Only the start is compared; the rest of the name is left open.
  EXPECT_EQ(files[0].rfind("AB-123_", 0), 0u) << files[0] << ": named by the template";
  const auto balloons = m_frame.CallsOf("ShowTrayBalloon");
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].text, "Importing files: done (1 total)");

  // An empty file among them is stored all the same and named as one
  // nothing can show; the one whose question is answered No is counted as
  // not imported, and the import that stops there says so.
  m_frame.Clear();
  const std::string empty = Source("empty.ddd", {}), gone = a + ".gone";
  // Only the missing file asks. Its text 183 stands first in the list although the empty file was
  // handled before it, because text 1863 about the empty file follows after the question.
  m_frame.ScriptAnswers({A::No});
  EXPECT_EQ(m_store.CopyVuFiles({empty, gone}), 1);
  EXPECT_EQ(m_frame.Messages(),
            (std::vector<std::string>{
                g_TextTable.FormatText(183, gone), g_TextTable.FormatText(1863, empty),
                "Importing files: stopped: 1 stored, 0 already in the store, 1 not imported (2 total)"}));
}

}  // namespace
