// The card reader monitor against a real pcscd with the vpcd virtual reader
// and the simulated card of tests/peers/cardsim: what it reads, when, what
// it stores, what it says in the status window and the reader pane, and how
// it stops.

#include "download/card_monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/esm_file.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "support/card_sim.h"
#include "tests/store/store_fixture.h"
#include "tests/support/fake_ui.h"
#include "tests/support/holding_frame.h"
#include "tests/support/stored_name.h"

namespace {

using namespace std::chrono_literals;
using storetest::Bytes;
using storetest::FilesIn;
using storetest::ReadBytes;
using storetest::WriteBytes;

std::string Text(int n) { return g_TextTable.GetText(n); }

constexpr const char* kShim = KESTRUM_BINARY_DIR "/tests/peers/pcsc_shim/libkestrum_pcsc_shim.so";

// Switches one of the shim's states on: a file that it looks for while it
// exists (remove it to switch the state off again), named by variable.
std::string SwitchShimOn(const char* variable, const std::string& path) {
  storetest::WriteBytes(path, storetest::Bytes(1, 0x31));
  ::setenv(variable, path.c_str(), 1);
  return path;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Every text the status window was given, in order (repeats of the same
// text once), and the last view.
class WindowRecorder {
 public:
  explicit WindowRecorder(CCardStatus& status) : m_status(status) {
    status.SetObserver([this] {
      const CCardStatus::View view = m_status.GetView();
      std::lock_guard lock(m_mutex);
      if (m_texts.empty() || m_texts.back() != view.statusText) m_texts.push_back(view.statusText);
    });
  }
  ~WindowRecorder() { m_status.SetObserver({}); }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
  }
  bool Saw(const std::string& text) const {
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_texts.clear();
  }

 private:
  CCardStatus& m_status;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_texts;
};

class CardMonitorTest : public storetest::StoreTest {
 protected:
  void SetUp() override {
    if (!cardsim::PcscdAvailable())
      GTEST_SKIP() << "pcscd with the vpcd virtual reader is not running (tools/test starts it)";
    StoreTest::SetUp();
    m_lock.emplace();
    // Only our slot: the other virtual reader belongs to nobody here.
    SetReader(Reader());
    SetCard("AUTOREAD", 1);
  }
  void TearDown() override {
    m_recorder.reset();
    m_monitor.reset();
  }

  static std::string Reader() { return "Virtual PCD " + cardsim::ReaderSuffix(); }
  void SetCard(const std::string& key, int value) const {
    platform::ini::WriteInt("CARD", key, value, g_SettingsFile);
  }
  void SetReader(const std::string& name) const {
    platform::ini::WriteString("READER", "CURRENT", name, g_SettingsFile);
  }

  CCardMonitor& Start(bool waitForEmptyReader = true) {
    m_monitor = std::make_unique<CCardMonitor>();
    m_recorder = std::make_unique<WindowRecorder>(m_monitor->Status());
    EXPECT_TRUE(m_monitor->StartPolling());
    if (waitForEmptyReader) {
      EXPECT_TRUE(WaitUntil([&] { return m_frame.m_bCardReaderEmptySeen.load(); }))
          << "the monitor never saw the reader empty";
    }
    return *m_monitor;
  }

  // Runs this test again in a child process with the PC/SC shim preloaded
  // (tests/peers/pcsc_shim), which pcsc-lite's callers must have from their
  // start; true in the child itself, which runs the test holding the slot.
  bool InChildWithShim() {
    if (std::getenv("KESTRUM_CARDMON_CHILD") != nullptr) return true;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = std::string(info->test_suite_name()) + "." + info->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child takes the slot; the shim's tests take turns (its switches
    // are files the child looks for).
    m_lock.reset();
    const cardsim::SlotLock shim(0);
    // A log of its own for each test: ctest runs them side by side.
    const std::string log = "/tmp/kestrum-cardmon-" + test + ".log";
    // The loader splits LD_PRELOAD at blanks: a build tree whose path has
    // one is reached through a link of a plain name.
    const std::string preload = "/tmp/kestrum-pcsc-shim-" + std::to_string(::getpid()) + ".so";
    std::error_code ec;
    std::filesystem::remove(preload, ec);
    std::filesystem::create_symlink(kShim, preload, ec);
    const std::string command = "KESTRUM_CARDMON_CHILD=1 LD_PRELOAD='" + preload + "' '" + self +
                                "' --gtest_filter=" + test + " >'" + log + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the child's test failed (its output: " << log << ")";
    std::filesystem::remove(preload, ec);
    return false;
  }

  std::vector<std::string> PaneTexts() const {
    std::vector<std::string> out;
    for (const auto& c : m_frame.CallsOf("SetReaderStatusText")) out.push_back(c.text);
    return out;
  }
  int PaneCount(int n) const {
    const auto texts = PaneTexts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), Text(n)));
  }
  bool WaitForPane(int n, int count = 1, std::chrono::milliseconds limit = 20s) const {
    return WaitUntil([&] { return PaneCount(n) >= count; }, limit);
  }
  std::vector<std::string> CardFiles() const { return FilesIn(m_card); }
  bool TempFileLeft() const { return !FilesIn(g_TempFolder).empty(); }

  std::optional<cardsim::SlotLock> m_lock;
  std::unique_ptr<CCardMonitor> m_monitor;
  std::unique_ptr<WindowRecorder> m_recorder;
};

