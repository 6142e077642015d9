// End-to-end: the hero's blows kill the enemy they reach and nothing else, and
// an enemy's kick stops at the hero's body.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

struct Blow {
  const char* name;
  const char* draw;   // script lines before the enemies are placed
  const char* front;  // offset of Target1 from the hero (which faces +Z)
  const char* attack;
  int kills;
};

void PrintTo(const Blow& b, std::ostream* os) { *os << b.name; }

class Melee : public testing::TestWithParam<Blow> {};

// Target2 stands beside the hero, out of every blow's reach but within a
// blast's: a blow that killed by area would take it too.
TEST_P(Melee, ABlowKillsTheEnemyItReachesAndNoOther) {
  const Blow& b = GetParam();
  std::string d = freshDir(std::string("melee-") + b.name);
  writeFile(d + "/data/prefs.json", R"({"level": 2, "levelUnlock": 2, "itemselected": 1, "rateUs": 1})");
  std::ostringstream s;
  s << "frames 5\n"
    << b.draw << "move Levels/Level2/Target1 to Characters/Character1 " << b.front << "\n"
    << "move Levels/Level2/Target2 to Characters/Character1 -1.8 0 1\n"
    << "frames 1\n"
    << b.attack << "\nwait 1.2\n";
  GameRun run = runGame(d, "--trace --scene Challenge", s.str());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});
  EXPECT_EQ(run.count("Targets Decrement"), b.kills);
  EXPECT_EQ(run.count("trace: spawned EnemyRagdoll1"), b.kills) << "the enemy in front falls as a ragdoll";
  EXPECT_EQ(run.count("trace: removed Levels/Level2/Target1"), b.kills);
  EXPECT_FALSE(run.has("trace: spawned EnemyRagdoll2")) << "the one beside the hero lives";
  EXPECT_GE(run.index("trace: spawned Hit", true), 0) << "the blow had its hit volume";
}

INSTANTIATE_TEST_SUITE_P(
    Blows, Melee,
    testing::Values(Blow{"SwordAtTheEnemy", "press C\nwait 1\n", "0 0 1.1", "mouse 0 press", 1},
                    Blow{"SwordSpinAtTheEnemy", "press C\nwait 1\n", "0 0 1.1", "mouse 1 press", 1},
                    Blow{"SwordAtTheAir", "press C\nwait 1\n", "0 0 6", "mouse 0 press", 0},
                    Blow{"Punch", "", "0 0 1.1", "mouse 0 press", 1},
                    Blow{"Kick", "", "0 0 1.2", "mouse 1 press", 1},
                    Blow{"KickBehindTheBack", "", "0 0 -2", "mouse 1 press", 0}));

// Level 5's enemies run at a hero standing still and kick it: every kicking
// foot stops at the hero's body, and no body passes into another.
TEST(EnemyKicks, StopAtTheHerosBodyAndBodiesStayApart) {
  std::string d = freshDir("enemy-kick-reach");
  writeFile(d + "/data/prefs.json", R"({"level": 5, "levelUnlock": 5, "itemselected": 1, "rateUs": 1})");
  std::ostringstream s;
  s << "wait 3.5\n";
  for (int i = 0; i < 150; ++i) {
    s << "frames 1\nwhere Characters/Character1\n";
    for (int k = 1; k <= 5; ++k) {
      s << "where Levels/Level5/Target" << k << "\n";
      s << "where Levels/Level5/Target" << k << "/Body/Armature/Hips/RightUpperLeg/RightLowerLeg/RightFoot\n";
    }
  }
  GameRun run = runGame(d, "--scene Challenge", s.str());
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GT(run.count("kick enemy"), 30) << "the enemies kick in this time";
  std::array<float, 3> hero{};
  std::vector<std::array<float, 3>> bodies;
  int feet = 0;
  auto checkBodies = [&] {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      EXPECT_GE(std::hypot(bodies[i][0] - hero[0], bodies[i][2] - hero[2]), 0.7f) << "an enemy inside the hero";
      for (std::size_t j = i + 1; j < bodies.size(); ++j)
        EXPECT_GE(std::hypot(bodies[i][0] - bodies[j][0], bodies[i][2] - bodies[j][2]), 0.75f) << "two enemies in one place";
    }
    bodies.clear();
  };
  for (auto& l : run.lines()) {
    if (l.rfind("where: ", 0) != 0) continue;
    std::istringstream in(l.substr(7));
    std::string path;
    std::array<float, 3> p{};
    in >> path >> p[0] >> p[1] >> p[2];
    if (path == "Characters/Character1") {
      checkBodies();
      hero = p;
    } else if (path.ends_with("/RightFoot")) {
      ++feet;
      if (p[1] < hero[1] + 1.8f) {
        EXPECT_GE(std::hypot(p[0] - hero[0], p[2] - hero[2]), 0.35f) << "a foot inside the hero at " << l;
      }
    } else {
      bodies.push_back(p);
    }
  }
  checkBodies();
  EXPECT_EQ(feet, 750);
}

}  // namespace
