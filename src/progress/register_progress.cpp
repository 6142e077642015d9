/*
 * Enters this folder's components in the registry under the names given here.
 */
#include "progress/register_progress.h"

#include "platform/core/reflect.h"
#include "progress/FreeModeSetup.h"
#include "progress/GameManager.h"
#include "progress/HitFeedback.h"
#include "progress/levelManager.h"

namespace ht {

void registerProgressTypes() {
  // A static local's initializer runs once, so later calls add nothing twice.
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<GameManager>("GameManager");
    r.add<levelManager>("levelManager");
    r.add<FreeModeSetup>("FreeModeSetup");
    r.add<HitFeedback>("HitFeedback");
    return true;
  }();
  (void)once;
}

}  // namespace ht
