/*
 * Checks how a level is set up and what death does to the character: one level and one hero are
 * switched on, the hero is moved to its spawning point, and on death a ragdoll takes its place for
 * five seconds. Some tests use a small scene without a GameManager and set the health by hand;
 * others add the play controller, so that the drain, completion and game over really happen.
 * begin() stores the choices, loads the scene and runs the first frame.
 */
#include "test_support.h"
#include "progress/levelManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "menus/register_menus.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/register_platform.h"
#include "progress/GameManager.h"
#include "progress/Preferences.h"
#include "progress/level_scene.h"
#include "progress/register_progress.h"

namespace ht {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kDt = 1.0 / 60;

// Four levels with their spawning points, two inactive characters and their ragdolls.
json challengeScene() {
  json objects = json::array();
  for (int i = 1; i <= 4; ++i) {
    objects.push_back({{"name", "Level" + std::to_string(i)}, {"active", false}});
    // Each point has its own position, such as (40, 1, -4) for Spawn4, so a wrong index shows. The
    // 45 degree turn matches neither hero, which tells a copied rotation from a kept one.
    objects.push_back({{"name", "Spawn" + std::to_string(i)}, {"position", {10 * i, 1, -i}}, {"rotation", {0, 45, 0}}});
  }
  objects.push_back({{"name", "Hero1"}, {"active", false}, {"position", {0, 0, 0}}, {"rotation", {0, 30, 0}}});
  objects.push_back({{"name", "Hero2"}, {"active", false}, {"position", {0, 0, 0}}, {"rotation", {0, 90, 0}}});
  // Level and character numbers count from 1, so level 4 uses the last entry of Levels and
  // spawningPoints. The ragdolls are names of templates, not objects in this scene.
  objects.push_back({{"name", "Setup"},
                     {"components",
                      {{{"type", "levelManager"},
                        {"Levels", {"Level1", "Level2", "Level3", "Level4"}},
                        {"Players", {"Hero1", "Hero2"}},
                        {"spawningPoints", {"Spawn1", "Spawn2", "Spawn3", "Spawn4"}},
                        {"ragdollPlayer", {"Ragdoll1", "Ragdoll2"}}}}}});
  return {{"objects", objects}};
}

// The same setup in a level with its play controller: the canvas, panels and heroes of
// the shared test level, plus the levels, spawning points and setup above.
json playedScene() {
  json scene = test::levelScene();
  // Kept in a variable because the loop walks an array inside it; a temporary could be gone before
  // the loop starts.
  const json setup = challengeScene();
  // The shared level brings its own heroes, and a second object of the same name would make
  // lookups by path ambiguous.
  for (const json& o : setup["objects"])
    if (!o["name"].get<std::string>().starts_with("Hero")) scene["objects"].push_back(o);
  return scene;
}

class LevelManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    registerProgressTypes();
    registerMenuTypes();
    dir_ = test::freshTestDir("level_manager");
    fs::create_directories(dir_ / "content" / "scenes");
    fs::create_directories(dir_ / "content" / "templates");
    std::ofstream(dir_ / "content" / "scenes" / "Challenge.json") << challengeScene().dump(1);
    for (const char* name : {"Ragdoll1", "Ragdoll2"})
      std::ofstream(dir_ / "content" / "templates" / (std::string(name) + ".json")) << json{{"object", {{"name", name}}}};
    store_ = std::make_unique<PrefStore>((dir_ / "prefs").string());
    PrefStore::setCurrent(store_.get());
    Preferences::ResetForTests();
    e_.setContentDir((dir_ / "content").string());
    e_.setBuildList({"Challenge", "MainMenu"});
    // Health is static and may be below zero after an earlier test. The small scene has no
    // GameManager to reset it at level begin.
    GameManager::PlayerHealth = 10;
  }
  void TearDown() override { Preferences::ResetForTests(); }
  // Replaces the scene written by SetUp, so call it before begin(). The temporary stream closes at
  // the end of the statement, which puts the text on disk before the load.
  void useScene(const json& scene) { std::ofstream(dir_ / "content" / "scenes" / "Challenge.json") << scene.dump(1); }
  // Loads the scene and runs the frame in which the level begins.
  void begin(int level, int character) {
    Preferences::Instance().Level(level);
    Preferences::Instance().Itemselected(character);
    e_.loadSceneNow(0);
    Log::get().clearCaptured();
    e_.frame(kDt);
  }
  void run(double seconds) {
    for (long n = std::lround(seconds / kDt); n > 0; --n) e_.frame(kDt);
  }
  GameObject& obj(const char* name) { return *e_.findPath(name); }
  // Looks at root objects only, so panels under the canvas, such as LevelComplete, are not matched
  // by the prefix "Level".
  std::vector<std::string> activeNamed(const char* prefix) {
    std::vector<std::string> out;
    for (GameObject* o : e_.roots())
      if (o->name.starts_with(prefix) && o->activeInHierarchy()) out.push_back(o->name);
    return out;
  }
  static std::vector<std::string> errors() { return test::errorLines(); }

  Engine e_;
  fs::path dir_;
  std::unique_ptr<PrefStore> store_;
  test::ServiceScope services_;
};

