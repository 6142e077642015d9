// End-to-end: the hero walks, sneaks, runs and sprints up every stair the
// game ships, at every frame time a phone may run at, and reaches the top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

struct Stair {
  const char* name;
  const char* scene;
  int level;          // Challenge only
  float floorX, floorZ;  // the middle of the floor, open ground
  float footX, footZ;    // where the hero starts, facing up the stair
  bool alongX;        // the stair rises along +X (else along +Z, the hero's own heading)
  float top;          // height of the last step
};

// The drop towers of levels 2, 4 and 6 stand at the same place of each
// level's floor; level L's floor is centred 40 m apart (see the bounds test).
const Stair kStairs[] = {
    {"Level2", "Challenge", 2, 40, 0, 40 - 9.5f - 2, -16.5f, true, 6},
    {"Level4", "Challenge", 4, 120, 0, 120 - 9.5f - 2, -16.5f, true, 6},
    {"Level6", "Challenge", 6, 0, 40, 0 - 9.5f - 2, 40 - 16.5f, true, 6},
    {"DropPark", "FreeMode", 0, 0, 0, 36, -58 - 2, false, 8},
};

struct Gait {
  const char* name;
  const char* keys;  // script lines that select it
};
const Gait kGaits[] = {
    {"Walk", "press X\n"},
    {"Sneak", "press V\n"},
    {"Run", ""},
    {"Sprint", "press LeftShift\nhold LeftShift\n"},
};

struct Rate {
  const char* name;
  int fps;
};
const Rate kRates[] = {{"30", 30}, {"60", 60}, {"72", 72}, {"90", 90}, {"120", 120}, {"144", 144}};

struct StairCase {
  Stair stair;
  Gait gait;
  Rate rate;
};

void PrintTo(const StairCase& c, std::ostream* os) { *os << c.stair.name << "_" << c.gait.name << "_" << c.rate.name; }

std::vector<StairCase> stairCases() {
  std::vector<StairCase> out;
  for (const Stair& s : kStairs)
    for (const Gait& g : kGaits)
      for (const Rate& r : kRates) out.push_back({s, g, r});
  return out;
}

std::string script(const StairCase& c) {
  const Stair& s = c.stair;
  std::ostringstream o;
  o << "frames 5\n";
  // The level's enemies wait far below, out of the way.
  if (s.level > 0)
    for (int t = 1; t <= s.level; ++t) o << "move Levels/Level" << s.level << "/Target" << t << " 0 -500 0\n";
  if (s.alongX) {
    // Turn right by a quarter while walking somewhere open: the turn is
    // delta time x 75 degrees a frame, so the frame count gives 90 degrees.
    o << "move @HeroCtrl " << s.floorX << " 0 " << s.floorZ << "\n";
    o << "axis Vertical 1\nframes 2\naxis Mouse X 1\n";
    o << "frames " << static_cast<int>(std::lround(90.0 * c.rate.fps / 75.0)) << "\n";
    o << "axis Mouse X 0\n";
  } else {
    o << "axis Vertical 1\nframes 2\n";
  }
  o << "move @HeroCtrl " << s.footX << " 0 " << s.footZ << "\n";
  o << c.gait.keys;
  for (int i = 0; i < 100; ++i) o << "wait 0.25\nwhere @HeroCtrl\n";
  return o.str();
}

class Stairs : public testing::TestWithParam<StairCase> {};

TEST_P(Stairs, EveryGaitClimbsToTheTopAtEveryFrameRate) {
  const StairCase& c = GetParam();
  const std::string d = freshDir("stairs-" + printed(c));
  writeStartPrefs(d, c.stair.level);
  std::ostringstream args;
  args << "--scene " << c.stair.scene << " --dt " << 1.0 / c.rate.fps;
  const GameRun run = runGame(d, args.str(), script(c));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});
  float highest = -1e9f;
  const auto path = positions(run, "Characters/Character1");
  for (const auto& p : path) highest = std::max(highest, p[1]);
  ASSERT_FALSE(path.empty());
  EXPECT_GT(highest, c.stair.top - 0.1f) << "the hero got no higher than " << highest;
}

INSTANTIATE_TEST_SUITE_P(Shipped, Stairs, testing::ValuesIn(stairCases()), PrintedName());

}  // namespace
