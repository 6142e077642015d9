/*
 * Covers the main menu: its panels, prompts, store links, coin text and back key, the cameras that
 * circle the hero, and a full walk through the shipped scenes. The fixture tests load a small JSON
 * scene, call the script's operations by name and look at panels, store values, trace lines and
 * played sounds. They share one store and one log, so a case resets what it depends on before it
 * starts the scene, and clears the log when it counts lines. The last test instead runs the game
 * with a list of commands and judges it by its output and its saved preferences.
 */
#include "menus/MainMenuScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "platform/app/app.h"
#include "platform/app/settings.h"
#include "platform/audio/audio.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "progress/Preferences.h"
#include "scenarios/run_game.h"
#include "menus/menu_fixture.h"
#include "test_support.h"

namespace ht {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The menu panel and its prompts as plain objects, with the adverts first as in the game.
json menuScene(const json& extra = json::array()) {
  json objects = json::array();
  objects.push_back({{"name", "Ads"},
                     {"components",
                      {{{"type", "AppOpenAds"}, {"AppOpenID", "test-appopen"}},
                       {{"type", "AdsManager"},
                        {"AdmobBanner_Key", "test-banner"},
                        {"AdmobMedium_Key", "test-medium"},
                        {"AdmobInterstitial_Key", "test-interstitial"},
                        {"AdmobRewarded_Key", "test-rewarded"}}}}});
  // These start shown and the panels after them start hidden, so both the hiding and the showing
  // done by the script can be seen.
  for (const char* name : {"Menu", "BtnRate", "BtnRemoveAds"}) objects.push_back({{"name", name}});
  for (const char* name : {"Help", "Exit", "Rate", "Characters", "NoNet"}) objects.push_back({{"name", name}, {"active", false}});
  objects.push_back({{"name", "Coins"}, {"components", {{{"type", "Text"}}}}});
  // The script finds its panels and buttons through these names, which must match the objects made
  // above.
  objects.push_back({{"name", "Script"},
                     {"components",
                      {{{"type", "MainMenuScript"},
                        {"BtnClickClip", "click"},
                        {"helpScreen", "Help"},
                        {"MainMenu", "Menu"},
                        {"exit_Panel", "Exit"},
                        {"rate_Us_Panel", "Rate"},
                        {"ItemSelection", "Characters"},
                        {"NoInternetConnect", "NoNet"},
                        {"BtnRateUs", "BtnRate"},
                        {"BtnRemoveAds", "BtnRemoveAds"},
                        {"TotalCoins", "Coins"}}}}});
  // Extra objects come last, after the adverts and the script, so they don't disturb the order of
  // the basic scene.
  for (const json& o : extra) objects.push_back(o);
  return {{"objects", objects}};
}

class MainMenuTest : public test::MenuTest {
 protected:
  MainMenuTest() : MenuTest("mainmenu", {"MainMenu"}, /*trace=*/true) {}
  // The app and input objects belong to this fixture and are made current before a scene starts,
  // so tests can switch the network off or press keys directly on them.
  void SetUp() override {
    MenuTest::SetUp();
    App::setCurrent(&app_);
    InputState::setCurrent(&input_);
    e_.hooks.sampleInput = [this] { input_.beginFrame(); };
  }
  void start(const json& extra = json::array()) { startWith(menuScene(extra)); }
  // Only prepares a restart: it stores the value and drops the current Preferences. The caller
  // still has to call start, and other store values have to be written before this call.
  void restartWith(const char* key, int value) {
    store_->setInt(key, value);
    Preferences::ResetForTests();
  }
  void press(const std::string& op) { call("Script", "MainMenuScript", op); }
  // The key is held for one frame and released for another, so that a second call counts as a new
  // press.
  void escape() {
    input_.setKey(Key::Escape, true);
    frames(1);
    input_.setKey(Key::Escape, false);
    frames(1);
  }
  static std::vector<std::string> urls() {
    std::vector<std::string> out;
    // The prefix "trace: url " is 11 characters long, so cutting there leaves just the address, in
    // the order in which the pages were opened.
    for (const std::string& l : Log::get().captured())
      if (l.starts_with("trace: url ")) out.push_back(l.substr(11));
    return out;
  }
  std::string coins() const { return e_.findPath("Coins")->GetComponent<Text>()->text; }

