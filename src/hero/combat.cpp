// Weapons: the cycle, the draw and holster swaps, the put-away on leaving the
// ground states, the weapon and unarmed steps of _Base, and _Combat.
#include "hero/HeroCtrl.h"
#include "platform/core/log.h"

namespace ht {
namespace {

using WeaponSlot = Ref<GameObject> HeroCtrl::Weapons::*;

struct WeaponKind {
  const char* boolName;
  float drawSec;
  float holsterSec;
  WeaponSlot hand;
  WeaponSlot holster;
};

constexpr WeaponKind kSword{"Sword", 0.3f, 0.3f, &HeroCtrl::Weapons::sword_Hand, &HeroCtrl::Weapons::sword_Holster};
constexpr WeaponKind kBow{"Bow", 0.3f, 0.6f, &HeroCtrl::Weapons::bow_Hand, &HeroCtrl::Weapons::bow_Holster};
constexpr WeaponKind kRifle{"Rifle", 0.3f, 0.9f, &HeroCtrl::Weapons::rifle_Hand, &HeroCtrl::Weapons::rifle_Holster};
constexpr WeaponKind kPistol{"Pistol", 0.2f, 0.6f, &HeroCtrl::Weapons::pistol_Hand,
                             &HeroCtrl::Weapons::pistol_Holster};

// Null for the selections that have no weapon objects.
const WeaponKind* kindOf(WeaponState w) {
  switch (w) {
    case WeaponState::Sword: return &kSword;
    case WeaponState::Bow: return &kBow;
    case WeaponState::Rifle: return &kRifle;
    case WeaponState::Pistol: return &kPistol;
    default: return nullptr;
  }
}

// Stops the handler when the object or its renderer is missing, before any state changes.
Ref<MeshRenderer> rendererOf(const Ref<GameObject>& slot) {
  MeshRenderer* r = slot->GetComponent<MeshRenderer>();
  if (!r) throwMissing(slot.name(), "renderer");
  return Ref<MeshRenderer>(r);
}

// The display skips objects that are not set.
void show(const Ref<GameObject>& slot, bool on) {
  if (GameObject* o = slot.get())
    if (MeshRenderer* r = o->GetComponent<MeshRenderer>()) r->setEnabled(on);
}

void hideAll(const HeroCtrl::Weapons& w) {
  for (WeaponSlot s : {&HeroCtrl::Weapons::sword_Hand, &HeroCtrl::Weapons::sword_Holster,
                       &HeroCtrl::Weapons::bow_Hand, &HeroCtrl::Weapons::bow_Holster, &HeroCtrl::Weapons::bow_Quiver,
                       &HeroCtrl::Weapons::rifle_Hand, &HeroCtrl::Weapons::rifle_Holster,
                       &HeroCtrl::Weapons::pistol_Hand, &HeroCtrl::Weapons::pistol_Holster})
    show(w.*s, false);
}

void holsterDisplay(const HeroCtrl::Weapons& w, WeaponState sel) {
  show(w.sword_Hand, false);
  show(w.bow_Hand, false);
  show(w.rifle_Hand, false);
  show(w.pistol_Hand, false);
  show(w.sword_Holster, sel == WeaponState::Sword);
  show(w.bow_Holster, sel == WeaponState::Bow);
  show(w.bow_Quiver, sel == WeaponState::Bow);
  show(w.rifle_Holster, sel == WeaponState::Rifle);
  show(w.pistol_Holster, sel == WeaponState::Pistol);
}

void clearGaits(Animator& a) {
  a.SetBool("Walking", false);
  a.SetBool("Sprinting", false);
  a.SetBool("Sneaking", false);
}

}  // namespace

Routine HeroCtrl::NextWeapon() {
  if (baseState != BaseState::Base) co_return;
  const WeaponState old = weaponState;
  canNextWeapon = false;
  int w = static_cast<int>(old) + 1;
  auto step = [&](WeaponState at, const Ref<GameObject>& holster) {
    if (w != static_cast<int>(at)) return;
    if (!holster)
      ++w;
    else
      holsterDisplay(weapons, at);
  };
  if (old == WeaponState::None) {
    if (!weapons.sword_Holster)
      ++w;
    else
      holsterDisplay(weapons, WeaponState::Sword);
  }
  step(WeaponState::Bow, weapons.bow_Holster);
  step(WeaponState::Rifle, weapons.rifle_Holster);
  step(WeaponState::Pistol, weapons.pistol_Holster);
  if (w == static_cast<int>(WeaponState::Unarmed) || w == static_cast<int>(WeaponState::None)) hideAll(weapons);
  if (w > static_cast<int>(WeaponState::Throw)) w = static_cast<int>(WeaponState::None);
  weaponState = static_cast<WeaponState>(w);
  co_await WaitSeconds{coolDownSec_NextWeapon};
  canNextWeapon = true;
}

Routine HeroCtrl::DrawHolster(float sec, Ref<MeshRenderer> on, Ref<MeshRenderer> off) {
  canDrawHolster = false;
  co_await WaitSeconds{sec};
  on->setEnabled(true);
  off->setEnabled(false);
  co_await WaitSeconds{coolDownSec_DrawHolster};
  canDrawHolster = true;
}

Routine HeroCtrl::JustHolster() {
  const WeaponKind* k = kindOf(weaponState);
  if (!k) co_return;
  Ref<MeshRenderer> holster = rendererOf(weapons.*k->holster);
  Ref<MeshRenderer> hand = rendererOf(weapons.*k->hand);
  co_await WaitRoutine{StartCoroutine(DrawHolster(k->holsterSec, holster, hand))};
  a->SetBool(k->boolName, false);
}

Step HeroCtrl::baseWeaponStep() {
  if (doNextWeapon && canNextWeapon) {
    StartCoroutine(NextWeapon());
    return Step::Taken;
  }
  if (!(doCombat && canDrawHolster)) return Step::Continue;
  if (weaponState == WeaponState::None || weaponState == WeaponState::Unarmed) return Step::EndFrame;
  const WeaponKind* k = kindOf(weaponState);
  if (!k) return Step::Taken;
  Ref<MeshRenderer> hand = rendererOf(weapons.*k->hand);
  Ref<MeshRenderer> holster = rendererOf(weapons.*k->holster);
  StartCoroutine(DrawHolster(k->drawSec, hand, holster));
  a->SetBool(k->boolName, true);
  baseState = BaseState::Combat;
  return Step::Taken;
}

// A tap asks for one blow. Once the animator has taken the blow up (it is
// heading into it or playing it), the bool stays set only while the input is
// held or a new tap came during the blow; so the combo's next blow needs a
// tap of its own, and a tap left lying would not chain the whole combo.
void HeroCtrl::spendAttackTaps(const AnimatorStateInfo& current) {
  const bool moving = a->IsInTransition(0);
  const AnimatorStateInfo next = moving ? a->GetNextAnimatorStateInfo(0) : AnimatorStateInfo{};
  const AnimatorStateInfo& blow = moving ? next : current;
  if (blow.fullName != blowSeen) {
    blowSeen = blow.fullName;
    atk1Queued = atk2Queued = false;
  }
  if (blow.IsTag("Attack1") && !doAtk1 && !atk1Queued) a->SetBool("Attack1", false);
  if (blow.IsTag("Attack2") && !doAtk2 && !atk2Queued) a->SetBool("Attack2", false);
}

// Leaving the weapon stance drops pending blows, so none plays unarmed.
void HeroCtrl::clearAttacks() {
  a->SetBool("Attack1", false);
  a->SetBool("Attack2", false);
  atk1Queued = atk2Queued = false;
}

void HeroCtrl::unarmedAttackStep() {
  spendAttackTaps(st);
  if (weaponState == WeaponState::None) return;
  // A tap during the first blow is the one that asks for the second.
  const char* attack = nullptr;
  if (doAtk1Down) {
    attack = "Attack1";
    atk1Queued = true;
  } else if (doAtk2Down) {
    attack = "Attack2";
    atk2Queued = true;
  }
  if (!attack) return;
  AudioPlay(2);
  a->SetBool(attack, true);
  clearGaits(*a);
  Log::get().line("ray cast hit");
}

void HeroCtrl::comboResetStep() {
  if ((st.IsName("PunchCombo.Punch1") && st.normalizedTime > 0.7f && !doAtk1) || st.IsName("PunchCombo.Punch2"))
    a->SetBool("Attack1", false);
  if ((st.IsName("KickCombo.Kick1") && st.normalizedTime > 0.7f && !doAtk2) || st.IsName("KickCombo.Kick2"))
    a->SetBool("Attack2", false);
}

void HeroCtrl::_Combat() {
  if (doCombat && canDrawHolster) {
    if (weaponState == WeaponState::None || weaponState == WeaponState::Unarmed) return;
    if (const WeaponKind* k = kindOf(weaponState)) {
      Ref<MeshRenderer> holster = rendererOf(weapons.*k->holster);
      Ref<MeshRenderer> hand = rendererOf(weapons.*k->hand);
      StartCoroutine(DrawHolster(k->holsterSec, holster, hand));
      a->SetBool(k->boolName, false);
      clearAttacks();
      baseState = BaseState::Base;
    }
  }
  if (canEvade && !isDoubleTap) StartCoroutine(DoubleTap(doubleTapSpeed, coolDownSec_Evade));

  st = a->GetCurrentAnimatorStateInfo(0);
  const float dt = Time::deltaTime();
  const float turn = dt * mX * rotSpeed * 0.5f;
  if (grounded) {
    if (doJumpDown && !st.IsTag("Jump") && !st.IsTag("Land")) {
      a->SetBool("Jump", true);
      rb->setVelocity(hero->up() * jumpHeight);
    }
    if (!rb->isKinematic) rb->setVelocity({0, rb->velocity().y, 0});
    if (canRotate && !doLShift) hero->Rotate({0, turn, 0});

    // Inside a blow that has a follow-up, a tap asks for that next blow.
    spendAttackTaps(st);
    const bool chains1 = st.IsName("SwordCombo_L.slash1") || st.IsName("SwordCombo_L.slash2");
    const bool chains2 = st.IsName("SwordCombo_R.slash3") || st.IsName("SwordCombo_R.slash4");
    if (doAtk1Down && (!st.IsTag("Attack1") || chains1)) {
      a->SetBool("Attack1", true);
      atk1Queued = true;
      clearGaits(*a);
    } else if (doAtk2Down && (!st.IsTag("Attack2") || chains2)) {
      a->SetBool("Attack2", true);
      atk2Queued = true;
      clearGaits(*a);
    }

    // Unlike _Base, the combat trees are told apart by tag.
    gaitToggles(st.IsTag("WalkTree"), st.IsTag("SprintTree"), st.IsTag("SneakTree"));

    WallGround();

    landingReadinessGrounded(dt);
  } else {
    landingReadinessAirborne(dt);
    if (canRotate) hero->Rotate({0, turn, 0});
    WallRun();
  }

  if (a->IsInTransition(0)) return;

  if (st.IsTag("Jump") || st.IsTag("LedgeJump")) a->SetBool("Jump", false);
  if (st.IsTag("Shoot") && !doAtk1) a->SetBool("Attack1", false);
  if (((st.IsName("SwordCombo_L.slash1") || st.IsName("SwordCombo_L.slash2")) && st.normalizedTime > 0.4f &&
       !doAtk1) ||
      st.IsName("SwordCombo_L.slash2.5"))
    a->SetBool("Attack1", false);
  if (((st.IsName("SwordCombo_R.slash3") || st.IsName("SwordCombo_R.slash4")) && st.normalizedTime > 0.4f &&
       !doAtk2) ||
      st.IsName("SwordCombo_R.slash5"))
    a->SetBool("Attack2", false);
  if (st.IsTag("Evade")) {
    for (const char* b : {"Evade_F", "Evade_B", "Evade_L", "Evade_R"}) a->SetBool(b, false);
  }
  if (st.IsTag("WallRun") && grounded) {
    for (const char* b : {"WallRunL", "WallRunR", "WallRunUp"}) a->SetBool(b, false);
  }
}

}  // namespace ht
