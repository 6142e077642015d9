#pragma once
// Skeletons and key-framed clips as plain data: filled by the model loader,
// sampled and blended by the animation controller. No GL in here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ht {

// A joint's local transform relative to its parent.
struct JointPose {
  glm::vec3 t{0};
  glm::quat r{1, 0, 0, 0};
  glm::vec3 s{1};
};

struct Skeleton {
  std::vector<std::string> names;        // joint names, unique
  std::vector<int> parent;               // -1 for a root; parents come before children
  std::vector<JointPose> rest;           // bind-time local poses
  std::vector<glm::mat4> inverseBind;    // model space -> joint space
  int find(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    return -1;
  }
  std::size_t size() const { return names.size(); }
};

struct ClipChannel {
  enum class Path : std::uint8_t { Translation, Rotation, Scale };
  enum class Interp : std::uint8_t { Linear, Step };
  int joint = -1;  // index into the skeleton
  Path path = Path::Rotation;
  Interp interp = Interp::Linear;
  std::vector<float> times;       // seconds, ascending
  std::vector<glm::vec4> values;  // xyz for T/S, xyzw quaternion for R
};

struct Clip {
  std::string name;
  float duration = 0;  // seconds
  std::vector<ClipChannel> channels;
};

// What a model file gives the animation side.
struct SkeletonAsset {
  Skeleton skeleton;
  std::vector<Clip> clips;
  const Clip* clip(const std::string& name) const {
    for (const auto& c : clips)
      if (c.name == name) return &c;
    return nullptr;
  }
};

}  // namespace ht
