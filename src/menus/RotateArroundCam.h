#pragma once
// The second menu camera; circles exactly like MMGolemCamera.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class RotateArroundCam : public Component {
 public:
  static void describe(TypeBuilder<RotateArroundCam>& t);

  float speed = 0;
  Ref<GameObject> PlayerOBJ;

  void Update() override;
};

}  // namespace ht
