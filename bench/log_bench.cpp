// Log throughput against plain stdio doing the least it can for the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/log.h"

namespace {

constexpr std::string_view kLine = "spawned enemy grunt_07 at waypoint 12 ok";  // 40 bytes

std::FILE* openNull(bool bigBuffer) {
  std::FILE* f = std::fopen("/dev/null", "wb");
  if (f && bigBuffer) std::setvbuf(f, nullptr, _IOFBF, 64 * 1024);
  return f;
}

void BM_LogLine(benchmark::State& state) {
  std::FILE* f = openNull(false);
  auto log = std::make_unique<ht::Log>();
  log->setSink(f);
  for (auto _ : state) log->line(kLine);
  log->setSink(nullptr);
  std::fclose(f);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (kLine.size() + 1)));
}
BENCHMARK(BM_LogLine);

void BM_LogLine_BaselineFwrite(benchmark::State& state) {
  std::FILE* f = openNull(true);
  const std::string bytes = std::string(kLine) + '\n';
  for (auto _ : state) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LogLine_BaselineFwrite);

void BM_LogWriteNumbers(benchmark::State& state) {
  std::FILE* f = openNull(false);
  auto log = std::make_unique<ht::Log>();
  log->setSink(f);
  float x = 12.25f, y = -0.5f, z = 1031.125f;
  int hp = 87;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    log->write("hero at ", x, ", ", y, ", ", z, " hp ", hp);
  }
  log->setSink(nullptr);
  std::fclose(f);
}
BENCHMARK(BM_LogWriteNumbers);

void BM_LogWriteNumbers_BaselineFwrite(benchmark::State& state) {
  std::FILE* f = openNull(true);
  const std::string bytes = "hero at 12.25, -0.5, 1031.125 hp 87\n";
  for (auto _ : state) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
BENCHMARK(BM_LogWriteNumbers_BaselineFwrite);

}  // namespace

BENCHMARK_MAIN();