TEST_F(LevelManagerTest, LevelBeginActivatesTheChosenLevelAndCharacterAtItsSpawningPoint) {
  begin(4, 2);
  EXPECT_EQ(activeNamed("Hero"), std::vector<std::string>{"Hero2"});
  EXPECT_EQ(activeNamed("Level"), std::vector<std::string>{"Level4"});
  EXPECT_EQ(obj("Hero2").transform().position(), obj("Spawn4").transform().position());
  const glm::vec3 euler = obj("Hero2").transform().eulerAngles();
  EXPECT_NEAR(euler.y, 90.0f, 1e-3f);  // the character keeps its own rotation
  EXPECT_EQ(Log::get().captured(), std::vector<std::string>{"Selected player2"});
}

TEST_F(LevelManagerTest, DeathSwapsTheCharacterForOneRagdollThatGoesAfterFiveSeconds) {
  begin(1, 2);
  GameObject& hero = obj("Hero2");
  // Moved and turned away from the spawning point, so the ragdoll can match only if it takes the
  // hero's pose at the time of death.
  hero.transform().setPosition({3, 0.5f, 7});
  hero.transform().setEulerAngles({0, 135, 0});
  // Nothing drains the health in this scene, so it stays just above zero until the test lowers it
  // by one drain step.
  GameManager::PlayerHealth = 0.0001f;
  run(0.5);
  EXPECT_TRUE(hero.activeSelf());

  GameManager::PlayerHealth = 0.0001f - 0.0003f;
  e_.frame(kDt);
  EXPECT_FALSE(hero.activeSelf());
  GameObject* ragdoll = e_.findPath("Ragdoll2");
  ASSERT_NE(ragdoll, nullptr);
  EXPECT_EQ(ragdoll->transform().position(), hero.transform().position());
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
  EXPECT_NEAR(std::abs(glm::dot(ragdoll->transform().rotation(), hero.transform().rotation())), 1.0f, 1e-6f);

  run(4.8);  // still below zero all the while
  EXPECT_EQ(activeNamed("Ragdoll"), std::vector<std::string>{"Ragdoll2"});
  // This brings the time since death to about 5.1 seconds. The hero stays inactive after its
  // ragdoll has gone.
  run(0.3);
  EXPECT_EQ(e_.findPath("Ragdoll2"), nullptr);
  EXPECT_FALSE(hero.activeSelf());
  EXPECT_TRUE(errors().empty());
}

TEST_F(LevelManagerTest, HealthOfExactlyZeroIsStillAlive) {
  begin(2, 1);
  // Death needs a value below zero, so a full second at zero must change nothing.
  GameManager::PlayerHealth = 0;
  run(1);
  EXPECT_TRUE(obj("Hero1").activeSelf());
  EXPECT_TRUE(activeNamed("Ragdoll").empty());
}

