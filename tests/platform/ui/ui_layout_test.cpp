/*
 * Checks where interface elements land in a window, which button a press reaches and how presses
 * become clicks. Scenes come from inline JSON in 1280x720 reference units, with anchors and
 * offsets pointing up, while the resulting rects are window pixels with y pointing down. The tests
 * build on each other: rects from uiRectOf and layoutUi, then the hit test buttonAt, then
 * UiPointer, which takes events and acts on them in update(). Window sizes are passed in, but
 * insets and density are set globally and have to be put back.
 */
#include "platform/ui/layout.h"

#include "platform/core/screen.h"
#include "platform/core/content.h"
#include "platform/ui/pointer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui.h"
#include "platform/platform_scene.h"

namespace ht {
namespace {

// One layout in one window with the pixel rect it must give; want's x and y are the top-left
// corner, counted from the window's top left.
struct PlaceCase {
  const char* name;
  const char* layout;  // the element's RectLayout fields
  int windowW, windowH;
  UiRect want;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class UiPlacement : public testing_platform::SceneTest, public testing::WithParamInterface<PlaceCase> {};

// Worked example, CentreDefault_4x3: the scale is the smaller of 1024/1280 = 0.8 and 768/720, so
// 200x100 becomes 160x80, centred at x (1024-160)/2 = 432 and y (768-80)/2 = 344. In
// LowerThird_20x9 the anchor 0.3 counts from the bottom: 0.7 * 720 = 504 from the top, less half
// the height of 24, gives 492.
TEST_P(UiPlacement, ElementLandsWhereItsLayoutSays) {
  const PlaceCase& c = GetParam();
  // The case's fields are pasted in after the type and a comma, so layout must be bare JSON fields
  // without braces around them.
  load(std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "El", "components": [{"type": "RectLayout", )") +
       c.layout + R"(}]}]}]})");
  const auto r = uiRectOf(*engine_->findPath("Canvas/El"), c.windowW, c.windowH);
  // The lines below dereference r, so the test has to stop here if there is no rect.
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->x, c.want.x);
  EXPECT_FLOAT_EQ(r->y, c.want.y);
  EXPECT_FLOAT_EQ(r->w, c.want.w);
  EXPECT_FLOAT_EQ(r->h, c.want.h);
}

// 16:9 windows scale the 1280x720 reference evenly; 20:9 ones keep the
// height and widen the canvas, so anchored edges follow the real edges.
INSTANTIATE_TEST_SUITE_P(
    Layout, UiPlacement,
    testing::Values(
        PlaceCase{"CentreDefault_16x9", R"("size": [200, 100])", 1280, 720, {540, 310, 200, 100}},
        PlaceCase{"CentreDefault_16x9_1080p", R"("size": [200, 100])", 1920, 1080, {810, 465, 300, 150}},
        PlaceCase{"CentreDefault_20x9", R"("size": [200, 100])", 1600, 720, {700, 310, 200, 100}},
        PlaceCase{"TopLeftCorner_16x9", R"("anchor": [0, 1], "pivot": [0, 1], "size": [100, 50])", 1280, 720,
                  {0, 0, 100, 50}},
        PlaceCase{"TopRightCorner_20x9", R"("anchor": [1, 1], "pivot": [1, 1], "size": [100, 50])", 2400, 1080,
                  {2250, 0, 150, 75}},
        PlaceCase{"BottomLeftCorner_20x9", R"("anchor": [0, 0], "pivot": [0, 0], "size": [100, 50])", 1600, 720,
                  {0, 670, 100, 50}},
        PlaceCase{"OffsetUpAndRight_16x9", R"("anchor": [0.5, 0.5], "offset": [40, 60], "size": [100, 50])", 1280,
                  720, {630, 275, 100, 50}},
        PlaceCase{"OffsetScales_1080p", R"("anchor": [0, 0], "pivot": [0, 0], "offset": [20, 10], "size": [100, 50])",
                  1920, 1080, {30, 990, 150, 75}},
        PlaceCase{"LowerThird_20x9", R"("anchor": [0.5, 0.3], "size": [500, 24])", 1600, 720, {550, 492, 500, 24}},
        PlaceCase{"PivotBottomCentre_16x9", R"("anchor": [0.5, 1], "pivot": [0.5, 0], "size": [100, 50])", 1280, 720,
                  {590, -50, 100, 50}},
        // Narrower than 16:9: the width decides, the canvas grows taller.
        PlaceCase{"CentreDefault_4x3", R"("size": [200, 100])", 1024, 768, {432, 344, 160, 80}}),
    [](const testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

class UiLayoutTest : public testing_platform::SceneTest {};

// Panel's bottom right corner is pinned to the canvas's: x 1600-400 = 1200, y 720-300 = 420. Fill
// has no RectLayout and takes Panel's rect whole. Corner starts at Fill's top left and moves 10
// right and, as a negative y offset points down, 10 down, to 1210, 430. At 3200x1440 the scale is
// 2, so sizes and offsets double as well.
TEST_F(UiLayoutTest, ChildrenPlaceInsideTheirParentAndPlainObjectsFillIt) {
  load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "RectLayout", "anchor": [1, 0], "pivot": [1, 0], "size": [400, 300]}],
     "children": [
       {"name": "Fill", "children": [
         {"name": "Corner", "components": [{"type": "RectLayout", "anchor": [0, 1], "pivot": [0, 1], "offset": [10, -10], "size": [50, 20]}]}
       ]}
     ]}
  ]}]})");
  EXPECT_EQ(uiRectOf(*engine_->findPath("Canvas"), 1600, 720), (UiRect{0, 0, 1600, 720}));
  EXPECT_EQ(uiRectOf(*engine_->findPath("Canvas/Panel"), 1600, 720), (UiRect{1200, 420, 400, 300}));
  EXPECT_EQ(uiRectOf(*engine_->findPath("Canvas/Panel/Fill"), 1600, 720), (UiRect{1200, 420, 400, 300}));
  EXPECT_EQ(uiRectOf(*engine_->findPath("Canvas/Panel/Fill/Corner"), 1600, 720), (UiRect{1210, 430, 50, 20}));
  EXPECT_EQ(uiRectOf(*engine_->findPath("Canvas/Panel/Fill/Corner"), 3200, 1440), (UiRect{2420, 860, 100, 40}));
}

