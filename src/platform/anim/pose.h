#pragma once
// Poses of a skeleton: sampling key-framed clips, blending, and the bone
// solvers of the IK pass. Plain data in, plain data out; the animator owns
// the buffers and writes the result to the joint objects.
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/model/skeleton.h"

namespace ht {

using Pose = std::vector<JointPose>;

// One channel's value at `t` seconds: held before the first key and after
// the last; step keys hold until the next, linear keys interpolate (slerp
// for rotations, along the shorter arc).
glm::vec4 sampleChannel(const ClipChannel& c, float t);

// Writes the clip at `t` seconds into `out`. `target[i]` is the joint of
// `out` that channel i drives (-1: none); joints without channels keep
// what `out` held.
void sampleClip(const Clip& clip, const std::vector<int>& target, float t, Pose& out);

// Moves `a` towards `b` by `w` per joint (times mask[j] when a mask is
// given): lerp for position and scale, nlerp for rotation.
void blendPose(Pose& a, const Pose& b, float w, const std::vector<float>* mask = nullptr);

// Where a clip of [from, to] seconds is at a state's normalized time `nt`
// played `speed` times per state cycle: wrapped when looping, held at the
// ends otherwise.
float clipTime(double nt, float from, float to, float speed, bool loop);

// Two-bone IK in world space: the rotations that bring the end of the chain
// a-b-c (hip, knee, foot) onto `target`, or as near as the bones reach, as
// changes of the world rotations: qa' = rootDelta * qa, qb' = midDelta * qb.
// The chain keeps the plane it bends in; a straight chain bends towards
// `bendHint`. Returns false for a degenerate chain.
struct TwoBoneResult {
  glm::quat rootDelta{1, 0, 0, 0};  // world-space rotation applied at a
  glm::quat midDelta{1, 0, 0, 0};   // world-space rotation applied at b, after a's
};
bool solveTwoBone(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 target, glm::vec3 bendHint, TwoBoneResult& out);

// The world rotation that turns `from` towards `to`, limited to maxAngle
// radians and scaled by `weight`.
glm::quat turnTowards(glm::vec3 from, glm::vec3 to, float maxAngle, float weight);

}  // namespace ht