TEST_F(LevelManagerTest, ANumberWithoutAnEntryStopsLevelBeginWithOneError) {
  struct Case {
    int level, character;
    const char* field;                 // the array the error names
    std::vector<std::string> heroes;   // active after level begin
    std::vector<std::string> lines;    // logged before the failing step
  };
  // The character comes first. A bad one stops before any hero is active or a line is logged; a
  // bad level stops later, with the hero active but not yet moved. Levels 0 and 5 lie just outside
  // the four entries, characters 0 and 3 just outside the two.
  const Case cases[] = {
      {5, 1, "spawningPoints", {"Hero1"}, {"Selected player1"}},
      {0, 2, "spawningPoints", {"Hero2"}, {"Selected player2"}},
      {1, 3, "Players", {}, {}},
      {1, 0, "Players", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.character));
    begin(c.level, c.character);
    std::vector<std::string> errs = errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_NE(errs[0].find(c.field), std::string::npos) << errs[0];
    EXPECT_EQ(Log::get().captured().size(), c.lines.size() + 1);
    for (const std::string& l : c.lines) EXPECT_TRUE(Log::get().contains(l)) << l;
    EXPECT_EQ(activeNamed("Hero"), c.heroes);
    EXPECT_TRUE(activeNamed("Level").empty());
    // The heroes start at the origin and no spawning point lies there, so zero means the hero was
    // not moved.
    for (const std::string& h : c.heroes) EXPECT_EQ(obj(h.c_str()).transform().position(), glm::vec3(0));

    // Never armed, so death changes nothing here.
    GameManager::PlayerHealth = -1;
    run(0.5);
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_EQ(activeNamed("Hero"), c.heroes);
    EXPECT_TRUE(activeNamed("Ragdoll").empty());
    // Otherwise the next case would begin with a dead character.
    GameManager::PlayerHealth = 10;
  }
}

TEST_F(LevelManagerTest, AWonLevelKeepsItsHeroWhenTheHealthRunsOut) {
  // The drain goes on after completion: during the wait for the panel and on it.
  struct Case {
    const char* name;
    double afterCompletion;  // seconds until the health is nearly gone
  };
  // The panel comes between 2.1 and 2.3 seconds after completion, so 1.0 falls within the wait and
  // 2.5 after it.
  for (const Case& c : {Case{"during the wait", 1.0}, Case{"on the panel", 2.5}}) {
    SCOPED_TRACE(c.name);
    useScene(playedScene());
    Preferences::Instance().RateUs(1);
    begin(1, 1);
    e_.findPath("CanvasGamePLay")->GetComponent<GameManager>()->TargetDecrement();
    run(c.afterCompletion);
    GameManager::PlayerHealth = 0.0001f;
    // Ten seconds outlast a ragdoll, so the hero check below is the telling one: a hero swapped
    // for a ragdoll would still be inactive.
    run(10);
    EXPECT_LT(GameManager::PlayerHealth, 0.0f);
    EXPECT_TRUE(obj("Hero1").activeSelf());
    EXPECT_EQ(e_.findPath("Ragdoll1"), nullptr);
    EXPECT_TRUE(obj("CanvasGamePLay/LevelComplete").activeSelf());
    EXPECT_FALSE(obj("CanvasGamePLay/GameOver").activeSelf());
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(LevelManagerTest, ALevelNotYetWonStillEndsInARagdoll) {
  useScene(playedScene());
  begin(1, 2);
  GameManager::PlayerHealth = 0.0001f;
  // Six frames are enough for the drain to pass zero and well short of the ragdoll's five seconds.
  run(0.1);
  EXPECT_FALSE(obj("Hero2").activeSelf());
  EXPECT_NE(e_.findPath("Ragdoll2"), nullptr);
  run(3);
  EXPECT_TRUE(obj("CanvasGamePLay/GameOver").activeSelf());
  EXPECT_TRUE(errors().empty());
}

}  // namespace
}  // namespace ht
