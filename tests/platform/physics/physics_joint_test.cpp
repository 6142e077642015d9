// Joints: bodies held together while one of them is dynamic, resting while
// both are kinematic, and the shipped ragdolls falling as one body.
#include <algorithm>
#include <string>

#include "app/game_types.h"
#include "platform/physics/physics_fixture.h"
#include "platform/core/content.h"
#include "platform/math/math.h"
#include "platform/physics/joint.h"
#include "test_support.h"

namespace ht::physics_test {
namespace {

class JointTest : public PhysicsTest {
 protected:
  // A dynamic "arm" hanging from a "shoulder" by a joint 0.5 to its right.
  Joint* hang(JointType type, bool shoulderKinematic = true) {
    shoulder = cube("Shoulder", {0, 5, 0}, false);
    shoulder->setKinematic(shoulderKinematic);
    arm = cube("Arm", {1, 5, 0});
    Joint* j = arm->gameObject().AddComponent<Joint>();
    j->jointType = type;
    j->anchor = {-0.5f, 0, 0};
    j->axis = {0, 0, 1};
    j->connectedBody = shoulder;
    return j;
  }
  float gap(const Joint& j) const { return glm::length(j.worldAnchor() - j.connectedWorldAnchor()); }
  Rigidbody* shoulder = nullptr;
  Rigidbody* arm = nullptr;
};

TEST_F(JointTest, HoldsADynamicBodyToAKinematicOneAndRestsWhenBothAreKinematic) {
  for (JointType type : {JointType::ConeTwist, JointType::Hinge}) {
    SCOPED_TRACE(type == JointType::Hinge ? "hinge" : "cone-twist");
    Joint* j = hang(type);
    steps(1);
    ASSERT_TRUE(j->active());
    steps(100);
    EXPECT_LT(gap(*j), 0.02f) << "the arm swings on the joint instead of falling";
    EXPECT_GT(arm->position().y, 3.9f);

    // An animated skeleton: kinematic on both sides, the joint pulls at nothing.
    arm->setKinematic(true);
    steps(1);
    EXPECT_FALSE(j->active());
    arm->transform().setPosition({3, 2, 0});
    steps(5);
    EXPECT_NEAR(glm::length(arm->position() - glm::vec3(3, 2, 0)), 0, 1e-4f);
    EXPECT_NEAR(glm::length(shoulder->position() - glm::vec3(0, 5, 0)), 0, 1e-4f);
    EXPECT_EQ(errors(), 0);
    e.destroy(&shoulder->gameObject());
    e.destroy(&arm->gameObject());
    steps(1);
  }
}

TEST_F(JointTest, LetsGoWhileABodyIsAwayAndHoldsTheSameRestWhenItComesBack) {
  Joint* j = hang(JointType::ConeTwist);
  shoulder->setEnabled(false);
  EXPECT_FALSE(j->active());
  steps(10);
  EXPECT_LT(arm->position().y, 4.9f) << "nothing holds the arm while the shoulder is away";

  arm->transform().setPosition({1, 5, 0});
  arm->setVelocity({0, 0, 0});
  shoulder->setEnabled(true);
  EXPECT_TRUE(j->active());
  steps(50);
  EXPECT_LT(gap(*j), 0.02f);

  // A joint on an object going away takes its constraint with it.
  e.destroy(&shoulder->gameObject());
  steps(10);
  EXPECT_EQ(errors(), 0);
}

// ---- the shipped ragdolls ----

struct Drop {
  const char* name;
  const char* templ;
  float height;     // of the template's origin over the floor
  glm::vec3 euler;  // its pose when let go
};
void PrintTo(const Drop& c, std::ostream* os) { *os << c.name; }

class RagdollDropTest : public PhysicsTest, public ::testing::WithParamInterface<Drop> {};

// At a frame time of 1/30 s every joint holds, no bone sinks into the floor,
// and the body lies still within a few seconds.
TEST_P(RagdollDropTest, StaysJoinedAboveTheFloorAndComesToRest) {
  registerGameTypes();
  e.setContentDir(HT_CONTENT_DIR);
  box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  GameObject* doll = nullptr;
  try {
    doll = e.spawn(*e.templ(GetParam().templ), {0, GetParam().height, 0}, math::euler(GetParam().euler));
  } catch (const ContentError& err) {
    FAIL() << err.text();
  }
  std::vector<Joint*> joints = doll->GetComponentsInChildren<Joint>(true);
  std::vector<Rigidbody*> bodies = doll->GetComponentsInChildren<Rigidbody>(true);
  ASSERT_EQ(joints.size(), 10u) << "neck, waist, two shoulders, elbows, hips and knees";
  Rigidbody* root = e.findPath(doll->path() + "/root")->GetComponent<Rigidbody>();

  float worstGap = 0, lowest = 1e9f, restAt = -1;
  const double dt = 1.0 / 30;
  for (int f = 1; f <= 8 * 30; ++f) {
    e.frame(dt);
    for (Joint* j : joints) {
      ASSERT_TRUE(j->active()) << j->gameObject().path();
      worstGap = std::max(worstGap, glm::length(j->worldAnchor() - j->connectedWorldAnchor()));
    }
    for (Rigidbody* b : bodies) lowest = std::min(lowest, b->position().y);
    const bool still = glm::length(root->velocity()) <= 0.1f;
    if (still && restAt < 0) restAt = static_cast<float>(f * dt);
    if (!still) restAt = -1;
  }
  EXPECT_LT(worstGap, 0.08f) << "limbs came apart";
  EXPECT_GT(lowest, 0.02f) << "a bone's centre went below the floor";
  EXPECT_GE(restAt, 0) << "still moving after 8 s";
  EXPECT_LE(restAt, 4.0f);
  EXPECT_LT(glm::length(root->position() - glm::vec3(0, root->position().y, 0)), 3.0f) << "it flew off";
  EXPECT_EQ(errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, RagdollDropTest,
                         ::testing::Values(Drop{"HeroRagdollUpright", "RagdollCharacter1", 0.05f, {0, 0, 0}},
                                           Drop{"HeroRagdollFromTwoMetres", "RagdollCharacter2", 2, {0, 30, 0}},
                                           Drop{"EnemyRagdollOnItsSide", "EnemyRagdoll3", 1, {0, 0, 80}},
                                           Drop{"EnemyRagdollHeadFirst", "EnemyRagdoll5", 3, {170, 0, 10}}),
                         test::CaseName{});

}  // namespace
}  // namespace ht::physics_test
