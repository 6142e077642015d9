// Special attacks started by the action inputs of _Base, the landing effect
// and the jump, dance and action resets.
#include <array>

#include "hero/HeroCtrl.h"
#include "platform/core/log.h"

namespace ht {
namespace {

GameObject* spawnAt(const TemplateRef& t, const Ref<Transform>& point) {
  return Instantiate(t, point->position(), point->rotation());
}

// A copy may already be gone by the time its removal is due.
void removeLater(const Ref<GameObject>& copy, float seconds) {
  if (GameObject* o = copy.get()) Destroy(o, seconds);
}

// The vegetable, bomb and fire attacks all spawn at the three VB points, in order.
std::array<Ref<GameObject>, 3> spawnAtVB(const HeroCtrl& h, const TemplateRef& t) {
  Ref<GameObject> c1 = spawnAt(t, h.insPointEffectVB1);
  Ref<GameObject> c2 = spawnAt(t, h.insPointEffectVB2);
  Ref<GameObject> c3 = spawnAt(t, h.insPointEffectVB3);
  return {c1, c2, c3};
}

}  // namespace

void HeroCtrl::baseActionStep() {
  // One latch for all four attacks: the animation always plays, the effect only when none runs.
  auto launch = [this](Routine (HeroCtrl::*attack)()) {
    if (!AttackCallingOne) return;
    StartCoroutine((this->*attack)());
    AttackCallingOne = false;
  };
  if (doDance1 || doDance2 || doDance3) {
    a->SetBool("Dance", true);
    a->SetInteger("RandomM", doDance1 ? 1 : doDance2 ? 2 : 3);
    launch(&HeroCtrl::waitforVegitableAttack);
  } else if (doPullLever) {
    a->SetBool("Pull", true);
    launch(&HeroCtrl::waitforFiredeActive);
  } else if (doPushButton) {
    a->SetBool("Push", true);
    launch(&HeroCtrl::waitforBombAttack);
  } else if (doThrow) {
    a->SetBool("Throw", true);
    AudioPlay(1);
    launch(&HeroCtrl::waitforHammerAttack);
  }
}

Routine HeroCtrl::waitforVegitableAttack() {
  co_await WaitSeconds{1.3};
  const auto copies = spawnAtVB(*this, effectvegitable);
  AttackCallingOne = true;
  for (const auto& c : copies) removeLater(c, 7);
}

Routine HeroCtrl::waitforBombAttack() {
  co_await WaitSeconds{0.7};
  const auto copies = spawnAtVB(*this, effectColorBomb);
  AttackCallingOne = true;
  for (const auto& c : copies) removeLater(c, 7);
}

Routine HeroCtrl::waitforHammerAttack() {
  co_await WaitSeconds{1.4};
  Ref<GameObject> c = spawnAt(effect, insPointEffectHammer);
  AttackCallingOne = true;
  removeLater(c, 10);
}

Routine HeroCtrl::waitforFiredeActive() {
  Ref<GameObject> fire = spawnAt(effectFire, insPointEffect);
  co_await WaitSeconds{0.5};
  const auto copies = spawnAtVB(*this, effectColorBomb);
  AttackCallingOne = true;
  removeLater(fire, 5);
  for (const auto& c : copies) removeLater(c, 7);
}

void HeroCtrl::landingEffectStep() {
  if (!groundcheck) return;
  Log::get().line("jump false 1");
  if (landingEffect) removeLater(spawnAt(landingEffect, insPointEffect), 10);
  groundcheck = false;
}

void HeroCtrl::actionResets() {
  if (st.IsTag("Jump") || st.IsTag("LedgeJump")) {
    a->SetBool("Jump", false);
    Log::get().line("jump false");
    // Armed in the air only: a short hop lands while the jump state still
    // plays, and re-arming on the ground spawned an effect (and its push on
    // the hero) every frame until it ended, launching the hero skywards.
    if (!grounded) groundcheck = true;
  } else if (st.IsTag("Dance")) {
    a->SetBool("Dance", false);
  } else if (st.IsTag("Action")) {
    a->SetBool("Pull", false);
    a->SetBool("Push", false);
    a->SetBool("Throw", false);
  } else if (st.IsTag("StandUp")) {
    standUpReset();
  }
}

}  // namespace ht
