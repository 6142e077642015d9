// Swimming and flying: water volumes, floating, the two free-movement
// handlers, taking off from the ground state and the body pitch.
#include <cmath>
#include <fstream>
#include <string>

#include <glm/gtx/string_cast.hpp>

#include "hero/hero_fixture.h"
#include "hero/hero_steps.h"
#include "platform/anim/controller_asset.h"
#include "platform/math/math.h"

namespace ht {
namespace {

using nlohmann::json;

constexpr float kFrame = 1.0f / 60;  // the fixture's frame time
// At 1/60 s this is 1/30. A velocity of (1, 0, 0) drawn towards (0, 2, 0) becomes (0.967, 0.067,
// 0) after one step.
constexpr float kEase = 2 * kFrame;  // the floating step's share of the way per frame

// Whether two vectors agree to a small tolerance, with both shown when not.
::testing::AssertionResult near(glm::vec3 got, glm::vec3 want, float tol = 1e-3f) {
  // The tolerance bounds the length of the difference, not the separate components. A NaN in
  // either vector makes the comparison false, so it is reported as a failure.
  if (glm::length(got - want) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << glm::to_string(got) << ", want " << glm::to_string(want);
}

// Camera forward for a pitch (positive looks down) and a yaw, in degrees.
glm::vec3 view(float pitch, float yaw = 0) { return math::euler(pitch, yaw, 0) * glm::vec3(0, 0, 1); }

// A switched-off hero with its own base, swimming and flying controllers, a
// camera and a "root" bone; the handlers are driven one call at a time.
class SwimFlyTest : public test::HeroTest {
 protected:
  // The base controller goes on the animator while the other two are just named in animCtrl, so
  // installed() can tell whether a handler switched. The camera and the bone have to be in place
  // before a handler reads the view or tilts the body.
  void SetUp() override {
    HeroTest::SetUp();
    bareHero();
    base_ = asset("TestBase", "Idle");
    swim_ = asset("TestSwim", "Tread");
    fly_ = asset("TestFly", "Hover");
    hero().animCtrl.baseC = base_;
    hero().animCtrl.swim = swim_;
    hero().animCtrl.fly = fly_;
    anim().setController(base_);
    camera_ = e_.createObject("Camera");
    hero().cam = camera_;
    bone_ = &e_.createObject("root", &hero().transform())->transform();
    hero().rootB = bone_;
    frames(1);  // a frame time of 1/60 for the handlers
  }

  // Adds the WaterLevel parameter because swimming writes the depth to it and the tests read it
  // back. The three assets are loaded separately, which lets installed() tell them apart by
  // pointer.
  AnimControllerRef asset(const std::string& name, const std::string& state) {
    json doc = controller(json::array({HeroTest::state(state)}), 1);
    doc["parameters"].push_back({{"name", "WaterLevel"}, {"type", "float"}});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loader opens it. A stream creates no folders: "anim" must already exist under
    // dir_.
    std::ofstream(dir_ / "anim" / (name + ".json")) << doc.dump(1);
    return AnimControllerRef(loadControllerAsset(dir_.string(), name));
  }
  // The box is centred on the given point, so the water surface lies at at.y + size.y / 2.
  GameObject& volume(const std::string& name, glm::vec3 at, glm::vec3 size) {
    GameObject* o = e_.createObject(name);
    o->transform().setPosition(at);
    auto* box = o->AddComponent<BoxCollider>();
    box->setSize(size);
    box->setTrigger(true);
    return *o;
  }
  void look(float pitch, float yaw = 0) { camera_->transform().setRotation(math::euler(pitch, yaw, 0)); }
  // Puts the surface at 5 and the hero d below it: a depth of 2.5 gives y = 2.5. The handlers take
  // the depth from these two values, as the WaterLevel check in the swimming test confirms.
  void setDepth(float d) {
    hero().distY = 5;
    hero().transform().setPosition({0, 5 - d, 0});
  }
  void input(float h, float v, float mX = 0) {
    hero().h = h;
    hero().v = v;
    hero().mX = mX;
  }
  float yaw() { return hero().transform().eulerAngles().y; }
  // Compares the asset pointers, so another controller with the same content does not count as
  // installed.
  bool installed(const AnimControllerRef& c) { return anim().controller.get() == c.get(); }
  // The bone's turn about its own y axis, in degrees (0 for its rest pose).
  float tilt() { return math::angle(math::identity(), bone_->localRotation()); }

  AnimControllerRef base_, swim_, fly_;
  GameObject* camera_ = nullptr;
  Transform* bone_ = nullptr;
};

// The callback is called directly, and the rows separate two results. Entering water takes the
// surface, switches gravity off and pushes the hero down; the change of state and controller needs
// the swimming controller as well, so without one the hero is pushed down but stays in Base.
TEST_F(SwimFlyTest, EnteringAVolumeStartsSwimmingOnlyWhenItIsWaterAndTheHeroMaySwim) {
  struct Case {
    const char* name;
    BaseState from;
    const char* volume;
    bool canSwim;
    bool swimAsset;
    bool acts;  // surface taken, gravity off, pushed down
    BaseState to;
  };
  // Being limp or having canSwim off blocks the whole reaction, as does a volume with another
  // name.
  const Case cases[] = {
      {"FromTheGround", BaseState::Base, "WaterTrigger", true, true, true, BaseState::Swim},
      {"WhileFlying", BaseState::Fly, "WaterTrigger", true, true, true, BaseState::Swim},
      {"WhileClimbing", BaseState::Climb, "WaterTrigger", true, true, true, BaseState::Swim},
      {"WhileLimp", BaseState::PhysX, "WaterTrigger", true, true, false, BaseState::PhysX},
      {"WhenSwimmingIsOff", BaseState::Base, "WaterTrigger", false, true, false, BaseState::Base},
      {"AnyOtherVolume", BaseState::Base, "Pond", true, true, false, BaseState::Base},
      {"WithoutASwimmingController", BaseState::Base, "WaterTrigger", true, false, true, BaseState::Base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The centre is at 1 and half the height is 2, which gives the surface of 3 expected in distY.
    GameObject& water = volume(c.volume, {0, 1, 0}, {4, 4, 4});  // top at 3
    hero().baseState = c.from;
    hero().canSwim = c.canSwim;
    // The rows share one hero, so whatever the callback may change is set again before the call.
    hero().animCtrl.swim = c.swimAsset ? swim_ : AnimControllerRef();
    hero().distY = 0;
    anim().setController(base_);
    rb_->setUseGravity(true);
    rb_->setVelocity({1, 2, 3});

    hero().OnTriggerEnter(*water.GetComponent<BoxCollider>());

    EXPECT_EQ(hero().baseState, c.to);
    EXPECT_FLOAT_EQ(hero().distY, c.acts ? 3.0f : 0.0f);
    EXPECT_EQ(rb_->useGravity, !c.acts);
    // The push replaces the velocity: nothing of (1, 2, 3) is left in (0, -5, 0).
    EXPECT_TRUE(near(rb_->velocity(), c.acts ? glm::vec3(0, -5, 0) : glm::vec3(1, 2, 3)));
    EXPECT_TRUE(installed(c.to == BaseState::Swim ? swim_ : base_));
    // The frame lets the removal go through before the next row puts a volume in the same place.
    Destroy(&water);
    frames(1);
  }
  EXPECT_EQ(errors(), 0);
}

// Leaving clears the surface and restores gravity even without a base controller, but then the
// state, the drag and the installed controller stay as they were. For a limp hero nothing changes.
TEST_F(SwimFlyTest, LeavingWaterRestoresGravityAndWithTheBaseControllerTheGroundState) {
  struct Case {
    const char* name;
    BaseState from;
    bool baseAsset;
    bool acts;
    BaseState to;
    float drag;
  };
  const Case cases[] = {
      {"Swimming", BaseState::Swim, true, true, BaseState::Base, 0.3f},
      {"Flying", BaseState::Fly, true, true, BaseState::Base, 0.3f},
      {"WithoutABaseController", BaseState::Swim, false, true, BaseState::Swim, 1.4f},
      {"Limp", BaseState::PhysX, true, false, BaseState::PhysX, 1.4f},
  };
  GameObject& water = volume("WaterTrigger", {0, 1, 0}, {4, 4, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hero().baseState = c.from;
    hero().baseDrag = 0.3f;
    hero().distY = 3;
    hero().animCtrl.baseC = c.baseAsset ? base_ : AnimControllerRef();
    anim().setController(swim_);
    rb_->setUseGravity(false);
    // Differs from baseDrag, so the 1.4 left in the last two rows shows that the drag was not
    // touched.
    rb_->setDrag(1.4f);

    hero().OnTriggerExit(*water.GetComponent<BoxCollider>());

    EXPECT_EQ(hero().baseState, c.to);
    EXPECT_FLOAT_EQ(hero().distY, c.acts ? 0.0f : 3.0f);
    EXPECT_EQ(rb_->useGravity, c.acts);
    EXPECT_FLOAT_EQ(rb_->drag, c.drag);
    EXPECT_TRUE(installed(c.to == BaseState::Base ? base_ : swim_));
  }
}

// The float line is at a depth of 1.6 and belongs to the upper side: at exactly 1.6 the hero is
// already drawn down. The last row has a lift with a forward part, which shows that the argument
// itself is the target below the line.
TEST_F(SwimFlyTest, FloatingEasesTowardsTheLiftBelowTheFloatLineAndAgainstItAtOrAbove) {
  struct Case {
    const char* name;
    float depth;
    glm::vec3 lift;
    glm::vec3 target;
  };
  const Case cases[] = {
      {"BelowTheLine", 2.0f, {0, 2, 0}, {0, 2, 0}},
      {"OnTheLine", 1.6f, {0, 2, 0}, {0, -2, 0}},
      {"AboveTheLine", 0.5f, {0, 2, 0}, {0, -2, 0}},
      {"TheGivenLift", 3.0f, {0, 3, 1}, {0, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const glm::vec3 before{1, 0, -1};
    rb_->setVelocity(before);
    hero().Floating(c.depth, c.lift);
    // The first row gives (1, 0, -1) + (-1, 2, 1) / 30, which is about (0.967, 0.067, -0.967).
    EXPECT_TRUE(near(rb_->velocity(), before + (c.target - before) * kEase));
  }
}

// With input in deep water the velocity is set outright to 2.5 along the view. Near the bottom it
// is also 2.5 but level, even with the camera looking 45 degrees down. Without input the hero just
// floats and turns by mX.
TEST_F(SwimFlyTest, SwimmingFollowsTheViewWhenDeepAndTheHeadingNearTheBottom) {
  struct Case {
    const char* name;
    float depth;
    bool grounded;
    float h, v, mX;
    float camPitch, camYaw;
    glm::vec3 velocity;  // after the frame, with (1, 0, 0) before it
    float turn;          // degrees about the hero's up axis
  };
  const glm::vec3 before{1, 0, 0};
  // What a single floating step makes of the starting velocity: (0.967, 0.067, 0) here and (0.967,
  // -0.067, 0) for the one below.
  const glm::vec3 floatedUp = before + (glm::vec3(0, 2, 0) - before) * kEase;
  const glm::vec3 floatedDown = before + (glm::vec3(0, -2, 0) - before) * kEase;
  const float s = 2.5f;
  // In the row that cancels out, the camera's forward at yaw -90 is -X and the hero's own right is
  // +X, so the sum is practically zero. The hero must then stop; normalizing such a sum would give
  // NaN or a full-speed push in a random direction. The row above the float line takes two easing
  // steps in one frame, first towards (0, -2, 0) and then towards (0, -2, 1), ending near (0.934,
  // -0.131, 0.033).
  const Case cases[] = {
      {"DeepLookingAhead", 2.5f, false, 0, 1, 0, 0, 0, {0, 0, s}, 0},
      {"DeepLookingDownDives", 2.5f, false, 0, 1, 0, 45, 0, view(45) * s, 0},
      {"DeepSidewaysAndBack", 2.5f, false, 1, -1, 0, 0, 0, glm::normalize(glm::vec3(1, 0, -1)) * s, 0},
      {"DeepInputThatCancelsOut", 2.5f, false, 1, 1, 0, 0, -90, {0, 0, 0}, 0},
      {"OnTheBottomKeepsLevel", 1.0f, true, 0, 1, 0, 45, 0, {0, 0, s}, 0},
      {"AfloatAboveTheLineSinksAsItSwims", 1.0f, false, 0, 1, 0, 45, 0,
       floatedDown + (glm::vec3(0, -2, 1) - floatedDown) * kEase, 0},
      {"OnlyTurningDeep", 2.5f, false, 0, 0, 1, 0, 0, floatedUp, 0.02f * 2 * 55},
      {"OnlyTurningAboveTheLine", 1.0f, false, 0, 0, -0.5f, 0, 0, floatedDown, -0.5f * 0.02f * 2 * 55},
  };
  anim().setController(swim_);
  hero().diveRotSpeed = 2;
  hero().waterDrag = 0.9f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The turn is measured from a heading of zero, and the handler turns the hero, so the heading
    // must be reset for each row.
    hero().transform().setRotation(math::identity());
    setDepth(c.depth);
    hero().grounded = c.grounded;
    input(c.h, c.v, c.mX);
    look(c.camPitch, c.camYaw);
    rb_->setVelocity(before);
    // Starting from zero shows that the handler itself writes waterDrag.
    rb_->setDrag(0);

    hero()._Swim();

    EXPECT_TRUE(near(rb_->velocity(), c.velocity));
    // The turn is mX * 0.02 * diveRotSpeed * 55 degrees: 2.2 for a full mX and -1.1 for -0.5.
    EXPECT_NEAR(math::deltaAngle(0, yaw()), c.turn, 1e-3);
    EXPECT_NEAR(anim().GetFloat("WaterLevel"), c.depth, 1e-4);
    EXPECT_FLOAT_EQ(rb_->drag, 0.9f);
  }
  EXPECT_EQ(errors(), 0);
}

// In the air, input sets the velocity to 7.5 along the view. On the ground, input adds the frame
// time to groundTime instead, and once that is long enough the hero is thrown upwards and the
// count starts again at zero.
TEST_F(SwimFlyTest, FlyingFollowsTheViewAndLaunchesAHeroHeldOnTheGround) {
  struct Case {
    const char* name;
    bool grounded;
    float groundTime;
    float h, v, mX;
    float camPitch, camYaw;
    bool flyKey;
    glm::vec3 velocity;  // after the frame, with (1, 1, 0) before it
    float groundTimeAfter;
    float turn;
  };
  const glm::vec3 before{1, 1, 0};
  const float s = 7.5f;
  // Of the ground rows, 0.2 s grows to 0.217 s and is too short, while 0.59 s grows to 0.607 s and
  // launches at 22 * 0.607, about 13.3. At 1.5 s the factor is capped at 1, so the speed stays at
  // 22. Without input groundTime keeps its value, here 0.9.
  const Case cases[] = {
      {"OnlyTurningKeepsTheVelocity", false, 0, 0, 0, 1, 0, 0, false, before, 0, 0.02f * 2 * 55},
      {"AlongTheView", false, 0, 0, 1, 0, 30, 0, false, view(30) * s, 0, 0},
      {"InputThatCancelsOut", false, 0, 1, 1, 0, 0, -90, false, {0, 0, 0}, 0, 0},
      {"OnTheGroundWithoutInput", true, 0.9f, 0, 0, 0, 0, 0, false, before, 0.9f, 0},
      {"OnTheGroundBriefly", true, 0.2f, 0, 1, 0, 0, 0, false, before, 0.2f + kFrame, 0},
      {"OnTheGroundLongEnough", true, 0.59f, 0, 1, 0, 0, 0, false, {0, 22 * (0.59f + kFrame), 0}, 0, 0},
      {"LaunchAtMostTwentyTwo", true, 1.5f, 0, 1, 0, 0, 0, false, {0, 22, 0}, 0, 0},
      {"FlyKeyStillFliesThisFrame", false, 0, 0, 1, 0, 0, 0, true, {0, 0, s}, 0, 0},
  };
  anim().setController(fly_);
  hero().diveRotSpeed = 2;
  hero().flyRotSpeed = 7;  // the turn uses diveRotSpeed
  hero().flyDrag = 0.8f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hero().baseState = BaseState::Fly;
    hero().transform().setRotation(math::identity());
    hero().grounded = c.grounded;
    hero().groundTime = c.groundTime;
    // The key ends flight in the same call that still moves the hero: the row expects the full 7.5
    // forward together with the ground state, gravity and the base drag.
    hero().doFly = c.flyKey;
    input(c.h, c.v, c.mX);
    look(c.camPitch, c.camYaw);
    rb_->setVelocity(before);
    rb_->setUseGravity(false);

    hero()._Fly();

    EXPECT_TRUE(near(rb_->velocity(), c.velocity));
    EXPECT_NEAR(hero().groundTime, c.groundTimeAfter, 1e-5);
    EXPECT_NEAR(math::deltaAngle(0, yaw()), c.turn, 1e-3);
    EXPECT_EQ(hero().baseState, c.flyKey ? BaseState::Base : BaseState::Fly);
    EXPECT_EQ(rb_->useGravity, c.flyKey);
    EXPECT_FLOAT_EQ(rb_->drag, c.flyKey ? hero().baseDrag : 0.8f);
  }
}

// Gravity returns before it is known whether the ground state can be entered, so the hero ends up
// still in Fly, with flyDrag and the flying controller, but with gravity on.
TEST_F(SwimFlyTest, FlyKeyWithoutABaseControllerRestoresOnlyGravity) {
  anim().setController(fly_);
  hero().animCtrl.baseC = AnimControllerRef();
  hero().baseState = BaseState::Fly;
  hero().doFly = true;
  rb_->setUseGravity(false);
  hero()._Fly();
  EXPECT_EQ(hero().baseState, BaseState::Fly);
  EXPECT_TRUE(rb_->useGravity);
  EXPECT_FLOAT_EQ(rb_->drag, hero().flyDrag);
  EXPECT_TRUE(installed(fly_));
}

// The sound plays in all three cases, even when flying is not allowed. A missing flying controller
// does not stop the launch; it just leaves the hero in Base with gravity off.
TEST_F(SwimFlyTest, TakingOffPlaysTheSoundAndFliesOnlyWhenAllowedAndTheControllerIsThere) {
  struct Case {
    const char* name;
    bool canFly;
    bool flyAsset;
    Step result;
    BaseState to;
    bool launched;  // gravity off, "Jump", up at 5
  };
  const Case cases[] = {
      {"Flies", true, true, Step::Continue, BaseState::Fly, true},
      {"NotAllowed", false, true, Step::EndFrame, BaseState::Base, false},
      {"WithoutAFlyingController", true, false, Step::Continue, BaseState::Base, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sounds pile up over the rows, and the check below expects exactly one from this call.
    Audio::get().played.clear();
    hero().baseState = BaseState::Base;
    hero().canFly = c.canFly;
    hero().animCtrl.fly = c.flyAsset ? fly_ : AnimControllerRef();
    anim().setController(base_);
    anim().SetBool("Jump", false);
    rb_->setUseGravity(true);
    rb_->setVelocity({1, 0, 0});

    EXPECT_EQ(HeroCtrlSteps::flyEntry(hero()), c.result);

    EXPECT_EQ(sounds(), std::vector<std::string>{"punch"});
    EXPECT_EQ(hero().baseState, c.to);
    EXPECT_EQ(rb_->useGravity, !c.launched);
    // The launch replaces the sideways speed of 1 instead of adding to it.
    EXPECT_TRUE(near(rb_->velocity(), c.launched ? glm::vec3(0, 5, 0) : glm::vec3(1, 0, 0)));
    EXPECT_TRUE(installed(c.to == BaseState::Fly ? fly_ : base_));
    // "Jump" is set on the controller playing then; a flying one replaces it.
    if (c.to == BaseState::Base) {
      EXPECT_EQ(param("Jump"), c.launched);
    }
  }
}

// curAngle eases towards the look angle by rate * frame time, so a rate of 60 gets there in one
// frame. The bone follows curAngle only above 5 degrees, which is why curAngle and the tilt are
// expected separately.
TEST_F(SwimFlyTest, BodyPitchFollowsTheDownwardLookInTheAirAndInDeepWater) {
  struct Case {
    const char* name;
    BaseState state;
    bool allowed;  // canSwim and canFly
    bool grounded;
    float camPitch;
    float start;
    float diveRate, flyRate;
    float angle;  // curAngle after the frame
    float tilt;   // the bone's turn
  };
  // At a rate of 1 a look of 45 gives 45 / 60 = 0.75 degrees, too little to tilt the bone. Flying
  // at rate 3 from 30 gives 30 + 15 * 3 / 60 = 30.75. On the ground the target is 0, and a look of
  // 70 gives 140 rather than 70. Where pitching does not apply, curAngle keeps its start value of
  // 10.
  const Case cases[] = {
      {"SwimmingLookingDown", BaseState::Swim, true, false, 45, 0, 60, 1, 45, 45},
      {"FlyingLookingDown", BaseState::Fly, true, false, 30, 0, 1, 60, 30, 30},
      {"SwimmingEasesAtTheDiveRate", BaseState::Swim, true, false, 45, 0, 1, 60, 45 * kFrame, 0},
      {"FlyingEasesAtTheFlyRate", BaseState::Fly, true, false, 45, 30, 60, 3, 30 + 15 * 3 * kFrame, 30 + 15 * 3 * kFrame},
      {"OnTheGroundItLevelsOut", BaseState::Fly, true, true, 45, 20, 1, 60, 0, 0},
      {"LookingUpNeverTilts", BaseState::Fly, true, false, -30, 0, 1, 60, -30, 0},
      {"FiveDegreesOrLessIsNotApplied", BaseState::Swim, true, false, 4.9f, 0, 60, 1, 4.9f, 0},
      {"BeyondHundredFiftyIsFixed", BaseState::Swim, true, false, 70, 0, 60, 1, 140, 140},
      {"SwimmingPitchOff", BaseState::Swim, false, false, 45, 10, 60, 60, 10, 0},
      {"FlyingPitchOff", BaseState::Fly, false, false, 45, 10, 60, 60, 10, 0},
      {"OtherStates", BaseState::Base, true, false, 45, 10, 60, 60, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bone_->setLocalRotation(math::identity());
    hero().baseState = c.state;
    hero().canSwim = hero().canFly = c.allowed;
    hero().grounded = c.grounded;
    hero().curAngle = c.start;
    // The two rates differ in the easing rows, so using the wrong one would give another angle.
    hero().diveRotSpeed = c.diveRate;
    hero().flyRotSpeed = c.flyRate;
    look(c.camPitch);

    hero().LateUpdate();

    EXPECT_NEAR(hero().curAngle, c.angle, 1e-3);
    EXPECT_NEAR(tilt(), c.tilt, 0.05);
    if (c.tilt > 0) {
      EXPECT_NEAR(math::deltaAngle(0, math::eulerAngles(bone_->localRotation()).y), c.tilt, 0.05) << "about its y axis";
    }
    // Fresh pose for the next case.
    hero().baseState = BaseState::Base;
    // In the ground state this call takes the tilt off again, so the next row does not start with
    // one still in place.
    hero().LateUpdate();
  }
}

// The hero has to tell its own last tilt from a pose set from outside: the first must be replaced,
// the second kept underneath.
TEST_F(SwimFlyTest, TheTiltSitsOnThePoseOfTheFrameAndGoesWithTheState) {
  hero().baseState = BaseState::Swim;
  hero().diveRotSpeed = 60;
  look(40);
  const glm::quat pose = math::euler(10, 0, 0);
  bone_->setLocalRotation(pose);

  // Nothing poses the bone between frames: the tilt is not added up.
  for (int i = 0; i < 3; ++i) hero().LateUpdate();
  // Adding up would give 120 degrees after three calls. The tilt multiplies on the right of the
  // pose, so it turns about the bone's own y axis.
  EXPECT_NEAR(math::angle(bone_->localRotation(), pose * math::euler(0, 40, 0)), 0, 0.05);

  // The animator gives a new pose: the tilt goes on that one.
  const glm::quat next = math::euler(0, 0, 20);
  bone_->setLocalRotation(next);
  hero().LateUpdate();
  EXPECT_NEAR(math::angle(bone_->localRotation(), next * math::euler(0, 40, 0)), 0, 0.05);

  // Back on the ground state, the pose is the bone's own again.
  hero().baseState = BaseState::Base;
  hero().LateUpdate();
  // What comes back is the latest pose given from outside, not the one from before the first tilt.
  EXPECT_NEAR(math::angle(bone_->localRotation(), next), 0, 0.05);
}

// With a drawn body named, the lean goes on it, forward about the hips, and
// the physics bone is left alone.
TEST_F(SwimFlyTest, ANamedDrawnBodyLeansForwardAboutItsHipsAndStandsBackUp) {
  Transform& body = e_.createObject("Body", &hero().transform())->transform();
  hero().pitchBody = &body;
  hero().baseState = BaseState::Fly;
  hero().flyRotSpeed = 60;
  look(40);
  for (int i = 0; i < 3; ++i) hero().LateUpdate();
  EXPECT_NEAR(hero().curAngle, 40, 1e-3);
  EXPECT_NEAR(math::angle(body.localRotation(), math::euler(40, 0, 0)), 0, 0.05) << "not added up frame by frame";
  // The head is 0.8 above the hips, so leaning by 40 degrees brings it 0.8 * sin 40, about 0.51,
  // forward.
  const glm::vec3 head = body.localRotation() * glm::vec3(0, 1.8f, 0) + body.localPosition();
  EXPECT_GT(head.z, 0.4f) << "the head goes forward";
  // Turning about the hips at height 1 also needs a shift of the body, about (0, 0.23, -0.64) at
  // 40 degrees. That is why the end of the test checks the position as well as the rotation.
  const glm::vec3 hips = body.localRotation() * glm::vec3(0, 1, 0) + body.localPosition();
  EXPECT_NEAR(glm::length(hips - glm::vec3(0, 1, 0)), 0, 1e-4) << "the hips stay";
  EXPECT_NEAR(math::angle(bone_->localRotation(), math::identity()), 0, 1e-3);

  hero().baseState = BaseState::Base;
  hero().LateUpdate();
  EXPECT_NEAR(math::angle(body.localRotation(), math::identity()), 0, 1e-3);
  EXPECT_NEAR(glm::length(body.localPosition()), 0, 1e-4);
}

// The angle still reaches 45, so a missing bone costs the tilt but not the rest of the pitch step,
// and five calls leave a single error.
TEST_F(SwimFlyTest, AMissingBoneIsReportedOnceAndTheHeroStillSwims) {
  hero().rootB = Ref<Transform>();
  hero().baseState = BaseState::Swim;
  hero().diveRotSpeed = 60;
  look(45);
  for (int i = 0; i < 5; ++i) e_.guard(&hero(), "LateUpdate", [this] { hero().LateUpdate(); });
  EXPECT_EQ(errors(), 1);
  EXPECT_NEAR(hero().curAngle, 45, 1e-3);
}

// The same handlers on a live hero: physics delivers the volumes, input the keys.
class LiveSwimFlyTest : public test::HeroTest {
 protected:
  // The controller files are written before load() because the hero's setup refers to them by
  // name. The water spans x from 7 to 13 and y from -1 to 4, so it reaches below the floor, and a
  // hero at x = 0 is outside it.
  void loadWithWater(json hero = json::object(), json root = json::object()) {
    for (const char* n : {"TestBase", "TestSwim", "TestFly"}) {
      json doc = controller(json::array({state("Idle")}));
      doc["parameters"].push_back({{"name", "WaterLevel"}, {"type", "float"}});
      std::ofstream(dir_ / "anim" / (std::string(n) + ".json")) << doc.dump(1);
    }
    Setup s;
    s.hero = {{"animCtrl", {{"baseC", "TestBase"}, {"swim", "TestSwim"}, {"fly", "TestFly"}}}, {"baseDrag", 0.1}};
    // A key given by the caller replaces the whole default value under that key: passing animCtrl
    // would drop all three controllers, not merge with them.
    for (auto& [k, v] : hero.items()) s.hero[k] = v;
    s.root = std::move(root);
    // Top at 4, floor under it at 0.
    s.objects.push_back({{"name", "WaterTrigger"},
                         {"position", {10, 1.5, 0}},
                         {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {6, 5, 6}}}}}});
    load(s);
  }
  float feet() { return hero().transform().position().y; }
};

TEST_F(LiveSwimFlyTest, AHeroPutInWaterFloatsAtTheFloatLineAndWalksAgainOutside) {
  loadWithWater();
  rb_->setPosition({10, 3.5f, 0});
  frames(2);
  EXPECT_EQ(hero().baseState, BaseState::Swim);
  EXPECT_FLOAT_EQ(hero().distY, 4);
  // Gives the first sinking and bobbing time to die down, so the second measured below shows the
  // steady state.
  run(6);
  // Starting beyond any possible height lets the first frame set both ends of the range.
  float low = 1e9f, high = -1e9f;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    low = std::min(low, feet());
    high = std::max(high, feet());
  }
  EXPECT_NEAR((low + high) / 2, 4 - 1.6f, 0.15f) << "it floats with its feet at the float line";
  EXPECT_LT(high - low, 0.4f) << "and bobs only a little";

  // Moving the body out lets physics report the exit, which must bring back the state, gravity and
  // the baseDrag of 0.1 from the setup.
  rb_->setPosition({0, 0.02f, 0});
  frames(2);
  EXPECT_EQ(hero().baseState, BaseState::Base);
  EXPECT_TRUE(rb_->useGravity);
  EXPECT_FLOAT_EQ(rb_->drag, 0.1f);
  EXPECT_EQ(errors(), 0);
}

// The hero does not move out here; the volume disappears around it, and that has to count as
// leaving.
TEST_F(LiveSwimFlyTest, WaterRemovedUnderASwimmerDropsItBackToTheGround) {
  loadWithWater();
  rb_->setPosition({10, 3.0f, 0});
  run(1);
  ASSERT_EQ(hero().baseState, BaseState::Swim);
  Destroy(e_.findPath("WaterTrigger"));
  frames(2);
  EXPECT_EQ(hero().baseState, BaseState::Base);
  EXPECT_TRUE(rb_->useGravity);
  run(2);
  EXPECT_NEAR(feet(), 0, 0.1f) << "it fell to the floor under the water";
  EXPECT_EQ(errors(), 0);
}

TEST_F(LiveSwimFlyTest, ALimpHeroIgnoresTheWaterItFallsInto) {
  // A limp hero follows its root bone's body.
  loadWithWater({{"startRagdoll", true}},
                {{"layer", 10},
                 {"components", {{{"type", "Rigidbody"}}, {{"type", "SphereCollider"}, {"radius", 0.2}}}}});
  rb_->setPosition({10, 3.0f, 0});
  frames(3);
  EXPECT_EQ(hero().baseState, BaseState::PhysX);
  // The surface was not taken: a distY of 4 would mean that the entry had been handled while limp.
  EXPECT_FLOAT_EQ(hero().distY, 0);
  EXPECT_EQ(errors(), 0);
}

// Its entry came while it was limp: standing up inside, it swims.
TEST_F(LiveSwimFlyTest, ALimpHeroThatStandsUpInWaterSwims) {
  loadWithWater({{"startRagdoll", true}},
                {{"layer", 10},
                 {"components", {{{"type", "Rigidbody"}}, {{"type", "SphereCollider"}, {"radius", 0.2}}}}});
  rb_->setPosition({10, 0.5f, 0});
  frames(3);
  ASSERT_EQ(hero().baseState, BaseState::PhysX);
  hero().endRagdoll = true;
  // The stand-up request is answered in the next limp frame. The hero is inside the water all
  // along, so no new crossing of its edge can start the swimming.
  frames(2);
  EXPECT_EQ(hero().baseState, BaseState::Swim);
  EXPECT_FLOAT_EQ(hero().distY, 4);
  EXPECT_EQ(errors(), 0);
}

TEST_F(LiveSwimFlyTest, AFlyerThatLeavesTheWaterFallsInTheGroundState) {
  loadWithWater();
  rb_->setPosition({10, 3.0f, 0});
  frames(2);
  // Set by hand, so just the state says Fly; leaving the volume must still end in Base with
  // gravity on.
  hero().baseState = BaseState::Fly;  // took off while in the water
  rb_->setPosition({0, 3.0f, 0});
  frames(2);
  EXPECT_EQ(hero().baseState, BaseState::Base);
  EXPECT_TRUE(rb_->useGravity);
  run(2);
  EXPECT_NEAR(feet(), 0, 0.1f);
  EXPECT_EQ(errors(), 0);
}

TEST_F(LiveSwimFlyTest, TheFlyKeyTogglesFlightAndLandsAgain) {
  loadWithWater();
  // An unturned camera looks along +Z, which makes the expected flight velocity (0, 0, 7.5).
  e_.findPath("Camera")->transform().setRotation(math::identity());
  press(Key::Z);
  EXPECT_EQ(hero().baseState, BaseState::Fly);
  EXPECT_FALSE(rb_->useGravity);
  // Lets the launch carry the hero off the ground first, since input while grounded goes to
  // groundTime and not into flight.
  run(0.5);
  EXPECT_GT(feet(), 0.5f) << "launched upwards";

  touch_.setAxis("Vertical", 1);
  run(1);
  EXPECT_TRUE(near(rb_->velocity(), {0, 0, 7.5f}, 0.05f)) << "flying along the level view";
  touch_.setAxis("Vertical", 0);

  press(Key::Z);
  EXPECT_EQ(hero().baseState, BaseState::Base);
  EXPECT_TRUE(rb_->useGravity);
  run(3);
  EXPECT_NEAR(feet(), 0, 0.1f) << "landed";
  EXPECT_EQ(errors(), 0);
}

TEST_F(LiveSwimFlyTest, TheFlyKeyDownOnEveryPossibleFrameStaysSound) {
  loadWithWater();
  int flights = 0;
  for (int i = 0; i < 60; ++i) {
    press(Key::Z);  // down in one frame, up in the next: as often as a key can go down
    // The bool adds 1 when the press ended in flight. Starting from the ground, presses 1, 3, 5
    // and so on do, which makes 30 of 60.
    flights += hero().baseState == BaseState::Fly;
    frames(1);
  }
  EXPECT_EQ(flights, 30) << "each press switches between the ground state and flight";
  EXPECT_TRUE(std::isfinite(feet()));
  EXPECT_EQ(errors(), 0);
}

// Without permission the take-off step ends the frame, so the ground handler does not get to brake
// the hero and the side speed of 3 survives. With permission the launch sets the velocity to
// straight up, which leaves 0.
TEST_F(LiveSwimFlyTest, FlyKeyWhenFlyingIsOffEndsTheGroundHandlerForTheFrame) {
  struct Case {
    const char* name;
    bool canFly;
    float sideSpeed;  // what is left of (3, 0, 0) after the frame
  };
  for (const Case& c : {Case{"NotAllowed", false, 3}, Case{"Allowed", true, 0}}) {
    SCOPED_TRACE(c.name);
    loadWithWater({{"canFly", c.canFly}});
    rb_->setVelocity({3, 0, 0});
    press(Key::Z);
    EXPECT_NEAR(rb_->velocity().x, c.sideSpeed, 1e-4);
  }
}


// The shipped swimming and flying controllers.
class ShippedSwimFlyControllers : public test::HeroTest {
 protected:
  // The animator sits on an object of its own, without a hero, so nothing but the test writes its
  // parameters.
  Animator& play(const std::string& name) {
    auto* a = e_.createObject(name)->AddComponent<Animator>();
    a->setController(AnimControllerRef(loadControllerAsset(HT_CONTENT_DIR, name)));
    return *a;
  }
};

// The hero keeps writing the same parameters whichever controller is installed, so each one in
// HeroBase must exist in the other two with the same type.
TEST_F(ShippedSwimFlyControllers, KnowEveryParameterTheHeroWritesAndTheWaterLevel) {
  const auto base = loadControllerAsset(HT_CONTENT_DIR, "HeroBase");
  for (const char* name : {"HeroSwim", "HeroFly"}) {
    SCOPED_TRACE(name);
    const auto c = loadControllerAsset(HT_CONTENT_DIR, name);
    for (const ParamDef& p : base->params) {
      const int i = c->param(p.name);
      // A missing parameter gives a negative index; stopping here keeps it from being cast to a
      // huge unsigned one on the next line.
      ASSERT_GE(i, 0) << p.name;
      EXPECT_EQ(c->params[static_cast<std::size_t>(i)].type, p.type) << p.name;
    }
    const int w = c->param("WaterLevel");
    ASSERT_GE(w, 0);
    EXPECT_EQ(c->params[static_cast<std::size_t>(w)].type, ParamType::Float);
  }
}

TEST_F(ShippedSwimFlyControllers, StatesFollowTheDepthTheGroundAndTheInput) {
  struct Case {
    const char* controller;
    float waterLevel;
    bool grounded;
    float axisY;
    const char* state;
  };
  // The swimming rows differ in one input at a time where it matters: with AxisY at 1, a depth of
  // 1.6 strokes and 2.6 dives, and touching the ground at 1.0 wades. Backward input strokes like
  // forward input.
  const Case cases[] = {
      {"HeroSwim", 1.6f, false, 0, "Swim.Tread"},  {"HeroSwim", 1.6f, false, 1, "Swim.Stroke"},
      {"HeroSwim", 2.6f, false, 1, "Swim.Dive"},   {"HeroSwim", 1.0f, true, 1, "Swim.Wade"},
      {"HeroSwim", 1.0f, false, -1, "Swim.Stroke"}, {"HeroFly", 0, false, 0, "Fly.Hover"},
      {"HeroFly", 0, false, 1, "Fly.Forward"},     {"HeroFly", 0, true, 1, "Fly.Ground"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.controller) + " to " + c.state);
    // A new animator per row starts from the controller's default state, so no row depends on the
    // one before.
    Animator& a = play(c.controller);
    a.SetFloat("WaterLevel", c.waterLevel);
    a.SetBool("Grounded", c.grounded);
    a.SetFloat("AxisY", c.axisY);
    // One second leaves time for the transitions to finish before the state is read.
    run(1);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName(c.state)) << a.GetCurrentAnimatorStateInfo(0).fullName;
    Destroy(&a.gameObject());
  }
  EXPECT_EQ(errors(), 0);
}

}  // namespace
}  // namespace ht
