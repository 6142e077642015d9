#pragma once
// Circles its own object (a menu camera) around another object, such as the
// character on show.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

// Turns self about the world's vertical axis through pivot: position and
// facing move together, so the view of the pivot stays the same.
void circleAround(Transform& self, const Transform& pivot, float degrees);

class MMGolemCamera : public Component {
 public:
  static void describe(TypeBuilder<MMGolemCamera>& t);

  float speed = 0;
  Ref<GameObject> PlayerOBJ;

  void Update() override;
};

}  // namespace ht
