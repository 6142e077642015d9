/*
 * Animates a flash by age: Update adds frame time, and apply derives size and colour from it.
 */
#include "world/BlastFlash.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/render/renderer.h"

namespace ht {

void BlastFlash::describe(TypeBuilder<BlastFlash>& t) {
  t.field("duration", &BlastFlash::duration)
      .field("startSize", &BlastFlash::startSize)
      .field("endSize", &BlastFlash::endSize)
      .field("color", &BlastFlash::color);
}

void BlastFlash::Start() {
  // Gives the first frame the starting look, before any Update.
  if (MeshRenderer* r = gameObject().GetComponent<MeshRenderer>()) apply(*r);
}

void BlastFlash::Update() {
  age_ += Engine::current().time.deltaTime;
  if (MeshRenderer* r = gameObject().GetComponent<MeshRenderer>()) apply(*r);
}

void BlastFlash::apply(MeshRenderer& r) const {
  // A duration of 0 counts as finished, which also avoids dividing by zero.
  const float t = duration > 0 ? std::clamp(age_ / duration, 0.0f, 1.0f) : 1.0f;
  // Halfway, the defaults give size 4.25 and alpha 0.2.
  const float s = startSize + (endSize - startSize) * t;
  r.size = {s, s, s};
  // Eased so the flash is bright at first and gone at the end.
  r.color = {color.x, color.y, color.z, color.w * (1 - t) * (1 - t)};
  if (t >= 1) r.setEnabled(false);
}

}  // namespace ht
