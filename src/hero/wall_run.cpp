// Wall detectors of the ground and air steps: the low/high obstacle test in
// front of a grounded hero, the wall run beside or in front of an airborne
// one, the cool-down that keeps each wall run short, and the pull-up onto
// the top of a wall run up to its edge.
#include <algorithm>
#include <cmath>

#include "hero/HeroCtrl.h"
#include "platform/core/random.h"

namespace ht {

namespace {

constexpr const char* kRunBools[] = {"WallRunL", "WallRunR", "WallRunUp"};

// How far above the feet a hand still finds a top to pull up on, and the
// speeds of the pull-up: the rise as fast as the run up the wall.
constexpr float kPullUpReach = 1.5f;
constexpr float kRiseSpeed = 3.0f;
constexpr float kStepSpeed = 2.5f;
// Lower tops are steps: the feet take those.
constexpr float kLowestTop = 0.3f;
// Clearance over the top while the body passes onto it.
constexpr float kOverTop = 0.02f;

void dropWallRun(Animator& a) {
  for (const char* b : kRunBools) a.SetBool(b, false);
}

}  // namespace

void HeroCtrl::WallGround() {
  if (v < 0.5f) {
    a->SetBool("WallLow", false);
    a->SetBool("WallHigh", false);
    return;
  }
  const glm::vec3 pos = hero->position();
  const glm::vec3 up = hero->up();
  const glm::vec3 fwd = hero->forward();
  const float len = 1.6f * col->radius;
  const bool high = Physics::Raycast(pos + 1.4f * up, fwd, len, wallRunLayers);
  const bool low = Physics::Raycast(pos + 0.6f * up, fwd, len, wallRunLayers);
  if (doJumpDown) a->SetInteger("RandomM", Random::range(0, 3));
  a->SetBool("WallLow", low && !high);
  a->SetBool("WallHigh", high);
}

void HeroCtrl::WallRun() {
  if (!canWallRun || v < 0.2f) return;

  const glm::vec3 from = hero->position() + hero->up();
  const glm::vec3 up = hero->up();
  const glm::vec3 right = hero->right();
  const glm::vec3 fwd = hero->forward();
  const float len = col->radius + 0.2f;
  const bool left = Physics::Raycast(from, fwd * 0.25f - right, len, wallRunLayers);
  const bool rightHit = Physics::Raycast(from, right + fwd * 0.25f, len, wallRunLayers);
  const bool front = Physics::Raycast(from, fwd, len, wallRunLayers);

  // Mid-blend the state test would read the state being left, and a
  // kinematic body is placed by someone else.
  if (a->IsInTransition(0) || rb->isKinematic) return;

  // Each new wall run opens its own short window and the pause after it.
  auto startRun = [&](const char* state, const char* param) {
    if (st.IsName(state)) return;
    a->SetBool(param, true);
    StartCoroutine(WallRunCoolDown(coolDownSec_WallRun));
  };
  if (left) {
    rb->setVelocity(fwd * std::abs(v) + up * 3.0f);
    startRun("WallRun.RunL", "WallRunL");
  } else if (rightHit) {
    rb->setVelocity(fwd * std::abs(v) + up * 3.0f);
    startRun("WallRun.RunR", "WallRunR");
  } else if (front) {
    rb->setVelocity(fwd * 0.5f);
    startRun("WallRun.RunUp", "WallRunUp");
  } else {
    // The waist has come over the top of the wall run up: a top within
    // reach is climbed onto rather than fallen from.
    if (a->GetBool("WallRunUp") && startPullUp()) return;
    dropWallRun(*a);
    return;
  }

  if (doJumpDown) a->SetBool("Jump", true);

  a->SetBool("WallRunL", left);
  a->SetBool("WallRunR", rightHit);
  a->SetBool("WallRunUp", front);
}

Routine HeroCtrl::WallRunCoolDown(float sec) {
  canWallRun = true;
  co_await WaitSeconds{sec * 0.25};
  canWallRun = false;
  dropWallRun(*a);
  co_await WaitSeconds{sec};
  canWallRun = true;
}

bool HeroCtrl::startPullUp() {
  const glm::vec3 feet = hero->position();
  const glm::vec3 up = hero->up();
  const glm::vec3 fwd = hero->forward();
  // Far enough in for the whole capsule to stand on a top whose face was
  // still in reach of the front ray.
  const float in = 2 * col->radius + 0.25f;
  RaycastHit top;
  if (!Physics::Raycast(feet + fwd * in + up * kPullUpReach, -up, top, kPullUpReach - kLowestTop, groundLayers,
                        QueryTriggers::Ignore))
    return false;
  if (glm::dot(top.normal, up) < std::cos(glm::radians(45.0f))) return false;
  const float rise = kPullUpReach - top.distance + kOverTop;
  const glm::vec3 over = feet + up * rise;
  const glm::vec3 onto = over + fwd * in;
  // The whole way must be free, or the hero would be pulled through
  // something: an overhang above, a body standing on the top.
  const float spacing = 0.2f;
  for (float d = spacing; d < rise; d += spacing)
    if (!capsuleFits(feet + up * d)) return false;
  for (float d = 0; d < in; d += spacing)
    if (!capsuleFits(over + fwd * d)) return false;
  if (!capsuleFits(onto)) return false;

  rb->setVelocity(glm::vec3(0));
  rb->setKinematic(true);
  pullUp_ = LedgePullUp{true, feet, over, onto, rise / kRiseSpeed, in / kStepSpeed, 0};
  dropWallRun(*a);
  a->SetBool("WallRunTop", true);
  return true;
}

bool HeroCtrl::capsuleFits(glm::vec3 feet) const {
  // A little slimmer than the capsule so that a wall it slides along does not count.
  const float r = col->radius * 0.9f;
  for (glm::vec3 at : capsuleSpheres(feet))
    for (Collider* c : Physics::OverlapSphere(at, r, groundLayers, QueryTriggers::Ignore))
      if (c && c->attachedRigidbody() != rb.get()) return false;
  return true;
}

bool HeroCtrl::pullUpStep() {
  if (!pullUp_.on) return false;
  // Going limp, or water taking the hero, ends the pull-up where it is.
  if (startRagdoll || (baseState != BaseState::Base && baseState != BaseState::Combat)) {
    endPullUp();
    return false;
  }
  pullUp_.t += Time::deltaTime();
  const float t = pullUp_.t;
  if (t < pullUp_.rise) {
    hero->setPosition(glm::mix(pullUp_.from, pullUp_.over, t / pullUp_.rise));
  } else if (t < pullUp_.rise + pullUp_.step) {
    hero->setPosition(glm::mix(pullUp_.over, pullUp_.onto, (t - pullUp_.rise) / pullUp_.step));
  } else {
    hero->setPosition(pullUp_.onto);
    endPullUp();
  }
  return true;
}

void HeroCtrl::endPullUp() {
  pullUp_.on = false;
  rb->setKinematic(false);
  rb->setVelocity(glm::vec3(0));
  a->SetBool("WallRunTop", false);
}

}  // namespace ht
