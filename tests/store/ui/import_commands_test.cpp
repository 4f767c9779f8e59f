// The import commands through their real dialogs: the desktop's file and
// folder choosers answered by the modal driver, the questions by the main
// frame (asked on the user-interface thread with the index lock free), the
// progress in the store's progress window.

#include "store/ui/import_commands.h"

#include <wx/dirdlg.h>

#include <filesystem>
#include <fstream>

#include "core/settings.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "store/imports.h"
#include "store/startup_imports.h"
#include "store/ui/store_ui_fixture.h"
#include "support/temp_folder.h"

namespace {

using namespace storeuitest;
namespace fs = std::filesystem;
using A = MessageAnswer;

std::string Text(int n) { return g_TextTable.GetText(n); }
std::string Done(unsigned n) { return Text(1052) + " " + g_TextTable.FormatText(1055, n); }
std::string Stopped(unsigned stored, unsigned held, unsigned left, unsigned total) {
  return Text(1052) + " " + g_TextTable.FormatText(1930, stored, held, left, total);
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class ImportCommandsTest : public StoreUiTest {
 protected:
  // The file chooser: checks its title, selects files in folder, accepts.
  void ChooseFiles(ModalDriver& driver, int title, const std::string& folder,
                   const std::vector<std::string>& names, const std::string& screenshot = {}) {
    driver.Then([&driver, title, folder, names, screenshot](wxDialog* d) {
      EXPECT_EQ(d->GetTitle().utf8_string(), Text(title));
      gtk::SetFolder(d, folder);
      // Every file the folder lists is chosen (the folder holds just those);
      // the chooser loads it in the background, so until the choice holds
      // it is made again.
      driver.When(
          [d, names] {
            if (gtk::Selected(d).size() == names.size()) return true;
            gtk::SelectAll(d);
            return false;
          },
          [d, screenshot] {
            if (!screenshot.empty())
              // The whole screen: wx does not know the desktop chooser's size.
              kestrum::testing::SaveScreenRect(wxRect(), kestrum::testing::ScreenshotPath(screenshot));
            gtk::Respond(d, gtk::kResponseAccept);
          },
          10000, [d] { gtk::Respond(d, gtk::kResponseCancel); });
    });
  }
  // The folder chooser: checks its title and where it opened, picks folder.
  void ChooseFolder(ModalDriver& driver, const std::string& folder, const std::string& screenshot = {}) {
    driver.Then([&driver, folder, screenshot](wxDialog* d) {
      auto* chooser = dynamic_cast<wxDirDialog*>(d);
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(chooser->GetMessage().utf8_string(), Text(1470));
      gtk::SetFolder(d, folder);
      driver.When([d, folder] { return gtk::Current(d) == folder; },
                  [d, screenshot] {
                    if (!screenshot.empty())
                      // The whole screen: wx does not know the desktop chooser's size.
                      kestrum::testing::SaveScreenRect(wxRect(),
                                                       kestrum::testing::ScreenshotPath(screenshot));
                    gtk::Respond(d, gtk::kResponseAccept);
                  },
                  10000, [d] { gtk::Respond(d, gtk::kResponseCancel); });
    });
  }
  // Dismisses the finished progress window with its OK button, times times
  // (each time once the OK before has been taken).
  void DismissWhenFinished(ModalDriver& driver, const std::string& screenshot = {}, int times = 1) {
    const int before = m_dismissed;
    driver.When(
        [this, before] {
          return m_dismissed == before && m_window->IsShown() && m_window->IsFinishedState();
        },
        [this, &driver, screenshot, times] {
          if (!screenshot.empty()) {
            // The finished state is set; the picture waits for it to be painted.
            m_window->Refresh();
            kestrum::testing::Pump(300);
            kestrum::testing::SaveScreenRect(m_window->GetScreenRect(),
                                             kestrum::testing::ScreenshotPath(screenshot));
          }
          Click(m_window->DismissButton());
          if (times > 1)
            driver.When([this, then = m_dismissed] { return m_dismissed > then; },
                        [this, &driver, times] { DismissWhenFinished(driver, {}, times - 1); });
        },
        30000);
  }
  void SetUp() override {
    StoreUiTest::SetUp();
    if (!m_window) return;
    m_window->DismissButton()->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
      ++m_dismissed;
      e.Skip();
    });
  }
  int m_dismissed = 0;

