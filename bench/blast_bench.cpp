// One blast among 1,000 bodies in range: the blast itself and the frame after it,
// against the 16.7 ms of a frame at 60 frames per second.
#include <benchmark/benchmark.h>

#include "app/game_types.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/frame.h"
#include "world/blasts.h"

namespace {

using namespace ht;

void BM_BlastAmong1000Bodies(benchmark::State& state) {
  registerGameTypes();
  Engine e;
  wireFrame(e);
  PhysicsWorld world(e);
  std::vector<Rigidbody*> bodies;
  auto place = [](int i) { return glm::vec3((i % 10) * 1.5f - 7, (i / 10 % 10) * 1.5f - 7, (i / 100) * 1.5f - 7); };
  for (int i = 0; i < 1000; ++i) {
    GameObject* o = e.createObject("Crate");
    o->transform().setPosition(place(i));
    auto* body = o->AddComponent<Rigidbody>();
    body->setUseGravity(false);
    o->AddComponent<SphereCollider>();
    bodies.push_back(body);
  }
  auto* blast = e.createObject("Blast")->AddComponent<rgObjectsS>();
  blast->radius = 20;
  e.frame(1.0 / 60);
  int inRange = 0;
  for (auto _ : state) {
    state.PauseTiming();  // every blast meets the same 1,000 bodies at rest
    for (int i = 0; i < 1000; ++i) {
      bodies[static_cast<std::size_t>(i)]->setPosition(place(i));
      bodies[static_cast<std::size_t>(i)]->setVelocity(glm::vec3(0));
    }
    inRange = static_cast<int>(Physics::OverlapSphere({0, 0, 0}, blast->radius).size());
    state.ResumeTiming();
    blast->JumpForce();
    e.frame(1.0 / 60);  // the physics step that carries the pushes
  }
  state.counters["bodies_in_range"] = inRange;
  state.counters["frame_budget_used"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlastAmong1000Bodies)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
