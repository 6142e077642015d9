// Casts and overlaps against layer masks and the triggers setting; parts of
// compound bodies; the order of overlap results; when queries see moves.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/physics/physics_fixture.h"

namespace ht::physics_test {
namespace {

constexpr int kAll = kAllLayers;

enum class Kind { Ray, Line, Sphere, Capsule };

// Along +x from the origin: a box on layer 0 at 5, a trigger on layer 1 at 3,
// a box on layer 2 at 8; each 1 wide, so their near faces are at 4.5, 2.5, 7.5.
class QueryTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    box("A", {5, 0, 0}, glm::vec3(1), 0);
    trigger("T", {3, 0, 0}, glm::vec3(1), 1);
    box("B", {8, 0, 0}, glm::vec3(1), 2);
    steps(1);
  }
  bool cast(Kind k, int mask, QueryTriggers q, float maxDistance, RaycastHit& hit) {
    const glm::vec3 o(0), d(1, 0, 0);
    switch (k) {
      case Kind::Ray:
        return Physics::Raycast(o, d, hit, maxDistance, mask, q);
      case Kind::Line:
        return Physics::Linecast(o, o + d * maxDistance, hit, mask, q);
      case Kind::Sphere:
        return Physics::SphereCast(o, 0.25f, d, hit, maxDistance, mask, q);
      case Kind::Capsule:
        return Physics::CapsuleCast({0, -0.3f, 0}, {0, 0.3f, 0}, 0.25f, d, hit, maxDistance, mask, q);
    }
    return false;
  }
};

TEST_F(QueryTest, CastsHitTheNearestColliderOnTheMaskHonouringTheTriggersSetting) {
  struct Case {
    const char* what;
    int mask;
    QueryTriggers q;
    bool global;
    float maxDistance;
    const char* expected;  // null: no hit
    float face;
  } cases[] = {
      {"everything, triggers by default", kAll, QueryTriggers::UseGlobal, true, 100, "T", 2.5f},
      {"triggers ignored by the query", kAll, QueryTriggers::Ignore, true, 100, "A", 4.5f},
      {"triggers ignored globally", kAll, QueryTriggers::UseGlobal, false, 100, "A", 4.5f},
      {"the query overrides the setting", 1 << 1, QueryTriggers::Collide, false, 100, "T", 2.5f},
      {"a later layer only", 1 << 2, QueryTriggers::UseGlobal, true, 100, "B", 7.5f},
      {"two layers, no triggers", (1 << 0) | (1 << 1), QueryTriggers::Ignore, true, 100, "A", 4.5f},
      {"no layer", 0, QueryTriggers::UseGlobal, true, 100, nullptr, 0},
      {"too short", kAll, QueryTriggers::UseGlobal, true, 2, nullptr, 0},
  };
  for (Kind k : {Kind::Ray, Kind::Line, Kind::Sphere, Kind::Capsule}) {
    // Shapes reach their hit a radius earlier.
    const float reach = (k == Kind::Sphere || k == Kind::Capsule) ? 0.25f : 0.0f;
    for (const Case& c : cases) {
      Physics::setQueriesHitTriggers(c.global);
      RaycastHit hit;
      const bool got = cast(k, c.mask, c.q, c.maxDistance, hit);
      const std::string label = std::string(c.what) + ", kind " + std::to_string(static_cast<int>(k));
      ASSERT_EQ(got, c.expected != nullptr) << label;
      if (!got) {
        EXPECT_EQ(hit.collider, nullptr) << label;
        continue;
      }
      EXPECT_EQ(hit.gameObject()->name, c.expected) << label;
      EXPECT_NEAR(hit.distance, c.face - reach, 1e-3f) << label;
      EXPECT_NEAR(hit.point.x, c.face, 1e-3f) << label;
      EXPECT_NEAR(hit.normal.x, -1, 1e-3f) << label;
    }
  }
}

TEST_F(QueryTest, AllHitsListEveryColliderOnTheLineNearestFirst) {
  struct Case {
    const char* what;
    int mask;
    QueryTriggers q;
    float length;
    std::vector<std::string> expected;
    std::vector<float> faces;
  } cases[] = {
      {"everything", kAll, QueryTriggers::UseGlobal, 100, {"T", "A", "B"}, {2.5f, 4.5f, 7.5f}},
      {"no triggers", kAll, QueryTriggers::Ignore, 100, {"A", "B"}, {4.5f, 7.5f}},
      {"one layer", 1 << 2, QueryTriggers::UseGlobal, 100, {"B"}, {7.5f}},
      {"ends before B", kAll, QueryTriggers::UseGlobal, 6, {"T", "A"}, {2.5f, 4.5f}},
      {"ends before all", kAll, QueryTriggers::UseGlobal, 2, {}, {}},
  };
  for (const Case& c : cases) {
    const auto ray = Physics::RaycastAll({0, 0, 0}, {2, 0, 0}, c.length, c.mask, c.q);
    const auto line = Physics::LinecastAll({0, 0, 0}, {c.length, 0, 0}, c.mask, c.q);
    for (const auto* hits : {&ray, &line}) {
      std::vector<std::string> names;
      for (const RaycastHit& h : *hits) names.push_back(h.gameObject()->name);
      ASSERT_EQ(names, c.expected) << c.what;
      for (std::size_t i = 0; i < hits->size(); ++i) {
        EXPECT_NEAR((*hits)[i].distance, c.faces[i], 1e-3f) << c.what << " #" << i;
        EXPECT_NEAR((*hits)[i].point.x, c.faces[i], 1e-3f) << c.what << " #" << i;
        EXPECT_NEAR((*hits)[i].normal.x, -1, 1e-3f) << c.what << " #" << i;
      }
    }
  }
  EXPECT_TRUE(Physics::LinecastAll({0, 0, 0}, {std::nanf(""), 0, 0}).empty());
  EXPECT_EQ(errors(), 1) << "a line to nowhere is logged, not cast";
}

