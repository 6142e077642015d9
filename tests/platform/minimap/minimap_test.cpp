/*
 * Runs MinimapController in small scenes and checks where it places its object above the target
 * and what minimapView reports for drawing. A scene is loaded from JSON or built in code, the
 * engine is stepped after a change, and the positions are compared. Drawing positions are in
 * pixels with y growing downwards. Each test also expects an error count of zero at its end.
 */
#include "platform/minimap/minimap.h"
#include "platform/minimap/minimap_view.h"

#include <gtest/gtest.h>

#include "platform/platform_scene.h"

namespace ht {
namespace {

using MinimapTest = testing_platform::SceneTest;

void expectNear(glm::vec3 a, glm::vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(MinimapTest, HoversAboveTheTargetLookingDown) {
  Engine& e = load(R"({"objects": [
    {"name": "Player", "position": [3, 1, -2], "rotation": [20, 30, 0]},
    {"name": "Map", "components": [{"type": "MinimapController", "target": "Player", "height": 25}]}
  ]})");
  Transform& map = e.findPath("Map")->transform();
  Transform& player = e.findPath("Player")->transform();
  // Checked with no frame() call in between: the map is already in place after loading, at the
  // player's y of 1 plus 25.
  expectNear(map.position(), {3, 26, -2});
  expectNear(map.forward(), {0, -1, 0});
  // The top of the map points where the player heads, ignoring the pitch.
  const float r = glm::radians(30.0f);
  expectNear(map.up(), {std::sin(r), 0, std::cos(r)});

  player.setPosition({-5, 0, 7});
  player.setEulerAngles({0, 200, 0});
  e.frame(1.0 / 60);
  expectNear(map.position(), {-5, 25, 7});
  const float r2 = glm::radians(200.0f);
  expectNear(map.up(), {std::sin(r2), 0, std::cos(r2)});
  EXPECT_EQ(errors(), 0u);
}

TEST_F(MinimapTest, WithoutTargetStaysPut) {
  Engine& e = blank();
  GameObject* map = e.createObject("Map");
  map->transform().setPosition({1, 2, 3});
  auto* mc = map->AddComponent<MinimapController>();
  e.frame(1.0 / 60);
  expectNear(map->transform().position(), {1, 2, 3});

  GameObject* player = e.createObject("Player");
  player->transform().setPosition({4, 0, 4});
  mc->setTarget(&player->transform());
  e.frame(1.0 / 60);
  expectNear(map->transform().position(), {4, 40, 4});
  e.destroy(player);
  e.frame(1.0 / 60);
  // Two frames cover both the step right after the target is destroyed and a later one; the map
  // keeps its last place.
  e.frame(1.0 / 60);
  expectNear(map->transform().position(), {4, 40, 4});
  EXPECT_EQ(errors(), 0u);
}

void expectAt(glm::vec2 got, glm::vec2 want) {
  EXPECT_NEAR(got.x, want.x, 0.01f);
  EXPECT_NEAR(got.y, want.y, 0.01f);
}

// The player faces +X; the map's top is its heading, its right the player's right (-Z).
TEST_F(MinimapTest, ShowsTargetsAroundThePlayersArrowTurnedAsItHeads) {
  Engine& e = load(R"({"objects": [
    {"name": "Player", "position": [0, 1, 0], "rotation": [0, 90, 0]},
    {"name": "Ahead", "tag": "Enemy1", "position": [10, 0, 0]},
    {"name": "Right", "tag": "Enemy3", "position": [0, 0, -5]},
    {"name": "FarBehind", "tag": "Enemy5", "position": [-100, 0, 0]},
    {"name": "Gone", "tag": "Enemy2", "active": false, "position": [5, 0, 0]},
    {"name": "Tree", "position": [3, 0, 3]},
    {"name": "Friend", "tag": "Ally", "position": [2, 0, 0]},
    {"name": "Map", "components": [{"type": "MinimapController", "target": "Player", "height": 40,
                                    "targetTags": ["Enemy1", "Enemy2", "Enemy3", "Enemy4", "Enemy5"]}]}
  ]})");
  auto v = minimapView(e, 1280, 720);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->x, 16);
  EXPECT_EQ(v->y, 80);
  EXPECT_EQ(v->size, 200);
  EXPECT_TRUE(v->hasPlayer);
  expectAt(v->centre, {116, 180});
  // The view is 2 * 40 * tan(30) = 46.2 metres wide, so 200 pixels give 4.33 per metre. Ahead, at
  // 10 metres, lands 43.3 pixels above the centre. FarBehind, at 100 metres, is past the half
  // width of 23.1 and is held at 180 + 100.
  const float perMetre = 200 / (80 * std::tan(glm::radians(30.0f)));
  ASSERT_EQ(v->targets.size(), 3u) << "active and tagged with a target tag only";
  // Reading by index relies on the order Ahead, Right, FarBehind, which is the order both in the
  // scene and in targetTags.
  expectAt(v->targets[0].at, {116, 180 - 10 * perMetre});
  EXPECT_FALSE(v->targets[0].onEdge);
  expectAt(v->targets[1].at, {116 + 5 * perMetre, 180});
  expectAt(v->targets[2].at, {116, 280});
  EXPECT_TRUE(v->targets[2].onEdge) << "beyond the map: on its edge, in its direction";

  // Half the window, half the map; zooming in doubles the distances.
  e.findPath("Map")->GetComponent<MinimapController>()->zoom = 2;
  v = minimapView(e, 640, 360);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size, 100);
  // Half the pixels and twice the zoom cancel out, so perMetre still holds. The margins halve too:
  // 16 / 2 + 50 = 58 and 80 / 2 + 50 = 90.
  expectAt(v->targets[0].at, {58, 90 - 10 * perMetre});

  e.findPath("Map")->SetActive(false);
  EXPECT_FALSE(minimapView(e, 1280, 720)) << "a hidden minimap is not drawn";
  EXPECT_EQ(errors(), 0u);
}

}  // namespace
}  // namespace ht
