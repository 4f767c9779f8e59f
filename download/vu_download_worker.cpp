#include "download/vu_download_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/bytes.h"
#include "core/esm_file.h"
#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/vu_file.h"
#include "download/store_download.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/ports.h"

using namespace VuDownload;

namespace {

constexpr const char* kSection = "VUDOWNLOAD";
constexpr const char* kTimeFormat = "%Y %m %d, %H:%M:%S";
constexpr const char* kDayFormat = "%Y %m %d";
// Progress shares of a vehicle-unit download, each the sub-messages (255
// bytes, one unit of the bar each) the step typically brings, so the bar
// moves with the data: a day of activities, the events and faults, and the
// detailed speed (24 hours of driving at 64 bytes a minute). The overview
// and the technical data come before the range is known. A card
// download's bar and where the card's first block puts it.
constexpr int kShareDay = 3;
constexpr int kShareEvents = 16;
constexpr int kShareSpeed = 362;
constexpr int kCardRange = 150;
constexpr int kCardFirstBlock = 90;
constexpr int kCardBlocks = 60;
// Before a session is closed in the middle of an answer, the unit finishes
// sending it (it takes no request meanwhile): the line counts as quiet once
// no byte came for longer than the unit's longest pause between two bytes,
// and is waited for so long at most.
constexpr int kQuietLineMs = 25;
constexpr auto kQuietLineLimit = std::chrono::milliseconds(1000);
// A card download whose first data has not come this many seconds after the
// request no longer restarts the waiting bar.
constexpr int64_t kCardWaitSeconds = 90;

enum : int {
  kTextReady = 63,
  kTextCancelled = 96,
  kTextTempFile = 60,
  kTextWriteFailed = 193,
  kTextRegistration = 114,
  kTextVin = 115,
  kTextDownloadTime = 130,
  kTextDownloadingVu = 1196,
  kTextCardDownloaded = 1211,
  kTextEventsDownloaded = 1212,
  kTextSpeedDownloaded = 1213,
  kTextTechnicalDownloaded = 1214,
  kTextVuComplete = 1215,
  kTextDownloadingSpeed = 1217,
  kTextDownloadingTechnical = 1218,
  kTextActivitiesFor = 1219,
  kTextDownloadedSuccessfully = 1220,
  kTextActivitiesComplete = 1221,
  kTextDownloadingEvents = 1222,
  kTextOverviewDownloaded = 1223,
  kTextOverviewFor = 1224,
  kTextActivitiesRange = 1225,
  kTextVinLabel = 1226,
  kTextOverviewUnparsed = 1229,
  kTextCommunicationStarted = 1230,
  kTextBaud = 1231,
  kTextConnectFailed = 1232,
  kTextDownloadFailed = 1233,
  kTextCardStarted = 1234,
  kTextDownloadingCard = 1236,
  kTextError = 1237,
  kTextCurrentTime = 1238,
  kTextPreviousDownload = 1239,
  kTextSuccessfulDownload = 1272,
  kTextDownloadFailedRow = 1273,
  kTextDownloadStarted = 1279,
  kTextStatus = 1281,
  kTextOk = 1282,
  kTextCancel = 1283,
  kTextNoCard = 1284,
  kTextStoreFailed = 1285,
  kTextNoDevice = 1959,
  kTextPortNotOpened = 1962,
  kTextPortUnknown = 1963,
};

std::string Text(int n) { return g_TextTable.GetText(n); }

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatPrintf(format, {text_format_detail::ToArg(args)...});
}

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

int ReadSetting(const char* key, int def) {
  return platform::ini::ReadInt(kSection, key, def, g_SettingsFile);
}

