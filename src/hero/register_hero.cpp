/*
 * Adds the hero's component types to the registry, guarded by a static initialiser so that
 * repeated calls register nothing twice.
 */
#include "hero/register_hero.h"

#include "hero/HeroCamera.h"
#include "hero/HeroCtrl.h"
#include "hero/CoolDownRing.h"
#include "hero/HeroSounds.h"

namespace ht {

void registerHeroTypes() {
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<HeroCtrl>("HeroCtrl");
    r.add<CoolDownRing>("CoolDownRing");
    registerHeroCameraType();
    registerHeroSoundsType();
    return true;
  }();
  (void)once;
}

}  // namespace ht
