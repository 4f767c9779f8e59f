// Whole vehicle-unit downloads through the download worker ("Download VU",
// all activities) against the simulated unit (tests/peers/vusim) on a
// pseudo-terminal at 115200 baud: the sample download of the records folder
// and three built ones of the same size (about 100 KB, a year and more of
// days asked for, most of them without data). For each the time from the
// start to the worker's end, the protocol's minimum for the requests made in
// that run, counted from the unit's log (every byte's wire time at 11 bits,
// P3 before every request, P4 between its bytes, P2 before every answer),
// their ratio, the requests the unit ignored (beside the frames the program
// broke off itself after a byte was held back, "restarts"), those of them
// whose bytes the program itself wrote too far apart ("sent_late"), the
// program's time-outs, the longest pause between two request bytes the
// unit saw and the pauses past the limit that were the unit's own wait for
// a processor ("unit_held": the simulator runs on this machine, a unit on a
// processor of its own); then where the time over the minimum went.
//
//   build-release/bench/bench_vu_worker_bench [--benchmark_filter=mode:1]
//
// mode:0 the machine as it is; mode:1 the worker's thread shares the last two
// cores with three busy loops; mode:2 the same, with the worker's thread
// denied a real-time priority (as a user without the right has it). The
// unit judges the pauses between request bytes (--p4-max 20).
// KESTRUM_BENCH_FILES=n runs the first n files only.

#include <benchmark/benchmark.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "download/vu_download_worker.h"
#include "platform/ini.h"
#include "tests/support/peer_process.h"
#include "tests/support/vu_sample_blocks.h"
#include "tests/support/vu_unit_data.h"

namespace {

constexpr double kP2 = 0.020;
constexpr double kP3 = 0.010;
constexpr double kP4 = 0.005;
constexpr uint32_t kDay = 86400;

struct UnitFile {
  std::string name;
  std::vector<std::string> options;  // the simulator's data options
  testsupport::Bytes expected;       // the file the download must store
};

std::vector<UnitFile> Files(const std::filesystem::path& dir) {
  std::vector<UnitFile> files;
  const std::string folder = std::string(KESTRUM_SHARED_DIR) + "/samples/records/vu-gen1-a";
  const auto blocks = testsupport::LoadVuSampleBlocks(folder);
  if (!blocks.empty()) {
    UnitFile f{"sample", {"--data", folder}, {}};
    // The order of a download: 01, 05, 02 per day (oldest first), 03, 04.
    for (const uint8_t trtp : {1, 5, 2, 3, 4}) {
      std::vector<const testsupport::VuSampleBlock*> of;
      for (const auto& b : blocks)
        if (b.trtp == trtp) of.push_back(&b);
      std::sort(of.begin(), of.end(), [](auto* a, auto* b) { return a->day < b->day; });
      for (const auto* b : of) {
        f.expected.push_back(0x76);
        f.expected.push_back(trtp);
        f.expected.insert(f.expected.end(), b->data.begin(), b->data.end());
      }
    }
    files.push_back(std::move(f));
  }
  // A year and some days, data on one day in twelve, a day of detailed speed.
  const uint32_t last = 1757680260;  // 2025-09-12 12:31 UTC
  for (const int days : {380, 390, 400}) {
    std::vector<int> withData;
    for (int d = 0; d < days; d += 12) withData.push_back(d);
    const uint32_t first = last / kDay * kDay - static_cast<uint32_t>(days - 1) * kDay + 3600;
    const auto data =
        testsupport::MakeVuUnitData(first, last, withData, "BENCH-" + std::to_string(days), 1440);
    const auto folder = dir / ("unit-" + std::to_string(days));
    std::filesystem::create_directories(folder);
    files.push_back({"built-" + std::to_string(days), data.SimulatorOptions(folder.string()), data.File()});
  }
  return files;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What the unit's log tells of one download.
struct UnitLog {
  double minimum = 0;  // seconds
  int requests = 0;
  int ignored = 0;
  double longestGapMs = 0;
  int daysAsked = 0;
  // Pauses past the limit that the unit's own wait for a processor made
  // (not held against the request), and the longest such wait.
  int heldBack = 0;
  double longestHeldMs = 0;
  // Where the time over the minimum went, in seconds: the pause before each
  // request beyond P3 (a pause longer than kLongPause, which follows a request
  // the unit did not take, counted apart), the spacing of the request's bytes
  // beyond P4, the unit's delay beyond P2 and its answers beyond their wire
  // time.
  double overP3 = 0;
  double afterIgnored = 0;
  double overP4 = 0;
  double overP2 = 0;
  double overAnswer = 0;
  // From the unit's start to the first request's first byte, and to the end
  // of its last answer; ready: when it had loaded its data (and the download
  // started).
  double ready = 0;
  double firstRequest = 0;
  double lastAnswer = 0;
};

constexpr double kLongPause = 0.3;

UnitLog ReadUnitLog(const std::string& path) {
  UnitLog u;
  std::ifstream in(path);
  std::string line;
  double baud = 9600;
  bool first = true;
  // The end of the last thing on the line (the unit's answer, or a request
  // that had none) and of the last request; the start of the last answer.
  double lineFree = 0;
  double requestEnd = 0;
  double sendStart = 0;
  std::size_t sendBytes = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    double ms = 0;
    std::string what;
    words >> ms >> what;
    const double t = ms / 1000;
    if (first && (what == "block" || what == "card")) u.ready = t;
    if (what == "speed") {
      words >> baud;
    } else if (what == "ignored") {
      ++u.ignored;
    } else if (what == "held") {
      std::string back;
      double heldMs = 0;
      words >> back >> heldMs;
      ++u.heldBack;
      u.longestHeldMs = std::max(u.longestHeldMs, heldMs);
    } else if (what == "send") {
      words >> sendBytes;
      sendStart = t;
      u.minimum += kP2 + static_cast<double>(sendBytes) * 11 / baud;
      u.overP2 += std::max(0.0, t - requestEnd - kP2);
    } else if (what == "sent") {
      u.overAnswer += std::max(0.0, t - sendStart - static_cast<double>(sendBytes) * 11 / baud);
      lineFree = t;
      u.lastAnswer = t;
    } else if (what == "request") {
      std::vector<std::string> field;
      for (std::string w; words >> w && w != "|";) field.push_back(w);
      std::string gaps, lo, hi;
      words >> gaps >> lo >> hi;
      if (hi != "-") u.longestGapMs = std::max(u.longestGapMs, std::atof(hi.c_str()));
      double from = t;
      for (std::string w; words >> w;)
        if (w == "from" && words >> from) from /= 1000;
      // 81 EE F0 81 CS; otherwise 80 EE F0 L, the field, CS.
      const std::size_t bytes = field.size() == 1 && field[0] == "81" ? 5 : field.size() + 5;
      const double byte = 11 / baud;
      if (!first) {
        u.minimum += kP3;
        // The unit reads a byte once it is through the line.
        const double over = from - lineFree - kP3 - byte;
        (over > kLongPause ? u.afterIgnored : u.overP3) += std::max(0.0, over);
      }
      if (first) u.firstRequest = from;
      first = false;
      u.minimum += static_cast<double>(bytes) * byte + static_cast<double>(bytes - 1) * kP4;
      u.overP4 += std::max(0.0, t - from - static_cast<double>(bytes - 1) * (byte + kP4));
      requestEnd = t;
      lineFree = t;
      ++u.requests;
      if (field.size() >= 2 && field[0] == "36" && field[1] == "02") ++u.daysAsked;
    }
  }
  return u;
}

// Takes CAP_SYS_NICE from the calling thread (and the threads it starts).
bool DropNiceCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned bit = 1u << (CAP_SYS_NICE % 32);
  data[CAP_SYS_NICE / 32].effective &= ~bit;
  data[CAP_SYS_NICE / 32].permitted &= ~bit;
  data[CAP_SYS_NICE / 32].inheritable &= ~bit;
  return ::syscall(SYS_capset, &header, data) == 0;
}