  // A mixed tree: two cards and two units at two depths, and a text file.
  std::string MixedTree() const {
    CardSpec second;
    second.surname = "JONES";
    second.cardNumber = "D7654321000001";
    VuSpec unit2;
    unit2.registration = "CD-456";
    unit2.vin = "VIN0000TEST00002";
    return SourceTree({{"a.esm", CardFile()},
                       {"b.ddd", VuFile()},
                       {"notes.txt", Bytes{'h', 'i'}},
                       {"old/c.ESM", CardFile(second)},
                       {"old/2023/d.DDD", VuFile(unit2)}});
  }
};

TEST_F(ImportCommandsTest, SelectedFilesAreImportedUnderTheirOwnNames) {
  const std::string folder = SourceTree({{"one.esm", CardFile()}, {"two.ddd", VuFile()}});
  ModalDriver driver;
  Guard(driver);
  ChooseFiles(driver, 180, folder, {"one.esm", "two.ddd"}, "store_import_files_dialog");
  EXPECT_EQ(OnImportSelectedFilesCommand(m_harness, m_store), 2);
  EXPECT_TRUE(driver.AllUsed());
  EXPECT_EQ(FilesIn(m_card), std::vector<std::string>{"one.esm"});
  EXPECT_EQ(FilesIn(m_vu), std::vector<std::string>{"two.ddd"});
  // The folder is remembered, the summary shown with the dismiss button, and
  // the index holds the new files.
  EXPECT_EQ(GetImportDirectory(), folder);
  EXPECT_TRUE(Contains(m_main->StatusMessages(), Done(2)));
  EXPECT_TRUE(m_window->IsShown());
  EXPECT_TRUE(m_window->IsFinishedState());
  EXPECT_EQ(m_window->MessageText().utf8_string(), Done(2));
  EXPECT_EQ(m_store.RecordCount(), 2u);
  EXPECT_FALSE(mainframe::IsBusy());

  // Again: the stored download is the same one (nothing to ask); the card's
  // name exists, so the user is asked, and No keeps the stored file.
  m_main->ScriptAnswers({A::No});
  ChooseFiles(driver, 180, folder, {"one.esm", "two.ddd"});
  EXPECT_EQ(OnImportSelectedFilesCommand(m_harness, m_store), 2);
  EXPECT_EQ(m_main->Messages(), std::vector<std::string>{g_TextTable.FormatText(184, m_card + "/one.esm")});
  // Neither is passed off as newly stored.
  const std::string held = Text(1052) + " " + g_TextTable.FormatText(1862, 0u, 2u, 0u, 2u);
  EXPECT_TRUE(Contains(m_main->StatusMessages(), held));
  EXPECT_EQ(m_window->MessageText().utf8_string(), held);

  // Cancelled chooser: nothing happens.
  driver.Then([](wxDialog* d) { gtk::Respond(d, gtk::kResponseCancel); });
  m_main->Clear();
  EXPECT_EQ(OnImportSelectedFilesCommand(m_harness, m_store), 0);
  EXPECT_TRUE(m_main->StatusMessages().empty());

  // While the main frame is busy the command does nothing, not even its dialog.
  m_main->m_bBusy = true;
  EXPECT_EQ(OnImportSelectedFilesCommand(m_harness, m_store), 0);
  m_main->m_bBusy = false;
  EXPECT_EQ(driver.Opened(), 3);
}

