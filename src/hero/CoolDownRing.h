#pragma once
// The cool-down of a special attack on its on-screen button: once the press
// has started the attack, a ring fills back up over the attack's wait; while
// another special runs the ring stays full and dim, as none can start then.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/touch/touch.h"
#include "platform/ui/ui.h"

namespace ht {

class CoolDownRing : public Component {
 public:
  static void describe(TypeBuilder<CoolDownRing>& t);

  Ref<Image> ring;          // a radial image over the button
  TouchKeyName key{Key::G}; // the key the button presses
  float seconds = 1;        // how long the attack keeps the others locked
  glm::vec4 color{1, 1, 1, 0.85f};
  glm::vec4 lockedColor{1, 1, 1, 0.3f};

  void Start() override;
  void Update() override;

 private:
  bool wasBusy_ = false;
  bool mine_ = false;
  float elapsed_ = 0;
  long long pressedFrame_ = -10;
};

}  // namespace ht
