// The frame loop against plain loops doing the same work.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/engine.h"

namespace {

using namespace ht;

class Empty : public Component {
 public:
  void Update() override {}
};

constexpr int kComponents = 10000;

void BM_Frame10kComponents(benchmark::State& state) {
  Engine e;
  for (int i = 0; i < kComponents; ++i) e.createObject("o")->AddComponent<Empty>();
  e.frame(1.0 / 60);  // starts them
  for (auto _ : state) e.frame(1.0 / 60);
}
BENCHMARK(BM_Frame10kComponents);

// The baseline: a bare loop of virtual Update calls over the same components.
void BM_Frame10kComponents_BaselineVirtualLoop(benchmark::State& state) {
  Engine e;
  std::vector<Component*> list;
  for (int i = 0; i < kComponents; ++i) list.push_back(e.createObject("o")->AddComponent<Empty>());
  e.frame(1.0 / 60);
  // Through an opaque member pointer, so the compiler cannot guess the target
  // and inline it: a real virtual call each time, as in the engine.
  void (Component::*update)() = &Component::Update;
  benchmark::DoNotOptimize(update);
  for (auto _ : state) {
    for (Component* c : list) (c->*update)();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Frame10kComponents_BaselineVirtualLoop);

class Sleeper : public Component {
 public:
  Routine sleep() { co_await WaitSeconds{1e6}; }
};

void BM_Frame100kWaitingRoutines(benchmark::State& state) {
  Engine e;
  Sleeper* s = e.createObject("s")->AddComponent<Sleeper>();
  for (int i = 0; i < 100000; ++i) s->StartCoroutine(s->sleep());
  e.frame(1.0 / 60);
  for (auto _ : state) e.frame(1.0 / 60);
  state.counters["waiting"] = static_cast<double>(e.scheduler.waitingCount());
}
BENCHMARK(BM_Frame100kWaitingRoutines);

void BM_Frame100kWaitingRoutines_BaselineEmptyFrame(benchmark::State& state) {
  Engine e;
  e.createObject("s")->AddComponent<Sleeper>();
  e.frame(1.0 / 60);
  for (auto _ : state) e.frame(1.0 / 60);
}
BENCHMARK(BM_Frame100kWaitingRoutines_BaselineEmptyFrame);

}  // namespace

BENCHMARK_MAIN();
