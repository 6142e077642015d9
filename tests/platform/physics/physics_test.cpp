// Rigid bodies on Bullet: falling, resting and sleeping, our drag and explosion rules,
// frozen rotation, kinematic and teleported bodies, bad values, scene fields.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/physics/physics_fixture.h"
#include "platform/app/settings.h"
#include "platform/core/content.h"
#include "platform/math/math.h"
#include "platform/physics/physics_impl.h"
#include "test_support.h"

namespace ht::physics_test {
namespace {

// The floor's top is at y = 0 and the ball's radius is 0.5, so the centre must settle at 0.5. The
// 2.5 m drop takes about 0.7 s, so ten steps of 0.02 s catch the ball still in the air at nearly
// -2 m/s.
TEST_F(PhysicsTest, AFallingBodyComesToRestOnAStaticBox) {
  box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  Rigidbody* b = ball("Ball", {0, 3, 0});
  steps(10);
  EXPECT_LT(b->velocity().y, -1) << "falls";
  steps(140);
  EXPECT_NEAR(b->transform().position().y, 0.5f, 0.02f);
  EXPECT_NEAR(b->position().y, 0.5f, 0.02f);
  EXPECT_LT(glm::length(b->velocity()), 0.05f);
  // Another 3 s of rest, longer than the two seconds a body must stay slow before it may sleep.
  steps(150);
  EXPECT_TRUE(b->sleeping()) << "a body at rest goes to sleep";
}

// The balls float without gravity, so the velocity given is the one compared with the thresholds.
// 125 steps are 2.5 s, a little more than the two seconds needed.
TEST_F(PhysicsTest, ABodyUnderBothSleepThresholdsForTwoSecondsFallsAsleep) {
  EXPECT_EQ(Physics::sleepThreshold(), 0.8f) << "Bullet's defaults";
  EXPECT_EQ(Physics::angularSleepThreshold(), 1.0f);
  struct Case {
    const char* what;
    float linear, angular;
    // Both orders matter: a new body has to take up the current thresholds, and a change has to
    // reach bodies that already exist.
    bool setFirst;  // thresholds set before the body is made, or after
    glm::vec3 v, w;
    bool asleep;
  } cases[] = {
      {"a slow drift sleeps", 0.8f, 1.0f, true, {0.5f, 0, 0}, {0, 0, 0}, true},
      {"faster than the linear threshold stays awake", 0.8f, 1.0f, true, {0.9f, 0, 0}, {0, 0, 0}, false},
      {"a slow spin sleeps", 0.8f, 1.0f, true, {0, 0, 0}, {0, 0.8f, 0}, true},
      {"faster than the angular threshold stays awake", 0.8f, 1.0f, true, {0, 0, 0}, {0, 1.2f, 0}, false},
      {"a lower threshold keeps the drift awake", 0.1f, 1.0f, true, {0.5f, 0, 0}, {0, 0, 0}, false},
      {"lowered for a body already there", 0.1f, 1.0f, false, {0.5f, 0, 0}, {0, 0, 0}, false},
      {"raised for a body already there", 0.8f, 2.0f, false, {0, 0, 0}, {0, 1.2f, 0}, true},
  };
  for (const Case& c : cases) {
    if (c.setFirst) Physics::setSleepThresholds(c.linear, c.angular);
    Rigidbody* b = ball("Ball", {0, 0, 0}, false);
    if (!c.setFirst) Physics::setSleepThresholds(c.linear, c.angular);
    b->setVelocity(c.v);
    b->setAngularVelocity(c.w);
    steps(125);
    EXPECT_EQ(b->sleeping(), c.asleep) << c.what;
    // The ball is removed and a step run before the next case, because the next ball is made at
    // the same spot and would otherwise touch this one.
    e.destroy(&b->gameObject());
    steps(1);
    // The thresholds are shared by all bodies and outlive the case. Cases with setFirst false make
    // their ball under whatever is set here, so they need the defaults back.
    Physics::setSleepThresholds(0.8f, 1.0f);
  }
  // Two refused calls, one negative and one NaN, so two errors. The second also passes a valid
  // 0.5, and the linear threshold staying at 0.8 shows that one bad value rejects the pair.
  Physics::setSleepThresholds(-1, 1);
  Physics::setSleepThresholds(0.5f, std::nanf(""));
  EXPECT_EQ(errors(), 2);
  EXPECT_EQ(lastError(),
            "error: Physics.setSleepThresholds: thresholds must be numbers of at least 0, got 0.5 and NaN; ignored");
  EXPECT_EQ(Physics::sleepThreshold(), 0.8f) << "a bad value changes nothing";
}

// applyPhysicsSettings returns an empty string on success and the error text otherwise. Both
// values are checked before either is applied: a good 0.25 next to a bad -1 leaves the linear
// threshold at 0.8. Zero is accepted.
TEST_F(PhysicsTest, TheSettingsFileSetsTheSleepThresholds) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> values;
    float linear, angular;  // afterwards
    std::string error;
  } cases[] = {
      {"nothing set keeps the defaults", {}, 0.8f, 1.0f, ""},
      {"the linear one", {{"physics.sleepThreshold", "0.25"}}, 0.25f, 1.0f, ""},
      {"both", {{"physics.sleepThreshold", "0"}, {"physics.angularSleepThreshold", "3"}}, 0, 3, ""},
      {"not a number",
       {{"physics.sleepThreshold", "fast"}},
       0.8f,
       1.0f,
       "setting physics.sleepThreshold must be a number of at least 0, not \"fast\""},
      {"a bad one stops the good one too",
       {{"physics.sleepThreshold", "0.25"}, {"physics.angularSleepThreshold", "-1"}},
       0.8f,
       1.0f,
       "setting physics.angularSleepThreshold must be a number of at least 0, not \"-1\""},
  };
  for (const Case& c : cases) {
    Settings s;
    for (const auto& [k, v] : c.values) s.set(k, v);
    EXPECT_EQ(applyPhysicsSettings(s), c.error) << c.what;
    EXPECT_EQ(Physics::sleepThreshold(), c.linear) << c.what;
    EXPECT_EQ(Physics::angularSleepThreshold(), c.angular) << c.what;
    // Without this reset the "not a number" case would find the 0 and 3 left by the case before it
    // and fail its check for the defaults.
    Physics::setSleepThresholds(0.8f, 1.0f);
  }
}

