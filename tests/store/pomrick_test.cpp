// The USB stick: marker rules, the stick's folders and their checks, the
// finder, preparing a stick, and what an arriving stick starts: import and
// backup with and without their prompts, on fixture volumes (temporary
// folders standing in for mounted sticks).

#include "store/pomrick.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "core/text_table.h"
#include "platform/ui_thread.h"
#include "platform/volumes.h"
#include "store/pomrick_arrival.h"
#include "tests/store/loop_volume.h"
#include "tests/store/store_fixture.h"
#include "tests/support/fixture_volumes.h"
#include "tests/support/stub_program.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;

// Small helpers and two fixtures set up throwaway sticks: PomrickTest checks the marker, the
// folder values and the finder directly, while ArrivalTest drives PomrickArrival from a stick's
// arrival to the stored files, backups and messages. Workers run on their own threads and post to
// QueuedUi, so a test has to drain that queue before follow-up work reaches its own thread.
// GatedFrame stops workers at their status messages, which makes the moments between start and
// finish observable. Settings and queued answers must be in place before OnVolumeArrival is
// called, because prompts are answered inside that call or during a later drain.
std::string Text(int n) { return g_TextTable.GetText(n); }

// Replaces the whole marker, since the stream truncates an existing file, so a test can change a
// stick's rules part-way by calling this again. The stream is a temporary and closes at the end of
// the statement, so the bytes are in the file before the next line reads it.
void WriteMarker(const std::string& stick, const std::string& content) {
  std::ofstream(stick + "/KestrumVol.ini") << content;
}

// The test's thread stands in for the user-interface thread: what workers
// post to it waits in a queue until the test drains it.
class QueuedUi {
 public:
  // The posting function captures this and is called from worker threads, so the queue is touched
  // under the mutex only.
  QueuedUi() {
    platform::ui::AttachUi([this](std::function<void()> fn) {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(std::move(fn));
    });
  }
  // The attached function points at this object, so it is detached before the mutex and the queue
  // are destroyed.
  ~QueuedUi() { platform::ui::DetachUi(); }
  // Runs what is queued now; the count run.
  int Drain() {
    // Work posted by a task that runs here is picked up in the same call, because the loop ends
    // only when it finds the queue empty. With one task queued that posts another, the result is
    // 2.
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) return n;
        // The task is moved out under the lock and run after the lock is released. Running it with
        // the mutex held would deadlock as soon as the task posted something itself, and would
        // hold up workers that want to post.
        fn = std::move(m_queue.front());
        m_queue.pop_front();
      }
      fn();
      ++n;
    }
  }
  // Drains until done() holds or about 20 s passed.
  bool DrainUntil(const std::function<bool()>& done) {
    // At most 2000 rounds of 10 ms sleep, so a worker that hangs fails the test rather than
    // blocking it for ever. The condition is tested before each round, so a state that already
    // holds costs no wait.
    for (int i = 0; i < 2000 && !done(); ++i) {
      Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A worker may post its last task just as the condition becomes true. This drain runs such
    // leftovers, and the condition is then evaluated afresh, since one of them may have changed
    // it.
    Drain();
    return done();
  }

 private:
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_queue;
};

// Adds a table of fixture volumes to the store fixture. The sticks are folders below the test's
// temporary folder, so a test can write to them by ordinary paths and take them out of the table
// again.
class PomrickTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    m_frame.m_bInTray = false;
  }
  // A mounted, prepared stick with its two folders.
  std::string PreparedStick(const std::string& disk, const std::string& name) {
    // The marker names both folders but neither is created here. Tests that need files waiting on
    // the stick create the transfer folder themselves.
    const std::string stick = m_volumes.AddStick(disk, name);
    WriteMarker(
        stick,
        "[GENERAL]\r\nValid=1\r\nBackupPath=\\Kestrum\\Backups\r\nTransferPath=\\Kestrum\\Transfers\r\n");
    return stick;
  }
  FixtureVolumes m_volumes{m_tmp / "volumes"};
};

TEST_F(PomrickTest, ValidMustBeExactlyOne) {
  const std::string stick = m_volumes.AddStick("sdb", "STICK");
  struct Case {
    const char* comment;
    const char* marker;
    bool stick;
  } cases[] = {
      {"the prepared form", "[GENERAL]\nValid=1\n", true},
      {"letter case of section and key does not matter", "[general]\nVALID=1\n", true},
      {"read as an integer, as the profile calls read it", "[GENERAL]\nValid=01\n", true},
      {"2 is no stick", "[GENERAL]\nValid=2\n", false},
      {"0 is no stick", "[GENERAL]\nValid=0\n", false},
      {"an empty value takes the default 0", "[GENERAL]\nValid=\n", false},
      {"another section", "[OTHER]\nValid=1\n", false},
      {"no key", "[GENERAL]\nBackupPath=\\x\n", false},
      {"bytes that are no INI file", "\x01\xff\x00garbage\n[GENERAL\nValid", false},
  };
  // The two checks must be exact opposites: a volume recognised as the program's stick is refused
  // the system's autoplay, and one that is not recognised is allowed it.
  for (const Case& c : cases) {
    WriteMarker(stick, c.marker);
    EXPECT_EQ(IsPomrickVolume(stick), c.stick) << c.comment;
    EXPECT_EQ(CQueryCancelAutoplay().AllowAutoPlay(stick), !c.stick) << c.comment;
  }
  // A good marker is put back after the table of cases, so the refusals further down come from the
  // change made there and not from bad content left by the last case.
  WriteMarker(stick, "[GENERAL]\nValid=1\n");
  EXPECT_TRUE(IsPomrickVolume(stick + "/Kestrum/Transfers/a.ddd")) << "any path on the stick names it";
  EXPECT_FALSE(CQueryCancelAutoplay::Register()) << "nothing to register with on this system";

  // The file, folder and pipe below take turns at the same name, so each is removed before the
  // next is made; mkfifo fails when the name is already taken.
  fs::remove(stick + "/KestrumVol.ini");
  EXPECT_FALSE(IsPomrickVolume(stick)) << "no marker";
  fs::create_directory(stick + "/KestrumVol.ini");
  EXPECT_FALSE(IsPomrickVolume(stick)) << "a folder of that name";
  fs::remove(stick + "/KestrumVol.ini");
  ASSERT_EQ(::mkfifo((stick + "/KestrumVol.ini").c_str(), 0600), 0);
  EXPECT_FALSE(IsPomrickVolume(stick)) << "a pipe is never read (the read would wait for ever)";
  // The pipe has to go before the next marker is written: opening a pipe for writing waits for a
  // reader, and there is none here.
  fs::remove(stick + "/KestrumVol.ini");
  // The content alone would pass, because the section and Valid=1 come first and the rest is a run
  // of semicolons. The refusal therefore depends on the size of the file, which is a little over
  // 100,000 bytes.
  WriteMarker(stick, "[GENERAL]\nValid=1\n" + std::string(100000, ';'));
  EXPECT_FALSE(IsPomrickVolume(stick)) << "larger than a marker can be";
}

