// End-to-end: from the loading screen through the menus into a chosen level,
// with every advert call in the trace; progress survives a restart.
#include <gtest/gtest.h>

#include <string>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

const char* kIntoLevelOne =
    "wait 7\n"
    "click Canvas/MainMenuPanel/BtnPlay\n"
    "wait 0.5\nad close\n"     // the interstitial of Play; no app-open advert follows it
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
                          "wait 2\nclick Canvas/MainMenuPanel/BtnPlay\nwait 0.5\nad close\nwait 0.5\n"
                          "click Canvas/CharacterPanel/BtnNext\nframes 2\n");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.index("trace: shown Canvas/CharacterPanel/BtnBuy"), -1) << "no buying twice";
  EXPECT_EQ(readFile(d + "/data/prefs.json"), prefs) << "nothing lost, nothing changed";
}

TEST(MenuFlow, AppOpenAdvertOnAReturnFromTheBackgroundButNotAfterAFocusChangeOrARewardedVideo) {
  std::string d = freshDir("app-open");
  GameRun plain = runGame(d, "--trace --scene MainMenu",
                          "wait 3\nfocus lost\nframes 2\nfocus gained\nframes 3\nbackground\nframes 2\nforeground\nframes 3\n");
  ASSERT_EQ(plain.status, 0) << plain.err;
  int back = plain.index("trace: foreground");
  ASSERT_GE(back, 0);
  EXPECT_GT(plain.index("trace: ads appopen show"), back) << "not at the plain focus gain before it";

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

namespace {

// One menu visit pressing every video button a player meets on the way to a
// level (the free-mode video button stays hidden: nothing in the menu shows
// it); each video is closed by hand and the next one has loaded (1 s) before
// the next press. A level's video opens that level, so the next visit offers
// the one after it.
std::string everyVideoButton(int lockedLevel) {
  return "click Canvas/MainMenuPanel/BtnPlay\nframes 2\n"
         "click Canvas/CharacterPanel/BtnGetCoins\nwait 0.5\nad close\nwait 1.5\n"
         "click Canvas/CharacterPanel/BtnPlay\nframes 2\n"
         "click Canvas/GameTypePanel/BtnChallengeMode\nframes 2\n"
         "click Canvas/LevelSelectionPanel/Video" +
         std::to_string(lockedLevel) + "\nwait 0.5\nad close\nwait 1.5\n";
}

}  // namespace

// The menu's video buttons reach the one advert manager on every visit, and the
// one app-open manager stays quiet after each video: it shows its advert only
// on a plain return to the app at the end. Adverts are removed for this player,
// so no interstitial uses up the app-open advert before the second visit.
TEST(MenuFlow, EveryVideoButtonWorksOnEveryMenuVisit) {
  std::string d = freshDir("video-buttons");
  writeFile(d + "/data/prefs.json", R"({"removeads": 1})");
  std::string script = std::string("wait 6\n") + everyVideoButton(2) +
                       "press 9\nwait 1\n"  // the menu's scene key opens the menu again
                       + everyVideoButton(3) +
                       "click Canvas/LevelSelectionPanel/BtnBack\nframes 2\n"
                       "click Canvas/CharacterPanel/BtnUnlockAll\nwait 0.5\nad close\nwait 1\n"
                       "background\nframes 2\nforeground\nframes 3\n";
  GameRun run = runGame(d, "--trace", script);
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 4000);
  EXPECT_EQ(run.index("error: ", true), -1) << run.out;
  EXPECT_EQ(run.count("trace: scene loaded 1 MainMenu"), 2);
  EXPECT_EQ(run.count("trace: spawned AppOpenAds"), 1);
  EXPECT_EQ(run.count("trace: spawned AdsManager"), 1);

  // Two videos a visit, then unlock-all: each shown, rewarded and closed.
  const auto lines = run.lines();
  std::vector<int> shows, rewards, closes;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i] == "trace: ads rewarded show") shows.push_back(i);
    if (lines[i].starts_with("trace: ads rewarded reward ")) rewards.push_back(i);
    if (lines[i] == "trace: ads rewarded closed") closes.push_back(i);
  }
  ASSERT_EQ(shows.size(), 5u);
  ASSERT_EQ(rewards.size(), 5u);
  ASSERT_EQ(closes.size(), 5u);
  for (std::size_t k = 0; k < shows.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_LT(shows[k], rewards[k]);
    EXPECT_LT(rewards[k], closes[k]);
    if (k + 1 < shows.size()) {
      EXPECT_LT(closes[k], shows[k + 1]);
    }
  }
  EXPECT_EQ(run.index("trace: ads rewarded show failed", true), -1);

  // No app-open advert after any video; the plain return at the end shows it.
  EXPECT_EQ(run.count("trace: ads appopen show"), 1);
  EXPECT_GT(run.index("trace: ads appopen show"), closes.back());

  // Two coin videos and the unlock-all video paid their rewards.
  EXPECT_EQ(run.count("All Level Unlocked"), 1);
  std::string prefs = readFile(d + "/data/prefs.json");
  for (const char* kv : {"\"coins\": 200", "\"unlockedAll\": 1", "\"removeads\": 1", "\"levelUnlock\": 3"})
    EXPECT_NE(prefs.find(kv), std::string::npos) << kv << " in " << prefs;
}

// A new player earns coins by watching a video and buys a character with them;
// the store keeps both after the run.
TEST(MenuFlow, CoinsEarnedByAVideoBuyACharacter) {
  std::string d = freshDir("earn-coins");
  writeFile(d + "/data/prefs.json", R"({"coins": 450})");
  GameRun run = runGame(d, "--trace",
                        "wait 6\n"
                        "click Canvas/MainMenuPanel/BtnPlay\nwait 0.5\nad close\n"  // Play's interstitial
                        "wait 0.5\nclick Canvas/CharacterPanel/BtnNext\nframes 2\n"
                        "click Canvas/CharacterPanel/BtnBuy\nframes 2\n"            // 450 of 500: not enough
                        "click Canvas/CharacterPanel/BtnGetCoins\nwait 0.5\nad close\nframes 2\n"
                        "click Canvas/CharacterPanel/BtnBuy\nframes 2\n"
                        "click Canvas/CharacterPanel/BtnPlay\nframes 2\n");
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 4000);
  EXPECT_EQ(run.index("error: ", true), -1) << run.out;
  int refused = run.index("trace: shown Canvas/CharacterPanel/NoMoney");
  int reward = run.index("trace: ads rewarded reward ", true);
  int bought = run.index("trace: shown Canvas/CharacterPanel/BtnPlay");
  ASSERT_GE(refused, 0);
  EXPECT_GT(reward, refused);
  EXPECT_GT(bought, reward) << "bought with the earned coins";
  EXPECT_TRUE(run.has("Item Selected2"));
  std::string prefs = readFile(d + "/data/prefs.json");
  for (const char* kv : {"\"coins\": 50", "\"unlockedItems\": \"0,1\"", "\"itemselected\": 2"})
    EXPECT_NE(prefs.find(kv), std::string::npos) << kv << " in " << prefs;
}
