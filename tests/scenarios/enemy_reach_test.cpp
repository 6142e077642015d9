// End-to-end: an enemy climbs the drop tower's stair and the pool's ramp to a
// hero up there, gives a hero it cannot reach up for its patrol and takes it
// on again once it is back in reach; a hero hopping beside an enemy kills
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

const std::string kEnemy = "Levels/Level2/Target1";

GameRun runLevel(const std::string& name, int level, const std::string& script) {
  const std::string d = freshDir(name);
  writeStartPrefs(d, level);
  GameRun run = runGame(d, "--trace --scene Challenge", script);
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});
  return run;
}

// The hero shows itself to the enemy in front of the stair's foot, then
// stands on the tower top, 6 m up.
TEST(EnemyReach, ClimbsTheStairToAHeroOnTheTowerAndKicks) {
  std::ostringstream s;
  s << "frames 5\nmove " << kEnemy << " 27 0 -16.5\nmove Levels/Level2/Target2 0 -500 0\n"
    << "move @HeroCtrl 27 0 -13.5\nwait 0.6\nmove @HeroCtrl 44.3 6.05 -16.5\n";
  for (int i = 0; i < 20; ++i) s << "wait 0.5\nwhere " << kEnemy << "\n";
  const GameRun run = runLevel("enemy-stair", 2, s.str());
  ASSERT_EQ(run.status, 0) << run.err;
  float highest = 0;
  for (const auto& p : positions(run, kEnemy)) highest = std::max(highest, p[1]);
  EXPECT_GT(highest, 5.0f) << "up the stair";
  EXPECT_GE(run.index("trace: bt " + kEnemy + " KickHold running"), 0) << "and kicks the hero up there";
  EXPECT_LT(run.index("trace: bt " + kEnemy + " GettingCloser failure"), 0) << "no giving up while it climbs";
}

// Level 1's pool: a 26.6 degree ramp climbs west to east (x -9.9 to -4.9) to
// its 2.5 m deck. The enemy walks up it to the hero on the deck, kicks from
// the slope and stands there without sliding back.
TEST(EnemyReach, WalksUpThePoolRampToAHeroOnTheDeckAndStandsStillOnTheSlope) {
  const std::string enemy = "Levels/Level1/Target1";
  std::ostringstream s;
  s << "frames 5\nmove " << enemy << " -13 0 -16.5\nmove @HeroCtrl -13 0 -13.5\nwait 0.6\n"
    << "move @HeroCtrl -3.6 2.55 -16.5\n";
  for (int i = 0; i < 16; ++i) s << "wait 0.5\nwhere " << enemy << "\n";
  const GameRun run = runLevel("enemy-ramp", 1, s.str());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto p = positions(run, enemy);
  ASSERT_EQ(p.size(), 16u);
  float highest = 0;
  for (const auto& q : p) highest = std::max(highest, q[1]);
  EXPECT_GT(highest, 2.0f) << "up the ramp";
  EXPECT_GE(run.index("trace: bt " + enemy + " KickHold running"), 0) << "and kicks the hero on the deck";
  EXPECT_LT(run.index("trace: bt " + enemy + " GettingCloser failure"), 0);
  // The last two seconds, kicking: not a centimetre down the slope.
  for (std::size_t i = 12; i < p.size(); ++i) EXPECT_NEAR(p[i][1], p[11][1], 0.01f) << i;
}

