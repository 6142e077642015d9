// A preference save against the same durable write done by hand: the store's
// own cost (serializing, the FileOps calls) should vanish next to the fsyncs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace {

char gDir[] = "/tmp/ht-prefs-bench-XXXXXX";  // plain storage: still alive in the atexit hook

std::string benchDir() {
  static const bool made = [] {
    if (!::mkdtemp(gDir)) std::abort();
    std::atexit([] { std::filesystem::remove_all(gDir); });
    return true;
  }();
  (void)made;
  return gDir;
}

void fillRecord(ht::PrefStore& s) {
  for (int i = 0; i < 10; ++i) s.setInt("level_" + std::to_string(i) + "_best_time", 1000 + i * 37);
  s.setString("hero_name", "Ari the Brave");
  s.setString("language", "en");
  s.setString("last_level", "trial_of_storms");
  s.setInt("coins", 12345);
  s.setInt("music_volume", 80);
}

void BM_PrefsSave(benchmark::State& state) {
  ht::PrefStore store(benchDir());
  fillRecord(store);
  for (auto _ : state)
    if (!store.save()) state.SkipWithError("save failed");
}
BENCHMARK(BM_PrefsSave)->Unit(benchmark::kMicrosecond);

void BM_PrefsSave_BaselineManual(benchmark::State& state) {
  ht::PrefStore store(benchDir());
  fillRecord(store);
  const std::string bytes = store.values().dump(2) + "\n";
  const std::string dir = benchDir();
  const std::string path = dir + "/prefs.json", tmp = path + ".tmp";
  for (auto _ : state) {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dfd >= 0 && ::fsync(dfd) == 0;
    if (dfd >= 0) ::close(dfd);
    if (!ok) state.SkipWithError("manual save failed");
  }
}
BENCHMARK(BM_PrefsSave_BaselineManual)->Unit(benchmark::kMicrosecond);

// Loading against a bare syntax check of the same file: the ratio should stay
// the same from 10,000 to 80,000 keys (it grew with the key count when every
// insert searched the earlier keys).
std::string manyKeysDir(int keys) {
  const std::string dir = benchDir() + "/keys" + std::to_string(keys);
  std::filesystem::create_directories(dir);
  std::string text = "{";
  for (int k = 0; k < keys; ++k)
    text += "\"key_" + std::to_string(k) + "\": " + (k % 3 ? std::to_string(k * 7) : "\"text " + std::to_string(k) + "\"") + ",\n";
  text += "\"coins\": 1}\n";
  std::FILE* f = std::fopen((dir + "/prefs.json").c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return dir;
}

void BM_PrefsLoad(benchmark::State& state) {
  const std::string dir = manyKeysDir(static_cast<int>(state.range(0)));
  ht::PrefStore store(dir);
  for (auto _ : state) {
    store.load();
    if (store.getInt("coins") != 1) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_PrefsLoad)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_PrefsLoad_BaselineAccept(benchmark::State& state) {
  const std::string dir = manyKeysDir(static_cast<int>(state.range(0)));
  ht::FileOps& ops = ht::FileOps::real();
  std::string text;
  for (auto _ : state) {
    if (!ops.readFile(dir + "/prefs.json", text) || !nlohmann::json::accept(text)) state.SkipWithError("bad file");
  }
}
BENCHMARK(BM_PrefsLoad_BaselineAccept)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
