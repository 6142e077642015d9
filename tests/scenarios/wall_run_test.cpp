// End-to-end: the hero runs up beside a wall of the wall-run course, jumps,
// runs along it, and cannot do so again until the cool-down has passed.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

const char* kHero = "Characters/Character1";

std::string anim(const std::string& what) { return std::string("trace: anim ") + kHero + " " + what; }

struct Course {
  const char* name;
  const char* scene;
  const char* prefs;
  float laneX;   // the lane along the course's right-hand wall, 0.45 from its face
  float startZ;  // four metres of run-up before the wall begins
  int level = 0;  // the challenge level in play, 0 in free mode
};

void PrintTo(const Course& c, std::ostream* os) { *os << c.name; }

class WallRunCourse : public ::testing::TestWithParam<Course> {};

// Three tries: one from a full run-up, one about 1.9 s later from beside the
// wall (inside the default two-second pause that follows the half-second run)
// and one about 4.3 s after the first, when wall running is allowed again.
TEST_P(WallRunCourse, AJumpBesideTheWallRunsAlongItOncePerCoolDown) {
  const Course& c = GetParam();
  struct Try {
    const char* before;
    float startZ;
    const char* runUp;
    bool runs;
  };
  const Try tries[] = {{"", c.startZ, "0.9", true},
                       {"", c.startZ + 3, "0.5", false},
                       {"wait 1\n", c.startZ, "0.9", true}};
  std::string script = "frames 5\n";
  // The level's enemies would hunt the hero down and push it off its lane:
  // they wait far below the floor, where they neither see nor reach it.
  for (int t = 1; t <= c.level; ++t)
    script += "move Levels/Level" + std::to_string(c.level) + "/Target" + std::to_string(t) + " 0 -500 0\n";
  for (const Try& t : tries) {
    script += std::string(t.before) + "move Character1 " + std::to_string(c.laneX) + " 0 " +
              std::to_string(t.startZ) + "\nframes 2\nwhere Character1\naxis Vertical 1\nwait " + t.runUp +
              "\nbutton Jump\nframes 36\nwhere Character1\naxis Vertical 0\nwait 0.8\n";
  }
  std::string d = freshDir(std::string("wall-run-") + c.name);
  writeFile(d + "/data/prefs.json", c.prefs);
  GameRun run = runGame(d, std::string("--trace --scene ") + c.scene, script);
  ASSERT_EQ(run.status, 0) << run.err;
  for (auto& l : run.lines()) EXPECT_NE(l.rfind("error: ", 0), 0u) << l;

  // Split the log at the start of each try.
  const std::vector<std::string> lines = run.lines();
  std::vector<std::size_t> starts;
  const std::string where = std::string("where: ") + kHero + " ";
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(where, 0) == 0) starts.push_back(i);
  ASSERT_EQ(starts.size(), 6u);
  auto seen = [&](int attempt, const std::string& line) {
    const std::size_t end = attempt == 2 ? lines.size() : starts[2 * attempt + 2];
    for (std::size_t i = starts[2 * attempt]; i < end; ++i)
      if (lines[i] == line) return true;
    return false;
  };
  const auto p = positions(run, kHero);
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt + 1));
    const bool runs = tries[attempt].runs;
    EXPECT_NEAR(p[2 * attempt][2], tries[attempt].startZ, 0.3f) << "moved to its run-up";
    EXPECT_EQ(seen(attempt, anim("WallRunR True")), runs);
    EXPECT_EQ(seen(attempt, anim("state WallRun.RunR")), runs);
    EXPECT_FALSE(seen(attempt, anim("WallRunL True"))) << "the left wall is not beside this lane";
    const auto& mid = p[2 * attempt + 1];
    EXPECT_NEAR(mid[0], c.laneX, 0.02f) << "along the wall, not into it";
    // 0.6 s after the take-off a plain jump is on its way down from 0.8; the
    // wall run has carried the hero well above that.
    if (runs)
      EXPECT_GT(mid[1], 1.3f);
    else
      EXPECT_LT(mid[1], 0.9f);
  }
  // The bool drops after the window, and the state follows it out.
  const int first = run.index(anim("state WallRun.RunR"));
  EXPECT_GT(run.index(anim("WallRunR False")), first);
  EXPECT_GT(run.index(anim("state Fall")), first);
}

INSTANTIATE_TEST_SUITE_P(
    Hero, WallRunCourse,
    ::testing::Values(Course{"ChallengeLevel1", "Challenge", R"({"level": 1, "itemselected": 1})", 16.75f, -9, 1},
                      Course{"ChallengeLevel10", "Challenge",
                             R"({"level": 10, "levelUnlock": 10, "itemselected": 1})", 176.75f, 31, 10},
                      Course{"FreeMode", "FreeMode", R"({"itemselected": 1})", -29.75f, -26.5f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
