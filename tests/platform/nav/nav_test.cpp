// Navigation: meshes built from a level's static colliders, agents walking
// their paths with the capsule mover, avoiding each other, standing still
// without a path, and builds that fail with a clear error.
#include <algorithm>
#include <functional>

#include "platform/physics/physics_fixture.h"
#include "platform/math/math.h"
#include "platform/nav/nav.h"
#include "test_support.h"

namespace ht::physics_test {
namespace {

// Builds small levels from boxes, puts agents on them and steps the physics scene to see where
// they go. level() makes the "Level" object with its surface, and solid() hangs geometry under
// that object, so level() has to come first. The mesh is built during the first steps() call, so
// geometry and surface settings go in before it and setDestination() after it. runUntil() then
// drives the longer walks, with one callback sampling each frame and another ending the run.
class NavTest : public PhysicsTest {
 public:
  // A level object whose children are the geometry; its surface builds when the test says.
  NavMeshSurface* level(bool withFloor = true) {
    GameObject* root = object("Level", {0, 0, 0});
    if (withFloor) solid("Floor", {0, -0.5f, 0}, {20, 1, 20});
    // Added before most of the geometry, which still counts because the surface reads its children
    // and settings only once the scene steps.
    return root->AddComponent<NavMeshSurface>();
  }
  BoxCollider* solid(const std::string& name, glm::vec3 pos, glm::vec3 size) {
    GameObject* o = object(name, pos, 0, &e.find("Level")->transform());
    auto* c = o->AddComponent<BoxCollider>();
    c->setSize(size);
    return c;
  }
  enum class Mover { Capsule, Body, Bare };
  // A walker standing with its feet at p, moved by a capsule mover, or as the
  // shipped targets are built (a free body with a capsule collider), or bare.
  NavAgent* walker(const std::string& name, glm::vec3 feet, Mover how = Mover::Capsule) {
    // The capsule mover's object sits at the capsule's middle, half of 1.8 m plus 0.08 above the
    // feet. The other two kinds have their origin at the feet, so they get no lift.
    GameObject* o = object(name, feet + glm::vec3(0, how == Mover::Capsule ? 0.9f + 0.08f : 0, 0));
    if (how == Mover::Capsule) {
      auto* cc = o->AddComponent<CharacterController>();
      cc->radius = 0.4f;
      cc->height = 1.8f;
    } else if (how == Mover::Body) {
      auto* body = o->AddComponent<Rigidbody>();
      body->setMass(2);
      // With rotation locked on all three axes, contacts cannot tip the capsule over while it
      // walks.
      body->freezeRotation(true, true, true);
      auto* cap = o->AddComponent<CapsuleCollider>();
      cap->setRadius(0.4f);
      cap->setHeight(1.8f);
      // Half the height, which puts the capsule's bottom at the object's origin, where the feet
      // are.
      cap->setCenter({0, 0.9f, 0});
    }
    return o->AddComponent<NavAgent>();
  }
  // Height is left out, so a mover that rests slightly above the floor measures the same as one
  // right on it.
  static float flatDistance(glm::vec3 a, glm::vec3 b) { return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)); }
  // Runs until done() or the frames run out; false when they ran out.
  bool runUntil(int maxFrames, const std::function<bool()>& done, const std::function<void()>& each = {}) {
    for (int i = 0; i < maxFrames; ++i) {
      steps(1);
      // Sampled before done() is asked, so the frame that ends the run is part of what the
      // callback records. At least one step runs even if done() would have held at the start.
      if (each) each();
      if (done()) return true;
    }
    return false;
  }
};

struct MoverCase {
  std::string name;
  NavTest::Mover mover;
};
void PrintTo(const MoverCase& c, std::ostream* os) { *os << c.name; }

class WalkTest : public NavTest, public testing::WithParamInterface<MoverCase> {};

