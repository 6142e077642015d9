/*
 * Fills a ring image while the hero is busy attacking: gradually if this component's key began the
 * attack, at once in lockedColor otherwise. A missing hero counts as not busy, which empties the
 * ring.
 */
#include "hero/SpecialCoolDown.h"

#include <algorithm>

#include "hero/HeroCtrl.h"
#include "platform/input/input.h"
#include "platform/touch/touch.h"

namespace ht {

void SpecialCoolDown::describe(TypeBuilder<SpecialCoolDown>& t) {
  t.field("ring", &SpecialCoolDown::ring)
      .field("key", &SpecialCoolDown::key)
      .field("seconds", &SpecialCoolDown::seconds)
      .field("color", &SpecialCoolDown::color)
      .field("lockedColor", &SpecialCoolDown::lockedColor);
}

void SpecialCoolDown::Start() {
  if (Image* r = ring.get()) r->fillAmount = 0;
}

void SpecialCoolDown::Update() {
  Key k{};
  // The press and the hero's start of the attack may fall in neighbouring frames.
  if (keyFromName(key, k) && CrossInput::GetKeyDown(k)) pressedFrame_ = Time::frameCount();
  GameObject* hero = FindWithTag("Player");
  HeroCtrl* h = hero ? hero->GetComponent<HeroCtrl>() : nullptr;
  const bool busy = h && !h->AttackCallingOne;
  if (busy && !wasBusy_) {
    // Decided only as the attack begins: a press in frame 100 claims a start seen in 100 or 101,
    // not 102.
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
    // With seconds at 4, one elapsed second fills 0.25; zero or less shows a full ring instead of
    // dividing.
    r->fillAmount = seconds > 0 ? std::clamp(elapsed_ / seconds, 0.0f, 1.0f) : 1.0f;
    r->color = color;
  } else {
    r->fillAmount = 1;
    r->color = lockedColor;
  }
}

}  // namespace ht
