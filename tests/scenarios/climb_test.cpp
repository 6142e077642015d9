// End-to-end: the hero climbs the course of a challenge level, driven only
// through the script language.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

const char* kHero = "Characters/Character1";

// The challenge scene as shipped, except that the camera does not orbit an
// idle hero, so the look axis turns it on the spot.
std::string challengeWithoutIdleOrbit(const std::string& name, int level) {
  std::string d = freshDir(name);
  writeFile(d + "/data/prefs.json", R"({"level": )" + std::to_string(level) + R"(, "itemselected": 1})");
  std::filesystem::copy(HT_CONTENT_DIR, d + "/content", std::filesystem::copy_options::recursive);
  nlohmann::json scene = nlohmann::json::parse(readFile(d + "/content/scenes/Challenge.json"));
  for (auto& o : scene["objects"])
    if (o["name"] == "Characters")
      for (auto& c : o["children"])
        for (auto& comp : c["components"])
          if (comp["type"] == "HeroCamera") comp["useIdleOrbit"] = false;
  writeFile(d + "/content/scenes/Challenge.json", scene.dump(1));
  return d;
}

GameRun climb(const std::string& name, const std::string& script) {
  std::string d = challengeWithoutIdleOrbit(name, 1);
  return runGame(d, "--trace --scene Challenge --content " + d + "/content", script);
}

// Level 1's climb course lies along x = -15.5, its faces towards +x: the hero
// is put east of a part of it, turned west (90 degrees at 75 per second) and
// walked up to it.
std::string approach(float z) {
  return "frames 5\nmove Character1 -13.5 0 " + std::to_string(z) +
         "\naxis Mouse X -1\nwait 1.2\naxis Mouse X 0\naxis Vertical 1\nwait 1\n";
}

std::string anim(const std::string& what) { return std::string("trace: anim ") + kHero + " " + what; }
std::string climbState(const std::string& s) { return std::string("trace: hero ") + kHero + " climbState " + s; }

// Each line is found after the one before it.
void expectInOrder(const GameRun& run, const std::vector<std::string>& wanted) {
  auto lines = run.lines();
  std::size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < lines.size() && lines[at] != w) ++at;
    EXPECT_LT(at, lines.size()) << "missing, or out of order: " << w;
    if (at == lines.size()) return;
    ++at;
  }
}

}  // namespace

