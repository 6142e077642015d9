#pragma once
// Ties a character's physics bones to its skinned model's joints. While a
// bone's body is kinematic (the character is animated) the bone sits on its
// joint and follows it; once the body is dynamic (limp, a death or blast
// ragdoll) the joint follows the body, and gets its pose back when the body
// is handed back. Each pair keeps the offset it had when first seen, so a rig
// whose bones stand beside the joints stays as built.
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

class SkinnedMeshRenderer;

class BoneSkin : public Component {
 public:
  static void describe(TypeBuilder<BoneSkin>& t);

  Ref<SkinnedMeshRenderer> skin{Label{"skin"}};
  // Pairs, parents first: bones[i] goes with the joint named joints[i].
  List<Ref<Transform>> bones{Label{"bones"}};
  std::vector<std::string> joints;

  void LateUpdate() override;

  // Whether the pairs have found their joints (the skin builds them on start).
  bool bound() const { return bound_; }

 private:
  struct Pair {
    Ref<Transform> bone, joint;
    glm::vec3 offPos{0};  // the bone in the joint's frame
    glm::quat offRot{1, 0, 0, 0};
    bool limp = false;
    glm::vec3 jointLocalPos{0};  // the joint's pose when the body took over
    glm::quat jointLocalRot{1, 0, 0, 0};
  };
  void bind();
  std::vector<Pair> pairs_;
  bool bound_ = false;
};

void registerBoneSkinType();

}  // namespace ht
