// Skinned characters on a real GL context: the skin goes wherever the joint
// objects are, the skins and tints show, and each character costs one draw
// and one joint upload a frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/render/gl_context.h"
#include "platform/anim/animator.h"
#include "platform/math/math.h"
#include "platform/model/model.h"
#include "platform/render/renderer.h"
#include "platform/model/rig.h"
#include "platform/render/world_renderer.h"

namespace ht {
namespace {

constexpr int kW = 160, kH = 120;
using test::Rgb;

class SkinningTest : public test::GlTest {
 protected:
  SkinningTest() : GlTest(kW, kH) {}
  void SetUp() override {
    registerRenderTypes();
    registerAnimationTypes();
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    engine_.setContentDir(HT_CONTENT_DIR);
    std::string err;
    renderer_ = WorldRenderer::create(GetParam(), err);
    ASSERT_TRUE(renderer_) << err;
    // Looking at a character's chest from 2.5 m in front of it.
    GameObject* cam = engine_.createObject("Camera");
    cam->tag = "MainCamera";
    cam->transform().setPosition({0, 1.2f, 2.5f});
    cam->transform().setRotation(math::euler(0, 180, 0));
    cam->AddComponent<Camera>();
  }
  void TearDown() override {
    renderer_.reset();
    GlTest::TearDown();
  }

  // A character on the origin facing the camera, its model on "Body".
  SkinnedMeshRenderer* character(glm::vec3 pos, const std::string& texture = "", glm::vec4 tint = glm::vec4(1)) {
    GameObject* hero = engine_.createObject("Hero");
    hero->transform().setPosition(pos);
    hero->AddComponent<Animator>();
    GameObject* body = engine_.createObject("Body", &hero->transform());
    auto* smr = body->AddComponent<SkinnedMeshRenderer>();
    smr->model = ModelRef(loadModel(HT_CONTENT_DIR, "ninja.glb"));
    smr->texture = texture;
    smr->tint = tint;
    return smr;
  }
  std::vector<std::uint8_t> frame(const std::string& picture) {
    engine_.frame(1.0 / 60);  // starts new characters: their joints exist from here
    renderer_->draw(engine_, kW, kH);
    EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return readFrame(picture);
  }
  // The mean colour of the frame's centre column, where the body stands.
  Rgb body(const std::vector<std::uint8_t>& px) const {
    int r = 0, g = 0, b = 0, n = 0;
    for (int y = kH / 4; y < 3 * kH / 4; ++y)
      for (int x = kW / 2 - 4; x <= kW / 2 + 4; ++x, ++n) {
        Rgb c = at(px, x, y);
        r += c.r, g += c.g, b += c.b;
      }
    return {r / n, g / n, b / n};
  }

  std::unique_ptr<WorldRenderer> renderer_;
};

TEST_P(SkinningTest, TheSkinGoesWhereTheJointObjectsAre) {
  auto empty = frame("skin-none");
  SkinnedMeshRenderer* smr = character({0, 0, 0}, "", {1, 1, 1, 1});
  auto standing = frame("skin-standing");
  EXPECT_NE(body(standing), body(empty)) << "the ninja stands in front of the camera";
  // Hips carry the whole body: moved 3 m up, they leave the view empty.
  Transform* hips = engine_.find("Hips") ? &engine_.find("Hips")->transform() : nullptr;
  ASSERT_NE(hips, nullptr);
  ASSERT_EQ(smr->joints().front().get(), hips);
  hips->setPosition(hips->position() + glm::vec3(0, 3, 0));
  auto lifted = frame("skin-lifted");
  EXPECT_EQ(body(lifted), body(empty));
}

TEST_P(SkinningTest, SkinsAndTintsShow) {
  character({0, 0, 0});
  Rgb blue = body(frame("skin-blue"));
  EXPECT_GT(blue.b, blue.r) << blue;
  engine_.find("Body")->GetComponent<SkinnedMeshRenderer>()->texture = "nskinrd.jpg";
  Rgb red = body(frame("skin-red"));
  EXPECT_GT(red.r, red.b) << red;
  engine_.find("Body")->GetComponent<SkinnedMeshRenderer>()->tint = {0.2f, 1, 0.2f, 1};
  Rgb tinted = body(frame("skin-tinted"));
  EXPECT_LT(tinted.r, red.r / 2) << tinted;
}

TEST_P(SkinningTest, MissingSkinImageIsReportedOnceAndTheTintShows) {
  character({0, 0, 0}, "no-such-skin.png", {1, 0.1f, 0.1f, 1});
  frame("");
  Rgb c = body(frame("skin-missing"));
  EXPECT_GT(c.r, 2 * c.b) << c;
  int errors = 0;
  for (const std::string& line : Log::get().captured()) errors += line.find("no-such-skin.png") != std::string::npos;
  EXPECT_EQ(errors, 1);
}

// The GPU does the skinning: characters add draws and joint uploads one each,
// whatever their joint count, and none when there are none.
TEST_P(SkinningTest, OneDrawAndOneJointUploadPerCharacter) {
  frame("");
  const RenderStats none = renderer_->lastFrame();
  EXPECT_EQ(none.skinnedDraws, 0);
  EXPECT_EQ(none.jointUploads, 0);
  int made = 0;
  for (int n : {1, 4}) {
    for (; made < n; ++made) character({made * 1.0f - 1.5f, 0, 1});
    frame("");
    const RenderStats s = renderer_->lastFrame();
    EXPECT_EQ(s.skinnedDraws, n);
    EXPECT_EQ(s.jointUploads, n);
    EXPECT_EQ(s.draws - none.draws, 2 * n) << "the main pass and the sun's shadow pass";
  }
}

std::string profileName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Es3" : "Core33"; }
INSTANTIATE_TEST_SUITE_P(Profiles, SkinningTest, ::testing::Values(false, true), profileName);

}  // namespace
}  // namespace ht
