#pragma once
// What the player sees and hears when the hero is hurt: a hit sound, a flinch
// of the hero's upper body, a red flash at the screen's edges that fades, a
// small shake of the camera, and a health bar whose lost part trails behind
// and which flashes while the health is low. It watches the shared health, so
// every source of harm gets the same feedback.
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace ht {

class HitFeedback : public Component {
 public:
  static void describe(TypeBuilder<HitFeedback>& t);

  List<Ref<Image>> edges;   // the red frame's parts, see-through until a hit
  float flashAlpha = 0.55f;
  float flashSeconds = 0.45f;
  Ref<AudioSource> hitSound;
  Ref<Image> bar;           // the health bar the level controller fills
  Ref<Image> trail;         // behind it: the health just lost, catching up
  float trailDelay = 0.4f;  // seconds the lost part stands before it drains
  float trailSpeed = 0.6f;  // fill fraction per second
  float lowHealth = 3;      // below this the bar flashes
  glm::vec4 lowColor{1, 1, 1, 1};
  float shake = 0.08f;      // metres the camera shakes on a hit
  float shakeSeconds = 0.25f;
  std::string hurtParam = "Hurt";  // the hero's animation bool of the flinch
  float minGap = 0.3f;      // seconds between two hits' feedback

  void Start() override;
  void Update() override;

 private:
  void hit();
  float last_ = 0;
  float sinceHit_ = 1e6f;  // since the last hit's feedback began: long ago before the first
  float trailFill_ = 1;
  float trailWait_ = 0;
  float pulse_ = 0;
  bool hurtSet_ = false;
  bool wasHurting_ = false;
  glm::vec4 barColor_{1};
};

}  // namespace ht
