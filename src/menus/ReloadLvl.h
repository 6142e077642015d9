#pragma once
// Developer shortcut: digit keys jump straight to scenes 0 to 5.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class ReloadLvl : public Component {
 public:
  static void describe(TypeBuilder<ReloadLvl>&) {}
  void Update() override;
};

}  // namespace ht