// An element needs an active chain of parents and an enabled Canvas above it. Inner is active
// itself but sits under an inactive parent, and World/El has a RectLayout but no canvas.
TEST_F(UiLayoutTest, HiddenDisabledOrCanvaslessElementsHaveNoRect) {
  load(R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Off", "active": false, "children": [{"name": "Inner"}]},
      {"name": "On"}
    ]},
    {"name": "Muted", "components": [{"type": "Canvas"}], "children": [{"name": "El"}]},
    {"name": "World", "children": [{"name": "El", "components": [{"type": "RectLayout"}]}]}
  ]})");
  engine_->findPath("Muted")->GetComponent<Canvas>()->setEnabled(false);
  EXPECT_TRUE(uiRectOf(*engine_->findPath("Canvas/On"), 1280, 720));
  EXPECT_FALSE(uiRectOf(*engine_->findPath("Canvas/Off"), 1280, 720));
  EXPECT_FALSE(uiRectOf(*engine_->findPath("Canvas/Off/Inner"), 1280, 720));
  EXPECT_FALSE(uiRectOf(*engine_->findPath("Muted/El"), 1280, 720));
  EXPECT_FALSE(uiRectOf(*engine_->findPath("World/El"), 1280, 720));
  // The list used for drawing must leave out the disabled canvas and the canvasless objects, just
  // as uiRectOf does.
  for (const UiElement& el : layoutUi(*engine_, 1280, 720))
    EXPECT_TRUE(el.object->path().starts_with("Canvas")) << el.object->path() << " should not be drawn";
}