// Drag multiplies the velocity by 1 - drag * 0.02 in every step, never by less than zero. Drag 10
// gives 10, 8, 6.4, 5.12 over three steps; drag 50 stops the ball in one; drag 100 would give a
// factor of -1 and reverse it, so the clamp to 0 matters.
TEST_F(PhysicsTest, DragScalesTheVelocityEachStep) {
  struct Case {
    float drag;
    int steps;
    float expected;  // 10 * max(0, 1 - drag * 0.02) ^ steps
  } cases[] = {{0, 5, 10},
               {1, 1, 9.8f},
               {1, 10, static_cast<float>(10 * std::pow(0.98f, 10))},
               {10, 3, 10 * 0.8f * 0.8f * 0.8f},
               {50, 1, 0},
               {100, 2, 0}};
  for (const Case& c : cases) {
    // No gravity, and the check looks at x alone, so drag is what changes the number.
    Rigidbody* b = ball("Ball", {0, 0, 0}, false);
    b->setDrag(c.drag);
    b->setVelocity({10, 0, 0});
    steps(c.steps);
    EXPECT_NEAR(b->velocity().x, c.expected, 1e-4f) << "drag " << c.drag << " after " << c.steps << " steps";
    e.destroy(&b->gameObject());
    steps(1);
  }
}

