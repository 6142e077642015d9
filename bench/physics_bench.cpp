// Queries through our layer against raw Bullet on the same world of 10,000
// static boxes: a ray across the field, a short ground probe, and an overlap
// sphere inside the field.
// The run ends with the ratios ours / raw; the goal is at most 1.3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_impl.h"

namespace {

using namespace ht;

// A 100 x 100 field of unit boxes two apart, and the casts that cross it.
struct Field {
  Engine engine;
  PhysicsWorld world{engine};
  std::vector<std::pair<glm::vec3, glm::vec3>> rays;  // origin, direction
  std::vector<glm::vec3> centres;
  Field() {
    for (int i = 0; i < 100; ++i)
      for (int j = 0; j < 100; ++j) {
        GameObject* o = engine.createObject("Box");
        o->transform().setPosition({2.0f * i, 0, 2.0f * j});
        o->AddComponent<BoxCollider>();
      }
    for (int k = 0; k < 64; ++k) {
      // From outside one corner, across the field at a slant, low enough to hit.
      const float a = 0.1f + 0.02f * static_cast<float>(k % 32);
      rays.push_back({{-5.0f, k < 32 ? 0.2f : -0.2f, -5.0f + 0.7f * static_cast<float>(k)},
                      glm::normalize(glm::vec3(1, 0, a))});
      centres.push_back({7.3f + 3.1f * static_cast<float>(k % 60), 0.3f, 11.1f + 2.3f * static_cast<float>(k)});
    }
    // A few steps, as in a running game: Bullet settles still boxes into its static tree.
    engine.frame(0.1);
  }
  btCollisionWorld& bullet() { return world.impl().world; }
};

Field& field() {
  static Field f;
  return f;
}

constexpr float kLength = 400;

void BM_Raycast(benchmark::State& state) {
  Field& f = field();
  std::size_t k = 0, hits = 0;
  for (auto _ : state) {
    const auto& [o, d] = f.rays[k++ % f.rays.size()];
    RaycastHit hit;
    hits += Physics::Raycast(o, d, hit, kLength);
    benchmark::DoNotOptimize(hit);
  }
  if (hits != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a ray missed the field");
}
BENCHMARK(BM_Raycast);

void BM_Raycast_BaselineRawBullet(benchmark::State& state) {
  Field& f = field();
  std::size_t k = 0, hits = 0;
  for (auto _ : state) {
    const auto& [o, d] = f.rays[k++ % f.rays.size()];
    const btVector3 from = phys::toBt(o), to = phys::toBt(o + d * kLength);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    f.bullet().rayTest(from, to, cb);
    hits += cb.hasHit();
    benchmark::DoNotOptimize(cb.m_hitPointWorld);
  }
  if (hits != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a ray missed the field");
}
BENCHMARK(BM_Raycast_BaselineRawBullet);

// A ground probe like the hero's: short, straight down onto a box top.
void BM_RaycastShort(benchmark::State& state) {
  Field& f = field();
  std::size_t k = 0, hits = 0;
  for (auto _ : state) {
    const glm::vec3 c = f.centres[k++ % f.centres.size()];
    const glm::vec3 o(std::round(c.x / 2) * 2, 1.5f, std::round(c.z / 2) * 2);
    RaycastHit hit;
    hits += Physics::Raycast(o, {0, -1, 0}, hit, 1.5f);
    benchmark::DoNotOptimize(hit);
  }
  if (hits != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a probe missed");
}
BENCHMARK(BM_RaycastShort);

void BM_RaycastShort_BaselineRawBullet(benchmark::State& state) {
  Field& f = field();
  std::size_t k = 0, hits = 0;
  for (auto _ : state) {
    const glm::vec3 c = f.centres[k++ % f.centres.size()];
    const glm::vec3 o(std::round(c.x / 2) * 2, 1.5f, std::round(c.z / 2) * 2);
    const btVector3 from = phys::toBt(o), to = phys::toBt(o - glm::vec3(0, 1.5f, 0));
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    f.bullet().rayTest(from, to, cb);
    hits += cb.hasHit();
    benchmark::DoNotOptimize(cb.m_hitPointWorld);
  }
  if (hits != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a probe missed");
}
BENCHMARK(BM_RaycastShort_BaselineRawBullet);

constexpr float kRadius = 3;

void BM_OverlapSphere(benchmark::State& state) {
  Field& f = field();
  std::size_t k = 0;
  for (auto _ : state) {
    std::vector<Collider*> found = Physics::OverlapSphere(f.centres[k++ % f.centres.size()], kRadius);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_OverlapSphere);

struct Collect : btCollisionWorld::ContactResultCallback {
  std::vector<const btCollisionObject*> found;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() <= 0) found.push_back(w1->getCollisionObject());
    return 0;
  }
};

void BM_OverlapSphere_BaselineRawBullet(benchmark::State& state) {
  Field& f = field();
  btSphereShape shape(kRadius);
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  std::size_t k = 0;
  for (auto _ : state) {
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), phys::toBt(f.centres[k++ % f.centres.size()])));
    Collect cb;
    f.bullet().contactTest(&probe, cb);
    benchmark::DoNotOptimize(cb.found.data());
  }
}
BENCHMARK(BM_OverlapSphere_BaselineRawBullet);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The ratios, measured in the same run on the same world; with
  // --benchmark_repetitions the fastest repetition of each counts.
  struct Ratio : benchmark::ConsoleReporter {
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs) {
        if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
        auto [it, fresh] = ns.emplace(r.run_name.function_name, r.GetAdjustedRealTime());
        if (!fresh) it->second = std::min(it->second, r.GetAdjustedRealTime());
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto show = [&](const char* what, const char* ours, const char* raw) {
    if (reporter.ns.count(ours) && reporter.ns.count(raw) && reporter.ns[raw] > 0)
      std::printf("ratio %s: %.3f (goal <= 1.3)\n", what, reporter.ns[ours] / reporter.ns[raw]);
  };
  show("Raycast / raw rayTest", "BM_Raycast", "BM_Raycast_BaselineRawBullet");
  show("short Raycast / raw rayTest", "BM_RaycastShort", "BM_RaycastShort_BaselineRawBullet");
  show("OverlapSphere / raw contactTest", "BM_OverlapSphere", "BM_OverlapSphere_BaselineRawBullet");
  benchmark::Shutdown();
  return 0;
}
