// End-to-end: flying as high and as far as the hero can, in every direction
// and in every level, never leaves the level's walls and ceiling; a
// hero put outside anyway is brought back to where it last stood.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

struct Area {
  const char* name;
  const char* scene;
  int level;        // Challenge only
  float cx, cz;     // the floor's middle
  float half;       // half its side, to the walls' inner faces
};

const Area kAreas[] = {
    {"Level1", "Challenge", 1, 0, 0, 19},    {"Level2", "Challenge", 2, 40, 0, 19},
    {"Level3", "Challenge", 3, 80, 0, 19},   {"Level4", "Challenge", 4, 120, 0, 19},
    {"Level5", "Challenge", 5, 160, 0, 19},  {"Level6", "Challenge", 6, 0, 40, 19},
    {"Level7", "Challenge", 7, 40, 40, 19},  {"Level8", "Challenge", 8, 80, 40, 19},
    {"Level9", "Challenge", 9, 120, 40, 19}, {"Level10", "Challenge", 10, 160, 40, 19},
    {"FreeMode", "FreeMode", 0, 0, 0, 99},
};

// Flying follows the camera's view, which looks up all the way: forward input
// climbs. Sideways input adds to it; a turn in the air (55 x the 0.02 s
// physics step degrees a frame at Mouse X 1) points the climb elsewhere.
struct Heading {
  const char* name;
  int sideways;    // Horizontal axis, with Vertical 1
  int turnFrames;  // frames of Mouse X 1 first
};
const Heading kHeadings[] = {{"Ahead", 0, 0}, {"AheadRight", 1, 0}, {"AheadLeft", -1, 0}, {"Back", 0, 164}};

struct FlyCase {
  Area area;
  Heading heading;
};
void PrintTo(const FlyCase& c, std::ostream* os) { *os << c.area.name << "_" << c.heading.name; }

std::vector<FlyCase> flyCases() {
  std::vector<FlyCase> out;
  for (const Area& a : kAreas)
    for (const Heading& h : kHeadings) out.push_back({a, h});
  return out;
}

std::string hideEnemies(const Area& a) {
  std::ostringstream s;
  if (a.level > 0)
    for (int t = 1; t <= a.level; ++t) s << "move Levels/Level" << a.level << "/Target" << t << " 0 -500 0\n";
  return s.str();
}

class FlyBounds : public testing::TestWithParam<FlyCase> {};

TEST_P(FlyBounds, FlyingUpAndAwayForLongStaysInside) {
  const FlyCase& c = GetParam();
  const std::string d = freshDir("fly-" + printed(c));
  writeStartPrefs(d, c.area.level);
  std::ostringstream s;
  // The camera looks up as far as it goes, so the flight climbs as it goes.
  s << "frames 5\n" << hideEnemies(c.area) << "press Z\nframes 3\naxis Mouse Y 1\naxis Vertical 1\naxis Horizontal "
    << c.heading.sideways << "\n";
  if (c.heading.turnFrames > 0) s << "axis Mouse X 1\nframes " << c.heading.turnFrames << "\naxis Mouse X 0\n";
  const int seconds = c.area.half > 50 ? 40 : 20;
  for (int i = 0; i < seconds * 2; ++i) s << "wait 0.5\nwhere @HeroCtrl\n";
  const GameRun run = runGame(d, std::string("--scene ") + c.area.scene, s.str());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});
  float highest = 0, farthest = 0;
  const auto path = positions(run, "Characters/Character1");
  for (const auto& [x, y, z] : path) {
    highest = std::max(highest, y);
    farthest = std::max({farthest, std::abs(x - c.area.cx), std::abs(z - c.area.cz)});
    EXPECT_LE(std::abs(x - c.area.cx), c.area.half) << x << " " << y << " " << z;
    EXPECT_LE(std::abs(z - c.area.cz), c.area.half) << x << " " << y << " " << z;
    EXPECT_LT(y, 24.0f) << x << " " << y << " " << z << ": under the ceiling";
    EXPECT_GT(y, -0.5f) << x << " " << y << " " << z << ": above the floor";
  }
  ASSERT_EQ(path.size(), static_cast<std::size_t>(seconds * 2));
  EXPECT_GT(highest, 15.0f) << "the flight did climb";
  EXPECT_GT(farthest, c.area.half - 2) << "and did reach the walls";
}

INSTANTIATE_TEST_SUITE_P(Shipped, FlyBounds, testing::ValuesIn(flyCases()), PrintedName());

// However it got there, a hero outside the walls is back where it last stood
// in the next frame, at rest.
TEST(PlayArea, AHeroOutsideIsPutBackWhereItLastStood) {
  for (const Area& a : {kAreas[0], kAreas[std::size(kAreas) - 1]}) {
    SCOPED_TRACE(a.name);
    const std::string d = freshDir(std::string("outside-") + a.name);
    writeStartPrefs(d, a.level);
    std::ostringstream s;
    s << "frames 5\n" << hideEnemies(a) << "move @HeroCtrl " << a.cx + 3 << " 0 " << a.cz + 2 << "\nwait 1\n"
      << "where @HeroCtrl\nmove @HeroCtrl " << a.cx + a.half + 8 << " 3 " << a.cz << "\nframes 2\nwhere @HeroCtrl\n"
      << "move @HeroCtrl " << a.cx << " -30 " << a.cz << "\nframes 2\nwhere @HeroCtrl\nwait 2\nwhere @HeroCtrl\n";
    const GameRun run = runGame(d, std::string("--trace --scene ") + a.scene, s.str());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto p = positions(run, "Characters/Character1");
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(run.count("trace: back in play Characters/Character1"), 2);
    for (std::size_t i = 1; i < p.size(); ++i) {
      EXPECT_NEAR(p[i][0], p[0][0], 0.3f) << "sample " << i;
      EXPECT_NEAR(p[i][1], p[0][1], 0.3f) << "sample " << i;
      EXPECT_NEAR(p[i][2], p[0][2], 0.3f) << "sample " << i;
    }
  }
}

}  // namespace
