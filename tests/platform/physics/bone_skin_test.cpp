// Physics bones and skin joints: bones ride on the animated joints, joints
// ride on the bodies once those are dynamic, and get their pose back after.
#include <string>

#include "app/game_types.h"
#include "platform/physics/physics_fixture.h"
#include "platform/core/content.h"
#include "platform/math/math.h"
#include "platform/physics/bone_skin.h"
#include "platform/model/rig.h"

namespace ht::physics_test {
namespace {

// Spawns a ragdoll character from the game's content and checks that physics bones and skin joints
// move as one, whichever side leads. While the bodies are kinematic the joints lead and the bones
// follow; once they are dynamic the bodies lead. The tests record a joint's pose relative to its
// bone after the first frame, which does the binding, and expect the same offset later.
class BoneSkinTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    registerGameTypes();
    e.setContentDir(HT_CONTENT_DIR);
    box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  }
  GameObject* spawn(const char* name, glm::vec3 at, glm::quat rot = math::identity()) {
    try {
      return e.spawn(*e.templ(name), at, rot);
    } catch (const ContentError& err) {
      // Turns a content error into a test failure that carries its text. Callers must check for
      // null before using the doll.
      ADD_FAILURE() << err.text();
      return nullptr;
    }
  }
  Transform& find(GameObject* doll, const std::string& path) { return e.findPath(doll->path() + "/" + path)->transform(); }
  Transform& joint(GameObject* doll, const std::string& name) {
    for (const Ref<Transform>& j : doll->GetComponentInChildren<SkinnedMeshRenderer>()->joints())
      if (j->name() == name) return *j;
    ADD_FAILURE() << "no joint " << name;
    // The failure is already recorded; the doll's own transform only gives the caller a valid
    // reference to go on with.
    return doll->transform();
  }
  // The joint's pose seen from the bone: constant while the two move as one.
  static std::pair<glm::vec3, glm::quat> relative(const Transform& bone, const Transform& j) {
    const glm::quat inv = glm::inverse(bone.rotation());
    return {inv * (j.position() - bone.position()), inv * j.rotation()};
  }
  static float apart(const std::pair<glm::vec3, glm::quat>& a, const std::pair<glm::vec3, glm::quat>& b) {
    // One number for both kinds of error: distance plus angle, where a half turn counts as 1. The
    // limit 1e-3 thus allows 0.001 units of shift or 0.18 degrees of turn.
    return glm::length(a.first - b.first) + math::angle(a.second, b.second) / 180.0f;
  }
};

TEST_F(BoneSkinTest, ADeathRagdollsSkinTumblesWithItsBodies) {
  GameObject* doll = spawn("RagdollCharacter1", {0, 1, 0}, math::euler(0, 0, 60));
  ASSERT_NE(doll, nullptr);
  e.frame(1.0 / 30);
  ASSERT_TRUE(doll->GetComponent<BoneSkin>()->bound());
  struct Pair {
    const char* bone;
    const char* joint;
  };
  const Pair pairs[] = {{"root", "Hips"}, {"root/spine/head", "Head"}, {"root/upperLegL/lowerLegL", "LeftLowerLeg"},
                        {"root/spine/upperArmR/lowerArmR", "RightLowerArm"}};
  std::vector<std::pair<glm::vec3, glm::quat>> start;
  for (const Pair& p : pairs) start.push_back(relative(find(doll, p.bone), joint(doll, p.joint)));
  const glm::vec3 root0 = find(doll, "root").position();
  for (int i = 0; i < 60; ++i) e.frame(1.0 / 30);
  // Without this the offsets below would also hold for a doll that never moved.
  EXPECT_GT(glm::length(find(doll, "root").position() - root0), 0.3f) << "the body fell";
  for (std::size_t i = 0; i < std::size(pairs); ++i)
    EXPECT_LT(apart(relative(find(doll, pairs[i].bone), joint(doll, pairs[i].joint)), start[i]), 1e-3f)
        << pairs[i].joint << " stays on " << pairs[i].bone;
  EXPECT_EQ(errors(), 0);
}

TEST_F(BoneSkinTest, AnimatedBonesFollowTheirJointsAndTheJointsComeBackAfterALimpSpell) {
  GameObject* doll = spawn("RagdollCharacter1", {0, 0.02f, 0});
  ASSERT_NE(doll, nullptr);
  std::vector<Rigidbody*> bodies = doll->GetComponentsInChildren<Rigidbody>(true);
  // Set before the first frame, so the skin binds with the joints in the lead.
  for (Rigidbody* b : bodies) b->setKinematic(true);
  e.frame(1.0 / 30);
  Transform& arm = joint(doll, "LeftUpperArm");
  Transform& bone = find(doll, "root/spine/upperArmL");
  const auto onJoint = relative(bone, arm);

  // An animation lifts the arm: the bone goes with it.
  arm.setLocalRotation(arm.localRotation() * math::angleAxis(50, math::kForward));
  // Kept in local space, so the later comparison holds even if the joint's parent has moved
  // meanwhile.
  const glm::vec3 armPose = arm.localPosition();
  const glm::quat armRot = arm.localRotation();
  e.frame(1.0 / 30);
  EXPECT_LT(apart(relative(bone, arm), onJoint), 1e-3f);

  // Limp: the arm is the body's; handed back, it has the animated pose again.
  for (Rigidbody* b : bodies) b->setKinematic(false);
  for (int i = 0; i < 30; ++i) e.frame(1.0 / 30);
  // The same offset as under animation, though now the bone leads and the joint follows.
  EXPECT_LT(apart(relative(bone, arm), onJoint), 1e-3f);
  for (Rigidbody* b : bodies) b->setKinematic(true);
  e.frame(1.0 / 30);
  // The fall changed the arm's pose, so getting these values back means the animated pose was kept
  // through the limp second and restored.
  EXPECT_NEAR(glm::length(arm.localPosition() - armPose), 0, 1e-4f);
  EXPECT_NEAR(math::angle(arm.localRotation(), armRot), 0, 0.01f);
  EXPECT_EQ(errors(), 0);
}

}  // namespace
}  // namespace ht::physics_test
