#include "download/card_monitor.h"

#include <PCSC/winscard.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "download/card_download.h"
#include "download/store_download.h"
#include "platform/ini.h"
#include "platform/ui_thread.h"

std::atomic<CCardMonitor*> g_CardMonitor{nullptr};

namespace {

using namespace std::chrono_literals;

// Readers watched at most; entries of the options page's list at most.
constexpr std::size_t kMaxWatchedReaders = 10;
constexpr int kMaxReaderItemData = 10;
constexpr std::size_t kMaxReaderName = 128;
// A card pulled before it was read: the pane's text and the window's.
constexpr int kTextCardPulled = 1761;
constexpr int kTextCardPulledWindow = 1762;
// Cycles of the polling thread after an event before the idle texts return.
constexpr int kIdleCycles = 10;
// How long a failed download looks for its card going away: pcscd reports
// a card pulled in the middle of a command as present for a moment.
constexpr auto kLostCardWait = 2000ms;

// One read at a time across every polling thread: a thread a StopPolling
// gave up on may still be inside the card engine, whose state is global.
std::atomic<int> g_readGuard{0};
std::atomic<int> g_pollThreadsRunning{0};

std::string Text(int n) { return g_TextTable.GetText(n); }

int CardSetting(const char* key, int def) { return platform::ini::ReadInt("CARD", key, def, g_SettingsFile); }

std::string CurrentReaderSetting() {
  return platform::ini::ReadString("READER", "CURRENT", "", g_SettingsFile, kMaxReaderName);
}

// The PC/SC context and reader list of one user: a polling thread, or the
// options page filling its list. Only its owner thread changes it; another
// thread may only cancel the owner's waiting call.
struct PcscReaders {
  std::mutex mutex;  // guards context and established against Cancel
  SCARDCONTEXT context = 0;
  bool established = false;
  std::vector<std::string> names;

  void Cancel() {
    std::lock_guard lock(mutex);
    if (established) SCardCancel(context);
  }
};

}  // namespace

// Everything a polling thread touches, kept alive by the thread as long as it
// runs, whatever becomes of the monitor.
struct CCardMonitor::Shared {
  std::atomic<bool> userReadRequest{false};
  std::atomic<unsigned> readRequests{0};  // RequestRead calls so far
  std::atomic<int> readerComboCount{0};
  std::atomic<bool> reading{false};
  std::atomic<bool> readerErrorBox{false};
  // The smart-card service was found not running, and the reader pane says
  // so until it is back.
  std::atomic<bool> serviceDown{false};
  CCardStatus status;

  struct Session;
  std::mutex threadMutex;  // guards the two below
  std::shared_ptr<Session> session;
  std::thread thread;
};

// One polling thread's life.
struct CCardMonitor::Shared::Session {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> stop{false};
  bool ended = false;  // under mutex
  PcscReaders pcsc;

  // Sleeps until the time is up or the stop flag is set; false on stop.
  bool Sleep(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, time, [&] { return stop.load(); });
  }
  void RequestStop() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    pcsc.Cancel();
  }
};

namespace {

using Shared = CCardMonitor::Shared;
using Session = CCardMonitor::Shared::Session;

// The status window's bar and then the main frame's card bar (posted to
// it, never waited for). While the monitor stops the frame's report is left
// out and the answer is "stop".
bool ReportProgress(Shared& m, const std::atomic<bool>* stop, long position, long total) {
  if (!m.status.Exists()) return false;
  const bool go = m.status.SetProgress(position, total);
  if (stop && stop->load()) return false;
  mainframe::ReportCardProgress(static_cast<int>(position), static_cast<int>(total));
  return go;
}

class MonitorProgress : public CardDownloadProgress {
 public:
  MonitorProgress(Shared& m, Session& s) : m_m(m), m_s(s) {}
  bool OnProgress(long position, long total) override {
    return ReportProgress(m_m, &m_s.stop, position, total);
  }
  void SetStatusText(const std::string& text) override { m_m.status.SetStatusText(text); }