// StickFolder turns a value from the marker into a real path on the stick, or nullopt when the
// value could lead elsewhere. The folder need not exist: Kestrum/Transfers is accepted below
// although only Kestrum/inner was created.
TEST_F(PomrickTest, FolderValuesStayOnTheStick) {
  const std::string stick = m_volumes.AddStick("sdb", "STICK");
  const std::string outside = m_tmp.MakeFolder("outside");
  fs::create_directories(stick + "/Kestrum/inner");
  fs::create_directory_symlink(outside, stick + "/out");                  // a link off the stick
  fs::create_directory_symlink(stick + "/Kestrum/inner", stick + "/in");  // a link that stays on it
  fs::create_directory_symlink(stick + "/gone", stick + "/dangling");     // a link to nothing (yet)
  // Results are compared with the resolved path of the stick, because StickFolder returns paths
  // with links resolved and the temporary folder may itself be reached through one.
  const std::string real = fs::canonical(stick).string();
  struct Case {
    const char* value;
    std::optional<std::string> folder;
  } cases[] = {
      {"\\Kestrum\\Transfers", real + "/Kestrum/Transfers"},
      {"Kestrum/Transfers", real + "/Kestrum/Transfers"},  // no leading separator, forward slashes
      {"\\Kestrum\\.\\Transfers\\", real + "/Kestrum/Transfers"},
      {"\\", real},  // the stick's root
      {"", real},
      {"\\in\\sub", real + "/Kestrum/inner/sub"},  // through a link that stays on the stick
      {"\\..\\outside", std::nullopt},             // climbs out
      {"\\Kestrum\\..\\..\\outside", std::nullopt},
      {"..", std::nullopt},
      {"/etc", std::nullopt},         // an absolute path of this system
      {"C:\\Windows", std::nullopt},  // another drive
      {"c:relative", std::nullopt},
      {"\\\\server\\share", std::nullopt},  // a network path
      {"//server/share", std::nullopt},
      {"\\out", std::nullopt},  // a link off the stick
      {"\\out\\Transfers", std::nullopt},
      {"\\dangling\\x", std::nullopt},  // a link that leads nowhere may lead anywhere
  };
  // Climbing is judged by where the path ends up, as with \Kestrum\..\..\outside: one level down
  // and two up lands above the stick's root, so it is refused. By contrast, \in\sub follows the
  // link to Kestrum/inner and gives Kestrum/inner/sub, which is still below the root.
  for (const Case& c : cases) EXPECT_EQ(StickFolder(stick, c.value), c.folder) << c.value;
  // A trailing slash on the stick's own path must not show up as a double slash in the result.
  EXPECT_EQ(StickFolder(stick + "/", "\\x"), real + "/x");
  EXPECT_EQ(StickFolder("relative", "\\x"), std::nullopt);
  EXPECT_EQ(StickFolder("", "\\x"), std::nullopt);
  // The length 4 is passed so that the zero byte and the b after it stay in the string; built from
  // the bare literal it would end after \a and be an acceptable folder name.
  EXPECT_EQ(StickFolder(stick, std::string("\\a\0b", 4)), std::nullopt);
}

TEST_F(PomrickTest, FolderGettersUseDefaultsAndChecks) {
  const std::string stick = m_volumes.AddStick("sdb", "STICK");
  const std::string real = fs::canonical(stick).string();
  CPomrick finder;
  EXPECT_EQ(finder.GetTransferPath(), std::nullopt) << "no drive yet";
  WriteMarker(stick, "[GENERAL]\nValid=1\n");
  // The drive is given with a trailing slash, and the expected folders still come out without a
  // doubled one.
  finder.SetDrive(stick + "/");
  EXPECT_EQ(finder.GetTransferPath(), real + "/Kestrum/Transfers") << "the defaults";
  EXPECT_EQ(finder.GetBackupPath(), real + "/Kestrum/Backups");
  // The marker changes while the finder keeps its drive, and the getters must return the new
  // values without another SetDrive. A value that is present but climbs off the stick gives
  // nullopt; it does not fall back to the default folder.
  WriteMarker(stick, "[GENERAL]\nValid=1\nTransferPath=\\In\nBackupPath=..\\..\\tmp\n");
  EXPECT_EQ(finder.GetTransferPath(), real + "/In");
  EXPECT_EQ(finder.GetBackupPath(), std::nullopt);
}

// The finder passes over removable volumes without a valid marker and volumes that are not
// removable, and takes the first that remains.
TEST_F(PomrickTest, FindStickTakesTheFirstInTableOrder) {
  CPomrick finder;
  EXPECT_FALSE(finder.FindStick());
  const std::string plain = m_volumes.AddStick("sdb", "PLAIN");
  WriteMarker(plain, "[GENERAL]\nValid=2\n");
  // The disk named sdd is added before sdc and is expected first, so sorting by device name would
  // fail this test.
  const std::string first = PreparedStick("sdd", "FIRST");
  const std::string second = PreparedStick("sdc", "SECOND");
  // A fixed disk with a marker is no stick.
  const std::string fixed = m_volumes.AddStick("sde", "FIXED", "ext4", false);
  WriteMarker(fixed, "[GENERAL]\nValid=1\n");
  EXPECT_TRUE(finder.FindStick());
  EXPECT_EQ(finder.m_strDrive, first);
  m_volumes.Remove(first);
  EXPECT_TRUE(finder.FindStick());
  EXPECT_EQ(finder.m_strDrive, second);
  m_volumes.Remove(second);
  // The finder still holds the result of the earlier search at this point. A search that finds
  // nothing has to clear m_bFound, or callers would go on using a stick that has left.
  EXPECT_FALSE(finder.FindStick());
  EXPECT_FALSE(finder.m_bFound);
}

