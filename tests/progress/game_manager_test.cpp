/*
 * Plays a level scene in fixed 60 Hz frames and checks the rules of play: health drain, target
 * count, pause, completion, game over and saved progress. Each test calls begin(), which stores
 * the preferences, writes and loads the level scene and runs its first frame. The test then
 * removes targets, sets the health or calls a button's method, lets time pass with run(), and
 * reads the panels, log and preferences. Health, audio pause, log and preferences live outside the
 * engine, so they can outlast a scene, and the fixture and begin() put several of them back to
 * known values.
 */
#include "test_support.h"
#include "progress/GameManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "menus/register_menus.h"
#include "platform/app/settings.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/minimap/minimap.h"
#include "platform/prefs/prefs.h"
#include "platform/register_platform.h"
#include "platform/ui/ui.h"
#include "progress/Preferences.h"
#include "progress/register_progress.h"
#include "progress/level_scene.h"

namespace ht {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The length of each frame the tests run, in seconds; run() divides by it to get a frame count.
constexpr double kDt = 1.0 / 60;

// Preferences in force when a level begins. The defaults let a case name only the fields it is
// about. With rateUs at 1 completion shows LevelComplete, while 0 brings up RateUsPanel first.
struct Progress {
  int level = 3;
  int levelUnlock = 1;
  int rateUs = 1;
  int itemselected = 1;
};

class GameManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    registerProgressTypes();
    registerMenuTypes();
    dir_ = test::freshTestDir("game_manager");
    fs::create_directories(dir_ / "prefs");
    fs::create_directories(dir_ / "content" / "scenes");
    for (const char* name : {"Boot", "MainMenu"}) writeScene(name, {{"objects", json::array()}});
    store_ = std::make_unique<PrefStore>((dir_ / "prefs").string());
    // The fresh store becomes current before Preferences is reset, so neither carries values over
    // from an earlier test.
    PrefStore::setCurrent(store_.get());
    Preferences::ResetForTests();
    e_.setContentDir((dir_ / "content").string());
    // Scenes are loaded by their place in this list: Boot is 0, MainMenu 1 and Level 2. begin()
    // and the expected "scene loaded" lines depend on this order.
    e_.setBuildList({"Boot", "MainMenu", "Level"});
    AudioListener::setPause(false);
  }
  void TearDown() override {
    // This runs while store_ still exists, because the fixture's members are destroyed only after
    // TearDown.
    Preferences::ResetForTests();
    AudioListener::setPause(false);
  }

  void writeScene(const std::string& name, const json& scene) {
    std::ofstream(dir_ / "content" / "scenes" / (name + ".json")) << scene.dump(1);
  }
  // Loads the level scene and runs its first frame, the one in which the level begins.
  void begin(Progress p, const json& patch = json::object()) {
    // The preferences must be set before the load, since level begin reads the level and character
    // from them.
    Preferences& prefs = Preferences::Instance();
    prefs.Level(p.level);
    prefs.LevelUnlock(p.levelUnlock);
    prefs.RateUs(p.rateUs);
    prefs.Itemselected(p.itemselected);
    writeScene("Level", test::levelScene(patch));
    e_.loadSceneNow(2);
    // Cleared between the load and the first frame, so the captured lines are those of level begin
    // and later, without the trace of this load.
    Log::get().clearCaptured();
    e_.frame(kDt);
  }
  void run(double seconds) {
    // Rounding keeps a division that lands just under a whole number from losing a frame: 2.1
    // seconds is 126 frames.
    for (long n = std::lround(seconds / kDt); n > 0; --n) e_.frame(kDt);
  }
  // Looked up on each call because every begin() loads a new scene, which would leave a kept
  // reference pointing into the old one.
  GameManager& gm() { return *e_.findPath("CanvasGamePLay")->GetComponent<GameManager>(); }
  void destroyTargets(int n) {
    for (int i = 0; i < n; ++i) gm().TargetDecrement();
  }
  bool shown(const char* path) { return e_.findPath(path)->activeInHierarchy(); }
  std::string text(const char* path) { return e_.findPath(path)->GetComponent<Text>()->text; }
  static std::size_t logged(const char* line) { return Log::get().count(line); }

  Engine e_;
  fs::path dir_;
  std::unique_ptr<PrefStore> store_;
  test::ServiceScope services_;
};

