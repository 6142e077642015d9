#pragma once
// The animation controller: a data-driven state machine per character, with
// parameters, layers, states with full names and tags, transitions, root
// motion and an IK pass. Assets are JSON files under content/anim/.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/anim/pose.h"
#include "platform/model/rig.h"
#include "platform/model/skeleton.h"
#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

struct ControllerAsset;  // parsed content/anim/NAME.json
struct ClipDef;
struct AnimEventDef;

// A reference to a controller asset, as a field of a component.
class AnimControllerRef {
 public:
  AnimControllerRef() = default;
  explicit AnimControllerRef(std::shared_ptr<const ControllerAsset> a) : a_(std::move(a)) {}
  AnimControllerRef(const AnimControllerRef&) = default;
  // Like Ref: the label stays with the field.
  AnimControllerRef& operator=(const AnimControllerRef& o) {
    a_ = o.a_;
    return *this;
  }
  const ControllerAsset* get() const { return a_.get(); }
  const ControllerAsset& operator*() const {
    if (!a_) throwMissing(name_, "animation controller");
    return *a_;
  }
  explicit operator bool() const { return a_ != nullptr; }
  const std::shared_ptr<const ControllerAsset>& shared() const { return a_; }
  const char* name() const { return name_; }
  void setName(const char* n) { name_ = n; }

 private:
  std::shared_ptr<const ControllerAsset> a_;
  const char* name_ = nullptr;
};
// Reads an asset name (content/anim/NAME.json; loaded once and cached), or null.
void readField(const Json& j, AnimControllerRef& v, LoadContext& ctx);
inline void setLabel(AnimControllerRef& r, const char* n) { r.setName(n); }
// Loads an asset by name (cached by path until the file changes); throws ContentError.
std::shared_ptr<const ControllerAsset> loadControllerAsset(const std::string& contentDir, const std::string& name);
// Reads an asset from text, for tools and tests; throws ContentError naming `file`.
// With a content folder, clips of named model files are checked at once.
std::shared_ptr<const ControllerAsset> parseControllerAsset(const std::string& text, const std::string& file,
                                                            const std::string& name,
                                                            const std::string& contentDir = "");

// The current-state record of one layer.
struct AnimatorStateInfo {
  std::string fullName;           // "WalkTree.TreeW"
  std::vector<std::string> tags;  // a state may carry several
  float normalizedTime = 0;       // keeps growing past 1 (loops count on)
  float length = 0;               // seconds at playback speed 1
  bool loop = false;
  bool IsName(std::string_view n) const { return fullName == n; }
  bool IsTag(std::string_view t) const;
};

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };
enum class AnimatorCullingMode { AlwaysAnimate, CullUpdateTransforms, CullCompletely };
// A whole number 0-2 in content.
void readField(const Json& j, AnimatorCullingMode& v, LoadContext& ctx);

// What the IK pass of one frame asked for, kept for tests and the renderer.
struct IKRecord {
  float goalWeight[4] = {0, 0, 0, 0};
  glm::vec3 goalPosition[4] = {};
  glm::vec3 bodyPosition{0};
  bool bodyPositionSet = false;
  glm::vec3 lookAtPosition{0};
  float lookAtWeight = 0, lookAtBody = 0, lookAtHead = 0, lookAtEyes = 0, lookAtClamp = 0;
  bool lookAtSet = false;
};

class Animator : public Component, public RigPoser {
 public:
  Animator();
  ~Animator() override;
  static void describe(TypeBuilder<Animator>& t);

  // The asset in use; the content sets it, code may install another at run time
  // (every layer then starts from its default state, parameters from their defaults).
  AnimControllerRef controller;
  float speed = 1;  // playback speed
  bool applyRootMotion = true;
  AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;

  void setController(const AnimControllerRef& asset);
  // Every layer back to its default state at time 0, no transition running;
  // parameters and layer weights stay as they are.
  void Rebind();

