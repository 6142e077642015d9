// End-to-end: bombs clear a level; racers finish their loop; the ring course ends.
#include <gtest/gtest.h>

#include <sstream>

#include "scenarios/run_game.h"

using namespace ht::test;

// Each test plays a whole game run from a text script, then judges it by what the run left behind:
// exit status, reported positions and log lines. The status is checked before the rest, since
// positions and lines from a failed run would prove little. The scripts advance by waits and frame
// counts, so the checks rely on those pauses being long enough for the game to react.
TEST(World, ColorBombsAtEveryTargetCompleteTheLevel) {
  std::string d = freshDir("bombs");
  writeFile(d + "/data/prefs.json", R"({"level": 3, "levelUnlock": 3, "itemselected": 1, "rateUs": 1})");
  GameRun run = runGame(d, "--trace --scene Challenge",
                        "frames 2\n"
                        "spawn ColorBomb at #Enemy1\n"
                        "spawn ColorBomb at #Enemy2\n"
                        "spawn ColorBomb at #Enemy3\n"
                        "spawn ColorBomb at #Enemy4\n"
                        "spawn ColorBomb at #Enemy5\n"
                        "wait 1\n"
                        "where #Enemy1\n"
                        "wait 6\n");
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 3000);
  // Five tags are bombed but three decrements are expected, one for each ragdoll counted below.
  EXPECT_EQ(run.count("Targets Decrement"), 3);
  EXPECT_EQ(run.count("Level Complete"), 1);
  EXPECT_TRUE(run.has("where: #Enemy1 none"));
  EXPECT_GE(run.index("trace: shown CanvasGamePLay/LevelComplete"), 0);
  int ragdolls = 0, removed = 0;
  // Searching back from position 0 can match only at the start of a line, and each comparison adds
  // 0 or 1.
  for (auto& l : run.lines()) {
    ragdolls += l.rfind("trace: spawned EnemyRagdoll", 0) == 0;
    removed += l.rfind("trace: removed EnemyRagdoll", 0) == 0;
  }
  EXPECT_EQ(ragdolls, 3);
  EXPECT_EQ(removed, 3) << "ragdoll copies are gone 6 s later";
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});
}

TEST(World, RacersDriveTheirLoopToTheLastWaypointAndStop) {
  std::string d = freshDir("racers");
  // The racers are sampled at 25 s and again at 28 s; the waypoint is reported once, as the place
  // to compare with.
  GameRun run = runGame(d, "--scene FreeMode",
                        "wait 25\nwhere Racer1\nwhere Racer2\nwait 3\nwhere Racer1\nwhere Racer2\nwhere Course/Waypoint6\n");
  ASSERT_EQ(run.status, 0) << run.err;
  auto end = positions(run, "Course/Waypoint6");
  ASSERT_EQ(end.size(), 1u);
  for (const char* racer : {"Racer1", "Racer2"}) {
    auto p = positions(run, racer);
    ASSERT_EQ(p.size(), 2u) << racer;
    EXPECT_NEAR(p[0][0], p[1][0], 0.3) << racer << " has stopped";
    EXPECT_NEAR(p[0][2], p[1][2], 0.3) << racer << " has stopped";
    EXPECT_NEAR(p[1][0], end[0][0], 5) << racer << " stopped at the last waypoint";
    EXPECT_NEAR(p[1][2], end[0][2], 5) << racer << " stopped at the last waypoint";
  }
}

TEST(World, PassingTheRingsInOrderHidesTheArrow) {
  std::string d = freshDir("rings");
  GameRun run = runGame(d, "--trace --scene FreeMode",
                        "frames 2\n"
                        "move #Player to Ring2\n"  // not yet active: no match, an error
                        );
  EXPECT_EQ(run.status, 2) << "Ring2 starts hidden";
  // A move to a ring still hidden fails as above, so status 0 here also shows that passing the
  // first ring revealed Ring2 within three frames.
  run = runGame(d, "--trace --scene FreeMode",
                "frames 2\n"
                "move #Player to #FirstRing\nframes 3\n"
                "move #Player to Ring2\nframes 3\n"
                "move #Player to Ring3\nframes 3\n"
                "move #Player to Ring4\nframes 3\n"
                "move #Player to Ring5\nframes 3\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GE(run.index("trace: hidden Arrow"), 0);
  EXPECT_GT(run.index("trace: hidden Arrow"), run.index("trace: shown Rings/Ring5"));
  EXPECT_GE(run.index("trace: removed Rings/Ring5"), 0);
}
