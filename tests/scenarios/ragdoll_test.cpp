// End-to-end: the hero walks off the drop tower, goes limp in the long fall,
// lies still and stands up; the climb key stands it up at once.
#include <gtest/gtest.h>

#include <cmath>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

const char* const kHero = "Characters/Character1";
const char* const kRoot = "Characters/Character1/root";

// Onto the tower's platform, then forward over its open edge.
const std::string kWalkOff =
    "frames 2\n"
    "move #Player 36 8.05 -37.3\n"
    "wait 0.5\n"
    "where Characters/Character1\nwhere Characters/Character1/root\n"
    "axis Vertical 1\n"
    "wait 1.55\n"
    "axis Vertical 0\n";

float height(const std::array<float, 3>& root, const std::array<float, 3>& hero) { return root[1] - hero[1]; }

float apart(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

}  // namespace

TEST(Ragdoll, ALongFallGoesLimpLiesStillAndStandsUpTheWayTheBodyLies) {
  std::string d = freshDir("ragdoll-fall");
  GameRun run = runGame(d, "--trace --scene FreeMode",
                        kWalkOff +
                            "where Characters/Character1\nwhere Characters/Character1/root\n"
                            "wait 5\n"
                            "where Characters/Character1\nwhere Characters/Character1/root\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto hero = positions(run, kHero), root = positions(run, kRoot);
  ASSERT_EQ(hero.size(), 3u);
  ASSERT_EQ(root.size(), 3u);
  // The root bone rides the animated hips, about a metre up.
  EXPECT_NEAR(height(root[0], hero[0]), 1, 0.01) << "animated: the root bone rides a metre up";
  EXPECT_GT(hero[0][1], 7.9f);

  // Mid-fall the hero is limp: it stands on its tumbling root bone.
  const int fall = run.index("trace: anim Characters/Character1 state Fall");
  ASSERT_GE(fall, 0);
  EXPECT_LT(hero[1][1], 6.0f);
  EXPECT_LT(apart(hero[1], root[1]), 1e-3f);

  // At rest it stands up once, with the variant the rest test chose.
  EXPECT_EQ(run.count("trace: anim Characters/Character1 StandUp True"), 1);
  const int back = run.index("trace: anim Characters/Character1 state StandUp.FromBack");
  const int front = run.index("trace: anim Characters/Character1 state StandUp.FromFront");
  const int variant0 = run.index("trace: anim Characters/Character1 RandomM 0");
  const int variant1 = run.index("trace: anim Characters/Character1 RandomM 1");
  ASSERT_NE(back >= 0, front >= 0) << "exactly one stand-up state";
  // Setting "RandomM" to the 0 it may already hold writes no trace line.
  EXPECT_TRUE(back < 0 || variant0 < 0 || (variant0 > fall && variant0 < back))
      << "variant 0 plays the stand-up from the back";
  EXPECT_TRUE(front < 0 || (variant1 > fall && variant1 < front)) << "variant 1 plays the stand-up from the front";
  EXPECT_GT(run.index("trace: anim Characters/Character1 RandomM 3"), std::max(back, front)) << "the reset ran";

  EXPECT_NEAR(height(root[2], hero[2]), 1, 0.01) << "the animation has the body back";
  EXPECT_LT(hero[2][1], 0.05f) << "on the ground at the foot of the tower";
  for (auto& l : run.lines()) EXPECT_NE(l.rfind("error: ", 0), 0u) << l;
}

TEST(Ragdoll, TheClimbKeyStandsTheLimpHeroUpAtOnce) {
  std::string d = freshDir("ragdoll-climb-key");
  GameRun run = runGame(d, "--trace --scene FreeMode",
                        kWalkOff +
                            "where Characters/Character1\nwhere Characters/Character1/root\n"
                            "press E\n"
                            "frames 1\n"
                            "where Characters/Character1\nwhere Characters/Character1/root\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto hero = positions(run, kHero), root = positions(run, kRoot);
  ASSERT_EQ(hero.size(), 3u);
  ASSERT_LT(apart(hero[1], root[1]), 1e-3f) << "limp and still falling when E goes down";
  EXPECT_GT(hero[1][1], 1.0f);
  EXPECT_EQ(run.count("trace: anim Characters/Character1 StandUp True"), 1);
  EXPECT_GE(run.index("trace: anim Characters/Character1 RandomM 1"), 0);
  // Back on the animation's pose: the stand-up clip starts in a crouch.
  EXPECT_NEAR(height(root[2], hero[2]), 1, 0.1) << "the frame after E the body is the animation's again";
  for (auto& l : run.lines()) EXPECT_NE(l.rfind("error: ", 0), 0u) << l;
}
