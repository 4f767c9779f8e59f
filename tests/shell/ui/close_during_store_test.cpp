// Closing the program while a store operation runs: the close box, File >
// Exit and the message a second start's -STOP sends, each during an import
// of 400 files on the user-interface thread, during a backup on its worker,
// during the import of an arriving USB stick on its worker and during the
// first start's import of an earlier installation's data. The operation
// stops at its next file, every file under the data folder is whole, and
// the main frame is gone within five seconds, without a crash.

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/main_frame_services.h"
#include "platform/ini.h"
#include "platform/ui_events.h"
#include "resources/resource_ids.h"
#include "shell/ui/multi_top_app.h"
#include "store/folder_picker.h"
#include "store/imports.h"
#include "store/startup_imports.h"
#include "store/store_copy.h"
#include "store/ui/file_progress_status.h"
#include "store/ui/retry_dlg.h"
#include "tests/shell/ui/shell_test_frame.h"
#include "tests/store/loop_volume.h"
#include "tests/store/store_fixture.h"
#include "tests/support/fixture_volumes.h"

using namespace kestrum::testing;
using namespace shelltest;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 400;
constexpr auto kEndWithin = std::chrono::seconds(5);

struct CloseWay {
  const char* name;
  const char* test;  // the test's name
  std::function<void(wxFrame&)> close;
};

const CloseWay kCloseWays[] = {
    {"the close box", "CloseBox", [](wxFrame& f) { f.Close(); }},
    {"File > Exit", "FileExit",
     [](wxFrame& f) {
       wxCommandEvent exit(wxEVT_MENU, WxId(ID_EXIT));
       f.ProcessWindowEvent(exit);
     }},
    {"-STOP from a second start", "StopFromASecondStart",
     [](wxFrame& f) {
       CRegisteredMessageEvent stop(EVT_KESTRUM_REALLY_CLOSE);
       f.ProcessWindowEvent(stop);
     }},
};

std::size_t SourceCount(const std::string& folder) {
  std::size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

std::size_t EntriesIn(const std::string& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

using Sources = std::map<std::string, storetest::Bytes>;

// Every file in folder is one of sources (by name), byte for byte; the count.
std::size_t ExpectWholeCopies(const std::string& folder, const Sources& sources, const std::string& what) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(IsStoreTempFileName(name)) << what << ": a half-written file was left: " << name;
    const auto source = sources.find(name);
    if (source == sources.end()) {
      ADD_FAILURE() << what << ": a file that is no source: " << name;
      continue;
    }
    EXPECT_EQ(storetest::ReadBytes(e.path().string()), source->second)
        << what << ": " << name << " is not whole";
    ++n;
  }
  return n;
}

// Every file under the data folder (the card and the vehicle-unit folders)
// is one of sources, whole; the count.
std::size_t ExpectWholeInTheStore(const Sources& sources, const std::string& what) {
  return ExpectWholeCopies(GetCardDataDirectory(), sources, what + " (card folder)") +
         ExpectWholeCopies(GetVUDataDirectory(), sources, what + " (vehicle-unit folder)");
}

// The store's progress window with one report held: the worker that reports
// file number `at` waits there until the program is closing (20 s at most),
// so the close always comes while that worker still has files to do, however
// quick the machine. Reports from the user-interface thread pass.
class HeldAtFile final : public StoreProgress {
 public:
  HeldAtFile(CFileStore& store, CFileProgressStatus* window, int at)
      : m_store(store), m_window(window), m_inner(store.GetProgressWindow()), m_at(at) {
    store.SetProgressWindow(this);
  }
  ~HeldAtFile() override {
    if (m_store.GetProgressWindow() == this) m_store.SetProgressWindow(nullptr);
  }
  HeldAtFile(const HeldAtFile&) = delete;
  HeldAtFile& operator=(const HeldAtFile&) = delete;

  // A worker waits at the file.
  bool Reached() const { return m_reached.load(); }