  // Parameters. Unknown names are ignored on write and read as false/0,
  // each logged once per name.
  void SetFloat(std::string_view name, float v);
  // Eases towards v: see docs/animation.md for the damping curve.
  void SetFloat(std::string_view name, float v, float dampTime, float deltaTime);
  float GetFloat(std::string_view name) const;
  void SetBool(std::string_view name, bool v);
  bool GetBool(std::string_view name) const;
  void SetInteger(std::string_view name, int v);
  int GetInteger(std::string_view name) const;

  int layerCount() const;
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float w);
  // The layer's current state; during a transition, the state it leaves.
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;  // empty name when not in transition
  bool IsInTransition(int layer) const;

  // Root motion of the last advance, in world space.
  glm::vec3 deltaPosition() const { return deltaPosition_; }
  glm::quat deltaRotation() const { return deltaRotation_; }

  // IK, valid inside OnAnimatorIK.
  void SetIKPositionWeight(AvatarIKGoal g, float w);
  void SetIKPosition(AvatarIKGoal g, glm::vec3 p);
  glm::vec3 bodyPosition() const;
  void setBodyPosition(glm::vec3 p);
  void SetLookAtPosition(glm::vec3 p);
  void SetLookAtWeight(float weight, float body = 0, float head = 1, float eyes = 0, float clamp = 0.5f);
  // What the IK pass of each layer asked for in the last frame.
  const std::vector<IKRecord>& ik() const { return ik_; }

  // The character's skeleton and its joint objects (one per skeleton joint, in
  // skeleton order), handed over by the skinned mesh that made them. Clips pose
  // these joints; without a skeleton the controller only keeps time.
  void bindSkeleton(std::shared_ptr<const SkeletonAsset> s, std::vector<Ref<Transform>> joints);
  void takeRig(std::shared_ptr<const SkeletonAsset> s, std::vector<Ref<Transform>> joints) override {
    bindSkeleton(std::move(s), std::move(joints));
  }
  const SkeletonAsset* skeleton() const { return skeleton_.get(); }
  const std::vector<Ref<Transform>>& joints() const { return joints_; }

  // One step of the animation pass: advance states and transitions, pose
  // the bound joints from the states' clips, then root motion (to an
  // OnAnimatorMove hook when the object has one, else to the transform),
  // then the IK pass of each layer that has one and the IK bones.
  void advance(float dt);

  void OnEnable() override;
  void OnDisable() override;

  struct Runtime;
  struct BoundClip;

 private:
  friend void runAnimationPass(Engine& e);
  // The runtime follows `controller`, so content and code may set it either way.
  Runtime& sync() const;
  void reinstall() const;
  void traceState(int layer, const std::string& name) const;
  int param(std::string_view name, int type) const;
  void rootMotion();
  void ikPass();
  void bindPose();
  bool bindClip(const ClipDef& c, BoundClip& b);
  void sampleBound(const BoundClip& c, double nt, Pose& out);
  void poseJoints();
  void boneIK(const IKRecord& rec);
  void fire(const ControllerAsset& a, const AnimEventDef& ev);

  mutable std::unique_ptr<Runtime, void (*)(Runtime*)> rt_{nullptr, nullptr};
  Engine* engine_ = nullptr;  // the engine whose pass runs it, set when enabled
  std::uint64_t serial_ = 0;  // creation order
  glm::vec3 deltaPosition_{0};
  glm::quat deltaRotation_{1, 0, 0, 0};
  std::vector<IKRecord> ik_;
  int ikLayer_ = -1;
  std::shared_ptr<const SkeletonAsset> skeleton_;
  std::vector<Ref<Transform>> joints_;
  std::vector<const AnimEventDef*> pending_;  // the events of this advance, in order
};

// The animation pass of the frame: every enabled Animator of the engine, in creation order.
void runAnimationPass(Engine& e);
void registerAnimationTypes();

}  // namespace ht
