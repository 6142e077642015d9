// The limp hero: going limp after a long fall or on request, following the
// tumbling body, and standing up again once it lies still.
#include "hero/HeroCtrl.h"
#include "platform/core/log.h"
#include "platform/math/math.h"

namespace ht {

namespace {

// The topmost transform of the hero's hierarchy and the hero's own body never
// go limp: in a level the hero hangs below a holder object, and its own body
// must stay the kinematic capsule that follows the bones.
bool isLimpBone(const Transform& t, const Transform& top, const Rigidbody* own) {
  const Rigidbody* body = t.gameObject().GetComponent<Rigidbody>();
  return body && &t != &top && body != own;
}

}  // namespace

bool HeroCtrl::ragdollReady() {
  if (rootB && rootB->gameObject().GetComponent<Rigidbody>()) return true;
  // Said once: without its root body the hero stays animated from then on.
  if (canRagdoll)
    Log::get().error("HeroCtrl on ", gameObject().path(), ": no \"root\" bone with a Rigidbody; the hero cannot go limp");
  canRagdoll = false;
  startRagdoll = false;
  return false;
}

void HeroCtrl::fallCheck() {
  if (!canRagdoll) return;
  if (st.IsTag("Fall") && a->enabled()) {
    if (st.normalizedTime > startRagTime && !a->IsInTransition(0)) StartRagdoll();
  } else if (startRagdoll) {
    StartRagdoll();
  }
}

void HeroCtrl::StartRagdoll() {
  if (!ragdollReady()) return;
  startRagdoll = true;
  a->cullingMode = AnimatorCullingMode::AlwaysAnimate;
  a->setEnabled(false);
  const glm::vec3 V = rb->velocity(), F = hero->forward(), R = hero->right();
  const float fwd = v, side = h;
  rb->setKinematic(true);
  Physics::IgnoreLayerCollision(8, 8, true);
  const glm::vec3 L = V + F * fwd * 2.0f + R * side * 2.0f + glm::vec3(0, -3, 0);
  // A second call while limp must not take the tumbling pose for the animated one.
  const bool keepPose = baseState != BaseState::PhysX;
  if (keepPose) limpPose.clear();
  const Transform& top = hero->root();
  for (const Ref<Transform>& b : bones) {
    // A bone removed since the start has nothing left to let go.
    if (keepPose) limpPose.emplace_back(b ? b->localPosition() : glm::vec3(0), b ? b->localRotation() : glm::quat());
    if (!b || !isLimpBone(*b, top, rb.get())) continue;
    GameObject& o = b->gameObject();
    Ref<Rigidbody> body = o.GetComponent<Rigidbody>();
    Ref<Collider> c{Label{"the bone's collider"}};
    c = o.GetComponent<Collider>();
    body->setKinematic(false);
    c->setTrigger(false);
    body->setDrag(0);
    body->setVelocity(L);
  }
  startRagdoll = false;
  StartCoroutine(JustHolster());
  baseState = BaseState::PhysX;
}

void HeroCtrl::_PhysX() {
  if (endRagdoll) EndRagdoll(1);
  limpSteps();
  if (baseState != BaseState::PhysX) takeBackPose();
}

// The animation takes the body back in the pose it had when it let go, once
// the frame's follow step has seen where the body lay.
void HeroCtrl::takeBackPose() {
  if (limpPose.size() == bones.size()) {
    for (std::size_t i = 1; i < bones.size(); ++i) {
      const Ref<Transform>& b = bones[static_cast<long long>(i)];
      if (!b) continue;
      b->setLocalPosition(limpPose[i].first);
      b->setLocalRotation(limpPose[i].second);
    }
  }
  limpPose.clear();
}

void HeroCtrl::limpSteps() {
  Rigidbody* rootBody = rootB ? rootB->gameObject().GetComponent<Rigidbody>() : nullptr;
  if (!rootBody) {
    // Nothing to follow or wait for: the hero lies where it is until the
    // climb key stands it up.
    ragdollReady();
    if (doClimb) EndRagdoll(1);
    return;
  }

  const glm::vec3 keep = rootB->position();
  hero->setPosition(math::lerp(hero->position(), keep, math::clamp(100 * Time::deltaTime(), 0, 1)));
  rootB->setPosition(keep);

  const float S = glm::length(rootBody->velocity());
  if (S <= endRagForce && grounded) {
    const glm::vec3 fwd = rootB->forward();
    const float alpha = math::angle(fwd - hero->up(), fwd);
    if (alpha >= 40) {
      a->SetInteger("RandomM", 0);
      MainRotationRagDoll(2);
      EndRagdoll(0);
    } else {
      rootBody->setVelocity({0, 0, 0});
      a->SetInteger("RandomM", 1);
      MainRotationRagDoll(-2);
      EndRagdoll(1);
    }
  } else if (doClimb) {
    MainRotationRagDoll(-2);
    EndRagdoll(1);
  }
}

void HeroCtrl::MainRotationRagDoll(float f) {
  const glm::vec3 P = rootB->position(), Rr = rootB->right();
  hero->LookAt({P.x + Rr.x * f, hero->position().y, P.z + Rr.z * f}, hero->up());
}

void HeroCtrl::EndRagdoll(int s) {
  rb->setKinematic(false);
  const Transform& top = hero->root();
  for (const Ref<Transform>& b : bones) {
    if (!b || !isLimpBone(*b, top, rb.get())) continue;
    GameObject& o = b->gameObject();
    o.GetComponent<Rigidbody>()->setKinematic(true);
    Ref<Collider> c{Label{"the bone's collider"}};
    c = o.GetComponent<Collider>();
    c->setTrigger(true);
  }
  a->setEnabled(true);
  // The body comes back to the animation from its entry state, as a freshly
  // enabled controller would: left in the fall it let go in, the next frame's
  // fall check would let go again.
  a->Rebind();
  st = AnimatorStateInfo{};
  a->cullingMode = AnimatorCullingMode::CullUpdateTransforms;
  a->SetBool("StandUp", true);
  a->SetInteger("RandomM", s);
  endRagdoll = false;
  baseState = BaseState::Base;
  enterWaterAround();
}

void HeroCtrl::standUpReset() {
  a->SetInteger("RandomM", 3);
  a->SetBool("StandUp", false);
}

}  // namespace ht