// Two overlapping canvases, a panel over a button, a disabled button and a
// button label; every button's onClick is empty: only the hit test is checked.
class UiHitTest : public testing_platform::SceneTest {
 protected:
  // At 1280x720 the boxes are: Top/Corner 0..100 both ways, Base/Corner 0..200, Play 540..740 x
  // 320..400 with Icon in its leftmost 40 pixels, Locked 540..740 x 536..616, Under 1220..1280 x
  // 660..720, Cover 980..1280 x 420..720 and Inner 1080..1180 x 550..590. Top is listed first but
  // has the higher sortOrder, so file order alone would give the wrong canvas.
  void SetUp() override {
    SceneTest::SetUp();
    load(R"({"objects": [
      {"name": "Top", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [
        {"name": "Corner", "components": [{"type": "RectLayout", "anchor": [0, 1], "pivot": [0, 1], "size": [100, 100]},
          {"type": "Button"}, {"type": "Image"}]}
      ]},
      {"name": "Base", "components": [{"type": "Canvas"}], "children": [
        {"name": "Corner", "components": [{"type": "RectLayout", "anchor": [0, 1], "pivot": [0, 1], "size": [200, 200]},
          {"type": "Button"}, {"type": "Image"}]},
        {"name": "Play", "components": [{"type": "RectLayout", "size": [200, 80]}, {"type": "Button"}, {"type": "Image"}],
         "children": [{"name": "Label", "components": [{"type": "Text", "text": "Play"}]},
                      {"name": "Icon", "components": [{"type": "RectLayout", "anchor": [0, 0.5], "pivot": [0, 0.5], "size": [40, 40]}, {"type": "Image"}]}]},
        {"name": "Locked", "components": [{"type": "RectLayout", "anchor": [0.5, 0.2], "size": [200, 80]},
          {"type": "Button", "interactable": false}, {"type": "Image"}]},
        {"name": "Under", "components": [{"type": "RectLayout", "anchor": [1, 0], "pivot": [1, 0], "size": [60, 60]}, {"type": "Button"}, {"type": "Image"}]},
        {"name": "Cover", "components": [{"type": "RectLayout", "anchor": [1, 0], "pivot": [1, 0], "size": [300, 300]}, {"type": "Image"}],
         "children": [{"name": "Inner", "components": [{"type": "RectLayout", "size": [100, 40]}, {"type": "Button"}, {"type": "Image"}]}]}
      ]}
    ]})");
  }
  // Gives a path so that a failure names the button. "none" stands both for a press on empty
  // canvas and for one caught by something that cannot be clicked.
  std::string at(float x, float y, int w = 1280, int h = 720) {
    Button* b = buttonAt(*engine_, x, y, w, h);
    return b ? b->gameObject().path() : "none";
  }
};

TEST_F(UiHitTest, TopmostCatcherDecides) {
  EXPECT_EQ(at(50, 50), "Top/Corner") << "the higher sortOrder is on top, though it comes first";
  EXPECT_EQ(at(150, 150), "Base/Corner") << "outside the top canvas's button the lower one is reached";
  EXPECT_EQ(at(640, 360), "Base/Play") << "a text label lets the press reach its button";
  // The point is on Icon, which has an Image but no Button, so the press is handed up to the
  // nearest button above it, Play.
  EXPECT_EQ(at(560, 360), "Base/Play") << "an image inside a button presses that button";
  EXPECT_EQ(at(640, 576), "none") << "a button that cannot be pressed takes the press and does nothing";
  // The point is inside Under too, but Cover comes later among the siblings and its Image catches
  // the press; with no button on Cover or above it, nothing is pressed.
  EXPECT_EQ(at(1270, 710), "none") << "a later panel covers an earlier button";
  EXPECT_EQ(at(1130, 570), "Base/Cover/Inner");
  EXPECT_EQ(at(640, 100), "none");
  // In this wider window Play spans 700..900 and Cover begins at y 420, so the point lies on empty
  // canvas.
  EXPECT_EQ(at(1500, 360, 1600, 720), "none");
  EXPECT_EQ(at(800, 360, 1600, 720), "Base/Play") << "20:9 keeps the centre button at the centre";
}

// The steps add up: each switches off one more thing and leaves the earlier ones off.
TEST_F(UiHitTest, HiddenOrSwitchedOffThingsCatchNothing) {
  engine_->findPath("Top/Corner")->SetActive(false);
  EXPECT_EQ(at(50, 50), "Base/Corner");
  // Cover itself stays active; without its enabled Image it no longer catches presses, so the one
  // at its corner falls through to Under.
  engine_->findPath("Base/Cover")->GetComponent<Image>()->setEnabled(false);
  EXPECT_EQ(at(1270, 710), "Base/Under") << "a switched-off image no longer covers";
  engine_->findPath("Base")->GetComponent<Canvas>()->setEnabled(false);
  EXPECT_EQ(at(640, 360), "none");
}

// Counts the clicks each button delivers.
class ClickCounter : public Component {
 public:
  // Publishes hit under the name that the onClick entries call as "ClickCounter.hit".
  static void describe(TypeBuilder<ClickCounter>& t) { t.op("hit", &ClickCounter::hit); }
  void hit() { ++hits; }
  int hits = 0;
};

