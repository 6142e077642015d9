/*
 * After the animation has posed the enemy, this compares the foot joint with the hero's body and,
 * only if stopAt moves the point, gives the animator a full-weight IK goal there.
 */
#include "world/KickFoot.h"

#include <cmath>

#include "platform/model/skeleton.h"

namespace ht {

void KickFoot::describe(TypeBuilder<KickFoot>& t) {
  t.field("layer", &KickFoot::layer)
      .field("joint", &KickFoot::joint)
      .field("goal", &KickFoot::goal)
      .field("bodyRadius", &KickFoot::bodyRadius)
      .field("bodyHeight", &KickFoot::bodyHeight);
}

// With base at the origin, from at (0, 0, 2) and radius 0.4, a foot at (0.24, 1, 0.1) has surface
// 0.32 and moves to (0.24, 1, 0.32). A foot that went right through is brought back to the front
// too.
glm::vec3 KickFoot::stopAt(glm::vec3 foot, glm::vec3 base, glm::vec3 from, float radius, float height) {
  if (foot.y < base.y || foot.y > base.y + height) return foot;
  glm::vec3 u(from.x - base.x, 0, from.z - base.z);
  // Directly above or below there is no facing side, and normalizing would divide by zero.
  if (glm::length(u) < 1e-4f) return foot;
  u = glm::normalize(u);
  const glm::vec3 rel(foot.x - base.x, 0, foot.z - base.z);
  const float along = glm::dot(rel, u);
  const glm::vec3 side = rel - along * u;
  const float s2 = glm::dot(side, side);
  if (s2 >= radius * radius) return foot;
  const float surface = std::sqrt(radius * radius - s2);
  if (along >= surface) return foot;
  return glm::vec3(base.x, foot.y, base.z) + side + surface * u;
}

void KickFoot::OnAnimatorIK(int l) {
  if (l != layer || goal < 0 || goal > 3) return;
  auto* a = GetComponent<Animator>();
  if (!a || !a->skeleton()) return;
  const int j = a->skeleton()->skeleton.find(joint);
  if (j < 0 || static_cast<std::size_t>(j) >= a->joints().size()) return;
  const Transform* foot = a->joints()[static_cast<std::size_t>(j)].get();
  GameObject* hero = FindWithTag("Player");
  if (!foot || !hero) return;
  const glm::vec3 f = foot->position();
  const glm::vec3 stop = stopAt(f, hero->transform().position(), transform().position(), bodyRadius, bodyHeight);
  // An unmoved foot comes back as the same value, so exact comparison works.
  if (stop == f) return;
  a->SetIKPositionWeight(static_cast<AvatarIKGoal>(goal), 1);
  a->SetIKPosition(static_cast<AvatarIKGoal>(goal), stop);
}

}  // namespace ht
