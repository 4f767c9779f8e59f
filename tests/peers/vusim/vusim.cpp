// Simulated first-generation vehicle unit on the download connector.
//
//   kestrum_vusim --link PATH [--data DIR] [--block TRTP:SIZE]...
//                 [--block-file TRTP:PATH]... [--card PATH] [--card-read MS]
//                 [--p2 MS] [--p3 MS] [--p4-max MS] [--session-timeout MS]
//                 [--refuse-speed CODES] [--fault SPEC]... [--log FILE]
//
// Creates a pseudo-terminal, makes PATH a symbolic link to its slave (the
// program under test opens PATH as its serial line), prints "READY" and serves
// the download protocol until its standard input closes:
//   81 -> C1 EA 8F      10 81 -> 50 81      87 01 01 c -> C7 01
//   87 02 03            no answer; the unit changes to the agreed speed
//   35 ...  -> 75 00 FF
//   36 TRTP [day]       76 TREP data, split into sub-messages of 255 bytes
//                       (76 TREP counter, counters from 1) when longer;
//                       7F 36 FA when the unit has no such data. Activities
//                       are those of the day (UTC) that holds the time asked
//                       for, whatever its time of day
//   36 06               the card in the unit: 7F 36 78 while the unit reads
//                       it (at once, then every second), then its data as
//                       for any transfer (a --block for TRTP 6 is sent at
//                       once); 7F 36 FA without either
//   83 76 n             sends sub-message n (the next one, or the one to
//                       repeat); FFFF ends the transfer
//   37 -> 77            82 -> C2 (and back to 9600 baud)
// As a real unit does, it ignores frames with a wrong checksum, frames sent
// while the line runs at another speed than the unit's, and frames that come
// sooner than the shortest pause after its own answer (P3, --p3, default the
// regulation's 10 ms; a larger value stands for a unit whose clock measures
// the pause short). A session without a request it takes for
// --session-timeout (default 5000 ms, the longest P3) ends: the unit is back
// at 9600 baud. It answers no
// sooner than P2 after the end of a request (default the shortest, 20 ms), and
// its output is paced to the line speed (11 bits a byte), which a
// pseudo-terminal itself does not do. The speed is read from the
// pseudo-terminal (the settings the program under test gave its slave).
//
// Data: --data DIR serves the sample records of a first-generation folder
// (NNN-<NAME>.hexdump: OVERVIEW 1, ACTIVITIES 2 by the day in their first
// four bytes, EVENTS_AND_FAULTS 3, DETAILED_SPEED 4, TECHNICAL_DATA 5);
// --block TRTP:SIZE adds SIZE bytes of a counting pattern for that TRTP (for
// TRTP 2 under day 0); --block-file TRTP:PATH the bytes of a file (TRTP 2 by
// the day in its first four bytes). --card PATH: the card inserted in the
// unit, its download as the unit sends it (elements: file id, appendix,
// length, data); --card-read MS: how long reading it takes (default 1500).
//
// --refuse-speed 5,4     LinkControl with those speed codes gets 7F 87 31.
// --fault SPEC           SPEC = kind=K[,sid=S][,trtp=R][,sub=N][,times=T]
//                        [,code=C][,delay=MS][,count=P][,skip=Q]; S the request's SID
//                        in hex (36 stands for every answer of a transfer), R
//                        the transfer's TRTP (only its answers), N the
//                        sub-message (1 = the first or only message), T how
//                        often the fault fires (default 1, 0 = always), Q how
//                        many matching requests pass before it does. K:
//   checksum   the answer's checksum is wrong
//   partial    only the first half of the answer frame is sent
//   silence    no answer
//   counter    the sub-message carries a counter 5 too high
//   pending    P (default 1) answers 7F SID 78, DELAY ms apart (default
//              1500), before the answer
//   negative   7F SID C (default 10) instead of the answer
//   other      the answer's first byte changed (an answer to something else)
//   ignore     the request is ignored as if its timing had been wrong (no
//              answer, no effect); ,byte=B only requests whose first data
//              byte is B in hex (87 with byte=02: the speed transition)
//
// --log FILE records what the unit saw, one event a line after the
// milliseconds since its start ("speed 115200", "request 36 02", "ack 0002",
// "send 260", "sent", "ignored checksum", ...). A request's line ends with
// "| gaps MIN MAX": the shortest and longest pause between two of its bytes
// as the unit saw them, less its own waits for a processor, in ms ("-" for
// a one-byte read); bytes that came in one read count as "batched N"; then
// "from MS", when its first byte came.
//
// --p4-max MS: like a real unit it ends a request whose bytes pause longer
// than the longest inter-byte time (the regulation's P4 is 20 ms): the bytes
// so far are dropped ("ignored p4 MS") and what follows is read as a new
// frame. A unit has a processor of its own, so the simulator runs under the
// real-time FIFO policy where it may; where it may not, a busy machine can
// hold it back longer than that limit, and it does not judge the pauses
// ("p4 unchecked" in the log). Even so a pseudo-terminal hands bytes on
// through a kernel worker that a busy machine delays, so the check is asked
// for by the bench, not by the tests; and several bytes in one read after
// the pause were held back on this side, which is logged as "late read MS"
// and not held against the request. Nor is the time this process itself
// waited for a processor (the kernel's run delay for its thread): a kernel
// without preemption lets another process's system call hold even a
// real-time process off its core for 20 ms and more, and a unit's processor
// is its own. Such a pause is logged as "held back MS gap MS".

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_pair.h"
#include "tests/support/vu_sample_blocks.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int kBitsPerByte = 11;
// Without --p4-max a partial frame still ends when a new one begins this
// long after its last byte.
constexpr double kFrameBreakMs = 20;
constexpr std::size_t kSubData = 255 - 4;  // data bytes of one sub-message

