/*
 * Moves the hero by the animator's root motion and adjusts the pose to the ground and the camera.
 * OnAnimatorMove sweeps the body by the clip's displacement, or sideways by the remembered
 * take-off speed while airborne. OnAnimatorIK sends layer 1 to the foot placement and layer 2 to
 * the look-at.
 */
#include <cmath>

#include "hero/HeroCtrl.h"
#include "platform/math/math.h"

namespace ht {

namespace {

bool inAir(const AnimatorStateInfo& s) { return s.IsTag("Jump") || s.IsTag("Fall"); }

}  // namespace

void HeroCtrl::OnAnimatorMove() {
  // Climbing, swimming, flying, the ragdoll and a pull-up place the body themselves.
  if ((baseState != BaseState::Base && baseState != BaseState::Combat) || pullUp_.on) {
    // Cleared so that a later jump or fall does not inherit a speed from before this state.
    takeOffVelocity = glm::vec3(0);
    return;
  }
  const float dt = Time::deltaTime();
  glm::vec3 motion = a->deltaPosition() * moveSpeed;
  // Jump and fall clips barely move the root, but a body in the air keeps the
  // speed it left the ground with.
  if (inAir(a->GetCurrentAnimatorStateInfo(0)) || (a->IsInTransition(0) && inAir(a->GetNextAnimatorStateInfo(0)))) {
    motion = glm::vec3(takeOffVelocity.x * dt, motion.y, takeOffVelocity.z * dt);
  } else if (dt > 0) {
    // Stored per second, so frames of other lengths cover the right distance: 0.1 units in 0.02 s
    // gives 5, which moves 0.05 in a 0.01 s airborne frame.
    takeOffVelocity = glm::vec3(motion.x, 0, motion.z) / dt;
  }
  // Swept, so walls stop the hero whatever the frame time.
  rb->SweepMove(motion);
  hero->setRotation(hero->rotation() * a->deltaRotation());
}

void HeroCtrl::OnAnimatorIK(int layer) {
  if (layer == 2)
    AimLookIK();
  else if (layer == 1)
    FeetPlacementIK();
}

void HeroCtrl::FeetPlacementIK() {
  if (!useIdleFeetPlacement) {
    if (a->GetLayerWeight(1) != 0) a->SetLayerWeight(1, 0);
    return;
  }
  if (!grounded || !st.IsTag("MoveTree")) return;

  const float w = a->GetLayerWeight(1);
  const float dt = Time::deltaTime();
  if (v == 0 && h == 0) {
    if (w < 1) a->SetLayerWeight(1, w + (dt + 0.1f));
  } else if (w > 0) {
    a->SetLayerWeight(1, w - (dt + 0.2f));
  }
  // w is still the weight from before this frame's ramp step.
  if (w <= 0.1f) return;

  const glm::vec3 start = hero->position() + hero->up();
  const glm::vec3 side = hero->right() / 4.5f;
  const glm::vec3 down{0, -1, 0};
  RaycastHit left, right;
  if (!Physics::Raycast(start - side, down, left, 2, groundLayers)) return;
  if (!Physics::Raycast(start + side, down, right, 2, groundLayers)) return;

  // Both rays start at one height, so the difference is the step between the feet: distances 1.0
  // and 1.2 lower the body by 0.2 at full weight.
  const float d = std::abs(left.distance - right.distance);
  if (d < 0.05f) return;

  a->SetIKPositionWeight(AvatarIKGoal::LeftFoot, w);
  a->SetIKPositionWeight(AvatarIKGoal::RightFoot, w);
  a->setBodyPosition(a->bodyPosition() - glm::vec3(0, math::clamp(w, 0, 1) * d, 0));
  a->SetIKPosition(AvatarIKGoal::LeftFoot, left.point + glm::vec3(0, 0.09f, 0));
  a->SetIKPosition(AvatarIKGoal::RightFoot, right.point + glm::vec3(0, 0.09f, 0));
}

void HeroCtrl::AimLookIK() {
  if (st.IsTag("Evade_F") || baseState != BaseState::Combat) return;
  const Transform& c = cam->transform();
  a->SetLookAtPosition(c.position() + c.forward() * 22.0f);
  a->SetLookAtWeight(1, 0.5f, 0.7f, 0, 0.5f);
}

}  // namespace ht
