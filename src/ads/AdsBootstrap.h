#pragma once
// Brings the two advert managers into being once per run: whichever scene the
// run starts in, the first one carrying this component spawns them, and later
// scenes (or a reload of the first) find them alive and spawn nothing.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class AdsBootstrap : public Component {
 public:
  TemplateRef AppOpenAdsTemplate;
  TemplateRef AdsManagerTemplate;

  // Before any other component of the scene starts, so the menu finds a
  // manager that has already started.
  void Awake() override;

  static void describe(TypeBuilder<AdsBootstrap>& b);
};

}  // namespace ht
