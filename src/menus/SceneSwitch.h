#pragma once
// Opens the main menu a set number of seconds after the scene starts.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class SceneSwitch : public Component {
 public:
  static void describe(TypeBuilder<SceneSwitch>& t);

  int time = 0;
  // Carried for the scenes that set it; the switch always opens the main menu.
  int scene = 0;

  void Start() override;
  void Switch();
};

}  // namespace ht
