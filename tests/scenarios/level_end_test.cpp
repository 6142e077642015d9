// End-to-end: how a level ends, played the way a player would.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "scenarios/run_game.h"

using namespace ht::test;

// Plays levels to their end by skipping, by winning and by bombing a target, and checks what the
// log and the saved prefs say afterwards. Each test saves the level to play, runs one script and
// then counts or orders log lines. Counts matter most here, since an ending that happens twice is
// as wrong as one that does not happen; an index of -1 means that the line never appeared.
TEST(LevelEnd, SkippingTheLastLevelPlaysItAgainOnItsOwnGround) {
  std::string d = freshDir("skip-last");
  writeFile(d + "/data/prefs.json", R"({"level": 10, "levelUnlock": 10, "itemselected": 1, "rateUs": 1})");
  // The skip pays on a rewarded video: through the loading screen, which makes the
  // advert manager, and the menu's key 8 into the level; the script closes the video.
  GameRun run = runGame(d, "--trace",
                        "wait 7\npress 8\nframes 10\n"
                        "click CanvasGamePLay/GamePlayPanel/BtnPause\n"
                        "frames 2\n"
                        "click CanvasGamePLay/PausePanel/BtnSkip\n"
                        "wait 0.5\nad close\n"
                        "frames 5\n"
                        "wait 2\n"
                        "where Characters/Character1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // One load comes from the menu and one from the skip.
  EXPECT_EQ(run.count("trace: scene loaded 2 Challenge"), 2);
  std::string prefs = readFile(d + "/data/prefs.json");
  // The comma ends the number, so a longer one such as 100 would not match.
  EXPECT_NE(prefs.find("\"level\": 10,"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("\"levelUnlock\": 10,"), std::string::npos) << prefs;

  // The reloaded scene is level 10 again, with its content and its targets.
  EXPECT_EQ(run.count("trace: shown Levels/Level10"), 2);
  // The health is part of the matched line, so later frames, where it has drained further, are not
  // counted.
  EXPECT_EQ(run.count("Targets 10player helth 9.9997levels 10"), 2) << "the first frame of each load";
  EXPECT_EQ(run.index("Targets 0player helth", true), -1) << "a level without a target count";
  EXPECT_EQ(run.errors(), 0);
  auto hero = positions(run, "Characters/Character1");
  ASSERT_EQ(hero.size(), 1u);
  EXPECT_NEAR(hero[0][1], 0.0f, 0.1f) << "standing on the ground two seconds in, not falling";
}

TEST(LevelEnd, AWonLevelLeftAloneForTenMinutesStaysWon) {
  std::string d = freshDir("won-idle");
  writeFile(d + "/data/prefs.json", R"({"level": 3, "levelUnlock": 3, "itemselected": 1, "rateUs": 1})");
  // Level 3 has three targets, so three direct calls win it without a fight. The frame before them
  // lets the scene start, and `wait 600` is the ten minutes in game seconds.
  GameRun run = runGame(d, "--trace --scene Challenge",
                        "frames 1\n"
                        "call CanvasGamePLay GameManager.TargetDecrement\n"
                        "call CanvasGamePLay GameManager.TargetDecrement\n"
                        "call CanvasGamePLay GameManager.TargetDecrement\n"
                        "wait 600\n"
                        "where LevelComplete\n"
                        "where Characters/Character1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.count("Level Complete"), 1);
  int shown = run.index("trace: shown CanvasGamePLay/LevelComplete");
  ASSERT_GE(shown, 0);
  // The health still drains on the panel and runs out there; nothing follows from it.
  EXPECT_GT(run.index("Targets 0player helth -", true), shown);
  // These absences carry weight because the check above saw the health below zero: what would
  // otherwise end the game did occur.
  EXPECT_EQ(run.index("trace: shown CanvasGamePLay/GameOver"), -1);
  EXPECT_EQ(run.index("trace: spawned RagdollCharacter", true), -1);
  EXPECT_EQ(run.index("trace: hidden Characters/Character1"), -1);
  EXPECT_EQ(run.index("trace: hidden CanvasGamePLay/LevelComplete"), -1);
  EXPECT_EQ(run.index("trace: audio pause on"), -1);
  // A found object is logged by its full path with its position after it, so this prefix cannot
  // match the `none` reported for a missing one.
  EXPECT_GE(run.index("where: CanvasGamePLay/LevelComplete ", true), 0) << "the panel is still up";
  EXPECT_EQ(positions(run, "Characters/Character1").size(), 1u) << "the hero is still there";
  EXPECT_EQ(run.errors(), 0);
}

TEST(LevelEnd, TheBombAttackAtOneTargetOfLevelThreeKillsItOnce) {
  std::string d = freshDir("bomb-one");
  writeFile(d + "/data/prefs.json", R"({"level": 3, "levelUnlock": 3, "itemselected": 1, "rateUs": 1})");
  // The bombs land 1.5 to 3.5 in front of the hero: all three reach the target.
  GameRun run = runGame(d, "--trace --scene Challenge",
                        "frames 5\n"
                        "move Characters/Character1 to Levels/Level3/Target1 0 0 -3\n"
                        "frames 5\n"
                        "press P\n"
                        "wait 2\n"
                        "where #Enemy1\nwhere #Enemy2\nwhere #Enemy3\n"
                        "wait 7\n");
  ASSERT_EQ(run.status, 0) << run.err;
  int bomb = run.index("trace: spawned ColorBomb");
  ASSERT_GE(bomb, 0);
  auto lines = run.lines();
  // Each bomb's blast sound is traced as it spawns; the spawns themselves still come together.
  std::vector<std::string> spawns;
  // Takes the first three lines from the first bomb on, leaving out sounds. Anything logged
  // between the spawns would land in the list and fail the comparison.
  for (std::size_t i = static_cast<std::size_t>(bomb); i < lines.size() && spawns.size() < 3; ++i)
    if (lines[i].rfind("trace: sound ", 0) != 0) spawns.push_back(lines[i]);
  EXPECT_EQ(spawns, std::vector<std::string>(3, "trace: spawned ColorBomb")) << "three bombs in one frame";
  EXPECT_EQ(run.count("trace: sound ColorBomb bomb"), 3);

  // Three blasts reach the same target, yet it may be counted only once; a count per blast would
  // win the level at once.
  EXPECT_EQ(run.count("Targets Decrement"), 1);
  int ragdolls = 0;
  // The prefix matches the ragdoll of any enemy, so the total of 1 shows that no second enemy
  // fell; the next check tells which one did.
  for (auto& l : lines) ragdolls += l.rfind("trace: spawned EnemyRagdoll", 0) == 0;
  EXPECT_EQ(ragdolls, 1);
  EXPECT_EQ(run.count("trace: spawned EnemyRagdoll1"), 1);
  EXPECT_EQ(run.count("trace: removed EnemyRagdoll1"), 1) << "the ragdoll lives 6 s";
  EXPECT_TRUE(run.has("where: #Enemy1 none"));
  EXPECT_GE(run.index("where: Levels/Level3/Target2 ", true), 0) << "the other targets stand";
  EXPECT_GE(run.index("where: Levels/Level3/Target3 ", true), 0);
  EXPECT_GT(run.index("Targets 2player helth", true), bomb);
  EXPECT_EQ(run.count("Level Complete"), 0) << "two targets are left";
  EXPECT_EQ(run.errors(), 0);
}
