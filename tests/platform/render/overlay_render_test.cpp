// The minimap and advert pass on a real GL context (offscreen, desktop core
// and ES): banners, pages and the minimap land where their layout puts them.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/render/gl_context.h"
#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/minimap/minimap.h"
#include "platform/register_platform.h"
#include "platform/render/overlays.h"
#include "platform/render/painter_2d.h"
#include "platform/render/world_renderer.h"

namespace ht {
namespace {

// 640x360: one dp is one pixel; the interface layout is scaled by a half.
constexpr int kW = 640, kH = 360;

using test::Rgb;
// Allows each channel to be off by 4 either way, ends included, for colours that went through
// blending or rounding on the GPU. Bare background is compared exactly instead.
bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 4; }

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBannerFill{250, 247, 235};
constexpr Rgb kPage{18, 20, 28};
constexpr Rgb kCloseReady{245, 245, 245};
constexpr Rgb kCloseWaiting{89, 92, 102};

class OverlayRenderTest : public test::GlTest {
 protected:
  OverlayRenderTest() : GlTest(kW, kH) {}
  void SetUp() override {
    GlTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the painter would be created with no context current.
    if (HasFatalFailure()) return;
    std::string err;
    painter_ = render::Painter2d::create(GetParam(), std::string(HT_CONTENT_DIR) + "/fonts/DejaVuSans.ttf", err);
    ASSERT_TRUE(painter_) << err;
    App::setCurrent(&app_);
    sdk().reset();
    // The lambda reads the fixture's field, so time stands still until a test adds to clock_.
    sdk().setClock([this] { return clock_; });
    sdk().setLoadDelay(0);
  }
  void TearDown() override {
    sdk().reset();
    App::setCurrent(nullptr);
    // The painter has to go while its GL context still exists; GlTest::TearDown destroys the
    // context.
    painter_.reset();
    EXPECT_EQ(test::errorLines(), std::vector<std::string>{});
    GlTest::TearDown();
  }
  static ads::AdSdk& sdk() { return ads::AdSdk::get(); }

