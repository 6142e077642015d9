// The interface pass on a real GL context (offscreen, desktop core and ES):
// fills, texts and button looks land where the layout puts them, and a
// screenful of texts goes out in one draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/gl_context.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/register_platform.h"
#include "platform/render/ui_renderer.h"
#include "platform/render/world_renderer.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"
#include "test_support.h"

namespace ht {
namespace {

// A quarter of the reference screen: layout pixels are half window pixels.
constexpr int kW = 640, kH = 360;

using test::Rgb;

class UiRenderTest : public test::GlTest {
 protected:
  UiRenderTest() : GlTest(kW, kH) {}
  void SetUp() override {
    GlTest::SetUp();
    // Fatal assertions in the base SetUp do not stop this function; going on would create the
    // renderer without a working context.
    if (HasFatalFailure()) return;
    std::string err;
    ui_ = UiRenderer::create(GetParam(), HT_CONTENT_DIR, err);
    ASSERT_TRUE(ui_) << err;
    // Root for the elements of each test: element() hangs an object here unless it is given
    // another parent.
    canvas_ = engine_.createObject("Canvas");
    canvas_->AddComponent<Canvas>();
  }
  void TearDown() override {
    // Released before the base TearDown destroys the context that its GL objects belong to.
    ui_.reset();
    GlTest::TearDown();
  }

