// Climbing: the climb search, the six sub-states, jumping off and letting go
// when the climb object or the climbing controller goes away.
#include <fstream>
#include <functional>

#include "hero/hero_fixture.h"
#include "platform/anim/controller_asset.h"
#include "platform/math/math.h"

namespace ht {
namespace {

using test::HeroTest;
using json = nlohmann::json;

// Tests built on this fixture work in two ways: they either set the hero's fields and call a
// climbing method directly, or they feed the stick and keys and let frames run. Calling directly
// isolates one decision, while running frames also covers the handover between the base and
// climbing states.
class ClimbTest : public HeroTest {
 protected:
  // A climb object as the levels build them: its origin on the top front
  // edge, its width along local x (the scale), its body behind and below.
  static json climbObject(const std::string& name, glm::vec3 edge, float thick = 0.3f, float yaw = 0,
                          float width = 2) {
    // The collider is shifted so that the origin stays on the top front edge. With the edge at (0,
    // 3.5, 0.4) and a thickness of 0.3, the box spans y 3.2 to 3.5 and z 0.4 to 1.4, and the x
    // scale of 2 makes it two units wide.
    return {{"name", name},
            {"layer", 9},
            {"position", {edge.x, edge.y, edge.z}},
            {"rotation", {0, yaw, 0}},
            {"scale", {width, 1, 1}},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {1, thick, 1}}, {"center", {0, -thick / 2, 0.5}}}}}};
  }
  // A hero that can climb: its base and climbing controllers have every name the code uses.
  // A vector, not a json: a braced list of one json is copied, not wrapped, by some compilers.
  void loadWith(std::vector<json> objects, bool withClimbAsset = true, json heroFields = json::object()) {
    // Both controller files have to be on disk before load runs, because the hero's fields refer
    // to them by name.
    std::ofstream(dir_ / "anim" / "ClimbTestBase.json") << controller(json::array({state("Idle")}), 1).dump();
    std::ofstream(dir_ / "anim" / "ClimbTestClimb.json") << controller(json::array({state("Hang")}), 1).dump();
    Setup s;
    s.objects = json(std::move(objects));
    s.hero = std::move(heroFields);
    // Set after the caller's fields are moved in, so a caller can add fields such as canClimb but
    // always gets these controllers.
    s.hero["animCtrl"] = {{"baseC", "ClimbTestBase"}};
    if (withClimbAsset) s.hero["animCtrl"]["climb"] = "ClimbTestClimb";
    load(s);
  }
  // One search as the climb key with this vertical input would start it.
  void search(float v, bool grounded = true, BaseState from = BaseState::Base) {
    // No frame passes between setting these fields and the search, so neither the input nor the
    // ground check can overwrite them and the result can be read at once.
    hero().v = v;
    hero().doClimb = true;
    hero().grounded = grounded;
    hero().baseState = from;
    hero().CheckClimb();
  }
  // Presses E with the stick pushed and runs until the hero hangs (or time runs out).
  void grabWith(float vertical, double seconds = 2) {
    // The stick is let go right after the key press, so it picks the search but does not go on
    // steering the hero once it hangs.
    touch_.setAxis("Vertical", vertical);
    press(Key::E);
    touch_.setAxis("Vertical", 0);
    // The loop gives up quietly after the given time, so callers have to check climbState
    // themselves.
    for (int i = 0; i < std::lround(seconds / kDt) && hero().climbState != ClimbState::Edge; ++i) frames(1);
  }
  // The object must exist, as the lookup result is used unchecked. Each load builds a new scene,
  // so look the object up again after loadWith.
  Transform& object(const char* name) { return e_.findPath(name)->transform(); }
  std::string curName() { return hero().curT ? hero().curT->name() : "(none)"; }
  glm::vec3 pos() { return hero().transform().position(); }
};