// The log and the files are opened for each write: a line reaches the disk
// at once, and nothing stays open when the worker goes.
bool WriteAndClose(std::FILE* f, const uint8_t* bytes, std::size_t size) {
  if (f == nullptr) return false;
  const bool written = size == 0 || std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

bool WriteFile(const std::string& path, const char* mode, const uint8_t* bytes, std::size_t size) {
  return WriteAndClose(platform::files::OpenForWriting(path, mode[0] == 'a'), bytes, size);
}

void AppendLog(const std::string& text) {
  WriteFile(DownloadLogPath(), "ab", reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The link's status callback: every line of the link goes to the log.
void AppendLogLine(const std::string& text) { AppendLog(text + "\n"); }

void ClearDownloadLog() { WriteFile(DownloadLogPath(), "wb", nullptr, 0); }

std::string HexBytes(const uint8_t* bytes, std::size_t n) {
  std::string out;
  char hex[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
    out += hex;
  }
  return out;
}

// An answer to the card request is a card download when it reads as one and
// names its holder; how long the unit took to answer says nothing about it.
bool IsCardDownload(const uint8_t* bytes, std::size_t size) {
  CESM_File card;
  std::string name;
  std::string number;
  return bytes != nullptr && card.Parse(bytes, size) == 1 && card.GetHolderName(name, &number);
}

void SetStatusPhase(int phase) {
  if (MainFrameServices* frame = g_MainFrame.load()) frame->m_nStatusPhase = phase;
}

}  // namespace

// ---- free functions -----------------------------------------------------------

DayRange VuDownload::ComputeDayRange(int64_t first, int64_t last, bool latest, int latestDays) {
  first = std::max<int64_t>(first, 0);
  last = std::max(last, first);
  int64_t firstDay = first / kSecondsPerDay * kSecondsPerDay;
  const int64_t lastDay = last / kSecondsPerDay * kSecondsPerDay;
  if (latest) {
    const int64_t from = std::max<int64_t>(last - static_cast<int64_t>(latestDays) * kSecondsPerDay, 0);
    const int64_t d = from / kSecondsPerDay * kSecondsPerDay;
    if (d > firstDay) firstDay = std::min(d, lastDay);
  }
  DayRange range;
  range.first = static_cast<uint32_t>(std::min<int64_t>(firstDay, UINT32_MAX));
  range.last = static_cast<uint32_t>(std::min<int64_t>(lastDay, UINT32_MAX));
  return range;
}

std::string VuDownload::FormatTime(int64_t time, const char* format) {
  std::tm tm{};
  if (SafeGmTime(&tm, &time) != 0) return {};
  char text[129] = "";
  if (std::strftime(text, sizeof text, format, &tm) == 0) return {};
  return text;
}

std::string VuDownload::DownloadLogPath() { return g_DataFolder + "/lastVUDownload.log"; }

namespace {
// A relative folder is taken inside the data root, as every folder setting.
std::string TempFolder() {
  return ResolveFolder(platform::ini::ReadString("DATA", "TempVUFolder", g_TempFolder, g_SettingsFile));
}
}  // namespace

std::string VuDownload::TempFilePath() {
  return TempFolder() + "/" +
         platform::ini::ReadString("DATA", "TempVUFile", "tf_vu_temp.esm", g_SettingsFile);
}

std::string VuDownload::ErrorFilePath(bool card) {
  return TempFolder() + (card ? "/tf_vu_card_error.aaa" : "/tf_vu_error.aaa");
}

// ---- the object ---------------------------------------------------------------

std::shared_ptr<CVuDownloadWorker> CVuDownloadWorker::Create() { return Create(Timing()); }

std::shared_ptr<CVuDownloadWorker> CVuDownloadWorker::Create(Timing timing) {
  return std::shared_ptr<CVuDownloadWorker>(new CVuDownloadWorker(timing));
}

CVuDownloadWorker::CVuDownloadWorker(Timing timing) : m_timing(timing) {}

CVuDownloadWorker::~CVuDownloadWorker() {
  // The last owner may be the worker thread itself, on its way out.
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id()) {
      m_thread.detach();
    } else {
      m_thread.join();
    }
  }
}

void CVuDownloadWorker::StartVuDownload(Choice choice) {
  if (m_bWorkerStarted) return;
  m_nState = kStartVu;
  m_nPort = ReadSetting("Port", -1);
  const char* type = choice == Choice::All ? "0" : choice == Choice::Latest ? "1" : "2";
  platform::ini::WriteString(kSection, "Type", type, g_SettingsFile);
  m_Choice = choice;
  m_bCardDownload = false;
  StartDownload();
}

void CVuDownloadWorker::StartCardDownload() {
  if (m_bWorkerStarted) return;
  m_nState = kStartCard;
  m_nPort = ReadSetting("Port", -1);
  m_bCardDownload = true;
  StartDownload();
}

void CVuDownloadWorker::StartDownload() {
  std::lock_guard lock(m_threadMutex);
  if (m_bWorkerStarted) return;
  // One that has ended is only waited for.
  if (m_thread.joinable()) m_thread.join();
  m_bWorkerStarted = true;
  m_bCancelRequested = false;
  SetDownloading(true);
  SetStatusPhase(0);
  mainframe::StartStatusTimer();
  m_thread = std::thread([self = shared_from_this()] { self->Run(); });
}

bool CVuDownloadWorker::LoadInterfaceLibrary() {
  std::lock_guard lock(m_threadMutex);
  // The worker's port may be using the library: it is left as it is.
  if (m_bWorkerStarted) return m_Link.port().ftdi().IsLoaded();
  return m_Link.LoadInterfaceLibrary();
}

void CVuDownloadWorker::Cancel() {
  m_bCancelRequested = true;
  m_nState = kEnd;
  SetCancelText(kTextCancel);
}

