// Every label of the shipped scenes fits its box at every window shape the
// game is played in: a phone held sideways, a desktop window, a tall window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "platform/anim/animator.h"
#include "platform/core/screen.h"
#include "platform/core/engine.h"
#include "platform/frame.h"
#include "platform/physics/physics.h"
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

std::vector<std::string> shippedScenes() {
  std::ifstream in(std::string(HT_CONTENT_DIR) + "/build.json");
  return nlohmann::json::parse(in).at("scenes").get<std::vector<std::string>>();
}

TEST(LabelsFit, EveryTextOfTheShippedScenesFitsItsBox) {
  registerGameTypes();
  std::string err;
  const std::unique_ptr<TextMeasure> fonts = TextMeasure::load(HT_CONTENT_DIR, err);
  ASSERT_TRUE(fonts) << err;
  const std::vector<std::string> scenes = shippedScenes();
  ASSERT_GE(scenes.size(), 3u);
  int measured = 0;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    Engine engine;
    PhysicsWorld physics(engine);
    wireFrame(engine);
    engine.setContentDir(HT_CONTENT_DIR);
    engine.loadBuildList();
    engine.loadSceneNow(static_cast<int>(i));
    // Every panel at once: each is shown at some point of play.
    for (GameObject* o : engine.allObjects()) o->SetActive(true);
    for (const Shape& shape : kShapes) {
      setScreenDensity(shape.density);
      const float scale = uiScale(shape.width, shape.height);
      for (const UiElement& el : layoutUi(engine, shape.width, shape.height)) {
        const Text* t = el.object->GetComponent<Text>();
        if (!t || !t->enabled() || t->text.empty()) continue;
        const int px = static_cast<int>(std::lround(t->fontSize * scale));
        const TextMeasure::Extent e = fonts->measure(t->text, px, t->bold, el.rect.w);
        ++measured;
        const std::string where = scenes[i] + " " + el.object->path() + " \"" + t->text + "\" at " + shape.name;
        EXPECT_LE(e.width, el.rect.w + 0.5f) << where << ": " << e.width << " px wide in a box of " << el.rect.w;
        EXPECT_LE(e.height, el.rect.h + 0.5f) << where << ": " << e.lines << " lines, " << e.height
                                              << " px tall in a box of " << el.rect.h;
      }
    }
    setScreenDensity(1);
  }
  EXPECT_GT(measured, 300) << "the scenes' texts were all found";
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
