// The hero's frame without drawing, against the 16.7 ms of a frame at 60 fps:
// a walking hero (controller, animation controller, camera) on a level floor.
#include <benchmark/benchmark.h>

#include "game_stage.h"
#include "hero/HeroCtrl.h"

namespace {

using namespace ht;

void BM_HeroFrame(benchmark::State& state) {
  bench::GameStage stage;
  Engine& e = stage.e;
  TouchControls& touch = stage.touch;
  stage.floorAndCamera()->AddComponent<Camera>();
  GameObject* hero = e.spawn(*e.templ("Hero1"), {0, 0, 0}, glm::quat(1, 0, 0, 0));
  touch.setAxis("Vertical", 1);
  touch.setAxis("Mouse X", 0.2f);
  for (int i = 0; i < 30; ++i) e.frame(1.0 / 60);
  for (auto _ : state) {
    e.frame(1.0 / 60);
    // Keep the walk on the floor for as long as the benchmark runs.
    if (glm::length(hero->transform().position()) > 150) hero->GetComponent<Rigidbody>()->setPosition({0, 0, 0});
  }
  state.counters["frame_budget_used"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeroFrame)->Unit(benchmark::kMicrosecond);

// A hundred heroes walking side by side, cameras off.
void BM_HundredHeroesFrame(benchmark::State& state) {
  bench::GameStage stage;
  Engine& e = stage.e;
  TouchControls& touch = stage.touch;
  stage.floorAndCamera(1000);
  std::vector<GameObject*> heroes;
  for (int i = 0; i < 100; ++i)
    heroes.push_back(e.spawn(*e.templ("Hero1"), {(i % 10) * 4.0f, 0, (i / 10) * 4.0f}, glm::quat(1, 0, 0, 0)));
  touch.setAxis("Vertical", 1);
  for (int i = 0; i < 30; ++i) e.frame(1.0 / 60);
  int n = 0;
  for (auto _ : state) {
    e.frame(1.0 / 60);
    if (++n % 600 == 0)
      for (int i = 0; i < 100; ++i)
        heroes[static_cast<std::size_t>(i)]->GetComponent<Rigidbody>()->setPosition({(i % 10) * 4.0f, 0, (i / 10) * 4.0f});
  }
}
BENCHMARK(BM_HundredHeroesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