// The first time, with no folder remembered, the default "Data" in the data
// root is not there: Select Files To Import and Read VU Files open at the
// user's documents folder, or at the home folder where there is none (as
// the desktop's chooser shows it), never at the file system's root.
TEST_F(ImportCommandsTest, TheFirstFileDialogsOpenAtAFolderThatExists) {
  ASSERT_FALSE(fs::exists(ResolveFolder(GetImportDirectory())));
  ASSERT_FALSE(fs::exists(ResolveFolder(GetCopyVUDirectory())));
  const std::string home = m_tmp.MakeFolder("home");
  const std::string documents = m_tmp.MakeFolder("home/Papers");
  ScopedEnv homeEnv("HOME", home);
  struct Case {
    const char* comment;
    std::string documentsSetting;
    std::string opensAt;
  };
  const Case cases[] = {{"a documents folder", documents, documents},
                        {"no documents folder", home + "/Documents", home}};
  ModalDriver driver;
  Guard(driver);
  for (const Case& c : cases) {
    ScopedEnv documentsEnv("XDG_DOCUMENTS_DIR", c.documentsSetting);
    for (const int title : {180, 185}) {
      SCOPED_TRACE(std::string(c.comment) + ", " + Text(title));
      std::string opened;
      driver.Then([&driver, &opened, title, shot = std::string(c.comment) == cases[0].comment](wxDialog* d) {
        EXPECT_EQ(d->GetTitle().utf8_string(), Text(title));
        driver.When([d, &opened] { return !(opened = gtk::Folder(d)).empty(); },
                    [d, title, shot] {
                      if (shot && title == 180)
                        kestrum::testing::SaveScreenRect(
                            wxRect(), kestrum::testing::ScreenshotPath("store_first_import_dialog"));
                      gtk::Respond(d, gtk::kResponseCancel);
                    },
                    10000, [d] { gtk::Respond(d, gtk::kResponseCancel); });
      });
      EXPECT_EQ(title == 180 ? OnImportSelectedFilesCommand(m_harness, m_store)
                             : OnReadVuFilesCommand(m_harness, m_store),
                0);
      EXPECT_EQ(opened, c.opensAt);
    }
  }
  EXPECT_TRUE(driver.AllUsed());
}

TEST_F(ImportCommandsTest, TheFileDialogsListTheExtensionsInAnyCase) {
  CardSpec upper;
  upper.surname = "UPPER";
  upper.cardNumber = "D7654321000001";
  const std::string folder =
      SourceTree({{"lower.esm", CardFile()}, {"UPPER.ESM", CardFile(upper)}, {"MIXED.Ddd", VuFile()}});
  const std::vector<std::string> all = {"MIXED.Ddd", "UPPER.ESM", "lower.esm"};
  ModalDriver driver;
  Guard(driver);
  // Read VU Files and Select Files To Import: under the default filter the
  // chooser lists all three, whatever the case of their extensions.
  ChooseFiles(driver, 185, folder, all);
  EXPECT_EQ(OnReadVuFilesCommand(m_harness, m_store), 3);
  ChooseFiles(driver, 180, folder, all, "store_import_files_any_case");
  EXPECT_EQ(OnImportSelectedFilesCommand(m_harness, m_store), 3);
  EXPECT_TRUE(driver.AllUsed());
  EXPECT_EQ(driver.Opened(), 2);
}

TEST_F(ImportCommandsTest, AStoppedImportShowsNoDoneAndItsWindowStaysTwoSeconds) {
  // The second file is unreadable (a folder link's target gone): No stops.
  const std::string folder = SourceTree({{"one.esm", CardFile()}});
  const std::string gone = m_tmp.MakeFolder("gone");
  fs::create_symlink(gone + "/missing", gone + "/broken.esm");
  ModalDriver driver;
  Guard(driver);
  ChooseFiles(driver, 180, folder, {"one.esm"});
  m_main->ScriptAnswers({A::No});
  // The unreadable file is added to the chooser's choice, as a file that
  // went away meanwhile would be.
  std::vector<std::string> paths = ChooseStoreFiles(m_harness, 180, 182, folder, "");
  ASSERT_EQ(paths.size(), 1u);
  paths.push_back(gone + "/broken.esm");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(m_store.ImportSelectedFiles(paths, m_store.GetProgressWindow()), 1);
  // What came in and what did not is said, in the status bar and a box.
  const std::string stopped = Stopped(1, 0, 1, 2);
  EXPECT_EQ(m_main->Messages(),
            (std::vector<std::string>{g_TextTable.FormatText(183, gone + "/broken.esm"), stopped}));
  EXPECT_FALSE(Contains(m_main->StatusMessages(), Done(2)));
  EXPECT_TRUE(Contains(m_main->StatusMessages(), stopped));
  // Shown a moment ago: still up, gone once its two seconds are over.
  EXPECT_TRUE(m_window->IsShown());
  ASSERT_TRUE(PumpUntil([&] { return !m_window->IsShown(); }, 10000));
  EXPECT_GE(std::chrono::steady_clock::now() - started, CFileProgressStatus::kMinimumShown);
}

