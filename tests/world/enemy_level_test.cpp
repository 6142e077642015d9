// The shipped enemies in a level: blasts still kill them and finish the level,
// one bridge takes the kill flag, and a hero they cannot reach leaves them
// walking their route.
#include <filesystem>

#include "platform/nav/nav.h"
#include "progress/GameManager.h"
#include "progress/Preferences.h"
#include "world/EnemyAI.h"
#include "world/blasts.h"
#include "world_fixture.h"

namespace ht::test {
namespace {

using nlohmann::json;

// A fatal assertion in a helper ends just that helper, so challenge() asks HasFatalFailure()
// before it runs a frame in a level that may not have loaded. bombAt() reads the transform of the
// object at the path, so the target must still exist when it is called.
class EnemyLevelTest : public WorldTest {
 protected:
  void challenge(int level) {
    Preferences::Instance().RateUs(1);  // the level-complete panel, not the rate prompt
    loadChallenge(level);
    if (!HasFatalFailure()) run(1);
  }
  void bombAt(const std::string& path) {
    e_.spawn(*e_.templ("ColorBomb"), obj(path)->transform().position(), glm::quat(1, 0, 0, 0));
  }
};

TEST_F(EnemyLevelTest, BombsKillTheEnemiesAndCompleteTheLevelAndOneBridgeTakesEachKill) {
  challenge(3);
  const std::string L = "Levels/Level3/";
  // The rest of the test counts on Target1 dying as an enemy, so a target without the component
  // stops it here.
  ASSERT_NE(obj(L + "Target1")->GetComponent<EnemyAI>(), nullptr) << "the targets are enemies";
  // Show the two other enemies' blood, to see which bridge takes the kill flag.
  obj(L + "Target2/BloodFactor")->SetActive(true);
  obj(L + "Target3/BloodFactor")->SetActive(true);
  // The flag is static, so clear it first. It is also false if nothing ever raises it; what shows
  // that the kill raised it is Target2's BloodFactor going off.
  rgObjectsS::enemy = false;
  bombAt(L + "Target1");
  run(10);
  EXPECT_EQ(obj(L + "Target1"), nullptr);
  EXPECT_FALSE(rgObjectsS::enemy) << "a living enemy's bridge cleared it";
  EXPECT_FALSE(obj(L + "Target2/BloodFactor")->activeSelf()) << "the first bridge to run after the kill";
  EXPECT_TRUE(obj(L + "Target3/BloodFactor")->activeSelf()) << "the other never saw the flag";

  // Both remaining enemies go at once, and the count of 3 below includes Target1's earlier kill.
  bombAt(L + "Target2");
  bombAt(L + "Target3");
  run(10);
  EXPECT_EQ(count("Targets Decrement"), 3);
  // At 60 frames a second this is 2.5 s, just past the delay.
  run(150);  // completion shows 2.2 s after the count reaches 0
  EXPECT_TRUE(obj("CanvasGamePLay/LevelComplete")->activeSelf());
  EXPECT_EQ(errors(), 0);
}

TEST_F(EnemyLevelTest, AHeroOutOfReachLeavesTheEnemyOnItsRouteWithoutKicks) {
  // copy_file throws when the source is missing or the destination already exists, so dir_ must
  // start without these files.
  std::filesystem::create_directories(dir_ / "bt");
  std::filesystem::create_directories(dir_ / "anim");
  std::filesystem::copy_file(std::filesystem::path(HT_CONTENT_DIR) / "bt/Enemy.json", dir_ / "bt/Enemy.json");
  std::filesystem::copy_file(std::filesystem::path(HT_CONTENT_DIR) / "anim/Enemy.json", dir_ / "anim/Enemy.json");
  // The controller takes its clips from the ninja.
  std::filesystem::create_directories(dir_ / "models");
  std::filesystem::copy_file(std::filesystem::path(HT_CONTENT_DIR) / "models/ninja.glb", dir_ / "models/ninja.glb");
  // Health is static too; a known start makes a single kick show as a changed number.
  GameManager::PlayerHealth = 10;
  auto box = [](const std::string& name, glm::vec3 pos, glm::vec3 size) {
    return json{{"name", name}, {"position", {pos.x, pos.y, pos.z}},
                {"components", {{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}}}};
  };
  json ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  // The box is 1 thick around y 3.5, so its top is at 4, exactly where the hero is placed.
  json ledge = box("Ledge", {0, 3.5f, 6}, {4, 1, 4});  // 4 m up, no way there
  json route = {{"name", "Route"}, {"children", {{{"name", "A"}, {"position", {-6, 0, -6}}}, {{"name", "B"}, {"position", {6, 0, -6}}}}}};
  // The capsule's centre at 0.9 is half its 1.8 height, so its foot is at the object's origin. The
  // frozen rotations keep physics from tipping it over. The hero is 8 m along z and 4 m up, about
  // 8.9 m away and well inside the sight of 15.
  json enemy = {{"name", "Enemy"},
                {"position", {0, 0, -2}},
                {"components",
                 {{{"type", "Rigidbody"}, {"freezeRotationX", true}, {"freezeRotationY", true}, {"freezeRotationZ", true}},
                  {{"type", "CapsuleCollider"}, {"radius", 0.4}, {"height", 1.8}, {"center", {0, 0.9, 0}}},
                  {{"type", "Animator"}, {"controller", "Enemy"}},
                  {{"type", "NavAgent"}},
                  {{"type", "EnemyAI"}, {"BloodFactor", "Level/Enemy/Blood"}},
                  {{"type", "BehaviourAgent"}, {"tree", "Enemy"}, {"memory", {{"route", "Level/Route"}, {"sight", 15}}}}}},
                {"children", {{{"name", "Blood"}, {"active", false}}}}};
  json hero = {{"name", "Hero"}, {"tag", "Player"}, {"position", {0, 4, 6}}};
  json level = {{"name", "Level"}, {"components", {{{"type", "NavMeshSurface"}}}}, {"children", {ground, ledge, route, enemy}}};
  json scene = json::object();
  scene["objects"] = json::array({level, hero});
  load(scene);
  run(600);
  EXPECT_EQ(errors(), 0);
  // Sight must succeed first, or the failed run below would say nothing about the missing way up.
  EXPECT_GE(count("trace: bt Level/Enemy Sees success"), 1) << "it sees the hero on the ledge";
  EXPECT_GE(count("trace: bt Level/Enemy RunToPlayer failure"), 1) << "but finds no way up";
  EXPECT_EQ(count("kick enemy"), 0);
  EXPECT_EQ(GameManager::PlayerHealth, 10);
  glm::vec3 p = obj("Level/Enemy")->transform().position();
  EXPECT_LT(p.y, 0.5f) << "it stays on the ground";
  EXPECT_GT(count("trace: bt Level/Enemy WalkRoute success"), 0) << "and walks its route instead";
}

}  // namespace
}  // namespace ht::test