// The strength is power * (1 - distance / radius), with the distance taken to the ball's surface
// and not its centre. A ball at x = 3 has its surface at 2.5, so it gets 10 * (1 - 2.5 / 5) = 5.
TEST_F(PhysicsTest, ExplosionImpulseFallsOffWithTheDistanceToTheNearestSurface) {
  // power 10, radius 5, centre at the origin, impulse mode; balls have radius 0.5.
  struct Case {
    const char* what;
    glm::vec3 pos;
    // Lowers the point the push comes from without changing the strength. With 4, the direction to
    // the ball at x = 3 is (3, 4, 0) / 5, and times the unchanged strength 5 that gives (3, 4, 0).
    float upwards;
    float mass;
    ForceMode mode;
    glm::vec3 expected;
  } cases[] = {
      {"half way: 2.5 to the surface", {3, 0, 0}, 0, 1, ForceMode::Impulse, {5, 0, 0}},
      {"lifted by the upwards modifier", {3, 0, 0}, 4, 1, ForceMode::Impulse, {3, 4, 0}},
      {"centre inside the ball: full power", {0.3f, 0, 0}, 0, 1, ForceMode::Impulse, {10, 0, 0}},
      {"surface on the radius: nothing", {5.5f, 0, 0}, 0, 1, ForceMode::Impulse, {0, 0, 0}},
      {"beyond the radius: nothing", {6, 0, 0}, 0, 1, ForceMode::Impulse, {0, 0, 0}},
      {"a heavier body moves less", {3, 0, 0}, 0, 2, ForceMode::Impulse, {2.5f, 0, 0}},
      {"a velocity change ignores mass", {3, 0, 0}, 0, 2, ForceMode::VelocityChange, {5, 0, 0}},
  };
  for (const Case& c : cases) {
    Rigidbody* b = ball("Ball", c.pos, false);
    b->setMass(c.mass);
    b->AddExplosionForce(10, {0, 0, 0}, 5, c.upwards, c.mode);
    // Read with no step in between: both modes used here change the velocity at once.
    const glm::vec3 v = b->velocity();
    EXPECT_NEAR(v.x, c.expected.x, 1e-4f) << c.what;
    EXPECT_NEAR(v.y, c.expected.y, 1e-4f) << c.what;
    EXPECT_NEAR(v.z, c.expected.z, 1e-4f) << c.what;
    e.destroy(&b->gameObject());
    steps(1);
  }
}

TEST_F(PhysicsTest, ExplosionMeasuresFromTheBoxSurfaceAndPushesFromTheCentreOfMass) {
  Rigidbody* b = cube("Crate", {0, 0, 4}, false);
  // The size changes after the body exists and no step follows, so the explosion must already
  // measure the new shape. The old unit cube's face would be 3.5 away and give 3 instead of 4.
  b->GetComponent<BoxCollider>()->setSize({2, 2, 2});
  b->AddExplosionForce(10, {0, 0, 0}, 5, 0, ForceMode::Impulse);
  // 3 to the face: 10 * (1 - 3 / 5) along +z.
  EXPECT_NEAR(b->velocity().z, 4, 1e-4f);
  EXPECT_NEAR(b->velocity().x, 0, 1e-5f);
}

// For a push of 4 on mass 2 over 0.02 s: Force gives 4 / 2 * 0.02 = 0.04, Acceleration leaves out
// the mass for 0.08, Impulse leaves out the time for 2, and VelocityChange leaves out both for 4.
TEST_F(PhysicsTest, ForceModesChangeTheVelocityAsTheirNamesSay) {
  struct Case {
    ForceMode mode;
    float expected;  // mass 2, a push of 4 along x, one step
  } cases[] = {{ForceMode::Force, 4 / 2.0f * kStep},
               {ForceMode::Acceleration, 4 * kStep},
               {ForceMode::Impulse, 2},
               {ForceMode::VelocityChange, 4}};
  for (const Case& c : cases) {
    Rigidbody* b = ball("Ball", {0, 0, 0}, false);
    b->setMass(2);
    b->AddForce({4, 0, 0}, c.mode);
    steps(1);
    EXPECT_NEAR(b->velocity().x, c.expected, 1e-5f) << static_cast<int>(c.mode);
    // A second step without a new push must add nothing, which shows that the force collected for
    // the first step was cleared.
    steps(1);
    EXPECT_NEAR(b->velocity().x, c.expected, 1e-5f) << "a force lasts one step";
    e.destroy(&b->gameObject());
    steps(1);
  }
}

