// The start of the program over a store of many real downloads, and the
// import of one more file into it. Run by hand on the Release tree (Xvfb must
// be installed; the bench starts one of its own):
//   build-release/bench/bench_start_store
//
// Each store (1,000, 5,000 and 20,000 files, made once in a temporary data
// root) holds copies of the sample downloads of shared/samples: three card
// files (first and second generation, in turn) to each vehicle-unit file,
// written on days spread over ten years. Per start:
//   window_s     exec to the main window mapped (the splash's 3 s in it)
//   filled_s     exec to the program gone quiet (the rebuild done and the
//                lists filled): the last moment it used the processor
//                before 1.5 s with less than 2 % of a core
//   cpu_s        processor time the program used until then, all threads
//   ui_cpu_s     of that, the window's thread
//   ping_ms      the slowest answer of the window to a ping (the window
//                manager's _NET_WM_PING, sent every 50 ms from the window's
//                mapping on): how long a click waited at worst meanwhile
//   rebuild_s    the store's own rebuild of the same files from empty, in
//                this process (no window)
//   ratio        filled_s / (rebuild_s + the splash's 3 s): the goal is 2
//   import_s, import_cpu_s, import_ui_cpu_s, import_ping_ms
//                the same from one more card file put into the card folder
//                (as a download or Read VU Files stores one) to quiet again
//   import_rebuild_s
//                the store's own rebuild after that file came (its meta
//                reads and the one new file)
// KESTRUM_BENCH_STORE names a folder to make the stores in, "<folder>/<files>",
// kept after the run (made once, for a profile of the program by hand).
// KESTRUM_BENCH_PROGRAM names another build of the program to start (an
// older one beside it, to set against). Figures are medians of the iterations; the machine is shared, so run
// with
// --benchmark_repetitions=3 or more and say the load.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/start/program_start.h"
#include "core/globals.h"
#include "core/settings.h"
#include "store/file_store.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"

namespace {

using namespace benchstart;
using Bytes = std::vector<uint8_t>;

// Quiet: less than this share of a core over the quiet time.
constexpr double kQuietShare = 0.02;
constexpr auto kQuietTime = std::chrono::milliseconds(1500);
constexpr auto kSampleEvery = std::chrono::milliseconds(20);
constexpr auto kPingEvery = std::chrono::milliseconds(50);
constexpr auto kQuietLimit = std::chrono::seconds(180);

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The sample downloads: card files first, then vehicle-unit files.
struct Samples {
  Samples() {
    for (const char* name : {"card-gen1-a", "card-gen2-a"}) {
      std::vector<testsupport::SampleRecord> records;
      Bytes file;
      if (testsupport::LoadWrappedCardSample(testsupport::SampleFolder(name), records, file))
        cards.push_back(std::move(file));
    }
    for (const char* name : {"vu-gen1-a", "vu-gen2v2-a"}) {
      Bytes file = testsupport::WrapVuSampleFolder(testsupport::SampleFolder(name));
      if (!file.empty()) vus.push_back(std::move(file));
    }
  }
  bool Found() const { return !cards.empty() && !vus.empty(); }
  std::vector<Bytes> cards, vus;
};

const Samples& TheSamples() {
  static const Samples samples;
  return samples;
}

// A data root of that many copies, removed at exit.
struct SampleStore {
  explicit SampleStore(int files) {
    const char* kept = std::getenv("KESTRUM_BENCH_STORE");
    if (kept != nullptr && *kept != '\0') {
      root = std::string(kept) + "/" + std::to_string(files);
      m_keep = true;
      if (fs::exists(root + "/Kestrum.ini")) return;  // made whole before
    } else {
      char pattern[] = "/tmp/kestrum-start-store-XXXXXX";
      root = ::mkdtemp(pattern);
    }
    fs::create_directories(root + "/card");
    fs::create_directories(root + "/VU");
    const Samples& samples = TheSamples();
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < files; ++i) {
      const bool vu = i % 4 == 3;
      const std::string path =
          vu ? root + "/VU/V" + std::to_string(i) + ".ddd" : root + "/card/C" + std::to_string(i) + ".esm";
      const std::vector<Bytes>& kind = vu ? samples.vus : samples.cards;
      WriteFile(path, kind[static_cast<std::size_t>(i / 4) % kind.size()]);
      const std::time_t written = now - 86400 * static_cast<std::time_t>(i % 3650);
      const struct timespec times[2] = {{written, 0}, {written, 0}};
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    WriteSettings(root, false);
  }
  ~SampleStore() {
    std::error_code ec;
    if (!m_keep) fs::remove_all(root, ec);
  }
  SampleStore(const SampleStore&) = delete;
  SampleStore& operator=(const SampleStore&) = delete;
  std::string ImportedPath() const { return root + "/card/Imported.esm"; }
  // The file comes into the card folder at once, as a finished copy.
  void Import() const {
    const std::string part = root + "/import.part";
    WriteFile(part, TheSamples().cards.front());
    fs::rename(part, ImportedPath());
  }
  void RemoveImport() const {
    std::error_code ec;
    fs::remove(ImportedPath(), ec);
  }
  std::string root;

