// Card download through pcscd and the vpcd virtual reader against the
// simulated card: commands sent and answer bytes per generation and
// protocol, beside the least the card's content needs. Run by hand with
// pcscd running, e.g.
//   (root=$PWD; service_pids=(); source tools/services.d/pcscd.sh; build/bench/bench_card_download; kill
//   "${service_pids[@]}")
//
// Counters: commands / min_commands; data_bytes (answer data, without status
// words) / min_data_bytes; answer_bytes (with status words).
// The least: per EF one SELECT, one READ BINARY per 256 bytes, PERFORM HASH
// and COMPUTE SIGNATURE for signed EFs, one SELECT per application; the
// data is the EFs' bytes and their signatures.

#include "download/card_download.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

// The simulator lives in the source tree's tests folder.
static const std::string kSourceDir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/bench/"));
#define KESTRUM_SOURCE_DIR kSourceDir
#include "tests/support/card_sim.h"

namespace {

class SilentProgress : public CardDownloadProgress {
 public:
  bool OnProgress(long, long) override { return true; }
  void SetStatusText(const std::string&) override {}
};

bool IsSigned(const std::string& dir, uint16_t fid) {
  auto inTable = [&](const CardEFEntry* rows, int n) {
    for (int i = 0; i < n; ++i)
      if ((rows[i].fid[0] << 8 | rows[i].fid[1]) == fid) return rows[i].isSigned != 0;
    return false;
  };
  if (dir == "G2") return inTable(g_CardEFTableG2, 17) || inTable(g_CardEFTableG22, 6);
  return inTable(g_CardEFTableG1, 16);
}

void CardDownload(benchmark::State& state, int generation, const char* protocol) {
  if (!cardsim::ReaderAvailable()) {
    state.SkipWithError("no vpcd reader: start pcscd (tools/services.d/pcscd.sh) first");
    return;
  }
  cardsim::SlotLock lock;
  const long signatureLength = 64;
  cardsim::Stats stats;
  std::vector<cardsim::CardFile> manifest;
  long bytesDownloaded = 0;
  for (auto _ : state) {
    // Timed: connecting and the download, not the card's insertion and removal.
    state.PauseTiming();
    cardsim::Simulator card({"--generation", std::to_string(generation), "--protocol", protocol});
    state.ResumeTiming();
    if (!card.Inserted()) {
      state.SkipWithError("the simulated card did not reach the reader");
      return;
    }
    std::vector<uint8_t> bytes;
    int result = -1;
    {
      cardsim::Connection connection;
      if (!connection.Ok()) {
        state.SkipWithError("could not connect to the simulated card");
        return;
      }
      SilentProgress progress;
      result = DownloadCardToBytes(connection.Card(), connection.Protocol(), progress, bytes,
                                   card.Folder().string());
    }
    state.PauseTiming();
    card.Remove();
    if (result != 0) {
      state.SkipWithError(("download failed: " + std::to_string(result)).c_str());
      return;
    }
    stats = card.ReadStats();
    manifest = card.Manifest();
    bytesDownloaded = static_cast<long>(bytes.size());
    state.ResumeTiming();
  }

  long minCommands = generation >= 2 ? 2 : 1;  // the application SELECTs
  long minData = 0;
  for (const auto& f : manifest) {
    bool isSigned = IsSigned(f.dir, f.fid);
    long n = static_cast<long>(f.data.size());
    minCommands += 1 + (n + 255) / 256 + (isSigned ? 2 : 0);
    minData += n + (isSigned ? (f.dir == "G2" ? signatureLength : 128) : 0);
  }
  state.counters["commands"] = static_cast<double>(stats.commands);
  state.counters["min_commands"] = static_cast<double>(minCommands);
  state.counters["data_bytes"] = static_cast<double>(stats.dataBytes);
  state.counters["min_data_bytes"] = static_cast<double>(minData);
  state.counters["answer_bytes"] = static_cast<double>(stats.answerBytes);
  state.counters["read_binary"] = static_cast<double>(stats.byInstruction["B0"]);
  state.counters["file_bytes"] = static_cast<double>(bytesDownloaded);
}

}  // namespace

BENCHMARK_CAPTURE(CardDownload, gen1_t1, 1, "t1")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CardDownload, gen1_t0, 1, "t0")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CardDownload, gen2_t1, 2, "t1")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CardDownload, gen2_t0, 2, "t0")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CardDownload, gen2v2_t1, 3, "t1")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CardDownload, gen2v2_t0, 3, "t0")->Iterations(3)->Unit(benchmark::kMillisecond);