bool CVuDownloadWorker::Stop(std::chrono::milliseconds wait) {
  if (m_bWorkerStarted) Cancel();
  bool ended;
  {
    std::unique_lock lock(m_endMutex);
    ended = m_ended.wait_for(lock, wait, [this] { return !m_bWorkerStarted.load(); });
  }
  if (!ended) return false;
  std::lock_guard lock(m_threadMutex);
  if (m_thread.joinable()) m_thread.join();
  return true;
}

void CVuDownloadWorker::SetRow(int row, const std::string& name, const std::string& value) {
  SetRowText(row, name, value);
}

CVuDownloadWorker::View CVuDownloadWorker::GetView() const {
  std::lock_guard lock(m_mutex);
  return m_view;
}

void CVuDownloadWorker::SetObserver(std::function<void()> observer) {
  std::lock_guard lock(m_observerMutex);
  m_observer = std::move(observer);
}

Outcome CVuDownloadWorker::GetOutcome() const {
  std::lock_guard lock(m_mutex);
  return m_outcome;
}

std::string CVuDownloadWorker::GetStoredPath() const {
  std::lock_guard lock(m_mutex);
  return m_strStoredPath;
}

void CVuDownloadWorker::Changed() {
  std::lock_guard lock(m_observerMutex);
  if (m_observer) m_observer();
}

// ---- the view's state -----------------------------------------------------------

void CVuDownloadWorker::SetRowText(int row, const std::string& name, const std::string& value) {
  if (row < 0 || row >= kRows) return;
  {
    std::lock_guard lock(m_mutex);
    m_view.rows[row] = {name, value};
    ++m_view.rowVersions[row];
  }
  Changed();
}

void CVuDownloadWorker::SetDownloading(bool downloading) {
  {
    std::lock_guard lock(m_mutex);
    m_view.downloading = downloading;
  }
  Changed();
}

void CVuDownloadWorker::SetCancelText(int text) {
  {
    std::lock_guard lock(m_mutex);
    m_view.cancelText = Text(text);
  }
  Changed();
}

void CVuDownloadWorker::SetBar(int range) {
  {
    std::lock_guard lock(m_mutex);
    m_view.barRange = std::max(range, 1);
  }
  Changed();
}

void CVuDownloadWorker::SetProgress(int position, int range) {
  if (position == m_nLastPosition) return;
  {
    std::lock_guard lock(m_mutex);
    m_view.position = position;
  }
  m_nLastPosition = position;
  mainframe::SetVuStatusText(Text(kTextDownloadingVu));
  mainframe::ReportVuProgress(position, range);
  Changed();
}

void CVuDownloadWorker::AppendDiagnostic(const std::string& text) {
  {
    std::lock_guard lock(m_mutex);
    std::string& lines = m_view.diagnostics;
    if (lines.size() > 10000) lines.erase(0, 1000);
    lines += text;
    lines += "\r\n";
    ++m_view.diagnosticsVersion;
  }
  Changed();
}

void CVuDownloadWorker::AddStatusLine(const std::string& text) {
  AppendDiagnostic(text);
  AppendLogLine(text);
  SetRowText(5, Text(kTextStatus), text);
}

void CVuDownloadWorker::LinkLine(void* user, const std::string& text) {
  auto* self = static_cast<CVuDownloadWorker*>(user);
  if (self->m_bDiagnostics) self->AppendDiagnostic(text);
}

// ---- the thread ------------------------------------------------------------------

void CVuDownloadWorker::Run() {
  StartSequence();
  {
    // Between an answer and the next request the unit is owed only a short
    // pause: on a busy machine a thread that had to wait its turn for the
    // work in between would stretch every one of them.
    const VuLink::LinePriority priority;
    for (;;) {
      const auto cycleStart = std::chrono::steady_clock::now();
      Cycle();
      if (m_nState == kEnd) break;
      // Data that arrive end the pause early; without any the cycle lasts its
      // whole time (also when the port cannot be read).
      if (!m_Link.port().is_open() || !m_Link.WaitForData(m_timing.cycleMs))
        std::this_thread::sleep_until(cycleStart + std::chrono::milliseconds(m_timing.cycleMs));
    }
  }
  EndSequence();
}

