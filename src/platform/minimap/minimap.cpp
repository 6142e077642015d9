#include "platform/minimap/minimap.h"

namespace ht {

void MinimapController::describe(TypeBuilder<MinimapController>& t) {
  t.field("target", &MinimapController::target)
      .field("height", &MinimapController::height)
      .field("zoom", &MinimapController::zoom)
      .field("targetTags", &MinimapController::targetTags);
}

void MinimapController::LateUpdate() {
  Transform* t = target.get();
  if (!t) return;  // nothing to follow yet; the player may not exist in this scene
  const glm::vec3 p = t->position();
  transform().setPosition({p.x, p.y + height, p.z});
  transform().setEulerAngles({90.0f, t->eulerAngles().y, 0.0f});
}

}  // namespace ht