struct GenerationCase {
  int generation;
  const char* protocol;
};

// With [CARD] AUTOREAD 1 a card put in the reader is read once, its file
// lands in the card folder under the card naming template and is a card
// download of its generation; while it stays it is not read again.
TEST_F(CardMonitorTest, ReadsEachInsertedCardOnceAndStoresIt) {
  CCardMonitor& monitor = Start();
  int stored = 0;
  for (const GenerationCase c : {GenerationCase{1, "t0"}, GenerationCase{1, "t1"}, GenerationCase{2, "t0"},
                                 GenerationCase{2, "t1"}, GenerationCase{3, "t0"}, GenerationCase{3, "t1"}}) {
    SCOPED_TRACE(std::to_string(c.generation) + " " + c.protocol);
    for (const auto& f : CardFiles()) std::filesystem::remove(m_card + "/" + f);
    const int64_t inserted = std::time(nullptr);
    cardsim::Simulator card({"--generation", std::to_string(c.generation), "--protocol", c.protocol});
    ASSERT_TRUE(card.Inserted());
    ASSERT_TRUE(WaitForPane(70, ++stored)) << "no \"Card data saved to file\"";
    const auto files = CardFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(testsupport::HasTemplateName(m_card + "/" + files[0], inserted, std::time(nullptr)));
    const auto bytes = ReadBytes(m_card + "/" + files[0]);
    CESM_File model;
    ASSERT_EQ(model.Parse(bytes.data(), bytes.size()), 1) << model.GetParseError();
    EXPECT_EQ(model.m_nGeneration, c.generation);
    EXPECT_FALSE(TempFileLeft());
    EXPECT_TRUE(m_recorder->Saw(Text(67)));
    EXPECT_TRUE(m_recorder->Saw(Text(70)));

    // Staying in the reader: no second read while the monitor keeps polling.
    const long commands = card.ReadStats().commands;
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(card.ReadStats().commands, commands);
    EXPECT_EQ(PaneCount(70), stored);
    EXPECT_FALSE(monitor.IsReading());
  }
  // A reader left empty after a read says so in the pane.
  EXPECT_TRUE(WaitForPane(47));
  // Taken out and put in again: read again.
  cardsim::Simulator again({"--generation", "1"});
  ASSERT_TRUE(again.Inserted());
  EXPECT_TRUE(WaitForPane(70, ++stored));
  const auto balloons = m_frame.CallsOf("ShowTrayBalloon");
  ASSERT_FALSE(balloons.empty());
  EXPECT_EQ(balloons.back().text, Text(70));
  EXPECT_EQ(balloons.back().a, 0);
  EXPECT_EQ(m_frame.CallsOf("ReportCardProgress").back().b, -1);
}

// A card already in the reader when polling starts is not read on its own:
// only once the reader was seen empty, or on request.
TEST_F(CardMonitorTest, CardPresentAtStartWaitsForARequest) {
  cardsim::Simulator card({"--generation", "1"});
  ASSERT_TRUE(card.Inserted());
  CCardMonitor& monitor = Start(false);
  // The monitor has looked at the reader: every state change sets the
  // dismiss button's text.
  ASSERT_TRUE(WaitUntil(
      [&] { return monitor.Status().GetView().buttonText == Text(465) && m_recorder->Saw(Text(273)); }));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(card.ReadStats().commands, 0);
  EXPECT_TRUE(CardFiles().empty());
  EXPECT_FALSE(m_frame.m_bCardReaderEmptySeen.load());

  EXPECT_TRUE(monitor.CanReadCard());
  monitor.RequestRead();
  EXPECT_FALSE(monitor.CanReadCard());  // the window is shown
  ASSERT_TRUE(WaitForPane(70));
  EXPECT_EQ(CardFiles().size(), 1u);
  // Asked for: the window says so with "OK" until the user dismisses it.
  const CCardStatus::View view = monitor.Status().GetView();
  EXPECT_TRUE(view.shown);
  EXPECT_EQ(view.statusText, Text(70));
  EXPECT_EQ(view.buttonText, Text(464));
  EXPECT_FALSE(view.progressShown);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(monitor.IsUserReadRequested());
  monitor.Status().OnUserCancel();
  EXPECT_TRUE(WaitUntil([&] { return !monitor.IsUserReadRequested(); }));
  EXPECT_TRUE(monitor.CanReadCard());
  EXPECT_GT(card.ReadStats().commands, 0);
}