enum class FaultKind { Checksum, Partial, Silence, Counter, Pending, Negative, Other, Ignore };

struct Fault {
  FaultKind kind = FaultKind::Checksum;
  int sid = -1;   // -1: any
  int trtp = -1;  // -1: any
  int sub = -1;   // -1: any
  int byte = -1;  // the request's first data byte; -1: any
  int times = 1;  // 0: always
  int skip = 0;   // requests it lets pass before it fires
  int passed = 0;
  int code = 0x10;
  int delayMs = 1500;
  int count = 1;
  int fired = 0;
};

struct Options {
  std::string link;
  std::string dataDir;
  std::vector<std::pair<int, std::size_t>> synthetic;
  std::vector<std::pair<int, std::string>> blockFiles;
  std::string cardFile;
  int cardReadMs = 1500;
  int p2Ms = 20;
  int p3Ms = 10;
  int p4MaxMs = 0;  // 0: not checked
  int sessionTimeoutMs = 5000;
  std::vector<int> refusedSpeeds;
  std::vector<Fault> faults;
  std::string log;
};

uint32_t BaudOfCode(int code) {
  static const uint32_t kRates[] = {0, 9600, 19200, 38400, 57600, 115200};
  return code >= 1 && code <= 5 ? kRates[code] : 0;
}

uint8_t Sum(const uint8_t* b, std::size_t n) {
  unsigned s = 0;
  for (std::size_t i = 0; i < n; ++i) s += b[i];
  return static_cast<uint8_t>(s);
}

bool ParseFault(const std::string& spec, Fault& f) {
  static const std::map<std::string, FaultKind> kKinds = {
      {"checksum", FaultKind::Checksum}, {"partial", FaultKind::Partial}, {"silence", FaultKind::Silence},
      {"counter", FaultKind::Counter},   {"pending", FaultKind::Pending}, {"negative", FaultKind::Negative},
      {"other", FaultKind::Other},       {"ignore", FaultKind::Ignore}};
  std::size_t at = 0;
  bool kindSeen = false;
  while (at <= spec.size()) {
    std::size_t end = spec.find(',', at);
    if (end == std::string::npos) end = spec.size();
    const std::string item = spec.substr(at, end - at);
    const auto eq = item.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = item.substr(0, eq);
    const std::string value = item.substr(eq + 1);
    if (key == "kind") {
      const auto k = kKinds.find(value);
      if (k == kKinds.end()) return false;
      f.kind = k->second;
      kindSeen = true;
    } else if (key == "sid") {
      f.sid = static_cast<int>(std::strtol(value.c_str(), nullptr, 16));
    } else if (key == "code") {
      f.code = static_cast<int>(std::strtol(value.c_str(), nullptr, 16));
    } else if (key == "trtp") {
      f.trtp = std::atoi(value.c_str());
    } else if (key == "byte") {
      f.byte = static_cast<int>(std::strtol(value.c_str(), nullptr, 16));
    } else if (key == "sub") {
      f.sub = std::atoi(value.c_str());
    } else if (key == "skip") {
      f.skip = std::atoi(value.c_str());
    } else if (key == "times") {
      f.times = std::atoi(value.c_str());
    } else if (key == "delay") {
      f.delayMs = std::atoi(value.c_str());
    } else if (key == "count") {
      f.count = std::atoi(value.c_str());
    } else {
      return false;
    }
    at = end + 1;
  }
  return kindSeen;
}

