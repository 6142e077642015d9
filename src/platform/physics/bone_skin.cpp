/*
 * Keeps physics bones and skin joints together, in the direction each bone's body calls for. The
 * first LateUpdate that finds the skin's joints pairs bones with joints by name and stores each
 * bone's pose relative to its joint. From then on a kinematic or bodiless bone follows its joint,
 * while a bone with a non-kinematic body drives it.
 */
#include "platform/physics/bone_skin.h"

#include "platform/core/log.h"
#include "platform/model/rig.h"
#include "platform/physics/physics.h"

namespace ht {

void BoneSkin::describe(TypeBuilder<BoneSkin>& t) {
  t.field("skin", &BoneSkin::skin).field("bones", &BoneSkin::bones).field("joints", &BoneSkin::joints);
}

void BoneSkin::bind() {
  const SkinnedMeshRenderer& s = *skin;
  if (s.joints().empty()) return;  // not started yet
  // Set before pairing, so a pair that fails is reported once and not tried again.
  bound_ = true;
  if (joints.size() != bones.size())
    Log::get().error("BoneSkin on ", gameObject().path(), ": ", bones.size(), " bones but ", joints.size(),
                     " joint names; the extra ones are left out");
  const std::size_t n = std::min(joints.size(), bones.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Ref<Transform>& bone = bones[static_cast<long long>(i)];
    Transform* joint = nullptr;
    for (const Ref<Transform>& j : s.joints())
      if (j && j->name() == joints[i]) joint = j.get();
    if (!bone || !joint) {
      Log::get().error("BoneSkin on ", gameObject().path(), ": no ", bone ? "joint \"" + joints[i] + "\"" : "bone",
                       " for pair ", i, "; it is left out");
      continue;
    }
    Pair p;
    p.bone = bone;
    p.joint = joint;
    // Offsets are in the joint's own frame: an unrotated joint at height 1 with its bone at 1.5
    // stores 0.5 up, so a limp, unrotated bone at 0.6 later puts the joint at 0.1.
    const glm::quat inv = glm::inverse(joint->rotation());
    p.offPos = inv * (bone->position() - joint->position());
    p.offRot = glm::normalize(inv * bone->rotation());
    pairs_.push_back(p);
  }
}

void BoneSkin::LateUpdate() {
  if (!bound_) bind();
  for (Pair& p : pairs_) {
    Transform* bone = p.bone.get();
    Transform* joint = p.joint.get();
    if (!bone || !joint) continue;
    const Rigidbody* body = bone->gameObject().GetComponent<Rigidbody>();
    const bool limp = body && !body->isKinematic;
    if (limp) {
      // Saved only on the change to limp, before the body's pose overwrites the joint's local one.
      if (!p.limp) {
        p.jointLocalPos = joint->localPosition();
        p.jointLocalRot = joint->localRotation();
      }
      const glm::quat q = glm::normalize(bone->rotation() * glm::inverse(p.offRot));
      joint->setRotation(q);
      joint->setPosition(bone->position() - q * p.offPos);
    } else {
      // The saved local pose must return first, since the bone's target below is computed from the
      // joint.
      if (p.limp) {
        joint->setLocalPosition(p.jointLocalPos);
        joint->setLocalRotation(p.jointLocalRot);
      }
      const glm::vec3 pos = joint->position() + joint->rotation() * p.offPos;
      const glm::quat rot = glm::normalize(joint->rotation() * p.offRot);
      // Only a joint that moved moves its bone: a still rig leaves its bodies untouched.
      if (glm::length(pos - bone->position()) > 1e-6f || std::abs(glm::dot(rot, bone->rotation())) < 1 - 1e-7f) {
        bone->setPosition(pos);
        bone->setRotation(rot);
      }
    }
    p.limp = limp;
  }
}

void registerBoneSkinType() {
  static const bool once = [] {
    Registry::get().add<BoneSkin>("BoneSkin");
    return true;
  }();
  (void)once;
}

}  // namespace ht
