// End-to-end: the challenge levels are fair and cannot be won lazily. An idle
// hero lasts a while, longer on the first level than on the last; pressing one
// special attack over and over while standing still, or only jumping, wins
// nothing. (That the levels can be won is the player-bot's playthrough.)
#include <gtest/gtest.h>

#include <string>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

struct Play {
  int wins = 0;
  double diedAt = -1;  // seconds of play until the health first fell below 0
};

// Plays `script` on challenge level `level` from its first frame.
Play play(const std::string& name, int level, const std::string& script) {
  std::string d = freshDir("balance-" + name);
  writeFile(d + "/data/prefs.json", R"({"level": )" + std::to_string(level) +
                                        R"(, "levelUnlock": 10, "itemselected": 1, "rateUs": 1})");
  GameRun run = runGame(d, "--scene Challenge", script);
  EXPECT_EQ(run.status, 0) << run.err;
  Play p;
  p.wins = run.count("Level Complete");
  // One "Targets Nplayer helth H..." line a frame, 60 frames a second.
  const std::string marker = "player helth ";
  int frame = 0;
  for (const std::string& l : run.lines()) {
    const std::size_t at = l.find(marker);
    if (l.rfind("Targets ", 0) != 0 || at == std::string::npos) continue;
    ++frame;
    if (p.diedAt < 0 && std::stof(l.substr(at + marker.size())) < 0) p.diedAt = frame / 60.0;
  }
  return p;
}

std::string repeat(const std::string& step, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += step;
  return s;
}

}  // namespace

TEST(Balance, AnIdleHeroLastsAWhileAndLessOnTheLastLevelThanOnTheFirst) {
  struct Case {
    int level;
    double atLeast;
  };
  double first = 0;
  for (Case c : {Case{1, 20}, Case{10, 8}}) {
    SCOPED_TRACE(c.level);
    Play p = play("idle-" + std::to_string(c.level), c.level, "wait 120\n");
    ASSERT_GT(p.diedAt, 0) << "the enemies find and kick a hero who does nothing";
    EXPECT_GE(p.diedAt, c.atLeast);
    EXPECT_EQ(p.wins, 0);
    if (c.level == 1)
      first = p.diedAt;
    else
      EXPECT_LT(p.diedAt, first) << "the last level is the harder one";
  }
}

class OneSpecialOverAndOver : public testing::TestWithParam<const char*> {};

TEST_P(OneSpecialOverAndOver, WhileStandingStillWinsNoLevelFromFiveOn) {
  const std::string key = GetParam();
  for (int level = 5; level <= 10; ++level) {
    SCOPED_TRACE(level);
    Play p = play("special-" + key + "-" + std::to_string(level), level, repeat("press " + key + "\nwait 0.25\n", 360));
    EXPECT_EQ(p.wins, 0);
  }
}

// The hammer, bomb, fire and vegetable buttons.
INSTANTIATE_TEST_SUITE_P(Buttons, OneSpecialOverAndOver, testing::Values("G", "P", "L", "H"));

TEST(Balance, JumpingAloneWinsNothing) {
  for (int level = 1; level <= 10; ++level) {
    SCOPED_TRACE(level);
    Play p = play("jump-" + std::to_string(level), level, repeat("button Jump\nwait 0.6\n", 100));
    EXPECT_EQ(p.wins, 0);
  }
}
