// Log throughput against plain stdio doing the least it can for the same bytes,
// and a line with numbers against the same numbers formatted by hand.
// The run ends with the ratio ours / by hand; the goal is at most 1.2.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "ratio_report.h"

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

// The same line formatted by hand: the numbers through std::to_chars into a
// buffer, the texts copied in, one fwrite per line into a large stdio buffer.
void BM_LogWriteNumbers_BaselineToChars(benchmark::State& state) {
  std::FILE* f = openNull(true);
  float x = 12.25f, y = -0.5f, z = 1031.125f;
  int hp = 87;
  char line[128];
  auto text = [](char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
  };
  char* const end = line + sizeof line;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    char* p = text(line, "hero at ");
    p = std::to_chars(p, end, x).ptr;
    p = text(p, ", ");
    p = std::to_chars(p, end, y).ptr;
    p = text(p, ", ");
    p = std::to_chars(p, end, z).ptr;
    p = text(p, " hp ");
    p = std::to_chars(p, end, hp).ptr;
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(p - line), f);
  }
  std::fclose(f);
}
BENCHMARK(BM_LogWriteNumbers_BaselineToChars);

}  // namespace

int main(int argc, char** argv) {
  return bench::runRatios(argc, argv,
                          {{"Log::write with numbers / to_chars + fwrite", "BM_LogWriteNumbers",
                            "BM_LogWriteNumbers_BaselineToChars", 1.2}});
}