TEST_F(PhysicsTest, FrozenAxesKeepTheirAngularVelocityAtZero) {
  struct Case {
    bool x, y, z;
  } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
  for (const Case& c : cases) {
    // A cube has the same inertia about every axis, so its spin does not wander from one axis to
    // another and the free axes can be compared with the values they were given.
    Rigidbody* b = cube("Spinner", {0, 0, 0}, false);
    // Angular drag would slow the free axes too, and they are expected to keep 1, 2 and 3.
    b->angularDrag = 0;
    b->freezeRotation(c.x, c.y, c.z);
    b->setAngularVelocity({1, 2, 3});
    steps(10);
    const glm::vec3 w = b->angularVelocity();
    EXPECT_NEAR(w.x, c.x ? 0 : 1, 1e-3f);
    EXPECT_NEAR(w.y, c.y ? 0 : 2, 1e-3f);
    EXPECT_NEAR(w.z, c.z ? 0 : 3, 1e-3f);
    e.destroy(&b->gameObject());
    steps(1);
  }
}

TEST_F(PhysicsTest, FrozenRotationHoldsATiltedBoxAgainstItsLanding) {
  // A box landing on one edge topples flat unless its roll is frozen.
  for (bool frozen : {false, true}) {
    box("Floor", {0, -0.5f, 0}, {10, 1, 10});
    // Tilted by 30 degrees, the unit cube's lowest edge is 0.5 * (cos 30 + sin 30), about 0.68,
    // below its centre, so it starts roughly half a metre above the floor and lands on that edge.
    Rigidbody* b = cube("Crate", {0, 1.2f, 0});
    b->transform().setRotation(math::euler(0, 0, 30));
    b->freezeRotation(frozen, false, frozen);
    steps(150);
    const float roll = math::eulerAngles(b->transform().rotation()).z;
    // The box may come to rest on any of its sides, so the roll is compared with the nearest
    // multiple of 90. A roll of 88 is 2 off flat; 359 rounds to 360 and is 1 off.
    const float offFlat = std::abs(math::deltaAngle(roll, std::round(roll / 90) * 90));
    if (frozen)
      EXPECT_NEAR(math::deltaAngle(roll, 30), 0, 0.5f);
    else
      EXPECT_LT(offFlat, 2);
    e.destroy(&b->gameObject());
    // The floor goes as well, since each pass makes its own and two would overlap.
    e.destroy(e.find("Floor"));
    steps(1);
  }
}

// The pusher moves 0.05 a step, which is 2.5 m/s. The gap between the two unit cubes is 0.5, so it
// closes after ten steps; at the end the pusher is at 2 and the crate's centre must be about 3 or
// beyond.
TEST_F(PhysicsTest, AKinematicBodyFollowsItsTransformAndPushesADynamicOne) {
  Rigidbody* pusher = cube("Pusher", {0, 0, 0}, false);
  pusher->setKinematic(true);
  Rigidbody* crate = cube("Crate", {1.5f, 0, 0}, false);
  for (int i = 1; i <= 40; ++i) {
    pusher->transform().setPosition({0.05f * i, 0, 0});
    steps(1);
    ASSERT_NEAR(pusher->position().x, 0.05f * i, 1e-5f) << "the body is where its transform is";
  }
  EXPECT_GT(crate->transform().position().x, 2.9f) << "pushed ahead of the pusher";
  EXPECT_GT(crate->velocity().x, 1);
  EXPECT_NEAR(pusher->transform().position().x, 2, 1e-5f) << "nothing pushes back on a kinematic body";
}

