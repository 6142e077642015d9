/*
 * Checks the level selection screen and the game mode panel by building a small scene from JSON,
 * loading it and driving its scripts by name. A test that depends on progress writes the values to
 * the store, resets Preferences and starts the scene, in that order, because the buttons take
 * their look at the start. It then calls an operation, steps frames by hand and reads back panels,
 * buttons, store values or the scene name. Static members of the tested class outlive a scene, so
 * the fixture clears the flag that opens all levels around each test.
 */
#include "menus/LevelSelection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "menus/GameTypeMain.h"
#include "platform/app/settings.h"
#include "platform/audio/audio.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "progress/Preferences.h"
#include "menus/menu_fixture.h"
#include "test_support.h"

namespace ht {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The look strings in the tests are written out with one letter for each of these levels, so a
// change here means changing them too.
constexpr int kLevels = 10;

std::string btn(const char* kind, int level) { return std::string(kind) + std::to_string(level); }

// Ten levels whose open, locked and video buttons all start shown, so every
// hide the start-up makes is visible; the adverts sit first, as in the game.
json levelScene(const json& fields) {
  json objects = json::array();
  objects.push_back({{"name", "Ads"},
                     {"components",
                      {{{"type", "AppOpenAds"}, {"AppOpenID", "test-appopen"}},
                       {{"type", "AdsManager"},
                        {"AdmobBanner_Key", "test-banner"},
                        {"AdmobMedium_Key", "test-medium"},
                        {"AdmobInterstitial_Key", "test-interstitial"},
                        {"AdmobRewarded_Key", "test-rewarded"}}}}});
  // The three lists run in parallel: entry 0 belongs to level 1, entry 9 to level 10.
  json open = json::array(), locked = json::array(), video = json::array();
  for (int l = 1; l <= kLevels; ++l) {
    for (const char* kind : {"Open", "Locked", "Video"}) objects.push_back({{"name", btn(kind, l)}});
    open.push_back(btn("Open", l));
    locked.push_back(btn("Locked", l));
    video.push_back(btn("Video", l));
  }
  for (const char* name : {"LevelPanel", "Wait"}) objects.push_back({{"name", name}});
  for (const char* name : {"Message", "Characters", "ModePanel", "Loading"}) objects.push_back({{"name", name}, {"active", false}});
  objects.push_back({{"name", "Bar"}, {"components", {{{"type", "Image"}, {"fillAmount", 0.5}}}}});
  json selection = {{"type", "LevelSelection"},
                    {"BtnClickClip", "click"},
                    {"pleaseWaitPannel", "Wait"},
                    {"ItemSelection", "Characters"},
                    {"levelSelectionPannel", "LevelPanel"},
                    {"MessagePannel", "Message"},
                    {"BtnLevels", open},
                    {"BtnLocked", locked},
                    {"BtnVideo", video},
                    {"LevelBasedScene", "Challenge"},
                    {"Loadingbar", "Bar"}};
  // Keys in fields replace the defaults above, so a test can change one setting and keep the rest.
  selection.update(fields);
  objects.push_back({{"name", "Selector"}, {"components", {selection}}});
  objects.push_back({{"name", "Modes"},
                     {"components",
                      {{{"type", "GameTypeMain"},
                        {"ItemSelectionPanel", "Characters"},
                        {"LeveSelectionPanel", "LevelPanel"},
                        {"GameTypePanel", "ModePanel"},
                        {"LoadingPanel", "Loading"},
                        {"FreeModeScene", "FreeMode"}}}}});
  return {{"objects", objects}};
}

class LevelSelectionTest : public test::MenuTest {
 protected:
  // The order of the names gives the scene indexes: MainMenu is 0 and Challenge is 1, which the
  // trace line "scene loaded 1 Challenge" relies on.
  LevelSelectionTest() : MenuTest("levels", {"MainMenu", "Challenge", "FreeMode", "Arena4"}, /*trace=*/true) {}
  void SetUp() override {
    MenuTest::SetUp();
    // Empty scenes are enough for a load to succeed. An ofstream creates no directories, so the
    // base SetUp has to run first.
    for (const char* name : {"Challenge", "FreeMode", "Arena4"})
      std::ofstream(dir_ / "scenes" / (std::string(name) + ".json")) << R"({"objects": []})";
    // The flag is static and would otherwise carry over from one test into the next.
    LevelSelection::changeOccour = false;
  }
  void TearDown() override {
    LevelSelection::changeOccour = false;
    MenuTest::TearDown();
  }
  void start(const json& fields = json::object()) { startWith(levelScene(fields)); }
  void pressLevel(int level) { call("Selector", "LevelSelection", "SelectLevelPress", level, true); }
  // One letter per level: O open, L locked, V video, ? anything else.
  std::string buttons() const {
    // A letter needs exactly one of the three buttons shown. None shown, or two or three at once,
    // gives '?', so an overlap can't pass as a valid state.
    std::string out;
    for (int l = 1; l <= kLevels; ++l) {
      const bool o = shown(btn("Open", l)), k = shown(btn("Locked", l)), v = shown(btn("Video", l));
      out += o && !k && !v ? 'O' : !o && k && !v ? 'L' : !o && !k && v ? 'V' : '?';
    }
    return out;
  }
  const LevelSelection& selector() const { return *e_.findPath("Selector")->GetComponent<LevelSelection>(); }
};

TEST_F(LevelSelectionTest, StartShowsOpenLevelsThenOneVideoThenLocks) {
  struct Case {
    int unlocked;
    const char* look;
    int videoPosition;
  };
  // With 3 levels unlocked, levels 1 to 3 are open, level 4 offers the video and the rest are
  // locked; position 3 is the zero-based index of level 4. With 10 or more there is no level left
  // for a video, and 12 is held to 10.
  for (const Case& c : {Case{1, "OVLLLLLLLL", 1}, Case{3, "OOOVLLLLLL", 3}, Case{9, "OOOOOOOOOV", 9},
                        Case{10, "OOOOOOOOOO", 10}, Case{12, "OOOOOOOOOO", 10}}) {
    SCOPED_TRACE(c.unlocked);
    // The value goes into the store before the reset, so that the Preferences built afterwards
    // start from it.
    store_->setInt("levelUnlock", c.unlocked);
    Preferences::ResetForTests();
    start();
    EXPECT_EQ(buttons(), c.look);
    EXPECT_EQ(selector().videoPosition(), c.videoPosition);
    EXPECT_FALSE(shown("Wait"));
  }
}

TEST_F(LevelSelectionTest, UnlockedAllLeavesTheSceneButtonsUntilTheFlagOpensThem) {
  store_->setInt("unlockedAll", 1);
  store_->setInt("levelUnlock", 2);
  Preferences::ResetForTests();
  start();
  EXPECT_EQ(buttons(), std::string(kLevels, '?'));  // every button as the scene left it: all shown
  LevelSelection::changeOccour = true;
  frames(1);
  EXPECT_EQ(buttons(), "OOOOOOOOOO");
  // Showing a button that the flag had hidden proves that the next frame hides it again.
  e_.findPath("Video3")->SetActive(true);
  frames(1);
  EXPECT_EQ(buttons(), "OOOOOOOOOO") << "reapplied every frame while the flag stays set";
}

TEST_F(LevelSelectionTest, ALevelPressStoresTheLevelAsksForAnAdvertAndLoadsAfterTheBar) {
  store_->setInt("levelUnlock", 5);
  Preferences::ResetForTests();
  start();
  // Counted after the start, so that only requests made by the press are compared.
  const std::size_t asks = interstitialAsks();
  pressLevel(4);
  EXPECT_EQ(store_->getInt("level"), 4) << "saved before any scene load";
  EXPECT_EQ(interstitialAsks(), asks + 1);
  EXPECT_EQ(Audio::get().played.size(), 1u);
  EXPECT_EQ(LevelSelection::LoadingHealth, 0.0f);

  const double dt = 0.1;  // 0.9 per second: full after 10 / 0.9 s, in the 112th frame
  frames(1, dt);
  EXPECT_TRUE(shown("Wait"));
  EXPECT_FLOAT_EQ(e_.findPath("Bar")->GetComponent<Image>()->fillAmount, LevelSelection::LoadingHealth / 10);
  EXPECT_NEAR(LevelSelection::LoadingHealth, 0.09f, 1e-6f);
  // Each frame adds 0.09, so these 110 and the one before reach 9.99, just short of 10; the 112th
  // reaches 10.08 and loads the scene.
  frames(110, dt);
  EXPECT_EQ(e_.sceneName(), "MainMenu");
  EXPECT_LT(LevelSelection::LoadingHealth, 10.0f);
  frames(1, dt);
  EXPECT_EQ(e_.sceneName(), "Challenge");
  EXPECT_EQ(test::countStartingWith("trace: scene loaded 1 Challenge"), 1u);
}

TEST_F(LevelSelectionTest, ASecondPressRestartsTheBarWithTheNewLevel) {
  store_->setInt("levelUnlock", 10);
  Preferences::ResetForTests();
  start();
  const std::size_t asks = interstitialAsks();
  pressLevel(2);
  // Fifty frames bring the bar to 4.5. Had the second press not reset it, 62 more would fill it,
  // well within the 111 that follow.
  frames(50, 0.1);
  pressLevel(6);
  EXPECT_EQ(store_->getInt("level"), 6);
  EXPECT_EQ(interstitialAsks(), asks + 2);
  frames(111, 0.1);
  EXPECT_EQ(e_.sceneName(), "MainMenu") << "the bar started again from 0";
  frames(1, 0.1);
  EXPECT_EQ(e_.sceneName(), "Challenge");
}

TEST_F(LevelSelectionTest, ALockedLevelShowsTheMessageForTwoSecondsAndChangesNothing) {
  store_->setInt("levelUnlock", 3);
  store_->setInt("level", 2);
  Preferences::ResetForTests();
  start();
  call("Selector", "LevelSelection", "btnLocked");
  EXPECT_TRUE(shown("Message"));
  // The message is still up at 1.9 s and gone at 2.1 s, which leaves a frame of slack on both
  // sides of the 2 s limit.
  frames(19, 0.1);
  EXPECT_TRUE(shown("Message"));
  frames(2, 0.1);
  EXPECT_FALSE(shown("Message"));
  EXPECT_EQ(store_->getInt("level"), 2);
  EXPECT_TRUE(Audio::get().played.empty()) << "no click";
  // 15 s is longer than the 11.2 s a started bar needs, so a load set off by mistake would show up
  // here.
  frames(150, 0.1);
  EXPECT_EQ(e_.sceneName(), "MainMenu");
}

TEST_F(LevelSelectionTest, BackReturnsToTheCharactersWithAClick) {
  start();
  call("Selector", "LevelSelection", "btn_back");
  EXPECT_TRUE(shown("Characters"));
  EXPECT_FALSE(shown("LevelPanel"));
  EXPECT_EQ(Audio::get().played.size(), 1u);
}

TEST_F(LevelSelectionTest, ModeButtonsRecordTheModeAndMoveOn) {
  struct Case {
    const char* op;
    int gameMode;  // 0: left as it was
    const char* panels;  // shown after the press: Loading, Characters, LevelPanel, ModePanel
    const char* scene;
  };
  for (const Case& c : {Case{"BtnFreeMode", 1, "1001", "FreeMode"}, Case{"BtnChallengeMode", 2, "0010", "MainMenu"},
                        Case{"BtnBack", 0, "0100", "MainMenu"}}) {
    SCOPED_TRACE(c.op);
    // The store keeps its values between cases, so the mode recorded by the previous press is
    // cleared first.
    store_->setInt("gamemode", 0);
    Preferences::ResetForTests();
    start();
    // The scene starts with the level panel up and the mode panel hidden; swapping them gives the
    // state in which the mode buttons are used.
    e_.findPath("ModePanel")->SetActive(true);
    e_.findPath("LevelPanel")->SetActive(false);
    call("Modes", "GameTypeMain", c.op);
    EXPECT_EQ(store_->getInt("gamemode"), c.gameMode);
    // Panels are read before the next frame, because free mode then switches to an empty scene
    // that has none of them.
    std::string panels;
    for (const char* name : {"Loading", "Characters", "LevelPanel", "ModePanel"}) panels += shown(name) ? '1' : '0';
    EXPECT_EQ(panels, c.panels);
    EXPECT_TRUE(Audio::get().played.empty()) << "mode buttons make no click";
    frames(1);
    EXPECT_EQ(e_.sceneName(), c.scene) << "free mode loads at once, without a bar";
  }
}

TEST_F(LevelSelectionTest, TheFreeModeSceneSettingWinsOverTheSceneField) {
  // The scene field still says FreeMode, so arriving in Arena4 can only come from the setting.
  Settings::get().set("FreeModeScene", "Arena4");
  start();
  call("Modes", "GameTypeMain", "BtnFreeMode");
  frames(1);
  EXPECT_EQ(e_.sceneName(), "Arena4");
}

}  // namespace
}  // namespace ht