TEST_F(PomrickTest, ListRemovableDrivesKeepsTwentySix) {
  CPomrick finder;
  // Filling the slots with a visible word beforehand shows that the listing writes to them and
  // does not merely leave suitable values in place.
  finder.m_Drives.fill("stale");
  std::vector<std::string> points;
  for (int i = 0; i < 30; ++i) {
    // Two letters are needed because there are more sticks than letters: i = 0 gives sdaa, 25
    // gives sdaz, 26 gives sdba and 29 gives sdbd.
    const std::string disk =
        std::string("sd") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26);
    points.push_back(m_volumes.AddStick(disk, "S" + std::to_string(i)));
  }
  finder.ListRemovableDrives();
  for (int i = 0; i < CPomrick::kMaxDrives; ++i)
    EXPECT_EQ(finder.m_Drives[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(i)]);
  // After the long list one stick remains, so the second listing has to overwrite slot 0 and empty
  // slot 1, which still holds the path of S1 from the first listing.
  for (int i = 0; i < 30; ++i) m_volumes.Remove(points[static_cast<std::size_t>(i)]);
  m_volumes.AddStick("sdz", "ONLY");
  finder.ListRemovableDrives();
  EXPECT_EQ(finder.m_Drives[0], m_tmp / "volumes/media/ONLY");
  EXPECT_EQ(finder.m_Drives[1], "") << "the rest are emptied";
}

TEST_F(PomrickTest, PrepareStickWritesTheMarkerAndTheLabel) {
  const std::string bin = m_tmp.MakeFolder("bin");
  // PATH is narrowed to the folder with the stub, so a label tool installed on the machine cannot
  // be found and run.
  ScopedEnv path("PATH", bin);
  StubProgram fatlabel(bin, "fatlabel");
  const std::string stick = m_volumes.AddStick("sdb", "STICK");
  CPomrick finder;
  ASSERT_TRUE(finder.PrepareStick(stick, "Kestrum"));
  EXPECT_TRUE(IsPomrickVolume(stick));
  EXPECT_EQ(finder.m_strDrive, stick);
  EXPECT_TRUE(finder.m_bFound);
  const std::string marker = stick + "/KestrumVol.ini";
  EXPECT_EQ(platform::ini::ReadString("GENERAL", "BackupPath", "", marker), "\\Kestrum\\Backups");
  EXPECT_EQ(platform::ini::ReadString("GENERAL", "TransferPath", "", marker), "\\Kestrum\\Transfers");
  // The label tool is given the partition, /dev/sdb1, and not the disk sdb or the mount point,
  // followed by the new label.
  EXPECT_EQ(fatlabel.Runs(), (std::vector<std::vector<std::string>>{{"/dev/sdb1", "Kestrum"}}));
  ASSERT_TRUE(finder.PrepareStick(stick, ""));
  EXPECT_EQ(fatlabel.Runs().size(), 1u) << "an empty label leaves the label alone";

  // How the label went is told: written, its tool failing, or no tool.
  using platform::volumes::ToolResult;
  // Starts at a value other than the one expected, so the check for Done proves that PrepareStick
  // wrote to it.
  ToolResult labelled = ToolResult::Failed;
  ASSERT_TRUE(finder.PrepareStick(stick, "Kestrum", &labelled));
  EXPECT_EQ(labelled, ToolResult::Done);
  fatlabel.SetExitCode(1);
  ASSERT_TRUE(finder.PrepareStick(stick, "Kestrum", &labelled)) << "the stick is ready all the same";
  EXPECT_EQ(labelled, ToolResult::Failed);
  // With the stub gone from the only folder on PATH, no label tool can be found. That must be told
  // apart from a tool that ran and failed.
  fs::remove(fatlabel.Path());
  ASSERT_TRUE(finder.PrepareStick(stick, "Kestrum", &labelled));
  EXPECT_EQ(labelled, ToolResult::Unsupported);

  // A folder is no volume: no marker goes there.
  fs::create_directories(stick + "/sub");
  // A marker belongs at the root of a mounted volume. The folder exists and could be written to,
  // so the refusal must come from its not being a mount point, and it must come before anything is
  // written.
  EXPECT_FALSE(finder.PrepareStick(stick + "/sub", ""));
  EXPECT_FALSE(fs::exists(stick + "/sub/KestrumVol.ini"));
  EXPECT_FALSE(finder.PrepareStick("relative", ""));
}

TEST_F(PomrickTest, PrepareStickOnAReadOnlyStickChangesNothing) {
  const std::string stick = m_volumes.AddStick("sdb", "STICK");
  if (!MakeReadOnly(stick)) GTEST_SKIP() << "a read-only folder cannot be made here";
  CPomrick finder;
  // The result is kept and the stick made writable again before the checks, so a failed check does
  // not leave a read-only folder behind for the cleanup. The finder must not adopt a stick whose
  // marker could not be written.
  const bool prepared = finder.PrepareStick(stick, "Kestrum");
  MakeWritable(stick);
  EXPECT_FALSE(prepared);
  EXPECT_FALSE(finder.m_bFound);
  EXPECT_EQ(finder.m_strDrive, "");
  EXPECT_FALSE(fs::exists(stick + "/KestrumVol.ini"));
}

TEST_F(PomrickTest, LockEjectAndLabelOfAStick) {
  const std::string bin = m_tmp.MakeFolder("bin");
  ScopedEnv path("PATH", bin);
  StubProgram udisks(bin, "udisksctl");
  const std::string stick = m_volumes.AddStick("sdb", "STICK", "vfat", true, "FLEET");
  EXPECT_EQ(GetVolumeLabel(stick), "FLEET");
  EXPECT_EQ(GetVolumeLabel(m_tmp.Path()), "") << "no removable volume";
  EXPECT_TRUE(CanLockVolume(stick));
  m_volumes.HoldOpen(777, 4, stick + "/open.ddd");
  EXPECT_FALSE(CanLockVolume(stick)) << "a file open on it";
  EXPECT_FALSE(CanLockVolume(m_tmp.Path())) << "no removable volume";
  // The file recorded as open above is still held, yet the eject succeeds: its result follows the
  // tool's exit code and not CanLockVolume. A caller that wants to spare open files has to ask
  // CanLockVolume first.
  EXPECT_TRUE(EjectVolume(stick));
  EXPECT_EQ(udisks.Runs().size(), 2u) << "unmount and power-off";
  udisks.SetExitCode(1);
  EXPECT_FALSE(EjectVolume(stick)) << "a stick that stays mounted was not ejected";
  EXPECT_FALSE(EjectVolume(m_tmp.Path()));
}

// ---- arrival ----------------------------------------------------------------------

