// The skinned mesh builds its skeleton as scene objects and hands them to the
// character's animator.
#include <gtest/gtest.h>

#include <filesystem>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/anim/animator.h"
#include "platform/render/renderer.h"
#include "platform/model/rig.h"
#include "platform/platform_scene.h"

namespace ht::testing_platform {
namespace {

class SkinnedMeshTest : public SceneTest {
 protected:
  void SetUp() override {
    registerRenderTypes();
    registerAnimationTypes();
    SceneTest::SetUp();
    std::filesystem::create_directories(dir_ / "models");
    std::filesystem::copy_file(std::filesystem::path(HT_CONTENT_DIR) / "models/ninja.glb", dir_ / "models/ninja.glb");
  }
  // A character at (3, 0, 5) turned to face +x, its model on the child "Body".
  Engine& character(const std::string& skin) {
    return load(R"({"objects": [{"name": "Hero", "position": [3, 0, 5], "rotation": [0, 90, 0],
      "components": [{"type": "Animator"}],
      "children": [{"name": "Body", "components": [{"type": "SkinnedMeshRenderer", )" + skin + R"(}]}]}]})");
  }
};

TEST_F(SkinnedMeshTest, JointsAreNamedObjectsUnderTheCharacterBoundToItsAnimator) {
  Engine& e = character(R"("model": "ninja.glb", "tint": [1, 0.5, 0.5, 1])");
  auto* smr = e.find("Body")->GetComponent<SkinnedMeshRenderer>();
  auto* anim = e.find("Hero")->GetComponent<Animator>();
  ASSERT_NE(smr, nullptr);
  const Skeleton& s = smr->model->anim.skeleton;
  ASSERT_EQ(smr->joints().size(), s.size());
  ASSERT_EQ(anim->skeleton(), &smr->model->anim);
  ASSERT_EQ(anim->joints().size(), s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    Transform* t = anim->joints()[i].get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name(), s.names[i]);
    Transform* expectedParent = s.parent[i] < 0 ? smr->armature() : anim->joints()[s.parent[i]].get();
    EXPECT_EQ(t->parent(), expectedParent) << s.names[i];
  }
  EXPECT_NE(e.findPath("Hero/Body/Armature/Hips/Spine/Spine1/Chest/Neck/Head"), nullptr);
  EXPECT_NE(e.findPath("Hero/Body/Armature/Hips/RightUpperLeg/RightLowerLeg/RightFoot/RightToes"), nullptr);

  // Fitted to 1.8 m, standing where the character stands and facing its way.
  EXPECT_NEAR(smr->modelScale() * smr->model->restHeight(), SkinnedMeshRenderer::kFitHeight, 1e-4f);
  glm::vec3 head = e.find("Head")->transform().position();
  glm::vec3 toes = e.find("LeftToes")->transform().position(), foot = e.find("LeftFoot")->transform().position();
  EXPECT_GT(head.y, 1.5f);
  EXPECT_LT(head.y, 1.8f);
  EXPECT_NEAR(head.x, 3.0f, 0.15f);
  EXPECT_NEAR(head.z, 5.0f, 0.15f);
  EXPECT_LT(toes.y, 0.1f);
  EXPECT_GT(toes.x, foot.x) << "toes point along the character's forward (+x here)";
  EXPECT_EQ(errors(), 0u);
}

TEST_F(SkinnedMeshTest, GivenScaleReplacesTheFit) {
  Engine& e = character(R"("model": "ninja.glb", "scale": 0.1)");
  EXPECT_NEAR(e.find("Armature")->transform().lossyScale().y, 0.1f, 1e-6f);
  EXPECT_NEAR(e.find("Head")->transform().position().y, 0.1f * 8.85f, 0.05f);
}

TEST_F(SkinnedMeshTest, BadModelFieldIsAContentErrorOfTheScene) {
  struct Case {
    const char* field;
    const char* says;
  };
  for (Case c : {Case{R"("model": "nope.glb")", "no such model"}, Case{R"("model": 5)", "expected a model file name"},
                 Case{R"("model": "../models/ninja.glb")", "plain file name"}}) {
    try {
      character(c.field);
      ADD_FAILURE() << c.field << " loaded";
    } catch (const ContentError& err) {
      EXPECT_NE(err.file.find("A.json"), std::string::npos) << err.text();
      EXPECT_NE(err.message.find(c.says), std::string::npos) << err.text();
    }
  }
}

TEST_F(SkinnedMeshTest, NoModelStopsItsStartWithOneErrorAndMakesNoJoints) {
  Engine& e = character(R"("tint": [1, 1, 1, 1])");
  EXPECT_EQ(errors(), 1u);
  EXPECT_EQ(e.find("Armature"), nullptr);
  EXPECT_EQ(e.find("Hero")->GetComponent<Animator>()->skeleton(), nullptr);
}

// The matrices follow the joints through what the game does to them: posed,
// one moved out of the rig, some destroyed (stale pointers would show under
// the sanitizers, wrong ones as a foot left where it was).
TEST_F(SkinnedMeshTest, SkinMatricesFollowTheJointObjects) {
  Engine& e = character(R"("model": "ninja.glb")");
  auto* smr = e.find("Body")->GetComponent<SkinnedMeshRenderer>();
  const Skeleton& s = smr->model->anim.skeleton;
  auto worldOf = [](const Transform& t) {
    return glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation()) *
           glm::scale(glm::mat4(1), t.lossyScale());
  };
  auto near = [](const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        if (std::abs(a[c][r] - b[c][r]) > 1e-3f) return false;
    return true;
  };
  auto rest = [&](std::size_t i) {
    return glm::translate(glm::mat4(1), s.rest[i].t) * glm::mat4_cast(s.rest[i].r) *
           glm::scale(glm::mat4(1), s.rest[i].s);
  };
  auto check = [&](const char* when) {
    std::vector<glm::mat4> got(1);  // appended after what is there
    appendSkinMatrices(*smr, got);
    ASSERT_EQ(got.size(), s.size() + 1) << when;
    std::vector<glm::mat4> world(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A joint that is gone stands at rest under its parent (checked before it).
      GameObject* o = e.find(s.names[i]);
      world[i] = o ? worldOf(o->transform()) : world[static_cast<std::size_t>(s.parent[i])] * rest(i);
      EXPECT_TRUE(near(got[1 + i], world[i] * s.inverseBind[i])) << when << ": " << s.names[i];
    }
  };
  check("at start");
  e.find("LeftUpperArm")->transform().setLocalRotation(glm::angleAxis(0.7f, glm::vec3(0, 0, 1)));
  e.find("LeftLowerLeg")->transform().setLocalRotation(glm::angleAxis(1.2f, glm::vec3(1, 0, 0)));
  e.find("Hero")->transform().setPosition({1, 2, 3});
  check("posed and moved");
  e.find("Head")->transform().SetParent(nullptr);  // thrown off, as a ragdoll's part might be
  e.find("Head")->transform().setPosition({9, 1, 9});
  check("a joint moved out of the rig");
  Destroy(e.find("LeftLowerLeg"));  // and its foot and toes with it
  e.frame(1.0 / 60);
  ASSERT_EQ(e.find("LeftFoot"), nullptr);
  check("a leg destroyed");
  EXPECT_EQ(errors(), 0u);
}

}  // namespace
}  // namespace ht::testing_platform
