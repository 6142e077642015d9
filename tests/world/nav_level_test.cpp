// The shipped challenge levels: the level in play gets a navigation mesh with
// a path from the spawning point to every target, and no other level is built.
#include <algorithm>

#include "platform/nav/nav.h"
#include "progress/Preferences.h"
#include "world_fixture.h"

namespace ht::test {
namespace {

struct LevelCase {
  std::string name;
  int level;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class ChallengeNavTest : public WorldTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(ChallengeNavTest, EveryTargetCanBeReachedFromTheSpawn) {
  const int L = GetParam().level;
  loadChallenge(L);
  // A fatal assertion inside loadChallenge returns only from that helper, so the test has to stop
  // itself before it uses a scene that did not load.
  if (HasFatalFailure()) return;
  run(3);
  EXPECT_EQ(errors(), 0);

  const std::string level = "Levels/Level" + std::to_string(L);
  for (int other = 1; other <= 10; ++other) {
    auto* s = obj("Levels/Level" + std::to_string(other))->GetComponent<NavMeshSurface>();
    ASSERT_NE(s, nullptr) << "level " << other << " has a surface";
    EXPECT_EQ(s->built(), other == L) << "level " << other << ": only the level in play is built";
  }
  NavMeshSurface* surface = obj(level)->GetComponent<NavMeshSurface>();
  ASSERT_NE(surface->mesh(), nullptr);

  const glm::vec3 spawn = obj("SpawningPoints/Spawn" + std::to_string(L))->transform().position();
  int targets = 0;
  for (Transform* c : obj(level)->transform().children()) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; other children are passed over.
    if (c->name().rfind("Target", 0) != 0) continue;
    ++targets;
    std::vector<glm::vec3> path;
    const glm::vec3 to = c->position();
    const bool found = surface->mesh()->findPath(spawn, to, path);
    // A target up on the climbing course is there to be climbed to.
    if (to.y > 1.0f) {
      // Any one of three outcomes will do: no path, an empty one, or a partial one that stops more
      // than 1 unit short of the target.
      EXPECT_TRUE(!found || path.empty() || glm::distance(path.back(), to) > 1.0f) << c->name() << ": walkable";
      continue;
    }
    EXPECT_TRUE(found) << c->name();
    // back() on an empty vector is undefined, so the end and length checks need at least one
    // point.
    if (path.empty()) continue;
    EXPECT_LT(glm::distance(path.back(), to), 1.0f) << c->name() << ": the path ends at the target";
    // The limit scales with the straight-line distance, and the added 2 leaves room for detours on
    // short routes: a target 10 units away allows a path of just under 17.
    EXPECT_LT(pathLength(path), 1.5f * glm::distance(spawn, to) + 2) << c->name() << ": no long way round";
  }
  // Raised targets are counted too, since the count goes up before the height check; level 6 must
  // therefore have six in all.
  EXPECT_EQ(targets, L) << "level L has L targets";
}

INSTANTIATE_TEST_SUITE_P(Shipped, ChallengeNavTest,
                         testing::Values(LevelCase{"Level1", 1}, LevelCase{"Level6", 6}, LevelCase{"Level10", 10}),
                         CaseName());

// A swimming hero is out of the enemies' reach: no pool's floor is ground.
class PoolNavTest : public WorldTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(PoolNavTest, ThePoolsFloorIsNotOnTheMesh) {
  loadChallenge(GetParam().level);
  if (HasFatalFailure()) return;
  run(3);
  const std::string level = "Levels/Level" + std::to_string(GetParam().level);
  NavMeshSurface* surface = obj(level)->GetComponent<NavMeshSurface>();
  ASSERT_NE(surface->mesh(), nullptr);
  GameObject* water = obj(level + "/Pool/WaterTrigger");
  const auto* box = water->GetComponent<BoxCollider>();
  ASSERT_NE(box, nullptr);
  // The collider's centre is in the water object's own space and has to become a world position
  // before the mesh is queried.
  const glm::vec3 middle = water->transform().TransformPoint(box->center);
  glm::vec3 on;
  if (!surface->mesh()->nearest(middle, on)) return;  // no ground anywhere near
  const glm::vec3 local = water->transform().InverseTransformPoint(on) - box->center;
  // Being outside on one horizontal axis is enough, and height is ignored. The comparison is in
  // the box's local space, so its unscaled size applies; a width of 10 puts the limit at 4.9, the
  // 0.1 tolerating a point just inside the rim.
  EXPECT_TRUE(std::abs(local.x) > box->size.x / 2 - 0.1f || std::abs(local.z) > box->size.z / 2 - 0.1f)
      << "the nearest ground to the pool's middle is inside the water, at " << on.x << " " << on.y << " " << on.z;
}

INSTANTIATE_TEST_SUITE_P(Shipped, PoolNavTest, testing::Values(LevelCase{"Level1", 1}, LevelCase{"Level7", 7}),
                         CaseName());

}  // namespace
}  // namespace ht::test
