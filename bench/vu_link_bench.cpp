// A whole first-generation vehicle-unit download at 115200 baud against the
// simulated unit (tests/peers/vusim) with the sample data set, beside the
// floor: the wire time of every byte both sides send (11 bits a byte) plus
// the shortest waits the download protocol allows (P2 before every answer,
// P3 before every request, P4 between the bytes of every request).
//
//   build/bench/bench_vu_link_bench
//
// Counters: total_s (from Connect to the end of Close), download_s (the same
// from the moment the port is opened, without the search for the device),
// floor_s, overhead_pct (download_s over the floor), total_overhead_pct,
// connect_s (search, start of communication and speed change), bytes (data
// received).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/globals.h"
#include "download/vu_download_link.h"
#include "platform/ini.h"
#include "tests/support/peer_process.h"
#include "tests/support/vu_sample_blocks.h"

namespace {

constexpr double kP2 = 0.020;
constexpr double kP3 = 0.010;
constexpr double kP4 = 0.005;
constexpr std::size_t kSubData = 251;

// The floor of a download: frames as the protocol lays them out.
struct Floor {
  double seconds = 0;
  bool first = true;
  void Request(std::size_t bytes, double baud) {
    if (!first) seconds += kP3;
    first = false;
    seconds += static_cast<double>(bytes) * 11 / baud + static_cast<double>(bytes - 1) * kP4;
  }
  void Answer(std::size_t bytes, double baud) { seconds += kP2 + static_cast<double>(bytes) * 11 / baud; }
  void Transfer(const testsupport::VuSampleBlock& b, double baud) {
    Request(b.trtp == 2 ? 11 : 7, baud);
    const std::size_t size = b.data.size();
    if (size + 2 < 255) {
      Answer(4 + 2 + size + 1, baud);
      return;
    }
    const std::size_t n = size / kSubData + 1;
    for (std::size_t k = 1; k < n; ++k) {
      Answer(260, baud);
      Request(8, baud);
    }
    Answer(4 + 4 + (size - (n - 1) * kSubData) + 1, baud);
  }
};

std::chrono::steady_clock::time_point g_portOpened;

void NoteStatus(const std::string& text) {
  if (text.rfind("Open PortNum:", 0) == 0) g_portOpened = std::chrono::steady_clock::now();
}

void BM_FullDownload115200(benchmark::State& state) {
  const std::string folder = std::string(KESTRUM_SHARED_DIR) + "/samples/records/vu-gen1-a";
  const auto blocks = testsupport::LoadVuSampleBlocks(folder);
  if (blocks.empty()) {
    state.SkipWithError(("no sample records at " + folder).c_str());
    return;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrum-vu-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  g_SettingsFile = (dir / "Kestrum.ini").string();
  const std::string line = (dir / "vu-line").string();
  platform::ini::WriteString("PORTS", "COM7", line, g_SettingsFile);

  for (auto _ : state) {
    testsupport::PeerProcess unit;
    if (!unit.Start(KESTRUM_BINARY_DIR "/tests/peers/vusim/kestrum_vusim",
                    {"--link", line, "--data", folder, "--log", (dir / "vusim.log").string()})) {
      state.SkipWithError("the simulated unit did not start");
      break;
    }
    CVUDownloadLink link;
    link.set_speed_code(5);
    link.SetStatusCallback(&NoteStatus);
    const auto start = std::chrono::steady_clock::now();
    if (link.Connect(7) != VuLink::kOk) {
      state.SkipWithError("connect failed");
      break;
    }
    const auto connected = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    for (const auto& b : blocks) {
      int r = link.RequestTransferData(b.trtp, b.day);
      while (r == VuLink::kOk && (r = link.ReceiveTransferData()) == VuLink::kKeepPolling)
        link.WaitForData(50);
      if (r != VuLink::kComplete || link.stored_count() != b.data.size()) {
        state.SkipWithError("a transfer failed");
        return;
      }
      bytes += link.stored_count();
    }
    link.Close();
    const auto end = std::chrono::steady_clock::now();

    Floor floor;
    floor.Request(5, 9600);  // StartCommunication
    floor.Answer(8, 9600);
    floor.Request(7, 9600);  // StartDiagnosticSession
    floor.Answer(7, 9600);
    floor.Request(9, 9600);  // LinkControl, verify 115200
    floor.Answer(7, 9600);
    floor.Request(8, 9600);     // LinkControl, transition
    floor.Request(15, 115200);  // RequestUpload
    floor.Answer(8, 115200);
    for (const auto& b : blocks) floor.Transfer(b, 115200);
    floor.Request(6, 115200);  // RequestTransferExit
    floor.Answer(6, 115200);
    floor.Request(6, 115200);  // StopCommunication
    floor.Answer(6, 115200);

    const double total = std::chrono::duration<double>(end - start).count();
    const double download = std::chrono::duration<double>(end - g_portOpened).count();
    state.SetIterationTime(download);
    state.counters["total_s"] = total;
    state.counters["download_s"] = download;
    state.counters["floor_s"] = floor.seconds;
    state.counters["overhead_pct"] = (download - floor.seconds) / floor.seconds * 100;
    state.counters["total_overhead_pct"] = (total - floor.seconds) / floor.seconds * 100;
    state.counters["connect_s"] = std::chrono::duration<double>(connected - start).count();
    state.counters["bytes"] = static_cast<double>(bytes);
  }
  if (std::getenv("KESTRUM_BENCH_KEEP") == nullptr) std::filesystem::remove_all(dir);
}

BENCHMARK(BM_FullDownload115200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