TEST_F(GameManagerTest, LevelBeginResetsThePlayAndTheFirstFrameDrainsOnce) {
  // Slowed time, paused audio and negative health stand for what an earlier play may leave behind;
  // level begin has to undo all three.
  e_.setTimeScale(0.5f);
  AudioListener::setPause(true);
  GameManager::PlayerHealth = -4;
  Preferences::Instance().Coins(250);
  begin({.level = 3, .itemselected = 2});

  EXPECT_EQ(e_.time.timeScale, 1.0f);
  EXPECT_FALSE(AudioListener::pause());
  EXPECT_TRUE(shown("TouchControls"));
  EXPECT_TRUE(shown("Minimap"));
  // Itemselected is 2 here, so the minimap has to follow Hero2.
  EXPECT_EQ(e_.findPath("Minimap")->GetComponent<MinimapController>()->target.get(),
            &e_.findPath("Hero2")->transform());
  EXPECT_EQ(text("CanvasGamePLay/GamePlayPanel/Targets"), "3");
  EXPECT_EQ(text("CanvasGamePLay/GamePlayPanel/Coins"), "250");
  // Health starts at 10 and loses 0.0003 in the same first frame. The expected value uses the same
  // float arithmetic, which lets the test compare exactly.
  EXPECT_EQ(GameManager::PlayerHealth, 10.0f - 0.0003f);
  EXPECT_EQ(e_.findPath("CanvasGamePLay/GamePlayPanel/Bloodbar")->GetComponent<Image>()->fillAmount,
            (10.0f - 0.0003f) / 10.0f);
  // The whole log is compared letter for letter, spelling included, so the drain line must come
  // before the status line and nothing else may be logged.
  EXPECT_EQ(Log::get().captured(),
            (std::vector<std::string>{"Player helth dec work properlyFalse", "Targets 3player helth 9.9997levels 3"}));
  EXPECT_FALSE(shown("CanvasGamePLay/PausePanel"));
}

TEST_F(GameManagerTest, TheTargetCountIsTheLevelNumberOnlyForLevelsOneToTen) {
  struct Case {
    int level;
    const char* targets;  // the text after level begin
    bool completes;       // once all targets are gone
  };
  // Levels 0 and 11 leave the scene's own "Targets" text in place. No target is removed there, and
  // the run shows that the level doesn't complete by itself.
  for (const Case& c : {Case{1, "1", true}, Case{10, "10", true}, Case{0, "Targets", false}, Case{11, "Targets", false}}) {
    SCOPED_TRACE(c.level);
    begin({.level = c.level});
    EXPECT_EQ(text("CanvasGamePLay/GamePlayPanel/Targets"), c.targets);
    destroyTargets(c.completes ? c.level : 0);
    run(3);
    EXPECT_EQ(logged("Level Complete"), c.completes ? 1u : 0u);
    EXPECT_EQ(shown("CanvasGamePLay/LevelComplete"), c.completes);
    // The play panel must be visible exactly when the level has not completed, hence NE.
    EXPECT_NE(shown("CanvasGamePLay/GamePlayPanel"), c.completes);
  }
}

TEST_F(GameManagerTest, ThreeKillsOnLevelThreeCompleteItAndThePanelsFollowLater) {
  begin({.level = 3, .levelUnlock = 3});
  destroyTargets(3);
  EXPECT_EQ(text("CanvasGamePLay/GamePlayPanel/Targets"), "0");
  EXPECT_EQ(logged("Targets Decrement"), 3u);
  EXPECT_EQ(logged("Level Complete"), 0u);  // the test runs in the next update

  e_.frame(kDt);
  EXPECT_EQ(logged("Level Complete"), 1u);
  // Two frames have drained by now, the one in begin() and the one above. Subtracting twice
  // repeats the float rounding, which a single 0.0006 might not.
  const float health = (10.0f - 0.0003f) - 0.0003f;
  EXPECT_TRUE(Log::get().contains("Targets 0player helth " + numText(health) + "levels 3"));
  // The panels are still absent 2.1 seconds after completion and present at 2.3, so the wait ends
  // between the two. The unlock arrives with the panels, not at the moment of completion.
  run(2.1);
  EXPECT_FALSE(shown("CanvasGamePLay/LevelComplete"));
  EXPECT_TRUE(shown("CanvasGamePLay/GamePlayPanel"));
  EXPECT_EQ(Preferences::Instance().LevelUnlock(), 3);

  run(0.2);
  EXPECT_TRUE(shown("CanvasGamePLay/LevelComplete"));
  EXPECT_TRUE(shown("CanvasGamePLay/LevelComplete/BtnNext"));
  for (const char* hiddenNow : {"CanvasGamePLay/GamePlayPanel", "CanvasGamePLay/BloodFactor", "TouchControls", "Minimap"})
    EXPECT_FALSE(shown(hiddenNow)) << hiddenNow;
  EXPECT_EQ(Preferences::Instance().LevelUnlock(), 4);
  EXPECT_EQ(store_->getInt("levelUnlock"), 4);

  // A further kill takes the count to -1 but must not complete the level again.
  destroyTargets(1);
  run(3);
  EXPECT_EQ(text("CanvasGamePLay/GamePlayPanel/Targets"), "-1");
  EXPECT_EQ(logged("Level Complete"), 1u);
}