TEST_F(PhysicsTest, MovingTheTransformTeleportsADynamicBodyThatKeepsItsVelocity) {
  Rigidbody* b = ball("Ball", {0, 0, 0}, false);
  b->setVelocity({1, 0, 0});
  steps(5);
  // A write to the transform is taken up by the next step, which then moves the body on from
  // there: 10 plus one step at 1 m/s is 10.02.
  b->transform().setPosition({10, 5, 0});
  steps(1);
  EXPECT_NEAR(b->transform().position().x, 10 + kStep, 1e-4f);
  EXPECT_NEAR(b->transform().position().y, 5, 1e-4f);
  EXPECT_NEAR(b->velocity().x, 1, 1e-5f);

  // Unlike a transform write, this needs no step: the transform, the body and the ray queries must
  // agree on the new place straight away.
  b->setPosition({-3, 0, 0});
  EXPECT_EQ(b->transform().position(), glm::vec3(-3, 0, 0)) << "the transform moves with the body";
  EXPECT_NEAR(b->position().x, -3, 1e-5f);
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast({-3, 5, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject(), &b->gameObject()) << "queries see it there at once";
}

// The collider is added to a child after the parent has its body, and still becomes part of that
// body. The arm is a unit box at x = 2, so its face towards the blast at x = 10 is at 2.5, and the
// push is 10 * (1 - 7.5 / 20) = 6.25 towards -x.
TEST_F(PhysicsTest, AChildColliderMovesWithItsBodyAndShiftsItsCentreOfMass) {
  GameObject* root = object("Body", {0, 0, 0});
  auto* body = root->AddComponent<Rigidbody>();
  body->setUseGravity(false);
  GameObject* arm = object("Arm", {2, 0, 0}, 0, &root->transform());
  arm->AddComponent<BoxCollider>();
  body->AddExplosionForce(10, {10, 0, 0}, 20, 0, ForceMode::Impulse);
  // The centre of mass is the arm's centre; the arm's face is 7.5 away.
  EXPECT_NEAR(body->velocity().x, -10 * (1 - 7.5f / 20), 1e-4f);
  // Replaces the speed left by the explosion, so the arm should rise 0.2 in ten steps and stay at
  // x = 2.
  body->setVelocity({0, 1, 0});
  steps(10);
  EXPECT_NEAR(arm->transform().position().y, 10 * kStep, 1e-4f) << "the child goes where the body goes";
  EXPECT_NEAR(arm->transform().position().x, 2, 1e-4f);
}

TEST_F(PhysicsTest, SwitchingKinematicAndGravityAtRunTime) {
  Rigidbody* b = ball("Ball", {0, 10, 0});
  b->isKinematic = true;  // a plain field write counts too
  steps(20);
  EXPECT_NEAR(b->transform().position().y, 10, 1e-5f);
  // The field is written directly and no step follows, so setVelocity itself has to notice that
  // the body is dynamic again before it stores the velocity.
  b->isKinematic = false;
  b->setVelocity({0, 2, 0});
  EXPECT_NEAR(b->velocity().y, 2, 1e-5f) << "the switch is seen before the velocity";
  b->useGravity = false;
  steps(10);
  EXPECT_NEAR(b->velocity().y, 2, 1e-5f);
  // Ten steps at 2 m/s with gravity off lift it by 0.4, to 10.4. With gravity back on, ten more
  // steps take off 1.962 and leave about 0.04 m/s.
  EXPECT_NEAR(b->transform().position().y, 10 + 2 * 10 * kStep, 1e-3f);
  b->setUseGravity(true);
  steps(10);
  EXPECT_NEAR(b->velocity().y, 2 - 9.81f * 10 * kStep, 1e-3f);
}

TEST_F(PhysicsTest, ScaleEnlargesTheShape) {
  BoxCollider* c = box("Big", {0, 0, 0});
  // No step runs after scaling, so both the ray and the bounds must see the new size at once. Four
  // wide means a face at x = 2, which is 8 from the ray's start at 10.
  c->transform().setLocalScale({4, 1, 1});
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast({10, 0, 0}, {-1, 0, 0}, hit));
  EXPECT_NEAR(hit.distance, 8, 1e-4f);
  const Bounds b = c->bounds();
  EXPECT_NEAR(b.extents.x, 2, 1e-5f);
  EXPECT_NEAR(b.extents.y, 0.5f, 1e-5f);
}