 private:
  Shared& m_m;
  Session& m_s;
};

// Text n in the main frame's reader pane and in the status window.
void PaneAndWindow(Shared& m, const std::string& text) {
  mainframe::SetReaderStatusText(text);
  m.status.SetStatusText(text);
}
void PaneAndWindow(Shared& m, int n) { PaneAndWindow(m, Text(n)); }

// The reader error box shows on the user-interface thread; this thread does
// not wait for the user to close it.
void PostReaderErrorBox(const std::string& message) {
  const std::string text = message + "\n\n" + Text(320);
  auto box = [text] {
    mainframe::ShowMessage(text, MessageButtons::Ok, MessageIcon::Warning, true, Text(2));
  };
  if (!platform::ui::PostToUi(box)) box();
}

void ReleaseCardReaders(PcscReaders& pcsc) {
  pcsc.names.clear();
  std::lock_guard lock(pcsc.mutex);
  if (pcsc.established) SCardReleaseContext(pcsc.context);
  pcsc.established = false;
  pcsc.context = 0;
}

// The names of a multi-string, which ends with an empty name; never beyond
// length bytes.
std::vector<std::string> SplitMultiString(const char* text, std::size_t length) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < length && text[at] != '\0') {
    std::size_t end = at;
    while (end < length && text[end] != '\0') ++end;
    names.emplace_back(text + at, end - at);
    at = end + 1;
  }
  return names;
}

// Establishes the context when needed and lists the readers. keepText: the
// window's text stays as it is when readers are found.
void ListCardReaders(Shared& m, PcscReaders& pcsc, bool keepText) {
  std::string message;
  const bool wasDown = m.serviceDown;
  auto noReaders = [&] {
    message = Text(40);
    if (m.readerComboCount > 0) m.status.SetStatusText(Text(46));
    m.readerComboCount = 0;
  };
  if (!pcsc.established) {
    SCARDCONTEXT context = 0;
    const LONG rv = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    switch (rv) {
      case SCARD_S_SUCCESS: {
        std::lock_guard lock(pcsc.mutex);
        pcsc.context = context;
        pcsc.established = true;
        m.serviceDown = false;
        break;
      }
      case SCARD_E_NO_READERS_AVAILABLE:
        noReaders();
        break;
      case SCARD_E_NO_SERVICE:
      case SCARD_E_SERVICE_STOPPED:
        message = Text(rv == SCARD_E_NO_SERVICE ? 38 : 39);
        m.readerComboCount = 0;
        m.status.SetStatusText(Text(45));
        // Without the service no card can be read: the pane must not go on
        // saying "Ready".
        if (!m.serviceDown.exchange(true)) mainframe::SetReaderStatusText(Text(1961));
        break;
      default: {
        char code[32];
        std::snprintf(code, sizeof code, " (%lX)", static_cast<unsigned long>(rv));
        message = Text(41) + code;
        m.status.SetStatusText(Text(45));
        break;
      }
    }
  }
  if (pcsc.established) {
    pcsc.names.clear();
    DWORD size = 0;
    LONG rv = SCardListReaders(pcsc.context, nullptr, nullptr, &size);
    if (rv == SCARD_S_SUCCESS) {
      // Room to spare, zero-filled: the list always ends inside the block.
      std::vector<char> block(static_cast<std::size_t>(size) + 20, '\0');
      DWORD length = size;
      rv = SCardListReaders(pcsc.context, nullptr, block.data(), &length);
      if (rv == SCARD_S_SUCCESS) pcsc.names = SplitMultiString(block.data(), block.size());
    }
    if (rv != SCARD_S_SUCCESS) noReaders();
  }
  // The service is back: what the window and the pane said of it goes from
  // both at once.
  const bool serviceBack = wasDown && !m.serviceDown;
  if (!pcsc.names.empty()) {
    if (!keepText || serviceBack) m.status.SetStatusText(Text(273));
    if (serviceBack) mainframe::SetReaderStatusText(Text(63));
  } else {
    if (serviceBack) PaneAndWindow(m, 46);
    ReleaseCardReaders(pcsc);
  }
  if (!message.empty()) {
    if (m.readerErrorBox) PostReaderErrorBox(message);
    m.readerErrorBox = false;
  }
}

// What went away during a read: nothing, the card, or the reader (unplugged,
// or the smart-card service gone with it).
enum class Loss { None, Card, Reader };

