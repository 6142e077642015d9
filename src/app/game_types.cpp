#include "app/game_types.h"

#include "menus/register_menus.h"
#include "platform/register_platform.h"
#include "progress/register_progress.h"

namespace ht {

void registerGameTypes() {
  registerPlatformTypes();
  registerProgressTypes();
  registerMenuTypes();
}

}  // namespace ht
