/*
 * Compares the shared health with the previous frame's value and treats a sudden drop as a blow.
 * hit() starts the one-time effects and sets sinceHit_ to zero; Update then derives the edge flash
 * from that timer, moves the trail towards the current fill and tints the bar. Image, sound,
 * camera and animator references are tested before use, so a scene may leave parts out.
 */
#include "progress/HitFeedback.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/render/renderer.h"
#include "progress/GameManager.h"

namespace ht {

void HitFeedback::describe(TypeBuilder<HitFeedback>& t) {
  t.field("edges", &HitFeedback::edges)
      .field("flashAlpha", &HitFeedback::flashAlpha)
      .field("flashSeconds", &HitFeedback::flashSeconds)
      .field("hitSound", &HitFeedback::hitSound)
      .field("bar", &HitFeedback::bar)
      .field("trail", &HitFeedback::trail)
      .field("trailDelay", &HitFeedback::trailDelay)
      .field("trailSpeed", &HitFeedback::trailSpeed)
      .field("lowHealth", &HitFeedback::lowHealth)
      .field("lowColor", &HitFeedback::lowColor)
      .field("shake", &HitFeedback::shake)
      .field("shakeSeconds", &HitFeedback::shakeSeconds)
      .field("hurtParam", &HitFeedback::hurtParam)
      .field("minGap", &HitFeedback::minGap);
}

void HitFeedback::Start() {
  last_ = GameManager::PlayerHealth;
  trailFill_ = std::clamp(GameManager::healthFraction(), 0.0f, 1.0f);
  // The bar's own colour is kept as the base of the low-health pulse and put back when the pulse
  // ends.
  if (Image* b = bar.get()) barColor_ = b->color;
  for (int i = 0; i < edges.Length(); ++i)
    if (Image* e = edges[i].get()) e->color.w = 0;
}

void HitFeedback::hit() {
  sinceHit_ = 0;
  if (AudioSource* s = hitSound.get()) s->PlayOneShot(s->clip);
  if (GameObject* cam = FindWithTag("MainCamera"))
    if (auto* c = cam->GetComponent<Camera>()) c->Shake(shake, shakeSeconds);
  if (GameObject* hero = FindWithTag("Player"))
    if (auto* a = hero->GetComponent<Animator>()) {
      a->SetBool(hurtParam, true);
      hurtSet_ = true;
    }
}

void HitFeedback::Update() {
  const float dt = Time::deltaTime();
  const float health = GameManager::PlayerHealth;
  // More than a few frames' drain at once is a blow; the steady drain is not.
  const float drop = last_ - health;
  last_ = health;
  sinceHit_ += dt;
  // This runs before hit() below, so a flag set in this Update stays up until the next one instead
  // of being cleared at once.
  if (hurtSet_) {
    // A pulse: the flinch's transition has read it by now.
    if (GameObject* hero = FindWithTag("Player"))
      if (auto* a = hero->GetComponent<Animator>()) a->SetBool(hurtParam, false);
    hurtSet_ = false;
  }
  // A kick costs health over many frames: its feedback comes once, as it lands.
  const bool hurting = drop > GameManager::perFrame(GameManager::kDrainPerFrame) * 10;
  if (hurting && !wasHurting_ && sinceHit_ >= minGap && health >= 0) hit();
  wasHurting_ = hurting;

  // With the defaults, 0.225 s after a hit k is 0.5 and alpha is 0.55 * 0.25, about 0.14. A
  // flashSeconds of 0 gives no flash and avoids the division.
  const float k = flashSeconds > 0 ? std::clamp(sinceHit_ / flashSeconds, 0.0f, 1.0f) : 1.0f;
  const float alpha = flashAlpha * (1 - k) * (1 - k);
  for (int i = 0; i < edges.Length(); ++i)
    if (Image* e = edges[i].get()) e->color.w = alpha;

  const float fill = std::clamp(GameManager::healthFraction(), 0.0f, 1.0f);
  // Gained health moves the trail at once. The wait restarts only when the fill has caught up with
  // the trail, so a further loss while it drains adds no new delay.
  if (fill >= trailFill_) {
    trailFill_ = fill;
    trailWait_ = 0;
  } else if ((trailWait_ += dt) >= trailDelay) {
    trailFill_ = std::max(fill, trailFill_ - trailSpeed * dt);
  }
  if (Image* t = trail.get()) t->fillAmount = trailFill_;

  if (Image* b = bar.get()) {
    if (health < lowHealth && health >= 0) {
      pulse_ += dt;
      // Swings between 0 and 1 about twice a second, starting halfway.
      const float w = 0.5f + 0.5f * std::sin(pulse_ * 12.0f);
      b->color = barColor_ + (lowColor - barColor_) * w;
    } else {
      pulse_ = 0;
      b->color = barColor_;
    }
  }
}

}  // namespace ht
