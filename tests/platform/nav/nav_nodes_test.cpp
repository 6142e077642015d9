// What enemy trees ask of navigation and sight: seeing the player through a
// view cone and a line cast on a layer mask, and a tree of the nav nodes that
// patrols, spots the player, walks up to it and turns to face it.
#include <algorithm>

#include "platform/physics/physics_fixture.h"
#include "platform/bt/tree.h"
#include "platform/math/math.h"
#include "platform/nav/nav.h"
#include "platform/nav/nav_nodes.h"
#include "test_support.h"

namespace ht::physics_test {
namespace {

constexpr int kWallLayer = 8;

class NavNodesTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    registerNavTypes();  // the nodes join the trees' registry with the components
  }
};

struct SightCase {
  std::string name;
  glm::vec3 player;   // the looker stands at the origin facing +Z
  int mask;
  bool wallBetween;   // a wall on kWallLayer at z = 4
  bool sees;
};
void PrintTo(const SightCase& c, std::ostream* os) { *os << c.name; }

class SightTest : public NavNodesTest, public testing::WithParamInterface<SightCase> {};

TEST_P(SightTest, SeesThePlayerOnlyInRangeInsideTheConeAndUnblocked) {
  const SightCase& c = GetParam();
  GameObject* looker = object("Enemy", {0, 0, 0});
  looker->AddComponent<CapsuleCollider>()->setCenter({0, 1, 0});  // its own body never blocks
  GameObject* player = object("Player", c.player);
  player->AddComponent<CapsuleCollider>()->setCenter({0, 1, 0});
  if (c.wallBetween) box("Wall", {0, 1.5f, 4}, {6, 3, 0.5f}, kWallLayer);
  steps(1);
  // Range 10, a cone 90 degrees wide, eyes at 1.6 looking at the player's middle.
  EXPECT_EQ(seesTarget(*looker, *player, 10, 90, c.mask, 1.6f, 1), c.sees);
}

INSTANTIATE_TEST_SUITE_P(
    Nav, SightTest,
    testing::Values(SightCase{"StraightAhead", {0, 0, 6}, -1, false, true},
                    SightCase{"BeyondTheRange", {0, 0, 11}, -1, false, false},
                    SightCase{"BehindTheLooker", {0, 0, -3}, -1, false, false},
                    SightCase{"JustInsideTheCone", {4, 0, 5}, -1, false, true},     // 38.7 degrees off
                    SightCase{"JustOutsideTheCone", {5, 0, 4}, -1, false, false},  // 51.3 degrees off
                    SightCase{"BehindAWallOnTheMask", {0, 0, 6}, 1 << kWallLayer, true, false},
                    SightCase{"BehindAWallOffTheMask", {0, 0, 6}, 1 << 0, true, true}),
    test::CaseName());

TEST_F(NavNodesTest, FacingTurnsAtTheAngularSpeedAndSaysWhenItFaces) {
  GameObject* o = object("Enemy", {0, 0, 0});
  const glm::vec3 east(10, 0, 0);
  EXPECT_FALSE(faceTowards(o->transform(), east, 90, 0.5f, 5)) << "45 of 90 degrees";
  EXPECT_NEAR(math::angle(o->transform().forward(), math::kForward), 45, 0.1f);
  EXPECT_TRUE(faceTowards(o->transform(), east, 90, 0.5f, 5));
  EXPECT_NEAR(o->transform().forward().x, 1, 1e-3f);
  EXPECT_NEAR(o->transform().forward().y, 0, 1e-5f) << "stays upright";
}

// Patrol between two points until the player is seen, then walk to it and face it.
const char* kHunter = R"({"root":
  {"type": "ReactiveFallback", "children": [
    {"type": "Sequence", "name": "Reach", "children": [
      {"type": "PlayerWithin", "ports": {"distance": 1.6}},
      {"type": "FacePlayer", "ports": {"angularSpeed": 720}}]},
    {"type": "Sequence", "name": "Hunt", "children": [
      {"type": "SeesPlayer", "ports": {"range": 12, "angle": 120}},
      {"type": "MoveToPlayer", "ports": {"speed": 5}}]},
    {"type": "MoveToPatrolPoint", "name": "Patrol", "ports": {"route": "route", "speed": 2}}]}})";

TEST_F(NavNodesTest, AnEnemyTreePatrolsThenHuntsThePlayerAndFacesIt) {
  GameObject* level = object("Level", {0, 0, 0});
  object("Floor", {0, -0.5f, 0}, 0, &level->transform())->AddComponent<BoxCollider>()->setSize({40, 1, 40});
  level->AddComponent<NavMeshSurface>();
  GameObject* route = object("Route", {0, 0, 0});
  object("A", {-6, 0, -10}, 0, &route->transform());
  object("B", {6, 0, -10}, 0, &route->transform());

  GameObject* enemy = object("Enemy", {-6, 0.98f, -8});
  auto* cc = enemy->AddComponent<CharacterController>();
  cc->radius = 0.4f;
  cc->height = 1.8f;
  NavAgent* nav = enemy->AddComponent<NavAgent>();
  nav->stoppingDistance = 1.2f;
  auto* brain = enemy->AddComponent<BehaviourAgent>();
  brain->setTree(bt::parseTree(kHunter, "hunter.json", "hunter"));
  brain->agent()->memory().SetObject("route", route);

  // Far behind the enemy's back to start with.
  GameObject* player = object("Player", {0, 0, 15});
  player->tag = "Player";
  player->AddComponent<CapsuleCollider>()->setCenter({0, 1, 0});

  // Patrol: it walks to A, then on to B.
  float eastmost = -100;
  for (int i = 0; i < 400; ++i) {
    steps(1);
    eastmost = std::max(eastmost, nav->feet().x);
  }
  EXPECT_GT(eastmost, 4) << "reached for B along the route";
  EXPECT_LT(nav->feet().z, -7) << "stayed on its beat";
  EXPECT_LT(nav->speed, 2.01f);

  // The player steps in front of it: it runs over and stops at arm's length, facing it.
  const glm::vec3 feet = nav->feet();
  const glm::vec3 ahead = feet + glm::normalize(glm::vec3(enemy->transform().forward().x, 0,
                                                          enemy->transform().forward().z)) * 8.0f;
  player->transform().setPosition({ahead.x, 0, std::clamp(ahead.z, -18.0f, 18.0f)});
  bool reached = false;
  for (int i = 0; i < 600 && !reached; ++i) {
    steps(1);
    const glm::vec3 d = player->transform().position() - nav->feet();
    reached = glm::length(glm::vec2(d.x, d.z)) <= 1.6f && nav->velocity() == glm::vec3(0, nav->velocity().y, 0);
  }
  ASSERT_TRUE(reached) << "enemy at " << nav->feet().x << ", " << nav->feet().z;
  EXPECT_NEAR(nav->speed, 5, 1e-5f) << "it ran";
  steps(30);
  const glm::vec3 to = player->transform().position() - enemy->transform().position();
  EXPECT_LT(math::angle(enemy->transform().forward(), glm::vec3(to.x, 0, to.z)), 6) << "faces the player";
  EXPECT_EQ(errors(), 0);
}

}  // namespace
}  // namespace ht::physics_test