TEST_F(PhysicsTest, AllHitsReportEachPartOfABodyAndSkipWhereTheyStartInside) {
  GameObject* root = object("Body", {0, 0, 0});
  root->AddComponent<Rigidbody>()->setUseGravity(false);
  auto* core = root->AddComponent<SphereCollider>();
  auto* grip = object("Hand", {0, 0, 3}, 0, &root->transform())->AddComponent<BoxCollider>();
  BoxCollider* wall = box("Wall", {0, 0, -3});
  auto hits = Physics::RaycastAll({0, 0, 10}, {0, 0, -1});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider, grip);
  EXPECT_EQ(hits[1].collider, core);
  EXPECT_EQ(hits[2].collider, wall);
  EXPECT_NEAR(hits[1].distance, 9.5f, 1e-4f);
  hits = Physics::RaycastAll({0, 0, 0}, {0, 0, -1});
  ASSERT_EQ(hits.size(), 1u) << "a ray from inside the core does not hit it";
  EXPECT_EQ(hits[0].collider, wall);
}

TEST_F(QueryTest, OverlapSphereFollowsTheMaskAndTheTriggersSetting) {
  struct Case {
    int mask;
    QueryTriggers q;
    std::vector<std::string> expected;  // in the order the colliders were made
  } cases[] = {
      {kAll, QueryTriggers::UseGlobal, {"A", "T"}},
      {kAll, QueryTriggers::Ignore, {"A"}},
      {1 << 1, QueryTriggers::UseGlobal, {"T"}},
      {1 << 2, QueryTriggers::UseGlobal, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (Collider* col : Physics::OverlapSphere({4, 0, 0}, 1.6f, c.mask, c.q)) names.push_back(col->gameObject().name);
    EXPECT_EQ(names, c.expected) << "mask " << c.mask;
  }
}

TEST_F(QueryTest, ShapesStartingInsideAColliderDoNotHitIt) {
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({5, 0, 0}, {1, 0, 0}, hit, 100, 1 << 0 | 1 << 2));
  EXPECT_EQ(hit.gameObject()->name, "B") << "a ray from inside A";
  ASSERT_TRUE(Physics::SphereCast({5, 0, 0}, 0.25f, {1, 0, 0}, hit, 100, 1 << 0 | 1 << 2));
  EXPECT_EQ(hit.gameObject()->name, "B") << "a sphere from inside A";
}

TEST_F(PhysicsTest, AHitOnAPartOfABodyReportsThatPart) {
  GameObject* root = object("Body", {0, 0, 0});
  auto* body = root->AddComponent<Rigidbody>();
  body->setUseGravity(false);
  auto* core = root->AddComponent<SphereCollider>();
  GameObject* hand = object("Hand", {0, 0, 3}, 5, &root->transform());
  auto* grip = hand->AddComponent<BoxCollider>();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 10}, {0, 0, -1}, hit));
  EXPECT_EQ(hit.collider, grip);
  EXPECT_EQ(hit.gameObject(), hand);
  EXPECT_EQ(hit.rigidbody(), body);
  EXPECT_NEAR(hit.distance, 6.5f, 1e-4f);
  ASSERT_TRUE(Physics::Raycast({0, 0, 10}, {0, 0, -1}, hit, 100, ~(1 << 5)));
  EXPECT_EQ(hit.collider, core) << "each part has its own object's layer";
  EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 3}, 0.2f), std::vector<Collider*>{grip});
  ASSERT_TRUE(Physics::SphereCast({0, 10, 3}, 0.2f, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider, grip);
}

TEST_F(PhysicsTest, OverlapSphereListsEachColliderOnceInTheOrderTheyWereMade) {
  BoxCollider* first = box("First", {2, 0, 0});
  GameObject* multi = object("Multi", {0, 0, 0});
  multi->AddComponent<Rigidbody>()->setUseGravity(false);
  auto* a = multi->AddComponent<BoxCollider>();
  a->setCenter({-1, 0, 0});
  auto* b = multi->AddComponent<SphereCollider>();
  b->setCenter({0, 0, -1});
  BoxCollider* big = box("Big", {0, -3, 0}, {20, 1, 20});
  box("Far", {0, 20, 0});
  first->setSize({1, 1, 2});  // rebuilt, yet still first
  const std::vector<Collider*> expected{first, a, b, big};
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 3), expected);
}

TEST_F(PhysicsTest, QueriesSeeEveryMovedColliderAtOnce) {
  BoxCollider* wall = box("Wall", {5, 0, 0});
  Rigidbody* crate = cube("Crate", {0, 5, 0}, false);
  steps(1);
  crate->transform().setPosition({3, 0, 0});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.gameObject(), &crate->gameObject());
  crate->transform().setPosition({0, 5, 0});
  wall->transform().setPosition({2, 0, 0});
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_NEAR(hit.distance, 1.5f, 1e-4f) << "a static collider moved by code is seen by the next query";
  wall->transform().setPosition({6, 0, 0});
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_NEAR(hit.distance, 5.5f, 1e-4f);
}

TEST_F(PhysicsTest, QueriesWithoutAWorldFindNothing) {
  Engine bare;
  EXPECT_EQ(PhysicsWorld::current(), nullptr);
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 10).empty());
  EXPECT_EQ(errors(), 0);
}

}  // namespace
}  // namespace ht::physics_test
