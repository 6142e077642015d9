#pragma once
// The first loading screen: fills its bar over five seconds of game time, then
// opens the main menu.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace ht {

class loadingMM : public Component {
 public:
  static void describe(TypeBuilder<loadingMM>& t);

  static float LoadingBar;
  Ref<Image> CanvasLoadingbar;

  void Start() override;
  void Update() override;
};

}  // namespace ht
