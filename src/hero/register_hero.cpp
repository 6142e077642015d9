#include "hero/register_hero.h"

#include "hero/HeroCamera.h"
#include "hero/HeroCtrl.h"

namespace ht {

void registerHeroTypes() {
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<HeroCtrl>("HeroCtrl");
    registerHeroCameraType();
    return true;
  }();
  (void)once;
}

}  // namespace ht