cpu_set_t TwoCores() {
  const long n = std::max(2L, ::sysconf(_SC_NPROCESSORS_ONLN));
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(static_cast<int>(n - 2), &set);
  CPU_SET(static_cast<int>(n - 1), &set);
  return set;
}

// Three processes that spin on the two cores until they are stopped.
std::vector<pid_t> StartBusyLoops() {
  std::vector<pid_t> loops;
  const cpu_set_t cores = TwoCores();
  for (int i = 0; i < 3; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::sched_setaffinity(0, sizeof cores, &cores);
      volatile unsigned long spins = 0;
      for (;;) spins = spins + 1;
    }
    if (pid > 0) loops.push_back(pid);
  }
  return loops;
}

void StopBusyLoops(const std::vector<pid_t>& loops) {
  for (const pid_t pid : loops) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

enum Mode { kIdle = 0, kLoad = 1, kLoadNoPriority = 2 };

void BM_WorkerDownload(benchmark::State& state) {
  const Mode mode = static_cast<Mode>(state.range(0));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrum-vu-worker-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  g_SettingsFile = (dir / "Kestrum.ini").string();
  ::setenv("KESTRUM_DATA_ROOT", (dir / "data").string().c_str(), 1);
  InitProgramGlobals();
  const std::string line = (dir / "vu-line").string();
  platform::ini::WriteString("PORTS", "COM7", line, g_SettingsFile);
  platform::ini::WriteInt("VUDOWNLOAD", "Port", 7, g_SettingsFile);
  platform::ini::WriteInt("VUDOWNLOAD", "BaudRate", 5, g_SettingsFile);
  auto files = Files(dir);
  if (const char* n = std::getenv("KESTRUM_BENCH_FILES"))
    files.resize(std::min<std::size_t>(files.size(), std::atoi(n)));
  const char* modeName[] = {"idle", "load", "load, no real-time priority"};

  for (auto _ : state) {
    std::vector<pid_t> loops;
    if (mode != kIdle) loops = StartBusyLoops();
    double worstRatio = 0;
    int ignored = 0;
    double longestGap = 0;
    double total = 0;
    std::printf("\n%-12s %5s %8s %9s %10s %6s %8s %8s %8s %9s %8s %9s  (%s)\n", "file", "days", "bytes",
                "time_s", "minimum_s", "ratio", "ignored", "sent_late", "restarts", "timeouts", "gap_ms",
                "unit_held", modeName[mode]);
    for (const UnitFile& f : files) {
      std::filesystem::remove_all(GetVUDataDirectory());
      std::filesystem::create_directories(GetVUDataDirectory());
      const std::string log = (dir / ("vusim-" + f.name + ".log")).string();
      testsupport::PeerProcess unit;
      std::vector<std::string> args = {"--link", line, "--log", log, "--p4-max", "20"};
      args.insert(args.end(), f.options.begin(), f.options.end());
      if (!unit.Start(KESTRUM_BINARY_DIR "/tests/peers/vusim/kestrum_vusim", args)) {
        state.SkipWithError("the simulated unit did not start");
        break;
      }
      auto worker = CVuDownloadWorker::Create();
      const cpu_set_t all = [] {
        cpu_set_t s;
        ::sched_getaffinity(0, sizeof s, &s);
        return s;
      }();
      const auto start = std::chrono::steady_clock::now();
      // The worker's thread takes the affinity and the rights of the thread
      // that starts it.
      std::thread starter([&] {
        if (mode != kIdle) {
          const cpu_set_t cores = TwoCores();
          ::sched_setaffinity(0, sizeof cores, &cores);
        }
        if (mode == kLoadNoPriority && !DropNiceCapability())
          std::fprintf(stderr, "cannot drop CAP_SYS_NICE\n");
        worker->StartVuDownload(VuDownload::Choice::All);
      });
      starter.join();
      while (worker->IsWorkerStarted()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ::sched_setaffinity(0, sizeof all, &all);
      worker->Stop(std::chrono::seconds(5));
      unit.Stop();

      const UnitLog u = ReadUnitLog(log);
      std::size_t bytes = 0;
      bool same = false;
      const std::string stored = worker->GetStoredPath();
      if (worker->GetOutcome() == VuDownload::Outcome::Complete && !stored.empty()) {
        const auto got = testsupport::ReadBytes(stored);
        bytes = got.size();
        same = got == f.expected;
      }
      const double ratio = seconds / u.minimum;
      // The program's own account: frames it broke off and started again
      // (the unit drops them), and waits that ran out.
      const std::string program = ReadText(VuDownload::DownloadLogPath());
      const int restarts = Count(program, "the request starts again");
      // Frames whose bytes the program itself wrote too far apart (it
      // measures each pause from the start of one write to the end of the
      // next): any other request the unit ignored was held up after it left
      // the program, on its way through the pseudo-terminal or in the unit's
      // own reading.
      const int late = Count(program, "-- A byte of the request was held back") - restarts;
      const int timeouts = Count(program, "-> Timeout retry") + Count(program, "-- Timeout\n");
      std::printf("%-12s %5d %8zu %9.2f %10.2f %6.3f %8d %8d %8d %9d %8.2f %9d%s\n", f.name.c_str(),
                  u.daysAsked, bytes, seconds, u.minimum, ratio, u.ignored - restarts, late, restarts,
                  timeouts, u.longestGapMs, u.heldBack, same ? "" : "  NOT STORED AS SENT");
      // The unit starts just before the download; its log counts from there.
      const double before = u.firstRequest - u.ready;
      const double end = seconds - (u.lastAnswer - u.ready);
      std::printf(
          "%-12s over the minimum: P3 %.2f s, P4 %.2f s, P2 %.2f s, answers %.2f s, after ignored %.2f s;"
          " before the first request %.2f s, after the last answer %.2f s\n",
          "", u.overP3, u.overP4, u.overP2, u.overAnswer, u.afterIgnored, before, end);
      std::fflush(stdout);
      worstRatio = std::max(worstRatio, ratio);
      ignored += u.ignored - restarts;
      longestGap = std::max(longestGap, u.longestGapMs);
      total += seconds;
    }
    StopBusyLoops(loops);
    state.SetIterationTime(total);
    state.counters["worst_ratio"] = worstRatio;
    state.counters["ignored"] = ignored;
    state.counters["longest_gap_ms"] = longestGap;
  }
  if (std::getenv("KESTRUM_BENCH_KEEP") == nullptr) std::filesystem::remove_all(dir);
}

BENCHMARK(BM_WorkerDownload)
    ->ArgName("mode")
    ->Arg(kIdle)
    ->Arg(kLoad)
    ->Arg(kLoadNoPriority)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