TEST_F(GameManagerTest, CompletionUnlocksOnlyTheFrontierAndChoosesThePanel) {
  struct Case {
    Progress p;
    int unlockAfter;
    bool completePanel, ratePanel, nextButton;
  };
  // The unlock rises only when the level played equals it and is below 10: 3 of 3 gives 4, while 2
  // of 5 stays at 5. The choice of panel doesn't affect this, as the unrated case goes from 5 to
  // 6.
  const Case cases[] = {
      {{.level = 3, .levelUnlock = 3, .rateUs = 1}, 4, true, false, true},
      {{.level = 2, .levelUnlock = 5, .rateUs = 1}, 5, true, false, true},    // a replay
      {{.level = 10, .levelUnlock = 10, .rateUs = 1}, 10, true, false, false},  // the last level
      {{.level = 5, .levelUnlock = 5, .rateUs = 0}, 6, false, true, true},    // not rated yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p.level);
    begin(c.p);
    destroyTargets(c.p.level);
    run(2.5);
    EXPECT_EQ(Preferences::Instance().LevelUnlock(), c.unlockAfter);
    EXPECT_EQ(shown("CanvasGamePLay/LevelComplete"), c.completePanel);
    EXPECT_EQ(shown("CanvasGamePLay/RateUsPanel"), c.ratePanel);
    // In the unrated case the parent panel is hidden, so shown() would be false whatever the
    // button's state. activeSelf() reads the button's own flag.
    EXPECT_EQ(e_.findPath("CanvasGamePLay/LevelComplete/BtnNext")->activeSelf(), c.nextButton);
  }
}

TEST_F(GameManagerTest, BothRateButtonsLeadToTheLevelCompletePanel) {
  const std::string link = "market://details?id=test.rate";
  Settings::get().set("store.deepLink", link);
  // Opening a link is seen only through its trace line, so tracing has to be on.
  Log::get().setTrace(true);
  struct Case {
    void (GameManager::*op)();
    int rateUs;
    bool audioPaused;
    std::size_t urlOpened;
  };
  // btn_Rate stores 1, opens the link once and leaves the audio running. btnRateLatter stores 0,
  // opens nothing and leaves the audio paused. Each case gets a new level through begin().
  for (const Case& c : {Case{&GameManager::btn_Rate, 1, false, 1}, Case{&GameManager::btnRateLatter, 0, true, 0}}) {
    begin({.level = 1, .levelUnlock = 1, .rateUs = 0});
    destroyTargets(1);
    run(2.5);
    ASSERT_TRUE(shown("CanvasGamePLay/RateUsPanel"));
    ASSERT_FALSE(shown("CanvasGamePLay/LevelComplete"));
    (gm().*c.op)();
    EXPECT_FALSE(shown("CanvasGamePLay/RateUsPanel"));
    EXPECT_TRUE(shown("CanvasGamePLay/LevelComplete"));
    EXPECT_EQ(Preferences::Instance().RateUs(), c.rateUs);
    EXPECT_EQ(store_->getInt("rateUs"), c.rateUs);
    EXPECT_EQ(AudioListener::pause(), c.audioPaused);
    EXPECT_EQ(logged(("trace: url " + link).c_str()), c.urlOpened);
  }
  // Settings are shared by the process, so the value set above must not stay for later tests.
  Settings::get().set("store.deepLink", "market://details?id=com.herotrials.game");
}

