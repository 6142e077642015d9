/*
 * Passes each menu operation straight to the method of the same name on the live AdsManager, and
 * keeps no state of its own.
 */
#include "ads/MenuAds.h"

#include "ads/AdsManager.h"

namespace ht {

void MenuAds::describe(TypeBuilder<MenuAds>& b) {
  b.op("ShowAdmobBanner", &MenuAds::ShowAdmobBanner)
      .op("HideAdmobBanner", &MenuAds::HideAdmobBanner)
      .op("ShowAdmob_MR_Banner", &MenuAds::ShowAdmob_MR_Banner)
      .op("HideAdmoRectangel", &MenuAds::HideAdmoRectangel)
      .op("Show_Interstitial", &MenuAds::Show_Interstitial)
      .op("ShowRewardedVideo", &MenuAds::ShowRewardedVideo)
      .op("showAdmobRewardedAds", &MenuAds::showAdmobRewardedAds);
}

// The instance is looked up on every call, so a menu loaded later still reaches the manager kept
// from an earlier scene. A manager must exist by then.
void MenuAds::ShowAdmobBanner() { AdsManager::instance->ShowAdmobBanner(); }
void MenuAds::HideAdmobBanner() { AdsManager::instance->HideAdmobBanner(); }
void MenuAds::ShowAdmob_MR_Banner() { AdsManager::instance->ShowAdmob_MR_Banner(); }
void MenuAds::HideAdmoRectangel() { AdsManager::instance->HideAdmoRectangel(); }
void MenuAds::Show_Interstitial() { AdsManager::instance->Show_Interstitial(); }
void MenuAds::ShowRewardedVideo() { AdsManager::instance->ShowRewardedVideo(); }
void MenuAds::showAdmobRewardedAds() { AdsManager::instance->showAdmobRewardedAds(); }

}  // namespace ht
