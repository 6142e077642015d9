/*
 * Checks that a MinimapController keeps its object straight above its target and turned to the
 * target's heading, and leaves it alone when it has no target. Each test builds a scene, steps the
 * engine and compares the object's transform.
 */
#include "platform/minimap/minimap.h"

#include <gtest/gtest.h>

#include "platform_scene.h"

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
  expectNear(map.position(), {3, 26, -2});
  expectNear(map.forward(), {0, -1, 0});
  // The top of the map points where the player heads, ignoring the pitch.
  const float r = glm::radians(30.0f);
  // A yaw of 30 turns +z to (0.5, 0, 0.87). The pitch of 20 would tilt this if it were not left
  // out.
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
  // The controller still has this target set, so the next frames check that it copes with the loss
  // without moving the map or raising an error.
  e.destroy(player);
  e.frame(1.0 / 60);
  e.frame(1.0 / 60);
  expectNear(map->transform().position(), {4, 40, 4});
  EXPECT_EQ(errors(), 0u);
}

}  // namespace
}  // namespace ht
