#pragma once
// The minimap camera rig: hovers above the player and looks straight down.
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

class MinimapController : public Component {
 public:
  static void describe(TypeBuilder<MinimapController>& t);
  void LateUpdate() override;
  void setTarget(Transform* t) { target = Ref<Transform>(t); }

  Ref<Transform> target;
  float height = 40;
  float zoom = 1;
  // Active objects with these tags show as dots, tag by tag in this order.
  std::vector<std::string> targetTags;
};

}  // namespace ht
