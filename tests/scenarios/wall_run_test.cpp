// End-to-end: the hero runs up beside a wall of the wall-run course, jumps,
// runs along it, and cannot do so again until the cool-down has passed; a
// run up the course's block ends with a pull-up onto its top.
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

// The 2.5 m block at the end of each course: run at it, jump, keep pushing
// until the run up its face has carried the hands over the top, then let go.
struct Block {
  const char* name;
  const char* scene;
  const char* prefs;
  int level;           // the challenge level in play, 0 in free mode
  const char* course;  // the course object, for the wall moved over the top
  float x, z;          // the block's middle; 2 m wide, 1.2 m deep, 2.5 m high
  double dt;
  bool lowCeiling;  // one of the course's walls laid over the top, 1.5 m up
};

void PrintTo(const Block& b, std::ostream* os) { *os << b.name; }

class RunUpBlock : public ::testing::TestWithParam<Block> {};

TEST_P(RunUpBlock, AFrontWallRunPullsUpOntoATopWithRoom) {
  const Block& b = GetParam();
  const float face = b.z - 0.6f;
  std::ostringstream script;
  script << "frames 5\n";
  for (int t = 1; t <= b.level; ++t)
    script << "move Levels/Level" << b.level << "/Target" << t << " 0 -500 0\n";
  // The course's left wall is 0.4 m thick, 5 m high and 8 m long: lying along
  // the hero's lane with its foot at 4 m it leaves too little room on the top.
  if (b.lowCeiling) script << "move " << b.course << "/RunWallLeft " << b.x << " 6.5 " << b.z << "\n";
  script << "move Character1 " << b.x << " 0 " << face - 3.4f << "\nframes 2\naxis Vertical 1\nwait 0.9\n"
         << "where Character1\nbutton Jump\nwait 0.9\naxis Vertical 0\nwait 1.5\nwhere Character1\n";
  std::string d = freshDir(std::string("run-up-block-") + b.name);
  writeFile(d + "/data/prefs.json", b.prefs);
  std::ostringstream args;
  args << "--trace --scene " << b.scene << " --dt " << b.dt;
  GameRun run = runGame(d, args.str(), script.str());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.errors(), 0);
  const auto p = positions(run, kHero);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(p[0][2], face - 0.35f, 0.1f) << "at the block's face when it jumps";
  const bool pulled = run.has(anim("state WallRun.PullUp"));
  EXPECT_TRUE(run.has(anim("state WallRun.RunUp"))) << "ran up the face";
  EXPECT_NE(pulled, b.lowCeiling);
  const auto& end = p[1];
  EXPECT_NEAR(end[0], b.x, 0.05f);
  if (b.lowCeiling) {
    EXPECT_NEAR(end[1], 0, 0.05f) << "fell back to the ground";
    EXPECT_LT(end[2], face);
  } else {
    EXPECT_NEAR(end[1], 2.5f, 0.05f) << "stands on the top";
    EXPECT_GT(end[2], face + 0.35f);
    EXPECT_LT(end[2], face + 1.2f - 0.35f);
    std::string last;
    for (auto& l : run.lines())
      if (l.rfind(anim("state "), 0) == 0) last = l;
    EXPECT_EQ(last, anim("state RunTree.TreeR")) << "on its feet, not falling or hanging";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hero, RunUpBlock,
    ::testing::Values(
        Block{"ChallengeLevel1", "Challenge", R"({"level": 1, "itemselected": 1})", 1, "Levels/Level1/WallRunCourse",
              16.7f, 9.4f, 1.0 / 60, false},
        Block{"ChallengeLevel1At30Hz", "Challenge", R"({"level": 1, "itemselected": 1})", 1,
              "Levels/Level1/WallRunCourse", 16.7f, 9.4f, 1.0 / 30, false},
        Block{"ChallengeLevel1At144Hz", "Challenge", R"({"level": 1, "itemselected": 1})", 1,
              "Levels/Level1/WallRunCourse", 16.7f, 9.4f, 1.0 / 144, false},
        Block{"ChallengeLevel1LowCeiling", "Challenge", R"({"level": 1, "itemselected": 1})", 1,
              "Levels/Level1/WallRunCourse", 16.7f, 9.4f, 1.0 / 60, true},
        Block{"ChallengeLevel10", "Challenge", R"({"level": 10, "levelUnlock": 10, "itemselected": 1})", 10,
              "Levels/Level10/WallRunCourse", 176.7f, 49.4f, 1.0 / 60, false},
        Block{"FreeMode", "FreeMode", R"({"itemselected": 1})", 0, "WallRunPark", -29.8f, -8.1f, 1.0 / 60, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