bool IsReaderGone(LONG rv) {
  return rv == SCARD_E_READER_UNAVAILABLE || rv == SCARD_E_UNKNOWN_READER || rv == SCARD_E_NO_SERVICE ||
         rv == SCARD_E_SERVICE_STOPPED;
}
// A context's calls fail so once pcscd has ended (or was restarted).
bool IsServiceGone(LONG rv) {
  return rv == SCARD_E_NO_SERVICE || rv == SCARD_E_SERVICE_STOPPED || rv == SCARD_F_COMM_ERROR ||
         rv == SCARD_E_INVALID_HANDLE;
}
bool IsCardGone(LONG rv) { return rv == SCARD_W_REMOVED_CARD || rv == SCARD_E_NO_SMARTCARD; }

// After a failed download: did the card or the reader go? pcscd reports a
// vanished card by one of three results, and for a moment still as present.
Loss WhatWasLost(SCARDHANDLE card, Session& s) {
  const LONG transmit = CardLastTransmitError();
  if (transmit == 0) return Loss::None;  // the card answered every command
  if (IsReaderGone(transmit)) return Loss::Reader;
  const auto deadline = std::chrono::steady_clock::now() + kLostCardWait;
  do {
    DWORD nameLength = 0, state = 0, protocol = 0;
    BYTE atr[MAX_ATR_SIZE];
    DWORD atrLength = sizeof atr;
    const LONG rv = SCardStatus(card, nullptr, &nameLength, &state, &protocol, atr, &atrLength);
    if (IsReaderGone(rv)) return Loss::Reader;
    if (IsCardGone(rv) || rv == SCARD_E_NOT_TRANSACTED) return Loss::Card;
    if (rv == SCARD_S_SUCCESS && (state & SCARD_ABSENT) != 0) return Loss::Card;
    if (rv != SCARD_S_SUCCESS) return Loss::None;
  } while (std::chrono::steady_clock::now() < deadline && s.Sleep(50ms));
  return Loss::None;
}

// StoredUnmarked: stored, but the download time could not be written to the
// card; Pulled: the card went before it was read, and nothing was stored.
// The window keeps saying either until the user dismisses it, the pane until
// the next card.
enum class ReadEnd { Stored, StoredUnmarked, Pulled, Failed, ReaderGone, Cancelled, Skipped };

