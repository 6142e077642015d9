// Every label of the shipped scenes fits its box at every window shape the
// game is played in (a phone held sideways, a desktop window, a tall window)
// and at every text size the player can choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "platform/anim/animator.h"
#include "platform/core/screen.h"
#include "platform/core/engine.h"
#include "platform/frame.h"
#include "platform/input/player_settings.h"
#include "platform/physics/physics.h"
#include "platform/render/ui_renderer.h"
#include "platform/touch/touch.h"
#include "platform/ui/layout.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/ui.h"

namespace ht {
namespace {

struct Shape {
  const char* name;
  int width, height;
  float density;  // window pixels per dp
};
const Shape kShapes[] = {{"desktop 1280x720", 1280, 720, 1}, {"phone 2400x1080", 2400, 1080, 2.75f},
                         {"tall 720x1280", 720, 1280, 1}};

// The player's text size and on-screen controls' size, in percent.
struct Sizes {
  int text, touch;
};
// Each text size the settings panel steps through, with the controls at their
// smallest, usual and largest.
std::vector<Sizes> everySize() {
  std::vector<Sizes> all;
  for (int text = 100; text <= 150; text += 10)
    for (int touch : {80, 100, 140}) all.push_back({text, touch});
  return all;
}

std::vector<std::string> shippedScenes() {
  std::ifstream in(std::string(HT_CONTENT_DIR) + "/build.json");
  return nlohmann::json::parse(in).at("scenes").get<std::vector<std::string>>();
}

// One text as the renderer sets it.
struct Shown {
  std::string where;  // scene, object, text, window shape
  const Text* text;
  UiRect box;
  bool control;  // a label of the on-screen controls
  int asked;     // pixels a line before it is fitted
  TextMeasure::Fit fit;
};

// Every text of every shipped scene, with all its panels shown at once (each
// is shown at some point of play), in every window shape at these sizes.
void forEachText(const TextMeasure& fonts, const Sizes& sizes, const std::function<void(const Shown&)>& f) {
  registerGameTypes();
  PlayerSettings& ps = PlayerSettings::get();
  ASSERT_EQ(ps.set("textSize", sizes.text), "");
  ASSERT_EQ(ps.set("touchSize", sizes.touch), "");
  const std::vector<std::string> scenes = shippedScenes();
  ASSERT_GE(scenes.size(), 3u);
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    Engine engine;
    PhysicsWorld physics(engine);
    wireFrame(engine);
    engine.setContentDir(HT_CONTENT_DIR);
    engine.loadBuildList();
    engine.loadSceneNow(static_cast<int>(i));
    for (GameObject* o : engine.allObjects()) o->SetActive(true);
    for (const Shape& shape : kShapes) {
      setScreenDensity(shape.density);
      const float scale = uiScale(shape.width, shape.height);
      for (const UiElement& el : layoutUi(engine, shape.width, shape.height)) {
        const Text* t = el.object->GetComponent<Text>();
        if (!t || !t->enabled() || t->text.empty()) continue;
        const bool control = el.canvas && el.canvas->gameObject().GetComponent<TouchControlRig>();
        const float size = sizes.text / 100.0f * (control ? sizes.touch / 100.0f : 1.0f);
        f({scenes[i] + " " + el.object->path() + " \"" + t->text + "\" at " + shape.name, t, el.rect, control,
           static_cast<int>(std::lround(t->fontSize * scale * size)), fitText(fonts, el, *t, scale)});
      }
    }
    setScreenDensity(1);
  }
  ps.reset();
}

std::unique_ptr<TextMeasure> loadFonts() {
  std::string err;
  std::unique_ptr<TextMeasure> fonts = TextMeasure::load(HT_CONTENT_DIR, err);
  EXPECT_TRUE(fonts) << err;
  return fonts;
}

TEST(LabelsFit, EveryTextOfTheShippedScenesFitsItsBox) {
  const std::unique_ptr<TextMeasure> fonts = loadFonts();
  ASSERT_TRUE(fonts);
  for (const Sizes& sizes : everySize()) {
    const std::string at = " with text " + std::to_string(sizes.text) + " %, controls " + std::to_string(sizes.touch) + " %";
    int measured = 0;
    forEachText(*fonts, sizes, [&](const Shown& s) {
      ++measured;
      // Measured afresh, not taken from the fit.
      const TextMeasure::Extent e = fonts->measure(s.text->text, s.fit.px, s.text->bold, s.box.w);
      EXPECT_LE(e.width, s.box.w + 0.5f) << s.where << at << ": " << e.width << " px wide in a box of " << s.box.w;
      EXPECT_LE(e.height, s.box.h + 0.5f) << s.where << at << ": " << e.lines << " lines, " << e.height
                                          << " px tall in a box of " << s.box.h;
      // The layout has room for every text at the size it was made for.
      if (sizes.text == 100) {
        EXPECT_EQ(s.fit.px, s.asked) << s.where << at << " is drawn smaller";
      }
    });
    EXPECT_GT(measured, 300) << "the scenes' texts were all found" << at;
  }
}

// A text too large for its box is set at the largest size that fits: one
// pixel more would not; a box too small for it even at the floor keeps it there.
TEST(LabelsFit, ATextTooLargeForItsBoxTakesTheLargestSizeThatFits) {
  const std::unique_ptr<TextMeasure> fonts = loadFonts();
  ASSERT_TRUE(fonts);
  struct Case {
    const char* text;
    int px, smallest;
    float w, h;
    bool shrinks;
    int lines;
  };
  const Case cases[] = {
      {"Play", 30, 15, 200, 60, false, 1},
      {"Choose a level", 90, 45, 500, 60, true, 1},        // too tall, then too wide on one line
      {"Watch video", 60, 30, 160, 130, true, 2},          // two lines where the box is tall enough
      {"Watch video", 60, 30, 400, 40, true, 1},           // a wide, low box keeps it on one line
      {"Hammer\nBomb", 40, 20, 300, 70, true, 2},          // the text's own break stays
      {"Unbreakable", 40, 20, 50, 50, true, 1},            // no size fits: the floor
  };
  auto fits = [&](const Case& c, int px) {
    const TextMeasure::Extent e = fonts->measure(c.text, px, true, c.w);
    return e.width <= c.w + 0.5f && e.height <= c.h + 0.5f;
  };
  for (const Case& c : cases) {
    const TextMeasure::Fit f = fonts->fit(decodeUtf8(c.text), c.px, c.smallest, true, c.w, c.h);
    EXPECT_EQ(f.px < c.px, c.shrinks) << c.text << " in " << c.w << "x" << c.h << ": " << f.px << " px";
    EXPECT_EQ(f.extent.lines, c.lines) << c.text << " in " << c.w << "x" << c.h;
    EXPECT_EQ(static_cast<int>(f.lines.size()), c.lines) << c.text;
    if (fits(c, c.smallest)) {
      EXPECT_TRUE(fits(c, f.px)) << c.text << " at " << f.px << " px";
    } else {
      EXPECT_EQ(f.px, c.smallest) << c.text;
    }
    if (f.px < c.px) {
      EXPECT_FALSE(fits(c, f.px + 1)) << c.text << " would fit at " << f.px + 1 << " px";
    }
  }
}

// A larger text size enlarges the interface's texts, each at least a fifth at
// the largest, and never makes one smaller (the on-screen controls' labels
// neither).
TEST(LabelsFit, TheTextSizeEnlargesEveryText) {
  const std::unique_ptr<TextMeasure> fonts = loadFonts();
  ASSERT_TRUE(fonts);
  // The same texts come in the same order at every size.
  std::vector<Shown> base, medium;
  forEachText(*fonts, {100, 100}, [&](const Shown& s) { base.push_back(s); });
  forEachText(*fonts, {125, 100}, [&](const Shown& s) { medium.push_back(s); });
  std::size_t i = 0, whole = 0;
  forEachText(*fonts, {150, 100}, [&](const Shown& s) {
    ASSERT_LT(i, base.size());
    ASSERT_EQ(s.where, base[i].where);
    ASSERT_EQ(s.where, medium[i].where);
    const int at100 = base[i].fit.px, at125 = medium[i].fit.px;
    ++i;
    EXPECT_GE(at125, at100) << s.where;
    EXPECT_GE(s.fit.px, at125) << s.where;
    // The controls' labels were made as wide as their buttons allow.
    if (!s.control) {
      EXPECT_GE(s.fit.px, std::lround(at100 * 1.2)) << s.where << ": " << at100 << " px at 100 %, " << s.fit.px
                                                   << " at 150 %";
    }
    whole += s.fit.px == s.asked;
  });
  EXPECT_EQ(i, base.size());
  EXPECT_GT(whole * 4, i * 3) << "most texts have room for the whole size: " << whole << " of " << i;
}

}  // namespace
}  // namespace ht

