// Ground locomotion: jump, turning, gaits, balancing, landing readiness and
// the double-tap evade watcher.
#include "hero/hero_fixture.h"

namespace ht {
namespace {

using test::HeroTest;
using json = nlohmann::json;

class LocomotionTest : public HeroTest {
 protected:
  // Loads a scene whose controller lists one state with this name and these tags, so the hero's
  // steps see them from the first frame on.
  void loadIn(const std::string& name, std::vector<std::string> tags = {}) {
    Setup s;
    s.states = json::array({state(name, std::move(tags))});
    load(s);
  }
  float yaw() { return hero().transform().eulerAngles().y; }
  // Taps W, then taps again `gap` frames later.
  void doubleTap(Key k, int gap) {
    press(k);
    // press runs a frame of its own, so gap - 1 more frames put the second tap gap frames after
    // the first: for 12 that is 1 + 11.
    frames(gap - 1);
    press(k);
  }
};

TEST_F(LocomotionTest, JumpPlaysSoundZeroAndLaunchesUnlessTheStateForbidsIt) {
  struct Case {
    std::vector<std::string> tags;
    bool jumps;
    float upSpeed;
    // Follows jumps unless a row gives it. The LedgeJump row does, because there the hero jumps
    // and yet the bool is false again by the end of the frame.
    bool stillSet = jumps;  // "Jump" at the end of the frame
  };
  const Case cases[] = {
      {{}, true, 4},
      // The animation carries the hero; the same frame's reset clears "Jump".
      {{"LedgeJump"}, true, 0, false},
      {{"Jump"}, false, 0},
      {{"Land"}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags.empty() ? "untagged" : c.tags[0]);
    loadIn("S", c.tags);
    // The rows share one audio log, and a sound left from an earlier jump would spoil the count
    // below.
    Audio::get().played.clear();
    touch_.pressButton("Jump");
    frames(1);
    EXPECT_EQ(param("Jump"), c.stillSet);
    EXPECT_EQ(Audio::get().played.size(), c.jumps ? 1u : 0u);
    if (c.jumps) {
      EXPECT_EQ(Audio::get().played[0].second, "jump");
    }
    EXPECT_NEAR(hero().rb->velocity().y, c.upSpeed, 1e-4);
  }
}

// jumpHeight is used directly as the upward speed: 6 gives a speed of 6, not the speed needed to
// rise 6 units.
TEST_F(LocomotionTest, JumpSpeedIsTheJumpHeight) {
  Setup s;
  s.hero = {{"jumpHeight", 6}, {"canJump", true}};
  load(s);
  touch_.pressButton("Jump");
  frames(1);
  EXPECT_NEAR(hero().rb->velocity().y, 6, 1e-4);
  EXPECT_NEAR(hero().rb->velocity().x, 0, 1e-4);

  s.hero = {{"canJump", false}};
  load(s);
  touch_.pressButton("Jump");
  frames(1);
  EXPECT_FALSE(param("Jump"));
}

TEST_F(LocomotionTest, GroundedStepDropsHorizontalVelocity) {
  load({});
  // The upward 0.5 is not checked afterwards: the rule is about x and z alone.
  hero().rb->setVelocity({3, 0.5f, -2});
  frames(1);
  EXPECT_NEAR(hero().rb->velocity().x, 0, 1e-4);
  EXPECT_NEAR(hero().rb->velocity().z, 0, 1e-4);
}

TEST_F(LocomotionTest, TurningFollowsTheLookInput) {
  struct Case {
    float heroY;
    bool shift;
    bool canRotate;
    float degrees;
  };
  // Frame time times the look input of 1, times 150, times 0.5; with frames of 1/60 s that is 1.25
  // degrees.
  const float step = static_cast<float>(kDt) * 1 * 150 * 0.5f;
  const Case cases[] = {
      {0.02f, false, true, step},  // grounded
      {0.02f, true, true, 0},      // Left Shift holds the hero
      {0.02f, false, false, 0},    // the camera holds the hero
      {3.0f, false, true, step},   // airborne turns the same
      {3.0f, true, true, 0},       // ... but Left Shift has zeroed the look input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heroY << " shift " << c.shift << " rotate " << c.canRotate);
    Setup s;
    s.heroY = c.heroY;
    s.hero = {{"canRotate", c.canRotate}};
    load(s);
    touch_.setAxis("Mouse X", 1);
    input_.setKey(Key::LeftShift, c.shift);
    const float before = yaw();
    frames(1);
    EXPECT_NEAR(yaw() - before, c.degrees, 1e-3);
    // The input objects outlive the row, so a held shift or look axis could act on the next row's
    // hero while it loads.
    input_.setKey(Key::LeftShift, false);
    touch_.setAxis("Mouse X", 0);
  }
}

TEST_F(LocomotionTest, GaitKeysToggleByTheCurrentTree) {
  struct Case {
    const char* state;
    Key key;
    bool walking, sprinting, sneaking;
  };
  // Every bool starts true so a clear shows.
  const Case cases[] = {
      {"Idle", Key::X, true, false, false},
      {"WalkTree.TreeW", Key::X, false, true, true},
      {"Idle", Key::LeftShift, false, true, false},
      {"SprintTree.TreeS", Key::LeftShift, true, false, true},
      {"Idle", Key::V, false, false, true},
      {"SneakTree.TreeSn", Key::V, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " " << keyName(c.key));
    loadIn(c.state);
    for (const char* b : {"Walking", "Sprinting", "Sneaking"}) anim().SetBool(b, true);
    press(c.key);
    EXPECT_EQ(param("Walking"), c.walking);
    EXPECT_EQ(param("Sprinting"), c.sprinting);
    EXPECT_EQ(param("Sneaking"), c.sneaking);
  }
}

TEST_F(LocomotionTest, WalkKeyWinsOverSprintAndSneakInTheSameFrame) {
  load({});
  // Setting a key runs no frame, so V, Left Shift and X all go down in the one frame that press
  // runs.
  input_.setKey(Key::V, true);
  input_.setKey(Key::LeftShift, true);
  press(Key::X);
  EXPECT_TRUE(param("Walking"));
  EXPECT_FALSE(param("Sprinting"));
  EXPECT_FALSE(param("Sneaking"));
}

TEST_F(LocomotionTest, BalancingOnlyOnLayerNine) {
  Setup s;
  s.floorLayer = 9;
  // A beam of another layer beside the hero's spot.
  s.objects = {{{"name", "Plank"},
                {"layer", 4},
                {"position", {5, -0.5, 0}},
                {"components", {{{"type", "BoxCollider"}, {"size", {2, 1.2, 2}}}}}}};
  load(s);
  frames(1);
  EXPECT_TRUE(param("Balancing"));
  // The plank's top is at -0.5 + 1.2 / 2 = 0.1, so 0.12 leaves the hero 0.02 above it, a gap that
  // still counts as grounded.
  hero().rb->setPosition({5, 0.12f, 0});
  frames(1);
  EXPECT_TRUE(hero().grounded);
  EXPECT_FALSE(param("Balancing")) << "cleared in the frame the ground changes";
  hero().rb->setPosition({0, 3, 0});
  anim().SetBool("Balancing", true);
  frames(1);
  EXPECT_TRUE(param("Balancing")) << "airborne leaves it alone";
}

TEST_F(LocomotionTest, LandingReadinessInTheAir) {
  Setup s;
  s.heroY = 3;
  load(s);  // one airborne frame
  // After frame k in the air, groundTime is k frames; "CanLand" from 0.2 s on.
  frames(10);  // 11 frames
  // 11 frames are 0.183 s and 13 are 0.217 s. Frame 12 falls on 0.2 s itself, where rounding could
  // decide either way, so it is not checked.
  EXPECT_FALSE(param("CanLand"));
  frames(2);  // 13 frames
  EXPECT_TRUE(param("CanLand"));
  frames(20);
  // By now 33 frames, or 0.55 s, have passed in the air, so a timer that did not stop would be far
  // over the bound below.
  const float stopped = hero().groundTime;
  EXPECT_GT(stopped, 0.3f);
  EXPECT_LE(stopped, 0.3f + kDt + 1e-5) << "counting stops once past 0.3 s";
  frames(10);
  EXPECT_FLOAT_EQ(hero().groundTime, stopped);

  hero().rb->setPosition({0, 0.02f, 0});
  frames(1);
  EXPECT_TRUE(hero().grounded);
  EXPECT_FLOAT_EQ(hero().groundTime, 0) << "a true CanLand keeps the timer at 0";
  EXPECT_TRUE(param("CanLand"));
}

TEST_F(LocomotionTest, LandingReadinessAfterAShortHop) {
  load({});  // grounded with "CanLand" false: the end of a hop shorter than 0.2 s
  frames(22);  // 23 frames
  // On the ground the wait is longer than in the air: 23 frames (0.383 s) are too few and 25
  // (0.417 s) are enough, so the change comes around 0.4 s instead of 0.2 s.
  EXPECT_FALSE(param("CanLand"));
  frames(2);  // 25 frames
  EXPECT_TRUE(param("CanLand"));
  frames(1);
  EXPECT_FLOAT_EQ(hero().groundTime, 0);

  // Leaving the ground with the timer at 0 clears it on the first airborne frame.
  hero().rb->setPosition({0, 3, 0});
  frames(1);
  EXPECT_FALSE(param("CanLand"));
}

// The window has two edges: a second tap after 0.05 s comes too soon and one after 0.5 s too late.
TEST_F(LocomotionTest, EvadeNeedsASecondTapInsideTheWindow) {
  struct Case {
    int gapFrames;
    bool evades;
  };
  for (Case c : {Case{12, true}, Case{3, false}, Case{30, false}}) {  // 0.2 s, 0.05 s, 0.5 s
    SCOPED_TRACE(c.gapFrames);
    load({});
    doubleTap(Key::W, c.gapFrames);
    frames(30);
    EXPECT_EQ(param("Evade_F"), c.evades);
    for (const char* other : {"Evade_B", "Evade_L", "Evade_R"}) EXPECT_FALSE(param(other));
  }
}

TEST_F(LocomotionTest, EachDirectionSetsItsOwnEvade) {
  struct Case {
    Key key;
    const char* evade;
  };
  for (Case c : {Case{Key::W, "Evade_F"}, Case{Key::S, "Evade_B"}, Case{Key::A, "Evade_L"}, Case{Key::D, "Evade_R"}}) {
    SCOPED_TRACE(c.evade);
    // Start afresh for each key, as the cool-down after one evade would leave the next direction
    // unwatched.
    load({});
    doubleTap(c.key, 12);
    for (const char* e : {"Evade_F", "Evade_B", "Evade_L", "Evade_R"}) EXPECT_EQ(param(e), e == c.evade) << e;
  }
}

TEST_F(LocomotionTest, AfterAnEvadeNoDirectionIsWatchedForTheCoolDown) {
  load({});
  doubleTap(Key::W, 12);
  ASSERT_TRUE(param("Evade_F"));
  doubleTap(Key::S, 12);
  EXPECT_FALSE(hero().is2Back);
  frames(10);
  EXPECT_FALSE(param("Evade_B"));
  EXPECT_TRUE(hero().isDoubleTap);

  // The S taps took 13 frames and the wait after them 10, so with these 45 it is 68 frames, or
  // 1.13 s, since the evade.
  frames(45);  // the second of cool-down is over
  EXPECT_FALSE(hero().isDoubleTap);
  EXPECT_FALSE(hero().is2Fwd);
  doubleTap(Key::S, 12);
  EXPECT_TRUE(param("Evade_B"));
}

TEST_F(LocomotionTest, EvadeWatcherTakesTheFirstDirectionOnly) {
  load({});
  // Both keys go down in the same frame. The watcher follows one direction at a time, and forward
  // is taken before back.
  input_.setKey(Key::W, true);
  input_.setKey(Key::S, true);
  frames(1);
  EXPECT_TRUE(hero().isDoubleTap);
  EXPECT_TRUE(hero().is2Fwd);
  EXPECT_FALSE(hero().is2Back);
}

TEST_F(LocomotionTest, EvadeWatcherOffWhenEvadesAreNotAllowed) {
  Setup s;
  s.hero = {{"canEvade", false}};
  load(s);
  doubleTap(Key::W, 12);
  // The watcher does not even start, so this is more than a suppressed evade at the second tap.
  EXPECT_FALSE(hero().isDoubleTap);
  EXPECT_FALSE(param("Evade_F"));
}

// The wall-run bools are cleared on the ground alone: the airborne row has the same tag and keeps
// them.
TEST_F(LocomotionTest, ResetsByTheStateTag) {
  struct Case {
    const char* tag;
    bool grounded;
    std::vector<const char*> cleared;
    std::vector<const char*> kept;
  };
  const Case cases[] = {
      {"Evade", true, {"Evade_F", "Evade_B", "Evade_L", "Evade_R"}, {"WallRunL"}},
      {"WallRun", true, {"WallRunL", "WallRunR", "WallRunUp"}, {"Evade_F"}},
      {"WallRun", false, {}, {"WallRunL", "WallRunR", "WallRunUp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " grounded " << c.grounded);
    Setup s;
    s.states = json::array({state("S", {c.tag})});
    s.heroY = c.grounded ? 0.02f : 3.0f;
    load(s);
    // Set after load, which runs a frame itself and would let the reset clear them before the
    // frame under test.
    for (const char* b : {"Evade_F", "Evade_B", "Evade_L", "Evade_R", "WallRunL", "WallRunR", "WallRunUp"})
      anim().SetBool(b, true);
    frames(1);
    for (const char* b : c.cleared) EXPECT_FALSE(param(b)) << b;
    for (const char* b : c.kept) EXPECT_TRUE(param(b)) << b;
  }
}

TEST_F(LocomotionTest, NoResetsDuringATransition) {
  Setup s;
  s.states = json::array({state("Idle", {"Evade"}), state("Other")});
  load(s);
  // A long transition out of the evade state, started by a bool the hero never touches.
  useController(controller(s.states, 1, json::array({transition("Idle", "Other", "Dance", 5)})));
  anim().SetBool("Dance", true);
  frames(1);
  ASSERT_TRUE(anim().IsInTransition(0));
  // Set once the transition runs. Any earlier, a frame in the Evade state could clear it and the
  // test would fail for the wrong reason.
  anim().SetBool("Evade_F", true);
  frames(1);
  EXPECT_TRUE(param("Evade_F")) << "the state is tagged Evade, but a transition runs";
}

}  // namespace
}  // namespace ht