// A main frame whose status bar holds up every worker that writes to it
// until the test opens the gate: a worker can be caught in the middle.
class GatedFrame : public FakeMainFrame {
 public:
  void CloseGate() {
    std::lock_guard lock(m_gateMutex);
    m_open = false;
  }
  // The flag is set under the mutex the waiting workers test it under, so a worker cannot miss the
  // change between testing the flag and going to sleep.
  void OpenGate() {
    std::lock_guard lock(m_gateMutex);
    m_open = true;
    m_gateChanged.notify_all();
  }
  void SetStatusMessage(const std::string& text, bool keepEnd) override {
    // The thread that built the frame passes straight through. It is the one that opens the gate,
    // so making it wait here would hang the test.
    if (std::this_thread::get_id() != m_owner) {
      std::unique_lock lock(m_gateMutex);
      m_gateChanged.wait(lock, [&] { return m_open; });
    }
    // The gate's lock has been released by now, so the callback may take its time without blocking
    // CloseGate or OpenGate. It runs on the worker's thread and holds that worker at this point
    // until it returns, which lets a test pull a stick between two files.
    if (std::this_thread::get_id() != m_owner && onWorkerStatus) onWorkerStatus(text);
    FakeMainFrame::SetStatusMessage(text, keepEnd);
  }
  // Called with each status text a worker sets, before it shows.
  std::function<void(const std::string&)> onWorkerStatus;

 private:
  // Taken when the frame is constructed, so the frame has to be built on the test's thread for
  // workers to be told apart from it.
  const std::thread::id m_owner = std::this_thread::get_id();
  std::mutex m_gateMutex;
  std::condition_variable m_gateChanged;
  bool m_open = true;
};

// Runs PomrickArrival against a prepared stick, with scripted answers in place of the prompt
// window. m_asked records what was asked and in which order. The arrival object is declared last
// and reset in TearDown, so it goes before the queue and the frame it works with.
class ArrivalTest : public PomrickTest {
 protected:
  struct Asked {
    StickPromptMode mode;
    unsigned count;
    bool importRunning;
  };
  void SetUp() override {
    PomrickTest::SetUp();
    m_gate.m_bInTray = false;
    m_stick = PreparedStick("sdb", "STICK");
    m_transfer = m_stick + "/Kestrum/Transfers";
    fs::create_directories(m_transfer + "/card");
    // The prompt notes the question and whether an import was running at that moment, then takes
    // the next scripted answer. With no answer left it returns a default one, so a test that
    // expects no question checks m_asked rather than relying on the answer.
    m_arrival = std::make_unique<PomrickArrival>(m_store, [this](StickPromptMode mode, unsigned count) {
      m_asked.push_back({mode, count, m_arrival->IsImportRunning()});
      StickPromptAnswer answer;
      if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
      }
      return answer;
    });
  }
  void TearDown() override {
    // The gate opens first, because a worker still held at it could not finish and the wait below
    // would run its full 30 seconds. What the workers posted is then run while the arrival object
    // still exists, and only after that is the object destroyed.
    m_gate.OpenGate();
    EXPECT_TRUE(m_arrival->WaitForWorkers(std::chrono::seconds(30)));
    m_ui.Drain();
    m_arrival.reset();
  }
  void Settings(const std::string& key, int value) {
    platform::ini::WriteInt("POMRICK", key, value, g_SettingsFile);
  }
  // Covers running workers only. A backup prompt that is still to come does not count, so a test
  // expecting one must also wait for the question itself.
  bool Idle() { return !m_arrival->IsImportRunning() && !m_arrival->IsBackupRunning(); }
  std::vector<std::string> Backups() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code, a missing backup folder gives an empty list instead of an exception, so
    // tests can ask for the backups before one was ever made.
    for (const auto& e : fs::directory_iterator(m_stick + "/Kestrum/Backups", ec))
      out.push_back(e.path().string());
    return out;
  }
  std::vector<std::string> Balloons() const {
    std::vector<std::string> out;
    for (const auto& c : m_gate.CallsOf("ShowTrayBalloon")) out.push_back(c.text);
    return out;
  }

  // A prepared stick that is pulled as a user pulls one: a real ext4
  // volume, unmounted at once and lazily, where the machine lets the test
  // mount one; else a folder whose content goes with it.
  std::string PullableStick() {
    m_pullPoint = m_volumes.AddStick("sdp", "PULLED", "ext4");
    m_pullVolume = std::make_unique<LoopVolume>(m_tmp / "pulled.img", "ext4", m_pullPoint, 32);
    if (!m_pullVolume->Mounted())
      std::printf("a folder stands in for the ext4 stick: %s\n", m_pullVolume->Why().c_str());
    // Written after the mount: a file put in the mount point beforehand would be hidden by the
    // mounted volume.
    WriteMarker(m_pullPoint, "[GENERAL]\r\nValid=1\r\n");
    fs::create_directories(m_pullPoint + "/Kestrum/Transfers/card");
    return m_pullPoint;
  }
  void Pull() {
    if (m_pullVolume->Mounted()) {
      EXPECT_TRUE(m_pullVolume->Pull());
    } else {
      // Without a real mount, the folder is renamed with its files inside and an empty one takes
      // its place, much as an unmounted stick leaves its bare mount point. The renamed copy is
      // what LeftOnPulledStick counts later.
      fs::rename(m_pullPoint, m_pullPoint + ".pulled");
      fs::create_directory(m_pullPoint);
    }
    m_volumes.Remove(m_pullPoint);
  }
  // The tachograph files still on the pulled stick (its volume put back).
  std::size_t LeftOnPulledStick() {
    std::string transfer = m_pullPoint + ".pulled/Kestrum/Transfers";
    // The presence of the renamed folder tells which way the stick was pulled. If there is none,
    // the real volume has to be mounted again before its files can be counted.
    if (!fs::exists(m_pullPoint + ".pulled")) {
      EXPECT_TRUE(m_pullVolume->Remount());
      transfer = m_pullPoint + "/Kestrum/Transfers";
    }
    return FilesIn(transfer).size() + FilesIn(transfer + "/card").size();
  }

  GatedFrame m_gate;  // the main frame from here on
  std::string m_pullPoint;
  std::unique_ptr<LoopVolume> m_pullVolume;
  QueuedUi m_ui;
  std::string m_stick, m_transfer;
  std::deque<StickPromptAnswer> m_answers;
  std::vector<Asked> m_asked;
  std::unique_ptr<PomrickArrival> m_arrival;
};

TEST_F(ArrivalTest, OtherVolumesAreLeftToTheFrame) {
  WriteMarker(m_stick, "[GENERAL]\nValid=2\n");
  WriteBytes(m_transfer + "/a.ddd", VuFile());
  // False hands the arrival back to the caller; true means the stick is claimed, even when nothing
  // is started for it.
  EXPECT_FALSE(m_arrival->OnVolumeArrival(m_stick));
  EXPECT_FALSE(m_arrival->OnVolumeArrival(m_volumes.AddStick("sdc", "PLAIN")));
  EXPECT_TRUE(m_asked.empty());
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(fs::exists(m_transfer + "/a.ddd"));
}

