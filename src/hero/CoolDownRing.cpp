/*
 * Each frame compares the hero's AttackCallingOne flag with the last frame's, decides when an
 * attack begins whether this button's key caused it, and fills or dims the ring until the flag is
 * back.
 */
#include "hero/CoolDownRing.h"

#include <algorithm>

#include "hero/HeroCtrl.h"

namespace ht {

void CoolDownRing::describe(TypeBuilder<CoolDownRing>& t) {
  t.field("ring", &CoolDownRing::ring)
      .field("key", &CoolDownRing::key)
      .field("seconds", &CoolDownRing::seconds)
      .field("color", &CoolDownRing::color)
      .field("lockedColor", &CoolDownRing::lockedColor);
}

void CoolDownRing::Start() {
  if (Image* r = ring.get()) r->fillAmount = 0;
}

void CoolDownRing::Update() {
  // The press and the hero's start of the attack may fall in neighbouring frames.
  if (CrossInput::GetKeyDown(key.key)) pressedFrame_ = Time::frameCount();
  GameObject* hero = FindWithTag("Player");
  HeroCtrl* h = hero ? hero->GetComponent<HeroCtrl>() : nullptr;
  const bool busy = h && !h->AttackCallingOne;
  if (busy && !wasBusy_) {
    // Decided once, as the attack begins: a press in frame 100 claims an attack seen in frame 100
    // or 101, not 102.
    mine_ = Time::frameCount() - pressedFrame_ <= 1;
    elapsed_ = 0;
  }
  wasBusy_ = busy;
  Image* r = ring.get();
  if (!r) return;
  if (!busy) {
    mine_ = false;
    r->fillAmount = 0;
    return;
  }
  elapsed_ += Time::deltaTime();
  if (mine_) {
    // With seconds at 4, one second in gives 0.25.
    r->fillAmount = seconds > 0 ? std::clamp(elapsed_ / seconds, 0.0f, 1.0f) : 1.0f;
    r->color = color;
  } else {
    r->fillAmount = 1;
    r->color = lockedColor;
  }
}

}  // namespace ht
