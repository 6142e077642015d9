/*
 * Turns a loaded model into joint objects in the scene, and turns those objects back into skinning
 * matrices. Start builds an armature with one object per joint and hands them to the nearest
 * RigPoser. From then on the transforms hold the pose: readJointPoses and writeJointPoses copy it
 * out and in, and appendSkinMatrices uses whatever they hold when it is called. The arrays run in
 * skeleton order, parents before children, which lets Start and the matrix pass finish in one
 * sweep.
 */
#include "platform/model/rig.h"

#include <algorithm>
#include <filesystem>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ht {

void readField(const Json& j, ModelRef& v, LoadContext& ctx) {
  if (j.is_null()) {
    v = ModelRef();
    return;
  }
  if (!j.is_string()) ctx.fail("expected a model file name, found " + jsonKind(j));
  const std::string& name = j.get_ref<const std::string&>();
  if (!plainContentName(name))
    ctx.fail("a model is a plain file name in content/models/ (no '/', '\\', '..' or control characters), found " +
             quoteText(name));
  // Without a running engine, names resolve against the working directory.
  Engine* e = Engine::currentOrNull();
  const std::string dir = e ? e->contentDir() : std::string(".");
  try {
    v = ModelRef(loadModel(dir, name));
  } catch (const ContentError& err) {
    ctx.fail("in " + err.file + ": " + err.message);
  }
}

namespace {

// Scaling the rotation's columns gives rotation times scale without a full matrix product: s = (2,
// 1, 1) doubles only the first column.
glm::mat4 trs(glm::vec3 t, glm::quat r, glm::vec3 s) {
  glm::mat4 m = glm::mat4_cast(r);
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = glm::vec4(t, 1);
  return m;
}

// One climb to the root, multiplying local matrices on the way.
glm::mat4 worldOf(const Transform& t) {
  glm::mat4 m = trs(t.localPosition(), t.localRotation(), t.localScale());
  // Each ancestor multiplies from the left, so a joint under an armature under a root ends as root
  // * armature * joint.
  for (const Transform* p = t.parent(); p; p = p->parent())
    m = trs(p->localPosition(), p->localRotation(), p->localScale()) * m;
  return m;
}

}  // namespace

void appendSkinMatrices(const SkinnedMeshRenderer& r, std::vector<glm::mat4>& out) {
  const ModelAsset* m = r.model.get();
  if (!m) return;
  const Skeleton& s = m->anim.skeleton;
  const std::size_t n = s.size();
  Transform* arm = r.armature();
  // With no armature, as before Start, the renderer's own transform with the same uniform scale
  // stands in, so the rest pose comes out at the size the rig will have.
  const glm::mat4 armWorld =
      arm ? worldOf(*arm) : worldOf(r.transform()) * glm::scale(glm::mat4(1), glm::vec3(r.modelScale()));
  const std::vector<Transform*>& joints = r.jointObjects();
  const std::size_t known = joints.size();
  // Scratch kept between calls: each joint's world matrix, so a child reads
  // its parent's without composing it again.
  thread_local std::vector<glm::mat4> worldKept;
  // Matrices left from the last call are harmless: a parent's index is lower than its child's, so
  // each entry is written before it is read.
  worldKept.resize(n);
  // Raw pointers: stores through them cannot make the compiler reload a vector.
  Transform* const* objects = joints.data();
  glm::mat4* world = worldKept.data();
  const int* parent = s.parent.data();
  const glm::mat4* bind = s.inverseBind.data();
  for (std::size_t i = 0; i < n; ++i) {
    const int p = parent[i];
    const glm::mat4& parentWorld = p >= 0 ? world[p] : armWorld;
    Transform* t = i < known ? objects[i] : nullptr;
    // A root should hang from the armature, other joints from their parent's object. This is null
    // when that object is gone, which sends a surviving child to the full climb below.
    Transform* expected = p < 0 ? arm : static_cast<std::size_t>(p) < known ? objects[p] : nullptr;
    if (!t) {
      world[i] = parentWorld * trs(s.rest[i].t, s.rest[i].r, s.rest[i].s);
    } else if (expected && t->parent() == expected) {
      // The parent's matrix can be reused only while the object still hangs directly from the
      // expected one.
      world[i] = parentWorld * trs(t->localPosition(), t->localRotation(), t->localScale());
    } else {
      world[i] = worldOf(*t);  // moved elsewhere in the scene: its own world transform
    }
    out.push_back(world[i] * bind[i]);  // not resize: that would zero each matrix first
  }
}

