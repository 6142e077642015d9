#pragma once
// An enemy's kicking foot stops at the hero's body instead of passing into it:
// in the IK pass, a foot the kick has put inside the hero's capsule is set
// back onto its surface, on the side facing the enemy.
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class KickFoot : public Component {
 public:
  static void describe(TypeBuilder<KickFoot>& t);

  int layer = 1;                // the animator layer whose IK pass this runs in
  std::string joint = "RightFoot";
  int goal = 1;                 // the AvatarIKGoal that joint ends (1: right foot)
  float bodyRadius = 0.4f;      // the hero's capsule plus the foot's own thickness
  float bodyHeight = 1.8f;

  void OnAnimatorIK(int layer) override;

  // Where a foot at `foot` stops against an upright capsule standing at `base`
  // (its feet), seen from `from`: the foot itself when it is outside.
  static glm::vec3 stopAt(glm::vec3 foot, glm::vec3 base, glm::vec3 from, float radius, float height);
};

}  // namespace ht