// Reads the card in the reader (the first listed one when empty).
ReadEnd ReadCardInReader(Shared& m, Session& s, const std::string& reader) {
  int idle = 0;
  if (!g_readGuard.compare_exchange_strong(idle, -1)) return ReadEnd::Skipped;
  struct GuardRelease {
    ~GuardRelease() { g_readGuard = 0; }
  } guardRelease;

  CCardStatus& w = m.status;
  if (w.Exists() && CardSetting("AUTOSHOW", 1) != 0) {
    w.Show(true);
    w.SetStatusText(Text(67));
  }
  if (!s.pcsc.established) {
    ListCardReaders(m, s.pcsc, true);
    if (!s.pcsc.established) {
      PaneAndWindow(m, 52);
      m.userReadRequest = false;
      return ReadEnd::Failed;
    }
  }
  const std::string name = reader.empty() ? s.pcsc.names.front() : reader;
  w.SetContinue(true);
  w.SetStatusText(Text(67));

  std::vector<uint8_t> bytes;
  SCARDHANDLE card = 0;
  DWORD protocol = 0;
  // A reader that went is "No smartcard reader detected", whenever it went;
  // the polling thread then looks for the readers afresh.
  bool readerGone = false;
  // The card was read but refused the download time.
  bool unmarked = false;
  // The card went before the download was over.
  bool pulled = false;
  LONG rv = SCardConnect(s.pcsc.context, name.c_str(), SCARD_SHARE_SHARED,
                         SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
  if (IsReaderGone(rv)) {
    readerGone = true;
  } else if (IsCardGone(rv)) {
    pulled = true;  // gone before the first command, as it may go during any
  } else if (rv != SCARD_S_SUCCESS) {
    PaneAndWindow(m, g_TextTable.FormatText(53, static_cast<unsigned long>(rv)));
  } else {
    ReportProgress(m, &s.stop, 0, 100);
    rv = SCardBeginTransaction(card);
    if (rv != SCARD_S_SUCCESS) {
      ReportProgress(m, &s.stop, 0, -1);
      if (IsReaderGone(rv)) {
        readerGone = true;
      } else if (IsCardGone(rv)) {
        pulled = true;
      } else {
        PaneAndWindow(m, 50);
      }
    } else {
      m.reading = true;
      MonitorProgress progress(m, s);
      const std::string folder =
          platform::ini::ReadString("DATA", "TempFolder", g_TempFolder, g_SettingsFile);
      const std::string file = platform::ini::ReadString("DATA", "TempFile", "tf_temp.esm", g_SettingsFile);
      const int result = DownloadCardToBytes(card, protocol, progress, bytes, folder, file);
      ReportProgress(m, &s.stop, 0, -1);
      if (result == 0) {
        PaneAndWindow(m, 68);  // "Saving..."
        if (CardSetting("UpdateLastDownload", 0) != 0 && !CardWriteDownloadTime()) {
          PaneAndWindow(m, 846);
          mainframe::ShowTrayBalloon(Text(846), static_cast<BalloonKind>(2));
          unmarked = true;
        }
      } else if (!w.GetContinue()) {
        // The user cancelled: no failure to report ("Cancelled..." below).
      } else if (result == kCardTempFileFailed) {
        PaneAndWindow(m, 60);
      } else if (result == kCardNotDriverCard) {
        mainframe::SetReaderStatusText(Text(64));
        w.SetStatusText(Text(66));
      } else if (const Loss loss = WhatWasLost(card, s); loss == Loss::Card) {
        // Wherever the card went, one message: the engine's result depends
        // on the command it was at.
        pulled = true;
      } else if (loss == Loss::Reader) {
        readerGone = true;
      } else {
        PaneAndWindow(m, 64);
      }
      SCardEndTransaction(card, SCARD_LEAVE_CARD);
      m.reading = false;
    }
    SCardDisconnect(card, SCARD_LEAVE_CARD);
  }
  if (readerGone) {
    PaneAndWindow(m, 46);
    ReportProgress(m, &s.stop, 0, -1);
    m.userReadRequest = false;
    return ReadEnd::ReaderGone;
  }
  if (pulled) {
    // Nothing to wait for and nothing lost but the read: the window says
    // so with its OK, and the card may simply go in again.
    ReportProgress(m, &s.stop, 0, -1);
    mainframe::SetReaderStatusText(Text(kTextCardPulled));
    w.SetStatusText(Text(kTextCardPulledWindow));
    w.SetButtonText(Text(464));  // "OK"
    return ReadEnd::Pulled;
  }

  ReadEnd end = ReadEnd::Failed;
  if (!bytes.empty()) {
    if (KeepCardDownload(w, bytes)) {
      end = ReadEnd::Stored;
      if (unmarked) {
        // "Card data saved to file" must not hide that the card was not
        // marked: both are said, and the window stays until dismissed.
        end = ReadEnd::StoredUnmarked;
        mainframe::SetReaderStatusText(Text(1960));
        w.SetStatusText(Text(1960) + "\n" + Text(846));
        w.Show(true);
      } else if (m.userReadRequest) {
        // Shown until the user dismisses it; a window closed by its close
        // box, or a monitor that stops, waits no longer.
        while (w.GetContinue() && w.IsShown() && s.Sleep(100ms)) {
        }
      } else {
        w.Show(false);
      }
      m.userReadRequest = false;
    }
  } else if (!w.GetContinue()) {
    ReportProgress(m, &s.stop, 0, -1);
    mainframe::SetReaderStatusText(Text(96));
    w.SetStatusText(Text(273));
    m.userReadRequest = false;
    w.Show(false);
    end = ReadEnd::Cancelled;
  }
  ReportProgress(m, &s.stop, 0, -1);
  return end;
}

// One watched reader: its name and whether its card has been read.
struct Watch {
  std::string name;
  bool read = false;
};

void CardPollThread(std::shared_ptr<Shared> shared, std::shared_ptr<Session> session) {
  Shared& m = *shared;
  Session& s = *session;
  CCardStatus& w = m.status;
  int autoRead = CardSetting("AUTOREAD", 1);
  w.SetContinue(true);
  mainframe::SetReaderStatusText(Text(63));

  std::vector<Watch> watches;
  std::vector<SCARD_READERSTATE> states;
  int idle = 0;
  // The watched reader is not there: its text stays until it is.
  bool readerAbsent = false;
  // The last read failed: the window keeps saying so when the card is pulled.
  bool failureShown = false;
  // The last card was stored but not marked as downloaded, or was pulled
  // before it was read: the window keeps its text and OK (nothing more can
  // happen to that read) until it is dismissed, and the pane keeps saying so
  // until the next card.
  bool keptShown = false;
  bool keptPane = false;
  unsigned requestsSeen = m.readRequests.load();

  auto idleTexts = [&] {
    // The pane says "Ready" now: neither may the window go on saying that
    // the reader or the service is gone.
    const std::string shown = w.GetView().statusText;
    if (w.Exists() && (!w.IsShown() || shown == Text(45) || shown == Text(46))) w.SetStatusText(Text(273));
    if (!keptPane) mainframe::SetReaderStatusText(Text(63));
  };
  auto readerGone = [&] {
    if (!readerAbsent) PaneAndWindow(m, 46);
    readerAbsent = true;
    ReleaseCardReaders(s.pcsc);
  };
  // True when the reader went during the read.
  auto readCard = [&](Watch& watch) {
    w.SetStatusText(Text(67));
    const ReadEnd end = ReadCardInReader(m, s, watch.name);
    keptShown = keptPane = end == ReadEnd::StoredUnmarked || end == ReadEnd::Pulled;
    failureShown = keptShown || end == ReadEnd::Failed || end == ReadEnd::ReaderGone;
    watch.read = true;
    mainframe::SetCardReadDone(true);
    if (end != ReadEnd::ReaderGone) return false;
    readerAbsent = true;  // said so already
    ReleaseCardReaders(s.pcsc);
    return true;
  };

  for (;;) {
    autoRead = CardSetting("AUTOREAD", autoRead);
    if (!w.GetContinue()) {
      m.userReadRequest = false;  // the window was dismissed
      failureShown = false;
      keptShown = false;
    }
    w.SetContinue(true);
    // "Read Card" reads the card in the reader too, read before or not:
    // the readers are looked at afresh.
    if (const unsigned requests = m.readRequests.load(); requests != requestsSeen) {
      requestsSeen = requests;
      watches.clear();
    }

    if (autoRead == 0 && !m.userReadRequest) {
      s.Sleep(100ms);
      m.readerErrorBox = false;
      if (--idle == 0) idleTexts();
    } else if (!s.pcsc.established || s.pcsc.names.empty()) {
      s.Sleep(500ms);
      watches.clear();
      if (s.stop) break;
      ListCardReaders(m, s.pcsc, readerAbsent);
      idle = kIdleCycles;
    } else {
      if (watches.empty()) {
        const std::string current = CurrentReaderSetting();
        if (!current.empty()) {
          watches.push_back({current});
        } else {
          for (const auto& name : s.pcsc.names)
            if (watches.size() < kMaxWatchedReaders) watches.push_back({name});
        }
        states.assign(watches.size(), SCARD_READERSTATE{});
        for (std::size_t i = 0; i < watches.size(); ++i) {
          states[i].szReader = watches[i].name.c_str();
          states[i].dwCurrentState = SCARD_STATE_UNAWARE;
        }
      }
      if (idle > 0 && --idle == 0) idleTexts();
      const LONG rv =
          SCardGetStatusChange(s.pcsc.context, 500, states.data(), static_cast<DWORD>(states.size()));
      if (s.stop) break;
      if (rv == SCARD_E_UNKNOWN_READER) {
        // pcsc-lite's answer for a reader that is not (or no longer) there,
        // where Windows reports it unavailable.
        readerGone();
        watches.clear();
        idle = kIdleCycles;
      } else if (IsServiceGone(rv)) {
        // The smart-card service went away: this context is of no more use.
        // The readers are looked for afresh, which says why while it stays
        // away.
        ReleaseCardReaders(s.pcsc);
        watches.clear();
        idle = kIdleCycles;
      } else if (rv != SCARD_S_SUCCESS) {
        s.Sleep(200ms);
      } else {
        readerAbsent = false;
        bool rebuild = false;
        for (std::size_t i = 0; i < states.size(); ++i) {
          SCARD_READERSTATE& state = states[i];
          Watch& watch = watches[i];
          const DWORD event = state.dwEventState;
          if ((event & SCARD_STATE_CHANGED) == 0) continue;
          if (!keptShown) w.SetButtonText(Text(465));
          if (event & SCARD_STATE_UNAVAILABLE) {
            readerGone();
            rebuild = true;
          } else if (event & SCARD_STATE_UNKNOWN) {
            watch.read = false;
            PaneAndWindow(m, 46);
          } else if (event & SCARD_STATE_EMPTY) {
            watch.read = false;
            if (m.userReadRequest) {
              if (!keptShown) w.SetStatusText(Text(273));
            } else {
              if (!failureShown) w.Show(false);
              m.userReadRequest = false;
            }
            if (mainframe::IsCardReaderEmptySeen() && mainframe::IsCardReadDone() && !keptPane)
              mainframe::SetReaderStatusText(Text(47));
            mainframe::SetCardReaderEmptySeen(true);
          } else if (event & SCARD_STATE_PRESENT) {
            if (!watch.read && keptPane) {
              // The next card: its own texts from now on.
              keptPane = false;
              if (keptShown) w.SetButtonText(Text(465));
              keptShown = false;
            }
            if (event & SCARD_STATE_MUTE) {
              if (CardSetting("AUTOSHOW", 1) != 0) w.Show(true);
              w.SetStatusText(Text(51));
              mainframe::SetReaderStatusText(Text(48));
              mainframe::ShowTrayBalloon(Text(51), BalloonKind::Error);
            } else if (event & SCARD_STATE_EXCLUSIVE) {
              PaneAndWindow(m, 50);
            } else if (event & SCARD_STATE_INUSE) {
              if (!watch.read) rebuild = readCard(watch) || rebuild;
            } else if (!watch.read && (mainframe::IsCardReaderEmptySeen() || m.userReadRequest)) {
              rebuild = readCard(watch) || rebuild;
            }
          }
          idle = kIdleCycles;
          state.dwCurrentState = event;
          // Without a context the other states cannot be looked at.
          if (s.stop || !s.pcsc.established) break;
        }
        if (rebuild) watches.clear();
      }
    }

    if (w.IsUserHidden()) m.readerErrorBox = false;
    if (s.stop) break;
  }
  ReleaseCardReaders(s.pcsc);
  {
    std::lock_guard lock(s.mutex);
    s.ended = true;
  }
  s.changed.notify_all();
  --g_pollThreadsRunning;
}

}  // namespace