TEST_F(GameManagerTest, PauseStopsTheDrainAndTheRoutinesButNotTheCompletionTest) {
  begin({.level = 3});
  gm().btn_pause();
  EXPECT_EQ(e_.time.timeScale, 0.0f);
  EXPECT_TRUE(shown("CanvasGamePLay/PausePanel"));
  EXPECT_FALSE(shown("CanvasGamePLay/GamePlayPanel"));
  EXPECT_FALSE(shown("Minimap"));
  EXPECT_TRUE(AudioListener::pause());

  const float health = GameManager::PlayerHealth;
  // Changed during the pause to show that the coin text stands still until play resumes.
  Preferences::Instance().Coins(77);
  destroyTargets(3);
  // Drops the lines of the first frame, which include a drain line, so the counts below cover the
  // pause only.
  Log::get().clearCaptured();
  run(5);
  EXPECT_EQ(GameManager::PlayerHealth, health);
  EXPECT_EQ(text("CanvasGamePLay/GamePlayPanel/Coins"), "0");
  EXPECT_EQ(logged("Player helth dec work properlyFalse"), 0u);
  // Updates go on at time scale 0: 5 seconds are 300 frames, each logging the unchanged health.
  EXPECT_EQ(logged("Targets 0player helth 9.9997levels 3"), 300u);
  EXPECT_EQ(logged("Level Complete"), 1u);
  // Five seconds have passed since completion, yet the wait has not moved, because it counts
  // scaled time.
  EXPECT_FALSE(shown("CanvasGamePLay/LevelComplete"));

  gm().btn_resume();
  EXPECT_EQ(e_.time.timeScale, 1.0f);
  EXPECT_FALSE(shown("CanvasGamePLay/PausePanel"));
  EXPECT_TRUE(shown("CanvasGamePLay/GamePlayPanel"));
  EXPECT_TRUE(shown("Minimap"));
  EXPECT_FALSE(AudioListener::pause());
  e_.frame(kDt);
  EXPECT_EQ(text("CanvasGamePLay/GamePlayPanel/Coins"), "77");
  EXPECT_LT(GameManager::PlayerHealth, health);
  // The wait starts from nothing after the resume, so with the frame above about 2.02 seconds have
  // passed here and 2.32 after the next run.
  run(2.0);
  EXPECT_FALSE(shown("CanvasGamePLay/LevelComplete"));
  run(0.3);
  EXPECT_TRUE(shown("CanvasGamePLay/LevelComplete"));
}

TEST_F(GameManagerTest, PausingDuringTheCompletionWaitDelaysThePanels) {
  begin({.level = 1});
  destroyTargets(1);
  e_.frame(kDt);
  // One second before the pause and 1.1 after it make 2.1, still too short; 0.2 more completes the
  // wait. The ten paused seconds add nothing.
  run(1.0);
  gm().btn_pause();
  run(10);
  gm().btn_resume();
  run(1.1);
  EXPECT_FALSE(shown("CanvasGamePLay/LevelComplete"));
  run(0.2);
  EXPECT_TRUE(shown("CanvasGamePLay/LevelComplete"));
}

TEST_F(GameManagerTest, HealthBelowZeroShowsGameOverLater) {
  begin({.level = 1});
  // One frame's drain takes this to about -0.0002, just below zero.
  GameManager::PlayerHealth = 0.0001f;
  e_.frame(kDt);
  EXPECT_LT(GameManager::PlayerHealth, 0.0f);
  // The wait for game over is longer than the one for completion: nothing at 2.4 seconds, the
  // panel by 2.6.
  run(2.4);
  EXPECT_FALSE(shown("CanvasGamePLay/GameOver"));
  EXPECT_FALSE(AudioListener::pause());
  run(0.2);
  EXPECT_TRUE(shown("CanvasGamePLay/GameOver"));
  for (const char* hiddenNow : {"CanvasGamePLay/GamePlayPanel", "TouchControls", "Minimap", "CanvasGamePLay/BloodFactor"})
    EXPECT_FALSE(shown(hiddenNow)) << hiddenNow;
  EXPECT_TRUE(AudioListener::pause());
  EXPECT_FALSE(shown("CanvasGamePLay/LevelComplete"));
  Log::get().clearCaptured();
  // The drain line still appears with the panel up, so game over doesn't stop the drain.
  e_.frame(kDt);
  EXPECT_EQ(logged("Player helth dec work properlyFalse"), 1u);
}