TEST_F(ArrivalTest, BusyFrameStartsNothingButClaimsTheStick) {
  WriteBytes(m_transfer + "/a.ddd", VuFile());
  // With both prompts off, an idle frame would start the import and the backup at once, so the
  // busy flag is what holds them back here.
  Settings("AutoImportPromptOff", 1);
  Settings("AutoBackUpPromptOff", 1);
  m_gate.m_bBusy = true;
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick));
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(m_asked.empty());
  EXPECT_TRUE(fs::exists(m_transfer + "/a.ddd"));
  EXPECT_TRUE(Backups().empty());
}

TEST_F(ArrivalTest, WithoutPromptsImportThenBackup) {
  Settings("AutoImportPromptOff", 1);
  Settings("AutoBackUpPromptOff", 1);
  const Bytes card = CardFile();
  const Bytes vu = VuFile();
  WriteBytes(m_transfer + "/card/C_SMITH.ddd", card);
  WriteBytes(m_transfer + "/V_AB123.DDD", vu);
  WriteBytes(m_transfer + "/notes.txt", {'x'});  // no tachograph file: stays
  // Already in the store byte for byte: still removed from the stick.
  Vu("V_OLD.ddd", VuFile({.registration = "XY-999"}));
  WriteBytes(m_transfer + "/V_OLD.ddd", VuFile({.registration = "XY-999"}));

  // With the gate closed, the import stops at its first status message. The checks up to OpenGate
  // therefore see it under way however fast the machine is.
  m_gate.CloseGate();
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick));
  EXPECT_TRUE(m_arrival->IsImportRunning());
  EXPECT_TRUE(m_arrival->IsBackupRunning()) << "started, waiting for the import";
  EXPECT_FALSE(m_arrival->StartImportThread()) << "one import at a time";
  EXPECT_FALSE(m_arrival->StartBackupThread()) << "one backup at a time";
  EXPECT_TRUE(Backups().empty()) << "the backup waits for the import";
  m_gate.OpenGate();
  ASSERT_TRUE(m_ui.DrainUntil([&] { return Idle(); }));
  EXPECT_TRUE(m_asked.empty());
  EXPECT_FALSE(m_gate.m_bBusy.load());

  EXPECT_EQ(ReadBytes(m_card + "/C_SMITH.ddd"), card);
  EXPECT_EQ(ReadBytes(m_vu + "/V_AB123.DDD"), vu);
  EXPECT_EQ(FilesIn(m_transfer), (std::vector<std::string>{"notes.txt"}));
  EXPECT_TRUE(FilesIn(m_transfer + "/card").empty());

  // The backup came after the import: it holds the imported files.
  const auto backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(FilesIn(backups[0] + "/Card"), (std::vector<std::string>{"C_SMITH.ddd"}));
  EXPECT_EQ(FilesIn(backups[0] + "/VU"), (std::vector<std::string>{"V_AB123.DDD", "V_OLD.ddd"}));
  const auto balloons = Balloons();
  ASSERT_FALSE(balloons.empty());
  EXPECT_EQ(balloons.front(), Text(1057));
}

TEST_F(ArrivalTest, ImportYesThenTheBackupPromptAfterTheImport) {
  WriteBytes(m_transfer + "/V_AB123.ddd", VuFile());
  WriteBytes(m_transfer + "/card/C_SMITH.esm", CardFile());
  m_answers = {{.yes = true}, {.yes = true}};
  m_gate.CloseGate();
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick));
  ASSERT_EQ(m_asked.size(), 1u);
  EXPECT_TRUE(m_arrival->IsBackupPending()) << "the backup prompt waits while the import runs";
  m_ui.Drain();
  EXPECT_EQ(m_asked.size(), 1u);
  m_gate.OpenGate();
  EXPECT_EQ(m_asked[0].mode, StickPromptMode::Import);
  EXPECT_EQ(m_asked[0].count, 2u) << "the transfer folder and its card folder";
  EXPECT_EQ(m_arrival->Count(), 2u);
  // Being idle is not enough: the import may have ended while the backup question is still waiting
  // in the queue, so the wait asks for both questions as well.
  ASSERT_TRUE(m_ui.DrainUntil([&] { return m_asked.size() == 2 && Idle(); }));
  EXPECT_EQ(m_asked[1].mode, StickPromptMode::Backup);
  EXPECT_FALSE(m_asked[1].importRunning) << "asked once the import had ended";
  EXPECT_FALSE(m_arrival->IsBackupPending());
  EXPECT_TRUE(FilesIn(m_transfer).empty());
  const auto backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(FilesIn(backups[0] + "/VU"), (std::vector<std::string>{"V_AB123.ddd"}));
  // The answers without the box ticked keep the prompts.
  EXPECT_EQ(platform::ini::ReadInt("POMRICK", "AutoImportPromptOff", -1, g_SettingsFile), 0);
  EXPECT_EQ(platform::ini::ReadInt("POMRICK", "AutoBackUpPromptOff", -1, g_SettingsFile), 0);
}

TEST_F(ArrivalTest, NoWithTheBoxTickedRunsWithoutAskingNextTime) {
  WriteBytes(m_transfer + "/V_AB123.ddd", VuFile());
  m_answers = {{.yes = false, .dontAskAgain = true}, {.yes = false, .dontAskAgain = true}};
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick));
  // No drain comes first, so with no import to wait for, both questions are put inside the
  // OnVolumeArrival call itself.
  ASSERT_EQ(m_asked.size(), 2u) << "no import, so the backup is asked at once";
  EXPECT_EQ(m_asked[1].mode, StickPromptMode::Backup);
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(fs::exists(m_transfer + "/V_AB123.ddd"));
  // The ticked box is saved although the answer was No. It records that the question is not to be
  // asked again, not that the step is refused, so the next arrival carries the step out.
  EXPECT_EQ(platform::ini::ReadInt("POMRICK", "AutoImportPromptOff", 0, g_SettingsFile), 1);
  EXPECT_EQ(platform::ini::ReadInt("POMRICK", "AutoBackUpPromptOff", 0, g_SettingsFile), 1);

  // The next arrival imports and backs up without a question.
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick));
  ASSERT_TRUE(m_ui.DrainUntil([&] { return Idle(); }));
  EXPECT_EQ(m_asked.size(), 2u);
  EXPECT_FALSE(fs::exists(m_transfer + "/V_AB123.ddd"));
  EXPECT_EQ(Backups().size(), 1u);
}