// One centred collider is the body's own Bullet shape; an offset or a second
// collider makes a compound. Through every change the casts name the right
// collider and the body rests on its real size.
TEST_F(PhysicsTest, ABodyKeepsItsShapeRightAsItsCollidersChangeAtRunTime) {
  box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  // Gravity is off so the crate hangs at y = 3 for the first casts, with its top at 3.5.
  Rigidbody* b = cube("Crate", {0, 3, 0}, false);
  auto* crate = b->GetComponent<BoxCollider>();
  auto direct = [&] { return b->internal->direct != nullptr; };
  // Returns the first collider below a point 10 above `at`, with the height of the hit, or null
  // and 0 on a miss. Naming the collider, not the body, is what shows a compound's parts are told
  // apart.
  auto hitFromAbove = [&](glm::vec3 at) -> std::pair<Collider*, float> {
    RaycastHit hit;
    if (!Physics::Raycast(at + glm::vec3(0, 10, 0), {0, -1, 0}, hit, 100, kAllLayers, QueryTriggers::Ignore))
      return {nullptr, 0};
    return {hit.collider, hit.point.y};
  };
  // Gravity is on just long enough to settle, 3 s, then off again so that the shape changes that
  // follow do not set the body falling.
  auto restHeight = [&] {
    b->setUseGravity(true);
    steps(150);
    b->setUseGravity(false);
    return b->position().y;
  };

  EXPECT_TRUE(direct());
  EXPECT_EQ(hitFromAbove({0, 0, 0}).first, crate);
  EXPECT_NEAR(hitFromAbove({0, 0, 0}).second, 3.5f, 1e-4f);
  EXPECT_EQ(Physics::OverlapSphere({0, 3, 0}, 0.1f), std::vector<Collider*>{crate});
  EXPECT_NEAR(restHeight(), 0.5f, 0.02f);

  // The crate grows around its centre, which rests at 0.5, so its top is at 2 at once while its
  // lower end reaches into the floor. The steps in restHeight then push it out to 1.5, half its
  // new height.
  crate->transform().setLocalScale({1, 3, 1});
  EXPECT_TRUE(direct()) << "scaled, still centred";
  EXPECT_NEAR(hitFromAbove({0, 0, 0}).second, b->position().y + 1.5f, 1e-3f);
  EXPECT_NEAR(restHeight(), 1.5f, 0.02f);

  // The body stays where it is and its box moves 2 along x, so a ray through the body's own
  // position now passes it and reaches the floor.
  crate->setCenter({2, 0, 0});
  EXPECT_FALSE(direct()) << "an offset needs a compound";
  EXPECT_EQ(hitFromAbove({2, 0, 0}).first, crate);
  EXPECT_EQ(hitFromAbove({0, 0, 0}).first, e.find("Floor")->GetComponent<BoxCollider>());
  crate->setCenter({0, 0, 0});
  EXPECT_TRUE(direct());

  GameObject* lid = object("Lid", b->position() + glm::vec3(0, 2, 0), 0, &b->transform());
  auto* lidBox = lid->AddComponent<BoxCollider>();
  EXPECT_FALSE(direct()) << "two colliders";
  EXPECT_EQ(hitFromAbove({0, 0, 0}).first, lidBox);
  // A small sphere at the crate's centre must report the crate without the lid, although both
  // belong to one body.
  EXPECT_EQ(Physics::OverlapSphere(b->position(), 0.1f), std::vector<Collider*>{crate});
  e.destroy(lidBox);
  steps(1);
  EXPECT_TRUE(direct()) << "back to one";
  EXPECT_EQ(hitFromAbove({0, 0, 0}).first, crate);
  EXPECT_NEAR(restHeight(), 1.5f, 0.02f);
  EXPECT_EQ(errors(), 0);
}