class UiPointerTest : public testing_platform::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The registry outlives a single test, so the static local adds the type just once per
    // process. It has to happen before load(), which meets "ClickCounter" by name.
    static const bool registered = (Registry::get().add<ClickCounter>("ClickCounter"), true);
    (void)registered;
    // A spans 220..420 and B 860..1060, both 310..410 high, so 320 and 960 are their centres and x
    // 640 is the empty gap between them.
    load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "A", "components": [{"type": "RectLayout", "anchor": [0.25, 0.5], "size": [200, 100]}, {"type": "Image"},
        {"type": "ClickCounter"}, {"type": "Button", "onClick": [{"object": "Canvas/A", "call": "ClickCounter.hit"}]}]},
      {"name": "B", "components": [{"type": "RectLayout", "anchor": [0.75, 0.5], "size": [200, 100]}, {"type": "Image"},
        {"type": "ClickCounter"}, {"type": "Button", "onClick": [{"object": "Canvas/B", "call": "ClickCounter.hit"}]}]}
    ]}]})");
    // Presses are tested against a window of this size, which the coordinates in the tests assume.
    pointer_.setScreen(1280, 720);
  }
  // The path must name an object with a ClickCounter, as neither lookup is checked.
  int hits(const char* path) { return engine_->findPath(path)->GetComponent<ClickCounter>()->hits; }
  // Press and release go through separate update() calls, as in two frames; different end points
  // make it a slide.
  void tap(float x0, float y0, float x1, float y1) {
    pointer_.down(x0, y0);
    pointer_.update(*engine_);
    pointer_.up(x1, y1);
    pointer_.update(*engine_);
  }
  UiPointer pointer_;
};

