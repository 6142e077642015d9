// Our layer against raw Bullet doing the same work in the same run:
// - queries on the same world of 10,000 static boxes: a ray across the field,
//   a short ground probe, and an overlap sphere inside the field (goal <= 1.3);
// - 1,000 boxes dropped onto a floor for 600 fixed steps, with the same shapes,
//   step and sleep thresholds (goal <= 1.1). Both report how many boxes are
//   asleep at the end, which should agree within a few percent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_impl.h"
#include "platform/frame.h"
#include "ratio_report.h"

namespace {

using namespace ht;

// A 100 x 100 field of unit boxes two apart, and the casts that cross it.
struct Field {
  Engine engine;
  PhysicsWorld world{engine};
  std::vector<std::pair<glm::vec3, glm::vec3>> rays;  // origin, direction
  std::vector<glm::vec3> centres;
  Field() {
    wireFrame(engine);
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

// ---- the box drop ----

constexpr int kBoxes = 1000;
constexpr int kDropSteps = 600;
constexpr float kDropStep = 0.02f;

// 25 x 20 columns of two boxes, dropped from a little height, each turned a
// little so that some land crooked, tip over and come to rest against their
// neighbours.
struct Drop {
  glm::vec3 pos;
  glm::quat rot;
};
std::vector<Drop> dropLayout() {
  std::vector<Drop> out;
  for (int i = 0; i < kBoxes; ++i) {
    const int x = i % 25, z = (i / 25) % 20, y = i / 500;
    const float yaw = glm::radians(static_cast<float>((i * 37) % 90));
    const float tilt = glm::radians(static_cast<float>((i * 13) % 11));
    out.push_back({{1.8f * static_cast<float>(x), 1.5f + 1.6f * static_cast<float>(y), 1.8f * static_cast<float>(z)},
                   glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(tilt, glm::vec3(1, 0, 0))});
  }
  return out;
}
constexpr glm::vec3 kFloorSize{200, 1, 200};

void BM_BoxDrop(benchmark::State& state) {
  const std::vector<Drop> layout = dropLayout();
  int asleep = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    wireFrame(*engine);
    auto world = std::make_unique<PhysicsWorld>(*engine);
    GameObject* floor = engine->createObject("Floor");
    floor->transform().setPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->setSize(kFloorSize);
    std::vector<Rigidbody*> boxes;
    for (const Drop& d : layout) {
      GameObject* o = engine->createObject("Box");
      o->transform().setPosition(d.pos);
      o->transform().setRotation(d.rot);
      auto* rb = o->AddComponent<Rigidbody>();
      rb->angularDrag = 0;  // Bullet's own bodies have no damping either
      o->AddComponent<BoxCollider>();
      boxes.push_back(rb);
    }
    state.ResumeTiming();
    for (int i = 0; i < kDropSteps; ++i) {
      world->step(kDropStep);
      world->deliverEvents();
    }
    state.PauseTiming();
    asleep = static_cast<int>(std::count_if(boxes.begin(), boxes.end(), [](Rigidbody* b) { return b->sleeping(); }));
    world.reset();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["asleep"] = asleep;
}
BENCHMARK(BM_BoxDrop)->Unit(benchmark::kMillisecond);

void BM_BoxDrop_BaselineRawBullet(benchmark::State& state) {
  const std::vector<Drop> layout = dropLayout();
  // The sleep thresholds our bodies get by default.
  const phys::WorldRules ours;
  const float linearSleep = ours.sleepLinear, angularSleep = ours.sleepAngular;
  int asleep = 0;
  for (auto _ : state) {
    state.PauseTiming();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));
    // The same contact rule as ours (the average of the two frictions), not Bullet's product.
    phys::installSurfaceRules();
    // As our world does: sleeping and static things keep their boxes.
    world.setForceUpdateAllAabbs(false);
    btBoxShape floorShape(phys::toBt(0.5f * kFloorSize));
    btCollisionObject floor;
    floor.setCollisionShape(&floorShape);
    floor.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    // As ours: a static thing sleeps, so Bullet skips its pairs with sleeping boxes.
    floor.forceActivationState(ISLAND_SLEEPING);
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    world.addCollisionObject(&floor);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    boxShape.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (const Drop& d : layout) {
      motions.push_back(std::make_unique<btDefaultMotionState>(phys::toBt(d.pos, d.rot)));
      btRigidBody::btRigidBodyConstructionInfo info(1, motions.back().get(), &boxShape, inertia);
      info.m_linearSleepingThreshold = linearSleep;
      info.m_angularSleepingThreshold = angularSleep;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get());
    }
    state.ResumeTiming();
    for (int i = 0; i < kDropSteps; ++i) world.stepSimulation(kDropStep, 0, kDropStep);
    state.PauseTiming();
    asleep = static_cast<int>(std::count_if(bodies.begin(), bodies.end(), [](auto& b) { return !b->isActive(); }));
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeCollisionObject(&floor);
    state.ResumeTiming();
  }
  state.counters["asleep"] = asleep;
}
BENCHMARK(BM_BoxDrop_BaselineRawBullet)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runRatios(
      argc, argv,
      {{"Raycast / raw rayTest", "BM_Raycast", "BM_Raycast_BaselineRawBullet", 1.3},
       {"short Raycast / raw rayTest", "BM_RaycastShort", "BM_RaycastShort_BaselineRawBullet", 1.3},
       {"OverlapSphere / raw contactTest", "BM_OverlapSphere", "BM_OverlapSphere_BaselineRawBullet", 1.3},
       {"box drop / raw Bullet", "BM_BoxDrop", "BM_BoxDrop_BaselineRawBullet", 1.1}});
}
