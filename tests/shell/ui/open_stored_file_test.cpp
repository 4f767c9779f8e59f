// Opening files from outside: the question, the import, the stored copy
// shown, a stored file shown without a question; a file no model reads told
// for what it is; a file stored a moment ago, under a name that is not
// UTF-8, shown in a real display window with its filter entry and calendar
// before the index has it.

#include "shell/open_stored_file.h"

#include <gtest/gtest.h>
#include <wx/choice.h>

#include <filesystem>
#include <future>

#include "core/text_table.h"
#include "support/sample_records.h"
#include "support/vu_file_builder.h"
#include "tests/shell/ui/shell_test_frame.h"
#include "tests/store/store_fixture.h"
#include "tests/viewer/ui/display_windows_host.h"
#include "viewer/ui/disp_frame.h"
#include "viewer/ui/display_filter.h"
#include "viewer/ui/display_left_view.h"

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

  // The question asked before a file from outside is imported.
  static std::string Question(const std::string& path) { return g_TextTable.FormatText(1766, path); }

  TempFolder outside;
  std::vector<std::pair<std::string, int>> shown;
};

// Files handed over together are asked about one at a time: each question
// names its own file, so the user knows which one a Yes takes in.
TEST_F(OpenStoredFileTest, EachFileHandedOverIsNamedInItsQuestion) {
  std::vector<std::string> paths;
  for (const char* name : {"anna.esm", "bert.esm", "carl.esm", "dora.esm", "emil.esm"})
    paths.push_back(Outside(name, storetest::CardFile()));
  frame->answers.assign(paths.size(), MessageAnswer::No);
  for (const std::string& path : paths) EXPECT_FALSE(Open(path));
  ASSERT_EQ(frame->boxes.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(frame->boxes[i], paths[i] + "\nDo you want to import this file into Kestrum?");
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(OpenStoredFileTest, AFileIsImportedOnRequestAndItsStoredCopyShown) {
  const std::string card = Outside("john.esm", storetest::CardFile());
  // No: nothing is imported, nothing opens.
  frame->answers = {MessageAnswer::No};
  EXPECT_FALSE(Open(card));
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{Question(card)}));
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
  // The test's card holds only a few elements of a driver card: it is
  // told incomplete as it is shown.
  frame->boxes.clear();
  frame->answers = {MessageAnswer::Yes, MessageAnswer::No};
  EXPECT_TRUE(Open(card));
  ASSERT_EQ(frame->boxes.size(), 3u);
  EXPECT_EQ(frame->boxes[1], g_TextTable.FormatText(184, GetCardDataDirectory() + "/john.esm"));
  EXPECT_EQ(frame->boxes[2], ShortfallText(card).value_or("(no shortfall)"));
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

TEST_F(OpenStoredFileTest, AFileNoModelReadsIsStoredAndToldForWhatItIs) {
  const std::string text = "Kestrum notes\r\nto do: read the card on Monday\r\n";
  const std::string notes = Outside("Kestrum notes.ddd", storetest::Bytes(text.begin(), text.end()));
  storetest::Bytes vu = storetest::VuFile();
  const std::string sample = testsupport::SampleFolder("vu-gen1-a");
  if (fs::is_directory(sample)) vu = testsupport::WrapVuSampleFolder(sample);
  // Cut inside its overview: no whole block to show.
  vu.resize(600);
  const std::string cut = Outside("unit_cut.ddd", vu);

  const std::pair<std::string, std::string> cases[] = {
      {notes, g_TextTable.FormatText(196, notes)},
      {cut, g_TextTable.FormatText(1941, cut, 600u, "overview block", 0u) + " " + g_TextTable.GetText(1945)},
  };
  for (const auto& [path, told] : cases) {
    frame->boxes.clear();
    frame->answers = {MessageAnswer::Yes};
    EXPECT_TRUE(Open(path));
    EXPECT_EQ(frame->boxes, (std::vector<std::string>{Question(path), told}));
    // Stored where unrecognised files go, and no window tried for it.
    EXPECT_TRUE(fs::exists(GetCardDataDirectory() + "/" + fs::path(path).filename().string())) << path;
  }
  EXPECT_TRUE(shown.empty());
  // Once indexed, the stored copy opened again (a second start with it) is
  // told the same way, without a question.
  ASSERT_TRUE(host->store.RebuildIndex());
  frame->boxes.clear();
  const std::string stored = GetCardDataDirectory() + "/Kestrum notes.ddd";
  EXPECT_TRUE(Open(stored));
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{g_TextTable.FormatText(196, stored)}));
  EXPECT_TRUE(shown.empty());
}

