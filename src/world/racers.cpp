/*
 * Steers computer riders along a chain of rings and guides the player through another. A rider
 * heads for BikesTarget until it enters a TaretsForAI trigger, which hands it the next target,
 * speed and gravity, or stops it at the end. For the player, RingTrigger accepts only the ring in
 * ArrowPointer::Target, then moves that shared target on, and the arrow turns towards it.
 */
#include "world/racers.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"

namespace ht {

void BikesAI::describe(TypeBuilder<BikesAI>& t) {
  t.field("BikesTarget", &BikesAI::BikesTarget)
      .field("maxForwardSpeed", &BikesAI::maxForwardSpeed)
      .field("gravity", &BikesAI::gravity);
}

void BikesAI::Start() {
  controller = GetComponent<CharacterController>();
}

void BikesAI::Update() {
  if (!BikesTarget) {
    Log::get().line("Bike Null");
    // Nothing moves without a target; the ring that supplies one also sets gravity again.
    gravity = 0;
    return;
  }
  const float dt = Time::deltaTime();
  glm::vec3 toTarget = BikesTarget->position() - transform().position();
  // Drops the height difference, so the bike turns level instead of tilting towards a higher or
  // lower ring.
  toTarget.y = 0;
  const glm::quat look = math::lookRotation(toTarget, math::kUp);
  // Turns a share of the remaining angle: 0.2 at a 0.02 s frame. The cap stops a frame longer than
  // 0.1 s from overshooting.
  transform().setRotation(math::slerp(transform().rotation(), look, std::min(dt * 10.0f, 1.0f)));
  // The 0.5 halves the speed: maxForwardSpeed 20 moves at 10. In the air the last direction is
  // kept while gravity builds up in y.
  if (controller->isGrounded()) moveDirection = transform().TransformDirection({0, 0, 0.5f}) * maxForwardSpeed;
  moveDirection.y -= gravity * dt;
  controller->Move(moveDirection * dt);
}

void TaretsForAI::describe(TypeBuilder<TaretsForAI>& t) {
  t.field("NextRing", &TaretsForAI::NextRing)
      .field("Bike", &TaretsForAI::Bike)
      .field("BikeTag", &TaretsForAI::BikeTag)
      .field("BikeSpeed", &TaretsForAI::BikeSpeed)
      .field("gravity", &TaretsForAI::gravity);
}

void TaretsForAI::OnTriggerEnter(Collider& other) {
  // Other objects pass through without effect; only the configured tag counts.
  if (other.gameObject().tag != BikeTag) return;
  auto* racer = other.gameObject().GetComponent<BikesAI>();
  if (!racer) throw StopHandler(other.gameObject().path() + " has no BikesAI");
  if (NextRing) {
    racer->BikesTarget = &NextRing->transform();
    racer->maxForwardSpeed = BikeSpeed;
    racer->gravity = gravity;
  } else {
    // No next ring means the end of the course: the speed drops to 0 and the body stops reacting
    // to forces.
    racer->maxForwardSpeed = 0;
    auto* body = other.gameObject().GetComponent<Rigidbody>();
    if (!body) throw StopHandler(other.gameObject().path() + " has no Rigidbody");
    body->setKinematic(true);
  }
}

void RingTrigger::describe(TypeBuilder<RingTrigger>& t) { t.field("NextRing", &RingTrigger::NextRing); }

void RingTrigger::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  // Rings count only in order.
  if (&gameObject() != ArrowPointer::Target.get()) return;
  if (NextRing) {
    // The next ring is switched on before this one is destroyed, and becomes the only one that
    // counts.
    NextRing->SetActive(true);
    ArrowPointer::Target = NextRing;
  } else {
    GameObject* arrow = FindWithTag("Arrow");
    if (!arrow) throw StopHandler("no object tagged Arrow");
    arrow->SetActive(false);
  }
  Destroy(&gameObject());
}

// Static, so the rings and the arrow share one target without references to each other.
Ref<GameObject> ArrowPointer::Target{Label{"ArrowPointer.Target"}};

void ArrowPointer::describe(TypeBuilder<ArrowPointer>&) {}

void ArrowPointer::Start() {
  // The chain begins at the ring tagged FirstRing; entering another ring does not advance it.
  Target = FindWithTag("FirstRing");
}

void ArrowPointer::Update() { transform().LookAt(Target->transform().position(), math::kUp); }

void ArrowFindLOcation::describe(TypeBuilder<ArrowFindLOcation>& t) {
  t.field("Targets", &ArrowFindLOcation::Targets);
}

// Points at the object set in Targets, independent of the shared ring target.
void ArrowFindLOcation::Update() { transform().LookAt(Targets->position(), math::kUp); }

}  // namespace ht