// [CARD] AUTOREAD 0: an inserted card waits for "Read Card"; then it is read
// and the window holds "Card data saved to file" with OK.
TEST_F(CardMonitorTest, WithoutAutoreadOnlyARequestReads) {
  SetCard("AUTOREAD", 0);
  CCardMonitor& monitor = Start(false);
  cardsim::Simulator card({"--generation", "2"});
  ASSERT_TRUE(card.Inserted());
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(card.ReadStats().commands, 0);
  EXPECT_TRUE(CardFiles().empty());
  EXPECT_FALSE(monitor.Status().IsShown());

  monitor.RequestRead();
  EXPECT_TRUE(monitor.Status().IsShown());
  ASSERT_TRUE(WaitForPane(70));
  EXPECT_EQ(CardFiles().size(), 1u);
  EXPECT_EQ(monitor.Status().GetView().buttonText, Text(464));
  monitor.Status().OnUserCancel();
  EXPECT_TRUE(WaitUntil([&] { return !monitor.IsUserReadRequested(); }));
  EXPECT_FALSE(monitor.Status().IsShown());
  EXPECT_EQ(monitor.Status().GetView().statusText, Text(273));

  // A second request reads the card that is still there, read before or not.
  const long commands = card.ReadStats().commands;
  monitor.RequestRead();
  ASSERT_TRUE(WaitForPane(70, 2));
  EXPECT_GT(card.ReadStats().commands, commands);
  monitor.Status().OnUserCancel();
}

// "Read Card" with no card in the reader: the window asks for one and the
// card put in next is read.
TEST_F(CardMonitorTest, ReadRequestWithoutACardWaitsForOne) {
  SetCard("AUTOREAD", 0);
  CCardMonitor& monitor = Start(false);
  monitor.RequestRead();
  ASSERT_TRUE(WaitUntil([&] { return m_frame.m_bCardReaderEmptySeen.load(); }));
  std::this_thread::sleep_for(500ms);
  const CCardStatus::View waiting = monitor.Status().GetView();
  EXPECT_TRUE(waiting.shown);
  EXPECT_EQ(waiting.statusText, Text(273));
  EXPECT_EQ(waiting.buttonText, Text(465));
  EXPECT_TRUE(monitor.IsUserReadRequested());
  EXPECT_TRUE(CardFiles().empty());

  cardsim::Simulator card({"--generation", "1", "--protocol", "t0"});
  ASSERT_TRUE(card.Inserted());
  ASSERT_TRUE(WaitForPane(70));
  EXPECT_EQ(CardFiles().size(), 1u);
  monitor.Status().OnUserCancel();
}

// A card pulled after any of the first 21 commands: nothing is stored, no
// temporary file is left, and wherever the card went the pane and the
// window say the same: the card was removed and nothing was stored, never
// "Unrecognised card". The window keeps it after the card is gone, with OK
// (there is no read left to cancel), and so does the pane, past "No Card".
TEST_F(CardMonitorTest, CardPulledDuringTheReadStoresNothing) {
  CCardMonitor& monitor = Start();
  for (int after = 0; after <= 20; ++after) {
    SCOPED_TRACE("pulled after " + std::to_string(after) + " commands");
    m_frame.Clear();
    m_recorder->Clear();
    cardsim::Simulator card({"--generation", "2", "--remove-after", std::to_string(after)});
    ASSERT_TRUE(card.Inserted());
    ASSERT_TRUE(WaitForPane(1761)) << "the pane never said the card was removed";
    EXPECT_TRUE(m_recorder->Saw(Text(1762)));
    EXPECT_EQ(PaneCount(64), 0);
    EXPECT_FALSE(m_recorder->Saw(Text(64)));
    EXPECT_EQ(PaneCount(52), 0);
    EXPECT_EQ(PaneCount(70), 0);
    card.Remove();
    EXPECT_TRUE(WaitUntil([&] { return !monitor.IsReading(); }));
    // Longer than a polling cycle: the reader has been seen empty.
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(CardFiles().empty());
    EXPECT_FALSE(TempFileLeft());
    EXPECT_TRUE(monitor.Status().IsShown());
    const CCardStatus::View view = monitor.Status().GetView();
    EXPECT_EQ(view.statusText, Text(1762));
    EXPECT_EQ(view.buttonText, Text(464));
    EXPECT_FALSE(view.progressShown);
    ASSERT_FALSE(PaneTexts().empty());
    EXPECT_EQ(PaneTexts().back(), Text(1761));
  }
}

