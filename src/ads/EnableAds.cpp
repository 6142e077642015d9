/*
 * Forwards the enabling and disabling of a scene object to the advert managers, which must already
 * exist when it is enabled.
 */
#include "ads/EnableAds.h"

#include "ads/AdsManager.h"
#include "ads/AppOpenAds.h"

namespace ht {

void EnableAds::OnEnable() {
  AppOpenAds::instance->isInterstitialAd = true;
  AdsManager::instance->Show_Interstitial();
  AdsManager::instance->ShowAdmob_MR_Banner();
}

void EnableAds::OnDisable() {
  AdsManager* m = AdsManager::instance.get();
  if (m && m->mediumRectangle) m->mediumRectangle->hide();
}

}  // namespace ht
