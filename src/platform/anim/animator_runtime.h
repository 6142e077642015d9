#pragma once
// The animator's state behind its public face: parameters, layers, and the
// controller's clips, masks and IK bones bound to a skeleton. Shared by the
// state machine (animator.cpp) and the binding to the rig (animator_rig.cpp).
#include <array>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/controller_asset.h"
#include "platform/anim/pose.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace ht {

// Logged once per asset and text, so a crowd with one mistake logs one line.
inline void reportOnce(const ControllerAsset& a, const std::string& key, const std::string& line) {
  if (a.reported.insert("pose/" + key).second) Log::get().error(line);
}

// "FILE:LINE:COLUMN: " of a place in the asset's file.
inline std::string where(const ControllerAsset& a, SourcePos at) {
  return a.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
}

// A state's clip bound to the skeleton the animator poses.
struct Animator::BoundClip {
  const Clip* clip = nullptr;
  std::shared_ptr<const SkeletonAsset> source;  // keeps the clip alive
  std::vector<int> target;                      // per channel: joint of the skeleton, or -1
  float from = 0, to = 0, speed = 1;
  bool loop = false;
  // A blend: the children by place, mixed by the parameters' length.
  std::vector<int> blendBy;
  std::vector<BoundClip> blend;
  std::vector<float> places;
  bool live() const { return clip || !blend.empty(); }
};

struct Animator::Runtime {
  struct Param {
    float f = 0;  // ints keep a float copy so the numeric tests read one field
    int i = 0;
    bool b = false;
    float vel = 0;  // damping velocity
  };
  struct Layer {
    float weight = 1;
    int state = 0;
    double time = 0;  // normalized
    int next = -1;    // destination of the running transition
    double nextTime = 0;
    double elapsed = 0;  // seconds into the transition
    float duration = 0;
  };
  // Callers pass the same literal every frame: remembering where its text
  // lives skips the hash. The text is still compared, so a reused buffer is safe.
  struct Memo {
    const char* key = nullptr;
    std::size_t len = 0;
    const char* name = nullptr;  // the asset's own copy
    int index = -1;
    int type = 0;
  };
  std::shared_ptr<const ControllerAsset> asset;
  std::vector<Param> params;
  std::vector<Layer> layers;
  std::array<Memo, 8> memo{};
  // The object's Rigidbody, looked up again whenever its component list changes.
  Ref<Rigidbody> body;
  std::size_t bodyCount = static_cast<std::size_t>(-1);
  HandleId bodyBack{};
  std::set<std::string, std::less<>> reported;  // when there is no asset to keep them

  // The asset's clips, masks and IK bones resolved against the bound skeleton.
  struct Rig {
    const ControllerAsset* asset = nullptr;
    const SkeletonAsset* skeleton = nullptr;
    std::size_t jointCount = 0;
    std::vector<std::vector<BoundClip>> clips;  // [layer][state]
    std::vector<std::vector<float>> masks;      // [layer][joint]; empty: every joint
    int limb[4][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    int body = -1, head = -1;
    std::vector<int> spine;
    bool posed = false;  // any clip at all
    bool ik = false;     // any IK bone at all
    Pose pose, a, b;
    Pose base;     // last frame's pose after the base layer
    Pose written;  // what this animator left on the joints (after the IK bones)
    ResolvedRefs<Transform> joints;  // this frame's, null for a missing one
  };
  Rig rig;
};

}  // namespace ht