#include "platform/minimap/minimap.h"
#include "platform/minimap/minimap_view.h"

namespace ht {
namespace {

bool overlap(const UiRect& a, const UiRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The level's top row (coins, targets, health, pause, with their labels) and
// the minimap under it never overlap, however the window is held.
TEST(LabelsFit, TheLevelsTopRowAndTheMinimapNeverOverlap) {
  registerGameTypes();
  Engine engine;
  PhysicsWorld physics(engine);
  wireFrame(engine);
  engine.setContentDir(HT_CONTENT_DIR);
  engine.loadBuildList();
  const std::vector<std::string>& names = engine.buildList();
  const auto challenge = std::find(names.begin(), names.end(), "Challenge");
  ASSERT_NE(challenge, names.end());
  engine.loadSceneNow(static_cast<int>(challenge - names.begin()));
  // Shown when the level begins.
  for (GameObject* o : engine.allObjects())
    if (o->GetComponent<MinimapController>()) o->SetActive(true);
  const char* row[] = {"TotalCoins", "TotalCoins/Label", "Targets", "Targets/Label", "BloodbarTrack",
                       "BloodbarTrack/Label", "BtnPause"};
  for (const Shape& shape : kShapes) {
    setScreenDensity(shape.density);
    std::vector<std::pair<std::string, UiRect>> boxes;
    for (const char* name : row) {
      const std::string path = std::string("CanvasGamePLay/GamePlayPanel/") + name;
      GameObject* o = engine.findPath(path);
      ASSERT_TRUE(o) << path;
      const std::optional<UiRect> r = uiRectOf(*o, shape.width, shape.height);
      ASSERT_TRUE(r) << path;
      boxes.emplace_back(name, *r);
    }
    const std::optional<MinimapView> map = minimapView(engine, shape.width, shape.height);
    ASSERT_TRUE(map) << "the level shows its minimap";
    boxes.emplace_back("minimap", UiRect{map->x, map->y, map->size, map->size});
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const bool parentAndLabel = boxes[j].first.rfind(boxes[i].first + "/", 0) == 0;
        if (!parentAndLabel) {
          EXPECT_FALSE(overlap(boxes[i].second, boxes[j].second)) << boxes[i].first << " and " << boxes[j].first
                                                                   << " at " << shape.name;
        }
      }
  }
  setScreenDensity(1);
}

}  // namespace
}  // namespace ht