// Cards the engine refuses: the texts of the Part, nothing stored.
TEST_F(CardMonitorTest, RefusedCardsSayWhy) {
  Start();
  {
    cardsim::Simulator card({"--generation", "1", "--refuse-identification"});
    ASSERT_TRUE(card.Inserted());
    ASSERT_TRUE(WaitForPane(64));
    EXPECT_TRUE(WaitUntil([&] { return m_recorder->Saw(Text(66)); }));
  }
  {
    cardsim::Simulator card({"--generation", "1", "--refuse-signature", "all"});
    ASSERT_TRUE(card.Inserted());
    ASSERT_TRUE(WaitForPane(64, 2));
    EXPECT_EQ(PaneCount(52), 0);  // the card answered: it was not pulled
  }
  EXPECT_TRUE(CardFiles().empty());
  EXPECT_FALSE(TempFileLeft());
}

// [CARD] UpdateLastDownload 1: the time of the read lands in the card's EF
// Card Download of each application, and the file is stored.
TEST_F(CardMonitorTest, WritesTheDownloadTimeWhenAsked) {
  SetCard("UpdateLastDownload", 1);
  Start();
  cardsim::Simulator card({"--generation", "2"});
  ASSERT_TRUE(card.Inserted());
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_TRUE(WaitForPane(70));
  const auto stats = card.ReadStats();
  for (const char* application : {"G1", "G2"}) {
    SCOPED_TRACE(application);
    const auto it = stats.cardDownload.find(application);
    ASSERT_NE(it, stats.cardDownload.end());
    ASSERT_EQ(it->second.size(), 4u);
    const uint32_t written =
        static_cast<uint32_t>(it->second[0] << 24 | it->second[1] << 16 | it->second[2] << 8 | it->second[3]);
    EXPECT_GE(written + 2, before);
    EXPECT_LE(written, before + 60);
  }
  EXPECT_EQ(PaneCount(846), 0);
  EXPECT_EQ(CardFiles().size(), 1u);
}

// [CARD] UpdateLastDownload 1 and the card pulled as the time is written to
// it: the file is stored, and the pane and the window say that the card was
// not marked; "Card data saved to file" does not cover it, and the window
// stays (also once the card is out) with its OK, as the file is safe, until
// the user dismisses it. The pane says it on, past "No Card" and the idle
// "Ready", until the next card.
TEST_F(CardMonitorTest, ACardPulledWhileItsTimeIsWrittenIsSaidNotMarked) {
  SetCard("UpdateLastDownload", 1);
  CCardMonitor& monitor = Start();
  cardsim::Simulator card({"--generation", "2", "--remove-at-update"});
  ASSERT_TRUE(card.Inserted());
  // The card leaves the reader as its time is written, and the monitor may
  // see the reader empty before or after the pane's text: the flag is
  // cleared while the card is in, and set by that look alone.
  m_frame.m_bCardReaderEmptySeen = false;
  ASSERT_TRUE(WaitForPane(1960)) << "the pane never said the card was not marked";
  EXPECT_EQ(CardFiles().size(), 1u);
  const auto texts = PaneTexts();
  const auto unmarked = std::find(texts.begin(), texts.end(), Text(1960));
  EXPECT_EQ(std::find(unmarked, texts.end(), Text(70)), texts.end())
      << "\"Card data saved to file\" came after";
  // Once the monitor has seen the reader empty, the window is still up.
  card.Remove();
  ASSERT_TRUE(WaitUntil([&] { return m_frame.m_bCardReaderEmptySeen.load(); }));
  EXPECT_TRUE(monitor.Status().IsShown());
  EXPECT_EQ(monitor.Status().GetView().statusText, Text(1960) + "\n" + Text(846));
  // 2 s later, and past the idle time after the last reader event.
  for (const auto wait : {std::chrono::seconds(2), std::chrono::seconds(6)}) {
    std::this_thread::sleep_for(wait);
    ASSERT_FALSE(PaneTexts().empty());
    EXPECT_EQ(PaneTexts().back(), Text(1960)) << "after " << wait.count() << " s more";
    EXPECT_TRUE(monitor.Status().IsShown());
    EXPECT_EQ(monitor.Status().GetView().buttonText, Text(464));
    EXPECT_EQ(monitor.Status().GetView().statusText, Text(1960) + "\n" + Text(846));
  }
  // Dismissed, the window goes; the pane stays until the next card, which
  // has its own texts.
  monitor.Status().OnUserCancel();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(PaneTexts().back(), Text(1960));
  SetCard("UpdateLastDownload", 0);
  cardsim::Simulator next({"--generation", "1"});
  ASSERT_TRUE(next.Inserted());
  EXPECT_TRUE(WaitForPane(70));
}