bool KeepCardDownload(CCardStatus& window, const std::vector<uint8_t>& bytes, std::string* storedPath) {
  auto paneAndWindow = [&](int n) {
    mainframe::SetReaderStatusText(Text(n));
    window.SetStatusText(Text(n));
  };
  if (bytes.size() < kCardMinimumDownload) {
    paneAndWindow(69);  // "Card has no data"
    mainframe::ShowTrayBalloon(Text(69), static_cast<BalloonKind>(2));
    return false;
  }
  if (!StoreDownloadedFile(bytes.data(), bytes.size(), storedPath)) {
    paneAndWindow(61);  // "Failed to create card file"
    return false;
  }
  window.SetProgress(0, -1);
  mainframe::ReportCardProgress(0, -1);
  paneAndWindow(70);  // "Card data saved to file"
  mainframe::ShowTrayBalloon(Text(70), BalloonKind::Information);
  window.SetButtonText(Text(464));  // "OK"
  return true;
}

// ---- CCardMonitor ---------------------------------------------------------------

CCardMonitor::CCardMonitor() : m_shared(std::make_shared<Shared>()) { g_CardMonitor = this; }

CCardMonitor::~CCardMonitor() {
  StopPolling();
  CCardMonitor* self = this;
  g_CardMonitor.compare_exchange_strong(self, nullptr);
}

