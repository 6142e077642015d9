// Root motion in the ground states, foot placement on layer 1, aiming on layer 2.
#include <glm/gtc/quaternion.hpp>

#include "hero/hero_fixture.h"

namespace ht {
namespace {

using test::HeroTest;
using json = nlohmann::json;

// Builds small hero scenes and checks what the body and the IK records hold after whole frames
// have run. A test loads its scene first, then changes the hero or the animator, runs frames and
// compares. IK goals are read back from the animator's record for a layer, so they show what the
// last frame left there. The wall test derives from this class to repeat one run at several frame
// times.
class RootMotionIKTest : public HeroTest {
 protected:
  // A state that walks forward at 1 unit/s and turns at 30 degrees/s.
  static json walker() {
    json s = state("Walk", {"MoveTree"});
    s["rootMotion"] = {{"velocity", {0, 0, 1}}, {"turnRate", 30}};
    return s;
  }
  // Flat floor, or a step 0.3 high under the right foot only.
  void standOn(bool step, const std::vector<std::string>& tags = {"MoveTree"}, json hero = json::object()) {
    Setup s;
    s.states = json::array({state("Idle", tags)});
    s.hero = std::move(hero);
    // The box spans x from 0.18 to 1.20 and y from 0 to 0.3. The right foot at x = 0.222 is over
    // it, while the capsule, 0.15 in radius, stays clear of its side and keeps standing on the
    // floor.
    if (step)
      s.objects = {{{"name", "Step"},
                    {"position", {0.69, 0.15, 0}},
                    {"components", {{{"type", "BoxCollider"}, {"size", {1.02, 0.3, 2}}}}}}};
    load(s);
  }
  const IKRecord& feet() { return anim().ik().at(1); }
  const IKRecord& aim() { return anim().ik().at(2); }
};

TEST_F(RootMotionIKTest, RootMotionMovesTheBodyOnlyInTheGroundStates) {
  struct Case {
    BaseState state;
    bool moves;
  };
  for (Case c : {Case{BaseState::Base, true}, Case{BaseState::Combat, true}, Case{BaseState::Climb, false},
                 Case{BaseState::Swim, false}, Case{BaseState::Fly, false}, Case{BaseState::PhysX, false}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    Setup s;
    s.states = json::array({walker()});
    s.hero = {{"moveSpeed", 2}, {"animSpeed", 1}};
    load(s);
    // The state is forced after load(), so the same walking clip plays in all six cases and the
    // state alone decides whether the body moves.
    hero().baseState = c.state;
    const glm::vec3 p0 = hero().rb->position();
    const float yaw0 = hero().transform().eulerAngles().y;
    frames(30);
    const float dz = hero().rb->position().z - p0.z;
    const float turned = hero().transform().eulerAngles().y - yaw0;
    if (c.moves) {
      // The path curves as the hero turns; its length is 30 frames × 1 unit/s × moveSpeed.
      EXPECT_NEAR(glm::length(hero().rb->position() - p0), 30 * kDt * 2, 0.01);
      // Half a second at 2 units/s is an arc of 1 unit that turns 15 degrees. Its chord is 0.997,
      // within the tolerance above, and its forward part about 0.989, so 0.9 leaves room.
      // moveSpeed doubles the distance but not the turn.
      EXPECT_GT(dz, 0.9);
      EXPECT_NEAR(turned, 30 * kDt * 30, 0.05);
    } else {
      // Root motion is level; the swimming handler floats the body up or down by itself.
      const glm::vec3 moved = hero().rb->position() - p0;
      EXPECT_NEAR(glm::length(glm::vec2(moved.x, moved.z)), 0, 1e-3);
      EXPECT_NEAR(turned, 0, 1e-3);
    }
  }
}

struct FrameTime {
  const char* name;
  double dt;
};
void PrintTo(const FrameTime& c, std::ostream* os) { *os << c.name; }

// HeroTest already brings in the GoogleTest base, so the parameter is added through
// WithParamInterface; TestWithParam would add a second testing::Test base.
class RootMotionWallTest : public RootMotionIKTest, public ::testing::WithParamInterface<FrameTime> {};

// A run of 6 units/s at a thin wall 3 units ahead: the body stops in front of
// it and stays there, at any frame time.
TEST_P(RootMotionWallTest, AWallStopsTheRootMotion) {
  Setup s;
  json run = state("Run", {"MoveTree"});
  run["rootMotion"] = {{"velocity", {0, 0, 6}}};
  s.states = json::array({run});
  s.hero = {{"moveSpeed", 1}, {"animSpeed", 1}};
  s.objects = {{{"name", "Wall"},
                {"position", {0, 1.5, 3}},
                {"components", {{{"type", "BoxCollider"}, {"size", {4, 3, 0.1}}}}}}};
  load(s);
  const double dt = GetParam().dt;
  float before = 0;
  // Two seconds at 6 units/s would cover 12 units, so most of the run is spent pushing at the
  // wall. At 30 Hz one step is 0.2 units, twice the wall's thickness. lround keeps a quotient just
  // under 60 from being cut to 59 frames.
  for (int i = 0; i < static_cast<int>(std::lround(2 / dt)); ++i) {
    e_.frame(dt);
    ASSERT_GE(hero().rb->position().z, before) << "frame " << i << ": never thrown back";
    before = hero().rb->position().z;
  }
  const float front = 3 - 0.05f - 0.15f;  // the wall's face less the capsule's radius
  EXPECT_LE(hero().rb->position().z, front + 1e-3f);
  EXPECT_GT(hero().rb->position().z, front - 0.01f);
  EXPECT_NEAR(hero().rb->position().x, 0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, RootMotionWallTest,
                         ::testing::Values(FrameTime{"At30Hz", 1.0 / 30}, FrameTime{"At60Hz", 1.0 / 60},
                                           FrameTime{"At120Hz", 1.0 / 120}),
                         [](const auto& info) { return std::string(info.param.name); });

// Run (3 units/s) -> Jump (its clip: 1 unit/s) -> Fall (none) -> Land (none).
TEST_F(RootMotionIKTest, JumpAndFallKeepTheTakeOffSpeedUntilTheLanding) {
  struct Case {
    const char* what;
    float runSpeed;
  };
  // Standing is the telling case: the jump clip carries 1 unit/s of its own, yet the hero must not
  // drift forward while it is in the air.
  for (Case c : {Case{"running", 3}, Case{"standing", 0}}) {
    SCOPED_TRACE(c.what);
    Setup s;
    json run = state("Run", {"MoveTree"});
    run["rootMotion"] = {{"velocity", {0, 0, c.runSpeed}}};
    json jump = state("Jump", {"Jump"}, false);
    jump["rootMotion"] = {{"velocity", {0, 0, 1}}};
    s.states = json::array({run, jump, state("Fall", {"Fall"}), state("Land", {"Land"})});
    s.hero = {{"moveSpeed", 1}, {"animSpeed", 1}};
    json transitions = json::array({transition("Run", "Jump", "Go", 0.1)});
    transitions.push_back({{"from", "Jump"}, {"to", "Fall"}, {"exitTime", 0.5}, {"duration", 0.1}});
    transitions.push_back({{"from", "Fall"}, {"to", "Land"}, {"exitTime", 0.5}, {"duration", 0}});
    load(s);
    try {
      useController(controller(s.states, 3, transitions));
    } catch (const ContentError& err) {
      FAIL() << err.text();
    }
    frames(10);
    anim().SetBool("Go", true);
    // Through the transition into the jump, the jump, and the fall: 1.2 s.
    for (int i = 0; i < 72; ++i) {
      const float z = hero().rb->position().z;
      frames(1);
      const std::string now = anim().GetCurrentAnimatorStateInfo(0).fullName;
      // The loop ends before the speed is measured, because in the landing frame the take-off
      // speed no longer has to hold. If Land is not reached in 72 frames, the assertion after the
      // loop fails.
      if (now == "Land") break;
      SCOPED_TRACE(testing::Message() << "frame " << i << " in " << now);
      ASSERT_NEAR((hero().rb->position().z - z) / kDt, c.runSpeed, 1e-3);
    }
    ASSERT_EQ(anim().GetCurrentAnimatorStateInfo(0).fullName, "Land");
    const float z = hero().rb->position().z;
    frames(5);
    EXPECT_NEAR(hero().rb->position().z, z, 1e-4) << "landed: the clip's own motion again";
  }
}

TEST_F(RootMotionIKTest, FlatGroundSetsNoFootGoals) {
  standOn(false);
  // Starting at 0.5 leaves room to see the rise: one frame adds 1/60 + 0.1 and gives about 0.617,
  // even though there are no goals to weight.
  anim().SetLayerWeight(1, 0.5f);
  frames(1);
  EXPECT_FLOAT_EQ(anim().GetLayerWeight(1), 0.5f + static_cast<float>(kDt) + 0.1f) << "the weight still eases";
  EXPECT_FALSE(feet().bodyPositionSet);
  EXPECT_FLOAT_EQ(feet().goalWeight[0], 0);
  EXPECT_FLOAT_EQ(feet().goalWeight[1], 0);
}

TEST_F(RootMotionIKTest, AStepUnderOneFootLowersTheBodyAndPlacesBothFeet) {
  standOn(true);
  ASSERT_TRUE(hero().grounded);
  struct Case {
    float w;
  };
  for (Case c : {Case{1.0f}, Case{0.5f}}) {
    SCOPED_TRACE(c.w);
    // Set again for each case, since a frame eases the weight. The goals are expected at exactly
    // 0.5 in the second case, so they use the weight as it stood before the easing.
    anim().SetLayerWeight(1, c.w);
    frames(1);
    const glm::vec3 pos = hero().transform().position();
    const float side = 1 / 4.5f;
    EXPECT_FLOAT_EQ(feet().goalWeight[static_cast<int>(AvatarIKGoal::LeftFoot)], c.w);
    EXPECT_FLOAT_EQ(feet().goalWeight[static_cast<int>(AvatarIKGoal::RightFoot)], c.w);
    ASSERT_TRUE(feet().bodyPositionSet);
    // The default body position is one unit above the hero's feet.
    EXPECT_NEAR(feet().bodyPosition.y, pos.y + 1 - c.w * 0.3f, 1e-3);
    const glm::vec3 left = feet().goalPosition[static_cast<int>(AvatarIKGoal::LeftFoot)];
    const glm::vec3 right = feet().goalPosition[static_cast<int>(AvatarIKGoal::RightFoot)];
    EXPECT_NEAR(left.x, pos.x - side, 1e-3);
    // The foot goals sit 0.09 above the ground under them: 0 + 0.09 on the floor, 0.3 + 0.09 on
    // the step. The same positions hold at weight 0.5, since the weight goes into goalWeight and
    // the body's drop, not into the goal positions.
    EXPECT_NEAR(left.y, 0.09f, 1e-3);
    EXPECT_NEAR(right.x, pos.x + side, 1e-3);
    EXPECT_NEAR(right.y, 0.39f, 1e-3);
  }
}

TEST_F(RootMotionIKTest, FeetAreLeftAloneOutsideStandingInAMoveTree) {
  struct Case {
    const char* what;
    std::vector<std::string> tags;
    json hero;
  };
  const Case cases[] = {
      {"not a move tree", {"Idle"}, json::object()},
      {"placement off", {"MoveTree"}, {{"useIdleFeetPlacement", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standOn(true, c.tags, c.hero);
    frames(1);
    EXPECT_FALSE(feet().bodyPositionSet);
    EXPECT_FLOAT_EQ(feet().goalWeight[0], 0);
  }
  // This reads the scene loaded last in the loop, so the case with placement off has to stay at
  // the end of the table.
  EXPECT_FLOAT_EQ(anim().GetLayerWeight(1), 0) << "placement off holds the weight at 0";

  standOn(true);
  hero().rb->setPosition({0, 3, 0});
  frames(1);
  EXPECT_FALSE(hero().grounded);
  EXPECT_FALSE(feet().bodyPositionSet) << "airborne";
}

TEST_F(RootMotionIKTest, WalkingOffFadesTheFeetOut) {
  standOn(true);
  touch_.setAxis("Vertical", 1);
  const float fall = static_cast<float>(kDt) + 0.2f;
  float w = anim().GetLayerWeight(1);
  ASSERT_FLOAT_EQ(w, 1);
  // The weight read before the frame runs 1, 0.783, 0.567, 0.35, 0.133, then -0.083. The feet are
  // thus placed in five frames and left alone in the sixth, where the negative weight also stops
  // falling.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    frames(1);
    EXPECT_EQ(feet().bodyPositionSet, w > 0.1f) << "placed only while the weight read is above 0.1";
    if (w > 0) w -= fall;
    EXPECT_NEAR(anim().GetLayerWeight(1), w, 1e-5) << "not clamped";
    w = anim().GetLayerWeight(1);
  }
}

TEST_F(RootMotionIKTest, AimingLooksAlongTheCameraOnlyInCombat) {
  struct Case {
    BaseState state;
    std::vector<std::string> tags;
    bool aims;
  };
  const Case cases[] = {
      {BaseState::Combat, {}, true},
      {BaseState::Combat, {"Evade_F"}, false},
      {BaseState::Base, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.state) << (c.tags.empty() ? "" : " Evade_F"));
    Setup s;
    s.states = json::array({state("S", c.tags)});
    load(s);
    hero().baseState = c.state;
    Transform& cam = e_.findPath("Camera")->transform();
    cam.setRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
    frames(1);
    EXPECT_EQ(aim().lookAtSet, c.aims);
    if (!c.aims) continue;
    // The yaw of 30 degrees turns the view away from the world's forward axis: forward is (0.5, 0,
    // 0.866), so the target lies about (11, 0, 19.05) from the camera.
    const glm::vec3 want = cam.position() + cam.forward() * 22.0f;
    EXPECT_NEAR(glm::length(aim().lookAtPosition - want), 0, 1e-3);
    EXPECT_FLOAT_EQ(aim().lookAtWeight, 1);
    EXPECT_FLOAT_EQ(aim().lookAtBody, 0.5f);
    EXPECT_FLOAT_EQ(aim().lookAtHead, 0.7f);
    EXPECT_FLOAT_EQ(aim().lookAtEyes, 0);
    EXPECT_FLOAT_EQ(aim().lookAtClamp, 0.5f);
  }
}

}  // namespace
}  // namespace ht