  void SetText(const std::string& text) override {
    if (Inner()) m_inner->SetText(text);
  }
  bool SetProgress(int position, int range) override {
    if (position == m_at && !wxIsMainThread() && !m_reached.exchange(true)) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!mainframe::IsClosing() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Inner() ? m_inner->SetProgress(position, range) : true;
  }
  bool ShouldContinue() const override { return Inner() ? m_inner->ShouldContinue() : true; }
  void SetContinue(bool go) override {
    if (Inner()) m_inner->SetContinue(go);
  }
  void Show(bool show) override {
    if (Inner()) m_inner->Show(show);
  }
  void ClearClosedByUser() override {
    if (Inner()) m_inner->ClearClosedByUser();
  }
  bool IsShown() const override { return Inner() && m_inner->IsShown(); }

 private:
  // The window goes with the frame, once the workers have ended.
  bool Inner() const { return m_inner != nullptr && m_window.get() != nullptr; }

  CFileStore& m_store;
  wxWeakRef<CFileProgressStatus> m_window;
  StoreProgress* m_inner;
  const int m_at;
  std::atomic<bool> m_reached{false};
};

constexpr int kHoldAt = 20;

// One main frame per test, as the program has one: a test per way of closing.
class CloseDuringStoreTest : public ShellFrameTest, public ::testing::WithParamInterface<int> {
 protected:
  CloseDuringStoreTest() {
    m_poll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (m_closed || m_way == nullptr || frame.get() == nullptr || !m_when()) return;
      m_closed = true;
      m_closedAt = std::chrono::steady_clock::now();
      m_poll.Stop();
      m_way->close(*frame);
    });
  }
  void TearDown() override {
    m_poll.Stop();
    CFolderPicker::SetBrowser(nullptr);
    ShellFrameTest::TearDown();
  }
  // A frame as the program has it, with the store's progress window: on
  // screen, not in the tray, or not yet shown, as during the start's imports.
  void StartFrame(bool shown = true) {
    MakeFrame();
    m_progress = CreateStoreProgressWindow(frame.get(), host->store);
    if (shown)
      frame->ShowAtStartUp(false);
    else
      frame->m_bInTray = false;  // as the start sets it before its imports
    Pump(100);
  }
  // Calls way once when() first holds, from a timer: inside whatever the
  // user-interface thread is doing then, as a click or a message comes.
  void CloseWhen(const CloseWay& way, std::function<bool()> when) {
    m_closed = false;
    m_way = &way;
    m_when = std::move(when);
    m_poll.Start(5);
  }
  // The frame went away within the limit after the close.
  void ExpectEndedInTime(const char* what) {
    PumpUntil([&] { return m_closed; }, 20000);
    ASSERT_TRUE(m_closed) << what << ": the operation ended before the close came";
    const bool gone = PumpUntil([&] { return frame.get() == nullptr; }, 10000);
    const auto took = std::chrono::steady_clock::now() - m_closedAt;
    EXPECT_TRUE(gone) << what;
    EXPECT_LE(took, kEndWithin) << what << ": took "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                << " ms";
    EXPECT_EQ(g_MainFrame.load(), nullptr) << what;
    // A later window's box would take the main window as its parent.
    if (gone) {
      EXPECT_EQ(static_cast<CMultiTopApp*>(wxTheApp)->MainWindow(), nullptr) << what;
    }
    m_poll.Stop();
    m_way = nullptr;
  }

  // Closes once a box or the retry window has been on screen a moment
  // (boxOpen() tells of a box), then expects the end.
  void CloseWhileAsking(const CloseWay& way, std::function<bool()> boxOpen, const std::string& what) {
    auto seen = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    CloseWhen(way, [this, boxOpen, seen] {
      const bool retry = frame->RetryDialog() != nullptr && frame->RetryDialog()->IsShown();
      if (!boxOpen() && !retry) return false;
      const auto now = std::chrono::steady_clock::now();
      if (!*seen) *seen = now;
      return now - **seen >= std::chrono::milliseconds(300);
    });
    ExpectEndedInTime(what.c_str());
  }

  wxTimer m_poll;
  CFileProgressStatus* m_progress = nullptr;
  const CloseWay* m_way = nullptr;
  std::function<bool()> m_when;
  bool m_closed = false;
  std::chrono::steady_clock::time_point m_closedAt;
};