bool CCardMonitor::StartPolling(bool reportReaderErrors) {
  Shared& m = *m_shared;
  std::lock_guard lock(m.threadMutex);
  m.status.Create();
  m.userReadRequest = false;
  if (reportReaderErrors) m.readerErrorBox = true;
  if (m.session && !m.session->stop) return true;  // polling already
  if (m.thread.joinable()) m.thread.detach();      // a thread given up on ends by itself
  auto session = std::make_shared<Session>();
  try {
    ++g_pollThreadsRunning;
    m.thread = std::thread(CardPollThread, m_shared, session);
  } catch (const std::system_error&) {
    --g_pollThreadsRunning;
    std::fputs("card reader monitor: the polling thread could not be started\n", stderr);
    return false;
  }
  m.session = std::move(session);
  return true;
}

bool CCardMonitor::StopPolling(std::chrono::milliseconds limit) {
  Shared& m = *m_shared;
  std::shared_ptr<Session> session;
  std::thread thread;
  {
    std::lock_guard lock(m.threadMutex);
    session = std::move(m.session);
    thread = std::move(m.thread);
  }
  if (!session) return true;
  session->RequestStop();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  {
    std::unique_lock lock(session->mutex);
    while (!(ended = session->ended) && std::chrono::steady_clock::now() < deadline) {
      const auto left = deadline - std::chrono::steady_clock::now();
      session->changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(left, 100ms));
      if (!session->ended) {
        // A cancel that came before the thread began to wait is lost: again.
        lock.unlock();
        session->pcsc.Cancel();
        lock.lock();
      }
    }
  }
  if (ended) {
    if (thread.joinable()) thread.join();
    return true;
  }
  std::fputs("card reader monitor: the polling thread did not end in time; it is left to end by itself\n",
             stderr);
  if (thread.joinable()) thread.detach();
  return false;
}

