// End-to-end: the menus' video buttons pay only when their video grants its
// reward, and a tap on a special-attack button while the game is paused does
// nothing, then or after the resume.
#include <gtest/gtest.h>

#include <string>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

// The loading screen makes the advert managers; the menu's key 8 then opens
// the level. A video loads within a second of the request.
const char* kToTheLevel = "wait 7\npress 8\nframes 10\n";
const char* kToTheLevels =
    "wait 7\nclick Canvas/MainMenuPanel/BtnPlay\nframes 2\nclick Canvas/CharacterPanel/BtnPlay\nframes 2\n"
    "click Canvas/GameTypePanel/BtnChallengeMode\nframes 2\n";

struct Reward {
  const char* name;
  const char* prefs;
  const char* before;  // the way to the button
  const char* press;
  const char* fill;    // "ad fill ..." from the start
  bool paid;
  const char* mark;      // a trace line just before the press
  const char* paidLine;  // a trace line of the payment, after the mark
  const char* saved;     // in prefs.json after the run when paid; its absence otherwise
};

void PrintTo(const Reward& r, std::ostream* os) { *os << r.name; }

class Rewards : public testing::TestWithParam<Reward> {};

TEST_P(Rewards, PayOnlyOnTheVideosReward) {
  const Reward& r = GetParam();
  std::string d = freshDir(std::string("reward-") + r.name);
  writeFile(d + "/data/prefs.json", r.prefs);
  std::string script = std::string(r.fill) + r.before + r.press + "\nwait 0.5\n";
  // With a video on screen the script closes it, which grants the reward.
  script += r.paid ? "ad close\nwait 1\n" : "wait 1\n";
  GameRun run = runGame(d, "--trace", script);
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 2000);
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});
  const std::string prefs = readFile(d + "/data/prefs.json");
  const int mark = run.index(r.mark);
  ASSERT_GE(mark, 0);
  const int paid = run.indexFrom(r.paidLine, mark);
  if (r.paid) {
    const int reward = run.index("trace: ads rewarded reward", true);
    ASSERT_GE(reward, 0);
    EXPECT_GT(paid, reward) << "paid on the reward";
    EXPECT_NE(prefs.find(r.saved), std::string::npos) << prefs;
  } else {
    EXPECT_EQ(run.index("trace: ads rewarded show"), -1);
    EXPECT_EQ(paid, -1) << "nothing without a video";
    EXPECT_EQ(prefs.find(r.saved), std::string::npos) << prefs;
  }
}

const char* kLevel2 = R"({"level": 2, "levelUnlock": 2, "itemselected": 1, "rateUs": 1})";
const char* kSkip = "click CanvasGamePLay/GamePlayPanel/BtnPause\nframes 2\nclick CanvasGamePLay/PausePanel/BtnSkip";
const char* kNew = R"({"itemselected": 1, "unlockedItems": "0", "rateUs": 1, "removeads": 1})";

INSTANTIATE_TEST_SUITE_P(
    Videos, Rewards,
    testing::Values(Reward{"SkipWithTheVideo", kLevel2, kToTheLevel, kSkip, "", true, "trace: time scale 0",
                           "trace: scene loaded 2 Challenge", "\"level\": 3"},
                    Reward{"SkipWithoutAVideo", kLevel2, kToTheLevel, kSkip, "ad fill never\n", false,
                           "trace: time scale 0", "trace: scene loaded 2 Challenge", "\"level\": 3"},
                    Reward{"LevelVideo", kNew, kToTheLevels, "click Canvas/LevelSelectionPanel/Video2", "", true,
                           "trace: shown Canvas/LevelSelectionPanel/Video2", "trace: shown Canvas/LevelSelectionPanel/Level2", "\"levelUnlock\": 2"},
                    Reward{"LevelVideoWithoutAVideo", kNew, kToTheLevels, "click Canvas/LevelSelectionPanel/Video2",
                           "ad fill never\n", false, "trace: shown Canvas/LevelSelectionPanel/Video2",
                           "trace: shown Canvas/LevelSelectionPanel/Level2",
                           "\"levelUnlock\": 2"}));

// The bomb button sits at (0.1, 0.47) of the 1280x720 layout, from the bottom left; P is its key.
TEST(PausedTaps, ABombOrderedWhilePausedDoesNothingAfterTheResume) {
  struct Case {
    const char* name;
    const char* bomb;
  };
  for (const Case& c : {Case{"tap", "touch down 3 128 382\nframes 2\ntouch up 3\n"}, Case{"key", "press P\nframes 2\n"}}) {
    SCOPED_TRACE(c.name);
    std::string d = freshDir(std::string("paused-") + c.name);
    writeFile(d + "/data/prefs.json", kLevelOnePrefs);
    GameRun run = runGame(d, "--trace --scene Challenge",
                          "frames 5\nclick CanvasGamePLay/GamePlayPanel/BtnPause\nframes 2\n" + std::string(c.bomb) +
                              "frames 2\nclick CanvasGamePLay/PausePanel/BtnResume\nwait 2\n" + c.bomb + "wait 2\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // Three bombs an order; one let through while paused would set off a second attack.
    ASSERT_GE(run.index("trace: spawned ColorBomb"), 0) << "the same order in play sets off the bomb";
    EXPECT_EQ(run.count("trace: spawned ColorBomb"), 3) << "the order while paused started no attack";
  }
}

}  // namespace