TEST_F(PhysicsTest, NonFiniteValuesAreRefusedWithAnErrorNamingTheComponent) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  Rigidbody* b = ball("Ball", {0, 0, 0}, false);
  // Starts from 1 and not 0, so a refused value that leaves the velocity alone can be told from
  // one that resets it.
  b->setVelocity({1, 0, 0});

  b->setVelocity({nan, 0, 0});
  EXPECT_EQ(lastError(), "error: Rigidbody on Ball: velocity is not finite (NaN 0 0); ignored");
  EXPECT_EQ(b->velocity(), glm::vec3(1, 0, 0));

  b->AddForce({0, inf, 0}, ForceMode::Impulse);
  EXPECT_EQ(lastError(), "error: Rigidbody on Ball: AddForce got a force that is not finite (0 Infinity 0); ignored");
  EXPECT_EQ(b->velocity(), glm::vec3(1, 0, 0));

  b->AddExplosionForce(nan, {0, 0, 0}, 5);
  EXPECT_NE(lastError().find("Rigidbody on Ball: AddExplosionForce got a value that is not finite"), std::string::npos);

  // The transform takes the NaN, and the step is what refuses it: the body keeps its last good
  // pose and writes that back over the transform.
  b->transform().setPosition({nan, 0, 0});
  steps(2);
  EXPECT_EQ(lastError(), "error: Rigidbody on Ball: position is not finite (NaN 0 0); the body stays where it was");
  EXPECT_TRUE(std::isfinite(b->position().x));
  EXPECT_TRUE(std::isfinite(b->transform().position().x)) << "the body writes its own pose back";

  Log::get().clearCaptured();
  BoxCollider* c = box("Crate", {5, 0, 0});
  // The setter refuses the size on the spot. A write straight into the field, further down, is
  // found at the next step and replaced by the last good size, 1 1 1.
  c->setSize({inf, 1, 1});
  EXPECT_EQ(lastError(), "error: BoxCollider on Crate: size is not finite (Infinity 1 1); ignored");
  EXPECT_EQ(c->size, glm::vec3(1));
  c->size = {nan, 2, 2};  // written straight into the field
  steps(1);
  EXPECT_EQ(lastError(), "error: BoxCollider on Crate: size is not finite (NaN 2 2); kept 1 1 1");
  EXPECT_EQ(c->size, glm::vec3(1));

  CharacterController* cc = object("Walker", {0, 5, 0})->AddComponent<CharacterController>();
  EXPECT_EQ(cc->Move({nan, 0, 0}), CollidedNone);
  EXPECT_EQ(lastError(), "error: CharacterController on Walker: Move got a motion that is not finite (NaN 0 0); ignored");
  EXPECT_EQ(cc->transform().position(), glm::vec3(0, 5, 0));

  EXPECT_FALSE(Physics::Raycast({0, 0, nan}, {1, 0, 0}));
  EXPECT_NE(lastError().find("Physics.Raycast"), std::string::npos);
}

// Unlike NaN or infinity, which are refused, a size or mass of zero or less is replaced by 0.001.
// In a vector just the bad component changes: -1 2 2 becomes 0.001 2 2.
TEST_F(PhysicsTest, SizesAndMassesThatAreNotPositiveAreMadeTiny) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* error;
  };
  BoxCollider* c = box("Crate", {0, 0, 0});
  auto* s = object("Orb", {5, 0, 0})->AddComponent<SphereCollider>();
  Rigidbody* b = ball("Ball", {10, 0, 0}, false);
  Case cases[] = {
      {"box size", [&] { c->setSize({-1, 2, 2}); }, "error: BoxCollider on Crate: size must be positive, got -1 2 2; using 0.001 2 2"},
      {"sphere radius", [&] { s->setRadius(0); }, "error: SphereCollider on Orb: radius must be positive, got 0; using 0.001"},
      {"mass", [&] { b->setMass(-3); }, "error: Rigidbody on Ball: mass must be positive, got -3; using 0.001"},
      {"mass field", [&] { b->mass = 0, steps(1); }, "error: Rigidbody on Ball: mass must be positive, got 0; using 0.001"},
  };
  // The order matters: lastError is read right after each act, so every case must have logged its
  // own message last. The field case runs a step inside its act, because a plain write is not
  // checked before then.
  for (const Case& k : cases) {
    k.act();
    EXPECT_EQ(lastError(), k.error) << k.what;
  }
  EXPECT_EQ(c->size, glm::vec3(0.001f, 2, 2));
  EXPECT_FLOAT_EQ(b->mass, 0.001f);
}