  App app_;
  InputState input_;
};

TEST_F(MainMenuTest, FirstStartShowsNoCoinsBothButtonsTheBannerAndARunningMenu) {
  // Time is stopped and sound paused beforehand, so the checks at the end prove that the menu
  // start sets both running again.
  Time::setTimeScale(0);
  AudioListener::setPause(true);
  std::ofstream(dir_ / "scenes" / "MainMenu.json") << menuScene().dump(1);
  e_.loadSceneNow(0);
  // Cleared between the load and the first frame, so the banner lines counted below come from that
  // frame.
  Log::get().clearCaptured();
  frames(1);
  EXPECT_EQ(test::errorCount(), 0u);
  EXPECT_EQ(coins(), "$ 0");
  EXPECT_TRUE(shown("BtnRate"));
  EXPECT_TRUE(shown("BtnRemoveAds"));
  EXPECT_GE(test::countStartingWith("trace: ads banner show"), 1u) << "the banner the manager requested is shown";
  EXPECT_GE(test::countStartingWith("trace: ads banner hide"), 1u) << "the medium rectangle is hidden";
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FALSE(AudioListener::pause());
}

TEST_F(MainMenuTest, RatedAndAdFreeStoresHideTheirButtonsAtStart) {
  struct Case {
    int rateUs, removeAds;
    bool rateButton, removeAdsButton;
  };
  // Only the value 1 hides a button; the case with 2 in both keys keeps both shown. The advert
  // button follows the key freeModeVideo.
  for (const Case& c : {Case{1, 0, false, true}, Case{0, 1, true, false}, Case{2, 2, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.rateUs << "," << c.removeAds);
    store_->setInt("rateUs", c.rateUs);
    restartWith("freeModeVideo", c.removeAds);
    start();
    EXPECT_EQ(shown("BtnRate"), c.rateButton);
    EXPECT_EQ(shown("BtnRemoveAds"), c.removeAdsButton);
  }
}

TEST_F(MainMenuTest, BackKeyOnTheMenuAsksForARatingUntilRatedThenOffersExit) {
  struct Case {
    int rateUs;
    bool menuShown;
    bool rate, exit;
  };
  // With the menu shown, the stored rating decides between the two prompts. With it hidden,
  // neither prompt opens, yet the key press is still logged, and only once although escape runs
  // two frames.
  for (const Case& c : {Case{0, true, true, false}, Case{1, true, false, true}, Case{0, false, false, false},
                        Case{1, false, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.rateUs << " menu " << c.menuShown);
    restartWith("rateUs", c.rateUs);
    start();
    e_.findPath("Menu")->SetActive(c.menuShown);
    Log::get().clearCaptured();
    escape();
    EXPECT_EQ(Log::get().count("Escape"), 1u);
    EXPECT_EQ(shown("Rate"), c.rate);
    EXPECT_EQ(shown("Exit"), c.exit);
  }
}

TEST_F(MainMenuTest, RatingYesOpensTheDeepLinkOfflineAndTheBackKeyThenOffersExit) {
  // The network is off to show that this button, unlike the store buttons on the menu, opens its
  // link without checking for a connection.
  app_.setNetwork(false);
  start();
  escape();
  ASSERT_TRUE(shown("Rate"));
  press("btn_rate_yes");
  EXPECT_EQ(store_->getInt("rateUs"), 1);
  EXPECT_EQ(urls(), std::vector<std::string>{"market://details?id=com.herotrials.game"});
  EXPECT_FALSE(shown("Rate"));
  EXPECT_TRUE(shown("BtnRate")) << "the rate button hides only on the next menu load";
  // The rating was stored by the press above, and the second back key already acts on it without a
  // new start.
  escape();
  EXPECT_TRUE(shown("Exit"));
  EXPECT_FALSE(shown("Rate"));
}

TEST_F(MainMenuTest, StoreButtonsOpenTheirPageOnlineAndShowTheMessageOffline) {
  struct Case {
    const char* op;
    bool online;
    const char* url;  // empty: none opened
    int rateUs;
  };
  // Only the rate button records a rating, and only when online, so an offline press leaves the
  // player free to be asked again. The free games button opens no page in either case but still
  // shows the message offline.
  for (const Case& c : {Case{"btn_Rate_Us", true, "https://example.test/app", 1}, Case{"btn_Rate_Us", false, "", 0},
                        Case{"btn_More_Fun", true, "https://example.test/dev", 0}, Case{"btn_More_Fun", false, "", 0},
                        Case{"get_Free_Games", true, "", 0}, Case{"get_Free_Games", false, "", 0}}) {
    SCOPED_TRACE(testing::Message() << c.op << (c.online ? " online" : " offline"));
    Settings::get().set("store.page", "https://example.test/app");
    Settings::get().set("store.developerPage", "https://example.test/dev");
    app_.setNetwork(c.online);
    restartWith("rateUs", 0);
    start();
    Log::get().clearCaptured();
    press(c.op);
    EXPECT_EQ(urls(), std::string(c.url).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.url});
    EXPECT_EQ(store_->getInt("rateUs"), c.rateUs);
    EXPECT_EQ(shown("NoNet"), !c.online);
    EXPECT_EQ(Audio::get().played.size(), 1u) << "every one clicks";
    // At 60 frames per second, 119 frames end just before 2 s and two more pass it, so the message
    // is checked on both sides of its limit.
    frames(119);
    EXPECT_EQ(shown("NoNet"), !c.online);
    frames(2);
    EXPECT_FALSE(shown("NoNet")) << "the message lasts 2 s";
  }
}

TEST_F(MainMenuTest, TwoMessagesWithinTwoSecondsEndWithTheFirstRoutine) {
  app_.setNetwork(false);
  start();
  press("get_Free_Games");
  frames(60);
  press("get_Free_Games");
  // This is 121 frames after the first press but only 61 after the second. The message is gone
  // because the first routine hides it after 2 s, whether or not another press came in between.
  frames(61);
  EXPECT_FALSE(shown("NoNet"));
}

TEST_F(MainMenuTest, PanelButtonsSwitchPanelsClickAndAskForInterstitials) {
  struct Case {
    const char* op;
    const char* before;  // Menu, Help, Exit, Characters shown before the press
    const char* after;
    bool interstitial;
  };
  // Exit opens on top of the menu, which stays shown below it, so "1000" becomes "1010"; the other
  // panels replace each other. Removing adverts changes none of these four panels and only clicks.
  for (const Case& c : {Case{"btn_Play", "1000", "0001", true}, Case{"btn_help", "1000", "0100", false},
                        Case{"help_Back", "0100", "1000", true}, Case{"btn_Exit", "1000", "1010", true},
                        Case{"btn_Exit_No", "1010", "1000", false}, Case{"btn_Remove_Ads", "1000", "1000", false}}) {
    SCOPED_TRACE(c.op);
    start();
    const char* names[] = {"Menu", "Help", "Exit", "Characters"};
    // The panels are forced into the state in which the button would be pressed, since the scene
    // always starts with only the menu up.
    for (int k = 0; k < 4; ++k) e_.findPath(names[k])->SetActive(c.before[k] == '1');
    const std::size_t asks = interstitialAsks();
    press(c.op);
    std::string after;
    for (const char* name : names) after += shown(name) ? '1' : '0';
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(interstitialAsks(), asks + (c.interstitial ? 1 : 0));
    EXPECT_EQ(Audio::get().played.size(), 1u);
  }
}

TEST_F(MainMenuTest, ExitYesLogsAndQuits) {
  start();
  press("btn_Exit_Yes");
  EXPECT_EQ(Log::get().count("Exit"), 1u);
  // Quitting is only a request recorded on the app, so the test itself keeps running and can read
  // it.
  EXPECT_TRUE(app_.quitRequested());
}

TEST_F(MainMenuTest, CoinsChangedElsewhereShowInTheNextFrame) {
  start();
  // The change goes through Preferences and not through the script, so the new text shows that the
  // script reads the coins again in a frame after its start.
  Preferences::Instance().Coins(350);
  frames(1);
  EXPECT_EQ(coins(), "$ 350");
}

// Both cameras circle the same way: a quarter turn at 30 degrees per second
// takes 3 s, moves the camera from behind the pivot to its left and turns it
// with it, so it still faces the pivot; 12 s bring it back.
TEST_F(MainMenuTest, CirclingCamerasTurnAboutThePivotAtTheirSpeed) {
  for (const char* type : {"MMGolemCamera", "RotateArroundCam"}) {
    SCOPED_TRACE(type);
    start({{{"name", "Hero"}, {"position", {2, 0, 3}}},
           {{"name", "Cam"}, {"position", {2, 1, -2}}, {"components", {{{"type", type}, {"speed", 30}, {"PlayerOBJ", "Hero"}}}}}});
    Transform& cam = e_.findPath("Cam")->transform();
    // Puts the camera back in its exact starting pose, so the 180 frames are measured from a known
    // angle even if the start has already moved it.
    cam.setPosition({2, 1, -2});
    cam.setRotation(glm::quat(1, 0, 0, 0));
    // 180 frames are 3 s, or 90 degrees at speed 30. The offset from the pivot turns from (0, 1,
    // -5) to (-5, 1, 0), which puts the camera at (-3, 1, 3) looking along +x.
    frames(180);
    EXPECT_NEAR(cam.position().x, -3, 1e-3);
    EXPECT_NEAR(cam.position().y, 1, 1e-4);
    EXPECT_NEAR(cam.position().z, 3, 1e-3);
    EXPECT_NEAR(cam.forward().x, 1, 1e-4);
    EXPECT_NEAR(cam.forward().z, 0, 1e-3);
    Time::setTimeScale(0);
    frames(60);
    EXPECT_NEAR(cam.position().x, -3, 1e-3) << "scaled time: stands still at time scale 0";
    Time::setTimeScale(1);
    // 540 frames are 9 s, or the other 270 degrees. Together with the first 3 s they close the
    // circle, while the 60 frames at time scale 0 add nothing. The tolerance is wider because
    // rounding adds up over more frames.
    frames(540);
    EXPECT_NEAR(cam.position().x, 2, 1e-2);
    EXPECT_NEAR(cam.position().z, -2, 1e-2);
  }
}

// The shipped menu scene, walked as a player would: its buttons must reach
// the operations they are meant for, and the chosen level must open.
TEST(MainMenuScene, PlayerWalksFromTheMenuIntoTheChosenLevel) {
  const std::string d = test::freshDir("menu-walk");
  // Two unlocked levels make Level2 playable, put the video on level 3 and lock level 4. The coins
  // are enough to buy the second character: 600 fall to 100.
  test::writeFile(d + "/data/prefs.json", R"({"levelUnlock": 2, "coins": 600})");
  // Each click needs its button to be reachable at that moment, so the order follows the panels:
  // the rating prompt is closed before play, and the locked level is tried before the open one.
  // The last wait is a little longer than the 10 / 0.9 = 11.1 s the loading bar takes.
  const test::GameRun run = test::runGame(d, "--trace --scene MainMenu",
                                          "frames 1\n"
                                          "press Escape\n"
                                          "frames 2\n"
                                          "click Canvas/RateUsPanel/BtnNo\n"
                                          "click Canvas/MainMenuPanel/BtnPlay\n"
                                          "frames 1\n"
                                          "click Canvas/CharacterPanel/BtnNext\n"
                                          "frames 1\n"
                                          "click Canvas/CharacterPanel/BtnBuy\n"
                                          "frames 1\n"
                                          "click Canvas/CharacterPanel/BtnPlay\n"
                                          "frames 1\n"
                                          "click Canvas/GameTypePanel/BtnChallengeMode\n"
                                          "frames 1\n"
                                          "click Canvas/LevelSelectionPanel/Locked4\n"
                                          "frames 1\n"
                                          "click Canvas/LevelSelectionPanel/Level2\n"
                                          "wait 11.3\n");
  // Stops here if the run failed, because the checks below would only repeat that failure in less
  // useful ways.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.index("error: ", true), -1) << run.out;
  EXPECT_TRUE(run.has("trace: ads banner show test-banner"));
  EXPECT_TRUE(run.has("trace: shown Canvas/RateUsPanel"));
  EXPECT_TRUE(run.has("Item Selected2"));
  EXPECT_TRUE(run.has("trace: shown Canvas/LevelSelectionPanel/Video3"));
  EXPECT_TRUE(run.has("trace: shown Canvas/LevelSelectionPanel/Message"));
  EXPECT_TRUE(run.has("trace: ads banner show test-medium")) << "the please-wait panel carries the medium rectangle";
  // Challenge has index 2 in the shipped scene list, unlike the 1 it has in the small list of the
  // level selection tests.
  EXPECT_EQ(run.count("trace: scene loaded 2 Challenge"), 1);
  // Read after the run has ended, so these values show what was really saved: the level pressed,
  // the challenge mode and the coins left after buying.
  const std::string prefs = test::readFile(d + "/data/prefs.json");
  EXPECT_NE(prefs.find("\"level\": 2"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("\"gamemode\": 2"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("\"coins\": 100"), std::string::npos) << prefs;
}

}  // namespace
}  // namespace ht
