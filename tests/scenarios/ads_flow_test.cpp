// End-to-end: adverts as a new player meets them, from the loading screen on.
// Runs start at scene 0, so the advert managers are up wherever they live.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

// Through the loading screen into the menu, with every first advert loaded.
const char* kToTheMenu = "wait 7\n";

struct MenuButton {
  const char* name;
  const char* path;
  friend void PrintTo(const MenuButton& b, std::ostream* os) { *os << b.name; }
};

class InterstitialFromTheMenu : public ::testing::TestWithParam<MenuButton> {};

TEST_P(InterstitialFromTheMenu, ClosingItBringsNoAppOpenAdvert) {
  const MenuButton& b = GetParam();
  std::string d = freshDir(std::string("interstitial-") + b.name);
  GameRun run = runGame(d, "--trace",
                        std::string(kToTheMenu) + "click " + b.path + "\nwait 0.5\nad close\nwait 1\n" +
                            // a return from the background later on does bring it
                            "background\nframes 2\nforeground\nframes 3\n");
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 3000);
  int shown = run.index("trace: ads interstitial show");
  int closed = run.index("trace: ads interstitial closed");
  ASSERT_GE(shown, 0);
  ASSERT_GT(closed, shown);
  auto lines = run.lines();
  int regained = -1;
  for (int i = closed; i < static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<std::size_t>(i)] == "trace: focus gained") {
      regained = i;
      break;
    }
  ASSERT_GT(regained, closed) << "the interstitial gives the focus back";
  int appOpen = run.index("trace: ads appopen show");
  ASSERT_GE(appOpen, 0) << "the app-open advert was there to show";
  EXPECT_GT(appOpen, run.index("trace: foreground")) << "only the later return from the background shows it";
  EXPECT_EQ(run.count("Displayed app open ad"), 1);
}

INSTANTIATE_TEST_SUITE_P(Menu, InterstitialFromTheMenu,
                         ::testing::Values(MenuButton{"Play", "Canvas/MainMenuPanel/BtnPlay"},
                                           MenuButton{"Exit", "Canvas/MainMenuPanel/BtnExit"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppOpenAdvert, AFailedThenSuccessfulPresentationHandlesEachEventOnce) {
  std::string d = freshDir("appopen-retry");
  GameRun run = runGame(d, "--trace",
                        std::string(kToTheMenu) +
                            "call @AdsManager AdsManager.Show_Interstitial\nframes 2\n"
                            // tried while the interstitial still covers the game
                            "call @AppOpenAds AppOpenAds.ShowAdIfAvailable\nframes 2\n"
                            "ad close\nframes 3\n"
                            "background\nframes 2\nforeground\nframes 3\n"
                            "ad close\nframes 3\n");
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 3000);
  EXPECT_EQ(run.count("Failed to present the ad (reason: Another full-screen ad is already showing.)"), 1);
  EXPECT_EQ(run.count("trace: ads appopen show"), 2);
  EXPECT_EQ(run.count("trace: ads appopen paid USD 1000"), 1);
  EXPECT_EQ(run.count("Received paid event. (currency: USD, value: 1000"), 1);
  EXPECT_EQ(run.count("Displayed app open ad"), 1);
  EXPECT_EQ(run.count("Recorded ad impression"), 1);
  EXPECT_EQ(run.count("Closed app open ad"), 1);
}

struct RemoveAds {
  const char* name;
  const char* prefs;
  bool banners;
  friend void PrintTo(const RemoveAds& r, std::ostream* os) { *os << r.prefs; }
};

class BannersAndRemoveAds : public ::testing::TestWithParam<RemoveAds> {};

TEST_P(BannersAndRemoveAds, OnlyRemoveadsOneKeepsEveryBannerAway) {
  const RemoveAds& c = GetParam();
  std::string d = freshDir(std::string("removeads-") + c.name);
  writeFile(d + "/data/prefs.json", c.prefs);
  GameRun run = runGame(d, "--trace", std::string(kToTheMenu) + "click Canvas/MainMenuPanel/BtnPlay\nwait 2\n");
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 3000);
  ASSERT_GE(run.index("trace: scene loaded 1 MainMenu"), 0);
  EXPECT_EQ(run.has("trace: ads banner loaded test-banner"), c.banners);
  EXPECT_EQ(run.has("trace: ads banner loaded test-medium"), c.banners);
  EXPECT_EQ(run.index("trace: ads banner ", true) >= 0, c.banners) << "no banner view made at all";
  EXPECT_EQ(run.has("trace: ads interstitial show"), c.banners);
  EXPECT_TRUE(run.has("trace: ads rewarded loaded test-rewarded")) << "rewarded videos stay";
}

