/*
 * Rotation, angle, smoothing and vector helpers on top of glm. Angles are degrees at the interface
 * and are converted to radians only for glm and the standard trigonometric calls. Several
 * functions build on normalized, which returns an exact zero vector for very short input; the
 * rotation builders test for that and return identity instead of dividing by zero. The Euler
 * functions share one order, so euler and eulerAngles undo each other up to equivalent angles.
 */
#include "platform/math/math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtx/quaternion.hpp>

namespace ht::math {

namespace {

float wrap360(double deg) {
  float r = static_cast<float>(std::fmod(deg, 360.0));
  // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 here.
  if (r < 0.0f) r += 360.0f;
  return r >= 360.0f ? 0.0f : r;  // -1e-9 + 360 rounds to 360 in float
}

Quat slerpUnclamped(Quat a, Quat b, float t) { return glm::normalize(glm::slerp(a, b, t)); }

}  // namespace

Quat euler(float x, float y, float z) {
  // The rightmost factor acts first: roll about z, then pitch about x, then yaw about y.
  return glm::angleAxis(glm::radians(y), kUp) * glm::angleAxis(glm::radians(x), kRight) *
         glm::angleAxis(glm::radians(z), kForward);
}

Vec3 eulerAngles(Quat q) {
  // Read from the basis vectors, in double so float quaternions round-trip.
  // With R = Ry Rx Rz: forward = (cx sy, -sx, cx cy), right.y = sz cx, up.y = cz cx.
  glm::dmat3 m = glm::mat3_cast(glm::normalize(glm::dquat(q)));
  const glm::dvec3 r = m[0], u = m[1], f = m[2];
  // This is the size of cos x and never negative, so pitch stays within -90 to 90 before wrapping;
  // -30 is returned as 330.
  double cx = std::hypot(f.x, f.z);
  double x = std::atan2(-f.y, cx);
  double y, z;
  if (cx > 1e-4) {
    y = std::atan2(f.x, f.z);
    z = std::atan2(r.y, u.y);
  } else {
    // Looking straight up or down, yaw and roll turn about the same axis.
    y = std::atan2(-r.z, r.x);
    z = 0.0;
  }
  return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

Quat angleAxis(float deg, Vec3 axis) {
  Vec3 n = normalized(axis);
  if (n == Vec3(0.0f)) return identity();
  return glm::angleAxis(glm::radians(deg), n);
}

Quat lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = normalized(forward);
  if (f == Vec3(0.0f)) return identity();
  Vec3 c = glm::cross(normalized(up), f);
  // With up parallel to forward the cross product vanishes and gives no sideways axis, so the
  // shortest turn onto f is used.
  if (glm::dot(c, c) < 1e-10f) return fromToRotation(kForward, f);
  return glm::quatLookAtLH(f, up);
}

Quat fromToRotation(Vec3 from, Vec3 to) {
  Vec3 a = normalized(from), b = normalized(to);
  if (a == Vec3(0.0f) || b == Vec3(0.0f)) return identity();
  return glm::rotation(a, b);
}

Quat rotateTowards(Quat from, Quat to, float maxDeg) {
  float a = angle(from, to);
  // Arriving yields the target itself, so callers can compare for it.
  if (a == 0.0f || maxDeg >= a) return to;
  // The step becomes a fraction of the whole turn: 30 degrees out of 90 gives t = 1/3.
  return slerpUnclamped(from, to, maxDeg / a);
}

float angle(Quat a, Quat b) {
  // q and -q are the same rotation, hence the absolute value; the cap keeps rounding from pushing
  // acos out of its domain.
  float d = std::min(std::fabs(glm::dot(a, b)), 1.0f);
  // Rotations closer than roughly 0.16 degrees count as equal.
  return d > 1.0f - 1e-6f ? 0.0f : glm::degrees(2.0f * std::acos(d));
}

float angle(Vec3 from, Vec3 to) {
  float denom = std::sqrt(sqrMagnitude(from) * sqrMagnitude(to));
  if (denom < 1e-15f) return 0.0f;
  return glm::degrees(std::acos(clamp(glm::dot(from, to) / denom, -1.0f, 1.0f)));
}

float signedAngle(Vec3 from, Vec3 to, Vec3 axis) {
  float a = angle(from, to);
  // From (0,0,1) to (1,0,0) about (0,1,0) the cross product points along the axis, so the result
  // is +90; swapping the vectors gives -90.
  return glm::dot(axis, glm::cross(from, to)) < 0.0f ? -a : a;
}

Quat slerp(Quat a, Quat b, float t) { return slerpUnclamped(a, b, clamp01(t)); }

Quat lerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  // Flipping one sign picks the shorter way round without changing the rotation b stands for.
  if (glm::dot(a, b) < 0.0f) b = -b;
  return glm::normalize(a * (1.0f - t) + b * t);
}