class Unit {
 public:
  Unit(const Options& options, const testsupport::PtyPair& pty, bool realtime)
      : m_opt(options), m_pty(pty), m_fd(pty.master()), m_realtime(realtime) {
    // The thread that constructs the unit runs it.
    m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    m_lastRunDelayNs = RunDelayNs();
    if (!m_opt.log.empty()) m_log = std::fopen(m_opt.log.c_str(), "w");
    if (m_log != nullptr) m_writer = std::thread([this] { WriteLog(); });
    if (m_opt.p4MaxMs > 0 && !m_realtime) Log("p4 unchecked");
  }
  ~Unit() {
    if (m_writer.joinable()) {
      {
        std::lock_guard lock(m_logMutex);
        m_logDone = true;
      }
      m_logWake.notify_one();
      m_writer.join();
    }
    if (m_log != nullptr) std::fclose(m_log);
    if (m_schedstat >= 0) ::close(m_schedstat);
  }

  void Log(const std::string& text) {
    if (m_log == nullptr) return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_started).count();
    char when[24];
    std::snprintf(when, sizeof when, "%10.3f ", ms);
    {
      std::lock_guard lock(m_logMutex);
      m_logPending += when + text + "\n";
    }
    m_logWake.notify_one();
  }

  // A write to the log's file may wait on the file system for many
  // milliseconds on a busy machine: the unit's own thread only queues its
  // lines, and this one writes them out, outside the real-time policy.
  void WriteLog() {
    sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    std::unique_lock lock(m_logMutex);
    for (;;) {
      m_logWake.wait(lock, [this] { return m_logDone || !m_logPending.empty(); });
      std::string lines;
      lines.swap(m_logPending);
      const bool done = m_logDone;
      lock.unlock();
      std::fwrite(lines.data(), 1, lines.size(), m_log);
      std::fflush(m_log);
      lock.lock();
      if (done && m_logPending.empty()) return;
    }
  }

  bool LoadData() {
    if (!m_opt.dataDir.empty())
      for (const auto& b : testsupport::LoadVuSampleBlocks(m_opt.dataDir)) AddBlock(b.trtp, b.data);
    for (const auto& [trtp, size] : m_opt.synthetic) {
      Bytes bytes(size);
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
      AddBlock(static_cast<uint8_t>(trtp), bytes);
    }
    for (const auto& [trtp, path] : m_opt.blockFiles) {
      Bytes bytes;
      if (!ReadFile(path, bytes)) return false;
      AddBlock(static_cast<uint8_t>(trtp), bytes);
    }
    if (!m_opt.cardFile.empty()) {
      if (!ReadFile(m_opt.cardFile, m_card) || m_card.empty()) return false;
      m_hasCard = true;
      Log("card " + std::to_string(m_card.size()));
    }
    return !m_blocks.empty() || m_hasCard;
  }

  void Run() {
    for (;;) {
      // Awake (polling without waiting) for the last 2 ms before an answer
      // is due and while the last byte of a request is awaited, so the unit
      // keeps its timing on a busy machine.
      int waitMs = 200;
      if (m_scheduled) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_scheduledAt - Clock::now()).count();
        waitMs = static_cast<int>(std::clamp<long long>(left - 2, 0, 200));
      }
      // (A real-time process wakes as the byte comes.)
      if (LastByteAwaited() && !m_realtime) waitMs = 0;
      pollfd p[2] = {{0, POLLIN, 0}, {m_fd, POLLIN, 0}};
      ::poll(p, 2, waitMs);
      if (p[0].revents & (POLLIN | POLLHUP)) {
        char c;
        if (::read(0, &c, 1) <= 0) return;
      }
      ReadLine();
      TakeFrames();
      if (m_scheduled && Clock::now() >= m_scheduledAt) SendScheduled();
      if (m_baud != 9600 && !m_scheduled &&
          Clock::now() - m_lastRequestAt > std::chrono::milliseconds(m_opt.sessionTimeoutMs)) {
        m_baud = 9600;
        m_agreedSpeed = 0;
        m_inTransfer = false;
        Log("session timeout");
        Log("speed 9600");
      }
    }
  }

 private:
  struct Out {
    Bytes frame;
    std::chrono::milliseconds after{0};  // pause before this frame (after the one before)
  };

  void AddBlock(uint8_t trep, const Bytes& bytes) {
    uint32_t key = 0;
    if (trep == 2 && bytes.size() >= 4)
      key = static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    m_blocks[{trep, key}] = bytes;
    Log("block " + std::to_string(trep) + " " + std::to_string(key) + " " + std::to_string(bytes.size()));
  }

  // How long this thread has waited runnable for a processor, in ns; -1
  // where the kernel does not count it.
  long long RunDelayNs() const {
    if (m_schedstat < 0) return -1;
    char text[96];
    const ssize_t n = ::pread(m_schedstat, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = 0;
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return -1;
    return static_cast<long long>(waiting);
  }

  double ByteSeconds() const { return static_cast<double>(kBitsPerByte) / m_baud; }

  static bool ReadFile(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }

  // The activities of the day that holds the time t.
  const Bytes* FindDay(uint32_t t) const {
    for (const auto& [key, bytes] : m_blocks)
      if (key.first == 2 && key.second / 86400 == t / 86400) return &bytes;
    return nullptr;
  }

  void ReadLine() {
    for (;;) {
      uint8_t buffer[4096];
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n <= 0) return;
      const auto now = Clock::now();
      const long long runDelayNs = RunDelayNs();
      const double heldMs = runDelayNs < 0 ? 0 : static_cast<double>(runDelayNs - m_lastRunDelayNs) / 1e6;
      m_lastRunDelayNs = runDelayNs;
      if (!m_in.empty()) {
        const double readGap = std::chrono::duration<double, std::milli>(now - m_lastByteAt).count();
        // The bytes may have been there as long as this thread waited for a
        // processor since the last read.
        const double gap = std::max(readGap - heldMs, 0.0);
        if (m_opt.p4MaxMs > 0 && readGap > m_opt.p4MaxMs && gap <= m_opt.p4MaxMs) {
          char line[64];
          std::snprintf(line, sizeof line, "held back %.2f gap %.2f", heldMs, readGap);
          Log(line);
        }
        // After a long pause a frame's format byte (and its addresses) begin
        // a new frame: the sender broke the last one off.
        const bool frameStart = (buffer[0] == 0x80 || buffer[0] == 0x81) && (n < 2 || buffer[1] == 0xEE) &&
                                (n < 3 || buffer[2] == 0xF0);
        const bool judged = m_opt.p4MaxMs > 0 && m_realtime;
        if (judged && gap > m_opt.p4MaxMs && (n == 1 || frameStart)) {
          char line[48];
          std::snprintf(line, sizeof line, "ignored p4 %.2f", gap);
          Log(line);
          m_in.clear();
        } else if (judged && gap > m_opt.p4MaxMs) {
          // Several bytes at once after the pause were waiting for this
          // process (held back itself, or by the pseudo-terminal's worker),
          // not paused by the sender: a line would have brought them in time.
          char line[48];
          std::snprintf(line, sizeof line, "late read %.2f", gap);
          Log(line);
        } else if (!judged && gap > kFrameBreakMs && frameStart) {
          Log("partial frame dropped");
          m_in.clear();
        } else {
          m_gapMinMs = std::min(m_gapMinMs, gap);
          m_gapMaxMs = std::max(m_gapMaxMs, gap);
        }
      }
      if (m_in.empty()) StartFrame(now);
      m_batched += static_cast<int>(n) - 1;
      m_lastByteAt = now;
      m_in.insert(m_in.end(), buffer, buffer + n);
    }
  }

  // The bytes in the buffer from now on begin a frame.
  void StartFrame(Clock::time_point at) {
    m_firstByteAt = at;
    m_firstByteBaud = m_pty.Baud();
    m_gapMinMs = 1e9;
    m_gapMaxMs = 0;
    m_batched = 0;
  }

  void TakeFrames() {
    for (;;) {
      // A frame starts with its format byte and our address after the tester's.
      while (!m_in.empty() && !(m_in[0] == 0x80 || m_in[0] == 0x81)) Drop(1);
      if (m_in.size() < 4) return;
      if (m_in[1] != 0xEE || m_in[2] != 0xF0) {
        Drop(1);
        continue;
      }
      std::size_t total;
      if (m_in[0] == 0x81) {
        total = 5;  // 81 EE F0 81 CS: the length is in the format byte
      } else {
        total = static_cast<std::size_t>(m_in[3]) + 5;
      }
      if (m_in.size() < total) return;
      const Bytes frame(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(total));
      const auto startedAt = m_firstByteAt;
      const unsigned lineBaud = m_firstByteBaud;
      Drop(total);
      if (!m_in.empty()) StartFrame(Clock::now());
      if (Sum(frame.data(), total - 1) != frame[total - 1]) {
        Log("ignored checksum");
        continue;
      }
      // The speed the line had when the frame began to arrive. The tester
      // changes its speed right after the speed transition request: on a
      // busy machine that request may only be read once the speed has
      // changed, though it went out at the old one.
      const bool transition = m_agreedSpeed != 0 && total == 8 && frame[4] == 0x87 && frame[5] == 0x02;
      if (lineBaud != m_baud && !(transition && lineBaud == BaudOfCode(m_agreedSpeed))) {
        Log("ignored speed " + std::to_string(lineBaud));
        continue;
      }
      if (m_answeredAt && startedAt < *m_answeredAt + std::chrono::milliseconds(m_opt.p3Ms)) {
        Log("ignored p3");
        continue;
      }
      // The request has reached us once its last byte is through the line.
      const auto wire =
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(total * ByteSeconds()));
      const auto endAt = std::max(startedAt + wire, Clock::now());
      Handle(frame, startedAt, endAt);
    }
  }

  bool LastByteAwaited() const {
    if (m_in.size() < 4 || (m_in[0] != 0x80 && m_in[0] != 0x81)) return false;
    const std::size_t total = m_in[0] == 0x81 ? 5 : static_cast<std::size_t>(m_in[3]) + 5;
    return m_in.size() + 1 == total;
  }

  void Drop(std::size_t n) {
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(std::min(n, m_in.size())));
  }

  // Frames are made at their full size and filled in place: growing a small
  // vector trips false out-of-bounds warnings of g++ 12 at -O3.
  static Bytes Frame(const Bytes& payload) {
    Bytes f(payload.size() + 5);
    f[0] = 0x80;
    f[1] = 0xF0;
    f[2] = 0xEE;
    f[3] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), f.begin() + 4);
    f.back() = Sum(f.data(), f.size() - 1);
    return f;
  }

  Fault* FindFault(int sid, int trtp, int sub, int byte = -1) {
    for (Fault& f : m_opt.faults) {
      // Ignoring a request is decided when it comes, before any answer.
      if ((f.kind == FaultKind::Ignore) != (byte != -1)) continue;
      if (f.byte != -1 && f.byte != byte) continue;
      if (f.sid != -1 && f.sid != sid) continue;
      if (f.trtp != -1 && f.trtp != trtp) continue;
      if (f.sub != -1 && f.sub != sub) continue;
      if (f.times != 0 && f.fired >= f.times) continue;
      if (f.passed < f.skip) {
        ++f.passed;
        continue;
      }
      return &f;
    }
    return nullptr;
  }

  // Plans the answer payload to a request (sid; sub-message number for a
  // transfer, else 0) with the faults that apply to it; readMs: the unit
  // first answers response pending that long (reading a card).
  void Answer(int sid, int sub, Bytes payload, Clock::time_point requestEnd, int readMs = 0) {
    m_plan.clear();
    m_scheduled = false;
    Fault* fault = FindFault(sid, sid == 0x36 ? m_trep : -1, sub == 0 ? 1 : sub);
    if (fault != nullptr) {
      ++fault->fired;
      Log("fault " + std::to_string(static_cast<int>(fault->kind)) + " sid " + std::to_string(sid) + " sub " +
          std::to_string(sub));
    }
    const auto p2 = std::chrono::milliseconds(m_opt.p2Ms);
    std::chrono::milliseconds after = p2;
    for (int waited = 0; waited < readMs;) {
      const int step = std::min(1000, readMs - waited);
      m_plan.push_back({Frame({0x7F, static_cast<uint8_t>(sid), 0x78}), after});
      after = std::chrono::milliseconds(step);
      waited += step;
    }
    if (fault != nullptr && fault->kind == FaultKind::Pending) {
      for (int i = 0; i < fault->count; ++i) {
        m_plan.push_back({Frame({0x7F, static_cast<uint8_t>(sid), 0x78}), after});
        after = std::chrono::milliseconds(fault->delayMs);
      }
    }
    if (fault != nullptr && fault->kind == FaultKind::Negative)
      payload = {0x7F, static_cast<uint8_t>(sid), static_cast<uint8_t>(fault->code)};
    if (fault != nullptr && fault->kind == FaultKind::Counter && payload.size() >= 4) payload[3] += 5;
    if (fault != nullptr && fault->kind == FaultKind::Other && !payload.empty()) payload[0] ^= 0x01;
    Bytes frame = Frame(payload);
    if (fault != nullptr && fault->kind == FaultKind::Checksum) frame.back() ^= 0x55;
    if (fault != nullptr && fault->kind == FaultKind::Partial) frame.resize(frame.size() / 2);
    if (fault == nullptr || fault->kind != FaultKind::Silence) m_plan.push_back({frame, after});
    if (m_plan.empty()) return;
    m_scheduled = true;
    m_scheduledAt = requestEnd + m_plan.front().after;
  }

  void SendScheduled() {
    Out out = m_plan.front();
    m_plan.erase(m_plan.begin());
    Log("send " + std::to_string(out.frame.size()));
    Send(out.frame);
    Log("sent");
    if (m_plan.empty()) {
      m_scheduled = false;
      if (m_stopPending) {
        // StopCommunication's answer went out at the old speed; the next
        // session starts at 9600 baud.
        m_stopPending = false;
        m_baud = 9600;
        Log("speed 9600");
      }
    } else {
      m_scheduledAt = Clock::now() + m_plan.front().after;
    }
  }

  // Writes the frame at the line's pace: byte i reaches the other end once
  // i + 1 bytes' time has passed since the first started.
  void Send(const Bytes& frame) {
    const auto start = Clock::now();
    const double byteSeconds = ByteSeconds();
    std::size_t sent = 0;
    Clock::time_point lastWriteAt = start;
    while (sent < frame.size()) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const std::size_t due = std::min(frame.size(), static_cast<std::size_t>(elapsed / byteSeconds));
      if (due > sent) {
        // Taken before the write: the other end cannot have the bytes sooner.
        lastWriteAt = Clock::now();
        const ssize_t n = ::write(m_fd, frame.data() + sent, due - sent);
        if (n > 0) sent += static_cast<std::size_t>(n);
        if (n < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      // The last byte is waited for awake: sleeping threads wake late.
      const double next = static_cast<double>(sent + 1) * byteSeconds;
      if (sent + 1 < frame.size() || next - elapsed > 0.0015)
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(next - elapsed, 0.0002)));
    }
    m_answeredAt = lastWriteAt;
  }

  Bytes SubMessage(int n) const {
    if (m_single) {
      Bytes payload(2 + m_data.size());
      payload[0] = 0x76;
      payload[1] = m_trep;
      std::copy(m_data.begin(), m_data.end(), payload.begin() + 2);
      return payload;
    }
    const std::size_t from = std::min(m_data.size(), static_cast<std::size_t>(n - 1) * kSubData);
    const std::size_t to = std::min(m_data.size(), from + kSubData);
    Bytes payload(4 + (to - from));
    payload[0] = 0x76;
    payload[1] = m_trep;
    payload[2] = static_cast<uint8_t>(n >> 8);
    payload[3] = static_cast<uint8_t>(n);
    std::copy(m_data.begin() + static_cast<std::ptrdiff_t>(from),
              m_data.begin() + static_cast<std::ptrdiff_t>(to), payload.begin() + 4);
    return payload;
  }

  void Handle(const Bytes& f, Clock::time_point startedAt, Clock::time_point endAt) {
    const std::size_t length = f[0] == 0x81 ? 1 : f[3];
    const uint8_t* field = f.data() + (f[0] == 0x81 ? 3 : 4);
    const uint8_t sid = field[0];
    std::string text = "request";
    char hex[4];
    for (std::size_t i = 0; i < length; ++i) {
      std::snprintf(hex, sizeof hex, " %02X", field[i]);
      text += hex;
    }
    char gaps[64] = " | gaps - -";
    if (m_gapMaxMs > 0) std::snprintf(gaps, sizeof gaps, " | gaps %.2f %.2f", m_gapMinMs, m_gapMaxMs);
    text += gaps;
    if (m_batched > 0) text += " batched " + std::to_string(m_batched);
    char from[32];
    std::snprintf(from, sizeof from, " from %.3f",
                  std::chrono::duration<double, std::milli>(startedAt - m_started).count());
    text += from;
    Log(text);
    if (Fault* ignore = FindFault(sid, -1, -1, length >= 2 ? field[1] : 0x100)) {
      ++ignore->fired;
      Log("ignored fault");
      return;
    }
    m_lastRequestAt = Clock::now();
    switch (sid) {
      case 0x81:
        Answer(sid, 0, {0xC1, 0xEA, 0x8F}, endAt);
        return;
      case 0x10:
        Answer(sid, 0, {0x50, 0x81}, endAt);
        return;
      case 0x87:
        if (length == 4 && field[1] == 0x01 && field[2] == 0x01) {
          const int code = field[3];
          if (BaudOfCode(code) == 0 || std::find(m_opt.refusedSpeeds.begin(), m_opt.refusedSpeeds.end(),
                                                 code) != m_opt.refusedSpeeds.end()) {
            Answer(sid, 0, {0x7F, 0x87, 0x31}, endAt);
            return;
          }
          m_agreedSpeed = code;
          Answer(sid, 0, {0xC7, 0x01}, endAt);
          return;
        }
        if (length == 3 && field[1] == 0x02 && field[2] == 0x03 && m_agreedSpeed != 0) {
          // No answer: the unit changes its speed once the request is through.
          std::this_thread::sleep_until(endAt);
          m_baud = BaudOfCode(m_agreedSpeed);
          m_agreedSpeed = 0;
          m_answeredAt.reset();
          Log("speed " + std::to_string(m_baud));
          return;
        }
        Answer(sid, 0, {0x7F, 0x87, 0x12}, endAt);
        return;
      case 0x35:
        Answer(sid, 0, {0x75, 0x00, 0xFF}, endAt);
        return;
      case 0x36: {
        const uint8_t trtp = length >= 2 ? field[1] : 0;
        m_trep = trtp;
        const Bytes* data = nullptr;
        if (trtp == 2) {
          if (length >= 6)
            data = FindDay(static_cast<uint32_t>(field[2]) << 24 | field[3] << 16 | field[4] << 8 | field[5]);
        } else if (trtp == 6 && m_hasCard) {
          data = &m_card;
        } else {
          const auto block = m_blocks.find({trtp, 0});
          if (block != m_blocks.end()) data = &block->second;
        }
        if (data == nullptr) {
          m_inTransfer = false;
          Answer(sid, 0, {0x7F, 0x36, 0xFA}, endAt);
          return;
        }
        m_inTransfer = true;
        m_data = *data;
        m_single = m_data.size() + 2 < 255;
        // A message that fills its last sub-message is closed by an empty one.
        m_subCount = m_single ? 1 : static_cast<int>(m_data.size() / kSubData + 1);
        Answer(0x36, 1, SubMessage(1), endAt, trtp == 6 && m_hasCard ? m_opt.cardReadMs : 0);
        return;
      }
      case 0x83: {
        if (length < 4 || !m_inTransfer) return;
        const int n = field[2] << 8 | field[3];
        char line[32];
        std::snprintf(line, sizeof line, "ack %04X", static_cast<unsigned>(n));
        Log(line);
        if (n == 0xFFFF) {
          m_inTransfer = false;
          Log("abort");
          return;
        }
        if (n >= 1 && n <= m_subCount) Answer(0x36, n, SubMessage(n), endAt);
        return;
      }
      case 0x37:
        m_inTransfer = false;
        Answer(sid, 0, {0x77}, endAt);
        return;
      case 0x82:
        Answer(sid, 0, {0xC2}, endAt);
        m_stopPending = true;
        return;
      default:
        Answer(sid, 0, {0x7F, sid, 0x11}, endAt);
        return;
    }
  }

  Clock::time_point m_started = Clock::now();
  Options m_opt;
  const testsupport::PtyPair& m_pty;
  int m_fd;
  bool m_realtime;
  int m_schedstat = -1;
  long long m_lastRunDelayNs = -1;
  std::FILE* m_log = nullptr;
  std::thread m_writer;
  std::mutex m_logMutex;
  std::condition_variable m_logWake;
  std::string m_logPending;
  bool m_logDone = false;
  std::map<std::pair<uint8_t, uint32_t>, Bytes> m_blocks;
  Bytes m_in;
  Clock::time_point m_firstByteAt{};
  Clock::time_point m_lastByteAt{};
  double m_gapMinMs = 1e9;
  double m_gapMaxMs = 0;
  int m_batched = 0;
  unsigned m_firstByteBaud = 0;
  std::optional<Clock::time_point> m_answeredAt;
  std::vector<Out> m_plan;
  bool m_scheduled = false;
  Clock::time_point m_scheduledAt{};
  unsigned m_baud = 9600;
  int m_agreedSpeed = 0;
  bool m_stopPending = false;
  bool m_inTransfer = false;
  uint8_t m_trep = 0;
  Bytes m_data;
  bool m_single = true;
  int m_subCount = 0;
  Bytes m_card;
  bool m_hasCard = false;
  Clock::time_point m_lastRequestAt = Clock::now();
};

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (v == nullptr) {
      std::fprintf(stderr, "vusim: %s needs a value\n", a.c_str());
      return 2;
    }
    ++i;
    if (a == "--link") {
      opt.link = v;
    } else if (a == "--data") {
      opt.dataDir = v;
    } else if (a == "--block") {
      const std::string s = v;
      const auto colon = s.find(':');
      if (colon == std::string::npos) return 2;
      opt.synthetic.emplace_back(std::atoi(s.substr(0, colon).c_str()),
                                 static_cast<std::size_t>(std::atol(s.substr(colon + 1).c_str())));
    } else if (a == "--block-file") {
      const std::string s = v;
      const auto colon = s.find(':');
      if (colon == std::string::npos) return 2;
      opt.blockFiles.emplace_back(std::atoi(s.substr(0, colon).c_str()), s.substr(colon + 1));
    } else if (a == "--card") {
      opt.cardFile = v;
    } else if (a == "--card-read") {
      opt.cardReadMs = std::atoi(v);
    } else if (a == "--p2") {
      opt.p2Ms = std::atoi(v);
    } else if (a == "--p3") {
      opt.p3Ms = std::atoi(v);
    } else if (a == "--p4-max") {
      opt.p4MaxMs = std::atoi(v);
    } else if (a == "--session-timeout") {
      opt.sessionTimeoutMs = std::atoi(v);
    } else if (a == "--refuse-speed") {
      const std::string s = v;
      for (std::size_t at = 0; at < s.size();) {
        std::size_t end = s.find(',', at);
        if (end == std::string::npos) end = s.size();
        opt.refusedSpeeds.push_back(std::atoi(s.substr(at, end - at).c_str()));
        at = end + 1;
      }
    } else if (a == "--fault") {
      Fault f;
      if (!ParseFault(v, f)) {
        std::fprintf(stderr, "vusim: bad fault %s\n", v);
        return 2;
      }
      opt.faults.push_back(f);
    } else if (a == "--log") {
      opt.log = v;
    } else {
      std::fprintf(stderr, "vusim: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (opt.link.empty()) {
    std::fprintf(stderr, "vusim: --link PATH is required\n");
    return 2;
  }
  testsupport::PtyPair pty;
  if (!pty.ok()) return 1;
  std::error_code ec;
  std::filesystem::remove(opt.link, ec);
  std::filesystem::create_symlink(pty.slave_path(), opt.link, ec);
  if (ec) return 1;
  // Above the program under test, which may raise its sender to the lowest
  // real-time priority.
  sched_param rt{};
  rt.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
  const bool realtime = sched_setscheduler(0, SCHED_FIFO, &rt) == 0;
  Unit unit(opt, pty, realtime);
  if (!unit.LoadData()) {
    std::fprintf(stderr, "vusim: no transfer data\n");
    return 1;
  }
  std::printf("READY\n");
  std::fflush(stdout);
  unit.Run();
  std::filesystem::remove(opt.link, ec);
  return 0;
}
