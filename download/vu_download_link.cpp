#include "download/vu_download_link.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/text_table.h"

using namespace VuLink;
using platform::serial::Parity;
using platform::serial::StopBits;

namespace {

constexpr const char* kCableDescription = "KestrumConnect";
// Bits of one byte on the line: start, 8 data, even parity, stop.
constexpr int kBitsPerByte = 11;
// How often the speed change asks again with the same speed code after an
// answer that was neither positive nor negative.
constexpr int kSpeedRepeats = 3;
// How often the speed transition goes out before the download stays at the
// old speed.
constexpr int kTransitions = 2;
// Texts of the diagnostic lines.
enum : int {
  kTextSending = 1250,
  kTextTimeout = 1251,
  kTextGoodResponse = 1253,
  kTextUnexpectedResponse = 1254,
  kTextReadingActivities = 1255,
  kTextTransferTimeout = 1256,
  kTextTimeoutRetry = 1257,
  kTextExtendTimeout = 1258,
  kTextNoData = 1259,
  kTextNegative = 1260,
  kTextRetry = 1261,
  kTextWrongSid = 1262,
  kTextReturned = 1263,
  kTextExpecting = 1264,
  kTextGoodBlock = 1265,
  kTextLengthSoFar = 1266,
  kTextBytes = 1267,
  kTextBadCounter = 1268,
  kTextUnexpectedRetry = 1269,
  kTextSearchingAdapter = 1270,
  kTextAdapterFound = 1271,
};
// Lines of failures the texts above do not name.
constexpr const char* kLineWriteFailed = "-- Writing to the port failed";
constexpr const char* kLineNoAnswerAtSpeed = "-- No answer at";
constexpr const char* kLineBackToSpeed = "baud: back to the old speed";
constexpr const char* kLineStayAtSpeed = "-- The unit keeps its speed: the download goes on at";
constexpr const char* kLineHeldBack = "-- A byte of the request was held back";
constexpr const char* kLineStartsAgain = "the request starts again";

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A sleeping thread wakes some tens of microseconds after its time (more in
// a virtual machine); it is woken this much early and waits the rest awake.
constexpr auto kWakeEarly = std::chrono::microseconds(200);

// Waits until t (steady_clock is CLOCK_MONOTONIC): an absolute deadline, so
// a wake-up that comes late shortens nothing after it. Up to kWakeEarly
// before t the thread sleeps, then it waits the rest awake, so the pauses of
// a frame (each a little more than their minimum) are not stretched by the
// wake-up: they come ten times a frame and many thousand times a download.
// The thread's timer slack is cut to the least the first time, as the
// default lets a sleeper wake tens of microseconds later still.
void SleepUntil(std::chrono::steady_clock::time_point t) {
  thread_local bool slackCut = false;
  if (!slackCut) {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    slackCut = true;
  }
  const auto wake = t - kWakeEarly;
  if (std::chrono::steady_clock::now() < wake) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wake.time_since_epoch()).count();
    timespec at{};
    at.tv_sec = static_cast<time_t>(ns / 1000000000);
    at.tv_nsec = static_cast<long>(ns % 1000000000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
  while (std::chrono::steady_clock::now() < t) {
  }
}

// The link's waits on the line's timing run under LinePriority (see the
// header); the work between them keeps the thread's own policy unless its
// caller holds one as well.
using TimedWaitPriority = VuLink::LinePriority;

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Text(int n) { return g_TextTable.GetText(n); }

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatPrintf(format, {text_format_detail::ToArg(args)...});
}

}  // namespace

VuLink::LinePriority::LinePriority() {
  thread_local bool refused = false;
  if (refused) return;
  if (::pthread_getschedparam(::pthread_self(), &m_policy, &m_param) != 0) return;
  if (m_policy == SCHED_FIFO || m_policy == SCHED_RR) return;  // already real-time
  sched_param rt{};
  rt.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
  m_raised = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &rt) == 0;
  if (!m_raised) refused = true;
}

