#pragma once
// A character's skinned model. On start it builds the model's skeleton as
// scene objects under its own object ("Armature", then one object per joint,
// named as the model names them), so game code, physics bones and IK find
// and move joints by name like any transform; the renderer skins the mesh to
// wherever those objects are each frame.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/model/model.h"

namespace ht {

// A model file as a field: loaded with the scene, so a bad file is a content error there.
class ModelRef {
 public:
  ModelRef() = default;
  explicit ModelRef(std::shared_ptr<const ModelAsset> a) : a_(std::move(a)) {}
  const ModelAsset* get() const { return a_.get(); }
  const ModelAsset& operator*() const {
    if (!a_) throwMissing("model", "model");
    return *a_;
  }
  const ModelAsset* operator->() const { return &**this; }
  explicit operator bool() const { return a_ != nullptr; }
  const std::shared_ptr<const ModelAsset>& shared() const { return a_; }

 private:
  std::shared_ptr<const ModelAsset> a_;
};
// A file name under content/models/, or null.
void readField(const Json& j, ModelRef& v, LoadContext& ctx);

// What poses a rig's joints (the animator). The nearest one at or above a
// skinned mesh takes the skeleton and its joint objects as soon as they are built.
class RigPoser {
 public:
  virtual void takeRig(std::shared_ptr<const SkeletonAsset> skeleton, std::vector<Ref<Transform>> joints) = 0;

 protected:
  ~RigPoser() = default;
};

class SkinnedMeshRenderer : public Component {
 public:
  static void describe(TypeBuilder<SkinnedMeshRenderer>& t);
  // Characters stand this tall when `scale` asks for a fit.
  static constexpr float kFitHeight = 1.8f;

  ModelRef model;
  glm::vec4 tint{1, 1, 1, 1};  // sRGB, multiplies the texture; alpha below 1 is not drawn see-through
  // Metres per model unit; 0 fits the model's rest pose to kFitHeight.
  float scale = 0;
  // An image under content/models/ in place of the model's own (another skin); "" keeps it.
  std::string texture;

  void Start() override;

  // Built on start, in skeleton order; empty before.
  const std::vector<Ref<Transform>>& joints() const { return joints_; }
  Transform* armature() const { return armature_.get(); }
  // The scale in use: `scale`, or the fit.
  float modelScale() const;
  // The joint objects (null for one that is gone), resolved again only after
  // something was removed from the scene.
  const std::vector<Transform*>& jointObjects() const;

 private:
  std::vector<Ref<Transform>> joints_;
  Ref<Transform> armature_;
  mutable ResolvedRefs<Transform> resolved_;
};

// Pose jobs over the joint objects, one per skeleton joint in skeleton order
// (null for one that is gone). Reads each joint's local pose into `out`
// (resized to match), a missing joint at its rest pose.
void readJointPoses(const std::vector<Transform*>& joints, const Skeleton& s, std::vector<JointPose>& out);
// Puts each pose on its joint, setting only what differs, so a joint that
// holds still is never touched.
void writeJointPoses(const std::vector<Transform*>& joints, const std::vector<JointPose>& pose);

// The matrices the GPU skins with: joint world x inverse bind, one per joint in
// skeleton order, appended to `out`. A joint object that is gone stands at its
// rest pose under its parent.
void appendSkinMatrices(const SkinnedMeshRenderer& r, std::vector<glm::mat4>& out);

}  // namespace ht