INSTANTIATE_TEST_SUITE_P(Prefs, BannersAndRemoveAds,
                         ::testing::Values(RemoveAds{"Absent", "{}", true}, RemoveAds{"Zero", R"({"removeads": 0})", true},
                                           RemoveAds{"One", R"({"removeads": 1})", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The health in a level's per-frame line "Targets Nplayer helth Hlevels L".
float healthOf(const std::string& line) {
  const std::string key = "player helth ";
  std::size_t at = line.find(key) + key.size();
  return std::stof(line.substr(at, line.find("levels ") - at));
}

TEST(AdvertInALevel, CoversTheGameWithNoHealthDrainAndNoGameTimeUntilClosed) {
  std::string d = freshDir("advert-in-level");
  writeFile(d + "/data/prefs.json", kLevelOnePrefs);
  // The level is won at once; its panel comes 2.2 s of game time later. A
  // five-second advert half a second in must not bring it any sooner.
  GameRun run = runGame(d, "--trace",
                        std::string(kToTheMenu) +
                            "press 8\nframes 10\n"
                            "call CanvasGamePLay GameManager.TargetDecrement\nwait 0.5\n"
                            "call @AdsManager AdsManager.ShowRewardedVideo\nwait 5\nad close\n"
                            "wait 1.5\nwhere LevelComplete\nwait 0.5\nwhere LevelComplete\n");
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 3000);
  ASSERT_GE(run.index("trace: scene loaded 2 Challenge"), 0);
  const auto lines = run.lines();
  const int paused = run.index("trace: app paused");
  const int resumed = run.index("trace: app resumed");
  ASSERT_GT(paused, run.index("trace: ads rewarded show"));
  ASSERT_GT(resumed, paused);

  int before = -1, after = -1, during = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<std::size_t>(i)].rfind("Targets ", 0) != 0) continue;
    if (i < paused) before = i;
    if (i > paused && i < resumed) ++during;
    if (i > resumed && after < 0) after = i;
  }
  ASSERT_GE(before, 0);
  ASSERT_GT(after, resumed);
  EXPECT_EQ(during, 0) << "no frame of the level runs while the advert covers it";
  // The health, and with it the health bar, picks up exactly where it stood.
  const float h = healthOf(lines[static_cast<std::size_t>(before)]);
  EXPECT_EQ(healthOf(lines[static_cast<std::size_t>(after)]), h + -0.0003f);

  // 0.5 s before the advert and 1.5 s after it are 2 s of game time: no panel yet.
  const int early = run.index("where: LevelComplete none");
  const int panel = run.index("trace: shown CanvasGamePLay/LevelComplete");
  ASSERT_GT(early, resumed) << "the 2.2 s wait stood still under the advert";
  EXPECT_GT(panel, early);
  EXPECT_GE(run.index("where: CanvasGamePLay/LevelComplete", true), panel);
  EXPECT_EQ(run.index("trace: ads appopen show"), -1) << "our own video sets the skip flag";
}

}  // namespace

namespace {

// The lines the advert flow leaves: the SDK's, the focus and the pause.
std::vector<std::string> advertLines(const GameRun& run) {
  std::vector<std::string> out;
  for (const std::string& l : run.lines())
    if (l.starts_with("trace: ads ") || l.starts_with("trace: focus ") || l.starts_with("trace: app ") ||
        l.starts_with("Handle"))
      out.push_back(l);
  return out;
}

}  // namespace

// A rewarded video in a window: its page takes the taps (a tap on the play
// button under it presses nothing), its close button does nothing during the
// countdown, and a tap on it afterwards closes the video exactly as "ad close".
TEST(RewardedVideoOnScreen, TapOnCloseAfterTheCountdownClosesItLikeAdClose) {
  // 1280x720: one dp is a pixel, the close button spans 1228..1268 x 12..52;
  // BtnPlay sits under the banner's strip, around 640 348.
  const std::string show = "wait 2\ncall AdsManager AdsManager.ShowRewardedVideo\nframes 3\n";
  const std::string early = "tap 1248 32\nframes 2\ntap 640 348\nframes 2\n";  // close, then BtnPlay
  const std::string args = "--trace --window 1280x720 --dt 0.0166667 --scene MainMenu";

  const std::string d = freshDir("rewarded-tap-close");
  GameRun tapped = runGame(d, args, show + early + "wait 5\ntap 1248 32\nframes 5\n", true);
  ASSERT_EQ(tapped.status, 0) << tapped.err;
  const std::string s = freshDir("rewarded-script-close");
  GameRun scripted = runGame(s, args, show + "frames 4\nwait 5\nad close\nframes 5\n", true);
  ASSERT_EQ(scripted.status, 0) << scripted.err;

  const int shown = tapped.index("trace: ads rewarded show");
  const int closed = tapped.index("trace: ads rewarded closed");
  ASSERT_GE(shown, 0);
  ASSERT_GT(closed, shown) << "the tap after the countdown closes it";
  EXPECT_GT(closed, tapped.index("trace: ads rewarded reward coins 50"));
  EXPECT_EQ(tapped.index("trace: hidden Canvas/MainMenuPanel"), -1) << "nothing under the page was pressed";
  EXPECT_EQ(tapped.index("trace: ads interstitial show"), -1);
  EXPECT_EQ(advertLines(tapped), advertLines(scripted));
  EXPECT_EQ(tapped.out, scripted.out) << "the same frames, the same lines";
}