TEST_F(ArrivalTest, AnotherStickArrivingDuringThePromptDoesNotChangeWhatYesImports) {
  WriteBytes(m_transfer + "/V_FIRST.ddd", VuFile({.registration = "FIRST-1"}));
  const std::string second = PreparedStick("sdc", "SECOND");
  fs::create_directories(second + "/Kestrum/Transfers");
  WriteBytes(second + "/Kestrum/Transfers/V_SECOND.ddd", VuFile({.registration = "SECOND-2"}));
  // Leaves the two import questions as the only ones, so the first call of the prompt belongs to
  // the first stick and the second call to the second.
  Settings("AutoBackUp", 0);
  bool nested = false;
  m_arrival = std::make_unique<PomrickArrival>(m_store, [&](StickPromptMode, unsigned) {
    if (!nested) {
      nested = true;
      // The second stick comes while the first one's question is on screen;
      // its own question is answered No.
      EXPECT_TRUE(m_arrival->OnVolumeArrival(second));
      return StickPromptAnswer{.yes = true};
    }
    return StickPromptAnswer{.yes = false};
  });
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick));
  ASSERT_TRUE(m_ui.DrainUntil([&] { return Idle(); }));
  EXPECT_EQ(FilesIn(m_vu), (std::vector<std::string>{"V_FIRST.ddd"}));
  EXPECT_TRUE(fs::exists(second + "/Kestrum/Transfers/V_SECOND.ddd"));
}

TEST_F(ArrivalTest, NothingWaitingAsksNoImportAndClosedPromptsSaveNothing) {
  // A closed prompt overrides the ticked box: the setting stays unwritten, so the read below gives
  // its default of -1.
  m_answers = {{.closed = true, .dontAskAgain = true}};
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick));
  ASSERT_EQ(m_asked.size(), 1u);
  EXPECT_EQ(m_asked[0].mode, StickPromptMode::Backup) << "an empty transfer folder asks nothing";
  EXPECT_EQ(m_arrival->Count(), 0u);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(platform::ini::ReadInt("POMRICK", "AutoBackUpPromptOff", -1, g_SettingsFile), -1);
  EXPECT_TRUE(Backups().empty());
}

TEST_F(ArrivalTest, SwitchedOffStepsAreLeftOut) {
  WriteBytes(m_transfer + "/V_AB123.ddd", VuFile());
  Settings("AutoImportIn", 0);
  Settings("AutoBackUp", 0);
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick)) << "still the program's stick";
  EXPECT_TRUE(m_asked.empty());
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(fs::exists(m_transfer + "/V_AB123.ddd"));
}

TEST_F(ArrivalTest, FilesKeptOnTheStickAreCountedAndTheResultShowsWithTheWindowUp) {
  Settings("AutoImportPromptOff", 1);
  Settings("AutoBackUp", 0);
  // A file too large for the store: it stays on the stick, and the box says why.
  WriteBytes(m_transfer + "/V_AB123.ddd", Bytes(6 * 1024 * 1024, 0x55));
  WriteBytes(m_transfer + "/card/C_SMITH.ddd", CardFile());
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick));
  ASSERT_TRUE(m_ui.DrainUntil([&] { return Idle(); }));
  EXPECT_TRUE(fs::exists(m_transfer + "/V_AB123.ddd"));
  EXPECT_FALSE(fs::exists(m_transfer + "/card/C_SMITH.ddd"));
  EXPECT_EQ(m_gate.Messages(),
            (std::vector<std::string>{g_TextTable.FormatText(1167, m_transfer + "/V_AB123.ddd", 5u)}));
  // The finished text is followed by the number of files kept, here 1. The same string is expected
  // in the one balloon and as the last status text.
  const std::string text = Text(1057) + ". " + g_TextTable.FormatText(1155, 1u);
  EXPECT_EQ(Balloons(), (std::vector<std::string>{text}));
  // The window is up (no tray): the balloon would never be seen, the status bar says it.
  const auto status = m_gate.StatusMessages();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), text);
}

// The stick is pulled while "Import N file(s)?" is up and the user then
// answers Yes: nothing was imported, and the status bar says the stick went,
// not that the files came in; nothing more is asked about that stick.
TEST_F(ArrivalTest, AStickPulledWhileItsImportIsAskedImportsNothingAndAsksNoMore) {
  const std::string stick = PullableStick();
  WriteBytes(stick + "/Kestrum/Transfers/V_AB123.ddd", VuFile());
  WriteBytes(stick + "/Kestrum/Transfers/card/C_SMITH.esm", CardFile());
  m_arrival = std::make_unique<PomrickArrival>(m_store, [&](StickPromptMode mode, unsigned count) {
    m_asked.push_back({mode, count, false});
    // Pulled before the answer goes back, so the import begins with its stick already gone. The
    // questions are recorded first, which keeps the count of 2 taken while the stick was still
    // there.
    if (mode == StickPromptMode::Import) Pull();
    return StickPromptAnswer{.yes = true};
  });
  EXPECT_TRUE(m_arrival->OnVolumeArrival(stick));
  ASSERT_TRUE(m_ui.DrainUntil([&] { return Idle(); }));
  ASSERT_EQ(m_asked.size(), 1u) << "no backup is asked for the stick that went";
  EXPECT_EQ(m_asked[0].count, 2u);
  EXPECT_TRUE(FilesIn(m_card).empty());
  EXPECT_TRUE(FilesIn(m_vu).empty());
  EXPECT_EQ(LeftOnPulledStick(), 2u);
  const auto status = m_gate.StatusMessages();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), Text(1860));
  EXPECT_EQ(m_gate.Messages(), std::vector<std::string>{Text(1860)}) << "and a box says it";
  // find gives 0 when a text begins with the finished message, so this rejects it anywhere in the
  // history and not just at the end.
  for (const std::string& text : status) EXPECT_NE(text.find(Text(1057)), 0u) << text;
}

