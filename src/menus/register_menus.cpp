/*
 * Puts the menu components into the shared Registry under their names, then has the character and
 * advert registrations do the same for theirs.
 */
#include "menus/register_menus.h"

#include "ads/register_ads.h"
#include "menus/GameTypeMain.h"
#include "menus/LevelSelection.h"
#include "menus/MMGolemCamera.h"
#include "menus/MainMenuScript.h"
#include "menus/ReloadLvl.h"
#include "menus/RotateArroundCam.h"
#include "menus/SceneSwitch.h"
#include "menus/SettingsPanel.h"
#include "menus/loadingMM.h"
#include "menus/register_characters.h"
#include "platform/core/reflect.h"

namespace ht {

void registerMenuTypes() {
  // The static's initialiser runs on the first call alone, so a repeated call adds nothing twice.
  // The value itself is not used; it exists to carry the one-time run.
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<loadingMM>("loadingMM");
    r.add<SceneSwitch>("SceneSwitch");
    r.add<ReloadLvl>("ReloadLvl");
    r.add<MMGolemCamera>("MMGolemCamera");
    r.add<RotateArroundCam>("RotateArroundCam");
    r.add<MainMenuScript>("MainMenuScript");
    r.add<GameTypeMain>("GameTypeMain");
    r.add<LevelSelection>("LevelSelection");
    r.add<SettingsPanel>("SettingsPanel");
    r.add<SettingRow>("SettingRow");
    r.add<KeyRow>("KeyRow");
    registerCharacterTypes();
    // The menu scene carries the advert bootstrap and the forwarder its buttons call.
    registerAdsTypes();
    return true;
  }();
  (void)once;
}

}  // namespace ht
