// The card reader monitor against a real pcscd with the vpcd virtual reader
// and the simulated card of tests/peers/cardsim: what it reads, when, what
// it stores, what it says in the status window and the reader pane, and how
// it stops.

#include "download/card_monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

namespace {

using namespace std::chrono_literals;
using storetest::FilesIn;
using storetest::ReadBytes;

std::string Text(int n) { return g_TextTable.GetText(n); }

// A name of the card template "N_YY-MN-DD_HHMMSS.esm": a holder's name, the
// date and the time ('#' a digit in the pattern).
bool IsCardTemplateName(const std::string& name) {
  const std::string tail = "_##-##-##_######.esm";
  if (name.size() <= tail.size()) return false;
  const std::size_t at = name.size() - tail.size();
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = name[at + i];
    if (tail[i] == '#' ? (c < '0' || c > '9') : c != tail[i]) return false;
  }
  return true;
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
    cardsim::Simulator card({"--generation", std::to_string(c.generation), "--protocol", c.protocol});
    ASSERT_TRUE(card.Inserted());
    ASSERT_TRUE(WaitForPane(70, ++stored)) << "no \"Card data saved to file\"";
    const auto files = CardFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(IsCardTemplateName(files[0])) << files[0];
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
  ASSERT_TRUE(WaitUntil([&] { return monitor.Status().GetView().buttonText == Text(465) && m_recorder->Saw(Text(273)); }));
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
// temporary file is left, and the message is the same pulled-card text
// wherever the card went, never "Unrecognised card".
TEST_F(CardMonitorTest, CardPulledDuringTheReadStoresNothing) {
  CCardMonitor& monitor = Start();
  for (int after = 0; after <= 20; ++after) {
    SCOPED_TRACE("pulled after " + std::to_string(after) + " commands");
    m_frame.Clear();
    m_recorder->Clear();
    cardsim::Simulator card({"--generation", "2", "--remove-after", std::to_string(after)});
    ASSERT_TRUE(card.Inserted());
    ASSERT_TRUE(WaitForPane(52)) << "no \"Failed to read card\"";
    EXPECT_TRUE(m_recorder->Saw(Text(52)));
    EXPECT_EQ(PaneCount(64), 0);
    EXPECT_FALSE(m_recorder->Saw(Text(64)));
    EXPECT_EQ(PaneCount(70), 0);
    card.Remove();
    EXPECT_TRUE(WaitUntil([&] { return !monitor.IsReading(); }));
    EXPECT_TRUE(CardFiles().empty());
    EXPECT_FALSE(TempFileLeft());
    // The window keeps the failure after the card is gone.
    EXPECT_TRUE(monitor.Status().IsShown());
    EXPECT_EQ(monitor.Status().GetView().statusText, Text(52));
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
    const uint32_t written = static_cast<uint32_t>(it->second[0] << 24 | it->second[1] << 16 | it->second[2] << 8 |
                                                   it->second[3]);
    EXPECT_GE(written + 2, before);
    EXPECT_LE(written, before + 60);
  }
  EXPECT_EQ(PaneCount(846), 0);
  EXPECT_EQ(CardFiles().size(), 1u);
}

// A card held exclusively by another program: "Card Busy", not read.
TEST_F(CardMonitorTest, CardHeldExclusivelyIsBusy) {
  cardsim::Simulator card({"--generation", "1"});
  ASSERT_TRUE(card.Inserted());
  SCARDCONTEXT context = 0;
  ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
  SCARDHANDLE handle = 0;
  DWORD protocol = 0;
  ASSERT_EQ(SCardConnect(context, Reader().c_str(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                         &handle, &protocol),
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

// Without the smart-card service: the window says "Smartcard reader error",
// the start-up box explains it once, and polling goes on trying. pcsc-lite
// takes its socket from the environment once per process, so the case runs
// in a child process of this test program.
TEST(CardMonitorNoService, ReportsOnceAndKeepsTrying) {
  if (std::getenv("KESTRUM_CARDMON_NO_SERVICE") == nullptr) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "KESTRUM_CARDMON_NO_SERVICE=1 PCSCLITE_CSOCK_NAME=/nonexistent/pcscd.comm '" + self +
                                "' --gtest_filter=CardMonitorNoService.ReportsOnceAndKeepsTrying >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the child's test failed: run it with KESTRUM_CARDMON_NO_SERVICE=1";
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
  std::this_thread::sleep_for(1500ms);  // three more tries
  EXPECT_EQ(frame.Messages().size(), 1u);
  EXPECT_EQ(monitor.ReaderComboCount(), 0);
  EXPECT_TRUE(monitor.StopPolling());
}

}  // namespace
