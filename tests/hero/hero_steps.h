/*
 * Lets a test run a single HeroCtrl step on a hero whose state it has set by hand, without the
 * rest of the frame, and prints a Step by name in failed assertions, with EndFrame for whatever is
 * neither Continue nor Taken.
 */
#pragma once
// The hero's base-state steps are private; tests reach them through this friend.
#include <ostream>

#include "hero/HeroCtrl.h"

namespace ht {

struct HeroCtrlSteps {
  static Step weapon(HeroCtrl& h) { return h.baseWeaponStep(); }
  static void unarmed(HeroCtrl& h) { h.unarmedAttackStep(); }
  static void combo(HeroCtrl& h) { h.comboResetStep(); }
  static void action(HeroCtrl& h) { h.baseActionStep(); }
  static void landing(HeroCtrl& h) { h.landingEffectStep(); }
  static void resets(HeroCtrl& h) { h.actionResets(); }
  static Step flyEntry(HeroCtrl& h) { return h.flyEntryStep(); }
  static void fallCheck(HeroCtrl& h) { h.fallCheck(); }
};

inline void PrintTo(Step s, std::ostream* os) {
  *os << (s == Step::Continue ? "Continue" : s == Step::Taken ? "Taken" : "EndFrame");
}

}  // namespace ht