VuLink::LinePriority::~LinePriority() {
  if (m_raised) ::pthread_setschedparam(::pthread_self(), m_policy, &m_param);
}

uint32_t VuLink::BaudOfSpeedCode(int code) {
  switch (code) {
    case 1:
      return 9600;
    case 2:
      return 19200;
    case 3:
      return 38400;
    case 4:
      return 57600;
    case 5:
      return 115200;
    default:
      return 0;
  }
}

CVUDownloadLink::CVUDownloadLink(std::size_t storeSize) : m_nStoreSize(storeSize) {}

CVUDownloadLink::~CVUDownloadLink() { ClosePortAndFree(); }

bool CVUDownloadLink::LoadInterfaceLibrary() { return m_Port.load_ftdi(); }

void CVUDownloadLink::UnloadInterfaceLibrary() { m_Port.unload_ftdi(); }

void CVUDownloadLink::SetLineCallback(void* user, LineCallback callback) {
  m_pLineUser = user;
  m_pLineCallback = callback;
}

void CVUDownloadLink::SetStatusCallback(StatusCallback callback) { m_pStatusCallback = callback; }

void CVUDownloadLink::ReportLine(const std::string& text) {
  if (m_pLineCallback != nullptr) m_pLineCallback(m_pLineUser, text);
  ReportStatus(text);
}

void CVUDownloadLink::ReportStatus(const std::string& text) {
  if (m_pStatusCallback != nullptr) m_pStatusCallback(text);
}

// ---- port ------------------------------------------------------------------

bool CVUDownloadLink::OpenAt(int port, uint32_t baud, const std::string& description) {
  if (m_Port.open(port, baud, 8, StopBits::One, Parity::Even, false, false, description) != 1) return false;
  m_nPortNumber = port;
  m_nBaud = baud;
  return true;
}

bool CVUDownloadLink::OpenPort(int port) {
  m_pStore.reset();
  m_pStore = std::make_unique<uint8_t[]>(m_nStoreSize);
  m_nStored = 0;
  if (!OpenAt(port, 9600, kCableDescription)) return false;
  // Whatever a device search left in the buffer is no answer of the unit.
  DropBuffered();
  return true;
}

void CVUDownloadLink::ClosePort() { m_Port.close(); }

void CVUDownloadLink::ClosePortAndFree() {
  ClosePort();
  m_pStore.reset();
  m_nStored = 0;
}

void CVUDownloadLink::DropBuffered() {
  m_Port.flush();
  m_nLastBuffered = 0;
  m_nSeen = 0;
}

bool CVUDownloadLink::ReadPort() {
  const bool ok = m_Port.read();
  // The unit's pause before our next frame runs from its last byte, whether
  // or not the frame it belongs to turns out usable (bytes taken by a wait
  // count from here too).
  if (m_Port.count() > m_nSeen) NoteLineActivity(0);
  m_nSeen = m_Port.count();
  return ok;
}

bool CVUDownloadLink::WaitForData(int ms) {
  const uint8_t* b = m_Port.data();
  const std::size_t c = m_Port.count();
  if (c >= 4 && c >= static_cast<std::size_t>(b[3]) + 5) return true;  // a whole frame waits already
  TimedWaitPriority priority;
  return m_Port.read_wait(ms) && ReadPort();
}

uint8_t CVUDownloadLink::Checksum(const uint8_t* bytes, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

void CVUDownloadLink::NoteLineActivity(std::size_t bytesSent) {
  // A frame written is still on its way for its wire time; the pause the
  // unit is owed starts when its last byte has left.
  const int64_t wireUs =
      m_nBaud == 0 ? 0 : static_cast<int64_t>(bytesSent) * kBitsPerByte * 1000000 / m_nBaud;
  m_nLastActivityUs = NowUs() + wireUs;
}

void CVUDownloadLink::WaitGap() {
  const int64_t wait = m_nLastActivityUs + kMinGapMs * 1000 + kTimingMarginUs - NowUs();
  TimedWaitPriority priority;
  if (wait > 0) SleepUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(wait));
}