void readJointPoses(const std::vector<Transform*>& joints, const Skeleton& s, std::vector<JointPose>& out) {
  const std::size_t n = joints.size();
  out.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    // An index past the skeleton's rest poses gets the identity pose.
    if (const Transform* t = joints[j])
      out[j] = {t->localPosition(), t->localRotation(), t->localScale()};
    else
      out[j] = j < s.rest.size() ? s.rest[j] : JointPose{};
  }
}

void writeJointPoses(const std::vector<Transform*>& joints, const std::vector<JointPose>& pose) {
  // The shorter list decides: surplus joints keep their pose and surplus poses are ignored.
  const std::size_t n = std::min(joints.size(), pose.size());
  for (std::size_t j = 0; j < n; ++j) {
    Transform* t = joints[j];
    if (!t) continue;
    const JointPose& p = pose[j];
    if (t->localPosition() != p.t) t->setLocalPosition(p.t);
    if (t->localRotation() != p.r) t->setLocalRotation(p.r);
    if (t->localScale() != p.s) t->setLocalScale(p.s);
  }
}

void SkinnedMeshRenderer::describe(TypeBuilder<SkinnedMeshRenderer>& t) {
  t.field("model", &SkinnedMeshRenderer::model)
      .field("tint", &SkinnedMeshRenderer::tint)
      .field("scale", &SkinnedMeshRenderer::scale)
      .field("texture", &SkinnedMeshRenderer::texture);
}

// Zero or a negative scale asks for the fit: a rest height of 0.9 gives 1.8 / 0.9 = 2. A missing
// or flat model gets 1, which avoids dividing by almost nothing.
float SkinnedMeshRenderer::modelScale() const {
  if (scale > 0) return scale;
  const ModelAsset* m = model.get();
  float h = m ? m->restHeight() : 0;
  return h > 1e-6f ? kFitHeight / h : 1.0f;
}

const std::vector<Transform*>& SkinnedMeshRenderer::jointObjects() const {
  return resolved_.of(joints_, joints_.size());
}

void SkinnedMeshRenderer::Start() {
  if (!joints_.empty() || armature_) return;
  // Dereferencing an unset model ends in throwMissing, before any object is created.
  const ModelAsset& m = *model;
  const Skeleton& s = m.anim.skeleton;
  Engine& engine = Engine::current();
  GameObject* arm = engine.createObject("Armature", &transform());
  float k = modelScale();
  // The scale sits on the armature alone, so joint poses stay in model units.
  arm->transform().setLocalScale(glm::vec3(k));
  armature_ = &arm->transform();
  std::vector<Transform*> made(s.size(), nullptr);
  for (std::size_t i = 0; i < s.size(); ++i) {
    Transform* parent = s.parent[i] >= 0 ? made[s.parent[i]] : &arm->transform();
    GameObject* o = engine.createObject(s.names[i], parent);
    Transform& t = o->transform();
    t.setLocalPosition(s.rest[i].t);
    t.setLocalRotation(s.rest[i].r);
    t.setLocalScale(s.rest[i].s);
    made[i] = &t;
  }
  joints_.assign(made.begin(), made.end());
  // Filling the list removes nothing from the scene, so pointers resolved earlier must be dropped
  // by hand.
  resolved_.forget();
  // This shared pointer points at the animation data but shares ownership of the whole model,
  // which therefore lives as long as the poser keeps it.
  if (RigPoser* a = gameObject().GetComponentInParent<RigPoser>())
    a->takeRig(std::shared_ptr<const SkeletonAsset>(model.shared(), &model.shared()->anim), joints_);
}

}  // namespace ht