TEST_F(ClimbTest, VerticalInputPicksTheSearchAndTheReachDependsOnTheGround) {
  // One edge above the hero's reach line, one below it.
  loadWith({climbObject("climbObject", {0, 3.5f, 0.4f}), climbObject("climbObjectTop", {0, 1, 0.4f})});
  struct Case {
    const char* name;
    float v;
    const char* found;
    bool up;
  };
  // Both thresholds are inclusive: 0.2 searches upward and -0.2 downward, while 0.19 either way
  // starts no search and leaves isClimb false.
  const Case cases[] = {
      {"just under the upward threshold", 0.19f, "(none)", false},
      {"upward threshold", 0.2f, "climbObject", true},
      {"just under the downward threshold", -0.19f, "(none)", false},
      {"downward threshold", -0.2f, "climbObjectTop", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scene is loaded once for all the cases, so the hold from the case before has to be
    // cleared by hand or it would count as the object already held.
    hero().curT = nullptr;
    hero().climbState = ClimbState::None;
    hero().isClimb = false;
    search(c.v);
    EXPECT_EQ(curName(), c.found);
    EXPECT_EQ(hero().isClimb, std::string(c.found) != "(none)");
    if (hero().isClimb) {
      EXPECT_EQ(hero().climbUp, c.up);
      EXPECT_EQ(hero().climbState, ClimbState::Climb);
    }
  }
}

TEST_F(ClimbTest, AnAirborneHeroInTheBaseStateReachesOnlyWhatIsAtHand) {
  // The slab's underside is one unit above the top of the cast capsule.
  loadWith({climbObject("climbObject", {0, 2.12f + 0.4f + 1 + 0.3f, 0.4f})});
  struct Case {
    const char* name;
    bool grounded;
    BaseState state;
    float reach;
  };
  // The slab's top is at 3.82 and its underside at 3.52, against a capsule top of 2.52. A reach of
  // 3 covers the gap of 1 and a reach of 0.4 does not. Being off the ground shortens the reach
  // only in the base state.
  const Case cases[] = {
      {"grounded", true, BaseState::Base, 3},
      {"jumping", false, BaseState::Base, 0.4f},
      {"already climbing", false, BaseState::Climb, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hero().curT = nullptr;
    hero().climbState = ClimbState::None;
    search(1, c.grounded, c.state);
    EXPECT_FLOAT_EQ(hero().climbCheckDistance, c.reach);
    EXPECT_EQ(hero().climbState, c.reach > 1 ? ClimbState::Climb : ClimbState::None);
  }
}

TEST_F(ClimbTest, TheChestHighRayDecidesBeforeAnyCapsuleIsCast) {
  // A block in front at chest height, and a ledge above it the capsule would find.
  auto block = [](const char* name) {
    // A thickness of 4 below an edge at 4 makes the block fill y 0 to 4, so it stands in front of
    // the chest as well as the feet.
    json o = climbObject(name, {0, 4, 0.5f}, 4);
    return o;
  };
  struct Case {
    const char* name;
    const char* blockName;
    bool grounded;
    ClimbState state;
    bool takesHold;
  };
  const Case cases[] = {
      {"any other climb object blocks the climb", "climbObject", true, ClimbState::None, false},
      {"a wall from the ground", "climbWall", true, ClimbState::Wall, true},
      {"a wall from the air", "climbWall", false, ClimbState::Area, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadWith({block(c.blockName), climbObject("climbObjectTop", {0, 5.5f, -0.5f})});
    search(1, c.grounded);
    EXPECT_EQ(hero().climbState, c.state);
    // The flag is set even when the block refuses the climb, so isClimb alone does not mean that
    // the hero has a hold; curT and climbState tell that.
    EXPECT_TRUE(hero().isClimb);
    // An upward search that finds its object by capsule sets climbUp, so false here shows that the
    // ray settled the matter first.
    EXPECT_FALSE(hero().climbUp);
    EXPECT_FALSE(hero().climbLong);
    EXPECT_EQ(curName(), c.takesHold ? c.blockName : "(none)");
    // A wall counts as a top although its name has no "Top" in it.
    EXPECT_EQ(hero().isTop, c.takesHold);
    EXPECT_EQ(rb_->isKinematic, c.takesHold);
  }
}

TEST_F(ClimbTest, TheObjectNameSaysWhatKindOfHoldItIs) {
  struct Case {
    const char* name;
    ClimbState state;
    bool top, overhang, kinematic;
  };
  // "Top" and "Oh" are read independently, so climbObjectTopOh sets both flags. Here climbWall
  // hangs at 3.2 to 3.5, where the capsule finds it and not the chest-high ray, and a wall found
  // that way gives no hold.
  const Case cases[] = {
      {"climbObject", ClimbState::Climb, false, false, true},
      {"climbObjectOh", ClimbState::Climb, false, true, true},
      {"climbObjectTop", ClimbState::Climb, true, false, true},
      {"climbObjectTopOh", ClimbState::Climb, true, true, true},
      {"climbArea", ClimbState::Area, false, false, true},
      {"climbWall", ClimbState::None, false, false, false},
      {"Rock", ClimbState::None, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadWith({climbObject(c.name, {0, 3.5f, 0.4f}, 0.3f, 20)});
    search(1);
    EXPECT_EQ(hero().climbState, c.state);
    EXPECT_EQ(hero().isTop, c.top);
    EXPECT_EQ(hero().isOverhang, c.overhang);
    EXPECT_EQ(rb_->isKinematic, c.kinematic);
    // Every capsule hit turns the hero to the object and draws a variant.
    EXPECT_NEAR(hero().transform().eulerAngles().y, 20, 1e-3);
    EXPECT_GE(anim().GetInteger("RandomM"), 0);
    EXPECT_LE(anim().GetInteger("RandomM"), 2);
  }
}

TEST_F(ClimbTest, AnObjectTurnedSixtyDegreesFromTheHeroIsRefused) {
  struct Case {
    float yaw;
    bool accepted;
  };
  // The limit itself is refused and applies to either side: 59.9 degrees is taken, 60 is not, and
  // the sign of the turn makes no difference.
  for (const Case c : {Case{59.9f, true}, Case{60, false}, Case{-59.9f, true}, Case{-60, false}}) {
    SCOPED_TRACE(c.yaw);
    loadWith({climbObject("climbObject", {0, 3.5f, 0.4f}, 0.3f, c.yaw)});
    search(1);
    EXPECT_EQ(hero().climbState, c.accepted ? ClimbState::Climb : ClimbState::None);
    EXPECT_EQ(curName(), c.accepted ? "climbObject" : "(none)");
  }
}

TEST_F(ClimbTest, ASecondHitOnTheSameObjectKeepsTheHangPointAndAnOfferedTopStopsTheUpwardSearch) {
  loadWith({climbObject("climbObject", {0, 3.5f, 0.4f})});
  search(1);
  const glm::vec3 first = hero().nextPoint;
  // The hero is moved half a unit sideways so that a hang point worked out afresh from the new
  // position could differ from the first one.
  hero().transform().setPosition({0.5f, 0.02f, 0});
  search(1);
  EXPECT_EQ(hero().nextPoint, first);

  // Forgetting the object rules out the repeated-hit case, which leaves isTop as the only thing
  // that can stop this search.
  hero().curT = nullptr;
  hero().isTop = true;
  hero().climbState = ClimbState::None;
  search(1);
  EXPECT_EQ(curName(), "(none)");
  EXPECT_EQ(hero().climbState, ClimbState::None);
}

TEST_F(ClimbTest, DistanceMatchingIsFastFarOffSlowNearAndStillWithinTwoDecimals) {
  HeroCtrl& hc = bareHero();
  frames(1);
  const float b = hc.climbSpeed * static_cast<float>(kDt);
  struct Case {
    const char* name;
    float dist;
    float moved;  // along +z; `positive` is forward, `negative` back
  };
  // The wanted distance is 0.2. A reading of 0.204 rounds to 0.20 and causes no move, an error of
  // 0.05 moves at 0.75 of the base step, and an error of 0.15 at four times that step. Too large a
  // distance moves along the first direction, too small a one along the second.
  const Case cases[] = {
      {"agrees to two decimals", 0.204f, 0},
      {"far above", 0.35f, 4 * b},
      {"a little above", 0.25f, 0.75f * b},
      {"far below", 0.05f, -4 * b},
      {"a little below", 0.15f, -0.75f * b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hc.transform().setPosition({0, 0, 0});
    hc.MatchP(c.dist, 0.2f, math::kForward, math::kBack);
    EXPECT_NEAR(hc.transform().position().z, c.moved, 1e-6);
  }
}

// Hanging on an edge object of unit width, set up by hand.
class EdgeTest : public ClimbTest {
 protected:
  void SetUp() override {
    ClimbTest::SetUp();
    HeroCtrl& hc = bareHero();
    // The frame runs before the edge state is set, so the normal update never acts on this
    // half-built hold.
    frames(1);
    edge_ = e_.createObject("climbObject");
    // With a hang height of 2.12 and a gap of 0.2, hangAt puts the feet at y 0.88 and z 0.8. The
    // object keeps its unit scale, so its ends are at x -0.5 and 0.5.
    edge_->transform().setPosition({0, 3, 1});
    hc.curT = &edge_->transform();
    hc.climbState = ClimbState::Edge;
  }
  // Hangs at local x on the edge, at the wanted gap and height.
  void hangAt(float x) { hero().transform().setPosition({x, 3 - 2.12f, 1 - 0.2f}); }
  GameObject* edge_ = nullptr;
};

TEST_F(EdgeTest, ShimmyingRightIsQuickInTheFirstHalfOfTheCycleAndLeftInTheSecond) {
  const float dt = static_cast<float>(kDt);
  struct Case {
    const char* name;
    float h, time, moved;
  };
  // Only the fraction of the time counts, since whole numbers are finished cycles: 2.25 is a
  // quarter into the third cycle and so in the first half. The quick half moves 0.9 units a second
  // and the slow half 0.3.
  const Case cases[] = {
      {"right, first half", 1, 2.25f, dt * 0.9f},
      {"right, second half", 1, 2.75f, dt * 0.3f},
      {"left, first half", -1, 0.25f, -dt * 0.3f},
      {"left, second half", -1, 0.75f, -dt * 0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at the wanted gap and height leaves the distance matching nothing to correct, and x
    // is back at zero for each case.
    hangAt(0);
    hero().h = c.h;
    hero().st.normalizedTime = c.time;
    hero().EdgeClimb();
    EXPECT_NEAR(hero().transform().position().x, c.moved, 1e-6);
    EXPECT_EQ(hero().climbState, ClimbState::Edge);
  }
}

TEST_F(EdgeTest, TheHangLimitsWarnFirstAndLetGoAtHalfTheObjectsWidth) {
  struct Case {
    float x;
    bool hangL, hangR;
    ClimbState state;
  };
  // Half of the unit width is 0.5. The warning comes on between 0.43 and 0.44, the hold is lost at
  // exactly 0.5, and the warning is still set when that happens.
  const Case cases[] = {
      {0.43f, false, false, ClimbState::Edge}, {0.44f, false, true, ClimbState::Edge},
      {0.499f, false, true, ClimbState::Edge}, {0.5f, false, true, ClimbState::None},
      {-0.44f, true, false, ClimbState::Edge}, {-0.5f, true, false, ClimbState::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // Cleared for each case, or a warning left on by the case before would hide one that is
    // missing or wrongly set.
    anim().SetBool("HangL", false);
    anim().SetBool("HangR", false);
    hero().climbState = ClimbState::Edge;
    hangAt(c.x);
    hero().EdgeClimb();
    EXPECT_EQ(param("HangL"), c.hangL);
    EXPECT_EQ(param("HangR"), c.hangR);
    EXPECT_EQ(hero().climbState, c.state);
  }
}

TEST_F(EdgeTest, AGentleCornerIsTakenFasterThanASharpOne) {
  const float dt = static_cast<float>(kDt);
  struct Case {
    float cornerYaw;
    float rate;
  };
  // The rate changes at about 15 degrees. A corner of 14.9 closes at 10.5 a second and one of 15.1
  // or 40 at 2.8, so one frame covers roughly that rate times dt of the angle.
  for (const Case c : {Case{14.9f, 15 * 0.7f}, Case{15.1f, 4 * 0.7f}, Case{40, 4 * 0.7f}}) {
    SCOPED_TRACE(c.cornerYaw);
    // The case before has already turned the hero part of the way, so each one starts again from
    // no rotation.
    hero().transform().setRotation(math::identity());
    edge_->transform().setRotation(math::euler(0, c.cornerYaw, 0));
    hero().climbState = ClimbState::Corner;
    hero().CornerLerp(hero().climbSpeed);
    const float left = math::angle(hero().transform().right(), edge_->transform().right());
    // A normalized lerp turns about that fraction of the angle in one frame.
    EXPECT_NEAR(1 - left / c.cornerYaw, c.rate * dt, 0.1f * c.rate * dt);
    EXPECT_EQ(hero().climbState, ClimbState::Corner);
  }
  // Once the hero lines up with the new object it hangs from its edge again.
  anim().SetBool("CornerR", true);
  // Copying the rotation leaves no angle to close, which stands in for the many frames a real turn
  // would take.
  hero().transform().setRotation(edge_->transform().rotation());
  hero().CornerLerp(hero().climbSpeed);
  EXPECT_EQ(hero().climbState, ClimbState::Edge);
  EXPECT_FALSE(param("CornerR"));
}

TEST_F(EdgeTest, ThePullUpRisesThenStepsForwardThenHandsTheBodyBackToPhysics) {
  const float dt = static_cast<float>(kDt);
  struct Case {
    float time;
    glm::vec3 moved;
    bool kinematicAfter;
    ClimbState state;
  };
  // Time within the pull-up picks the phase: at 0.2 the hero rises at 5.6 units a second, at 0.5
  // it moves forward at 1.75, at 0.8 the body stops being kinematic, and past 1 the climb ends.
  const Case cases[] = {
      {0.2f, {0, dt * 0.7f * 8, 0}, true, ClimbState::Top},
      {0.5f, {0, 0, dt * 0.7f * 2.5f}, true, ClimbState::Top},
      {0.8f, {0, 0, 0}, false, ClimbState::Top},
      {1.1f, {0, 0, 0}, true, ClimbState::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // Each case starts kinematic, so the last row shows that the ending phase does not release the
    // body itself; that is done in the phase before it.
    rb_->setKinematic(true);
    hero().climbState = ClimbState::Top;
    hero().transform().setPosition({0, 0, 0});
    hero().st.tags = {"Top"};
    hero().st.normalizedTime = c.time;
    hero().PullUp();
    const glm::vec3 p = hero().transform().position();
    EXPECT_NEAR(p.y, c.moved.y, 1e-6);
    EXPECT_NEAR(p.z, c.moved.z, 1e-6);
    EXPECT_EQ(rb_->isKinematic, c.kinematicAfter);
    EXPECT_EQ(hero().climbState, c.state);
  }
  // Outside a state tagged "Top" nothing happens.
  hero().st.tags = {};
  // The same time made the hero rise in the first case, so the missing tag is the only reason for
  // it to stay put now.
  hero().st.normalizedTime = 0.2f;
  hero().transform().setPosition({0, 0, 0});
  hero().PullUp();
  EXPECT_EQ(hero().transform().position(), glm::vec3(0));
}

TEST_F(ClimbTest, AWallIsClimbedUntilItsTopBandAndLetGoWhereItEndsBelow) {
  struct Case {
    const char* name;
    glm::vec3 feet;
    float v;
    ClimbState state;
  };
  const float top = 6;
  // The wall fills y 0 to 6 with its face at z 0.4. Feet at 3.6 are still below the top band and
  // feet at 3.7 are in it. At z -0.5 the wall is 0.9 away, too far to count as being in front of
  // the feet.
  const Case cases[] = {
      {"below the top band, climbing", {0, top - 2.4f, 0.2f}, 1, ClimbState::Wall},
      {"in the top band", {0, top - 2.3f, 0.2f}, 1, ClimbState::Edge},
      {"climbing down the wall", {0, 2, 0.21f}, -1, ClimbState::Wall},
      {"no wall in front of the feet", {0, 2, -0.5f}, -1, ClimbState::None},
      {"climbing down onto the ground", {0, 0.02f, 0.21f}, -1, ClimbState::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadWith({climbObject("climbWall", {0, top, 0.4f}, top)});
    hero().transform().setPosition(c.feet);
    // The climb is set up by hand, kinematic body included, so that one frame shows the wall
    // handler's decision without an approach before it.
    hero().baseState = BaseState::Climb;
    hero().climbState = ClimbState::Wall;
    hero().curT = &object("climbWall");
    rb_->setKinematic(true);
    touch_.setAxis("Vertical", c.v);
    frames(1);
    EXPECT_EQ(hero().climbState, c.state);
    if (c.state == ClimbState::Wall) {
      EXPECT_TRUE(param("WallClimb"));
      EXPECT_GT(c.v * (pos().y - c.feet.y), 0) << "moves the way the stick points";
    }
  }
}

TEST_F(ClimbTest, TheClimbKeyWithTheStickUpHangsTheHeroFromTheLedge) {
  loadWith({climbObject("climbObjectTop", {0, 3.5f, 0.4f})});
  // Tracing has to be on before the grab. ClimbShort is set and cleared again on the way, so its
  // final value cannot show that it was ever asked for; the captured lines can.
  Log::get().setTrace(true);
  grabWith(1);
  ASSERT_EQ(hero().climbState, ClimbState::Edge);
  run(1);  // the hang settles on the edge
  EXPECT_EQ(hero().climbState, ClimbState::Edge);
  EXPECT_EQ(hero().baseState, BaseState::Climb);
  EXPECT_EQ(anim().controller.get()->name, "ClimbTestClimb");
  EXPECT_TRUE(rb_->isKinematic);
  // Feet at the hang height below the edge, at the gap from its face.
  EXPECT_NEAR(pos().y, 3.5f - 2.12f, 0.02f);
  EXPECT_NEAR(pos().z, 0.4f - 0.2f, 0.02f);
  // The short approach was asked for and cleared on arrival.
  EXPECT_TRUE(Log::get().contains("trace: anim Hero ClimbShort True"));
  EXPECT_FALSE(param("ClimbShort"));
  EXPECT_TRUE(Log::get().contains("trace: hero Hero climbState Edge"));
  EXPECT_EQ(errors(), 0);
}

TEST_F(ClimbTest, JumpingOffWhilePushingAsksForOneJumpInTheAir) {
  loadWith({climbObject("climbObject", {0, 3.5f, 0.4f})});
  grabWith(1);
  ASSERT_EQ(hero().climbState, ClimbState::Edge);
  touch_.setAxis("Vertical", -1);
  touch_.pressButton("Jump");
  // Letting go takes three frames: this one only drops climbState and notes the jump in
  // jumpOffNext, the next one leaves the climbing state, and the third turns the note into the
  // Jump parameter and clears it.
  frames(1);
  EXPECT_EQ(hero().climbState, ClimbState::None);
  EXPECT_TRUE(hero().jumpOffNext);
  frames(1);  // the exit
  EXPECT_EQ(hero().baseState, BaseState::Base);
  EXPECT_FALSE(rb_->isKinematic);
  EXPECT_FALSE(hero().curT);
  frames(1);  // airborne in the base state
  EXPECT_TRUE(param("Jump"));
  EXPECT_FALSE(hero().jumpOffNext);
}

TEST_F(ClimbTest, TheJumpButtonLetsGoFromEverySubState) {
  struct Case {
    const char* name;
    ClimbState state;
    float v;
  };
  // Cases with the stick at rest and with it pushed are mixed, because jumpOffNext must be set
  // only when there is vertical input.
  const Case cases[] = {
      {"approaching", ClimbState::Climb, 0},   {"approaching an area", ClimbState::Area, 0.5f},
      {"on a wall", ClimbState::Wall, 0},      {"on an edge", ClimbState::Edge, 0.5f},
      {"round a corner", ClimbState::Corner, 0}, {"pulling up", ClimbState::Top, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadWith({climbObject("climbObject", {0, 3.5f, 0.4f})});
    // This is the settled hang pose for the edge at 3.5: 3.5 - 2.12 = 1.38 in height and 0.4 - 0.2
    // = 0.2 in depth.
    hero().transform().setPosition({0, 1.38f, 0.2f});
    hero().baseState = BaseState::Climb;
    hero().climbState = c.state;
    hero().curT = &object("climbObject");
    touch_.setAxis("Vertical", c.v);
    touch_.pressButton("Jump");
    frames(1);
    EXPECT_EQ(hero().climbState, ClimbState::None);
    EXPECT_EQ(hero().jumpOffNext, c.v != 0);
    EXPECT_EQ(hero().baseState, BaseState::Climb) << "the exit waits for the next frame";
    frames(1);
    EXPECT_EQ(hero().baseState, BaseState::Base);
    EXPECT_FALSE(hero().curT);
  }
}

TEST_F(ClimbTest, TheExitRunsOnlyWhileNoExitHasJustHappened) {
  loadWith({climbObject("climbObject", {0, 3.5f, 0.4f})});
  hero().baseState = BaseState::Climb;
  hero().climbState = ClimbState::None;
  hero().curT = &object("climbObject");
  hero().reset = true;
  // Two frames are run because the exit normally takes one, so a short delay cannot pass for being
  // held back.
  frames(2);
  EXPECT_EQ(hero().baseState, BaseState::Climb) << "reset holds the exit back";
  hero().reset = false;
  frames(1);
  EXPECT_EQ(hero().baseState, BaseState::Base);
  // The exit sets reset itself, which keeps another exit from following straight after it.
  EXPECT_TRUE(hero().reset);
  EXPECT_EQ(anim().controller.get()->name, "ClimbTestBase");
  EXPECT_EQ(errors(), 0);
}

TEST_F(ClimbTest, ClimbingSwitchedOffEndsTheBaseHandlersFrame) {
  loadWith({}, true, {{"canClimb", false}});
  // Jump is pressed along with the climb key, so Jump staying false shows that the handler stopped
  // before acting on it and did not merely skip the climb.
  touch_.pressButton("Jump");
  press(Key::E);
  EXPECT_FALSE(param("Jump"));
  EXPECT_EQ(hero().baseState, BaseState::Base);
}

TEST_F(ClimbTest, LosingTheHoldEndsTheClimbCleanly) {
  struct Case {
    const char* name;
    std::function<void()> lose;
  };
  // Each function looks the object up when it is called, since every case loads a new scene and an
  // earlier pointer would be stale.
  const Case cases[] = {
      {"object removed", [this] { Destroy(e_.findPath("climbObject")); }},
      {"object deactivated", [this] { e_.findPath("climbObject")->SetActive(false); }},
      {"collider switched off", [this] { e_.findPath("climbObject")->GetComponent<Collider>()->setEnabled(false); }},
      {"reference lost mid-move", [this] { hero().curT = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadWith({climbObject("climbObject", {0, 3.5f, 0.4f})});
    touch_.setAxis("Vertical", 1);
    press(Key::E);
    touch_.setAxis("Vertical", 0);
    ASSERT_EQ(hero().baseState, BaseState::Climb);
    frames(2);  // on the way to the hang point
    c.lose();
    frames(3);
    EXPECT_EQ(hero().baseState, BaseState::Base);
    EXPECT_EQ(hero().climbState, ClimbState::None);
    EXPECT_FALSE(rb_->isKinematic);
    EXPECT_EQ(anim().controller.get()->name, "ClimbTestBase");
    // One report of the lost hold is allowed, but not one every frame.
    EXPECT_LE(errors(), 1);
    // Captured lines would otherwise carry over and count against the next case.
    Log::get().clearCaptured();
  }
}

TEST_F(ClimbTest, AHeroWithoutAClimbingControllerStaysOnItsFeet) {
  loadWith({climbObject("climbObject", {0, 3.5f, 0.4f})}, false);
  touch_.setAxis("Vertical", 1);
  // The key is pressed twice while only one error is expected below, so the missing controller
  // must be reported once and not at every attempt.
  for (int i = 0; i < 2; ++i) {
    press(Key::E);
    frames(1);
  }
  EXPECT_EQ(hero().baseState, BaseState::Base);
  EXPECT_EQ(hero().climbState, ClimbState::None);
  EXPECT_FALSE(rb_->isKinematic);
  EXPECT_EQ(errors(), 1);
}

}  // namespace
}  // namespace ht