  // Places an element by anchor and size in layout pixels. Anchors are fractions of the parent
  // with y counted from the bottom, so 0.75 on the 360 px window is centred at window y 90.
  GameObject* element(const char* name, glm::vec2 anchor, glm::vec2 size, GameObject* parent = nullptr) {
    GameObject* o = engine_.createObject(name, &(parent ? parent : canvas_)->transform());
    auto* l = o->AddComponent<RectLayout>();
    l->anchor = anchor;
    l->size = size;
    return o;
  }
  Image* image(GameObject* o, glm::vec4 c) {
    auto* i = o->AddComponent<Image>();
    i->color = c;
    return i;
  }
  // Draws over a fresh black frame, so nothing from an earlier call remains in the pixels. The
  // engine is not stepped: changes a test makes to components must show through draw() alone.
  // Without a pointer the buttons are drawn in their resting look.
  std::vector<std::uint8_t> frame(const std::string& picture, const UiPointer* pointer = nullptr) {
    gl::glClearColor(0, 0, 0, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ui_->draw(engine_, kW, kH, pointer);
    EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return readFrame(picture);
  }
  // Counts pixels with red above 128, which is enough to find light text on black. The upper
  // bounds are exclusive, so 640 is a valid x1; the area must lie within the frame, because at()
  // indexes the pixels directly.
  int bright(const std::vector<std::uint8_t>& px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += at(px, x, y).r > 128;
    return n;
  }

  std::unique_ptr<UiRenderer> ui_;
  GameObject* canvas_ = nullptr;
};

TEST_P(UiRenderTest, AFillCoversItsShareFromTheLeftAndMovesWithIt) {
  // 600 layout pixels wide, centred: window x 170..470, y 170..190.
  Image* bar = image(element("Bar", {0.5f, 0.5f}, {600, 40}), {1, 0, 0, 1});
  // A quarter of the 300 window pixels is 75, so the fill ends at x 245 and the sample at 250 is
  // just past it. At 0.75 it ends at 395, between the samples at 390 and 410.
  bar->fillAmount = 0.25f;
  auto px = frame("ui-fill");
  EXPECT_GT(at(px, 180, 180).r, 200) << "inside the filled quarter";
  EXPECT_LT(at(px, 250, 180).r, 30) << "past the quarter";
  EXPECT_LT(at(px, 180, 200).r, 30) << "below the bar";
  bar->fillAmount = 0.75f;
  px = frame("ui-fill-more");
  EXPECT_GT(at(px, 390, 180).r, 200);
  EXPECT_LT(at(px, 410, 180).r, 30);
}

TEST_P(UiRenderTest, TextsShowTheirLettersInsideTheirBoxAlignedAsAsked) {
  GameObject* left = element("Left", {0.5f, 0.75f}, {1000, 80});
  Text* t = left->AddComponent<Text>();
  t->text = "Héllo";
  t->fontSize = 60;
  t->alignment = TextAlign::Left;
  GameObject* right = element("Right", {0.5f, 0.25f}, {1000, 80});
  Text* r = right->AddComponent<Text>();
  r->text = "Héllo";
  r->fontSize = 60;
  r->alignment = TextAlign::Right;
  // Each text has to stay in its own part of a 500 px wide box: the left one within 130 px of its
  // edge, the right one likewise, with the far side of the window empty.
  auto px = frame("ui-text");
  // Boxes: x 70..570; Left y 70..110, Right y 250..290.
  EXPECT_GT(bright(px, 70, 70, 200, 110), 100) << "left text starts at the left edge";
  EXPECT_EQ(bright(px, 300, 70, 640, 110), 0);
  EXPECT_GT(bright(px, 440, 250, 570, 290), 100) << "right text ends at the right edge";
  EXPECT_EQ(bright(px, 0, 250, 340, 290), 0);
  EXPECT_EQ(bright(px, 0, 120, 640, 240), 0) << "nothing between the boxes";
}

TEST_P(UiRenderTest, AScreenfulOfTextsAndPlainImagesIsOneDraw) {
  // Eight columns by five rows. Columns are 64 window pixels apart and rows 72, while a cell is 60
  // by 30, so the cells do not overlap.
  for (int i = 0; i < 40; ++i) {
    GameObject* o = element("Cell", {0.1f + 0.1f * static_cast<float>(i % 8), 0.1f + 0.2f * static_cast<float>(i / 8)},
                            {120, 60});
    image(o, {0.1f, 0.2f, 0.6f, 1});
    GameObject* label = engine_.createObject("Label", &o->transform());
    Text* t = label->AddComponent<Text>();
    t->text = "Level " + std::to_string(i + 1);
    // Sizes cycle through 20, 26 and 32, so the single draw has to hold glyphs of several sizes as
    // well as the plain fills.
    t->fontSize = 20 + static_cast<float>(i % 3) * 6;
  }
  frame("ui-many");
  EXPECT_EQ(ui_->lastDraws(), 1);
  EXPECT_TRUE(Log::get().captured().empty());
}

TEST_P(UiRenderTest, ButtonsLookHoveredPressedAndDisabled) {
  GameObject* on = element("On", {0.25f, 0.5f}, {400, 200});
  image(on, {0.2f, 0.2f, 1, 1});
  on->AddComponent<Button>();
  GameObject* off = element("Off", {0.75f, 0.5f}, {400, 200});
  image(off, {0.2f, 0.2f, 1, 1});
  off->AddComponent<Button>()->interactable = false;
  // The button centres in window pixels: 0.25 and 0.75 of 640, and half of 360.
  const int onX = 160, offX = 480, y = 180;

  auto px = frame("ui-button");
  const Rgb normal = at(px, onX, y), disabled = at(px, offX, y);
  EXPECT_LT(disabled.b, normal.b - 60) << "a button that cannot be pressed is greyed";

  UiPointer pointer;
  pointer.setScreen(kW, kH);
  pointer.move(static_cast<float>(onX), static_cast<float>(y));
  // update() matches the pointer's position against the buttons in the engine, so it has to follow
  // each move or press and come before the frame that should show it.
  pointer.update(engine_);
  const Rgb hovered = at(frame("ui-button-hover", &pointer), onX, y);
  // The image's blue is already at 1 and may have no room to rise, so red is added in to let the
  // lighter look show.
  EXPECT_GT(hovered.b + hovered.r, normal.b + normal.r) << "lighter under the pointer";
  pointer.down(static_cast<float>(onX), static_cast<float>(y));
  pointer.update(engine_);
  const Rgb pressed = at(frame("ui-button-pressed", &pointer), onX, y);
  // The pointer is still over the button here, so the pressed look has to win over the hovered
  // one.
  EXPECT_LT(pressed.b, normal.b - 30) << "darker while held";
}

TEST_P(UiRenderTest, AMissingSpriteIsOneErrorAndTheImageStillShows) {
  Image* img = image(element("Img", {0.5f, 0.5f}, {200, 200}), {0, 1, 0, 1});
  img->sprite = "no-such-sprite";
  auto px = frame("ui-sprite-missing");
  // A second frame with the same missing sprite must add no log line; the count below covers both
  // frames.
  frame("ui-sprite-missing-again");
  EXPECT_GT(at(px, 320, 180).g, 200);
  EXPECT_EQ(Log::get().captured().size(), 1u);
  img->sprite = "bar";
  px = frame("ui-sprite");
  // The sprite is multiplied by the image's green. The total of one log line must not change
  // either, so switching to a sprite that exists reports nothing.
  EXPECT_GT(at(px, 320, 180).g, 150) << "the white bar takes the image's colour";
  EXPECT_EQ(Log::get().captured().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Contexts, UiRenderTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Es" : "Core"; });

}  // namespace
}  // namespace ht
