/*
 * Checks the math functions by calling them with chosen inputs and comparing the results with
 * fixed values or with an inverse operation. Angles are in degrees and the world is left-handed: x
 * right, y up, z forward. Rotations are compared through the vectors they turn or through
 * expectSameRotation, since two quaternions can stand for one rotation. The tests share no state.
 * Zero, tiny and opposite vectors recur because a plain formula would divide by zero there.
 */
#include "platform/math/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ht::math {
namespace {

constexpr float kTol = 1e-4f;

// EXPECT_NEAR accepts a difference equal to the tolerance, so passing 0 asks for exact equality. A
// NaN component fails at any tolerance.
void expectVec(Vec3 actual, Vec3 expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// q and -q are the same rotation.
void expectSameRotation(Quat a, Quat b, float tol = 1e-5f) {
  // For unit quaternions |dot| is the cosine of half the angle between the rotations. With tol
  // 1e-5 the half angle may reach acos(0.99999), about 0.26 degrees, so rotations up to about half
  // a degree apart pass.
  EXPECT_GT(std::fabs(glm::dot(a, b)), 1.0f - tol) << "a=(" << a.x << "," << a.y << "," << a.z << ","
                                                    << a.w << ") b=(" << b.x << "," << b.y << "," << b.z
                                                    << "," << b.w << ")";
}

TEST(MathEuler, BasisVectorsFollowTheGameConventions) {
  const float h = std::sqrt(0.5f);
  struct Case {
    Vec3 euler, forward, up;
  };
  const Case cases[] = {
      {{0, 0, 0}, kForward, kUp},
      {{90, 0, 0}, kDown, kForward},  // positive pitch looks down
      {{-90, 0, 0}, kUp, kBack},
      {{0, 90, 0}, kRight, kUp},  // positive yaw turns right
      {{0, -90, 0}, kLeft, kUp},
      {{0, 180, 0}, kBack, kUp},
      {{0, 0, 90}, kForward, kLeft},  // positive roll tips the top to the left
      {{45, 90, 0}, {h, -h, 0}, {h, h, 0}},
      // Roll is applied first, then pitch, then yaw: the order shows in where up ends.
      {{30, 0, 90}, {0, -0.5f, std::sqrt(3.0f) / 2}, kLeft},
      {{0, 90, 90}, kRight, kForward},
      {{90, 0, 90}, kDown, kLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "euler(" << c.euler.x << "," << c.euler.y << "," << c.euler.z << ")");
    Quat q = euler(c.euler);
    expectVec(forward(q), c.forward);
    expectVec(up(q), c.up);
    // Up x forward gives right here: (0,1,0) x (0,0,1) = (1,0,0). The table leaves right out
    // because it follows from the other two.
    expectVec(right(q), glm::cross(c.up, c.forward));
    expectSameRotation(euler(c.euler.x, c.euler.y, c.euler.z), q);
  }
}

// Pitch stays within 89 degrees of level because at 90 yaw and roll turn about the same axis and
// can't be told apart.
TEST(MathEuler, EulerAnglesRoundTripAwayFromStraightUpAndDown) {
  for (float x : {-89.0f, -60.0f, -0.5f, 0.0f, 15.0f, 45.0f, 89.0f})
    for (float y : {0.0f, 45.0f, 179.0f, 270.0f, -30.0f, 359.5f})
      for (float z : {0.0f, 30.0f, -120.0f, 200.0f}) {
        SCOPED_TRACE(testing::Message() << x << "," << y << "," << z);
        Vec3 e = eulerAngles(euler(x, y, z));
        for (int i = 0; i < 3; ++i) {
          EXPECT_GE(e[i], 0.0f);
          EXPECT_LT(e[i], 360.0f);
        }
        // An input of -60 comes back as 300. deltaAngle measures around the circle and gives 0 for
        // that pair, where a plain subtraction would give 360.
        EXPECT_NEAR(deltaAngle(e.x, x), 0.0f, 2e-3f);
        EXPECT_NEAR(deltaAngle(e.y, y), 0.0f, 2e-3f);
        EXPECT_NEAR(deltaAngle(e.z, z), 0.0f, 2e-3f);
      }
}

TEST(MathEuler, EulerAnglesAtStraightUpOrDownStillDescribeTheRotation) {
  for (float x : {90.0f, -90.0f, 89.9999f})
    for (float y : {0.0f, 70.0f, 200.0f})
      for (float z : {0.0f, 30.0f, -100.0f}) {
        SCOPED_TRACE(testing::Message() << x << "," << y << "," << z);
        Quat q = euler(x, y, z);
        Vec3 e = eulerAngles(q);
        EXPECT_TRUE(isFinite(e));
        // Several triples describe the same rotation here, so the angles may differ from x, y, z;
        // only the rotation must match.
        expectSameRotation(euler(e), q);
      }
}

TEST(MathRotation, LookRotationPointsForwardWithUpTowardsTheHint) {
  struct Case {
    Vec3 forward, up;
  };
  const Case cases[] = {
      {kForward, kUp}, {kRight, kUp}, {{1, -2, 3}, kUp}, {{0, 0, -4}, kUp}, {{1, 1, 0}, {0, 1, 1}}, {kForward, kRight},
  };
  for (const auto& c : cases) {
    Quat q = lookRotation(c.forward, c.up);
    expectVec(forward(q), glm::normalize(c.forward));
    EXPECT_NEAR(glm::dot(up(q), forward(q)), 0.0f, kTol);
    EXPECT_GT(glm::dot(up(q), c.up), 0.0f);
    expectVec(glm::cross(up(q), forward(q)), right(q));  // a proper rotation, not a mirror
  }
  expectSameRotation(lookRotation(kRight), euler(0, 90, 0));
  expectSameRotation(lookRotation(kDown, kForward), euler(90, 0, 0));
}

TEST(MathRotation, LookRotationDegenerateInputsGiveFiniteRotations) {
  expectSameRotation(lookRotation(Vec3(0)), identity());
  expectSameRotation(lookRotation(Vec3(1e-7f, 0, 0)), identity());
  for (Vec3 f : {kUp, kDown, Vec3(0, 5, 0)}) {
    Quat q = lookRotation(f);
    ASSERT_TRUE(isFinite(q));
    expectVec(forward(q), glm::normalize(f));
  }
  Quat q = lookRotation(kRight, Vec3(0));
  ASSERT_TRUE(isFinite(q));
  expectVec(forward(q), kRight);
}

TEST(MathRotation, FromToAndRotateTowards) {
  for (auto [from, to] : {std::pair{kForward, kRight}, {kUp, Vec3(1, 1, 1)}, {kForward, kBack}, {kUp, kDown}}) {
    // The lengths 3 and 0.5 must not affect the result. For the opposite pairs more than one half
    // turn is valid, so the test checks where from ends up and not the quaternion itself.
    Quat q = fromToRotation(from * 3.0f, to * 0.5f);
    ASSERT_TRUE(isFinite(q));
    expectVec(q * glm::normalize(from), glm::normalize(to));
  }
  expectSameRotation(fromToRotation(Vec3(0), kUp), identity());

  Quat target = euler(0, 90, 0);
  EXPECT_NEAR(angle(identity(), rotateTowards(identity(), target, 30)), 30.0f, 0.01f);
  expectSameRotation(rotateTowards(identity(), target, 30), euler(0, 30, 0));
  Quat reached = rotateTowards(identity(), target, 1000);
  // A step larger than the 90 degrees left returns the target itself, equal in each component and
  // not just close.
  EXPECT_EQ(reached, target);
}

// The angle is 0 when the product of the two lengths is below a cut that lies between 1e-16 and
// 1e-14. The lengths are not judged one by one: 1e-10 times 1e3 is 1e-7, so that pair still gives
// 90.
TEST(MathAngle, VectorAngleIgnoresOnlyVanishingProducts) {
  struct Case {
    Vec3 from, to;
    float degrees;
  };
  const Case cases[] = {
      {kRight, kLeft, 180},
      {kRight, {1, 1, 0}, 45},
      {kForward * 5.0f, kUp * 0.01f, 90},
      {Vec3(0), kUp, 0},
      {{1e-8f, 0, 0}, {0, 1e-8f, 0}, 0},      // sqrt(|a|^2 |b|^2) = 1e-16: below the cut
      {{1e-7f, 0, 0}, {0, 1e-7f, 0}, 90},     // 1e-14: still an angle
      {{1e-10f, 0, 0}, {0, 1e3f, 0}, 90},     // a tiny vector counts if the product is large enough
      {{1e-12f, 0, 0}, {0, 1e-12f, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x << " vs " << c.to.y);
    EXPECT_NEAR(angle(c.from, c.to), c.degrees, 0.01f);
  }
  EXPECT_NEAR(signedAngle(kForward, kRight, kUp), 90.0f, 0.01f);
  EXPECT_NEAR(signedAngle(kForward, kLeft, kUp), -90.0f, 0.01f);
  EXPECT_NEAR(signedAngle(kForward, kRight, kDown), -90.0f, 0.01f);
  EXPECT_NEAR(angle(euler(0, 10, 0), euler(0, 70, 0)), 60.0f, 0.01f);
}

TEST(MathInterpolation, SlerpAndLerpHitTheEndsClampAndTakeTheShortPath) {
  const Quat a = euler(10, 20, 30), b = euler(-40, 100, 5);
  for (auto f : {&slerp, static_cast<Quat (*)(Quat, Quat, float)>(&lerp)}) {
    expectSameRotation(f(a, b, 0), a);
    expectSameRotation(f(a, b, 1), b);
    expectSameRotation(f(a, b, -3), a);
    expectSameRotation(f(a, b, 7), b);
    EXPECT_NEAR(glm::length(f(a, b, 0.3f)), 1.0f, 1e-5f);
    // -q is the same rotation; the halfway point must be 45 degrees, not 135.
    Quat mid = f(identity(), -euler(0, 90, 0), 0.5f);
    EXPECT_NEAR(angle(identity(), mid), 45.0f, 0.05f);
    expectSameRotation(mid, euler(0, 45, 0));
  }
  // Only slerp is held to an even turning speed: a quarter of 90 is 22.5, where a normalized
  // straight blend gives about 21.6.
  EXPECT_NEAR(angle(identity(), slerp(identity(), euler(0, 90, 0), 0.25f)), 22.5f, 0.05f);
  expectVec(lerp(Vec3(0), Vec3(10, 0, -10), 2.0f), Vec3(10, 0, -10));
  expectVec(lerp(Vec3(0), Vec3(10, 0, -10), 0.25f), Vec3(2.5f, 0, -2.5f));
}

TEST(MathScalar, UnityStyleHelpers) {
  struct Case {
    const char* what;
    float got, want;
  };
  // deltaAngle(10, 350) is 340 the long way, so it returns -20. lerpAngle adds half of +20 to 350
  // and gives 360, not wrapped to 0, while moveTowardsAngle returns the target 10 on arrival and
  // not 370. pingPong(4, 3) goes up to 3 and comes back 1, giving 2.
  const Case cases[] = {
      {"lerp clamps", lerp(2, 4, 1.5f), 4},
      {"lerpUnclamped", lerpUnclamped(2, 4, 1.5f), 5},
      {"inverseLerp", inverseLerp(2, 4, 3), 0.5f},
      {"inverseLerp equal ends", inverseLerp(2, 2, 3), 0},
      {"clamp01", clamp01(-2), 0},
      {"moveTowards stops at target", moveTowards(1, 2, 5), 2},
      {"moveTowards steps", moveTowards(1, -2, 0.5f), 0.5f},
      {"moveTowards backs away", moveTowards(1, 2, -0.5f), 0.5f},
      {"deltaAngle wraps", deltaAngle(10, 350), -20},
      {"deltaAngle other way", deltaAngle(350, 10), 20},
      {"lerpAngle goes across 0", lerpAngle(350, 10, 0.5f), 360},
      {"moveTowardsAngle", moveTowardsAngle(350, 10, 5), 355},
      {"moveTowardsAngle arrives", moveTowardsAngle(350, 10, 30), 10},
      {"repeat negative", repeat(-1, 3), 2},
      {"repeat", repeat(7.5f, 3), 1.5f},
      {"pingPong up", pingPong(1, 3), 1},
      {"pingPong down", pingPong(4, 3), 2},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;

  // The tolerance grows with the values: near 1 a gap of about 1e-7 passes and 1e-5 fails. Near 0
  // the smallest denormal passes, but 1e-30 is already too far.
  EXPECT_TRUE(approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_FALSE(approximately(1.0f, 1.00001f));
  EXPECT_TRUE(approximately(0.0f, std::numeric_limits<float>::denorm_min()));
  EXPECT_FALSE(approximately(0.0f, 1e-30f));
}

TEST(MathVector, NormalizeProjectAndClampNeverProduceNaN) {
  expectVec(normalized(Vec3(0)), Vec3(0), 0);
  expectVec(normalized(Vec3(9e-6f, 0, 0)), Vec3(0), 0);
  expectVec(normalized(Vec3(0, 3, 4)), Vec3(0, 0.6f, 0.8f));
  expectVec(projectOnPlane(Vec3(1, 2, 3), Vec3(0, 5, 0)), Vec3(1, 0, 3));
  expectVec(projectOnPlane(Vec3(1, 2, 3), Vec3(0)), Vec3(1, 2, 3));
  expectVec(project(Vec3(1, 2, 3), Vec3(0, 5, 0)), Vec3(0, 2, 0));
  expectVec(project(Vec3(1, 2, 3), Vec3(0)), Vec3(0));
  expectVec(clampMagnitude(Vec3(0, 3, 4), 2), Vec3(0, 1.2f, 1.6f));
  expectVec(clampMagnitude(Vec3(0, 3, 4), 10), Vec3(0, 3, 4));
  expectVec(moveTowards(Vec3(0), Vec3(0, 3, 4), 1), Vec3(0, 0.6f, 0.8f));
  expectVec(moveTowards(Vec3(0), Vec3(0, 3, 4), 9), Vec3(0, 3, 4));
  EXPECT_FLOAT_EQ(distance(Vec3(1, 1, 1), Vec3(1, 4, 5)), 5.0f);
  EXPECT_FALSE(isFinite(Vec3(0, std::numeric_limits<float>::quiet_NaN(), 0)));
  EXPECT_FALSE(isFinite(Quat(1, 0, std::numeric_limits<float>::infinity(), 0)));
}

TEST(MathTransform, PointsGoThroughScaleThenRotationThenPosition) {
  const Vec3 pos(1, 2, 3), scale(2, 1, 0.5f);
  const Quat rot = euler(0, 90, 0);
  expectVec(transformPoint(pos, rot, scale, kRight), Vec3(1, 2, 1));  // (2,0,0) turned right is (0,0,-2)
  for (Vec3 local : {Vec3(0), Vec3(1, -2, 3), Vec3(-0.5f, 7, 0.25f)})
    expectVec(inverseTransformPoint(pos, rot, scale, transformPoint(pos, rot, scale, local)), local);
  expectVec(inverseTransformDirection(rot, kRight), kForward);
  // A zero scale on y can't be undone by dividing. The inverse gives exactly 0 on that axis and
  // stays finite.
  Vec3 flat = inverseTransformPoint(pos, rot, Vec3(1, 0, 1), Vec3(5, 5, 5));
  EXPECT_TRUE(isFinite(flat));
  EXPECT_EQ(flat.y, 0.0f);
}

TEST(MathSmoothDamp, ConvergesWithoutOvershootAndRespectsMaxSpeed) {
  const float inf = std::numeric_limits<float>::infinity();
  const float dt = 1.0f / 60.0f;
  // vel is passed by reference and carries the speed from one call to the next, so each moving
  // value needs its own. The 300 steps of 1/60 s make 5 s.
  float x = 0, vel = 0;
  for (int i = 0; i < 300; ++i) {
    x = smoothDamp(x, 10, vel, 0.3f, inf, dt);
    ASSERT_LE(x, 10.0f);
  }
  EXPECT_NEAR(x, 10.0f, 1e-3f);
  EXPECT_NEAR(vel, 0.0f, 1e-2f);

  // Capped at 2 units/s, one second covers at most about two units.
  x = 0, vel = 0;
  for (int i = 0; i < 60; ++i) x = smoothDamp(x, 100, vel, 0.3f, 2.0f, dt);
  EXPECT_GT(x, 1.0f);
  EXPECT_LT(x, 2.05f);

  Vec3 p(0), v(0);
  const Vec3 goal(3, -4, 12);
  for (int i = 0; i < 300; ++i) p = smoothDamp(p, goal, v, 0.3f, inf, dt);
  expectVec(p, goal, 1e-3f);

  // Arriving too fast stops on the target instead of passing it.
  float fast = 100;
  // Only 0.01 units are left, while 100 units/s covers about 1.7 in one frame. The velocity is
  // cleared as well, so the next frame starts at rest.
  EXPECT_EQ(smoothDamp(9.99f, 10, fast, 0.3f, inf, dt), 10.0f);
  EXPECT_EQ(fast, 0.0f);
  Vec3 fastV(0, 0, 100);
  expectVec(smoothDamp(Vec3(0, 0, 9.99f), Vec3(0, 0, 10), fastV, 0.3f, inf, dt), Vec3(0, 0, 10), 0);
  expectVec(fastV, Vec3(0), 0);

  // A paused frame leaves everything as it was.
  float still = 4, sv = 1;
  EXPECT_EQ(smoothDamp(still, 4, sv, 0.3f, inf, 0), 4.0f);
  // A velocity worked out as distance over time would be 0 / 0 when dt is 0.
  EXPECT_TRUE(std::isfinite(sv));
}

}  // namespace
}  // namespace ht::math
