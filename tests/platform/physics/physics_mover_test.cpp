// The capsule mover: standing, sliding, stepping, seams, thin walls, overlap
// recovery, and what it reports.
#include "platform/physics/physics_fixture.h"

namespace ht::physics_test {
namespace {

// Radius 0.5 and skin 0.08: standing on y = 0 puts the middle at about 1.08.
constexpr float kStand = 1 + 0.08f;

class MoverTest : public PhysicsTest {
 protected:
  CharacterController* mover(glm::vec3 pos) { return object("Walker", pos)->AddComponent<CharacterController>(); }
  glm::vec3 at(const CharacterController* cc) const { return cc->transform().position(); }
};

TEST_F(MoverTest, MovedDownItStandsOnTheFloorAndIsGrounded) {
  box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  CharacterController* cc = mover({0, 3, 0});
  EXPECT_EQ(cc->Move({0, -0.5f, 0}), CollidedNone);
  EXPECT_FALSE(cc->isGrounded());
  EXPECT_NEAR(at(cc).y, 2.5f, 1e-5f);
  EXPECT_EQ(cc->Move({0, -5, 0}), CollidedBelow);
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_NEAR(at(cc).y, kStand, 0.005f);
  for (int i = 0; i < 10; ++i) cc->Move({0, -0.2f, 0});
  EXPECT_NEAR(at(cc).y, kStand, 0.005f) << "does not sink";
  EXPECT_TRUE(cc->isGrounded());
  cc->Move({0, 2, 0});
  cc->Move({0.5f, 0, 0});
  EXPECT_FALSE(cc->isGrounded()) << "a move in the air touches no ground";
}

TEST_F(MoverTest, VelocityIsTheDisplacementOverTheFrameTime) {
  box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  CharacterController* cc = mover({0, kStand, 0});
  steps(1);
  const glm::vec3 before = at(cc);
  cc->Move({0.1f, -0.5f, 0});
  const glm::vec3 v = cc->velocity();
  EXPECT_NEAR(v.x, (at(cc).x - before.x) / Time::deltaTime(), 1e-3f);
  EXPECT_NEAR(v.x, 0.1f / kStep, 1e-2f);
  EXPECT_NEAR(v.y, 0, 0.1f) << "the floor took the fall";
}

TEST_F(MoverTest, MovedIntoAWallAtAnAngleItSlidesAlongIt) {
  box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  box("Wall", {2, 2, 0}, {1, 4, 40});
  CharacterController* cc = mover({0, kStand, 0});
  int flags = 0;
  for (int i = 0; i < 5; ++i) flags |= cc->Move({1, -0.1f, 1});
  EXPECT_TRUE(flags & CollidedSides);
  EXPECT_NEAR(at(cc).x, 1.5f - 0.58f, 0.01f) << "held at the wall";
  EXPECT_NEAR(at(cc).z, 5, 0.01f) << "the motion along the wall is kept";
  EXPECT_NEAR(at(cc).y, kStand, 0.01f);
}

TEST_F(MoverTest, AFloorOfManyBoxesDoesNotCatchIt) {
  for (int i = 0; i < 10; ++i) box("Tile", {static_cast<float>(i), -0.5f, 0});
  CharacterController* cc = mover({0, kStand, 0});
  for (int i = 0; i < 80; ++i) {
    cc->Move({0.1f, -0.05f, 0});
    ASSERT_TRUE(cc->isGrounded()) << "step " << i;
  }
  EXPECT_NEAR(at(cc).x, 8, 0.01f);
  EXPECT_NEAR(at(cc).y, kStand, 0.01f);
}

TEST_F(MoverTest, AThinWallStopsItAtSpeed) {
  box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  box("Pane", {3, 1, 0}, {0.05f, 2, 10});
  CharacterController* cc = mover({0, kStand, 0});
  int flags = 0;
  for (int i = 0; i < 20; ++i) flags |= cc->Move({0.5f, -0.1f, 0});
  EXPECT_TRUE(flags & CollidedSides);
  EXPECT_LT(at(cc).x, 3 - 0.025f - 0.5f);
  EXPECT_GT(at(cc).x, 2.3f);
}

TEST_F(MoverTest, ItStepsOntoLedgesUpToAboutItsStepOffset) {
  struct Case {
    float ledge, stepOffset;
    bool climbs;
  } cases[] = {{0.4f, 0.3f, true}, {0.4f, 0, false}, {0.6f, 0.3f, false}, {0.2f, 0.3f, true}};
  for (const Case& c : cases) {
    BoxCollider* floor = box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    BoxCollider* ledge = box("Ledge", {5, c.ledge / 2, 0}, {6, c.ledge, 6});
    CharacterController* cc = mover({0, kStand, 0});
    cc->stepOffset = c.stepOffset;
    for (int i = 0; i < 30; ++i) cc->Move({0.2f, -0.1f, 0});
    const std::string label = "ledge " + std::to_string(c.ledge) + ", step " + std::to_string(c.stepOffset);
    if (c.climbs) {
      EXPECT_NEAR(at(cc).x, 6, 0.02f) << label;
      EXPECT_NEAR(at(cc).y, kStand + c.ledge, 0.01f) << label;
      EXPECT_TRUE(cc->isGrounded()) << label;
    } else {
      // Held by the ledge's edge, somewhat before its face.
      EXPECT_LT(at(cc).x, 1.5f) << label;
      EXPECT_GT(at(cc).x, 1.3f) << label;
      EXPECT_NEAR(at(cc).y, kStand, 0.01f) << label;
    }
    for (Component* k : std::initializer_list<Component*>{floor, ledge, cc}) e.destroy(&k->gameObject());
    steps(1);
  }
}

TEST_F(MoverTest, ACeilingStopsARiseAndIsReportedAbove) {
  box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  box("Ceiling", {0, 3.5f, 0}, {10, 1, 10});
  CharacterController* cc = mover({0, kStand, 0});
  EXPECT_EQ(cc->Move({0, 2, 0}), CollidedAbove);
  EXPECT_NEAR(at(cc).y, 3 - kStand, 0.01f) << "the top, skin included, under the ceiling";
  EXPECT_FALSE(cc->isGrounded());
}

TEST_F(MoverTest, ItPushesItselfOutOfWhatItOverlaps) {
  box("Block", {0.8f, 0, 0});
  CharacterController* cc = mover({0, 0, 0});
  cc->Move({0, 0, 0});
  EXPECT_LT(at(cc).x, 0.3f - 0.5f);
  EXPECT_GT(at(cc).x, 0.3f - 0.6f);
}

TEST_F(MoverTest, OthersHitItsCapsuleAndIgnoredLayersLetItThrough) {
  CharacterController* cc = mover({0, 0, 0});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({5, 0, 0}, {-1, 0, 0}, hit));
  EXPECT_EQ(hit.collider, cc);
  EXPECT_NEAR(hit.distance, 4.5f, 3e-3f) << "its capsule is its radius, without the skin";
  cc->Move({0, 3, 0});
  EXPECT_FALSE(Physics::Raycast({5, 0, 0}, {-1, 0, 0}, hit)) << "and moves with it";

  box("Glass", {0, 3, 3}, {4, 4, 0.2f}, 7);
  cc->gameObject().layer = 6;
  Physics::IgnoreLayerCollision(6, 7);
  EXPECT_EQ(cc->Move({0, 0, 6}), CollidedNone);
  EXPECT_NEAR(at(cc).z, 6, 1e-4f);
}

}  // namespace
}  // namespace ht::physics_test