// The ledge block of the climbing course is 3.5 m high with no way up for an
// enemy: the chase fails, the enemy walks its route, and it takes the hero on
// again once the hero is back on the ground beside it.
TEST(EnemyReach, GivesUpAHeroOutOfReachForItsPatrolAndComesBackWhenItIsInReach) {
  std::ostringstream s;
  s << "frames 5\nmove " << kEnemy << " 27 0 -7.5\nmove Levels/Level2/Target2 0 -500 0\n"
    << "move @HeroCtrl 27 0 -4.5\nwait 0.6\nmove @HeroCtrl 22.75 3.55 -7.5\n"
    << "wait 10\nwhere @HeroCtrl\nmove @HeroCtrl to " << kEnemy << " 0 0 1.2\nwait 5\n";
  const GameRun run = runLevel("enemy-give-up", 2, s.str());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto hero = positions(run, "Characters/Character1");
  ASSERT_EQ(hero.size(), 1u);
  EXPECT_GT(hero[0][1], 3.4f) << "the hero stood on the block meanwhile";

  const int chase = run.index("trace: bt " + kEnemy + " RunToPlayer running");
  const int lost = run.index("trace: bt " + kEnemy + " Lost success");
  const int down = run.index("where: Characters/Character1", true);
  ASSERT_GE(chase, 0);
  EXPECT_GT(lost, chase) << "it gives the chase up";
  EXPECT_LT(lost, down) << "within the 10 s the hero stood out of reach";
  bool patrols = false;
  auto lines = run.lines();
  for (int i = lost; i >= 0 && i < down; ++i) patrols |= lines[static_cast<std::size_t>(i)] == "trace: bt " + kEnemy + " WalkRoute running";
  EXPECT_TRUE(patrols) << "and walks its route";
  bool again = false;
  for (std::size_t i = static_cast<std::size_t>(down); i < lines.size(); ++i)
    again |= lines[i] == "trace: bt " + kEnemy + " KickHold running" || lines[i] == "trace: bt " + kEnemy + " RunToPlayer running";
  EXPECT_TRUE(again) << "back in reach, the hero is taken on again";
}

// Level 1's pool holds its water from x -3 to 10 (z -19 to -14) east of the
// deck: an enemy hunting a swimmer there stays on dry ground and gives it up.
TEST(EnemyReach, StaysOutOfThePoolAndGivesUpAHeroSwimmingThere) {
  const std::string enemy = "Levels/Level1/Target1";
  std::ostringstream s;
  s << "frames 5\nmove " << enemy << " -13 0 -16.5\nmove @HeroCtrl -13 0 -13.5\nwait 0.6\n"
    << "move @HeroCtrl 6 1.6 -16.5\n";
  for (int i = 0; i < 20; ++i) s << "wait 0.5\nwhere " << enemy << "\n";
  s << "where @HeroCtrl\n";
  const GameRun run = runLevel("enemy-pool", 1, s.str());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GE(run.index("trace: anim Characters/Character1 controller HeroSwim"), 0) << "the hero swims";
  for (const auto& p : positions(run, enemy))
    EXPECT_FALSE(p[0] > -3 && p[0] < 10 && p[2] > -19 && p[2] < -14 && p[1] < 2.3f)
        << "in the water at " << p[0] << " " << p[1] << " " << p[2];
  EXPECT_GE(run.index("trace: bt " + enemy + " Lost success"), 0) << "it gives the swimmer up";
}

// Landings used to spawn the hammer's blast, which kills every enemy in 4 m.
TEST(EnemyReach, HoppingBesideAnEnemyKillsNothing) {
  std::ostringstream s;
  s << "frames 5\nmove Levels/Level1/Target1 0 0 3\nmove @HeroCtrl 0 0 1.8\nframes 2\n";
  for (int i = 0; i < 4; ++i) s << "button Jump\nwait 1.5\n";
  s << "where Levels/Level1/Target1\n";
  const GameRun run = runLevel("enemy-hop", 1, s.str());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GE(run.count("trace: spawned LandingDust"), 3) << "each landing leaves its dust";
  EXPECT_LT(run.index("trace: spawned HammerBlast"), 0);
  EXPECT_LT(run.index("trace: spawned EnemyRagdoll", true), 0) << "no enemy killed";
  EXPECT_EQ(positions(run, "Levels/Level1/Target1").size(), 1u) << "the enemy is still there";
}

}  // namespace
