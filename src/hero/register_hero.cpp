#include "hero/register_hero.h"

#include "hero/HeroCamera.h"
#include "hero/HeroCtrl.h"

namespace ht {

void registerHeroTypes() {
  Registry& r = Registry::get();
  r.add<HeroCtrl>("HeroCtrl");
  r.add<HeroCamera>("HeroCamera");
}

}  // namespace ht
