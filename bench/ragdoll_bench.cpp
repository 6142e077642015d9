// The limp hero's frame (its joined bones in the physics step) against the
// same hero animated, in the same run; and twenty death ragdolls tumbling at
// once against the 16.7 ms of a frame at 60 fps. Frames are one fixed step
// (0.02 s) long, so every measured frame holds exactly one physics step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "game_stage.h"
#include "hero/HeroCtrl.h"
#include "ratio_report.h"

namespace {

using namespace ht;

constexpr double kFrame = 0.02;

struct Stage : bench::GameStage {
  Stage() { floorAndCamera(); }
  HeroCtrl& hero() {
    GameObject* o = e.spawn(*e.templ("Hero1"), {0, 0, 0}, glm::quat(1, 0, 0, 0));
    for (int i = 0; i < 30; ++i) e.frame(kFrame);
    return *o->GetComponent<HeroCtrl>();
  }
};

// Standing, animated: its bones are kinematic triggers riding along.
void BM_AnimatedHeroFrame(benchmark::State& state) {
  Stage stage;
  stage.hero();
  for (auto _ : state) stage.e.frame(kFrame);
}
BENCHMARK(BM_AnimatedHeroFrame)->Unit(benchmark::kMicrosecond);

// Limp and tumbling: it stands up and lets go again every two seconds, so the
// body is mostly falling and settling rather than asleep.
void BM_LimpHeroFrame(benchmark::State& state) {
  Stage stage;
  HeroCtrl& h = stage.hero();
  h.endRagForce = -1;  // never at rest: only the requests below stand it up
  int n = 0;
  for (auto _ : state) {
    if (n % 100 == 0) h.startRagdoll = true;
    if (n % 100 == 99) h.endRagdoll = true;
    ++n;
    stage.e.frame(kFrame);
  }
}
BENCHMARK(BM_LimpHeroFrame)->Unit(benchmark::kMicrosecond);

// Twenty death ragdolls dropped side by side, lifted again every three seconds.
void BM_TwentyRagdollsFrame(benchmark::State& state) {
  Stage stage;
  std::vector<GameObject*> dolls;
  auto place = [](GameObject* d, int i) {
    d->transform().setPosition({(i % 5) * 3.0f, 1.5f, (i / 5) * 3.0f});
    d->transform().setRotation(glm::angleAxis(0.3f * static_cast<float>(i), glm::vec3(0, 0, 1)));
  };
  for (int i = 0; i < 20; ++i) {
    dolls.push_back(stage.e.spawn(*stage.e.templ("RagdollCharacter1"), {0, 0, 0}, glm::quat(1, 0, 0, 0)));
    place(dolls.back(), i);
  }
  int n = 0;
  for (auto _ : state) {
    if (++n % 150 == 0)
      for (int i = 0; i < 20; ++i) place(dolls[static_cast<std::size_t>(i)], i);
    stage.e.frame(kFrame);
  }
}
BENCHMARK(BM_TwentyRagdollsFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runRatios(
      argc, argv, {{"limp hero frame / animated hero frame", "BM_LimpHeroFrame", "BM_AnimatedHeroFrame", 3.0}},
      [](const bench::RatioReporter& r) {
        if (auto it = r.ns.find("BM_TwentyRagdollsFrame"); it != r.ns.end())
          std::printf("20 ragdolls: %.3f ms of a 16.7 ms frame, %.1f %% (goal <= 25 %%)\n", it->second,
                      100 * it->second / 16.7);
      });
}
