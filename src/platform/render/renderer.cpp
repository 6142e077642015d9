#include "platform/render/renderer.h"

namespace ht {

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
  t.field("mesh", &MeshRenderer::mesh).field("size", &MeshRenderer::size).field("color", &MeshRenderer::color);
}

void Camera::describe(TypeBuilder<Camera>& t) {
  t.field("fieldOfView", &Camera::fieldOfView).field("nearClip", &Camera::nearClip).field("farClip", &Camera::farClip);
}

void registerRenderTypes() {
  static const bool once = [] {
    Registry::get().add<MeshRenderer>("MeshRenderer");
    Registry::get().add<Camera>("Camera");
    return true;
  }();
  (void)once;
}

}  // namespace ht