void CVuDownloadWorker::StartSequence() {
  for (int row = 0; row < kRows; ++row) ClearRow(row);
  SetRowText(0, Text(kTextDownloadStarted), {});
  mainframe::SetVuStatusText(Text(kTextDownloadStarted));
  SetStatusPhase(0);
  SetCancelText(kTextCancel);
  m_nTimerTotal = 0;
  m_nTimerTicks = 0;
  m_bTimerRunning = false;
  int speed = platform::ini::ReadInt(kSection, "BaudRate", 5, g_SettingsFile);
  if (speed < 1 || speed > 5) speed = 5;
  m_Link.set_speed_code(speed);
  m_Link.SetStatusCallback(&AppendLogLine);
  m_Link.SetLineCallback(this, &CVuDownloadWorker::LinkLine);
  m_bRetried = false;
  m_nIdleCycles = 0;
  m_bComplete = false;
  m_bNoCard = false;
  m_bSessionOpen = false;
  m_bFailureShown = false;
  m_bRegistrationShown = false;
  m_strFirstCause.clear();
  m_bFirstAttempt = true;
  m_nProgressRange = -1;
  {
    std::lock_guard lock(m_mutex);
    m_outcome = Outcome::None;
    m_strStoredPath.clear();
  }
  m_bDownloadRunning = true;
}

void CVuDownloadWorker::Cycle() {
  HandleState(m_nState.load());
  ProgressStep();
  TickCardTimer();
}

bool CVuDownloadWorker::Advance(int next) {
  int current = m_nState.load();
  // Only the user ends a download from outside (Cancel): that end stands.
  while (current != kEnd) {
    if (m_nState.compare_exchange_weak(current, next)) return true;
  }
  return next == kEnd;
}

void CVuDownloadWorker::HandleState(int state) {
  switch (state) {
    case kStartVu:
      StartConnection(false);
      break;
    case kStartCard:
      StartConnection(true);
      break;
    case kConnecting:
      m_Link.ReadPort();
      break;
    case kOverview:
      OnOverview(m_Link.ReceiveTransferData());
      break;
    case kTechnical:
      OnTechnical(m_Link.ReceiveTransferData());
      break;
    case kActivities:
      OnActivities(m_Link.ReceiveTransferData());
      break;
    case kTransfer:
      OnTransfer(m_Link.ReceiveTransferData());
      break;
    case kCardData:
      OnCardData(m_Link.ReceiveTransferData());
      break;
    case kErrorDump:
      WriteErrorDump();
      break;
    case kAfterDump:
      AfterDump();
      break;
    default:
      break;
  }
}

void CVuDownloadWorker::ProgressStep() {
  const uint32_t blocks = m_Link.block_count();
  if (blocks == 0) return;
  const int state = m_nState.load();
  if (state == kCardData && m_nProgressBase == 0) {
    AddStatusLine(Text(kTextDownloadingCard));
    m_nProgressBase = m_nProgressNext;
    m_nProgressNext += kCardBlocks;
  }
  // A vehicle-unit step moves a unit a sub-message, a card download one a
  // pair of them.
  const int64_t units = state == kCardData ? blocks / 2 : blocks;
  if (units + m_nProgressBase < m_nProgressNext && state != kEnd) {
    if (state == kCardData) StopCardTimer();
    SetProgress(m_nProgressBase + static_cast<int>(units), m_nProgressRange);
  }
}

// ---- the states ------------------------------------------------------------------

void CVuDownloadWorker::StartConnection(bool card) {
  if (!card) ClearRow(4);
  m_nProgressNext = m_nProgressBase = 0;
  SetDownloading(true);
  SetProgress(0, -1);
  if (m_bFirstAttempt) {
    {
      std::lock_guard lock(m_mutex);
      m_view.diagnostics.clear();
      ++m_view.diagnosticsVersion;
    }
    ClearDownloadLog();
    m_bFirstAttempt = false;
    // What an earlier run may have left is no part of this download; what
    // another user left in a shared folder is theirs and stays.
    platform::files::RemoveOwnFile(TempFilePath());
    // Named once this download has made it.
    m_strTempFile.clear();
  }
  m_strErrorFile = ErrorFilePath(card);
  if (!Advance(kConnecting)) return;

  const int r = m_Link.Connect(m_nPort);
  if (r == VuLink::kOk) {
    m_bSessionOpen = true;
    AddStatusLine(
        Format("%s %u %s", Text(kTextCommunicationStarted), m_Link.new_baud_rate(), Text(kTextBaud)));
  } else if (r == VuLink::kNoDevice) {
    // No port opened, so nothing went over a line: there are no frames to
    // dump and no lower speed to try. The cause is the first status line,
    // shown when the download ends: no device found at all, or the port
    // that would not open.
    const int tried = m_nPort >= 1 ? m_nPort.load() : m_Link.tried_port();
    if (m_nPort < 1 && m_Link.open_error() == 0) {
      NoteFailure(Text(kTextNoDevice));
    } else {
      if (tried >= 1) NoteFailure(PortNotOpenedText(tried));
      NoteFailure(Format("%s (%s %d)", Text(kTextConnectFailed), Text(kTextError), r));
    }
    if (!m_bRegistrationShown) ClearRow(0);
    FailAndClose();
    return;
  } else {
    NoteFailure(Format("%s (%s %d)", Text(kTextConnectFailed), Text(kTextError), r));
    ReportDownloadFailed();
    // A registration read before a failure mid-download stays beside its VIN.
    if (!m_bRegistrationShown) ClearRow(0);
    Advance(kErrorDump);
    return;
  }
  if (!card) {
    if (!RequestTransfer(VuLink::kTrtpOverview, 0)) {
      FailAndClose();
      return;
    }
    Advance(kOverview);
    return;
  }
  m_nProgressRange = kCardRange;
  SetBar(kCardRange);
  m_nProgressNext = kCardFirstBlock;
  m_StartTime = NowSeconds();
  if (!RequestTransfer(VuLink::kTrtpCardData, 0)) {
    ReportDownloadFailed();
    ClearRow(0);
    Advance(kErrorDump);
    return;
  }
  AddStatusLine(Text(kTextCardStarted));
  SetRowText(0, Text(kTextCardStarted), {});
  Advance(kCardData);
}

