// Opening files in display windows: the question, the import, the stored
// copy shown, a window already open brought to the front, the classic
// layout's one window.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_table.h"
#include "platform/ini.h"
#include "shell/ui/display_windows.h"
#include "tests/shell/ui/shell_test_frame.h"
#include "tests/store/store_fixture.h"

using namespace kestrum::testing;
using namespace shelltest;
namespace fs = std::filesystem;

namespace {

class DisplayWindowsTest : public ShellFrameTest {
 protected:
  void SetUp() override {
    ShellFrameTest::SetUp();
    MakeFrame();
    windows.SetFactory([this](const std::string& path, int kind) {
      made.emplace_back(path, kind);
      auto* f = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(path), wxPoint(100, 100), wxSize(400, 300));
      return f;
    });
  }
  void TearDown() override {
    for (wxFrame* f : windows.Frames()) f->Destroy();
    ShellFrameTest::TearDown();
  }
  std::string Outside(const std::string& name, const storetest::Bytes& bytes) {
    const std::string path = outside / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  TempFolder outside;
  CDisplayWindows windows;
  std::vector<std::pair<std::string, int>> made;
};

TEST_F(DisplayWindowsTest, AFileIsImportedOnRequestAndItsStoredCopyShown) {
  const std::string card = Outside("john.esm", storetest::CardFile());
  // No: nothing is imported, nothing opens.
  frame->answers = {MessageAnswer::No};
  windows.OpenDocumentFile(host->store, card);
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{g_TextTable.GetText(830)}));
  EXPECT_TRUE(made.empty());
  EXPECT_FALSE(fs::exists(GetCardDataDirectory() + "/john.esm"));

  // Yes: the store's copy is shown, not the file outside.
  frame->answers = {MessageAnswer::Yes};
  windows.OpenDocumentFile(host->store, card);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].first, GetCardDataDirectory() + "/john.esm");
  EXPECT_EQ(made[0].second, 1) << "a driver card";

  // The same file again (a second start with it): its window comes to the
  // front; no second window.
  // The store asks whether to replace its copy; kept, it is the same bytes.
  frame->boxes.clear();
  frame->answers = {MessageAnswer::Yes, MessageAnswer::No};
  windows.OpenDocumentFile(host->store, card);
  ASSERT_EQ(frame->boxes.size(), 2u);
  EXPECT_EQ(frame->boxes[1], g_TextTable.FormatText(184, GetCardDataDirectory() + "/john.esm"));
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(wxTheApp->GetTopWindow(), windows.Find(GetCardDataDirectory() + "/john.esm"))
      << "the open window came to the front and is the application's main window";

  // A file the store holds already (a double click on a stored file) opens
  // without a question, whether or not anything was copied now.
  const std::string vu = GetVUDataDirectory() + "/unit.ddd";
  std::ofstream(vu, std::ios::binary) << std::string(reinterpret_cast<const char*>(storetest::VuFile().data()),
                                                     storetest::VuFile().size());
  ASSERT_TRUE(host->store.RebuildIndex());
  frame->boxes.clear();
  windows.OpenDocumentFile(host->store, vu);
  EXPECT_TRUE(frame->boxes.empty());
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1], (std::pair<std::string, int>{vu, 6}));
  EXPECT_EQ(windows.Frames().size(), 2u);
}

TEST_F(DisplayWindowsTest, TheClassicLayoutKeepsOneWindowAndHidesItWithTheMainWindow) {
  platform::ini::WriteInt("LAYOUT", "CLASSIC", 1, g_SettingsFile);
  wxFrame* first = windows.OpenInDisplayFrame("/data/card/a.esm", 1);
  ASSERT_NE(first, nullptr);
  Pump(100);
  windows.OpenInDisplayFrame("/data/card/b.esm", 1);
  Pump(100);
  ASSERT_EQ(windows.Frames().size(), 1u) << "the first window closed";
  wxFrame* second = windows.Find("/data/card/b.esm");
  ASSERT_NE(second, nullptr);
  windows.ShowDisplayFrames(true);
  EXPECT_FALSE(second->IsShown());
  windows.ShowDisplayFrames(false);
  EXPECT_TRUE(second->IsShown());

  // In the other layout the windows stay as they are.
  platform::ini::WriteInt("LAYOUT", "CLASSIC", 0, g_SettingsFile);
  windows.OpenInDisplayFrame("/data/card/c.esm", 1);
  EXPECT_EQ(windows.Frames().size(), 2u);
  windows.ShowDisplayFrames(true);
  EXPECT_TRUE(second->IsShown());
}

TEST_F(DisplayWindowsTest, WithoutTheDisplayWindowsNothingOpens) {
  CDisplayWindows none;
  EXPECT_FALSE(none.HasFactory());
  EXPECT_EQ(none.OpenInDisplayFrame("/data/card/a.esm", 1), nullptr);
}

}  // namespace
