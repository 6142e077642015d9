#pragma once
// A short burst of small billboards thrown from an object: blood at a hit,
// dust on landing, a splash in the pool, a blast's smoke. The particles live
// in world space and are stepped in the frame's update (gravity, drag, fade),
// so headless runs step them too; the world renderer draws every live one as
// a square facing the camera, all of them in its one instanced pass.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

class ParticleBurst : public Component {
 public:
  static void describe(TypeBuilder<ParticleBurst>& t);

  int count = 16;              // particles per burst
  float speed = 3;             // m/s at birth, each between half and all of it
  float spread = 45;           // degrees around the object's up axis they leave within
  float gravity = 9.81f;       // m/s² downwards; below 0 they rise (smoke)
  float drag = 1;              // share of the speed lost per second
  float life = 0.6f;           // seconds; each lives between 0.7 and 1 of it
  float size = 0.08f;          // metres across at birth
  float endSize = 0.04f;       // at death
  glm::vec4 color{0.55f, 0.02f, 0.02f, 1};  // sRGB, alpha; fades to 0 over the life
  bool emitOnEnable = true;    // a burst each time the object becomes active

  // Throws one burst from where the object stands now.
  void Emit();
  void OnEnable() override;
  void Update() override;

  struct Particle {
    glm::vec3 pos, vel;
    float age, life;
  };
  const std::vector<Particle>& particles() const { return live_; }
  float sizeOf(const Particle& p) const;
  float alphaOf(const Particle& p) const;

 private:
  float next();  // its own generator, so bursts leave the game's random numbers alone
  std::vector<Particle> live_;
  std::uint32_t state_ = 0;
};

}  // namespace ht
