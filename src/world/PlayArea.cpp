#include "world/PlayArea.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace ht {

namespace {

// Feet this near solid ground stand on it.
constexpr float kStandGap = 0.3f;

bool standsOnGround(const GameObject& who) {
  const glm::vec3 from = who.transform().position() + glm::vec3(0, 0.1f, 0);
  for (const RaycastHit& h : Physics::RaycastAll(from, {0, -1, 0}, 0.1f + kStandGap, kAllLayers, QueryTriggers::Ignore)) {
    const GameObject* o = h.gameObject();
    if (!o || o->transform().IsChildOf(who.transform())) continue;
    return true;
  }
  return false;
}

}  // namespace

void PlayArea::describe(TypeBuilder<PlayArea>& t) { t.field("size", &PlayArea::size).field("center", &PlayArea::center); }

bool PlayArea::inside(glm::vec3 p) const {
  const glm::vec3 d = p - (transform().position() + center);
  const glm::vec3 half = size * 0.5f;
  return std::abs(d.x) <= half.x && std::abs(d.y) <= half.y && std::abs(d.z) <= half.z;
}

void PlayArea::Update() {
  GameObject* player = FindWithTag("Player");
  if (!player) return;
  Transform& t = player->transform();
  const glm::vec3 at = t.position();
  if (inside(at)) {
    if (standsOnGround(*player)) {
      safe_ = at;
      haveSafe_ = true;
    }
    return;
  }
  // Never seen standing inside: the middle of the floor.
  const glm::vec3 back =
      haveSafe_ ? safe_ : transform().position() + center - glm::vec3(0, size.y * 0.5f, 0) + glm::vec3(0, 0.1f, 0);
  t.setPosition(back);
  // Every body of the player (a limp one's bones too) comes along, at rest.
  for (Rigidbody* b : player->GetComponentsInChildren<Rigidbody>()) {
    if (b->isKinematic) continue;
    b->setVelocity(glm::vec3(0));
    b->setAngularVelocity(glm::vec3(0));
  }
  Log::get().trace("back in play ", player->path());
}

}  // namespace ht