TEST_P(CloseDuringStoreTest, AFolderImportStopsAtItsNextFileAndTheProgramEnds) {
  const std::string source = root.MakeFolder("import");
  Sources sources;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "C_DRIVER" + std::to_string(1000 + i) + ".esm";
    sources[name] = storetest::CardFile({.surname = "DRIVER" + std::to_string(i)});
    storetest::WriteBytes(source + "/" + name, sources[name]);
  }
  CFolderPicker::SetBrowser([&](const std::string&, int, std::string& folder) {
    folder = source;
    return true;
  });
  const std::string card = GetCardDataDirectory();
  {
    const CloseWay& way = kCloseWays[GetParam()];
    StartFrame();
    CloseWhen(way, [&] { return EntriesIn(card) >= 20; });
    // Import Entire Folders, as the menu gives it: it runs here until it ends.
    wxCommandEvent import(wxEVT_MENU, WxId(ID_IMPORT_FOLDERS));
    frame->ProcessWindowEvent(import);
    EXPECT_FALSE(CFileProgressStatus::IsOperationPumping());
    ExpectEndedInTime(way.name);
    const std::size_t stored = ExpectWholeCopies(card, sources, way.name);
    EXPECT_GE(stored, 20u);
    EXPECT_LT(stored, static_cast<std::size_t>(kFiles)) << "the import stopped at the close";
  }
}

TEST_P(CloseDuringStoreTest, ABackupStopsAtItsNextFileAndTheProgramEnds) {
  const std::string card = GetCardDataDirectory();
  Sources stored;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "C_DRIVER" + std::to_string(1000 + i) + ".esm";
    stored[name] = storetest::CardFile({.surname = "DRIVER" + std::to_string(i)});
    storetest::WriteBytes(card + "/" + name, stored[name]);
  }
  host->store.RebuildIndex();
  {
    const CloseWay& way = kCloseWays[GetParam()];
    const std::string target = root.MakeFolder("backup");
    StartFrame();
    // Page-cache copies are quick: the worker waits at its 21st file until
    // the close has come, and must stop at the next one.
    HeldAtFile held(host->store, m_progress, kHoldAt);
    ASSERT_TRUE(frame->StartBackupThread(target));
    CloseWhen(way, [&] { return held.Reached(); });
    ExpectEndedInTime(way.name);
    EXPECT_FALSE(host->abandoned) << "the backup worker ended by itself";
    // The backup's own folder, and its Card folder.
    std::string copies;
    for (const auto& e : fs::directory_iterator(target)) copies = e.path().string() + "/Card";
    const std::size_t copied = ExpectWholeCopies(copies, stored, way.name);
    EXPECT_GE(copied, static_cast<std::size_t>(kHoldAt));
    EXPECT_LE(copied, static_cast<std::size_t>(kHoldAt + 1)) << "the backup stopped at its next file";
    EXPECT_EQ(storetest::FilesIn(card).size(), static_cast<std::size_t>(kFiles))
        << "the store itself is untouched";
    EXPECT_EQ(ExpectWholeInTheStore(stored, way.name), static_cast<std::size_t>(kFiles));
  }
}

