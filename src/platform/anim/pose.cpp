/*
 * Samples key-framed clips into poses, mixes poses, and works out rotations for limb IK and for
 * turning towards a direction. clipTime turns normalized state time into clip seconds, sampleClip
 * reads the channels at such a time through sampleChannel, and blendPose mixes one pose into
 * another. The two solvers take positions or directions and hand back rotations for the caller to
 * apply. Nothing is kept between calls.
 */
#include "platform/anim/pose.h"

#include <algorithm>
#include <cmath>

namespace ht {

namespace {

// Channels store x, y, z, w, but this glm::quat constructor takes w first.
glm::quat asQuat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }
glm::vec4 asVec(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

glm::quat nlerp(const glm::quat& a, glm::quat b, float w) {
  // q and -q are the same rotation; flipping one keeps the mix on the shorter arc.
  if (glm::dot(a, b) < 0) b = -b;
  const glm::quat q = a * (1 - w) + b * w;
  const float n = glm::length(q);
  return n > 1e-12f ? q / n : a;
}

// The shortest-arc rotation taking unit vector u onto unit vector v.
glm::quat arc(glm::vec3 u, glm::vec3 v) {
  const float d = glm::clamp(glm::dot(u, v), -1.0f, 1.0f);
  if (d > 1 - 1e-7f) return {1, 0, 0, 0};
  glm::vec3 axis = glm::cross(u, v);
  if (glm::dot(axis, axis) < 1e-12f) {
    // Opposite: any axis square to u will do.
    axis = glm::cross(u, std::abs(u.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0));
  }
  return glm::angleAxis(std::acos(d), glm::normalize(axis));
}

}  // namespace

glm::vec4 sampleChannel(const ClipChannel& c, float t) {
  const std::size_t n = std::min(c.times.size(), c.values.size());
  if (n == 0) return c.path == ClipChannel::Path::Rotation ? glm::vec4(0, 0, 0, 1) : glm::vec4(c.path == ClipChannel::Path::Scale ? 1.0f : 0.0f);
  const auto end = c.times.begin() + static_cast<std::ptrdiff_t>(n);
  // Finds the first key later than t, so of keys sharing a time the last wins: times 0, 1, 1, 2 at
  // t = 1 give hi = 3, lo = 2.
  const std::size_t hi = static_cast<std::size_t>(std::upper_bound(c.times.begin(), end, t) - c.times.begin());
  if (hi == 0) return c.values[0];
  if (hi >= n) return c.values[n - 1];
  const std::size_t lo = hi - 1;
  if (c.interp == ClipChannel::Interp::Step) return c.values[lo];
  const float span = c.times[hi] - c.times[lo];
  const float k = span > 0 ? (t - c.times[lo]) / span : 0.0f;
  if (c.path == ClipChannel::Path::Rotation)
    return asVec(glm::slerp(asQuat(c.values[lo]), asQuat(c.values[hi]), k));
  return c.values[lo] + (c.values[hi] - c.values[lo]) * k;
}

void sampleClip(const Clip& clip, const std::vector<int>& target, float t, Pose& out) {
  const std::size_t n = std::min(clip.channels.size(), target.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int j = target[i];
    if (j < 0 || static_cast<std::size_t>(j) >= out.size()) continue;
    const ClipChannel& c = clip.channels[i];
    const glm::vec4 v = sampleChannel(c, t);
    JointPose& p = out[static_cast<std::size_t>(j)];
    switch (c.path) {
      case ClipChannel::Path::Translation:
        p.t = glm::vec3(v);
        break;
      case ClipChannel::Path::Rotation:
        p.r = asQuat(v);
        break;
      case ClipChannel::Path::Scale:
        p.s = glm::vec3(v);
        break;
    }
  }
}

void blendPose(Pose& a, const Pose& b, float w, const std::vector<float>* mask) {
  const std::size_t n = std::min(a.size(), b.size());
  // A mask shorter than the joints to blend is ignored, and w then applies to them all.
  const bool masked = mask && mask->size() >= n;
  for (std::size_t j = 0; j < n; ++j) {
    const float k = masked ? w * (*mask)[j] : w;
    if (k <= 0) continue;
    JointPose& p = a[j];
    const JointPose& q = b[j];
    if (k >= 1) {
      p = q;
      continue;
    }
    p.t += (q.t - p.t) * k;
    p.s += (q.s - p.s) * k;
    p.r = nlerp(p.r, q.r, k);
  }
}

float clipTime(double nt, float from, float to, float speed, bool loop) {
  const double span = static_cast<double>(to) - static_cast<double>(from);
  // ClipDef's `to` of -1 must be replaced by the real end before this call, or the result stays at
  // `from`.
  if (!(span > 0)) return from;
  // With from 2, to 4 and speed 1, nt 3.25 gives 2.5 when looping (phase 0.25) and 4 when not
  // (phase held at 1).
  double phase = nt * static_cast<double>(speed);
  if (loop)
    phase -= std::floor(phase);
  else
    phase = std::clamp(phase, 0.0, 1.0);
  return static_cast<float>(static_cast<double>(from) + phase * span);
}

bool solveTwoBone(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 target, glm::vec3 bendHint, TwoBoneResult& out) {
  out = {};
  const glm::vec3 u = a - b, v = c - b;
  const float lab = glm::length(u), lcb = glm::length(v);
  if (lab < 1e-6f || lcb < 1e-6f) return false;
  const float eps = 1e-4f * (lab + lcb);
  // Keeps the reach just inside fully folded and fully straight, so the three lengths always form
  // a triangle: bones of 1 and 1 with a target 5 away use 1.9998.
  const float lat = glm::clamp(glm::length(target - a), std::abs(lab - lcb) + eps, lab + lcb - eps);

  // Bend the knee first, in the plane the chain already bends in (or the
  // hint's when it is straight), until the chain spans the distance...
  glm::vec3 n = glm::cross(u, v);
  // This order of the cross product makes a closing knee move towards the hint once the chain is
  // swung back onto the target.
  if (glm::dot(n, n) < 1e-8f * lab * lab * lcb * lcb) n = glm::cross(bendHint, u);
  if (glm::dot(n, n) < 1e-12f) return false;
  n = glm::normalize(n);
  const float now = std::acos(glm::clamp(glm::dot(u, v) / (lab * lcb), -1.0f, 1.0f));
  // Law of cosines for the knee angle: bones of 1 and 1 at a distance of 1.414 need 90 degrees, so
  // a straight leg turns by -90 about n.
  const float want = std::acos(glm::clamp((lab * lab + lcb * lcb - lat * lat) / (2 * lab * lcb), -1.0f, 1.0f));
  out.midDelta = glm::angleAxis(want - now, n);
  const glm::vec3 c1 = b + out.midDelta * v;

  // ...then swing the whole chain at the hip onto the target.
  const glm::vec3 toEnd = c1 - a, toTarget = target - a;
  if (glm::dot(toEnd, toEnd) < 1e-12f || glm::dot(toTarget, toTarget) < 1e-12f) return true;
  out.rootDelta = arc(glm::normalize(toEnd), glm::normalize(toTarget));
  // The swing at a carries the lower bone along, so its world change is the knee turn followed by
  // the swing.
  out.midDelta = out.rootDelta * out.midDelta;
  return true;
}

glm::quat turnTowards(glm::vec3 from, glm::vec3 to, float maxAngle, float weight) {
  if (weight <= 0 || glm::dot(from, from) < 1e-12f || glm::dot(to, to) < 1e-12f) return {1, 0, 0, 0};
  from = glm::normalize(from);
  to = glm::normalize(to);
  const float angle = std::acos(glm::clamp(glm::dot(from, to), -1.0f, 1.0f));
  if (angle < 1e-6f) return {1, 0, 0, 0};
  glm::vec3 axis = glm::cross(from, to);
  if (glm::dot(axis, axis) < 1e-12f) axis = glm::vec3(0, 1, 0);
  // The limit comes before the weight: 90 degrees apart, limited to 60, at weight 0.5 turns 30.
  return glm::angleAxis(std::min(angle, maxAngle) * std::min(weight, 1.0f), glm::normalize(axis));
}

}  // namespace ht