// The components are made before their engine has a physics world, which has to pick them up when
// it is built. The velocity set by then must survive, and is checked before any frame has run.
TEST_F(PhysicsTest, AWorldMadeLaterTakesInTheLiveComponents) {
  test::WiredEngine other;
  GameObject* floor = other.createObject("Floor");
  floor->transform().setPosition({0, -0.5f, 0});
  floor->AddComponent<BoxCollider>()->size = {10, 1, 10};
  GameObject* o = other.createObject("Ball");
  o->transform().setPosition({0, 2, 0});
  o->AddComponent<Rigidbody>()->setVelocity({0, 1, 0});
  o->AddComponent<SphereCollider>();
  // Declared after the engine it is given, so it is destroyed first.
  PhysicsWorld late(other);
  EXPECT_NEAR(o->GetComponent<Rigidbody>()->velocity().y, 1, 1e-6f) << "a velocity given before comes along";
  for (int i = 0; i < 150; ++i) other.frame(kStep);
  EXPECT_NEAR(o->transform().position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, SceneFilesSetEveryPhysicsField) {
  // Comes before the load so that the component type names in the scene file can be resolved.
  registerPhysicsTypes();
  const auto dir = test::freshTestDir("physics");
  std::filesystem::create_directories(dir / "scenes");
  std::ofstream(dir / "build.json") << R"({"scenes": ["S", "MainMenu"]})";
  std::ofstream(dir / "scenes/MainMenu.json") << R"({"objects": []})";
  // One object carries a body and three different colliders, so each block of fields must land on
  // its own component. Mass and sizes differ from 1, so a field that was skipped would show.
  std::ofstream(dir / "scenes/S.json") << R"({"objects": [
    {"name": "A", "layer": 8, "components": [
      {"type": "Rigidbody", "mass": 3, "drag": 0.5, "angularDrag": 0.2, "useGravity": false, "isKinematic": true,
       "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true},
      {"type": "BoxCollider", "isTrigger": true, "center": [0, 1, 0], "size": [1, 2, 3]},
      {"type": "SphereCollider", "radius": 0.25, "center": [1, 0, 0]},
      {"type": "CapsuleCollider", "radius": 0.3, "height": 1.5, "direction": 2}]},
    {"name": "B", "components": [
      {"type": "CharacterController", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0], "slopeLimit": 30,
       "stepOffset": 0.2, "skinWidth": 0.05, "isTrigger": false}]}]})";
  e.setContentDir(dir.string());
  e.loadBuildList();
  // Index 0 is the first name in build.json, the scene S.
  e.loadSceneNow(0);
  GameObject* a = e.find("A");
  // Stops the test here if the scene gave no such object, since the lines below use the pointer.
  ASSERT_NE(a, nullptr);
  auto* rb = a->GetComponent<Rigidbody>();
  EXPECT_EQ(rb->mass, 3);
  EXPECT_EQ(rb->drag, 0.5f);
  EXPECT_EQ(rb->angularDrag, 0.2f);
  EXPECT_FALSE(rb->useGravity);
  EXPECT_TRUE(rb->isKinematic);
  EXPECT_TRUE(rb->freezeRotationX && rb->freezeRotationY && rb->freezeRotationZ);
  auto* bx = a->GetComponent<BoxCollider>();
  EXPECT_TRUE(bx->isTrigger);
  EXPECT_EQ(bx->center, glm::vec3(0, 1, 0));
  EXPECT_EQ(bx->size, glm::vec3(1, 2, 3));
  EXPECT_EQ(a->GetComponent<SphereCollider>()->radius, 0.25f);
  auto* cap = a->GetComponent<CapsuleCollider>();
  EXPECT_EQ(cap->height, 1.5f);
  EXPECT_EQ(cap->direction, 2);
  auto* cc = e.find("B")->GetComponent<CharacterController>();
  EXPECT_EQ(cc->radius, 0.4f);
  EXPECT_EQ(cc->height, 1.8f);
  EXPECT_EQ(cc->slopeLimit, 30);
  EXPECT_EQ(cc->stepOffset, 0.2f);
  EXPECT_EQ(cc->skinWidth, 0.05f);
  EXPECT_EQ(rb->typeName(), "Rigidbody");
  EXPECT_EQ(errors(), 0);
}

}  // namespace
}  // namespace ht::physics_test
