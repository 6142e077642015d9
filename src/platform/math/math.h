#pragma once
// The game's math conventions on top of glm: +X right, +Y up, +Z forward
// (left-handed), angles in degrees, Euler rotations applied Z, then X, then Y,
// and a positive pitch looks down. glm's algebra is untouched: q * v rotates v,
// and a * b applies b first.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ht::math {

using Vec3 = glm::vec3;
using Quat = glm::quat;

inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kBack{0.0f, 0.0f, -1.0f};
inline constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kDown{0.0f, -1.0f, 0.0f};
inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 kLeft{-1.0f, 0.0f, 0.0f};

inline Quat identity() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }

// Rotations (degrees).
Quat euler(float x, float y, float z);
inline Quat euler(Vec3 deg) { return euler(deg.x, deg.y, deg.z); }
// Each angle in [0, 360). At straight up or down the roll is folded into the yaw.
Vec3 eulerAngles(Quat q);
Quat angleAxis(float deg, Vec3 axis);  // axis need not be unit; a zero axis gives identity
// Zero forward gives identity; forward along up turns from kForward the shortest way.
Quat lookRotation(Vec3 forward, Vec3 up = kUp);
Quat fromToRotation(Vec3 from, Vec3 to);
Quat rotateTowards(Quat from, Quat to, float maxDeg);
float angle(Quat a, Quat b);
float angle(Vec3 from, Vec3 to);
float signedAngle(Vec3 from, Vec3 to, Vec3 axis);
Quat slerp(Quat a, Quat b, float t);  // t clamped, shortest path
Quat lerp(Quat a, Quat b, float t);   // normalized lerp, t clamped, shortest path

inline Vec3 forward(Quat q) { return q * kForward; }
inline Vec3 up(Quat q) { return q * kUp; }
inline Vec3 right(Quat q) { return q * kRight; }

// Scalars.
inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float lerp(float a, float b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
inline float inverseLerp(float a, float b, float v) { return a != b ? clamp01((v - a) / (b - a)) : 0.0f; }
float moveTowards(float cur, float target, float maxDelta);
float repeat(float t, float len);
float pingPong(float t, float len);
float deltaAngle(float a, float b);  // in [-180, 180]
float lerpAngle(float a, float b, float t);
float moveTowardsAngle(float cur, float target, float maxDelta);
// Critically damped spring towards target; vel is carried between calls.
float smoothDamp(float cur, float target, float& vel, float smoothTime, float maxSpeed, float dt);
Vec3 smoothDamp(Vec3 cur, Vec3 target, Vec3& vel, float smoothTime, float maxSpeed, float dt);
bool approximately(float a, float b);

// Vectors.
inline float sqrMagnitude(Vec3 v) { return glm::dot(v, v); }
inline float magnitude(Vec3 v) { return glm::length(v); }
inline float distance(Vec3 a, Vec3 b) { return glm::length(a - b); }
// Along the ground: how far apart two points stand, whatever their heights.
inline float flatDistance(Vec3 a, Vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * clamp01(t); }
Vec3 normalized(Vec3 v);  // zero for vectors shorter than 1e-5, never NaN
Vec3 moveTowards(Vec3 cur, Vec3 target, float maxDelta);
Vec3 projectOnPlane(Vec3 v, Vec3 n);
Vec3 project(Vec3 v, Vec3 n);
Vec3 clampMagnitude(Vec3 v, float maxLength);
bool isFinite(Vec3 v);
bool isFinite(Quat q);

// Transforms: world = pos + rot * (scale * local).
inline Vec3 transformPoint(Vec3 pos, Quat rot, Vec3 scale, Vec3 local) { return pos + rot * (scale * local); }
// An axis scaled to zero maps to 0 rather than infinity.
Vec3 inverseTransformPoint(Vec3 pos, Quat rot, Vec3 scale, Vec3 worldPoint);
inline Vec3 inverseTransformDirection(Quat rot, Vec3 dir) { return glm::inverse(rot) * dir; }

}  // namespace ht::math