// The display windows as the program has them, over the host's store.
class OpenInDisplayTest : public OpenStoredFileTest {
 protected:
  void SetUp() override {
    OpenStoredFileTest::SetUp();
    if (IsSkipped()) return;
    DisplayServices services;
    services.store = &host->store;
    m_windows = std::make_unique<displaytest::DisplayWindowsHost>(services);
  }
  void TearDown() override {
    m_windows.reset();
    OpenStoredFileTest::TearDown();
  }
  // Imports the file as the program does for a second start: Yes to the
  // question, then the stored copy in a display window.
  CDispFrame* ImportAndOpen(const std::string& path) {
    frame->answers = {MessageAnswer::Yes};
    CDispFrame* window = nullptr;
    EXPECT_TRUE(ImportAndShowFile(host->store, path, [&](const std::string& p, int kind) {
      window = m_windows->Windows().OpenInDisplayFrame(p, kind);
    }));
    kestrum::testing::Pump(300);
    return window;
  }

  std::unique_ptr<displaytest::DisplayWindowsHost> m_windows;
};

storetest::Bytes CardWithDays() {
  const std::string sample = testsupport::SampleFolder("card-gen1-a");
  if (fs::is_directory(sample)) return testsupport::WrapCardSample(testsupport::LoadSampleRecords(sample));
  return storetest::CardFile();
}

TEST_F(OpenInDisplayTest, ACardStoredUnderALatin1NameOpensWithItsFilterEntryAndCalendar) {
  // "Fahrer_Jürgen.ddd" as a Latin-1 file system writes it.
  const std::string latin1 = "Fahrer_J\xfcrgen.ddd";
  const std::string path = Outside(latin1, CardWithDays());
  // Not indexed yet: the folder watch has not seen the new file (none runs
  // here), as after a second start's import.
  CDispFrame* window = ImportAndOpen(path);
  ASSERT_NE(window, nullptr) << "the stored copy opens";
  EXPECT_EQ(window->GetPath(), GetCardDataDirectory() + "/" + latin1) << "by its own bytes";
  CDisplayFrame* child = window->GetChild();
  ASSERT_NE(child, nullptr);
  wxChoice* combo = child->GetFilter()->GetCombo();
  ASSERT_EQ(combo->GetCount(), 1u) << "the file's own entry";
  EXPECT_EQ(combo->GetSelection(), 0);
  // Its name shown as well as its bytes go.
  EXPECT_NE(combo->GetString(0).utf8_string().find("Fahrer_J\xef\xbf\xbdrgen"), std::string::npos)
      << combo->GetString(0).utf8_string();
  EXPECT_NE(child->GetLeftView(DisplayPane::Activities)->GetCalendar(), nullptr);
  EXPECT_TRUE(kestrum::testing::SaveScreenshot(window, "open_latin1_card"));
}

TEST_F(OpenInDisplayTest, AFileStoredWhileTheIndexIsHeldOpensWithItsFilterEntryAndCalendar) {
  const std::string path = Outside("held.esm", CardWithDays());
  // Another thread holds the index (a rebuild of the folder watch) for
  // longer than a window waits for it.
  std::promise<bool> taken;
  std::promise<void> release;
  std::future<void> released = release.get_future();
  std::thread holder([&] {
    const bool locked = host->store.LockIndex();
    taken.set_value(locked);
    if (!locked) return;
    released.wait();
    host->store.UnlockIndex();
  });
  if (!taken.get_future().get()) {
    holder.join();
    FAIL() << "the index could not be held";
  }
  CDispFrame* window = ImportAndOpen(path);
  release.set_value();
  holder.join();
  ASSERT_NE(window, nullptr);
  CDisplayFrame* child = window->GetChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetFilter()->GetCombo()->GetCount(), 1u);
  EXPECT_NE(child->GetLeftView(DisplayPane::Activities)->GetCalendar(), nullptr);
}

}  // namespace
