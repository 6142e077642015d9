/*
 * Runs one frame of the hero's base state and holds the evade, gait and landing helpers that
 * _Combat shares. _Base first lets a weapon, action, fly or climb request act, and may stop there;
 * it then refreshes st, handles ground or air movement and, outside transitions, drops animator
 * bools whose states have been reached. Double taps run beside it as coroutines guarded by flags,
 * while groundTime and CanLand carry landing readiness from frame to frame.
 */
#include "hero/HeroCtrl.h"

namespace ht {

void HeroCtrl::_Base() {
  const float dt = Time::deltaTime();

  // Only Continue opens the other requests; Taken skips them but still runs the rest of the frame.
  Step step = baseWeaponStep();
  if (step == Step::Continue) {
    if (doDance1 || doDance2 || doDance3 || doPullLever || doPushButton || doThrow)
      baseActionStep();
    else if (doFly)
      step = flyEntryStep();
    else if (doClimb)
      step = climbEntryStep();
  }
  if (step == Step::EndFrame) return;

  if (canEvade && !isDoubleTap) StartCoroutine(DoubleTap(doubleTapSpeed, coolDownSec_Evade));

  fallCheck();

  st = a->GetCurrentAnimatorStateInfo(0);

  if (grounded) {
    if (doJumpDown && canJump && !st.IsTag("Jump") && !st.IsTag("Land")) {
      AudioPlay(0);
      a->SetBool("Jump", true);
      if (!st.IsTag("LedgeJump")) rb->setVelocity(hero->up() * jumpHeight);
    }

    landingEffectStep();

    // Follows the jump, so only the vertical part of its launch velocity is kept.
    if (!rb->isKinematic) rb->setVelocity({0, rb->velocity().y, 0});

    if (canRotate && !doLShift) transform().Rotate({0, dt * mX * rotSpeed * 0.5f, 0}, true);

    unarmedAttackStep();

    gaitToggles(st.IsName("WalkTree.TreeW"), st.IsName("SprintTree.TreeS"), st.IsName("SneakTree.TreeSn"));

    WallGround();

    GameObject* under = groundHitValid ? groundHit.gameObject() : nullptr;
    a->SetBool("Balancing", under && under->layer == 9);

    landingReadinessGrounded(dt);
  } else {
    landingReadinessAirborne(dt);

    if (canRotate) transform().Rotate({0, dt * mX * rotSpeed * 0.5f, 0}, true);

    WallRun();

    // Set by _Climb when the hero jumps off a hold, and spent here once so it causes a single
    // jump.
    if (jumpOffNext) {
      a->SetBool("Jump", true);
      jumpOffNext = false;
    }
  }

  // During a blend st is still the state being left, so clearing bools by its tags waits until the
  // blend is over.
  if (a->IsInTransition(0)) return;

  // The whole jump / dance / action / stand-up else-chain.
  actionResets();

  comboResetStep();

  if (st.IsTag("Evade")) {
    a->SetBool("Evade_F", false);
    a->SetBool("Evade_B", false);
    a->SetBool("Evade_L", false);
    a->SetBool("Evade_R", false);
  }

  if (st.IsTag("WallRun") && grounded) {
    a->SetBool("WallRunL", false);
    a->SetBool("WallRunR", false);
    a->SetBool("WallRunUp", false);
  }
}

// Watches one direction at a time, forward first. isDoubleTap stays set until the watcher ends,
// cooldown included; with no direction pressed it is cleared at once, so a later frame can try
// again.
Routine HeroCtrl::DoubleTap(float tapSpeed, float coolDown) {
  isDoubleTap = true;
  RoutineHandle watcher;
  if (doFwd && !is2Fwd) {
    watcher = StartCoroutine(DoubleForward(tapSpeed, coolDown));
  } else if (doBack && !is2Back) {
    watcher = StartCoroutine(DoubleBack(tapSpeed, coolDown));
  } else if (doLeft && !is2Left) {
    watcher = StartCoroutine(DoubleLeft(tapSpeed, coolDown));
  } else if (doRight && !is2Right) {
    watcher = StartCoroutine(DoubleRight(tapSpeed, coolDown));
  } else {
    isDoubleTap = false;
    co_return;
  }
  co_await WaitRoutine{watcher};
  isDoubleTap = false;
}

namespace {

// One direction's double-tap window: the second tap counts only after 0.1 s
// and until the accumulated frame time reaches dTapSpeed.
Routine watchDirection(HeroCtrl& hc, bool& running, const bool& pressed, const char* evade, float dTapSpeed,
                       float coolDown) {
  running = true;
  float t = 0;
  co_await WaitSeconds{0.1};
  for (;;) {
    if (t >= dTapSpeed) {
      running = false;
      co_return;
    }
    // Counts one frame's time per pass, starting after the 0.1 s wait, so that wait is not part of
    // dTapSpeed.
    t += Time::deltaTime();
    co_await WaitSeconds{0.01};
    if (pressed) {
      hc.a->SetBool(evade, true);
      co_await WaitSeconds{coolDown};
      running = false;
      co_return;
    }
  }
}

}  // namespace

Routine HeroCtrl::DoubleForward(float dTapSpeed, float coolDown) {
  return watchDirection(*this, is2Fwd, doFwd, "Evade_F", dTapSpeed, coolDown);
}
Routine HeroCtrl::DoubleBack(float dTapSpeed, float coolDown) {
  return watchDirection(*this, is2Back, doBack, "Evade_B", dTapSpeed, coolDown);
}
Routine HeroCtrl::DoubleLeft(float dTapSpeed, float coolDown) {
  return watchDirection(*this, is2Left, doLeft, "Evade_L", dTapSpeed, coolDown);
}
Routine HeroCtrl::DoubleRight(float dTapSpeed, float coolDown) {
  return watchDirection(*this, is2Right, doRight, "Evade_R", dTapSpeed, coolDown);
}

// Each key toggles its gait: pressed while in that gait it drops back to the
// default one, otherwise it selects the gait and clears the other two.
void HeroCtrl::gaitToggles(bool inWalk, bool inSprint, bool inSneak) {
  auto pick = [this](const char* on, const char* offA, const char* offB) {
    a->SetBool(on, true);
    a->SetBool(offA, false);
    a->SetBool(offB, false);
  };
  // One gait key is handled per call: walk wins over sprint, and sprint over sneak.
  if (doWalk) {
    if (inWalk)
      a->SetBool("Walking", false);
    else
      pick("Walking", "Sneaking", "Sprinting");
  } else if (doSprint) {
    if (inSprint)
      a->SetBool("Sprinting", false);
    else
      pick("Sprinting", "Walking", "Sneaking");
  } else if (doSneak) {
    if (inSneak)
      a->SetBool("Sneaking", false);
    else
      pick("Sneaking", "Walking", "Sprinting");
  }
}

// Sets CanLand after 0.4 s on the ground if it was off. Once it is on, groundTime is held at zero,
// so the next take-off starts counting from there.
void HeroCtrl::landingReadinessGrounded(float dt) {
  if (a->GetBool("CanLand")) {
    groundTime = 0;
  } else {
    groundTime += dt;
    if (groundTime >= 0.4f) a->SetBool("CanLand", true);
  }
}

// Taking off from zero, CanLand goes off and returns after 0.2 s in the air, so a shorter hop does
// not count as ready to land. Past 0.3 s the timer stops and CanLand is left alone.
void HeroCtrl::landingReadinessAirborne(float dt) {
  if (groundTime <= 0.3f) {
    groundTime += dt;
    a->SetBool("CanLand", groundTime >= 0.2f);
  }
}

}  // namespace ht
