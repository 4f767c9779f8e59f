#pragma once
// The vehicle unit's download protocol over a download device: framed
// request/response messages with 8-bit checksums, the IDE (us) as master.
//
// A download as the worker drives it:
//   Connect(portSetting)            device search, port at 9600 baud,
//                                   StartCommunication, StartDiagnosticSession,
//                                   speed change and RequestUpload
//   RequestTransferData(trtp, day)  then ReceiveTransferData() until it gives
//   ReceiveTransferData()           1 (complete: data in store()), 2 (the unit
//                                   has no such data) or a negative code;
//                                   WaitForData(ms) between the steps
//   Close()                         RequestTransferExit and StopCommunication
//
// Frames on the wire: request 80 EE F0 L SID data CS (L = 1 + data bytes),
// StartCommunication 81 EE F0 81 CS, answer xx F0 EE L payload CS; CS is the
// 8-bit sum of every byte before it. A data field holds at most 255 bytes, so
// the largest frame is 4 + 255 + 1 = 260 bytes.
//
// Results: 0 success, 2 partial answer at the time-out (Request), negative
// codes below. Every step is reported as a line through the two callbacks.
// One object belongs to the download worker's thread; nothing here locks.

#include <sched.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "download/vok_device.h"
#include "download/vok_serial_port.h"

namespace VuLink {
// Result codes.
constexpr int kOk = 0;
constexpr int kTimeout = -1;
constexpr int kNegative = -2;
constexpr int kUnexpected = -3;
constexpr int kNoSpeed = -4;
constexpr int kReopenFailed = -5;
constexpr int kSendFailed = -6;
constexpr int kChecksum = -7;
constexpr int kNoDevice = -8;
// The transfer brought more data than the receive store holds.
constexpr int kStoreFull = -9;
constexpr int kPartial = 2;

// Results of ReceiveTransferData beside the codes above.
constexpr int kKeepPolling = 0;
constexpr int kComplete = 1;
constexpr int kNoData = 2;

// Service identifiers.
constexpr uint8_t kStartCommunication = 0x81;
constexpr uint8_t kStartDiagnosticSession = 0x10;
constexpr uint8_t kLinkControl = 0x87;
constexpr uint8_t kRequestUpload = 0x35;
constexpr uint8_t kTransferData = 0x36;
constexpr uint8_t kAcknowledgeSubMessage = 0x83;
constexpr uint8_t kRequestTransferExit = 0x37;
constexpr uint8_t kStopCommunication = 0x82;
constexpr uint8_t kNegativeResponse = 0x7F;
constexpr uint8_t kPositiveBit = 0x40;
constexpr uint8_t kTransferDataAnswer = 0x76;

// Negative response codes the link acts on.
constexpr uint8_t kResponsePending = 0x78;
constexpr uint8_t kDataNotAvailable = 0xFA;

// Transfer request parameters used by the worker.
constexpr uint8_t kTrtpOverview = 1;
constexpr uint8_t kTrtpActivities = 2;
constexpr uint8_t kTrtpEventsFaults = 3;
constexpr uint8_t kTrtpDetailedSpeed = 4;
constexpr uint8_t kTrtpTechnicalData = 5;
constexpr uint8_t kTrtpCardData = 6;

constexpr std::size_t kMaxDataField = 255;                // SID and its data
constexpr std::size_t kMaxFrame = 4 + kMaxDataField + 1;  // header, data field, CS
constexpr std::size_t kSubMessageLength = 255;            // a data field that is full
constexpr std::size_t kStoreSize = 261120;

// Baud rate of a speed code 1-5 (0 for any other code).
uint32_t BaudOfSpeedCode(int code);

// While one lives, the thread that made it runs under the real-time FIFO
// policy at its lowest priority when it may (CAP_SYS_NICE or an RLIMIT_RTPRIO
// allowance): a busy machine then wakes it on time for the line's pauses, and
// cannot hold a byte of a request back past the unit's inter-byte limit. The
// link holds one while it waits on the line's timing (paces a frame out,
// waits for the pause owed to the unit, or for the answer from whose arrival
// that pause counts); the download worker holds one for its whole exchange
// with the unit, so the work between two frames is not held up either.
// Without the right the thread stays as it is, and after a refusal that
// thread does not ask again. One inside another changes nothing.
class LinePriority {
 public:
  LinePriority();
  ~LinePriority();
  LinePriority(const LinePriority&) = delete;
  LinePriority& operator=(const LinePriority&) = delete;

 private:
  int m_policy = SCHED_OTHER;
  sched_param m_param{};
  bool m_raised = false;
};
}  // namespace VuLink

class CVUDownloadLink {
 public:
  using LineCallback = void (*)(void* user, const std::string& text);
  using StatusCallback = void (*)(const std::string& text);

