// The hero's frame without drawing, against the 16.7 ms of a frame at 60 fps:
// a walking hero (controller, animation controller, camera) on a level floor.
#include <benchmark/benchmark.h>

#include "app/game_types.h"
#include "hero/HeroCtrl.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/touch/touch.h"

#ifndef HT_CONTENT_DIR
#define HT_CONTENT_DIR "content"
#endif

namespace {

using namespace ht;

// An engine with physics, the animation pass, the game's content and a touch layer.
struct Stage {
  Stage() {
    registerGameTypes();
    PrefStore::setCurrent(&prefs);
    Log::get().setSink(nullptr);
    installAnimationPass(e);
    e.setContentDir(HT_CONTENT_DIR);
    TouchControls::setCurrent(&touch);
    e.hooks.sampleInput = [this] { touch.beginFrame(); };
  }
  ~Stage() {
    Log::get().setSink(stdout);
    TouchControls::setCurrent(nullptr);
    PrefStore::setCurrent(nullptr);
  }
  PrefStore prefs{"/tmp/ht-bench-prefs"};
  Engine e;
  PhysicsWorld world{e};
  TouchControls touch;
};

void BM_HeroFrame(benchmark::State& state) {
  Stage stage;
  Engine& e = stage.e;
  TouchControls& touch = stage.touch;
  GameObject* floor = e.createObject("Floor");
  floor->AddComponent<BoxCollider>()->setSize({400, 1, 400});
  floor->transform().setPosition({0, -0.5f, 0});
  GameObject* cam = e.createObject("MainCamera");
  cam->tag = "MainCamera";
  cam->AddComponent<Camera>();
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
  Stage stage;
  Engine& e = stage.e;
  TouchControls& touch = stage.touch;
  GameObject* floor = e.createObject("Floor");
  floor->AddComponent<BoxCollider>()->setSize({1000, 1, 1000});
  floor->transform().setPosition({0, -0.5f, 0});
  GameObject* cam = e.createObject("MainCamera");
  cam->tag = "MainCamera";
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