// A card held exclusively by another program: "Card Busy", not read.
TEST_F(CardMonitorTest, CardHeldExclusivelyIsBusy) {
  cardsim::Simulator card({"--generation", "1"});
  ASSERT_TRUE(card.Inserted());
  SCARDCONTEXT context = 0;
  ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
  SCARDHANDLE handle = 0;
  DWORD protocol = 0;
  ASSERT_EQ(SCardConnect(context, Reader().c_str(), SCARD_SHARE_EXCLUSIVE,
                         SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &handle, &protocol),
            SCARD_S_SUCCESS);
  CCardMonitor& monitor = Start(false);
  monitor.RequestRead();  // even asked for, it is not read while held
  EXPECT_TRUE(WaitForPane(50));
  EXPECT_TRUE(m_recorder->Saw(Text(50)));
  EXPECT_EQ(card.ReadStats().commands, 0);
  SCardDisconnect(handle, SCARD_LEAVE_CARD);
  SCardReleaseContext(context);
  // Released: the card, asked for, is read.
  EXPECT_TRUE(WaitForPane(70));
  monitor.Status().OnUserCancel();
}

// [READER] CURRENT naming a reader that is not there: "No smartcard reader
// detected" in the window and the pane, a card in the other reader is left
// alone, and once the name is one that is there the monitor finds it.
TEST_F(CardMonitorTest, AbsentReaderIsReportedAndFoundAgain) {
  SetReader("Kestrum Test Reader 99");
  CCardMonitor& monitor = Start(false);
  ASSERT_TRUE(WaitForPane(46));
  EXPECT_TRUE(m_recorder->Saw(Text(46)));
  // Reported once, not again at every retry.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(PaneCount(46), 1);
  EXPECT_EQ(m_recorder->Texts().back(), Text(46));

  cardsim::Simulator card({"--generation", "1"});
  ASSERT_TRUE(card.Inserted());
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(card.ReadStats().commands, 0);

  SetReader(Reader());
  monitor.RequestRead();
  EXPECT_TRUE(WaitForPane(70));
  EXPECT_EQ(CardFiles().size(), 1u);
  monitor.Status().OnUserCancel();
}

// The card options page's reader list and what choosing an entry stores.
TEST_F(CardMonitorTest, ReaderChoicesListAttachedAndAbsentReaders) {
  CCardMonitor& monitor = Start(false);
  auto texts = [](const ReaderChoiceList& list) {
    std::vector<std::string> out;
    for (const auto& e : list.entries) out.push_back(e.text + "|" + std::to_string(e.itemData));
    return out;
  };

  SetReader("");
  ReaderChoiceList all = monitor.GetReaderChoices();
  const std::vector<std::string> attached = {Text(128) + "|1", "Virtual PCD 00 00|2", "Virtual PCD 00 01|3"};
  EXPECT_EQ(texts(all), attached);
  EXPECT_EQ(all.selected, 0);
  EXPECT_EQ(monitor.ReaderComboCount(), 4);

  SetReader("virtual pcd 00 01");  // the case does not matter
  EXPECT_EQ(monitor.GetReaderChoices().selected, 2);

  SetReader("Gone Reader");
  ReaderChoiceList gone = monitor.GetReaderChoices();
  ASSERT_EQ(gone.entries.size(), 4u);
  EXPECT_EQ(gone.entries.back().text, "Gone Reader " + Text(840));
  EXPECT_EQ(gone.entries.back().itemData, 4);
  EXPECT_EQ(gone.selected, 3);

  auto current = [] { return platform::ini::ReadString("READER", "CURRENT", "?", g_SettingsFile); };
  EXPECT_TRUE(monitor.ApplyReaderChoice(gone.entries.back()));
  EXPECT_EQ(current(), "Gone Reader");
  EXPECT_TRUE(monitor.IsPolling());
  EXPECT_TRUE(monitor.ApplyReaderChoice(gone.entries[0]));
  EXPECT_EQ(current(), "");
  EXPECT_TRUE(monitor.ApplyReaderChoice(gone.entries[1]));
  EXPECT_EQ(current(), "Virtual PCD 00 00");
  EXPECT_TRUE(monitor.IsPolling());
  EXPECT_EQ(CardPollThreadsRunning(), 1);
}

// Stopping while the window waits for the user to dismiss a saved read
// ends the thread at once.
TEST_F(CardMonitorTest, StopEndsTheWaitForTheUser) {
  SetCard("AUTOREAD", 0);
  CCardMonitor& monitor = Start(false);
  cardsim::Simulator card({"--generation", "1"});
  ASSERT_TRUE(card.Inserted());
  monitor.RequestRead();
  ASSERT_TRUE(WaitForPane(70));
  ASSERT_TRUE(monitor.IsUserReadRequested());  // waiting for the dismissal
  EXPECT_TRUE(monitor.StopPolling());
  EXPECT_FALSE(monitor.IsPolling());
  EXPECT_EQ(CardPollThreadsRunning(), 0);
}

