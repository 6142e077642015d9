// End-to-end: a hero who keeps going toward the edge of a level (or of free
// mode) is stopped by its walls and stays on the floor, whatever the level,
// character or gait.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

std::vector<std::array<float, 3>> heroPositions(const GameRun& run) {
  std::vector<std::array<float, 3>> out;
  for (auto& l : run.lines()) {
    if (l.rfind("where: Characters/Character", 0) != 0) continue;
    std::istringstream in(l.substr(l.find(' ', 7) + 1));
    std::array<float, 3> p{};
    in >> p[0] >> p[1] >> p[2];
    out.push_back(p);
  }
  return out;
}

struct EdgeCase {
  const char* name;
  const char* scene;
  int level;
  int character;
  const char* axis;   // the touch axis pushed for the whole run
  int value;          // +1 or -1
  bool sprint;
  bool jump;          // jump against the wall again and again
  float startX, startZ;  // start, from the floor's centre; chosen so nothing is in the way
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

struct Floor {
  std::array<float, 2> centre;  // x, z
  float half;                   // half its side
};

// Challenge level L's floor is 40 x 40 around its spawning point; free mode's is 200 x 200.
Floor floorOf(const EdgeCase& c) {
  if (std::string(c.scene) == "FreeMode") return {{0, 0}, 100};
  return {{40.0f * static_cast<float>((c.level - 1) % 5), c.level <= 5 ? 0.0f : 40.0f}, 20};
}

class LevelBounds : public testing::TestWithParam<EdgeCase> {};

TEST_P(LevelBounds, PushingTowardTheEdgeForLongEndsAtTheWallOnTheFloor) {
  const EdgeCase& c = GetParam();
  const Floor floor = floorOf(c);
  const auto& centre = floor.centre;
  std::string d = freshDir(std::string("bounds-") + c.name);
  writeFile(d + "/data/prefs.json",
            "{\"level\": " + std::to_string(c.level) + ", \"itemselected\": " + std::to_string(c.character) + "}");
  std::ostringstream s;
  s << "frames 5\nmove @HeroCtrl " << centre[0] + c.startX << " 0 " << centre[1] + c.startZ << "\n";
  // The level's enemies would hunt the hero down before the run is over: they
  // wait far below the floor, where they neither see nor reach it.
  if (std::string(c.scene) == "Challenge")
    for (int t = 1; t <= c.level; ++t)
      s << "move Levels/Level" << c.level << "/Target" << t << " " << centre[0] << " -500 " << centre[1] << "\n";
  s << "frames 2\n";
  s << "axis " << c.axis << " " << c.value << "\n";
  if (c.sprint) s << "press LeftShift\nhold LeftShift\n";
  s << "wait 1\nwhere @HeroCtrl\n";
  for (int i = 0; i < 14; ++i) s << (c.jump ? "button Jump\n" : "") << "wait 1\n";
  s << "where @HeroCtrl\n";
  for (int i = 0; i < 5; ++i) s << (c.jump ? "button Jump\n" : "") << "wait 1\n";
  s << "frames 60\nwhere @HeroCtrl\n";
  GameRun run = runGame(d, std::string("--scene ") + c.scene, s.str());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});

  auto p = heroPositions(run);
  ASSERT_EQ(p.size(), 3u);
  const int along = std::string(c.axis) == "Vertical" ? 2 : 0;
  const int across = 2 - along;
  auto local = [&](const std::array<float, 3>& q, int i) { return q[i] - centre[i == 0 ? 0 : 1]; };
  EXPECT_GT(local(p[0], along) * c.value, 1.0f) << "it is on its way";
  for (const auto& q : {p[1], p[2]}) {
    const float reach = local(q, along) * static_cast<float>(c.value);
    EXPECT_GT(reach, floor.half - 3) << "it went all the way to the wall";
    EXPECT_LT(reach, floor.half) << "and no further than the floor's edge";
    EXPECT_GT(q[1], -0.1f) << "it is still standing on the floor";
    EXPECT_NEAR(local(q, across), local(p[0], across), 0.5f) << "a straight path";
  }
  EXPECT_NEAR(p[2][along], p[1][along], 0.5f) << "five more seconds of pushing take it nowhere";
}

INSTANTIATE_TEST_SUITE_P(
    Edges, LevelBounds,
    testing::Values(EdgeCase{"Level1WalkNorth", "Challenge", 1, 1, "Vertical", 1, false, false, 5, 0},
                    EdgeCase{"Level3JumpAtTheNorthWall", "Challenge", 3, 1, "Vertical", 1, false, true, 5, 0},
                    EdgeCase{"Level5StrafeWest", "Challenge", 5, 3, "Horizontal", -1, false, false, 0, -2},
                    EdgeCase{"Level6SprintNorth", "Challenge", 6, 2, "Vertical", 1, true, false, 5, 0},
                    EdgeCase{"Level9SprintStrafeEast", "Challenge", 9, 2, "Horizontal", 1, true, false, 0, -9},
                    EdgeCase{"Level10WalkBackSouth", "Challenge", 10, 3, "Vertical", -1, false, false, 3, 0},
                    EdgeCase{"FreeModeSprintStrafeWest", "FreeMode", 0, 1, "Horizontal", -1, true, false, -85, -5},
                    EdgeCase{"FreeModeJumpAtTheSouthWall", "FreeMode", 0, 3, "Vertical", -1, false, true, 5, -85}),
    [](const testing::TestParamInfo<EdgeCase>& i) { return std::string(i.param.name); });

}  // namespace