bool CVUDownloadLink::SendFrame() {
  m_Frame[m_nFrameLength] = Checksum(m_Frame, m_nFrameLength);
  const std::size_t total = m_nFrameLength + 1;
  DropBuffered();
  std::memcpy(m_LastSent, m_Frame, total);
  m_nLastSentLength = total;
  ++m_nTransmissions;
  // The unit takes bytes of a request that follow each other closer than the
  // shortest inter-byte time, or further apart than the longest, for a timing
  // error and drops the request. A UART sends the bytes of one write back to
  // back (and a USB adapter in one packet), so each byte is written on its
  // own, that long after the write of the one before. The deadlines are
  // absolute and the thread sleeps until them: a late wake-up only lengthens
  // one gap. A byte leaves some time between the start and the end of its
  // write, so the shortest pause runs from the end of the last write, and
  // the longest the unit can have seen from its start to the end of the
  // next. A pause so long that the unit may count it as too long (a late
  // wake-up, or a write held up) is seen before the next byte goes, or
  // right after: the frame is broken off (the unit drops what it has once
  // the longest gap has passed) and starts again.
  using Clock = std::chrono::steady_clock;
  const auto byteTime = std::chrono::microseconds(m_nBaud == 0 ? 0 : kBitsPerByte * 1000000 / m_nBaud);
  const auto gap =
      byteTime + std::chrono::milliseconds(kMinByteGapMs) + std::chrono::microseconds(kByteMarginUs);
  const auto restartGap = std::chrono::milliseconds(kRestartByteGapMs);
  const auto dropped =
      std::chrono::milliseconds(kMaxByteGapMs + kMinGapMs) + std::chrono::microseconds(kTimingMarginUs);
  TimedWaitPriority priority;
  for (int restarts = 0;; ++restarts) {
    Clock::time_point lastStart{}, lastEnd{};
    auto longestGap = Clock::duration::zero();
    bool broken = false;
    const bool mayRestart = restarts < kMaxRestarts;
    for (std::size_t i = 0; i < total; ++i) {
      if (i > 0) {
        SleepUntil(lastEnd + gap);
        const auto late = Clock::now() - lastStart;
        longestGap = std::max(longestGap, late);
        broken = late > restartGap && mayRestart;
        if (broken) break;
      }
      const auto start = Clock::now();
      const bool written = m_Port.write(m_Frame + i, 1);
      const auto end = Clock::now();
      if (!written) {
        NoteLineActivity(1);
        ReportLine(kLineWriteFailed);
        return false;
      }
      // Once the last byte is out the frame is whole on the line and the
      // unit may be answering it: sent again, it would start over that
      // answer. A frame the unit dropped ends in the answer's time-out and
      // is asked for again from there.
      if (i > 0) {
        longestGap = std::max(longestGap, end - lastStart);
        broken = end - lastStart > restartGap && mayRestart && i + 1 < total;
      }
      lastStart = start;
      lastEnd = end;
      if (broken) break;
    }
    NoteLineActivity(1);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(longestGap).count();
    if (broken) {
      ReportLine(Format("%s %.1f ms: %s", kLineHeldBack, static_cast<double>(us) / 1000.0, kLineStartsAgain));
      SleepUntil(lastEnd + dropped);
      continue;
    }
    if (longestGap > std::chrono::milliseconds(kMaxByteGapMs))
      ReportLine(Format("%s %.1f ms", kLineHeldBack, static_cast<double>(us) / 1000.0));
    return true;
  }
}

int CVUDownloadLink::Retransmit() {
  if (m_nTransmissions >= kMaxTransmissions) {
    DropBuffered();
    return kChecksum;
  }
  return SendAgain() ? kOk : kSendFailed;
}

