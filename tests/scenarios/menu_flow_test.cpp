// End-to-end: from the loading screen through the menus into a chosen level,
// with every advert call in the trace; progress survives a restart.
#include <gtest/gtest.h>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

const char* kIntoLevelOne =
    "wait 7\n"
    "click Canvas/MainMenuPanel/BtnPlay\n"
    "wait 0.5\nad close\n"     // the interstitial of Play
    "wait 0.5\nad close\n"     // the app-open advert that follows its focus gain
    "wait 0.5\n"
    "click Canvas/CharacterPanel/BtnNext\nframes 2\n"
    "click Canvas/CharacterPanel/BtnBuy\nframes 2\n"
    "click Canvas/CharacterPanel/BtnPlay\nframes 2\n"
    "click Canvas/GameTypePanel/BtnChallengeMode\nframes 2\n"
    "click Canvas/LevelSelectionPanel/Level1\n"
    "wait 10.9\nwhere Canvas/LevelSelectionPanel\n"
    "wait 0.5\nwhere CanvasGamePLay\nwhere Characters/Character2\n";

}  // namespace

TEST(MenuFlow, FromTheLoadingScreenToTheChosenCharacterInLevelOne) {
  std::string d = freshDir("menu-flow");
  writeFile(d + "/data/prefs.json", R"({"coins": 1200})");
  GameRun run = runGame(d, "--trace", kIntoLevelOne);
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 4000);

  int menu = run.index("trace: scene loaded 1 MainMenu");
  ASSERT_GE(menu, 0);
  int banner = run.index("trace: ads banner load test-banner");
  EXPECT_GE(banner, 0);
  EXPECT_LT(banner, menu) << "the managers start with the loading screen";
  EXPECT_GT(run.index("trace: ads banner show test-banner"), menu) << "banner requested and shown";
  EXPECT_GT(run.index("trace: ads banner hide test-medium"), menu) << "medium rectangle hidden";
  EXPECT_GT(run.index("trace: ads interstitial show"), menu) << "Play shows the interstitial";
  EXPECT_GE(run.index("Item Selected2"), 0);

  // The level loads about 11.1 s after the level button: not at 10.9 s, by 11.4 s.
  int stillMenu = run.index("where: Canvas/LevelSelectionPanel", true);
  int level = run.index("trace: scene loaded 2 Challenge");
  ASSERT_GE(stillMenu, 0);
  EXPECT_GT(level, stillMenu);
  EXPECT_GE(run.index("where: CanvasGamePLay", true), 0);
  EXPECT_TRUE(run.has("Selected player2"));
  EXPECT_GE(run.index("Targets 1player helth", true), 0) << "level 1";

  std::string prefs = readFile(d + "/data/prefs.json");
  for (const char* kv : {"\"coins\": 700", "\"unlockedItems\": \"0,1\"", "\"itemselected\": 2", "\"level\": 1", "\"gamemode\": 2"})
    EXPECT_NE(prefs.find(kv), std::string::npos) << kv << " in " << prefs;

  // A new process starts from what was saved: the bought character is open.
  GameRun again = runGame(d, "--trace --scene MainMenu",
                          "wait 2\nclick Canvas/MainMenuPanel/BtnPlay\nwait 0.5\n"
                          "click Canvas/CharacterPanel/BtnNext\nframes 2\n");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.index("trace: shown Canvas/CharacterPanel/BtnBuy"), -1) << "no buying twice";
  EXPECT_EQ(readFile(d + "/data/prefs.json"), prefs) << "nothing lost, nothing changed";
}

TEST(MenuFlow, AppOpenAdvertOnAPlainFocusGainButNotAfterARewardedVideo) {
  std::string d = freshDir("app-open");
  GameRun plain = runGame(d, "--trace --scene MainMenu", "wait 3\nfocus lost\nframes 2\nfocus gained\nframes 3\n");
  ASSERT_EQ(plain.status, 0) << plain.err;
  int gained = plain.index("trace: focus gained");
  ASSERT_GE(gained, 0);
  EXPECT_GT(plain.index("trace: ads appopen show"), gained);

  GameRun rewarded = runGame(d, "--trace --scene MainMenu",
                             "wait 3\ncall AdsManager AdsManager.ShowRewardedVideo\nframes 3\nad close\nframes 5\n");
  ASSERT_EQ(rewarded.status, 0) << rewarded.err;
  int reward = rewarded.index("trace: ads rewarded reward", true);
  int closed = rewarded.index("trace: ads rewarded closed");
  ASSERT_GE(reward, 0);
  EXPECT_GT(closed, reward) << "the reward comes before the close";
  EXPECT_GT(rewarded.index("trace: focus gained"), closed);
  EXPECT_EQ(rewarded.index("trace: ads appopen show"), -1);
}
