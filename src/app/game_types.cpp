#include "app/game_types.h"

#include "menus/register_menus.h"
#include "platform/physics/physics.h"
#include "platform/register_platform.h"
#include "progress/register_progress.h"
#include "world/register_world.h"

namespace ht {

void registerGameTypes() {
  registerPlatformTypes();
  registerPhysicsTypes();
  registerProgressTypes();
  registerMenuTypes();
  registerWorldTypes();
}

}  // namespace ht