// A prepared stick arrives with 400 files in its transfer folders: a real
// ext4 file system loop-mounted where the machine allows it, else a folder
// standing in for it. The mount watch finds it and the import runs on its
// worker, which the close catches part-way: each file is then either in the
// store or still on the stick, whole, and never in both.
TEST_P(CloseDuringStoreTest, AStickImportStopsAtItsNextFileAndTheProgramEnds) {
  FixtureVolumes volumes(root / "volumes");
  const std::string stick = root / "volumes/media/STICK";  // where the table will place it
  fs::create_directories(stick);
  storetest::LoopVolume ext4(root / "stick.img", "ext4", stick, 64);
  if (!ext4.Mounted()) std::printf("a folder stands in for the ext4 stick: %s\n", ext4.Why().c_str());
  const std::string transfer = stick + "/Kestrum/Transfers";
  fs::create_directories(transfer + "/card");
  std::ofstream(stick + "/KestrumVol.ini")
      << "[GENERAL]\r\nValid=1\r\nBackupPath=\\Kestrum\\Backups\r\nTransferPath=\\Kestrum\\Transfers\r\n";
  Sources sources;
  std::map<std::string, std::string> onStick;  // name: where it waits
  for (int i = 0; i < kFiles / 2; ++i) {
    const std::string card = "C_DRIVER" + std::to_string(1000 + i) + ".esm";
    sources[card] = storetest::CardFile({.surname = "DRIVER" + std::to_string(i)});
    onStick[card] = transfer + "/card/" + card;
    const std::string vu = "V_TRUCK" + std::to_string(1000 + i) + ".ddd";
    sources[vu] = storetest::VuFile({.registration = "TRUCK-" + std::to_string(i)});
    onStick[vu] = transfer + "/" + vu;
  }
  for (const auto& [name, path] : onStick) storetest::WriteBytes(path, sources[name]);
  platform::ini::WriteInt("POMRICK", "AutoImportIn", 1, g_SettingsFile);
  platform::ini::WriteInt("POMRICK", "AutoImportPromptOff", 1, g_SettingsFile);
  platform::ini::WriteInt("POMRICK", "AutoBackUp", 0, g_SettingsFile);
  {
    const CloseWay& way = kCloseWays[GetParam()];
    StartFrame();
    frame->InitStickWatch();
    HeldAtFile held(host->store, m_progress, kHoldAt);
    // The stick comes into the mount table: as the system mounts it.
    ASSERT_EQ(volumes.AddStick("sdb", "STICK", ext4.Mounted() ? "ext4" : "vfat"), stick);
    // Once, the progress window as the user sees it meanwhile (drawn after
    // a moment of the message loop).
    std::optional<std::chrono::steady_clock::time_point> seen;
    CloseWhen(way, [&] {
      if (!held.Reached()) return false;
      if (GetParam() != 0) return true;
      const auto now = std::chrono::steady_clock::now();
      if (!m_progress->IsShown()) return false;
      if (!seen) seen = now;
      if (now - *seen < std::chrono::milliseconds(300)) return false;
      EXPECT_TRUE(SaveScreenRect(m_progress->GetScreenRect(), ScreenshotPath("store_progress_stick_import")));
      return true;
    });
    ExpectEndedInTime(way.name);
    EXPECT_FALSE(host->abandoned) << "the stick's import worker ended by itself";
    const std::size_t stored = ExpectWholeInTheStore(sources, way.name);
    EXPECT_GE(stored, static_cast<std::size_t>(kHoldAt));
    EXPECT_LE(stored, static_cast<std::size_t>(kHoldAt + 1)) << "the import stopped at its next file";
    const std::string card = GetCardDataDirectory(), vu = GetVUDataDirectory();
    for (const auto& [name, path] : onStick) {
      const bool inStore = fs::exists(card + "/" + name) || fs::exists(vu + "/" + name);
      if (fs::exists(path)) {
        EXPECT_FALSE(inStore) << way.name << ": " << name << " was imported but left on the stick";
        EXPECT_EQ(storetest::ReadBytes(path), sources[name]) << way.name << ": " << name << " on the stick";
      } else {
        EXPECT_TRUE(inStore) << way.name << ": " << name << " left the stick without reaching the store";
      }
    }
  }
}