TEST_F(ImportCommandsTest, ReadVuFilesStoresUnderTheTemplateName) {
  const std::string folder = SourceTree({{"download.ddd", VuFile()}});
  ModalDriver driver;
  Guard(driver);
  ChooseFiles(driver, 185, folder, {"download.bin"}, "store_read_vu_dialog");
  EXPECT_EQ(OnReadVuFilesCommand(m_harness, m_store), 1);
  const auto stored = FilesIn(m_vu);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0], "download.ddd");
  EXPECT_EQ(GetCopyVUDirectory(), folder);
  EXPECT_TRUE(Contains(m_main->StatusMessages(), Done(1)));
  // No progress window; a balloon at the end.
  EXPECT_FALSE(m_window->IsShown());
  EXPECT_EQ(m_main->CallsOf("ShowTrayBalloon").size(), 1u);
}

TEST_F(ImportCommandsTest, FolderImportAsksAboutSubFoldersBothWays) {
  const std::string tree = MixedTree();
  struct Case {
    const char* comment;
    MessageAnswer answer;
    std::vector<std::string> cards, units;
  };
  const Case cases[] = {
      {"No: the folder alone", A::No, {"a.esm"}, {"b.ddd"}},
      {"Yes: with its sub-folders", A::Yes, {"a.esm", "c.ESM"}, {"b.ddd", "d.DDD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    fs::remove_all(m_card);
    fs::remove_all(m_vu);
    fs::create_directories(m_card);
    fs::create_directories(m_vu);
    m_main->Clear();
    m_main->ScriptAnswers({c.answer});
    ModalDriver driver;
    Guard(driver);
    ChooseFolder(driver, tree, c.answer == A::Yes ? "store_folder_browser" : "");
    DismissWhenFinished(driver, c.answer == A::Yes ? "store_progress_folder_done" : "");
    const StoreRun run = OnImportFoldersCommand(m_store);
    EXPECT_TRUE(driver.AllUsed());
    EXPECT_EQ(m_main->Messages(), std::vector<std::string>{Text(1471)});
    EXPECT_EQ(run.result, StoreRunResult::Completed);
    const unsigned n = static_cast<unsigned>(c.cards.size() + c.units.size());
    EXPECT_EQ(run.total, n);
    EXPECT_EQ(run.done, n);
    EXPECT_EQ(FilesIn(m_card), c.cards);
    EXPECT_EQ(FilesIn(m_vu), c.units);
    // The summary counts what was stored, and the index holds it.
    EXPECT_TRUE(Contains(m_main->StatusMessages(), Done(n)));
    EXPECT_EQ(m_store.RecordCount(), n);
    EXPECT_EQ(platform::ini::ReadString("FILES", "ImportDirectory", "", g_SettingsFile), tree);
    EXPECT_FALSE(m_window->IsShown());
    EXPECT_FALSE(mainframe::IsBusy());
  }

  // Cancel to the question ends the command; so does a cancelled chooser.
  m_main->Clear();
  m_main->ScriptAnswers({A::Cancel});
  ModalDriver driver;
  Guard(driver);
  ChooseFolder(driver, tree);
  EXPECT_EQ(OnImportFoldersCommand(m_store).result, StoreRunResult::Cancelled);
  driver.Then([](wxDialog* d) { gtk::Respond(d, gtk::kResponseCancel); });
  EXPECT_EQ(OnImportFoldersCommand(m_store).result, StoreRunResult::Cancelled);
  EXPECT_TRUE(m_main->StatusMessages().empty());
}

TEST_F(ImportCommandsTest, CancelMidImportStopsAfterTheCurrentFile) {
  // Many cards, each of its own holder, in one folder without sub-folders.
  std::vector<std::pair<std::string, Bytes>> files;
  constexpr unsigned kFiles = 600;
  for (unsigned i = 0; i < kFiles; ++i) {
    CardSpec spec;
    spec.surname = "DRIVER" + std::to_string(i);
    files.push_back({"card" + std::to_string(1000 + i) + ".esm", CardFile(spec)});
  }
  const std::string folder = SourceTree(files);
  ModalDriver driver;
  Guard(driver);
  ChooseFolder(driver, folder);
  bool clicked = false;
  driver.When([this] { return m_window->IsShown() && m_window->BarPosition() >= 20; },
              [this, &clicked] {
                kestrum::testing::SaveScreenRect(
                    m_window->GetScreenRect(), kestrum::testing::ScreenshotPath("store_progress_mid_import"));
                Click(m_window->CancelButton());
                clicked = true;
              },
              30000);
  const StoreRun run = OnImportFoldersCommand(m_store);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(run.result, StoreRunResult::Stopped);
  EXPECT_EQ(run.total, kFiles);
  EXPECT_GE(run.done, 20u);
  EXPECT_LT(run.done, kFiles);
  EXPECT_EQ(FilesIn(m_card).size(), run.done);
  EXPECT_FALSE(Contains(m_main->StatusMessages(), Done(kFiles)));
  // The files stored and those not are counted, in the status bar and in a
  // box (the window the count was in went with the Cancel).
  const std::string stopped = Stopped(run.done, 0, kFiles - run.done, kFiles);
  EXPECT_TRUE(Contains(m_main->StatusMessages(), stopped));
  EXPECT_EQ(m_main->Messages(), std::vector<std::string>{stopped});
  EXPECT_FALSE(m_window->IsShown());
  EXPECT_EQ(m_store.RecordCount(), run.done);
}

class StartupImportsUiTest : public ImportCommandsTest {
 protected:
  // An earlier installation whose folder file names a data folder.
  void EarlierInstallation(const TempFolder& install, const TempFolder& data) {
    const Bytes card = CardFile();
    data.WriteFile("digital_files/card/old.esm", std::string(card.begin(), card.end()));
    const Bytes vu = VuFile();
    data.WriteFile("digital_files/vu/old.ddd", std::string(vu.begin(), vu.end()));
    WriteEarlierInstallation(MachineHiveFile(), install.Path(), data.Path());
  }
  void Archive(const TempFolder& archive) {
    const Bytes card = CardFile(CardSpec{"FERRO", "ANNA", "D5555555000001", "D5555555"});
    archive.WriteFile("2024/ferro.esm", std::string(card.begin(), card.end()));
    const std::string config =
        fs::path(g_ProgramFolder).parent_path().string() + "/Halvard/ferroLink/application.config";
    fs::create_directories(fs::path(config).parent_path());
    std::ofstream(config) << "<ArchiveFolder>" << archive.Path() << "</ArchiveFolder>";
  }
};

TEST_F(StartupImportsUiTest, FirstStartQuestionsAndTheirImports) {
  TempFolder install, data, archive;
  EarlierInstallation(install, data);
  Archive(archive);
  // Yes to the earlier installation, Yes to the archive: two imports, each
  // finished window dismissed by the user.
  m_main->ScriptAnswers({A::Yes, A::Yes});
  ModalDriver driver;
  Guard(driver);
  DismissWhenFinished(driver, "store_progress_first_start", 2);
  RunStartupImports(m_store);
  EXPECT_EQ(m_main->Messages(), (std::vector<std::string>{Text(220), Text(224)}));
  EXPECT_EQ(FilesIn(m_card), (std::vector<std::string>{"ferro.esm", "old.esm"}));
  EXPECT_EQ(FilesIn(m_vu), std::vector<std::string>{"old.ddd"});
  EXPECT_EQ(platform::ini::ReadInt("GENERAL", "PREVIOUSVERSIONCHECK", 0, g_SettingsFile), 1);
  EXPECT_EQ(platform::ini::ReadInt("GENERAL", "FERROLINKIMPORT", 1, g_SettingsFile), 2);
  EXPECT_EQ(GetImportSourceFolder(), archive.Path());
  SetImportSourceFolder("");

  // The next start: no question about the earlier installation, the archive
  // imported again without one.
  m_main->Clear();
  DismissWhenFinished(driver);
  RunStartupImports(m_store);
  EXPECT_TRUE(m_main->Messages().empty());
  SetImportSourceFolder("");

  // The command asks again, also about what it found before.
  m_main->Clear();
  m_main->ScriptAnswers({A::No, A::No});
  OnImportOtherSoftwareCommand(m_store);
  EXPECT_EQ(m_main->Messages(), (std::vector<std::string>{Text(220), Text(224)}));
  EXPECT_FALSE(mainframe::IsBusy());
  EXPECT_EQ(GetImportSourceFolder(), "");
}

}  // namespace