  // The time-out of one wait, in whole seconds.
  static constexpr int kTimeoutSeconds = 1;
  // A response-pending answer extends the wait of a transfer to this (card
  // data through the unit take much longer).
  static constexpr int kPendingSeconds = 6;
  static constexpr int kCardPendingSeconds = 181;
  // ... and the wait of a request to this, counted from its start.
  static constexpr int kRequestPendingSeconds = 5;
  // The shortest pause the unit must be given between the end of its answer
  // (or of our last frame) and our next frame (P3).
  static constexpr int kMinGapMs = 10;
  // The shortest pause between two bytes of our requests (P4).
  static constexpr int kMinByteGapMs = 5;
  // The longest pause between two bytes of our requests (P4): the unit drops
  // a frame with a byte held back longer.
  static constexpr int kMaxByteGapMs = 20;
  // A byte whose time has passed by this much since the one before is not
  // sent: the frame starts again (the unit's clock and the line may add a
  // few milliseconds to what we measure), at most kMaxRestarts times.
  static constexpr int kRestartByteGapMs = 15;
  static constexpr int kMaxRestarts = 3;
  // Units measure the pauses on clocks of their own, and one that measures a
  // pause short ignores the request and costs a time-out. The pauses between
  // two frames are kept this much longer than their minimum: they come once
  // a frame, so the margin costs little and covers a late wake-up of the
  // unit's side as well.
  static constexpr int kTimingMarginUs = 1500;
  // The inter-byte pause comes up to ten times a frame and is kept by
  // deadlines of our own clock, written on time (a late byte only lengthens
  // it): it gets a margin of 1 % for the unit's clock only.
  static constexpr int kByteMarginUs = 50;
  // A transfer re-sends its last frame after at most this many time-outs or
  // negative answers in a row.
  static constexpr int kMaxRetries = 3;
  // A frame is transmitted at most this often when the answer is damaged
  // (bad checksum or sub-message out of order).
  static constexpr int kMaxTransmissions = 3;

  // storeSize: bytes the receive store holds (tests use a small one).
  explicit CVUDownloadLink(std::size_t storeSize = VuLink::kStoreSize);
  ~CVUDownloadLink();
  CVUDownloadLink(const CVUDownloadLink&) = delete;
  CVUDownloadLink& operator=(const CVUDownloadLink&) = delete;

  bool LoadInterfaceLibrary();
  void UnloadInterfaceLibrary();

  void SetLineCallback(void* user, LineCallback callback);
  void SetStatusCallback(StatusCallback callback);
  void ReportLine(const std::string& text);
  void ReportStatus(const std::string& text);

  // portSetting: below 1 automatic (cable, then Bluetooth adapter), n: COM n.
  int Connect(int portSetting);
  bool OpenPort(int port);
  void ClosePort();
  void ClosePortAndFree();

  int Request(uint8_t sid, bool wait, const uint8_t* data, std::size_t n);
  int NegotiateBaudAndRequestUpload(DownloadDeviceType deviceType);
  // Sends TransferData for the TRTP (for TRTP 2 with the day's time) and
  // starts a new transfer: the receive store, the sub-message and the block
  // count begin again.
  int RequestTransferData(uint8_t trtp, uint32_t day);
  int ReceiveTransferData();
  // Waits up to ms for bytes from the unit (returns early when some came);
  // the worker calls it between two transfer steps in place of a fixed pause.
  bool WaitForData(int ms);
  // RequestTransferExit, then StopCommunication whatever the exit's answer
  // (the unit would otherwise stay in its session until its own time-out);
  // closes the port and releases the store. The first failure, or 0.
  int Close();

  void ConfigureBluetoothAdapter(int port);
  int ReconfigureBluetoothBaud(int speedCode);

  int ReceiveFrame();
  bool ReadPort();
  static uint8_t Checksum(const uint8_t* bytes, std::size_t count);
  bool SendFrame();

  // ---- read by the worker ----
  const uint8_t* store() const { return m_pStore.get(); }
  std::size_t stored_count() const { return m_nStored; }
  std::size_t store_size() const { return m_nStoreSize; }
  uint32_t block_count() const { return m_nBlocks; }
  uint32_t new_baud_rate() const { return m_nNewBaud; }
  const uint8_t* last_sent_frame() const { return m_LastSent; }
  std::size_t last_sent_length() const { return m_nLastSentLength; }
  const uint8_t* last_received_frame() const { return m_LastReceived; }
  std::size_t last_received_length() const { return m_nLastReceivedLength; }
  // Forgets the last received frame (once the worker has logged it).
  void ClearLastReceived() { m_nLastReceivedLength = 0; }
  // The system's error number of the last Connect whose port did not open;
  // 0 when the port opened (or no port was tried).
  int open_error() const { return m_nOpenError; }
  // The port the last Connect tried to open: a COM number, -1 for the cable
  // through the D2XX library, 0 when it found none to try.
  int tried_port() const { return m_nTriedPort; }
  int speed_code() const { return m_nSpeedCode; }
  void set_speed_code(int code) { m_nSpeedCode = code; }
  uint8_t last_negative_code() const { return m_nLastNegative; }
  uint8_t last_sid() const { return m_nLastSid; }
  const uint8_t* message() const { return m_Message; }
  std::size_t message_length() const { return m_nMessageLength; }
  DownloadDeviceType device_type() const { return m_DeviceType; }
  bool adapter_ready() const { return m_bAdapterReady; }
  // Whole-second time after which the current wait ends.
  int64_t deadline() const { return m_nDeadline; }
  VOK_serial_port& port() { return m_Port; }