bool CVUDownloadLink::SendAgain() {
  if (m_bTransferDone && m_nTransferFrameLength > 0) {
    std::memcpy(m_Frame, m_TransferFrame, m_nTransferFrameLength);
    m_nFrameLength = m_nTransferFrameLength;
    m_nLastSid = kTransferData;
    m_bTransferDone = false;
  }
  if (m_nFrameLength > 4 && m_Frame[4] == kTransferData) {
    m_nStored = 0;
    m_nSubMessages = 0;
    m_nBlocks = 0;
  }
  WaitGap();
  return SendFrame();
}

int CVUDownloadLink::ReceiveFrame() {
  ReadPort();
  const uint8_t* b = m_Port.data();
  const std::size_t c = m_Port.count();
  if (c < 4) return 0;
  if (b[1] != 0xF0 || b[2] != 0xEE) {
    DropBuffered();
    m_nLastBuffered = 0;
    return 0;
  }
  const std::size_t length = b[3];
  if (c < length + 5) return kPartial;
  if (b[length + 4] != Checksum(b, length + 4)) return kChecksum;
  std::memcpy(m_Message, b + 4, length);
  m_nMessageLength = length;
  std::memcpy(m_LastReceived, b, length + 5);  // at most 4 + 255 + 1 = kMaxFrame
  m_nLastReceivedLength = length + 5;
  m_Port.consume(length + 5);
  m_nLastBuffered = m_Port.count();
  m_nSeen = m_Port.count();
  return 1;
}

// ---- requests --------------------------------------------------------------

int CVUDownloadLink::Request(uint8_t sid, bool wait, const uint8_t* data, std::size_t n) {
  m_nRetries = 0;
  m_nTransmissions = 0;
  if (sid == kStartCommunication) {
    // The format byte carries the length: no length byte.
    const uint8_t start[] = {0x81, 0xEE, 0xF0, 0x81};
    std::memcpy(m_Frame, start, sizeof start);
    m_nFrameLength = sizeof start;
  } else {
    if (n > kMaxDataField - 1) return kSendFailed;
    const uint8_t header[] = {0x80, 0xEE, 0xF0, 0x01, sid};
    std::memcpy(m_Frame, header, sizeof header);
    m_nFrameLength = sizeof header;
    if (data != nullptr && n > 0) {
      m_Frame[3] = static_cast<uint8_t>(n + 1);
      std::memcpy(m_Frame + 5, data, n);
      m_nFrameLength = n + 5;
    }
  }
  ReportLine(Format("%s %X", Text(kTextSending), sid));
  // The line goes to the log before the pause, not after it: a write that
  // takes its time then lengthens nothing.
  WaitGap();
  if (!SendFrame()) return kSendFailed;
  m_nLastSid = sid;
  if (!wait) {
    m_nDeadline = NowSeconds() + m_nTimeout;
    return kOk;
  }

  int64_t start = NowSeconds();
  int64_t limit = m_nTimeout;
  for (;;) {
    int r;
    for (;;) {
      // The worker thread owns no windows, so there is no message queue to
      // keep empty while it waits; it waits on the port instead.
      {
        TimedWaitPriority priority;
        m_Port.read_wait(10);
      }
      r = ReceiveFrame();
      if (r != 0 && r != kPartial) break;
      if (NowSeconds() > start + limit) break;
    }
    if (r == 0) {
      ReportLine(Text(kTextTimeout));
      return kTimeout;
    }
    if (r == kPartial) return kPartial;
    if (r == kChecksum) {
      // A damaged answer: the request goes out again, three times in all.
      if (const int sent = Retransmit(); sent != kOk) return sent;
      ReportLine(Text(kTextRetry));
      start = NowSeconds();
      limit = m_nTimeout;
      continue;
    }
    const uint8_t first = m_nMessageLength > 0 ? m_Message[0] : 0;
    if (first == kNegativeResponse && m_nMessageLength >= 3) {
      if (m_Message[1] == sid && m_Message[2] == kResponsePending) {
        limit = kRequestPendingSeconds;
        continue;
      }
      m_nLastNegative = m_Message[2];
      return kNegative;
    }
    if (m_nMessageLength > 0 && first == (sid | kPositiveBit)) {
      ReportLine(Text(kTextGoodResponse));
      m_nLastNegative = 0;
      return kOk;
    }
    ReportLine(Text(kTextUnexpectedResponse));
    m_nLastNegative = 0;
    return kUnexpected;
  }
}