bool CVuDownloadWorker::RequestTransfer(uint8_t trtp, uint32_t day) {
  const int r = m_Link.RequestTransferData(trtp, day);
  if (r != VuLink::kOk) ReportFailureCode(r);
  return r == VuLink::kOk;
}

void CVuDownloadWorker::ReportFailureCode(int r) {
  std::string text = Format("%s (%s %d)", Text(kTextDownloadFailed), Text(kTextError), r);
  if (r == VuLink::kTimeout) text += ": the vehicle unit stopped answering";
  if (r == VuLink::kSendFailed) text += ": the port took no data (is the cable still connected?)";
  NoteFailure(text);
}

void CVuDownloadWorker::NoteFailure(const std::string& text) {
  AddStatusLine(text);
  if (m_strFirstCause.empty()) m_strFirstCause = text;
}

bool CVuDownloadWorker::HandleFailure(int r) {
  if (r == VuLink::kTimeout) {
    // The retry's own failure would hide why the download broke off.
    ReportFailureCode(r);
    Advance(kErrorDump);
    return true;
  }
  if (r < 0) {
    ReportFailureCode(r);
    FailAndClose();
    return true;
  }
  return false;
}

void CVuDownloadWorker::OnOverview(int r) {
  if (r < 0 && r != VuLink::kTimeout) ClearRow(0);
  if (HandleFailure(r) || r == VuLink::kKeepPolling) return;
  if (r == VuLink::kNoData) {
    // Without an overview the download can neither be named nor read.
    ClearRow(0);
    FailAndClose();
    return;
  }
  AddStatusLine(Text(kTextOverviewDownloaded));
  m_Overview.assign(m_Link.store(), m_Link.store() + m_Link.stored_count());
  if (!WriteTempFile(m_Overview.data(), m_Overview.size(), true, VuLink::kTrtpOverview)) return;
  CVU_File vu;
  if (vu.ParseOverviewG1(m_Overview.data(), m_Overview.size()) == 0) {
    // The link asks again when its wait runs out; each answer is read anew.
    AddStatusLine(Text(kTextOverviewUnparsed));
    return;
  }
  std::string registration;
  std::string vin;
  vu.GetRegistrationNumber(registration);
  vu.GetVIN(vin);
  SetRowText(0, Text(kTextRegistration), registration);
  SetRowText(1, Text(kTextVin), vin);
  m_bRegistrationShown = true;
  AddStatusLine(Format("%s %s (%s %s)", Text(kTextOverviewFor), registration, Text(kTextVinLabel), vin));
  std::string period;
  vu.GetDownloadablePeriod(&period, &m_PeriodFirst, &m_PeriodLast);
  AddStatusLine(Format("%s %s", Text(kTextActivitiesRange), period));
  int64_t now = 0;
  int64_t lastDownload = 0;
  vu.GetCurrentDateTime(now);
  vu.GetLastDownloadTime(lastDownload);
  m_strTimeLine = Format("%s %s, %s %s", Text(kTextCurrentTime), FormatTime(now, kTimeFormat),
                         Text(kTextPreviousDownload), FormatTime(lastDownload, kTimeFormat));
  SetRowText(2, Text(kTextDownloadTime), FormatTime(now, kTimeFormat));
  AddStatusLine(m_strTimeLine);
  if (!RequestTransfer(VuLink::kTrtpTechnicalData, 0)) {
    FailAndClose();
    return;
  }
  m_nTransfer = VuLink::kTrtpTechnicalData;
  Advance(kTechnical);
  AddStatusLine(Text(kTextDownloadingTechnical));
}

