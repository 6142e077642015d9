// The scene renderer on a real GL context (offscreen, desktop core and ES):
// shaders build on both, and the pictures show what the scene holds.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/gl_context.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/register_platform.h"
#include "platform/render/renderer.h"
#include "platform/render/world_renderer.h"
#include "test_support.h"

namespace ht {
namespace {

constexpr int kW = 160, kH = 120;

using test::Rgb;

class RenderTest : public test::GlTest {
 protected:
  RenderTest() : GlTest(kW, kH) {}
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    std::string err;
    renderer_ = WorldRenderer::create(GetParam(), err);
    ASSERT_TRUE(renderer_) << err;
  }
  void TearDown() override {
    renderer_.reset();
    GlTest::TearDown();
  }

  GameObject* camera(glm::vec3 pos, glm::vec3 euler = {}, const char* tag = "MainCamera") {
    GameObject* o = engine_.createObject("Camera");
    o->tag = tag;
    o->transform().setPosition(pos);
    o->transform().setRotation(math::euler(euler));
    o->AddComponent<Camera>();
    return o;
  }
  MeshRenderer* shape(const char* mesh, glm::vec3 pos, glm::vec4 color, glm::vec3 size = {1, 1, 1}) {
    GameObject* o = engine_.createObject(mesh);
    o->transform().setPosition(pos);
    auto* mr = o->AddComponent<MeshRenderer>();
    mr->mesh = mesh;
    mr->color = color;
    mr->size = size;
    return mr;
  }
  // Draws a frame, keeps it as a PNG for a look, and returns its pixels.
  std::vector<std::uint8_t> frame(const std::string& picture) {
    renderer_->draw(engine_, kW, kH);
    EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return readFrame(picture);
  }
  static bool reddish(Rgb c) { return c.r > 100 && c.r > 2 * c.g && c.r > 2 * c.b; }