 private:
  bool m_keep = false;
};

const SampleStore& StoreOf(int files) {
  static std::map<int, std::unique_ptr<SampleStore>> stores;
  auto& s = stores[files];
  if (!s) s = std::make_unique<SampleStore>(files);
  return *s;
}

// Processor time of a process in seconds: all its threads (those ended
// too), or one thread's.
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = close + 2; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += text[i];
    }
  }
  // Fields 14 and 15 of the line (utime, stime); fields[0] is field 3.
  if (fields.size() < 13) return 0;
  return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double ThreadCpu(pid_t pid, pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e9;
}

// Pings the window every 50 ms and keeps the slowest answer.
class Pinger {
 public:
  Pinger(WindowWatch& watch, Window window) : m_watch(watch), m_window(window) {
    m_protocols = XInternAtom(watch.Get(), "WM_PROTOCOLS", False);
    m_ping = XInternAtom(watch.Get(), "_NET_WM_PING", False);
  }
  void Tick() {
    const auto now = Clock::now();
    if (m_next > 0 && m_lastSent + kPingEvery > now) return;
    m_lastSent = now;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = m_window;
    e.xclient.message_type = m_protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(m_ping);
    e.xclient.data.l[1] = ++m_next;
    e.xclient.data.l[2] = static_cast<long>(m_window);
    XSendEvent(m_watch.Get(), m_window, False, NoEventMask, &e);
    XFlush(m_watch.Get());
    m_sent[m_next] = now;
  }
  void Handle(const XEvent& event) {
    if (event.type != ClientMessage || event.xclient.message_type != m_protocols ||
        event.xclient.data.l[0] != static_cast<long>(m_ping))
      return;
    const auto it = m_sent.find(event.xclient.data.l[1]);
    if (it == m_sent.end()) return;
    m_slowest =
        std::max(m_slowest, std::chrono::duration<double, std::milli>(Clock::now() - it->second).count());
    m_sent.erase(m_sent.begin(), std::next(it));
  }
  // The slowest answer so far, a ping not answered yet counted as waiting.
  double SlowestMs() const {
    double slowest = m_slowest;
    if (!m_sent.empty())
      slowest = std::max(
          slowest, std::chrono::duration<double, std::milli>(Clock::now() - m_sent.begin()->second).count());
    return slowest;
  }
  bool Answered() const { return m_slowest > 0; }
  void Restart() {
    m_sent.clear();
    m_slowest = 0;
  }

 private:
  WindowWatch& m_watch;
  Window m_window;
  Atom m_protocols = None, m_ping = None;
  long m_next = 0;
  Clock::time_point m_lastSent;
  std::map<long, Clock::time_point> m_sent;
  double m_slowest = 0;
};

struct Busy {
  double seconds = 0;  // from the start to the last moment of work
  double cpu = 0;
  double uiCpu = 0;
  double pingMs = 0;
  bool quiet = false;
};

// Watches the program from start until it has been quiet for the quiet
// time, pinging the window meanwhile; the figures are taken at the last
// moment it worked. fromExec: the processor time counts from the program's
// start, else from now.
Busy UntilQuiet(pid_t pid, WindowWatch& watch, Pinger& pinger, Clock::time_point start, bool fromExec) {
  struct Sample {
    Clock::time_point at;
    double cpu, uiCpu;
  };
  std::vector<Sample> samples;
  const double cpu0 = fromExec ? 0 : ProcessCpu(pid), ui0 = fromExec ? 0 : ThreadCpu(pid, pid);
  const double allowed = kQuietShare * std::chrono::duration<double>(kQuietTime).count();
  while (Clock::now() - start < kQuietLimit) {
    watch.Poll("", [&](const XEvent& e) { pinger.Handle(e); });
    pinger.Tick();
    const auto now = Clock::now();
    if (samples.empty() || now - samples.back().at >= kSampleEvery) {
      samples.push_back({now, ProcessCpu(pid) - cpu0, ThreadCpu(pid, pid) - ui0});
      // The first sample of the last quiet time.
      std::size_t from = samples.size() - 1;
      while (from > 0 && now - samples[from - 1].at <= kQuietTime) --from;
      if (now - samples.front().at > kQuietTime && samples.back().cpu - samples[from].cpu <= allowed) {
        // The work ended where the processor time last grew before it.
        std::size_t end = from;
        while (end > 0 && samples[end].cpu == samples[end - 1].cpu) --end;
        const Sample& last = samples[end];
        return {std::chrono::duration<double>(last.at - start).count(), last.cpu, last.uiCpu,
                pinger.SlowestMs(), true};
      }
    }
    watch.Wait(5);
  }
  return {};
}

