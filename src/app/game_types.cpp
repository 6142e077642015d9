/*
 * Gathers the registration of platform and game component types into one call. The runner makes it
 * before loading the first scene, because the types that content names must be known by then.
 */
#include "app/game_types.h"

#include "ads/register_ads.h"
#include "hero/register_hero.h"
#include "menus/register_menus.h"
#include "platform/anim/animator.h"
#include "platform/physics/bone_skin.h"
#include "platform/physics/physics.h"
#include "platform/register_platform.h"
#include "platform/render/renderer.h"
#include "progress/register_progress.h"
#include "world/register_world.h"

namespace ht {

void registerGameTypes() {
  registerPlatformTypes();
  registerPhysicsTypes();
  registerRenderTypes();
  registerBoneSkinType();
  registerAnimationTypes();
  registerProgressTypes();
  registerMenuTypes();
  registerWorldTypes();
  registerAdsTypes();
  registerHeroTypes();
}

}  // namespace ht