// The stick is pulled part-way through its import: the files not yet taken
// stay on it, whole; the status bar counts what came in and what is left,
// and no backup is asked for the stick that went.
TEST_F(ArrivalTest, AStickPulledDuringItsImportCountsTheFilesLeftOnIt) {
  // 30 card files and 30 vehicle files make the 60. The status for number 21 is shown before that
  // file is taken, so 20 files are stored and 40 stay on the stick.
  constexpr unsigned kFiles = 60, kPullAt = 21;
  const std::string stick = PullableStick();
  const std::string transfer = stick + "/Kestrum/Transfers";
  for (unsigned i = 0; i < kFiles / 2; ++i) {
    // The name and the surname change with i, so no two files share a name or content and none can
    // be taken for a copy already in the store.
    WriteBytes(transfer + "/card/C_DRIVER" + std::to_string(100 + i) + ".esm",
               CardFile({.surname = "DRIVER" + std::to_string(i)}));
    WriteBytes(transfer + "/V_TRUCK" + std::to_string(100 + i) + ".ddd",
               VuFile({.registration = "TRUCK-" + std::to_string(i)}));
  }
  Settings("AutoImportPromptOff", 1);
  bool pulled = false;
  // Built from the same texts the import shows as progress, because the callback recognises the
  // moment by comparing the whole string.
  const std::string pullAt = Text(1052) + " " + g_TextTable.FormatText(1054, kPullAt, kFiles);
  m_gate.onWorkerStatus = [&](const std::string& text) {
    // exchange returns the old value, so the stick is pulled at the first match and not again if
    // the same text is shown twice.
    if (text == pullAt && !std::exchange(pulled, true)) Pull();
  };
  EXPECT_TRUE(m_arrival->OnVolumeArrival(stick));
  ASSERT_TRUE(m_ui.DrainUntil([&] { return Idle(); }));
  ASSERT_TRUE(pulled);
  EXPECT_TRUE(m_asked.empty()) << "no backup is asked for the stick that went";
  const std::size_t stored = FilesIn(m_card).size() + FilesIn(m_vu).size();
  EXPECT_EQ(stored, kPullAt - 1);
  EXPECT_EQ(LeftOnPulledStick(), kFiles - stored) << "every file is in the store or on the stick";
  const auto status = m_gate.StatusMessages();
  ASSERT_FALSE(status.empty());
  // The arguments are the files that came in, the total and the files left: 20, 60 and 40.
  const std::string told = g_TextTable.FormatText(1861, kPullAt - 1, kFiles, kFiles - (kPullAt - 1));
  EXPECT_EQ(status.back(), told);
  EXPECT_EQ(m_gate.Messages(), std::vector<std::string>{told}) << "and a box says it";
}

// Files sent to the stick come back from it on another computer, whatever
// the store's extension: .tgd among them. The prompt counts them all.
TEST_F(ArrivalTest, FilesSentToTheStickComeBackFromItTgdToo) {
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"C_SMITH.esm", CardFile()},
      {"C_JONES.tgd", CardFile({.surname = "JONES"})},
      {"V_AB123.ddd", VuFile()},
      {"V_CD456.TGD", VuFile({.registration = "CD-456"})},
  };
  for (const auto& [name, bytes] : files) {
    if (name[0] == 'C')
      Card(name, bytes);
    else
      Vu(name, bytes);
  }
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_EQ(m_store.TransferFiles(-1, false, false, m_transfer, 12).result, StoreRunResult::Completed);
  ASSERT_EQ(FilesIn(m_transfer).size(), files.size());
  // The store emptied, as on the other computer; the stick arrives there.
  fs::remove_all(m_card);
  fs::remove_all(m_vu);
  fs::create_directories(m_card);
  fs::create_directories(m_vu);
  // The index is rebuilt after the folders are emptied, so it no longer lists the files that were
  // just removed and the returning ones are new to the store.
  ASSERT_TRUE(m_store.RebuildIndex());
  Settings("AutoBackUp", 0);
  m_answers.push_back({.yes = true});
  EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick));
  ASSERT_EQ(m_asked.size(), 1u);
  EXPECT_EQ(m_asked[0].count, files.size()) << "every file waiting is counted";
  ASSERT_TRUE(m_ui.DrainUntil([&] { return Idle(); }));
  for (const auto& [name, bytes] : files) {
    const std::string back = (name[0] == 'C' ? m_card : m_vu) + "/" + name;
    ASSERT_TRUE(fs::exists(back)) << name << " did not come back";
    EXPECT_EQ(ReadBytes(back), bytes) << name;
  }
  EXPECT_TRUE(FilesIn(m_transfer).empty());
}

TEST_F(ArrivalTest, HostileFolderValuesTouchNothingOffTheStick) {
  Settings("AutoImportPromptOff", 1);
  Settings("AutoBackUpPromptOff", 1);
  const std::string outside = m_tmp.MakeFolder("outside");
  WriteBytes(outside + "/V_OUT.ddd", VuFile({.registration = "OUT-1"}));
  fs::create_directories(outside + "/card");
  WriteBytes(outside + "/card/C_OUT.ddd", CardFile({.surname = "OUTSIDE"}));
  // A folder reached through this link looks like one on the stick by name, so the third case gets
  // past any check that compares text alone.
  fs::create_directory_symlink(outside, m_stick + "/link");
  const std::string relative = fs::relative(outside, m_stick).string();  // "../../outside"
  struct Case {
    const char* comment;
    std::string transfer, backup;
  } cases[] = {
      {"climbing out", "\\" + relative, "\\" + relative},
      {"an absolute path", outside, outside},
      {"a link out", "\\link", "\\link\\Backups"},
  };
  for (const Case& c : cases) {
    WriteMarker(m_stick,
                "[GENERAL]\nValid=1\nTransferPath=" + c.transfer + "\nBackupPath=" + c.backup + "\n");
    // Clears what the frame recorded for the previous case, so the balloons compared below belong
    // to this one.
    m_gate.Clear();
    EXPECT_TRUE(m_arrival->OnVolumeArrival(m_stick)) << c.comment;
    EXPECT_TRUE(Idle()) << c.comment << ": nothing started";
    EXPECT_EQ(m_arrival->ImportFolder(), "") << c.comment;
    EXPECT_EQ(m_arrival->BackupFolder(), "") << c.comment;
    // The import and the backup are refused separately, each with its own balloon and the import
    // first: one bad value does not silence the message about the other.
    EXPECT_EQ(Balloons(), (std::vector<std::string>{Text(1058), Text(99)})) << c.comment;
    EXPECT_EQ(FilesIn(outside), (std::vector<std::string>{"V_OUT.ddd"})) << c.comment;
    EXPECT_EQ(FilesIn(outside + "/card"), (std::vector<std::string>{"C_OUT.ddd"})) << c.comment;
    // Two entries are what the test put there itself, the vehicle file and the card folder. A
    // third would be a backup folder written off the stick.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2) << c.comment;
    EXPECT_TRUE(FilesIn(m_vu).empty()) << c.comment;
    EXPECT_TRUE(FilesIn(m_card).empty()) << c.comment;
  }
  EXPECT_TRUE(m_asked.empty());
}

