#pragma once
// The hero's incidental sounds, read off its animator: footsteps at the gait's
// pace while it moves, a thud on landing, a whoosh for each sword slash and a
// twang for each shot. Its own source, so none of them cuts off HeroCtrl's.
#include <string>

#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/render/particles.h"

namespace ht {

class HeroSounds : public Component {
 public:
  static void describe(TypeBuilder<HeroSounds>& t);
  void Start() override;
  void Update() override;

  AudioClipRef stepClip;
  AudioClipRef landClip;
  AudioClipRef swingClip;
  AudioClipRef shotClip;
  AudioClipRef flyClip;       // as the hero takes off
  Ref<ParticleBurst> dust;    // thrown up on landing
  Ref<ParticleBurst> splash;  // as the hero lands in water
  float walkStepInterval = 0.5f;  // seconds between steps, walking and sneaking
  float runStepInterval = 0.36f;
  float sprintStepInterval = 0.28f;
  float stepVolume = 0.5f;

  // Seconds between steps in this state, 0 when it is not a gait.
  float stepIntervalFor(const AnimatorStateInfo& st) const;

 private:
  Ref<Animator> anim_{Label{"animator"}};
  Ref<AudioSource> src_{Label{"source"}};
  std::string lastState_;
  float sinceStep_ = 0;
};

void registerHeroSoundsType();

}  // namespace ht