// The store's own rebuilds of the data root in this process: from empty,
// then after the import.
struct StoreRebuild {
  double fromEmpty = 0;
  double afterImport = 0;
};

StoreRebuild RebuildInProcess(const SampleStore& store, int files) {
  ::setenv("KESTRUM_DATA_ROOT", store.root.c_str(), 1);
  InitProgramGlobals();
  StoreRebuild result;
  CFileStore index;
  auto t0 = Clock::now();
  if (!index.RebuildIndex() || index.RecordCount() != static_cast<std::size_t>(files)) return {};
  result.fromEmpty = SecondsSince(t0);
  store.Import();
  t0 = Clock::now();
  index.RebuildIndex();
  result.afterImport = SecondsSince(t0);
  store.RemoveImport();
  return result;
}

void BM_StartOverStore(benchmark::State& state) {
#if defined(KESTRUM_PROGRAM)
  const int files = static_cast<int>(state.range(0));
  if (Server().Display().empty()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  if (!TheSamples().Found()) {
    state.SkipWithError("the sample downloads were not found");
    return;
  }
  const char* other = std::getenv("KESTRUM_BENCH_PROGRAM");
  const std::string program = other != nullptr && *other != '\0' ? other : KESTRUM_PROGRAM;
  const SampleStore& store = StoreOf(files);
  std::vector<double> window, filled, cpu, uiCpu, ping, rebuild, import, importCpu, importUiCpu, importPing,
      importRebuild;
  for (auto _ : state) {
    const StoreRebuild own = RebuildInProcess(store, files);
    if (own.fromEmpty == 0) {
      state.SkipWithError("the store did not index every file");
      return;
    }
    Folders folders;
    const std::map<std::string, std::string> env = folders.Environment(store.root);
    WindowWatch watch(Server().Display());
    const auto start = Clock::now();
    const pid_t pid = Spawn(Server().Display(), {program}, env);
    std::optional<Window> main;
    while (!main && Clock::now() - start < kWindowLimit) {
      main = watch.Poll("Kestrum downloader");
      if (!main) watch.Wait(5);
    }
    if (!main) {
      StopProgram(pid, env, program);
      state.SkipWithError("the main window did not come");
      return;
    }
    const double windowS = SecondsSince(start);
    Pinger pinger(watch, *main);
    const Busy started = UntilQuiet(pid, watch, pinger, start, true);

    pinger.Restart();
    const auto importStart = Clock::now();
    store.Import();
    const Busy imported = UntilQuiet(pid, watch, pinger, importStart, false);
    StopProgram(pid, env, program);
    store.RemoveImport();
    std::fprintf(stderr,
                 "%d files: window %.2f s, quiet %d at %.2f s, cpu %.2f s (ui %.2f s), ping %.0f ms; "
                 "import: quiet %d at %.2f s, cpu %.2f s (ui %.2f s), ping %.0f ms; store %.3f s, %.3f s\n",
                 files, windowS, started.quiet, started.seconds, started.cpu, started.uiCpu, started.pingMs,
                 imported.quiet, imported.seconds, imported.cpu, imported.uiCpu, imported.pingMs,
                 own.fromEmpty, own.afterImport);
    if (!started.quiet || !imported.quiet || !pinger.Answered()) {
      state.SkipWithError("the program did not go quiet, or the window never answered a ping");
      return;
    }
    window.push_back(windowS);
    filled.push_back(started.seconds);
    cpu.push_back(started.cpu);
    uiCpu.push_back(started.uiCpu);
    ping.push_back(started.pingMs);
    rebuild.push_back(own.fromEmpty);
    import.push_back(imported.seconds);
    importCpu.push_back(imported.cpu);
    importUiCpu.push_back(imported.uiCpu);
    importPing.push_back(imported.pingMs);
    importRebuild.push_back(own.afterImport);
    state.SetIterationTime(started.seconds);
  }
  state.counters["window_s"] = Median(window);
  state.counters["filled_s"] = Median(filled);
  state.counters["cpu_s"] = Median(cpu);
  state.counters["ui_cpu_s"] = Median(uiCpu);
  state.counters["ping_ms"] = Median(ping);
  state.counters["rebuild_s"] = Median(rebuild);
  state.counters["ratio"] = Median(filled) / (Median(rebuild) + kSplashMinimum);
  state.counters["import_s"] = Median(import);
  state.counters["import_cpu_s"] = Median(importCpu);
  state.counters["import_ui_cpu_s"] = Median(importUiCpu);
  state.counters["import_ping_ms"] = Median(importPing);
  state.counters["import_rebuild_s"] = Median(importRebuild);
#else
  state.SkipWithError("built without the program");
#endif
}

BENCHMARK(BM_StartOverStore)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