  // Clears to black, so an exact kBlack means nothing was drawn at that pixel. The minimap goes to
  // the painter before the adverts, and the SDK is not pumped here: a test does that itself when
  // it wants pending answers delivered.
  std::vector<std::uint8_t> frame() {
    gl::glClearColor(0, 0, 0, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    painter_->begin(kW, kH);
    render::drawMinimap(*painter_, engine_, kW, kH);
    render::drawAdverts(*painter_, kW, kH);
    painter_->end();
    EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return readFrame();
  }

  std::unique_ptr<render::Painter2d> painter_;
  App app_;
  double clock_ = 10;
};

TEST_P(OverlayRenderTest, BannersShowWhileVisibleAtTheirPlaces) {
  // A 320 px banner centred in 640 leaves 160 px on each side. The samples sit 10 px inside those
  // edges (170 and 470) or 10 px outside (150).
  ads::BannerView top("unit-b", {320, 100}, ads::AdPosition::Top);  // x 160..480, y 0..100
  ads::BannerView rect("unit-m", ads::kMediumRectangle, ads::AdPosition::BottomLeft);  // x 0..300, y 110..360
  top.loadAd();
  rect.loadAd();
  // Hidden before its load is answered, so the answer that arrives in pump() must not bring it
  // into view.
  rect.hide();
  auto px = frame();
  EXPECT_EQ(at(px, 170, 50), kBlack) << "nothing before the load answers";
  sdk().pump();
  px = frame();
  EXPECT_TRUE(near(at(px, 170, 90), kBannerFill)) << at(px, 170, 90);
  EXPECT_TRUE(near(at(px, 470, 50), kBannerFill)) << at(px, 470, 50);
  EXPECT_EQ(at(px, 150, 50), kBlack) << "left of the banner";
  EXPECT_EQ(at(px, 300, 105), kBlack) << "below it";
  EXPECT_EQ(at(px, 20, 340), kBlack) << "the rectangle is hidden";
  // No second load or pump follows: the advert loaded while hidden, and show() alone makes it
  // appear in the next frame.
  rect.show();
  px = frame();
  EXPECT_TRUE(near(at(px, 20, 340), kBannerFill)) << at(px, 20, 340);
  EXPECT_TRUE(near(at(px, 290, 120), kBannerFill)) << at(px, 290, 120);
  EXPECT_EQ(at(px, 310, 340), kBlack);
}

TEST_P(OverlayRenderTest, APageCoversEverythingWithItsCloseButtonTopRight) {
  ads::BannerView top("unit-b", {320, 100}, ads::AdPosition::Top);
  top.loadAd();
  ads::RewardedAd video("unit-r");
  video.loadAd();
  // The first pump answers both loads, so the video is ready to show; the second, after show(),
  // lets the page open.
  sdk().pump();
  video.show();
  sdk().pump();
  // The close button: 40 px round, centred at (608, 32); its top edge is off the cross.
  auto px = frame();
  // The point (170, 90) lies on the loaded banner, so finding the page colour there shows that the
  // page is drawn over it.
  for (auto [x, y] : {std::pair{2, 2}, {170, 90}, {637, 357}, {2, 357}})
    EXPECT_TRUE(near(at(px, x, y), kPage)) << x << "," << y << " " << at(px, x, y);
  EXPECT_TRUE(near(at(px, 608, 16), kCloseWaiting)) << "counting down " << at(px, 608, 16);
  // Moves time by exactly the countdown, so the button must already be ready when the remaining
  // time reaches zero.
  clock_ += ads::AdSdk::kRewardedCountdown;
  px = frame();
  EXPECT_TRUE(near(at(px, 608, 16), kCloseReady)) << "closable " << at(px, 608, 16);
  EXPECT_TRUE(near(at(px, 608, 32), kPage)) << "the cross in its middle";
  sdk().closeFullScreen();
  px = frame();
  // This corner is clear of the top banner, which spans only y 0..100 and may be visible again
  // once the page closes.
  EXPECT_EQ(at(px, 2, 357), kBlack) << "gone with the close";
}

TEST_P(OverlayRenderTest, MinimapShowsTheArrowAndATargetAhead) {
  GameObject* player = engine_.createObject("Player");
  GameObject* enemy = engine_.createObject("Target");
  enemy->tag = "Enemy2";
  enemy->transform().setPosition({0, 0, 8});  // 8 m ahead of a player facing +Z
  GameObject* map = engine_.createObject("Minimap");
  auto* mc = map->AddComponent<MinimapController>();
  mc->setTarget(&player->transform());
  mc->targetTags = {"Enemy2"};
  // Runs the components once, so the controller has had a frame with its target and tags before
  // anything is drawn.
  engine_.frame(1.0 / 60);
  // The square: 100 px at (8, 40); its middle (58, 90); 100 px span 46.2 m.
  auto px = frame();
  // At 100 px per 46.2 m, 8 m is about 17.3 px, hence the sample 17 px above the middle. The arrow
  // is read 2 px above the middle.
  const Rgb arrow = at(px, 58, 88), dot = at(px, 58, 90 - 17);
  EXPECT_GT(arrow.b, 200) << arrow;
  EXPECT_GT(dot.r, 200) << dot;
  EXPECT_LT(dot.g, 90) << dot;
  EXPECT_EQ(at(px, 120, 90), kBlack) << "right of the square";
  // No engine frame runs after this, so the drawing itself has to notice that the object is
  // inactive.
  map->SetActive(false);
  px = frame();
  EXPECT_EQ(at(px, 58, 73), kBlack) << "a hidden minimap is not drawn";
}

INSTANTIATE_TEST_SUITE_P(Contexts, OverlayRenderTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Es" : "Core"; });

}  // namespace
}  // namespace ht