// The first start offers an earlier installation's data; the close comes
// during its import of 400 files. Nothing more is asked then, and no answer
// the user never gave is kept: the other vendor's archive is offered again
// at the next start.
TEST_P(CloseDuringStoreTest, TheFirstStartsImportStopsAtItsNextFileAndTheProgramEnds) {
  // The data root one folder down: the other vendor's configuration lies
  // beside it, inside this test's folder.
  ScopedEnv nested("KESTRUM_DATA_ROOT", root / "data");
  InitProgramGlobals();
  fs::create_directories(GetCardDataDirectory());
  fs::create_directories(GetVUDataDirectory());

  const std::string earlier = root.MakeFolder("earlier");
  storetest::WriteEarlierInstallation(MachineHiveFile(), root / "install", earlier);
  Sources sources;
  for (int i = 0; i < kFiles / 2; ++i) {
    const std::string card = "C_DRIVER" + std::to_string(1000 + i) + ".esm";
    sources[card] = storetest::CardFile({.surname = "DRIVER" + std::to_string(i)});
    fs::create_directories(earlier + "/digital_files/card");
    storetest::WriteBytes(earlier + "/digital_files/card/" + card, sources[card]);
    const std::string vu = "V_TRUCK" + std::to_string(1000 + i) + ".ddd";
    sources[vu] = storetest::VuFile({.registration = "TRUCK-" + std::to_string(i)});
    fs::create_directories(earlier + "/digital_files/vu");
    storetest::WriteBytes(earlier + "/digital_files/vu/" + vu, sources[vu]);
  }
  const std::string archive = root.MakeFolder("archive");
  storetest::WriteBytes(archive + "/C_FERRO.esm", storetest::CardFile({.surname = "FERRO"}));
  const std::string config =
      fs::path(g_ProgramFolder).parent_path().string() + "/Halvard/ferroLink/application.config";
  ASSERT_EQ(config.rfind(root.Path(), 0), 0u) << "the configuration stays in the test's folder";
  fs::create_directories(fs::path(config).parent_path());
  std::ofstream(config) << "<ArchiveFolder>" << archive << "</ArchiveFolder>";
  {
    const CloseWay& way = kCloseWays[GetParam()];
    StartFrame(false);                      // the window shows once these imports are done
    frame->answers = {MessageAnswer::Yes};  // import the earlier installation's data
    const std::string card = GetCardDataDirectory();
    CloseWhen(way, [&] { return EntriesIn(card) >= kHoldAt; });
    // As the start runs them: on this thread, before the message loop.
    RunStartupImports(host->store);
    EXPECT_FALSE(CFileProgressStatus::IsOperationPumping());
    ExpectEndedInTime(way.name);
    const std::size_t stored = ExpectWholeInTheStore(sources, way.name);
    EXPECT_GE(stored, static_cast<std::size_t>(kHoldAt));
    EXPECT_LT(stored, static_cast<std::size_t>(kFiles)) << "the import stopped at the close";
    EXPECT_EQ(SourceCount(earlier), static_cast<std::size_t>(kFiles))
        << "the earlier installation is untouched";
    EXPECT_EQ(GetImportSourceFolder(), "") << "the archive is not watched";
    EXPECT_EQ(platform::ini::ReadInt("GENERAL", "FERROLINKIMPORT", 1, g_SettingsFile), 1)
        << "the archive was never offered, so it is offered at the next start";
  }
  SetImportSourceFolder("");
}

// The modal windows a stick, an import or a send puts up, each on the
// stack of the code that asked: the close comes while one is on screen, and
// the program ends without freeing a window that code still holds, and
// without asking anything more. The stick's prompts come from a real ext4
// stick where the machine allows it.
struct OpenPrompt {
  const char* what;
  // Makes the window come; called once the frame is on screen.
  std::function<void(CloseDuringStoreTest& test, Frame& frame)> open;
};

// Counts the modal dialogs whose ShowModal runs (the desktop's own choosers
// among them, which are no top-level windows of wx's list).
class ModalCount : public wxModalDialogHook {
 public:
  ModalCount() { Register(); }
  ~ModalCount() override { Unregister(); }
  int Open() const { return m_open; }

