#pragma once
// The hero's base-state steps are private; tests reach them through this friend.
#include "hero/HeroCtrl.h"

namespace ht {

struct HeroCtrlSteps {
  static bool weapon(HeroCtrl& h, bool& taken) { return h.baseWeaponStep(taken); }
  static void unarmed(HeroCtrl& h) { h.unarmedAttackStep(); }
  static void combo(HeroCtrl& h) { h.comboResetStep(); }
  static void action(HeroCtrl& h) { h.baseActionStep(); }
  static void landing(HeroCtrl& h) { h.landingEffectStep(); }
  static void resets(HeroCtrl& h) { h.actionResets(); }
};

}  // namespace ht