// Whatever is drawn over the interface (the adverts) sees presses first.
TEST_F(UiPointerTest, AnOverlayTakesItsPressesAndCoversTheButtonsUnderIt) {
  // Plays the part of a full-screen page. The callbacks below capture it by reference, so changing
  // it takes effect without installing them again.
  bool covering = false;
  std::vector<glm::vec2> offered;
  // The first callback is offered a press and returns true to keep it; the second tells whether
  // everything is covered. Both refer to locals of this test, so they may only be called while its
  // body runs.
  pointer_.setOverlay({[&](float x, float y, int w, int h) {
                         EXPECT_EQ(w, 1280);
                         EXPECT_EQ(h, 720);
                         offered.push_back({x, y});
                         return covering || x > 900;  // a banner over B's right half, say
                       },
                       [&] { return covering; }});
  tap(320, 360, 320, 360);
  EXPECT_EQ(hits("Canvas/A"), 1) << "a press the overlay leaves goes on to the button";
  tap(960, 360, 960, 360);
  EXPECT_EQ(hits("Canvas/B"), 0) << "a press the overlay takes, and its release, never reach the button";
  // Two taps make four events, but only the two presses were offered.
  EXPECT_EQ(offered.size(), 2u) << "presses only, not releases";

  // A press held on A when a page comes up over everything: its release clicks nothing.
  pointer_.down(320, 360);
  pointer_.update(*engine_);
  // The update() before this has already made A the pressed button, so the cover arrives in the
  // middle of a press.
  covering = true;
  pointer_.up(320, 360);
  // Leaves the pointer over A, so that the null hovered() below comes from the cover and not from
  // the position.
  pointer_.move(320, 360);
  pointer_.update(*engine_);
  EXPECT_EQ(hits("Canvas/A"), 1);
  EXPECT_EQ(pointer_.hovered(), nullptr) << "nothing of the interface is under the pointer";
  tap(320, 360, 320, 360);
  EXPECT_EQ(hits("Canvas/A"), 1);
  // With the cover gone a fresh tap counts once, from 1 to 2, so the press cut short left no click
  // behind.
  covering = false;
  tap(320, 360, 320, 360);
  EXPECT_EQ(hits("Canvas/A"), 2);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(UiPointerTest, AReleaseOverTheButtonThatTookThePressClicksIt) {
  // The release is 10 pixels away both ways but still inside A, so it counts: the button must
  // match, not the point.
  tap(320, 360, 330, 370);
  EXPECT_EQ(hits("Canvas/A"), 1);
  // Three taps that must not click: from A to B, from B to A, and from the gap to A.
  tap(320, 360, 960, 360);
  tap(960, 360, 320, 360);
  tap(640, 360, 320, 360);
  EXPECT_EQ(hits("Canvas/A"), 1) << "a press that slides to another button, or starts beside one, clicks nothing";
  EXPECT_EQ(hits("Canvas/B"), 0);

  pointer_.down(960, 360);
  pointer_.update(*engine_);
  EXPECT_EQ(pointer_.pressed(), engine_->findPath("Canvas/B")->GetComponent<Button>());
  // Changed between press and release, to show that interactable is looked at again on release and
  // not just when the press is taken.
  engine_->findPath("Canvas/B")->GetComponent<Button>()->interactable = false;
  pointer_.up(960, 360);
  pointer_.update(*engine_);
  EXPECT_EQ(hits("Canvas/B"), 0) << "a button that stopped being pressable meanwhile is not clicked";
  // The press is over even though it gave no click; a button left here would pair with some later
  // release.
  EXPECT_EQ(pointer_.pressed(), nullptr);

  engine_->findPath("Canvas/B")->GetComponent<Button>()->interactable = true;
  // Down and up within one frame still click, in order.
  pointer_.down(320, 360);
  // Three events wait for one update(). If only the last position were kept, the release would
  // seem to happen over B and A would lose its click.
  pointer_.up(320, 360);
  pointer_.move(960, 360);
  pointer_.update(*engine_);
  EXPECT_EQ(hits("Canvas/A"), 2);
  EXPECT_EQ(pointer_.hovered(), engine_->findPath("Canvas/B")->GetComponent<Button>());
  // The pointer was last over B, so without this event hovered() would go on naming B.
  pointer_.leave();
  pointer_.update(*engine_);
  EXPECT_EQ(pointer_.hovered(), nullptr);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(UiLayoutTest, TextLooksAreReadAndABadAlignmentIsAContentError) {
  // T has no canvas: the component's fields are read from the content whether or not it can be
  // laid out.
  load(R"({"objects": [{"name": "T", "components": [{"type": "Text", "text": "x", "fontSize": 44, "alignment": "right",
    "color": [1, 0, 0, 1], "bold": true}]}]})");
  const Text& t = *engine_->findPath("T")->GetComponent<Text>();
  EXPECT_EQ(t.fontSize, 44);
  EXPECT_EQ(t.alignment, TextAlign::Right);
  EXPECT_EQ(t.color, glm::vec4(1, 0, 0, 1));
  EXPECT_TRUE(t.bold);
  try {
    load(R"({"objects": [{"name": "T", "components": [{"type": "Text", "alignment": "middle"}]}]})");
    // Reached only if load() did not throw. An exception of another type passes the handler below
    // and fails the test as well.
    ADD_FAILURE() << "loaded without an error";
  } catch (const ContentError& e) {
    EXPECT_NE(e.message.find("alignment must be \"left\", \"center\" or \"right\", not \"middle\""), std::string::npos)
        << e.message;
    EXPECT_EQ(e.line, 1);
  }
}

}  // namespace
}  // namespace ht