 protected:
  int Enter(wxDialog*) override {
    ++m_open;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { --m_open; }

 private:
  int m_open = 0;
};

TEST_P(CloseDuringStoreTest, APromptOrDialogOnScreenEndsAndTheProgramEnds) {
  storetest::WriteBytes(GetCardDataDirectory() + "/C_JOHN.esm", storetest::CardFile());
  host->store.RebuildIndex();
  FixtureVolumes volumes(root / "volumes");
  const std::string stick = root / "volumes/media/STICK";
  fs::create_directories(stick);
  storetest::LoopVolume ext4(root / "stick.img", "ext4", stick, 16);
  if (!ext4.Mounted()) std::printf("a folder stands in for the ext4 stick: %s\n", ext4.Why().c_str());
  fs::create_directories(stick + "/Kestrum/Transfers");
  std::ofstream(stick + "/KestrumVol.ini") << "[GENERAL]\r\nValid=1\r\n";
  storetest::WriteBytes(stick + "/Kestrum/Transfers/V_AB123.ddd", storetest::VuFile());
  int arrivals = 0;
  bool inTable = false;
  const auto arrive = [&](bool import) {
    platform::ini::WriteInt("POMRICK", "AutoImportIn", import ? 1 : 0, g_SettingsFile);
    platform::ini::WriteInt("POMRICK", "AutoImportPromptOff", 0, g_SettingsFile);
    platform::ini::WriteInt("POMRICK", "AutoBackUp", 1, g_SettingsFile);
    platform::ini::WriteInt("POMRICK", "AutoBackUpPromptOff", 0, g_SettingsFile);
    const std::string disk = std::string("sd") + static_cast<char>('b' + arrivals++);
    ASSERT_EQ(volumes.AddStick(disk, "STICK", ext4.Mounted() ? "ext4" : "vfat"), stick);
    inTable = true;
  };
  // The command comes from the message loop, as a click would: from a
  // timer (a posted call would run inside the pending-event pass, where the
  // toolkit holds the other timers back while the dialog is up).
  const auto command = [](int id) {
    return [id](CloseDuringStoreTest&, Frame& frame) {
      auto* timer = new wxTimer;
      timer->Bind(wxEVT_TIMER, [&frame, id, timer](wxTimerEvent&) {
        wxTheApp->CallAfter([timer] { delete timer; });
        wxCommandEvent event(wxEVT_MENU, WxId(id));
        frame.ProcessWindowEvent(event);
      });
      timer->StartOnce(20);
    };
  };
  const OpenPrompt prompts[] = {
      // After it the backup prompt would come: it must not.
      {"the stick's import prompt", [&](CloseDuringStoreTest&, Frame&) { arrive(true); }},
      {"the stick's backup prompt", [&](CloseDuringStoreTest&, Frame&) { arrive(false); }},
      {"the send-files wizard", command(ID_SEND_FILES)},
      {"the backup sheet", command(ID_BACKUP)},
      // Backup to the stick with no stick in: the retry window waits for one.
      {"the retry window waiting for the stick",
       [](CloseDuringStoreTest&, Frame& frame) {
         auto* timer = new wxTimer;
         timer->Bind(wxEVT_TIMER, [&frame, timer](wxTimerEvent&) {
           wxTheApp->CallAfter([timer] { delete timer; });
           frame.OnBackup([](std::string&) { return 12; });
         });
         timer->StartOnce(20);
       }},
  };
  // The close comes as a message does (a second start's -STOP, the window
  // manager's close): posted, so it is handled in the dialog's own loop
  // among the other pending work, the deletion of windows included.
  const CloseWay& given = kCloseWays[GetParam()];
  const CloseWay way{given.name, given.test,
                     [&given](wxFrame& f) { f.CallAfter([&f, &given] { given.close(f); }); }};
  ModalCount modal;
  for (const OpenPrompt& prompt : prompts) {
    SCOPED_TRACE(prompt.what);
    if (frame.get() == nullptr) {
      StartFrame();
      frame->InitStickWatch();
      frame->OpenNavigator();
      frame->CreateRetryDialog();
      Pump(200);
    }
    prompt.open(*this, *frame);
    CloseWhileAsking(
        way, [&] { return modal.Open() > 0; }, std::string(way.name) + " during " + prompt.what);
    EXPECT_EQ(modal.Open(), 0) << "nothing is asked once the program closes";
    if (std::exchange(inTable, false)) volumes.Remove(stick);
    Pump(50);
  }
}

// A worker waiting for the user's answer to a question it put on screen:
// the copy-failure box of a backup onto a full disk, the box about a file
// too large for the store during a stick's import, and the retry window of
// a send to the stick that is not in. The close answers the worker at once
// (as Cancel would), so the program ends within five seconds with its
// workers ended, and nothing is left half-written.
TEST_P(CloseDuringStoreTest, AWorkerWaitingForAnAnswerIsAnsweredAndTheProgramEnds) {
  const std::string card = GetCardDataDirectory();
  Sources stored;
  for (int i = 0; i < 15; ++i) {
    const std::string name = "C_DRIVER" + std::to_string(1000 + i) + ".esm";
    stored[name] = storetest::CardFile({.surname = "DRIVER" + std::to_string(i)});
    storetest::WriteBytes(card + "/" + name, stored[name]);
  }
  host->store.RebuildIndex();
  const std::uintmax_t size = fs::file_size(card + "/C_DRIVER1000.esm");
  const std::string disk = root.MakeFolder("full");
  const storetest::TmpfsVolume full(disk, ((size + 4095) / 4096) * 4096 * 3 + 3 * 4096);
  if (!full.Mounted()) GTEST_SKIP() << "this machine does not let the test mount a tmpfs (needs root)";
  FixtureVolumes volumes(root / "volumes");
  std::string inTable;  // a stick the mount table holds
  struct Question {
    const char* what;
    std::function<void(Frame& frame)> ask;
  };
  const Question questions[] = {
      {"the copy-failure box of a backup onto a full disk",
       [&](Frame& frame) { ASSERT_TRUE(frame.StartBackupThread(disk)); }},
      {"the box about a file too large, from a stick's import",
       [&](Frame& frame) {
         platform::ini::WriteInt("POMRICK", "AutoImportIn", 1, g_SettingsFile);
         platform::ini::WriteInt("POMRICK", "AutoImportPromptOff", 1, g_SettingsFile);
         platform::ini::WriteInt("POMRICK", "AutoBackUp", 0, g_SettingsFile);
         frame.InitStickWatch();
         const std::string stick = root / "volumes/media/STICK";  // where the table will place it
         fs::create_directories(stick + "/Kestrum/Transfers");
         std::ofstream(stick + "/KestrumVol.ini") << "[GENERAL]\r\nValid=1\r\n";
         storetest::WriteBytes(stick + "/Kestrum/Transfers/V_HUGE.ddd",
                               storetest::Bytes(6 * 1024 * 1024, 0x55));
         ASSERT_EQ(volumes.AddStick("sdb", "STICK"), stick);
         inTable = stick;
       }},
      {"the retry window of a send to the stick that is not in",
       [&](Frame& frame) { ASSERT_TRUE(frame.StartTransferThread(12, false, false, -1)); }},
  };
  const CloseWay& way = kCloseWays[GetParam()];
  ModalCount modal;
  for (const Question& question : questions) {
    SCOPED_TRACE(question.what);
    StartFrame();
    frame->realBoxes = true;
    frame->CreateRetryDialog();
    Pump(100);
    question.ask(*frame);
    CloseWhileAsking(
        way, [&] { return modal.Open() > 0; }, std::string(way.name) + " during " + question.what);
    EXPECT_FALSE(host->abandoned) << "the worker ended by itself";
    host->abandoned = false;
    for (const auto& e : fs::recursive_directory_iterator(disk))
      EXPECT_FALSE(IsStoreTempFileName(e.path().filename().string())) << "half-written: " << e.path();
    EXPECT_EQ(ExpectWholeInTheStore(stored, way.name), stored.size()) << "the store is whole";
    if (!inTable.empty()) volumes.Remove(std::exchange(inTable, ""));
    Pump(50);
  }
}

INSTANTIATE_TEST_SUITE_P(ByEachWay, CloseDuringStoreTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kCloseWays[info.param].test);
                         });

}  // namespace