bool CCardMonitor::IsPolling() const {
  std::lock_guard lock(m_shared->threadMutex);
  return m_shared->session != nullptr;
}

void CCardMonitor::RequestRead() {
  Shared& m = *m_shared;
  m.userReadRequest = true;
  ++m.readRequests;
  m.status.SetContinue(true);
  ShowStatusWindow(true);
}

void CCardMonitor::ShowStatusWindow(bool show) { m_shared->status.Show(show); }

bool CCardMonitor::CanReadCard() const { return m_shared->status.Exists() && !m_shared->status.IsShown(); }

bool CCardMonitor::IsReading() const { return m_shared->reading.load(); }

void CCardMonitor::SetStatusText(const std::string& text) { m_shared->status.SetStatusText(text); }

bool CCardMonitor::OnProgress(long position, long total) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(m_shared->threadMutex);
    session = m_shared->session;
  }
  return ReportProgress(*m_shared, session ? &session->stop : nullptr, position, total);
}

ReaderChoiceList CCardMonitor::GetReaderChoices() {
  Shared& m = *m_shared;
  const std::string current = CurrentReaderSetting();
  PcscReaders pcsc;
  ListCardReaders(m, pcsc, true);

  ReaderChoiceList list;
  list.entries.push_back({Text(128), 1});  // "Use all attached readers"
  list.selected = current.empty() ? 0 : -1;
  if (!pcsc.names.empty()) {
    int next = 2;
    for (const auto& name : pcsc.names) {
      if (next >= kMaxReaderItemData) break;
      if (list.selected < 0 && CompareNoCase(name, current) == 0)
        list.selected = static_cast<int>(list.entries.size());
      list.entries.push_back({name, next++});
    }
    m.readerComboCount = next;
  }
  if (list.selected < 0) {
    list.entries.push_back({current + " " + Text(840), static_cast<int>(list.entries.size()) + 1});
    list.selected = static_cast<int>(list.entries.size()) - 1;
  }
  ReleaseCardReaders(pcsc);
  return list;
}

bool CCardMonitor::ApplyReaderChoice(const ReaderChoice& choice) {
  std::string text = choice.itemData > 1 ? choice.text.substr(0, kMaxReaderName) : std::string();
  const auto mark = text.find(Text(840));
  if (mark != std::string::npos && mark >= 1) text.erase(mark - 1);
  platform::ini::WriteString("READER", "CURRENT", text, g_SettingsFile);
  StopPolling();
  StartPolling();
  return true;
}

CCardStatus& CCardMonitor::Status() { return m_shared->status; }

std::shared_ptr<CCardStatus> CCardMonitor::StatusPtr() { return {m_shared, &m_shared->status}; }

bool CCardMonitor::IsUserReadRequested() const { return m_shared->userReadRequest.load(); }

int CCardMonitor::ReaderComboCount() const { return m_shared->readerComboCount.load(); }

int CardPollThreadsRunning() { return g_pollThreadsRunning.load(); }