float moveTowards(float cur, float target, float maxDelta) {
  float d = target - cur;
  if (std::fabs(d) <= maxDelta) return target;
  return cur + (d >= 0.0f ? maxDelta : -maxDelta);  // a negative step moves away
}

// floor makes negative input wrap upwards: repeat(-1, 360) is 359. The clamp absorbs rounding at
// the ends.
float repeat(float t, float len) { return clamp(t - std::floor(t / len) * len, 0.0f, len); }

float pingPong(float t, float len) {
  t = repeat(t, len * 2.0f);
  // For t = 4 and len = 3, repeat over 6 leaves 4, and 3 - |4 - 3| gives 2 on the way back down.
  return len - std::fabs(t - len);
}

float deltaAngle(float a, float b) {
  float d = repeat(b - a, 360.0f);
  // From 350 to 10 the difference is 20, and from 10 to 350 it is 340, returned as -20.
  return d > 180.0f ? d - 360.0f : d;
}

float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

float moveTowardsAngle(float cur, float target, float maxDelta) {
  float d = deltaAngle(cur, target);
  if (-maxDelta < d && d < maxDelta) return target;
  // Aiming at cur + d takes the short way: from 350 towards 10 by 5 gives 355.
  return moveTowards(cur, cur + d, maxDelta);
}

// Game Programming Gems 4, 1.10: a critically damped spring, integrated with
// a Padé approximation of exp(-omega dt); it cannot overshoot the target.
float smoothDamp(float cur, float target, float& vel, float smoothTime, float maxSpeed, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float maxChange = maxSpeed * smoothTime;
  // Speed is limited by shortening the distance the spring sees, so a far target pulls no harder
  // than one maxChange away.
  float change = clamp(cur - target, -maxChange, maxChange);
  float goal = target;
  target = cur - change;
  float temp = (vel + omega * change) * dt;
  vel = (vel - omega * temp) * e;
  float out = target + (change + temp) * e;
  // True when the step reached or passed the real goal from either side; it then lands there and
  // stops.
  if ((goal - cur > 0.0f) == (out > goal)) {
    out = goal;
    vel = 0.0f;
  }
  return out;
}

Vec3 smoothDamp(Vec3 cur, Vec3 target, Vec3& vel, float smoothTime, float maxSpeed, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  Vec3 change = clampMagnitude(cur - target, maxSpeed * smoothTime);
  Vec3 goal = target;
  target = cur - change;
  Vec3 temp = (vel + omega * change) * dt;
  vel = (vel - omega * temp) * e;
  Vec3 out = target + (change + temp) * e;
  // A positive dot product means out lies beyond the goal in the direction of travel.
  if (glm::dot(goal - cur, out - goal) > 0.0f) {
    out = goal;
    vel = Vec3(0.0f);
  }
  return out;
}

bool approximately(float a, float b) {
  // The tolerance scales with the larger value: near 1000000 it is about 1. The tiny floor lets
  // two zeros pass the strict comparison.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                                     std::numeric_limits<float>::denorm_min() * 8.0f);
}

Vec3 normalized(Vec3 v) {
  float len = magnitude(v);
  return len >= 1e-5f ? v / len : Vec3(0.0f);
}

Vec3 moveTowards(Vec3 cur, Vec3 target, float maxDelta) {
  Vec3 d = target - cur;
  float sq = sqrMagnitude(d);
  // Squaring would lose the sign of maxDelta, so it is checked first; a negative step moves away
  // from the target.
  if (sq == 0.0f || (maxDelta >= 0.0f && sq <= maxDelta * maxDelta)) return target;
  return cur + d / std::sqrt(sq) * maxDelta;
}

Vec3 projectOnPlane(Vec3 v, Vec3 n) {
  float sq = sqrMagnitude(n);
  if (sq < std::numeric_limits<float>::min()) return v;
  // Dividing by the squared length means n need not be a unit vector: v = (3,4,0) and n = (0,2,0)
  // give (3,0,0).
  return v - n * (glm::dot(v, n) / sq);
}

Vec3 project(Vec3 v, Vec3 n) {
  float sq = sqrMagnitude(n);
  if (sq < std::numeric_limits<float>::min()) return Vec3(0.0f);
  return n * (glm::dot(v, n) / sq);
}

Vec3 clampMagnitude(Vec3 v, float maxLength) {
  float sq = sqrMagnitude(v);
  if (sq <= maxLength * maxLength) return v;
  return v * (maxLength / std::sqrt(sq));
}

bool isFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool isFinite(Quat q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

Vec3 inverseTransformPoint(Vec3 pos, Quat rot, Vec3 scale, Vec3 worldPoint) {
  // Undoes position, then rotation, then scale. An axis with zero scale has no inverse and yields
  // 0.
  Vec3 local = glm::inverse(rot) * (worldPoint - pos);
  for (int i = 0; i < 3; ++i) local[i] = scale[i] != 0.0f ? local[i] / scale[i] : 0.0f;
  return local;
}

}  // namespace ht::math
