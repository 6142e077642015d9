#pragma once
// Free mode has no level to set up: it only puts the chosen character in play.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class FreeModeSetup : public Component {
 public:
  static void describe(TypeBuilder<FreeModeSetup>& t);

  // The playable characters, in the order of the character selection.
  List<Ref<GameObject>> Players;

  void Start() override;
};

}  // namespace ht