 private:
  // Acknowledges the sub-message before the expected one (asks for the next);
  // repeat: the same number again after a damaged answer, which counts as
  // one more transmission.
  int Acknowledge(uint8_t firstByte, bool repeat);
  // Sends the last frame again after a damaged answer, unless it has already
  // gone out kMaxTransmissions times (the buffer is dropped then):
  // kOk, kChecksum (nothing sent) or kSendFailed.
  int Retransmit();
  // Sends the last frame again; after a complete answer (the worker waits on
  // for one it could not use) the TransferData request itself. When the
  // request goes out again the unit starts its answer anew, so what came of
  // the answer before is dropped.
  // False when the port would not take the frame.
  bool SendAgain();
  // Sends the last frame of a transfer again after a time-out or a negative
  // answer (reported with retryText); failure once kMaxRetries + 1 re-sends
  // have gone out.
  int RetryTransfer(int failure, int retryText);
  bool RetriesUsedUp() const;
  // Waits until the unit has had kMinGapMs since the last frame on the line.
  void WaitGap();
  // Marks the line busy until bytesSent bytes have gone out from now.
  void NoteLineActivity(std::size_t bytesSent);
  // Empties the port's buffer (and drops what waits in the device).
  void DropBuffered();
  bool OpenAt(int port, uint32_t baud, const std::string& description);
  // LinkControl: verify the speed code (waiting for the answer).
  int VerifySpeed(int code);
  int RequestUpload();
  // Reopens the line at the speed code's rate (the adapter first), then with
  // upload requests the upload there.
  int ChangeSpeed(DownloadDeviceType deviceType, int code, bool upload = true);
  static int SpeedCodeOfBaud(uint32_t baud);
  bool IsTransferService(uint8_t sid) const;
  // Puts the adapter into command mode, asks its address and sends command
  // (then, with backToData, returns it to data mode); all it answered.
  std::string AdapterExchange(const std::string& command, bool backToData);

  uint8_t m_Frame[VuLink::kMaxFrame] = {};
  std::size_t m_nFrameLength = 0;
  uint8_t m_Message[VuLink::kMaxFrame] = {};
  std::size_t m_nMessageLength = 0;
  uint8_t m_LastSent[VuLink::kMaxFrame] = {};
  std::size_t m_nLastSentLength = 0;
  uint8_t m_LastReceived[VuLink::kMaxFrame] = {};
  std::size_t m_nLastReceivedLength = 0;
  int m_nOpenError = 0;
  int m_nTriedPort = 0;

  std::size_t m_nStoreSize;
  std::unique_ptr<uint8_t[]> m_pStore;
  std::size_t m_nStored = 0;
  uint32_t m_nSubMessages = 0;
  uint32_t m_nBlocks = 0;
  // The current transfer's request (without its checksum), and whether its
  // answer has been taken whole.
  uint8_t m_TransferFrame[VuLink::kMaxFrame] = {};
  std::size_t m_nTransferFrameLength = 0;
  bool m_bTransferDone = false;
  int m_nRequestsAgain = 0;  // the whole answer asked for again
  int m_nRetries = 0;
  int m_nTransmissions = 0;
  uint8_t m_nLastSid = 0;
  uint8_t m_nTrtp = 0;
  uint8_t m_nLastNegative = 0;
  int64_t m_nDeadline = 0;
  int m_nTimeout = kTimeoutSeconds;
  int m_nSpeedCode = 5;
  uint32_t m_nNewBaud = 0;
  bool m_bAdapterReady = false;
  DownloadDeviceType m_DeviceType = DownloadDeviceType::PlainComPort;
  bool m_bCardWait = false;
  std::size_t m_nLastBuffered = 0;  // buffered bytes at the last transfer step
  std::size_t m_nSeen = 0;          // buffered bytes at the last read
  int64_t m_nLastActivityUs = 0;
  int m_nPortNumber = 0;
  uint32_t m_nBaud = 0;

  VOK_serial_port m_Port;
  LineCallback m_pLineCallback = nullptr;
  void* m_pLineUser = nullptr;
  StatusCallback m_pStatusCallback = nullptr;
};