int CVUDownloadLink::Connect(int portSetting) {
  if (m_Port.is_open()) m_Port.close();
  // A new session: the frames of an earlier one are no part of its failure.
  m_nLastSentLength = 0;
  m_nLastReceivedLength = 0;
  m_nOpenError = 0;
  m_nTriedPort = 0;
  m_DeviceType = DownloadDeviceType::PlainComPort;
  int port = portSetting;
  if (portSetting < 1) {
    VOK_device_ft232 cable;
    if (cable.find()) {
      port = cable.port();  // -1 for the D2XX library, else the kernel driver's tty
      m_DeviceType = DownloadDeviceType::Ft232;
    } else {
      VOK_device_bluetooth adapter;
      if (!adapter.find()) return kNoDevice;
      port = adapter.found_port();
      m_DeviceType = DownloadDeviceType::Bluetooth;
    }
  } else {
    VOK_device_bluetooth adapter;
    if (adapter.probe_port(portSetting)) m_DeviceType = DownloadDeviceType::Bluetooth;
  }
  if (m_DeviceType == DownloadDeviceType::Bluetooth) {
    ReportStatus("Configure Bluetooth");
    ConfigureBluetoothAdapter(port);
  }
  ReportStatus(Format("Open PortNum:%u", static_cast<unsigned>(port)));
  errno = 0;
  m_nTriedPort = port;
  if (!OpenPort(port)) {
    m_nOpenError = errno != 0 ? errno : ENODEV;
    return kNoDevice;
  }

  SleepMs(30);
  SleepMs(100);
  int r = kTimeout;
  for (int i = 0; i < 3; ++i) {
    r = Request(kStartCommunication, true, nullptr, 0);
    if (r == kOk) break;
    SleepMs(30);
  }
  SleepMs(30);
  if (r != kOk) return r;
  const uint8_t session = 0x81;
  r = Request(kStartDiagnosticSession, true, &session, 1);
  SleepMs(30);
  if (r != kOk) return r;
  return NegotiateBaudAndRequestUpload(m_DeviceType);
}

int CVUDownloadLink::VerifySpeed(int code) {
  const uint8_t verify[] = {0x01, 0x01, static_cast<uint8_t>(code)};
  return Request(kLinkControl, true, verify, sizeof verify);
}

int CVUDownloadLink::NegotiateBaudAndRequestUpload(DownloadDeviceType deviceType) {
  int code = std::min(m_nSpeedCode, 5);
  if (code < 1) return kNoSpeed;
  int repeats = 0;
  for (;;) {
    const int r = VerifySpeed(code);
    if (r == kOk) break;
    if (r == kNegative) {
      repeats = 0;
      if (--code == 0) return kNoSpeed;
    } else if (++repeats >= kSpeedRepeats) {
      return kNoSpeed;
    }
  }
  // The transition has no answer: whether the unit took it shows only in the
  // answer to the upload request at the new speed. Without one, the old speed
  // tells whether the unit is still there (it answers the verification
  // again): then the transition goes out once more, and when that one is not
  // confirmed either the download stays at the old speed. A unit that answers
  // at neither speed gets the upload request at the new one again.
  const uint32_t oldBaud = m_nBaud;
  const int oldCode = SpeedCodeOfBaud(oldBaud);
  for (int transitions = 1;; ++transitions) {
    m_nNewBaud = 0;
    const uint8_t transition[] = {0x02, 0x03};
    int r = Request(kLinkControl, false, transition, sizeof transition);
    if (r != kOk) return r;
    r = ChangeSpeed(deviceType, code);
    if (r != kTimeout) return r;
    ReportLine(Format("%s %u %s", kLineNoAnswerAtSpeed, m_nNewBaud, kLineBackToSpeed));
    r = ChangeSpeed(deviceType, oldCode, false);
    if (r != kOk) return r;
    r = VerifySpeed(code);
    if (r == kTimeout) return ChangeSpeed(deviceType, code);
    if (r != kOk) return r;
    if (transitions == kTransitions) break;
  }
  ReportLine(Format("%s %u", kLineStayAtSpeed, oldBaud));
  return RequestUpload();
}

