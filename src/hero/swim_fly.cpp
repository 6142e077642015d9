// Swimming and flying: the water volumes, the two free-movement handlers, the
// take-off from the base state and the body pitch after the frame's pose.
#include <algorithm>

#include "hero/HeroCtrl.h"
#include "platform/math/math.h"

namespace ht {

namespace {

// The turn rate in water and air is tied to the physics step on purpose,
// although the handlers run every frame.
constexpr float kFreeTurnRate = 55;

bool isWater(const Collider& c) { return c.gameObject().name == "WaterTrigger"; }

}  // namespace

bool HeroCtrl::honoursWater(const Collider& c) const {
  return isWater(c) && canSwim && baseState != BaseState::PhysX;
}

void HeroCtrl::OnTriggerEnter(Collider& c) {
  if (!honoursWater(c)) return;
  distY = c.bounds().max().y;
  rb->setUseGravity(false);
  rb->setVelocity(glm::vec3(0, -1, 0) * 5.0f);
  if (animCtrl.swim) {
    a->setController(animCtrl.swim);
    StartCoroutine(JustHolster());
    baseState = BaseState::Swim;
  }
}

std::array<glm::vec3, 3> HeroCtrl::capsuleSpheres(glm::vec3 feet) const {
  const glm::vec3 up = hero->up();
  const glm::vec3 middle = feet + up * col->center.y;
  const float reach = std::max(0.0f, col->height * 0.5f - col->radius);
  return {middle - up * reach, middle, middle + up * reach};
}

void HeroCtrl::enterWaterAround() {
  for (glm::vec3 at : capsuleSpheres(hero->position()))
    for (Collider* c : Physics::OverlapSphere(at, col->radius, kAllLayers, QueryTriggers::Collide)) {
      if (baseState == BaseState::Swim) return;
      if (c && c->isTrigger && honoursWater(*c)) OnTriggerEnter(*c);
    }
}

void HeroCtrl::OnTriggerExit(Collider& c) {
  if (!honoursWater(c)) return;
  distY = 0;
  rb->setUseGravity(true);
  if (animCtrl.baseC) {
    rb->setDrag(baseDrag);
    a->setController(animCtrl.baseC);
    baseState = BaseState::Base;
  }
}

void HeroCtrl::Floating(float distToSurf, glm::vec3 liftVec) {
  const glm::vec3 target = distToSurf > offsetToSurf ? liftVec : -liftVec;
  const glm::vec3 vel = rb->velocity();
  rb->setVelocity(vel + (target - vel) * math::clamp01(2 * Time::deltaTime()));
}

void HeroCtrl::freeTurn() {
  if (mX != 0) transform().Rotate({0, mX * Time::fixedDeltaTime() * diveRotSpeed * kFreeTurnRate, 0}, true);
}

void HeroCtrl::_Swim() {
  const float d = distY - hero->position().y;
  Floating(d, liftVector);
  a->SetFloat("WaterLevel", d);
  rb->setDrag(waterDrag);
  freeTurn();

  if (h == 0 && v == 0) return;

  const glm::vec3 right = hero->right();
  if (d >= offsetToSurf) {
    rb->setVelocity(math::normalized(right * h + cam->transform().forward() * v) * swimSpeed);
  } else if (grounded) {
    rb->setVelocity(math::normalized(right * h + hero->forward() * v) * swimSpeed);
  } else {
    const glm::vec3 target = -liftVector + right * h + hero->forward() * v;
    const glm::vec3 vel = rb->velocity();
    rb->setVelocity(vel + (target - vel) * math::clamp01(2 * Time::deltaTime()));
  }
}

void HeroCtrl::_Fly() {
  rb->setDrag(flyDrag);
  freeTurn();

  if (doFly) {
    rb->setUseGravity(true);
    if (animCtrl.baseC) {
      rb->setDrag(baseDrag);
      a->setController(animCtrl.baseC);
      baseState = BaseState::Base;
    }
  }

  if (h == 0 && v == 0) return;

  if (grounded) {
    groundTime += Time::deltaTime();
    if (groundTime > 0.6f) {
      rb->setVelocity(glm::vec3(0, 1, 0) * 22.0f * std::min(groundTime, 1.0f));
      groundTime = 0;
    }
  } else {
    rb->setVelocity(math::normalized(hero->right() * h + cam->transform().forward() * v) * flySpeed);
  }
}

Step HeroCtrl::flyEntryStep() {
  AudioPlay(2);
  if (!canFly) return Step::EndFrame;
  rb->setUseGravity(false);
  a->SetBool("Jump", true);
  rb->setVelocity(glm::vec3(0, 1, 0) * 5.0f);
  if (animCtrl.fly) {
    a->setController(animCtrl.fly);
    StartCoroutine(JustHolster());
    baseState = BaseState::Fly;
  }
  return Step::Continue;
}

void HeroCtrl::bodyPitchStep() {
  if (canSwim && baseState == BaseState::Swim)
    DiveRotation(diveRotSpeed);
  else if (canFly && baseState == BaseState::Fly)
    DiveRotation(flyRotSpeed);
  else
    pitchBone(0);
}

void HeroCtrl::DiveRotation(float speed) {
  const float A = math::angle(cam->transform().forward(), hero->up());
  const float a = A < 150 ? A - 90 : 140;
  const float target = grounded ? 0 : a;
  curAngle += (target - curAngle) * math::clamp01(Time::deltaTime() * speed);
  pitchBone(curAngle > 5 ? curAngle : 0);
}

// The tilt goes on top of the bone's pose of this frame. An animator that
// poses the bone gives a fresh pose each frame; one that does not leaves our
// own last write, and the tilt then goes on the pose from before it, so it
// never adds up frame by frame and a zero tilt gives the pose back.
void HeroCtrl::pitchBone(float degrees) {
  if (Transform* body = pitchBody.get()) {
    // Read back through the transform, our write may differ in the last bits.
    const bool ours = pitch_.applied && math::angle(body->localRotation(), pitch_.written) < 1e-3f;
    if (!ours) {
      pitch_.pose = body->localRotation();
      pitch_.posePos = body->localPosition();
    }
    if (degrees == 0) {
      if (ours) {
        body->setLocalRotation(pitch_.pose);
        body->setLocalPosition(pitch_.posePos);
      }
      pitch_.applied = false;
      return;
    }
    // Leaning forward about the hips, which stay where they are.
    const glm::quat tilt = math::euler(degrees, 0, 0);
    const glm::vec3 hips(0, pitchPivotHeight, 0);
    pitch_.written = tilt * pitch_.pose;
    body->setLocalRotation(pitch_.written);
    body->setLocalPosition(hips + tilt * (pitch_.posePos - hips));
    pitch_.applied = true;
    return;
  }
  if (!rootB) {
    // Reported once by the reference itself; the hero swims and flies untilted.
    if (degrees == 0 || pitch_.missingReported) return;
    pitch_.missingReported = true;
    rootB->localRotation();
  }
  Transform& bone = *rootB;
  const bool ours = pitch_.applied && bone.localRotation() == pitch_.written;
  if (!ours) pitch_.pose = bone.localRotation();
  if (degrees == 0) {
    if (ours) bone.setLocalRotation(pitch_.pose);
    pitch_.applied = false;
    return;
  }
  pitch_.written = pitch_.pose * math::euler(0, degrees, 0);
  bone.setLocalRotation(pitch_.written);
  pitch_.applied = true;
}

}  // namespace ht
