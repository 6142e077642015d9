#include "menus/register_menus.h"

#include "menus/ReloadLvl.h"
#include "menus/SceneSwitch.h"
#include "menus/loadingMM.h"
#include "platform/core/reflect.h"

namespace ht {

void registerMenuTypes() {
  Registry& r = Registry::get();
  r.add<loadingMM>("loadingMM");
  r.add<SceneSwitch>("SceneSwitch");
  r.add<ReloadLvl>("ReloadLvl");
}

}  // namespace ht