int CVUDownloadLink::SpeedCodeOfBaud(uint32_t baud) {
  for (int code = 1; code <= 5; ++code)
    if (BaudOfSpeedCode(code) == baud) return code;
  return 1;
}

int CVUDownloadLink::RequestUpload() {
  const uint8_t upload[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  return Request(kRequestUpload, true, upload, sizeof upload);
}

int CVUDownloadLink::ChangeSpeed(DownloadDeviceType deviceType, int code, bool upload) {
  m_nNewBaud = BaudOfSpeedCode(code);
  int pending = kOk;
  if (deviceType == DownloadDeviceType::Bluetooth) pending = ReconfigureBluetoothBaud(code);
  // The transition frame must leave at the old speed before the line changes.
  WaitGap();
  if (!OpenAt(m_nPortNumber, m_nNewBaud, kCableDescription) && pending == kOk) pending = kReopenFailed;
  SleepMs(30);
  if (pending != kOk) return pending;
  SleepMs(deviceType == DownloadDeviceType::Ft232 ? 200 : 100);
  return upload ? RequestUpload() : kOk;
}

int CVUDownloadLink::RequestTransferData(uint8_t trtp, uint32_t day) {
  uint8_t data[5] = {trtp};
  std::size_t n = 1;
  if (trtp == kTrtpActivities) {
    data[1] = static_cast<uint8_t>(day >> 24);
    data[2] = static_cast<uint8_t>(day >> 16);
    data[3] = static_cast<uint8_t>(day >> 8);
    data[4] = static_cast<uint8_t>(day);
    n = 5;
    const std::time_t t = static_cast<std::time_t>(day);
    std::tm tm{};
    char when[32] = "";
    if (::gmtime_r(&t, &tm) != nullptr) std::strftime(when, sizeof when, "%Y %m %d", &tm);
    ReportLine(Format("%s %s", Text(kTextReadingActivities), when));
  }
  m_bCardWait = trtp == kTrtpCardData;
  const int r = Request(kTransferData, false, data, n);
  if (r != kOk) return r;
  std::memcpy(m_TransferFrame, m_Frame, m_nFrameLength);
  m_nTransferFrameLength = m_nFrameLength;
  m_bTransferDone = false;
  m_nRequestsAgain = 0;
  m_nLastSid = kTransferData;
  m_nTrtp = trtp;
  m_nDeadline = NowSeconds() + m_nTimeout;
  m_nSubMessages = 0;
  m_nStored = 0;
  m_nBlocks = 0;
  return kOk;
}

bool CVUDownloadLink::IsTransferService(uint8_t sid) const {
  // The unit may answer an acknowledgement in the name of the transfer or of
  // the acknowledgement itself; both belong to the transfer.
  return sid == m_nLastSid || sid == kTransferData || sid == kAcknowledgeSubMessage;
}

int CVUDownloadLink::Acknowledge(uint8_t firstByte, bool repeat) {
  const int sent = m_nTransmissions;
  if (repeat && sent >= kMaxTransmissions) return kUnexpected;
  const uint32_t next = m_nSubMessages + 1;
  const uint8_t data[] = {firstByte, static_cast<uint8_t>(next >> 8), static_cast<uint8_t>(next)};
  const int r = Request(kAcknowledgeSubMessage, false, data, sizeof data);
  // The acknowledgement is part of the transfer: the unit's answers still
  // belong to the transfer request.
  m_nLastSid = kTransferData;
  if (repeat) m_nTransmissions = sent + 1;
  return r;
}

bool CVUDownloadLink::RetriesUsedUp() const {
  // Once the answer was whole each retry asks for all of it again, and the
  // acknowledgements of the new answer reset the count of a request: those
  // retries are counted for the transfer.
  return (m_bTransferDone ? m_nRequestsAgain : m_nRetries) > kMaxRetries;
}

int CVUDownloadLink::RetryTransfer(int failure, int retryText) {
  if (RetriesUsedUp()) return failure;
  ReportLine(Text(retryText));
  ++m_nRetries;
  if (m_bTransferDone) ++m_nRequestsAgain;
  m_nDeadline = NowSeconds() + m_nTimeout;
  // A port that takes no more bytes will not take them at the next try
  // either: the transfer ends at once.
  return SendAgain() ? kKeepPolling : kSendFailed;
}

int CVUDownloadLink::ReceiveTransferData() {
  int r = ReceiveFrame();
  if (r == kPartial) {
    // Only bytes that keep coming keep the wait alive; a frame that stopped
    // half-way times out like silence.
    if (m_Port.count() != m_nLastBuffered) {
      m_nLastBuffered = m_Port.count();
      m_nDeadline = NowSeconds() + m_nTimeout;
      return kKeepPolling;
    }
    r = 0;
  }
  if (r == 0) {
    if (NowSeconds() <= m_nDeadline) return kKeepPolling;
    if (RetriesUsedUp()) ReportLine(Text(kTextTransferTimeout));
    return RetryTransfer(kTimeout, kTextTimeoutRetry);
  }
  if (r == kChecksum) {
    if (const int sent = Retransmit(); sent != kOk) return sent;
    ReportLine(Text(kTextRetry));
    m_nDeadline = NowSeconds() + m_nTimeout;
    return kKeepPolling;
  }

  const uint8_t* m = m_Message;
  const std::size_t length = m_nMessageLength;
  const uint8_t first = length > 0 ? m[0] : 0;

  if (first == kNegativeResponse && length >= 3) {
    const uint8_t sid = m[1];
    const uint8_t code = m[2];
    if (IsTransferService(sid)) {
      if (code == kResponsePending) {
        ReportLine(Text(kTextExtendTimeout));
        m_nDeadline = NowSeconds() + (m_bCardWait ? kCardPendingSeconds : kPendingSeconds);
        return kKeepPolling;
      }
      if (code == kDataNotAvailable) {
        ReportLine(Text(kTextNoData));
        m_bTransferDone = true;
        return kNoData;
      }
      ReportLine(Format("%s %02x", Text(kTextNegative), code));
    } else {
      ReportLine(Format("%s (%s %x %s, %s %x)", Text(kTextNegative), Text(kTextWrongSid), sid,
                        Text(kTextReturned), Text(kTextExpecting), m_nLastSid));
    }
    m_nLastNegative = code;
    return RetryTransfer(kNegative, kTextRetry);
  }

  if (first == kTransferDataAnswer && length >= 2 && m[1] == m_nTrtp) {
    const bool subMessage = length == kSubMessageLength;
    // After the first sub-message every message carries a counter, the last
    // (shorter) one too.
    const bool counted = subMessage || m_nSubMessages > 0;
    const uint32_t counter = counted && length >= 4 ? (static_cast<uint32_t>(m[2]) << 8 | m[3]) : 0;
    const bool inOrder = !counted || (length >= 4 && (m_nSubMessages == 0 || counter == m_nSubMessages + 1));
    if (!inOrder) {
      ReportLine(Text(kTextBadCounter));
      return Acknowledge(kTransferDataAnswer, true);
    }
    ReportLine(Format("%s (%u)", Text(kTextGoodBlock), counter));
    ++m_nSubMessages;
    ++m_nBlocks;
    m_nLastNegative = 0;
    const std::size_t skip = counted ? 4 : 2;
    const std::size_t dataLength = length - skip;
    if (dataLength > 0) {
      if (!m_pStore || m_nStored + dataLength > m_nStoreSize) {
        // Dropping data would leave a transfer that looks complete but is
        // not: the unit is told to stop and the transfer fails.
        ReportLine(Format("<- Receive store full at %u bytes", static_cast<unsigned>(m_nStored)));
        const uint8_t abort[] = {kTransferDataAnswer, 0xFF, 0xFF};
        Request(kAcknowledgeSubMessage, false, abort, sizeof abort);
        return kStoreFull;
      }
      std::memcpy(m_pStore.get() + m_nStored, m + skip, dataLength);
      m_nStored += dataLength;
      ReportLine(
          Format("%s %u %s", Text(kTextLengthSoFar), static_cast<unsigned>(m_nStored), Text(kTextBytes)));
    }
    if (subMessage) return Acknowledge(kTransferDataAnswer, false);
    m_bTransferDone = true;
    return kComplete;
  }

  ReportLine(Text(kTextUnexpectedRetry));
  m_nLastNegative = 0;
  return Acknowledge(length > 0 ? first : kTransferDataAnswer, true);
}

int CVUDownloadLink::Close() {
  const int exit = Request(kRequestTransferExit, true, nullptr, 0);
  const int stop = Request(kStopCommunication, true, nullptr, 0);
  ClosePortAndFree();
  return exit != kOk ? exit : stop;
}

// ---- Bluetooth adapter -----------------------------------------------------

std::string CVUDownloadLink::AdapterExchange(const std::string& command, bool backToData) {
  const auto send = [this](const std::string& text) {
    m_Port.write(text.data(), text.size());
    m_Port.read();
  };
  m_Port.write("///", 3);
  SleepMs(1100);
  m_Port.read();
  send("AT*AILBA?\r");
  SleepMs(100);
  send(command);
  if (backToData) {
    SleepMs(100);
    send("AT*ADDM\r");
    SleepMs(1000);
  } else {
    SleepMs(1100);
  }
  m_Port.read();
  const std::string text(reinterpret_cast<const char*>(m_Port.data()), m_Port.count());
  // The adapter's talk is no answer of the unit.
  m_Port.consume(m_Port.count());
  m_nLastBuffered = 0;
  m_nSeen = 0;
  return text;
}

void CVUDownloadLink::ConfigureBluetoothAdapter(int port) {
  m_bAdapterReady = false;
  ReportLine(Text(kTextSearchingAdapter));
  if (!OpenAt(port, 9600, "")) return;
  DropBuffered();
  SleepMs(1100);
  const std::string text = AdapterExchange("AT*AMRS=5,1,1,3,2,1,1\r", false);
  // The echo of the command and the adapter's OK, after its first character.
  if (text.find("AT*AMRS=5,1,1,3,2,1,1\r\r\nOK", 1) != std::string::npos) {
    ReportLine(Format("%s %d ", Text(kTextAdapterFound), port));
    m_bAdapterReady = true;
  }
  m_Port.close();
}

int CVUDownloadLink::ReconfigureBluetoothBaud(int speedCode) {
  if (!m_bAdapterReady) return 0;
  SleepMs(1100);
  const std::string command = Format("AT*AMRS=%d,1,1,3,2,1,1\r", speedCode + 4);
  SleepMs(1100);
  const std::string text = AdapterExchange(command, true);
  return text.find(command + "\r\nOK", 1) != std::string::npos ? 0 : 1;
}
