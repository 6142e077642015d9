#include "platform/render/renderer.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/model/rig.h"
#include "platform/render/particles.h"

namespace ht {

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
  t.field("mesh", &MeshRenderer::mesh).field("size", &MeshRenderer::size).field("color", &MeshRenderer::color);
}

void Camera::describe(TypeBuilder<Camera>& t) {
  t.field("fieldOfView", &Camera::fieldOfView).field("nearClip", &Camera::nearClip).field("farClip", &Camera::farClip);
}

void Lighting::describe(TypeBuilder<Lighting>& t) {
  t.field("sunColor", &Lighting::sunColor)
      .field("sunIntensity", &Lighting::sunIntensity)
      .field("skyColor", &Lighting::skyColor)
      .field("horizonColor", &Lighting::horizonColor)
      .field("groundColor", &Lighting::groundColor)
      .field("ambientIntensity", &Lighting::ambientIntensity)
      .field("fogStart", &Lighting::fogStart)
      .field("fogEnd", &Lighting::fogEnd)
      .field("shadowDistance", &Lighting::shadowDistance);
}

void Camera::Shake(float metres, float seconds) {
  shakeMetres_ = metres;
  shakeSeconds_ = seconds;
  Engine* e = Engine::currentOrNull();
  shakeFrom_ = e ? e->time.unscaledTime : 0;
}

glm::vec2 Camera::shakeAt(double now) const {
  if (shakeSeconds_ <= 0) return glm::vec2(0);
  const double t = now - shakeFrom_;
  if (t < 0 || t >= shakeSeconds_) return glm::vec2(0);
  const float fade = 1 - static_cast<float>(t) / shakeSeconds_;
  const float a = shakeMetres_ * fade * fade;
  return {a * static_cast<float>(std::sin(t * 71.0)), a * static_cast<float>(std::sin(t * 53.0 + 1.3))};
}

void registerRenderTypes() {
  static const bool once = [] {
    Registry::get().add<MeshRenderer>("MeshRenderer");
    Registry::get().add<ParticleBurst>("ParticleBurst");
    Registry::get().add<Camera>("Camera");
    Registry::get().add<Lighting>("Lighting");
    Registry::get().add<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    return true;
  }();
  (void)once;
}

}  // namespace ht