// A stop that is not waited for to the end (a limit of nothing here) says
// so; the thread is not killed, ends by itself, and the monitor may go
// meanwhile.
TEST_F(CardMonitorTest, ThreadLeftByAStopEndsByItself) {
  CCardMonitor& monitor = Start();
  cardsim::Simulator card({"--generation", "3"});
  ASSERT_TRUE(card.Inserted());
  ASSERT_TRUE(WaitUntil([&] { return monitor.IsReading(); }));
  EXPECT_FALSE(monitor.StopPolling(0ms));
  EXPECT_FALSE(monitor.IsPolling());
  m_recorder.reset();
  m_monitor.reset();
  EXPECT_TRUE(WaitUntil([] { return CardPollThreadsRunning() == 0; }));
  EXPECT_TRUE(CardFiles().empty());  // the stop cancelled the read
  EXPECT_FALSE(TempFileLeft());
}

// The reader goes in the middle of a read (unplugged, or the smart-card
// service gone with it), simulated at the PC/SC layer: "No smartcard reader
// detected" in the pane and the window, never "Unrecognised card" nor the
// pulled-card text; nothing of that read is stored. Once the reader is back
// the monitor finds it again and reads the card still in it.
TEST_F(CardMonitorTest, AReaderThatGoesMidReadIsReportedGone) {
  if (!InChildWithShim()) return;
  struct Case {
    const char* what;
    int after;  // commands that pass; -1: gone at the connection
    LONG code;
  };
  const Case cases[] = {
      {"unavailable at the connection", -1, SCARD_E_READER_UNAVAILABLE},
      {"unavailable at the first command", 0, SCARD_E_READER_UNAVAILABLE},
      {"unknown mid-read", 15, SCARD_E_UNKNOWN_READER},
      {"the service gone mid-read", 40, SCARD_E_NO_SERVICE},
  };
  const std::string armed = m_tmp / "vanish";
  ::setenv("KESTRUM_PCSC_VANISH", armed.c_str(), 1);
  CCardMonitor& monitor = Start();
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& f : CardFiles()) std::filesystem::remove(m_card + "/" + f);
    m_frame.Clear();
    m_recorder->Clear();
    char spec[64];
    std::snprintf(spec, sizeof spec, "%d:%d:%lX", ++serial, c.after, static_cast<unsigned long>(c.code));
    WriteBytes(armed, Bytes(spec, spec + std::strlen(spec)));
    cardsim::Simulator card({"--generation", "1"});
    ASSERT_TRUE(card.Inserted());
    ASSERT_TRUE(WaitForPane(46)) << "no \"No smartcard reader detected\"";
    EXPECT_TRUE(m_recorder->Saw(Text(46)));
    EXPECT_EQ(PaneCount(64), 0);
    EXPECT_EQ(PaneCount(52), 0);
    EXPECT_FALSE(m_recorder->Saw(Text(64)));
    EXPECT_FALSE(m_recorder->Saw(Text(66)));
    // Back (the shim lets every later call through): the card is read.
    ASSERT_TRUE(WaitForPane(70));
    EXPECT_EQ(CardFiles().size(), 1u);
    card.Remove();
    EXPECT_TRUE(WaitUntil([&] { return !monitor.IsReading(); }));
    EXPECT_FALSE(TempFileLeft());
  }
  ::unsetenv("KESTRUM_PCSC_VANISH");
}

// The user's Cancel in the middle of a read: the engine stops, "Cancelled..."
// in the pane, the window hides with its waiting text, nothing is stored.
TEST_F(CardMonitorTest, CancelDuringTheReadStopsIt) {
  HoldingFrame frame;  // the reports of this read go here
  frame.HoldCardAt(10);
  CCardMonitor& monitor = Start(false);
  ASSERT_TRUE(WaitUntil([&] { return frame.m_bCardReaderEmptySeen.load(); }));
  cardsim::Simulator card({"--generation", "2"});
  ASSERT_TRUE(card.Inserted());
  ASSERT_TRUE(WaitUntil([&] { return frame.Holding(); })) << "the read never got far";
  EXPECT_TRUE(monitor.IsReading());
  EXPECT_TRUE(monitor.Status().IsShown());
  const long commands = card.ReadStats().commands;
  monitor.Status().OnUserCancel();  // the window's Cancel
  frame.Release();
  auto pane = [&](int n) {
    for (const auto& c : frame.CallsOf("SetReaderStatusText"))
      if (c.text == Text(n)) return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil([&] { return pane(96); })) << "no \"Cancelled...\"";
  EXPECT_TRUE(WaitUntil([&] { return !monitor.IsReading(); }));
  EXPECT_FALSE(monitor.Status().IsShown());
  EXPECT_EQ(monitor.Status().GetView().statusText, Text(273));
  EXPECT_FALSE(pane(64));
  EXPECT_FALSE(pane(70));
  EXPECT_LT(card.ReadStats().commands, commands + 10);  // it stopped at once
  EXPECT_TRUE(CardFiles().empty());
  EXPECT_FALSE(TempFileLeft());
  EXPECT_EQ(frame.CallsOf("ReportCardProgress").back().b, -1);
}

