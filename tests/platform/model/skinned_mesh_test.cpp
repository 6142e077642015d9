// The skinned mesh builds its skeleton as scene objects and hands them to the
// character's animator.
#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace ht::testing_platform