void CVuDownloadWorker::OnTechnical(int r) {
  if (HandleFailure(r) || r == VuLink::kKeepPolling) return;
  m_nProgressBase = m_nProgressNext;
  SetProgress(m_nProgressNext, m_nProgressRange);
  // A unit without technical data said so: no empty block, no success line.
  if (r == VuLink::kComplete) {
    if (!AppendBlock(VuLink::kTrtpTechnicalData)) return;
    AddStatusLine(Text(kTextTechnicalDownloaded));
  }
  if (!SetupDayRange(m_PeriodFirst, m_PeriodLast)) {
    FailAndClose();
    return;
  }
  AddStatusLine(m_strTimeLine);
  Advance(kActivities);
}

void CVuDownloadWorker::OnActivities(int r) {
  if (HandleFailure(r) || r == VuLink::kKeepPolling) return;
  if (r == VuLink::kComplete) {
    AddStatusLine(Format("%s %s %s", Text(kTextActivitiesFor), FormatTime(m_CurrentDay, kDayFormat),
                         Text(kTextDownloadedSuccessfully)));
    if (!AppendBlock(VuLink::kTrtpActivities)) return;
  }
  m_nProgressBase = m_nProgressNext;
  SetProgress(m_nProgressNext, m_nProgressRange);
  const int next = RequestNextDay();
  if (next == 1) return;
  if (next == 0) {
    FailAndClose();
    return;
  }
  AddStatusLine(Text(kTextActivitiesComplete));
  m_nProgressNext += kShareEvents;
  m_nTransfer = VuLink::kTrtpEventsFaults;
  if (!RequestTransfer(VuLink::kTrtpEventsFaults, 0)) {
    FailAndClose();
    return;
  }
  Advance(kTransfer);
  AddStatusLine(Text(kTextDownloadingEvents));
}

void CVuDownloadWorker::OnTransfer(int r) {
  if (HandleFailure(r) || r == VuLink::kKeepPolling) return;
  if (r == VuLink::kComplete) {
    AddStatusLine(m_nTransfer == VuLink::kTrtpEventsFaults    ? Text(kTextEventsDownloaded)
                  : m_nTransfer == VuLink::kTrtpDetailedSpeed ? Text(kTextSpeedDownloaded)
                                                              : std::string());
  }
  m_nProgressBase = m_nProgressNext;
  SetProgress(m_nProgressNext, m_nProgressRange);
  if (r == VuLink::kComplete && !AppendBlock(m_nTransfer)) return;
  if (m_nTransfer == VuLink::kTrtpDetailedSpeed || !m_bSpeedWanted) {
    CompleteVuDownload();
    return;
  }
  if (!RequestNextTransfer()) {
    FailAndClose();
    return;
  }
  AddStatusLine(Text(kTextDownloadingSpeed));
}

void CVuDownloadWorker::CompleteVuDownload() {
  AddStatusLine(Text(kTextVuComplete));
  SetRowText(3, Text(kTextSuccessfulDownload), {});
  ClearRow(5);
  Advance(kEnd);
  CloseLink();
  m_bComplete = true;
  mainframe::ShowTrayBalloon(Text(kTextSuccessfulDownload), BalloonKind::Information);
  SetCancelText(kTextOk);
}

void CVuDownloadWorker::OnCardData(int r) {
  if (HandleFailure(r)) return;
  if (r == VuLink::kKeepPolling) {
    if (m_Link.block_count() == 0 && NowSeconds() - m_StartTime < kCardWaitSeconds) {
      StartCardTimer(m_nProgressRange);
      ++m_nIdleCycles;
    }
    // The unit keeps reading and no data come.
    if (m_nTimerTicks > m_nProgressRange / 2) FailAndClose();
    return;
  }
  const std::size_t size = r == VuLink::kComplete ? m_Link.stored_count() : 0;
  const bool card = IsCardDownload(m_Link.store(), size);
  ClearRow(0);
  if (card) {
    m_bComplete = true;
    AddStatusLine(Text(kTextCardDownloaded));
    SetRowText(3, Text(kTextCardDownloaded), {});
    ClearRow(5);
    mainframe::ShowTrayBalloon(Text(kTextCardDownloaded), BalloonKind::Information);
    SetCancelText(kTextOk);
    m_nProgressBase = m_nProgressNext;
    SetProgress(m_nProgressNext, m_nProgressRange);
  } else {
    ClearRow(5);
    SetRowText(4, Text(kTextNoCard), {});
    m_bNoCard = true;
    mainframe::ShowTrayBalloon(Text(kTextNoCard), BalloonKind::Error);
  }
  // The card's elements as the unit sent them, without a block header.
  if (!WriteTempFile(m_Link.store(), size, false, 0)) {
    m_bComplete = false;
    return;
  }
  Advance(kEnd);
  CloseLink();
}

