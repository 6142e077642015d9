/*
 * Polls the animator's layer 0 state every frame and turns it into sounds and particles. A change
 * of the state's full name sets off the one-shot effects, while time spent moving in a gait state
 * paces the footsteps. Start has to run first, as Update uses the animator and source it stores.
 */
#include "hero/HeroSounds.h"

#include <cmath>

#include "platform/core/engine.h"

namespace ht {

void HeroSounds::describe(TypeBuilder<HeroSounds>& t) {
  t.field("stepClip", &HeroSounds::stepClip)
      .field("landClip", &HeroSounds::landClip)
      .field("swingClip", &HeroSounds::swingClip)
      .field("shotClip", &HeroSounds::shotClip)
      .field("flyClip", &HeroSounds::flyClip)
      .field("dust", &HeroSounds::dust)
      .field("splash", &HeroSounds::splash)
      .field("walkStepInterval", &HeroSounds::walkStepInterval)
      .field("runStepInterval", &HeroSounds::runStepInterval)
      .field("sprintStepInterval", &HeroSounds::sprintStepInterval)
      .field("stepVolume", &HeroSounds::stepVolume);
}

void HeroSounds::Start() {
  anim_ = gameObject().GetComponent<Animator>();
  AudioSource* s = gameObject().AddComponent<AudioSource>();
  // Copied once, so later changes to stepVolume don't reach the source, which plays the other
  // clips too.
  s->volume = stepVolume;
  src_ = s;
}

float HeroSounds::stepIntervalFor(const AnimatorStateInfo& st) const {
  if (st.IsTag("SprintTree")) return sprintStepInterval;
  if (st.IsTag("RunTree")) return runStepInterval;
  if (st.IsTag("WalkTree") || st.IsTag("SneakTree")) return walkStepInterval;
  return 0;
}

void HeroSounds::Update() {
  const AnimatorStateInfo st = anim_->GetCurrentAnimatorStateInfo(0);
  if (st.fullName != lastState_) {
    // Read before lastState_ is overwritten, so passing between two "Swim." states makes no second
    // splash.
    const bool wasSwimming = lastState_.rfind("Swim.", 0) == 0, wasFlying = lastState_.rfind("Fly.", 0) == 0;
    lastState_ = st.fullName;
    if (st.fullName.rfind("Swim.", 0) == 0 && !wasSwimming) {
      if (ParticleBurst* p = splash.get()) p->Emit();
    } else if (st.fullName.rfind("Fly.", 0) == 0 && !wasFlying) {
      src_->PlayOneShot(flyClip);
    }
    if (st.IsTag("Land")) {
      src_->PlayOneShot(landClip);
      if (ParticleBurst* p = dust.get()) p->Emit();
    }
    else if (st.fullName.rfind("SwordCombo", 0) == 0) src_->PlayOneShot(swingClip);
    else if (st.IsTag("Shoot")) src_->PlayOneShot(shotClip);
  }
  // A gait tree idles at zero input: steps only while the axes push.
  const float interval = stepIntervalFor(st);
  const bool moving = std::abs(anim_->GetFloat("AxisY")) > 0.1f || std::abs(anim_->GetFloat("AxisX")) > 0.1f;
  if (interval <= 0 || !moving) {
    // Stopping discards the partial step, so the first footfall comes one full interval after
    // moving again.
    sinceStep_ = 0;
    return;
  }
  sinceStep_ += Time::deltaTime();
  if (sinceStep_ >= interval) {
    // Keeps the remainder so the pace doesn't drift: 0.37 against 0.36 carries 0.01 over.
    sinceStep_ -= interval;
    src_->PlayOneShot(stepClip);
  }
}

void registerHeroSoundsType() { Registry::get().add<HeroSounds>("HeroSounds"); }

}  // namespace ht
