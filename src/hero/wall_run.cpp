// Wall detectors of the ground and air steps: the low/high obstacle test in
// front of a grounded hero, the wall run beside or in front of an airborne
// one, and the cool-down that keeps each wall run short.
#include <cmath>

#include "hero/HeroCtrl.h"
#include "platform/core/random.h"

namespace ht {

namespace {

constexpr const char* kRunBools[] = {"WallRunL", "WallRunR", "WallRunUp"};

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

}  // namespace ht