std::string CVuDownloadWorker::PortNotOpenedText(int port) const {
  // The port by the number the user knows it by: which device that is, and
  // why it would not open.
  const std::string path = platform::ports::ComDevicePath(port, g_SettingsFile);
  if (path.empty()) return Format(Text(kTextPortUnknown), port);
  return Format(Text(kTextPortNotOpened), port, path, std::strerror(m_Link.open_error()));
}

void CVuDownloadWorker::WriteErrorDump() {
  std::string dump = Format("--------- Download Error ---------\n\nBaudrate=%d\n", m_Link.speed_code());
  dump += Format("Last message Sent: %s\n", HexBytes(m_Link.last_sent_frame(), m_Link.last_sent_length()));
  dump += Format("Last message Received: %s\n",
                 HexBytes(m_Link.last_received_frame(), m_Link.last_received_length()));
  AppendLog(dump);
  m_Link.ClearLastReceived();
  Advance(kAfterDump);
}

void CVuDownloadWorker::AfterDump() {
  if (m_bRetried) {
    FailAndClose();
    return;
  }
  m_Link.set_speed_code(std::max(m_Link.speed_code() - 1, 1));
  m_bRetried = true;
  // A failed session may leave the unit answering nothing until it has
  // timed out itself; the retry starts from the beginning.
  m_bSessionOpen = false;
  Advance(m_bCardDownload ? kStartCard : kStartVu);
}

// ---- failures ---------------------------------------------------------------------

void CVuDownloadWorker::ReportDownloadFailed() {
  mainframe::SetVuStatusText(Text(kTextDownloadFailed));
  SetRowText(4, Text(kTextDownloadFailedRow), {});
  // One balloon for one download, however many attempts failed.
  if (!m_bFailureShown) mainframe::ShowTrayBalloon(Text(kTextDownloadFailed), BalloonKind::Error);
  m_bFailureShown = true;
}

void CVuDownloadWorker::FailAndClose() {
  // The status names the first cause; later lines are in the log.
  if (!m_strFirstCause.empty()) SetRowText(5, Text(kTextStatus), m_strFirstCause);
  ReportDownloadFailed();
  CloseLink();
  Advance(kEnd);
}

void CVuDownloadWorker::CloseLink() {
  if (m_bSessionOpen) {
    WaitForQuietLine();
    m_Link.Close();
    m_bSessionOpen = false;
  } else {
    m_Link.ClosePortAndFree();
  }
}

void CVuDownloadWorker::WaitForQuietLine() {
  VOK_serial_port& port = m_Link.port();
  const auto until = std::chrono::steady_clock::now() + kQuietLineLimit;
  while (port.is_open() && std::chrono::steady_clock::now() < until && port.read_wait(kQuietLineMs)) {
  }
  // The unit's pause before the next request runs from here.
  m_Link.ReadPort();
}

// ---- days and transfers ----------------------------------------------------------

bool CVuDownloadWorker::SetupDayRange(int64_t first, int64_t last) {
  const Choice choice = m_Choice;
  const int latestDays = ReadSetting("LatestDownloadDays", 92);
  const bool speedSetting = ReadSetting("DownloadSpeedData", 1) == 1;
  const DayRange days = ComputeDayRange(first, last, choice == Choice::Latest, latestDays);
  m_bSpeedWanted = choice != Choice::Latest || speedSetting;
  // The days' shares (the first day's is given with its request), the
  // events' and the speed's when it comes: the bar ends full at the end.
  int units = days.Days() * kShareDay + kShareEvents;
  if (m_bSpeedWanted) units += kShareSpeed;
  m_nProgressRange = units;
  SetBar(units);
  m_nProgressNext = kShareDay;
  m_nProgressBase = 0;
  m_CurrentDay = days.first;
  m_LastDay = days.last;
  return RequestTransfer(VuLink::kTrtpActivities, days.first);
}

int CVuDownloadWorker::RequestNextDay() {
  m_CurrentDay += kSecondsPerDay;
  if (m_CurrentDay > m_LastDay) return -1;
  if (!RequestTransfer(VuLink::kTrtpActivities, static_cast<uint32_t>(m_CurrentDay))) return 0;
  m_nProgressNext += kShareDay;
  return 1;
}

bool CVuDownloadWorker::RequestNextTransfer() {
  m_nTransfer = VuLink::kTrtpDetailedSpeed;
  if (!RequestTransfer(m_nTransfer, 0)) return false;
  m_nProgressNext += kShareSpeed;
  return true;
}

// ---- the card-wait bar -------------------------------------------------------------

void CVuDownloadWorker::StartCardTimer(int total) {
  if (m_bTimerRunning) return;
  m_nTimerTotal = total;
  m_bTimerRunning = true;
  m_NextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timing.cardTickMs);
}