TEST(Climb, HangsFromALedgeShimmiesBothWaysGoesRoundTheCornerAndPullsUpOntoTheTop) {
  GameRun run = climb("climb-ledge", approach(-7.5f) +
                                         "press E\nframes 2\naxis Vertical 0\nwait 1.5\nwhere Character1\n"
                                         "axis Horizontal -1\nwait 1\nwhere Character1\n"
                                         "axis Horizontal 1\nwait 5.5\naxis Horizontal 0\nwait 2\nwhere Character1\n"
                                         "press E\nwait 3\nwhere Character1\nwait 1\nwhere Character1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  auto p = positions(run, kHero);
  ASSERT_EQ(p.size(), 5u);
  // Hanging: feet the hang height below the 3.5 edge, the gap in front of its face.
  EXPECT_NEAR(p[0][1], 3.5f - 2.12f, 0.03f);
  EXPECT_NEAR(p[0][0], -15.5f + 0.2f, 0.03f);
  EXPECT_LT(p[1][2], p[0][2] - 0.3f) << "shimmied left (-z, facing west)";
  // Round the corner onto the edge facing north, at its gap.
  EXPECT_NEAR(p[2][2], -5.0f - 0.2f, 0.05f);
  EXPECT_NEAR(p[2][1], 3.5f - 2.12f, 0.03f);
  // Up on the corner block's top, and standing there.
  EXPECT_NEAR(p[3][1], 3.5f, 0.05f);
  EXPECT_GT(p[3][2], -5.0f);
  EXPECT_NEAR(p[4][1], 3.5f, 0.05f);
  EXPECT_NEAR(p[4][2], p[3][2], 0.05f);
  expectInOrder(run, {anim("controller HeroClimb"), climbState("Climb"), anim("ClimbShort True"),
                      anim("state Climb.UpShort"), climbState("Edge"), anim("state Hang.Idle"),
                      anim("state Hang.ShimmyL"), anim("state Hang.ShimmyR"), anim("CornerR True"),
                      climbState("Corner"), anim("state Corner.R"), anim("CornerR False"), climbState("Edge"),
                      anim("Top True"), climbState("Top"), anim("state Top.PullUp"), climbState("None"),
                      anim("controller HeroBase")});
  EXPECT_EQ(run.index("error: ", true), -1);
}

TEST(Climb, ClimbsAWallUpAndDownAndLetsGoAtTheBottom) {
  GameRun run = climb("climb-wall", approach(5) +
                                        "press E\nwait 1.5\nwhere Character1\n"
                                        "axis Vertical -1\nwait 0.5\nwhere Character1\nwait 1\n"
                                        "axis Vertical 0\nwait 1\nwhere Character1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  auto p = positions(run, kHero);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_GT(p[0][1], 1.0f) << "up the wall";
  EXPECT_NEAR(p[0][0], -15.48f + 0.2f, 0.03f) << "at the gap from the wall's face";
  EXPECT_LT(p[1][1], p[0][1] - 0.2f) << "and down again";
  EXPECT_NEAR(p[2][1], 0.0f, 0.05f) << "back on the ground";
  expectInOrder(run, {anim("controller HeroClimb"), climbState("Wall"), anim("WallClimb True"),
                      anim("state Wall.Climb"), climbState("None"), anim("controller HeroBase")});
  EXPECT_EQ(run.index("error: ", true), -1);
}

TEST(Climb, TheHarderLevelsKeepATargetOnTheLedgeTop) {
  for (int level : {8, 9, 10}) {
    SCOPED_TRACE(level);
    std::string d = challengeWithoutIdleOrbit("climb-target-" + std::to_string(level), level);
    const std::string target = "Levels/Level" + std::to_string(level) + "/Target7";
    GameRun run = runGame(d, "--scene Challenge --content " + d + "/content", "wait 2\nwhere " + target + "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    auto p = positions(run, target);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0][1], 3.5f, 0.05f) << "standing on the ledge block";
  }
}

// Jumping off the wall with the stick pushed up and pressing E a moment
// later, however short: the hero either holds the wall again or falls and
// lands on its feet; it never hangs in the air holding nothing.
TEST(Climb, TheClimbKeyRightAfterAJumpOffTheWallNeverLeavesTheHeroHanging) {
  for (int delay : {0, 1, 2, 5, 15}) {
    SCOPED_TRACE("E " + std::to_string(delay) + " frames after the jump");
    GameRun run = climb("climb-jump-then-e-" + std::to_string(delay),
                        approach(5) + "press E\nwait 1.5\nwhere Character1\nbutton Jump\n" +
                            (delay ? "frames " + std::to_string(delay) + "\n" : "") +
                            "press E\nwait 0.6\nwhere Character1\nwait 1.4\nwhere Character1\n");
    ASSERT_EQ(run.status, 0) << run.err;
    auto p = positions(run, kHero);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_GT(p[0][1], 1.0f) << "up the wall when it jumps";
    EXPECT_EQ(run.count(anim("StandUp True")), 0) << "never limp";
    // The last word of each: which controller plays, and the climb's state.
    std::string controller, state;
    for (auto& l : run.lines()) {
      if (l.rfind(anim("controller "), 0) == 0) controller = l;
      if (l.rfind(climbState(""), 0) == 0) state = l;
    }
    const bool holds = controller == anim("controller HeroClimb");
    if (holds) {
      EXPECT_NE(state, climbState("None"));
      EXPECT_GT(p[2][1], 0.3f) << "on the wall";
    } else {
      EXPECT_NEAR(p[1][1], 0.0f, 0.05f) << "fell straight down to the ground";
      EXPECT_NEAR(p[2][1], 0.0f, 0.05f);
    }
    EXPECT_EQ(run.index("error: ", true), -1);
  }
}