  std::unique_ptr<WorldRenderer> renderer_;
};

TEST_P(RenderTest, ContextIsTheOneAskedFor) {
  std::string version = reinterpret_cast<const char*>(gl::glGetString(GL_VERSION));
  EXPECT_EQ(version.find("OpenGL ES") != std::string::npos, GetParam()) << version;
}

TEST_P(RenderTest, RedBoxInFrontOfTheCameraShowsRedAtTheCentre) {
  camera({0, 1, -5});
  shape("box", {0, 1, 0}, {1, 0, 0, 1});
  auto px = frame("red-box");
  Rgb c = at(px, kW / 2, kH / 2);
  EXPECT_TRUE(reddish(c)) << c.r << "," << c.g << "," << c.b;
  // The corner is sky: blue over red.
  Rgb sky = at(px, 2, 2);
  EXPECT_GT(sky.b, sky.r);
}

// +X is right and +Y up on screen, whatever glm's own handedness.
TEST_P(RenderTest, AxesAppearWhereTheGameExpectsThem) {
  camera({0, 0, -8});
  shape("box", {2.5f, 0, 0}, {1, 0, 0, 1});
  shape("box", {0, 2, 0}, {0, 1, 0, 1});
  auto px = frame("axes");
  Rgb right = at(px, kW / 2 + 30, kH / 2), left = at(px, kW / 2 - 30, kH / 2);
  EXPECT_TRUE(reddish(right)) << right.r << "," << right.g << "," << right.b;
  EXPECT_FALSE(reddish(left));
  Rgb top = at(px, kW / 2, kH / 2 - 25);
  EXPECT_GT(top.g, 2 * top.r) << top.r << "," << top.g << "," << top.b;
}

TEST_P(RenderTest, NoCameraLogsOneErrorAndClearsTheFrame) {
  shape("box", {0, 0, 3}, {1, 0, 0, 1});
  for (int i = 0; i < 3; ++i) renderer_->draw(engine_, kW, kH);
  auto px = frame("no-camera");
  EXPECT_EQ(test::errorCount(), 1u);
  Rgb first = at(px, 0, 0);
  for (int y = 0; y < kH; y += 7)
    for (int x = 0; x < kW; x += 7) {
      Rgb c = at(px, x, y);
      ASSERT_TRUE(c.r == first.r && c.g == first.g && c.b == first.b) << x << "," << y;
    }
  EXPECT_EQ(renderer_->lastFrame().draws, 0);
}

TEST_P(RenderTest, TheMainCameraWinsOverAnEarlierOne) {
  camera({0, 0, -5}, {0, 180, 0}, "Untagged");  // looks away
  camera({0, 0, -5});
  shape("sphere", {0, 0, 0}, {1, 0, 0, 1});
  auto px = frame("main-camera");
  EXPECT_TRUE(reddish(at(px, kW / 2, kH / 2)));
}

TEST_P(RenderTest, HiddenShapesAreNotDrawn) {
  camera({0, 0, -5});
  shape("box", {0, 0, 0}, {1, 0, 0, 1})->setEnabled(false);
  shape("box", {0, 0, 0.5f}, {1, 0, 0, 1})->gameObject().SetActive(false);
  auto px = frame("hidden");
  EXPECT_FALSE(reddish(at(px, kW / 2, kH / 2)));
}

// A sun straight overhead: the ground under a box is darker than beside it.
TEST_P(RenderTest, ABoxCastsAShadowOnTheGround) {
  GameObject* sun = engine_.createObject("Sun");
  sun->transform().setRotation(math::euler(90, 0, 0));
  sun->AddComponent<Lighting>();
  camera({0, 6, -6}, {45, 0, 0});
  shape("plane", {0, 0, 0}, {0.8f, 0.8f, 0.8f, 1}, {40, 1, 40});
  shape("box", {0, 3, 0}, {0.2f, 0.2f, 1, 1}, {1.5f, 0.2f, 1.5f});
  auto px = frame("shadow");
  // The camera looks at the ground point under the box; beside it is lit.
  Rgb under = at(px, kW / 2, kH / 2), beside = at(px, kW / 2 + 50, kH / 2);
  EXPECT_LT(under.r + 40, beside.r) << under.r << " vs " << beside.r;
}

TEST_P(RenderTest, UnknownMeshIsReportedOnceAndSkipped) {
  camera({0, 0, -5});
  shape("cone", {0, 0, 0}, {1, 0, 0, 1});
  renderer_->draw(engine_, kW, kH);
  auto px = frame("unknown-mesh");
  EXPECT_FALSE(reddish(at(px, kW / 2, kH / 2)));
  int errors = 0;
  for (const std::string& line : Log::get().captured()) errors += line.find("\"cone\"") != std::string::npos;
  EXPECT_EQ(errors, 1);
}

std::vector<MeshRenderer*> scatter(RenderTest* t, int n, std::function<MeshRenderer*(const char*, glm::vec3)> add) {
  (void)t;
  static const char* kinds[] = {"box", "sphere", "capsule", "cylinder", "plane"};
  std::vector<MeshRenderer*> out;
  for (int i = 0; i < n; ++i)
    out.push_back(add(kinds[i % 5], {static_cast<float>(i % 20) - 10, static_cast<float>(i / 20 % 10),
                                     static_cast<float>(i / 200) * 3 + 5}));
  return out;
}

TEST_P(RenderTest, DrawsPerFrameDoNotGrowWithTheNumberOfShapes) {
  camera({0, 5, -20});
  auto add = [this](const char* k, glm::vec3 p) { return shape(k, p, {0.3f, 0.6f, 0.3f, 1}); };
  auto seeThrough = [this](const char* k, glm::vec3 p) { return shape(k, p + glm::vec3(0, 0, -2), {1, 1, 1, 0.5f}); };
  scatter(this, 10, add);
  scatter(this, 10, seeThrough);
  frame("ten");
  RenderStats ten = renderer_->lastFrame();
  scatter(this, 990, add);
  scatter(this, 990, seeThrough);
  frame("thousand");
  RenderStats thousand = renderer_->lastFrame();
  // Shadow, opaque and see-through passes for each of the five kinds, and the sky.
  EXPECT_EQ(ten.draws, 16);
  EXPECT_EQ(thousand.draws, ten.draws);
  EXPECT_GT(thousand.triangles, 50 * ten.triangles);
}

// Each kind's size: the pixel just inside its documented outline is covered,
// the one just outside is not. The camera looks along +Z from 10 m with a
// 60 degree lens, so a metre at the target is kH / (2 * 10 * tan 30) pixels.
struct SizeCase {
  const char* name;
  const char* mesh;
  glm::vec3 size;
  float halfHeight;  // metres from the centre up to the outline
};

class RenderSizeTest : public RenderTest {};

TEST_P(RenderSizeTest, EachKindFillsItsDocumentedSize) {
  static const SizeCase cases[] = {
      {"box", "box", {1, 3, 1}, 1.5f},          {"sphere", "sphere", {3, 1, 1}, 1.5f},
      {"capsule", "capsule", {1, 3, 1}, 1.5f},  {"fat_capsule", "capsule", {2, 1, 2}, 1.0f},
      {"cylinder", "cylinder", {1, 3, 1}, 1.5f},
  };
  const float pxPerMetre = kH / (2 * 10 * std::tan(glm::radians(30.0f)));
  GameObject* cam = camera({0, 0, -10});
  (void)cam;
  for (const SizeCase& c : cases) {
    MeshRenderer* mr = shape(c.mesh, {0, 0, 0}, {1, 0, 0, 1}, c.size);
    auto px = frame(std::string("size-") + c.name);
    int inside = kH / 2 - static_cast<int>(c.halfHeight * pxPerMetre * 0.85f);
    int outside = kH / 2 - static_cast<int>(c.halfHeight * pxPerMetre * 1.15f);
    EXPECT_TRUE(reddish(at(px, kW / 2, inside))) << c.name;
    for (float f : {0.0f, 0.3f, 0.6f})  // and solid all the way in
      EXPECT_TRUE(reddish(at(px, kW / 2, kH / 2 - static_cast<int>(c.halfHeight * pxPerMetre * f)))) << c.name;
    EXPECT_FALSE(reddish(at(px, kW / 2, outside))) << c.name;
    engine_.destroy(&mr->gameObject());
    engine_.frame(1.0 / 60);
  }
}

std::string profileName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Es3" : "Core33"; }

INSTANTIATE_TEST_SUITE_P(Profiles, RenderTest, ::testing::Values(false, true), profileName);
INSTANTIATE_TEST_SUITE_P(Profiles, RenderSizeTest, ::testing::Values(false, true), profileName);

}  // namespace
}  // namespace ht