void CVuDownloadWorker::TickCardTimer() {
  if (!m_bTimerRunning || std::chrono::steady_clock::now() < m_NextTick) return;
  ++m_nTimerTicks;
  SetProgress(m_nTimerTicks, m_nTimerTotal);
  m_NextTick += std::chrono::milliseconds(m_timing.cardTickMs);
  // The bar moves up to half its range while the unit reads the card.
  if (m_nTimerTicks >= m_nTimerTotal / 2) m_bTimerRunning = false;
}

// ---- files ----------------------------------------------------------------------------

bool CVuDownloadWorker::WriteTempFile(const uint8_t* bytes, std::size_t size, bool withHeader, uint8_t trtp) {
  // Made new, the user's alone: at the name the settings give, or, where
  // that name is held by what the user may not remove (another user's file
  // or link in a shared folder), at a name of its own beside it. Nothing is
  // ever written through a link, and the file is looked for only where it
  // was made.
  std::string path = m_strTempFile.empty() ? TempFilePath() : m_strTempFile;
  std::FILE* file = platform::files::OpenForWriting(path, false);
  if (file == nullptr && errno == EEXIST) {
    path = TempFilePath() + ".XXXXXX";
    const int fd = platform::files::CreateNewFile(path, true);
    file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (file == nullptr && fd >= 0) {
      ::close(fd);
      ::unlink(path.c_str());
    }
  }
  bool ok = file != nullptr;
  if (ok) {
    m_strTempFile = path;
    const uint8_t header[] = {VuLink::kTransferDataAnswer, trtp};
    if (withHeader) ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    ok = WriteAndClose(file, bytes, size) && ok;
  }
  if (!ok) {
    // A block that cannot be kept makes the download incomplete.
    AddStatusLine(Text(kTextTempFile));
    FailAndClose();
  }
  return ok;
}

bool CVuDownloadWorker::AppendBlock(uint8_t trtp) {
  const uint8_t header[] = {VuLink::kTransferDataAnswer, trtp};
  const bool ok = WriteFile(m_strTempFile, "ab", header, sizeof header) &&
                  WriteFile(m_strTempFile, "ab", m_Link.store(), m_Link.stored_count());
  if (!ok) {
    AddStatusLine(Text(kTextTempFile));
    FailAndClose();
  }
  return ok;
}

void CVuDownloadWorker::EndSequence() {
  // A download that ended without closing its session (cancelled, or failed
  // in the middle) still tells the unit it is over.
  CloseLink();
  std::vector<uint8_t> data;
  const bool opened = ReadWholeFile(m_strTempFile, data);
  Outcome outcome = m_bComplete                 ? Outcome::Complete
                    : m_bNoCard                 ? Outcome::NoCard
                    : m_bCancelRequested.load() ? Outcome::Cancelled
                                                : Outcome::Failed;
  std::string stored;
  bool keep = !m_bComplete;
  if (m_bComplete && !(opened && StoreDownloadedFile(data.data(), data.size(), &stored))) {
    // Nothing is lost: the data stay in the error file, and the user is told.
    outcome = Outcome::StoreFailed;
    keep = true;
    ClearRow(3);
    AddStatusLine(g_TextTable.FormatText(kTextStoreFailed, m_strErrorFile));
    ReportDownloadFailed();
  }
  std::error_code ec;
  if (keep && !m_strErrorFile.empty()) {
    // Nothing came, or the user stopped the download: no error file is
    // left, nor an earlier failure's data that would pass for this one's.
    if (!opened || data.empty() || outcome == Outcome::Cancelled)
      std::filesystem::remove(m_strErrorFile, ec);
    else if (!WriteFile(m_strErrorFile, "wb", data.data(), data.size()))
      AddStatusLine(Text(kTextWriteFailed));
  }
  if (!m_strTempFile.empty()) std::filesystem::remove(m_strTempFile, ec);
  {
    std::lock_guard lock(m_mutex);
    m_outcome = outcome;
    m_strStoredPath = stored;
  }

  if (m_nLastPosition != 0) {
    std::lock_guard lock(m_mutex);
    m_view.position = 0;
  }
  m_nLastPosition = 0;
  mainframe::ReportVuProgress(0, -1);
  // A download the user stopped says so, as a card read does; "Ready" would
  // read as if it had ended well.
  const int endText = outcome == Outcome::Cancelled ? kTextCancelled : kTextReady;
  mainframe::SetVuStatusText(Text(endText));
  mainframe::SetReaderStatusText(Text(endText));
  mainframe::StopStatusTimer();
  m_Link.ClosePort();
  m_bDownloadRunning = false;
  SetStatusPhase(1);
  SetDownloading(false);
  {
    std::lock_guard lock(m_endMutex);
    m_bWorkerStarted = false;
  }
  m_ended.notify_all();
}
