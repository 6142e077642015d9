/*
 * Names the tunable fields of the mesh renderer, camera and lighting components for the reflection
 * system, and adds these types, together with SkinnedMeshRenderer, to the shared Registry.
 */
#include "platform/render/renderer.h"

#include "platform/model/rig.h"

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

void registerRenderTypes() {
  // The initializer of a local static runs on the first call and not again, even with several
  // threads calling, so repeated calls add no type twice.
  static const bool once = [] {
    Registry::get().add<MeshRenderer>("MeshRenderer");
    Registry::get().add<Camera>("Camera");
    Registry::get().add<Lighting>("Lighting");
    Registry::get().add<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    return true;
  }();
  (void)once;
}

}  // namespace ht