TEST_F(GameManagerTest, LastTargetAndDeathInTheSameFrameIsGameOverOnly) {
  begin({.level = 1});
  destroyTargets(1);
  GameManager::PlayerHealth = 0.0001f;
  // Both conditions hold in the next frame, and death wins. Three seconds outlast both waits, so a
  // late completion panel would be seen.
  run(3);
  EXPECT_EQ(logged("Level Complete"), 0u);
  EXPECT_FALSE(shown("CanvasGamePLay/LevelComplete"));
  EXPECT_FALSE(shown("CanvasGamePLay/RateUsPanel"));
  EXPECT_TRUE(shown("CanvasGamePLay/GameOver"));
}

TEST_F(GameManagerTest, LeavingButtonsLoadTheRightSceneAndAdvanceTheLevel) {
  Log::get().setTrace(true);
  struct Case {
    const char* name;
    void (GameManager::*op)();
    Progress p;
    int levelAfter, unlockAfter;
    const char* sceneLine;
    int saves;
  };
  // The next level is capped at 10, which also brings 11 back to 10. Only the skip raises the
  // unlock, and only from the frontier: 3 of 3 gives 4, while 2 of 5 stays at 5.
  const Case cases[] = {
      {"replay", &GameManager::btn_Replay, {.level = 3, .levelUnlock = 3}, 3, 3, "trace: scene loaded 2 Level", 0},
      {"next", &GameManager::btn_Next, {.level = 3, .levelUnlock = 3}, 4, 3, "trace: scene loaded 2 Level", 1},
      {"menu", &GameManager::btn_MainMenu, {.level = 3, .levelUnlock = 3}, 3, 3, "trace: scene loaded 1 MainMenu", 0},
      // The unlock and the next level reach the disk together.
      {"skip frontier", &GameManager::SuccessSkipVideo, {.level = 3, .levelUnlock = 3}, 4, 4, "trace: scene loaded 2 Level", 1},
      {"skip replay", &GameManager::SuccessSkipVideo, {.level = 2, .levelUnlock = 5}, 3, 5, "trace: scene loaded 2 Level", 1},
      // Past the last level there is no content: moving on from it plays it again.
      {"next last", &GameManager::btn_Next, {.level = 10, .levelUnlock = 10}, 10, 10, "trace: scene loaded 2 Level", 1},
      {"skip last", &GameManager::SuccessSkipVideo, {.level = 10, .levelUnlock = 10}, 10, 10, "trace: scene loaded 2 Level", 1},
      {"skip beyond the last", &GameManager::SuccessSkipVideo, {.level = 11, .levelUnlock = 10}, 10, 10, "trace: scene loaded 2 Level", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.p);
    int saves = 0;
    // Attached after begin(), so that saves made while setting the preferences are not counted.
    store_->observer = [&](std::string_view op, std::string_view) { saves += op == "save"; };
    (gm().*c.op)();
    // The lambda holds a reference to the local counter, so it must be detached before this pass
    // of the loop ends.
    store_->observer = nullptr;
    e_.frame(kDt);
    EXPECT_EQ(saves, c.saves);
    EXPECT_EQ(logged(c.sceneLine), 1u);
    EXPECT_EQ(Preferences::Instance().Level(), c.levelAfter);
    EXPECT_EQ(Preferences::Instance().LevelUnlock(), c.unlockAfter);
    EXPECT_EQ(store_->getInt("level"), c.levelAfter);
    EXPECT_EQ(store_->getInt("levelUnlock"), c.unlockAfter);
  }
}

TEST_F(GameManagerTest, AMissingReferenceStopsLevelBeginAtThatStep) {
  // Level begin takes its steps in order, so what comes before the minimap is done and what comes
  // after is not: the touch controls are shown, but the target text keeps its scene value. The
  // health still drains once, so the update runs despite the error.
  begin({.level = 3}, {{"Minimap", nullptr}});
  const std::vector<std::string> errors = test::errorLines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Minimap"), std::string::npos) << errors[0];
  EXPECT_EQ(GameManager::PlayerHealth, 10.0f - 0.0003f);
  EXPECT_TRUE(shown("TouchControls"));
  EXPECT_EQ(text("CanvasGamePLay/GamePlayPanel/Targets"), "Targets");
}

}  // namespace
}  // namespace ht
