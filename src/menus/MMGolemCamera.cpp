/*
 * Each frame turns its object about the vertical axis through PlayerOBJ, scaling speed by the
 * frame time so that it means degrees per second.
 */
#include "menus/MMGolemCamera.h"

#include "platform/math/math.h"

namespace ht {

void circleAround(Transform& self, const Transform& pivot, float degrees) {
  const glm::quat turn = math::angleAxis(degrees, {0, 1, 0});
  const glm::vec3 centre = pivot.position();
  // Only the offset from the pivot is turned, so distance and height stay as they were.
  self.setPosition(centre + turn * (self.position() - centre));
  self.setRotation(turn * self.rotation());
}

void MMGolemCamera::describe(TypeBuilder<MMGolemCamera>& t) {
  t.field("speed", &MMGolemCamera::speed).field("PlayerOBJ", &MMGolemCamera::PlayerOBJ);
}

void MMGolemCamera::Update() { circleAround(transform(), PlayerOBJ->transform(), speed * Time::deltaTime()); }

}  // namespace ht