// A card that gives no answer to reset (the reader's state says mute, made
// so at the PC/SC layer): the window (shown) and the pane say why, with an
// error balloon; it is not read.
TEST_F(CardMonitorTest, AMuteCardIsReportedAndNotRead) {
  if (!InChildWithShim()) return;
  SwitchShimOn("KESTRUM_PCSC_MUTE", m_tmp / "mute");
  Start();
  cardsim::Simulator card({"--generation", "1"});
  ASSERT_TRUE(card.Inserted());
  ASSERT_TRUE(WaitForPane(48)) << "no \"Card Error\"";
  EXPECT_TRUE(WaitUntil([&] { return m_recorder->Saw(Text(51)); }));
  EXPECT_TRUE(m_monitor->Status().IsShown());
  bool balloon = false;
  for (const auto& b : m_frame.CallsOf("ShowTrayBalloon"))
    balloon = balloon || (b.text == Text(51) && b.a == static_cast<int>(BalloonKind::Error));
  EXPECT_TRUE(balloon);
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(card.ReadStats().commands, 0);
  EXPECT_FALSE(m_recorder->Saw(Text(67)));
  EXPECT_TRUE(CardFiles().empty());
  ::unsetenv("KESTRUM_PCSC_MUTE");
}

// [DATA] TempFolder where no file can be made: "Failed to create temporary
// file", nothing stored.
TEST_F(CardMonitorTest, ATemporaryFileThatCannotBeWritten) {
  const std::string notAFolder = m_tmp / "plain-file";
  WriteBytes(notAFolder, Bytes(4, 0x20));
  platform::ini::WriteString("DATA", "TempFolder", notAFolder + "/sub", g_SettingsFile);
  Start();
  cardsim::Simulator card({"--generation", "1"});
  ASSERT_TRUE(card.Inserted());
  ASSERT_TRUE(WaitForPane(60)) << "no \"Failed to create temporary file\"";
  EXPECT_TRUE(WaitUntil([&] { return m_recorder->Saw(Text(60)); }));
  EXPECT_EQ(PaneCount(70), 0);
  EXPECT_EQ(PaneCount(64), 0);
  EXPECT_TRUE(CardFiles().empty());
  EXPECT_TRUE(WaitUntil([&] { return !m_monitor->IsReading(); }));
}

// Watching every reader, a card in each put in together: both are read, one
// after the other, and both stored.
TEST_F(CardMonitorTest, TwoReadersAreReadInTurn) {
  const int other = cardsim::VpcdPort() == 35964 ? 35963 : 35964;
  cardsim::SlotLock otherLock(other);
  SetReader("");
  CCardMonitor& monitor = Start();
  cardsim::Simulator first({"--generation", "1"});
  cardsim::Simulator second({"--generation", "2"}, other);
  ASSERT_TRUE(first.Inserted());
  ASSERT_TRUE(second.Inserted());
  ASSERT_TRUE(WaitForPane(70, 2, 40s)) << "not both read";
  EXPECT_EQ(CardFiles().size(), 2u);
  EXPECT_GT(first.ReadStats().commands, 0);
  EXPECT_GT(second.ReadStats().commands, 0);
  EXPECT_FALSE(monitor.IsReading());
  // One after the other: each read's "Reading card" comes after the one
  // before was saved.
  const auto texts = PaneTexts();
  std::vector<std::string> reads;
  for (const auto& t : texts)
    if (t == Text(68) || t == Text(70)) reads.push_back(t);
  EXPECT_EQ(reads, (std::vector<std::string>{Text(68), Text(70), Text(68), Text(70)}));
}

// A frame whose message boxes run on the user-interface thread of the test
// and stay up until the test closes them, as a user may leave one.
class BoxFrame : public FakeMainFrame {
 public:
  MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon, bool owned,
                            const std::string& caption) override {
    const MessageAnswer answer = FakeMainFrame::ShowMessage(text, buttons, icon, owned, caption);
    std::unique_lock lock(m_mutex);
    m_boxThread = std::this_thread::get_id();
    m_up = true;
    m_changed.wait(lock, [&] { return m_closed; });
    m_up = false;
    return answer;
  }
  bool BoxUp() {
    std::lock_guard lock(m_mutex);
    return m_up;
  }
  std::thread::id BoxThread() {
    std::lock_guard lock(m_mutex);
    return m_boxThread;
  }
  void CloseBox() {
    {
      std::lock_guard lock(m_mutex);
      m_closed = true;
    }
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::thread::id m_boxThread;
  bool m_up = false;
  bool m_closed = false;
};