namespace ht {
namespace {

class UiAreaTest : public testing_platform::SceneTest {
 protected:
  // Insets and density outlast a test, so both are put back for the next one. The source must go
  // for another reason too: it refers to a case in an array that is gone when the test body ends.
  void TearDown() override {
    setScreenInsetsSource(nullptr);
    setScreenDensity(1);
    testing_platform::SceneTest::TearDown();
  }
};

// A notch, rounded corners or an advert's strip: the interface lays out in
// what is left, corners at the area's corners, scaled to fit it.
TEST_F(UiAreaTest, TheInterfaceLaysOutInTheWindowLessItsKeptEdges) {
  load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "TopLeft", "components": [{"type": "RectLayout", "anchor": [0, 1], "pivot": [0, 1], "size": [100, 50]}]},
    {"name": "BottomRight", "components": [{"type": "RectLayout", "anchor": [1, 0], "pivot": [1, 0], "size": [100, 50]}]}
  ]}]})");
  // keep begins with the left and top edges; the rects after it are in pixels of the whole window,
  // not of the area.
  struct Case {
    const char* name;
    int w, h;
    ScreenInsets keep;
    UiRect area, topLeft, bottomRight;
  };
  const Case cases[] = {
      {"Nothing", 1280, 720, {}, {0, 0, 1280, 720}, {0, 0, 100, 50}, {1180, 670, 100, 50}},
      {"NotchLeftAndBanner", 1380, 780, {100, 60, 0, 0}, {100, 60, 1280, 720}, {100, 60, 100, 50}, {1280, 730, 100, 50}},
      {"StripHalvesTheHeight", 1280, 720, {0, 360, 0, 0}, {0, 360, 1280, 360}, {0, 360, 50, 25}, {1230, 695, 50, 25}},
      {"EveryEdge", 1320, 760, {20, 20, 20, 20}, {20, 20, 1280, 720}, {20, 20, 100, 50}, {1200, 690, 100, 50}},
  };
  // StripHalvesTheHeight, traced: 360 of 720 pixels are left, so the scale is the smaller of
  // 1280/1280 and 360/720, which is 0.5. A 100x50 box becomes 50x25, and the bottom right one
  // lands at x 1280-50 = 1230, y 720-25 = 695. In NotchLeftAndBanner the area is still 1280x720,
  // so boxes keep their size and only move by 100 and 60.
  for (const Case& c : cases) {
    setScreenInsetsSource([&c](int, int) { return c.keep; });
    EXPECT_EQ(uiArea(c.w, c.h), c.area) << c.name;
    EXPECT_EQ(uiRectOf(*engine_->findPath("Canvas/TopLeft"), c.w, c.h), c.topLeft) << c.name;
    EXPECT_EQ(uiRectOf(*engine_->findPath("Canvas/BottomRight"), c.w, c.h), c.bottomRight) << c.name;
    const std::vector<UiElement> els = layoutUi(*engine_, c.w, c.h);
    // front() on an empty vector is undefined, so the test stops here if nothing was laid out.
    ASSERT_FALSE(els.empty());
    EXPECT_EQ(els.front().rect, c.area) << c.name << ": the canvas is the area";
  }
}

// A button drawn smaller than a fingertip (48 dp) still takes a finger
// landing that near its middle; of two, the nearer; never through a button.
TEST_F(UiAreaTest, SmallButtonsTakePressesAFingertipAround) {
  // Panel fills the window with an Image but has no button, so a near miss lands on something that
  // catches presses. The fingertip reach has to work in spite of it.
  load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "RectLayout", "size": [1280, 720]}, {"type": "Image"}]},
    {"name": "A", "components": [{"type": "RectLayout", "anchor": [0, 0.5], "offset": [100, 0], "size": [30, 30]}, {"type": "Image"}, {"type": "Button"}]},
    {"name": "B", "components": [{"type": "RectLayout", "anchor": [0, 0.5], "offset": [140, 0], "size": [30, 30]}, {"type": "Image"}, {"type": "Button"}]},
    {"name": "Big", "components": [{"type": "RectLayout", "anchor": [0, 0.5], "offset": [400, 0], "size": [100, 100]}, {"type": "Image"}, {"type": "Button"}]}
  ]}]})");
  Button* a = engine_->findPath("Canvas/A")->GetComponent<Button>();
  Button* b = engine_->findPath("Canvas/B")->GetComponent<Button>();
  Button* big = engine_->findPath("Canvas/Big")->GetComponent<Button>();
  // density is in pixels per dp, x and y are window pixels, and a null want means that no button
  // may answer.
  struct Case {
    float density, x, y;
    Button* want;
  };
  // A spans 85..115 x 345..375 (centre 100, 360), B 125..155, Big 350..450 x 310..410.
  const Case cases[] = {
      {1, 100, 360, a},   {1, 100, 382, a},       {1, 100, 386, nullptr}, {1, 78, 360, a},
      {1, 119, 360, a},   {1, 121, 360, b},       {1, 100, 300, nullptr}, {1, 345, 360, nullptr},
      {1, 351, 360, big}, {2, 100, 405, a},       {2, 100, 410, nullptr}, {2, 60, 360, a},
  };
  // At density 1 the 48 dp make 24 pixels each way from the centre: y 382 is 22 below A's centre
  // and hits, 386 is 26 below and misses. At density 2 the reach is 48 pixels, so 405 hits and 410
  // misses. Between A and B the middle is x 120, hence 119 goes to A and 121 to B. Big is already
  // wider than 48 pixels and gains nothing: 345, 5 pixels outside its edge, misses.
  for (const Case& c : cases) {
    setScreenDensity(c.density);
    EXPECT_EQ(buttonAt(*engine_, c.x, c.y, 1280, 720), c.want) << c.x << " " << c.y << " at " << c.density << " px/dp";
  }
}

}  // namespace
}  // namespace ht
