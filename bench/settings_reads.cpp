// Reading one setting from a settings file of a few lines and from one that
// also holds a line of 10 MB: the file is parsed once and read from memory
// until it changes, so both cost about the same. Run by hand on the Release
// tree: build-release/bench/bench_settings_reads

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini.h"

namespace {

void BM_ReadSetting(benchmark::State& state) {
  const bool longLine = state.range(0) != 0;
  const auto dir =
      std::filesystem::temp_directory_path() / ("kestrum-bench-ini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "Kestrum.ini").string();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[GENERAL]\nNoHtml=1\n";
    if (longLine) out << "[BENCH]\nLong=" << std::string(10 * 1024 * 1024, 'x') << "\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(platform::ini::ReadInt("GENERAL", "NoHtml", 0, file));
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_ReadSetting)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