TEST_P(WalkTest, AnAgentWalksAroundAWallAndStopsWithinItsStoppingDistance) {
  NavMeshSurface* s = level();
  solid("Wall", {0, 1, 0}, {8, 2, 0.5f});
  // The wall covers x from -4 to 4 on the straight line between start and goal, leaving 6 m of
  // floor open at either end.
  NavAgent* a = walker("Walker", {0, 0, -5}, GetParam().mover);
  a->stoppingDistance = 0.6f;
  steps(1);
  ASSERT_TRUE(s->built());
  const glm::vec3 goal(0, 0, 5);
  ASSERT_TRUE(a->setDestination(goal));
  EXPECT_TRUE(a->hasPath());
  // Even a path that touched the wall's end at x = 4 would measure 2 * sqrt(4 * 4 + 5 * 5), about
  // 12.8 m.
  EXPECT_GT(a->remainingDistance(), 11) << "the path bends round the wall, longer than the 10 m straight line";

  float widest = 0;
  const bool arrived = runUntil(
      900,
      [&] {
        // Both halves are needed: an agent stuck at the wall also stands still, and one inside the
        // stopping distance may still be moving. A lost path reads as distance 0 too, so the
        // distance to the goal is checked on its own after the run.
        return a->velocity().x == 0 && a->velocity().z == 0 && a->remainingDistance() <= a->stoppingDistance;
      },
      [&] {
        const glm::vec3 p = a->feet();
        widest = std::max(widest, std::abs(p.x));
        // Half the wall's thickness plus the walker's 0.4 radius: a centre closer than 0.65 to the
        // wall's plane, between its ends, would mean overlap. ASSERT leaves only this callback, so
        // the run goes on after a failure.
        ASSERT_FALSE(std::abs(p.z) < 0.25f + 0.4f && std::abs(p.x) < 4) << "went through the wall at " << p.x;
      });
  ASSERT_TRUE(arrived) << "stuck at " << a->feet().x << ", " << a->feet().z;
  EXPECT_GT(widest, 4) << "walked round an end of the wall";
  EXPECT_LE(flatDistance(a->feet(), goal), a->stoppingDistance + 0.05f);
  EXPECT_GT(a->feet().z, 0) << "on the far side";
  // Taken after arrival, so the next 30 steps show drift or a restart towards the goal.
  const glm::vec3 stood = a->feet();
  steps(30);
  EXPECT_LT(flatDistance(a->feet(), stood), 1e-3f) << "stays where it stopped";
  EXPECT_NEAR(a->feet().y, 0, 0.05f) << "on the floor";
  EXPECT_EQ(errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Nav, WalkTest,
                         testing::Values(MoverCase{"CapsuleMover", NavTest::Mover::Capsule},
                                         MoverCase{"FreeBody", NavTest::Mover::Body},
                                         MoverCase{"BareTransform", NavTest::Mover::Bare}),
                         test::CaseName());

TEST_F(NavTest, TwoAgentsWalkingHeadOnPassEachOther) {
  // Both agents walk the same line in opposite directions, so without avoidance they would meet in
  // the middle.
  level();
  NavAgent* a = walker("A", {-5, 0, 0});
  NavAgent* b = walker("B", {5, 0, 0});
  steps(1);
  ASSERT_TRUE(a->setDestination({5, 0, 0}));
  ASSERT_TRUE(b->setDestination({-5, 0, 0}));
  float closest = 1e9f;
  const bool passed = runUntil(
      900,
      [&] {
        return a->remainingDistance() <= a->stoppingDistance && b->remainingDistance() <= b->stoppingDistance;
      },
      [&] { closest = std::min(closest, flatDistance(a->feet(), b->feet())); });
  EXPECT_TRUE(passed) << "A at " << a->feet().x << ", B at " << b->feet().x;
  // The run also ends if both lose their paths, since the remaining distance is then 0. These two
  // lines show that each really crossed to the other's side.
  EXPECT_GT(a->feet().x, 4);
  EXPECT_LT(b->feet().x, -4);
  // A fifth of the summed radii is allowed as squeeze. The radii are the agents' own, not the 0.4
  // of their capsules.
  EXPECT_GE(closest, 0.8f * (a->radius + b->radius)) << "they kept apart";
}

struct NoPathCase {
  std::string name;
  glm::vec3 target;
  bool walkingFirst;  // already on its way somewhere else when the order comes
};
void PrintTo(const NoPathCase& c, std::ostream* os) { *os << c.name; }

class NoPathTest : public NavTest, public testing::WithParamInterface<NoPathCase> {};

TEST_P(NoPathTest, TheAgentStandsStill) {
  // The floor reaches from -10 to 10 on x and z. The block fills 3.5 to 8.5 on both with its top
  // at y = 3, so the target (6, 3, 6) is the middle of that top.
  level();
  // A block too tall to climb: its top is mesh, but no path leads there.
  solid("Block", {6, 1.5f, 6}, {5, 3, 5});
  NavAgent* a = walker("Walker", {-5, 0, -5});
  steps(1);
  if (GetParam().walkingFirst) {
    ASSERT_TRUE(a->setDestination({5, 0, -5}));
    // Long enough to gain speed, yet well short of finishing the 10 m walk.
    steps(40);
    ASSERT_GT(glm::length(a->velocity()), 0.5f) << "under way";
  }
  // A refused order also drops the path the agent was on. If the old path stayed, the walker in
  // the last case would carry on to its first goal.
  EXPECT_FALSE(a->setDestination(GetParam().target));
  EXPECT_FALSE(a->hasPath());
  EXPECT_EQ(a->remainingDistance(), 0);
  // One step lets an agent that was under way come to a stop before its place is noted.
  steps(1);
  const glm::vec3 stood = a->feet();
  steps(60);
  EXPECT_LT(flatDistance(a->feet(), stood), 1e-3f);
  EXPECT_EQ(a->velocity().x, 0);
  EXPECT_EQ(a->velocity().z, 0);
  EXPECT_EQ(errors(), 0) << "an unreachable point is no error";
}

INSTANTIATE_TEST_SUITE_P(Nav, NoPathTest,
                         testing::Values(NoPathCase{"OnTopOfABlockTooTallToClimb", {6, 3, 6}, false},
                                         NoPathCase{"FarOffTheMesh", {60, 0, 60}, false},
                                         NoPathCase{"HighInTheAir", {-2, 5, -2}, false},
                                         NoPathCase{"WhileWalkingElsewhere", {6, 3, 6}, true}),
                         test::CaseName());

TEST_F(NavTest, AnAgentWithoutASurfaceStandsStill) {
  NavAgent* a = walker("Walker", {0, 0, 0});
  // Made with box(), because solid() would look for a Level object and this scene has none.
  box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  steps(2);
  const glm::vec3 stood = a->feet();
  EXPECT_FALSE(a->setDestination({3, 0, 3}));
  steps(30);
  EXPECT_LT(flatDistance(a->feet(), stood), 1e-3f);
}

struct BuildFailure {
  std::string name;
  std::function<void(NavTest&, NavMeshSurface&)> setup;
  std::string says;  // part of the error line
};
void PrintTo(const BuildFailure& c, std::ostream* os) { *os << c.name; }

class BuildFailureTest : public NavTest, public testing::WithParamInterface<BuildFailure> {};

TEST_P(BuildFailureTest, IsOneClearErrorLineAndAgentsStandStill) {
  // No floor here: each case lays its own ground, or none at all.
  NavMeshSurface* s = level(false);
  // Runs before the first step, so the build sees the case's geometry and settings.
  GetParam().setup(*this, *s);
  NavAgent* a = walker("Walker", {0, 0, 0});
  steps(1);
  EXPECT_FALSE(s->built());
  ASSERT_EQ(errors(), 1);
  // rfind with position 0 can match only at the very start, so this tests the prefix.
  EXPECT_EQ(lastError().rfind("error: nav mesh of Level: ", 0), 0u) << lastError();
  EXPECT_NE(lastError().find(GetParam().says), std::string::npos) << lastError();
  const glm::vec3 stood = a->feet();
  EXPECT_FALSE(a->setDestination({3, 0, 3}));
  steps(20);
  EXPECT_LT(flatDistance(a->feet(), stood), 1e-3f);
  EXPECT_EQ(errors(), 1) << "said once, not every frame";
}

INSTANTIATE_TEST_SUITE_P(
    Nav, BuildFailureTest,
    testing::Values(
        BuildFailure{"NoColliders", [](NavTest&, NavMeshSurface&) {}, "no static colliders"},
        BuildFailure{"OnlyMovingBodies",
                     [](NavTest& t, NavMeshSurface&) {
                       // A kinematic body still counts as a moving one, so the floor it carries is
                       // no ground.
                       t.solid("Floor", {0, -0.5f, 0}, {20, 1, 20})->gameObject().AddComponent<Rigidbody>()->setKinematic(true);
                     },
                     "no static colliders"},
        BuildFailure{"ZeroAgentRadius",
                     [](NavTest& t, NavMeshSurface& s) {
                       t.solid("Floor", {0, -0.5f, 0}, {20, 1, 20});
                       s.agentRadius = 0;
                     },
                     "agentRadius must be above 0"},
        BuildFailure{"NegativeCellSize",
                     [](NavTest& t, NavMeshSurface& s) {
                       t.solid("Floor", {0, -0.5f, 0}, {20, 1, 20});
                       // -0.2 is also under the 0.001 minimum that TinyCellSize meets; the
                       // expected text pins which of the two messages appears.
                       s.cellSize = -0.2f;
                     },
                     "cellSize must be above 0"},
        BuildFailure{"UprightSlope",
                     [](NavTest& t, NavMeshSurface& s) {
                       t.solid("Floor", {0, -0.5f, 0}, {20, 1, 20});
                       s.agentSlope = 90;
                     },
                     "agentSlope"},
        BuildFailure{"GroundTooSteep",
                     [](NavTest& t, NavMeshSurface&) {
                       // Here a static collider does exist, so the build has to fail later, on the
                       // slope of the ground.
                       t.solid("Slope", {0, 0, 15}, {10, 1, 10})->transform().setRotation(math::euler(60, 0, 0));
                     },
                     "no walkable ground"},
        // Values a float holds but a grid does not: each a clear line, no overflow.
        BuildFailure{"TinyCellSize",
                     [](NavTest& t, NavMeshSurface& s) {
                       t.solid("Floor", {0, -0.5f, 0}, {20, 1, 20});
                       // A 20 m floor would need 2e31 cells a side, far beyond what an int can
                       // hold.
                       s.cellSize = 1e-30f;
                     },
                     "cellSize must be at least 0.001, not 1e-30"},
        BuildFailure{"TinyCellHeight",
                     [](NavTest& t, NavMeshSurface& s) {
                       t.solid("Floor", {0, -0.5f, 0}, {20, 1, 20});
                       s.cellHeight = 1e-30f;
                     },
                     "cellHeight must be at least 0.001, not 1e-30"},
        BuildFailure{"HugeAgentHeight",
                     [](NavTest& t, NavMeshSurface& s) {
                       t.solid("Floor", {0, -0.5f, 0}, {20, 1, 20});
                       // The expected text ends before the limit, so the test does not fix its
                       // value.
                       s.agentHeight = 1e30f;
                     },
                     "agentHeight 1e+30 is more than the"},
        BuildFailure{"GroundOfFiveMillionKilometres",
                     [](NavTest& t, NavMeshSurface&) { t.solid("Floor", {0, -0.5f, 0}, {5e9f, 1, 5e9f}); },
                     "the ground spans 5000000000 x 5000000000 m, a grid of 10000000000 x 10000000000 cells"},
        BuildFailure{"GridTooFine",
                     [](NavTest& t, NavMeshSurface& s) {
                       t.solid("Floor", {0, -0.5f, 0}, {20, 1, 20});
                       // Above the 0.001 minimum, so the cell size itself is accepted. The failure
                       // comes from the grid: 20 / 0.003 is about 6,667 cells a side, some 44
                       // million in all.
                       s.cellSize = 0.003f;
                     },
                     "raise cellSize"}),
    test::CaseName());

TEST_F(NavTest, OnlyStandingCollidersOfItsOwnTreeShapeTheMesh) {
  NavMeshSurface* s = level();
  // A crate on a body and a trigger stand where a solid wall would cut the floor in two.
  solid("Crate", {0, 1, 0}, {20, 2, 0.5f})->gameObject().AddComponent<Rigidbody>()->setUseGravity(false);
  solid("Zone", {0, 1, 2}, {20, 2, 0.5f})->setTrigger(true);
  // Outside the level's tree: another level's wall.
  box("Elsewhere", {0, 1, -2}, {20, 2, 0.5f});
  steps(1);
  ASSERT_TRUE(s->built());
  std::vector<glm::vec3> path;
  // Crate, zone and the other level's wall each span the floor's full 20 m width between start and
  // goal, so counting any one of them would block or bend this path.
  ASSERT_TRUE(s->mesh()->findPath({0, 0, -5}, {0, 0, 5}, path));
  EXPECT_NEAR(pathLength(path), 10, 0.2f) << "straight across";
}

// Water is no ground: a pool's floor under a water trigger is left out when
// its layer is one the surface avoids, so a walk goes round the pool.
class WaterTest : public NavTest, public testing::WithParamInterface<bool> {};

TEST_P(WaterTest, TriggersOnAnUnwalkableLayerHoldNoGround) {
  const bool avoided = GetParam();
  NavMeshSurface* s = level();
  // A bit mask of layers: bit 4 matches the water's layer 4 below, and 0 avoids none.
  s->unwalkableLayers = avoided ? 1 << 4 : 0;
  BoxCollider* water = solid("Water", {0, 1, 0}, {4, 2, 6});
  water->setTrigger(true);
  water->gameObject().layer = 4;
  steps(1);
  ASSERT_TRUE(s->built());
  glm::vec3 on;
  ASSERT_TRUE(s->mesh()->nearest({0, 0, 0}, on));
  // The pool reaches 2 m from the middle on x and 3 m on z, so with the water avoided the nearest
  // ground is about 2 m off or more. Comparing with the flag covers both cases in one line.
  EXPECT_EQ(flatDistance(on, {0, 0, 0}) > 1.9f, avoided) << "the nearest ground to the pool's middle";
  std::vector<glm::vec3> path;
  ASSERT_TRUE(s->mesh()->findPath({0, 0, -6}, {0, 0, 6}, path));
  // Straight across is 12 m. Round the corners at x = 2, z = -3 and 3 it is 2 * sqrt(4 + 9) + 6,
  // about 13.2 m, so 12.5 tells the two apart.
  EXPECT_EQ(pathLength(path) > 12.5f, avoided) << "straight across or round the water";
}

INSTANTIATE_TEST_SUITE_P(Nav, WaterTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Avoided" : "Walkable"; });

}  // namespace
}  // namespace ht::physics_test