// Links on a stick may point anywhere: at a folder of this machine, at a
// file, at a file of the store itself. The import neither reads nor removes
// what they name, on a plain folder standing in for the stick and on a real
// ext4 file system (which, unlike FAT, can hold links) where the machine
// lets the test mount one.
TEST_F(ArrivalTest, LinksOnTheStickAreNeverFollowed) {
  Settings("AutoImportPromptOff", 1);
  Settings("AutoBackUp", 0);
  // The files differ in surname, card number or registration, so a wrongly followed link would
  // show up as different bytes or as an additional file in the store.
  const Bytes outsideCard = CardFile({.surname = "OUTSIDE", .cardNumber = "D9999999000009"});
  const Bytes outsideVu = VuFile({.registration = "OUT-1"});
  const Bytes dataCard = CardFile({.surname = "STORED", .cardNumber = "D5555555000005"});
  const Bytes real = VuFile({.registration = "REAL-1"});
  Card("C_DATA.esm", dataCard);

  const std::string ext4Point = m_volumes.AddStick("sdc", "EXT4STICK", "ext4");
  LoopVolume ext4(m_tmp / "ext4.img", "ext4", ext4Point);
  struct Volume {
    const char* comment;
    std::string stick;
    bool available;
  } volumes[] = {
      {"a folder standing in for the stick", m_stick, true},
      {"a loop-mounted ext4 stick", ext4Point, ext4.Mounted()},
  };
  if (!ext4.Mounted()) std::printf("ext4 stick left out: %s\n", ext4.Why().c_str());

  int round = 0;
  for (const Volume& v : volumes) {
    if (!v.available) continue;
    // Each round gets its own outside folder, so damage done in one round cannot be hidden or
    // repeated in the next.
    const std::string outside = m_tmp.MakeFolder("outside" + std::to_string(++round));
    fs::create_directories(outside + "/card");
    WriteBytes(outside + "/card/C_OUT.esm", outsideCard);
    WriteBytes(outside + "/V_OUT.ddd", outsideVu);
    WriteMarker(v.stick, "[GENERAL]\nValid=1\nTransferPath=\\Kestrum\\Transfers\n");
    const std::string transfer = v.stick + "/Kestrum/Transfers";
    // Clears the card folder made in SetUp, whose name the folder link below needs. remove_all
    // deletes links themselves and does not go into what they point at.
    fs::remove_all(transfer);
    fs::create_directories(transfer);
    fs::create_directory_symlink(outside + "/card", transfer + "/card");   // a folder link
    fs::create_symlink(outside + "/V_OUT.ddd", transfer + "/V_LINK.ddd");  // a file link
    fs::create_symlink(m_card + "/C_DATA.esm", transfer + "/C_DATA.esm");  // into the store
    WriteBytes(transfer + "/V_REAL.ddd", real);

    // Four entries wait in the folder, three links and one plain file, so the count is 1.
    EXPECT_EQ(PomrickArrival::CountWaitingFiles(m_store, transfer), 1u)
        << v.comment << ": links are not counted";
    ASSERT_TRUE(m_arrival->OnVolumeArrival(v.stick)) << v.comment;
    ASSERT_TRUE(m_ui.DrainUntil([&] { return Idle(); })) << v.comment;

    EXPECT_EQ(ReadBytes(outside + "/card/C_OUT.esm"), outsideCard) << v.comment;
    EXPECT_EQ(ReadBytes(outside + "/V_OUT.ddd"), outsideVu) << v.comment;
    EXPECT_EQ(ReadBytes(m_card + "/C_DATA.esm"), dataCard) << v.comment;
    EXPECT_EQ(FilesIn(m_card), (std::vector<std::string>{"C_DATA.esm"})) << v.comment;
    EXPECT_EQ(ReadBytes(m_vu + "/V_REAL.ddd"), real) << v.comment << ": the stick's own file came in";
    EXPECT_EQ(FilesIn(m_vu), (std::vector<std::string>{"V_REAL.ddd"})) << v.comment;
    EXPECT_FALSE(fs::exists(transfer + "/V_REAL.ddd")) << v.comment << ": and left the stick";
    for (const char* link : {"card", "V_LINK.ddd", "C_DATA.esm"})
      EXPECT_TRUE(fs::is_symlink(transfer + "/" + link)) << v.comment << ": " << link << " is left as it is";
    // Empties the store of this file so that the next round has to import it again; otherwise its
    // arrival there would prove nothing.
    fs::remove(m_vu + "/V_REAL.ddd");
  }
}

// A real FAT stick, as sticks come, loop-mounted where the machine allows:
// prepared (the marker found), an arrival imports and backs up onto it, and
// the eject unmounts it.
TEST_F(ArrivalTest, ARealFatStickImportsBacksUpAndEjects) {
  const std::string point = m_volumes.AddStick("sdd", "FATSTICK", "vfat");
  // Mounted over the folder AddStick made, so the stick has to be added first.
  LoopVolume fat(m_tmp / "fat.img", "vfat", point);
  if (!fat.Mounted()) GTEST_SKIP() << "no FAT stick: " << fat.Why();
  Settings("AutoImportPromptOff", 1);
  Settings("AutoBackUpPromptOff", 1);
  CPomrick stick;
  // The empty label leaves the label alone, so this step needs no label tool.
  ASSERT_TRUE(stick.PrepareStick(point, ""));
  EXPECT_TRUE(IsPomrickVolume(point)) << "the marker is found on the stick";
  const auto transfer = stick.GetTransferPath();
  const auto backup = stick.GetBackupPath();
  ASSERT_TRUE(transfer && backup);
  fs::create_directories(*transfer + "/card");
  const Bytes card = CardFile(), vu = VuFile();
  WriteBytes(*transfer + "/card/C_SMITH.ddd", card);
  WriteBytes(*transfer + "/V_AB123.DDD", vu);

  EXPECT_TRUE(m_arrival->OnVolumeArrival(point));
  ASSERT_TRUE(m_ui.DrainUntil([&] { return Idle(); }));
  EXPECT_EQ(ReadBytes(m_card + "/C_SMITH.ddd"), card);
  EXPECT_EQ(ReadBytes(m_vu + "/V_AB123.DDD"), vu);
  EXPECT_TRUE(FilesIn(*transfer).empty());
  EXPECT_TRUE(FilesIn(*transfer + "/card").empty());
  std::vector<std::string> backups;
  for (const auto& e : fs::directory_iterator(*backup)) backups.push_back(e.path().string());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadBytes(backups[0] + "/Card/C_SMITH.ddd"), card);
  EXPECT_EQ(ReadBytes(backups[0] + "/VU/V_AB123.DDD"), vu);

  // Only the system's umount: no desktop service touches a device here.
  const std::string bin = m_tmp.MakeFolder("bin");
  // The tool folder holds just this link, and PATH is narrowed to it after the import and backup
  // are finished. The eject therefore has to succeed with umount alone.
  fs::create_symlink("/usr/bin/umount", bin + "/umount");
  ScopedEnv path("PATH", bin);
  EXPECT_TRUE(EjectVolume(point));
  // Asks the loop volume itself, so a true result from EjectVolume is backed by the mount really
  // being gone.
  EXPECT_FALSE(fat.StillMounted()) << "ejected";
}

}  // namespace