// Start-up with the service running and no reader attached (the shim's
// empty reader list): one box "No smartcard readers found..." and text 320,
// shown on the user-interface thread; the polling thread does not wait for
// it: with the box still up, a reader attached is found and its card read.
TEST_F(CardMonitorTest, TheStartUpNoReadersBoxIsHandedToTheUiThread) {
  if (!InChildWithShim()) return;
  const std::string noReaders = SwitchShimOn("KESTRUM_PCSC_NO_READERS", m_tmp / "no-readers");
  testsupport::FakeUi ui;
  BoxFrame frame;
  CCardMonitor monitor;
  WindowRecorder window(monitor.Status());
  ASSERT_TRUE(monitor.StartPolling(true));
  ASSERT_TRUE(WaitUntil([&] { return frame.BoxUp(); })) << "no box";
  EXPECT_EQ(frame.BoxThread(), ui.Id());
  ASSERT_EQ(frame.Messages().size(), 1u);
  EXPECT_EQ(frame.Messages().front(), Text(40) + "\n\n" + Text(320));
  const auto box = frame.CallsOf("ShowMessage").front();
  EXPECT_EQ(box.caption, Text(2));
  EXPECT_EQ(box.b, static_cast<int>(MessageIcon::Warning));
  EXPECT_TRUE(box.owned);
  EXPECT_EQ(monitor.ReaderComboCount(), 0);

  // A reader attached while the box is up.
  std::filesystem::remove(noReaders);
  ASSERT_TRUE(WaitUntil([&] { return window.Saw(Text(273)); }));
  ASSERT_TRUE(WaitUntil([&] { return frame.m_bCardReaderEmptySeen.load(); }));
  cardsim::Simulator card({"--generation", "1"});
  ASSERT_TRUE(card.Inserted());
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& c : frame.CallsOf("SetReaderStatusText"))
      if (c.text == Text(70)) return true;
    return false;
  }));
  EXPECT_TRUE(frame.BoxUp());
  frame.CloseBox();
  EXPECT_EQ(frame.Messages().size(), 1u);  // once per start
  EXPECT_TRUE(monitor.StopPolling());
  ::unsetenv("KESTRUM_PCSC_NO_READERS");
}

// Without the smart-card service: the window says "Smartcard reader error",
// the start-up box explains it once, and polling goes on trying. pcsc-lite
// takes its socket from the environment once per process, so the case runs
// in a child process of this test program.
TEST(CardMonitorNoService, ReportsOnceAndKeepsTrying) {
  if (std::getenv("KESTRUM_CARDMON_NO_SERVICE") == nullptr) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command =
        "KESTRUM_CARDMON_NO_SERVICE=1 PCSCLITE_CSOCK_NAME=/nonexistent/pcscd.comm '" + self +
        "' --gtest_filter=CardMonitorNoService.ReportsOnceAndKeepsTrying >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0)
        << "the child's test failed: run it with KESTRUM_CARDMON_NO_SERVICE=1";
    return;
  }
  TempFolder tmp;
  ScopedEnv root("KESTRUM_DATA_ROOT", tmp / "data");
  InitProgramGlobals();
  FakeMainFrame frame;
  CCardMonitor monitor;
  WindowRecorder window(monitor.Status());
  ASSERT_TRUE(monitor.StartPolling(true));
  ASSERT_TRUE(WaitUntil([&] { return !frame.Messages().empty(); }));
  EXPECT_EQ(frame.Messages().front(), Text(38) + "\n\n" + Text(320));
  const auto box = frame.CallsOf("ShowMessage").front();
  EXPECT_EQ(box.caption, Text(2));
  EXPECT_EQ(box.b, static_cast<int>(MessageIcon::Warning));
  EXPECT_TRUE(window.Saw(Text(45)));
  // The reader pane says why no card is read, and no "Ready" follows.
  std::this_thread::sleep_for(1500ms);  // three more tries
  const auto pane = frame.CallsOf("SetReaderStatusText");
  ASSERT_FALSE(pane.empty());
  EXPECT_EQ(pane.back().text, Text(1961));
  EXPECT_EQ(frame.Messages().size(), 1u);
  EXPECT_EQ(monitor.ReaderComboCount(), 0);
  EXPECT_TRUE(monitor.StopPolling());
}

}  // namespace
