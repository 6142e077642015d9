/*
 * Adds the advert components to the type registry under the names by which content refers to them.
 */
#include "ads/register_ads.h"

#include "ads/AdsBootstrap.h"
#include "ads/AdsManager.h"
#include "ads/AppOpenAds.h"
#include "ads/EnableAds.h"
#include "ads/MenuAds.h"
#include "ads/VideoReward.h"

namespace ht {

void registerAdsTypes() {
  // A static's initialiser runs only once, so repeated calls register nothing twice.
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<AppOpenAds>("AppOpenAds");
    r.add<AdsManager>("AdsManager");
    r.add<EnableAds>("EnableAds");
    r.add<AdsBootstrap>("AdsBootstrap");
    r.add<MenuAds>("MenuAds");
    r.add<VideoReward>("VideoReward");
    return true;
  }();
  (void)once;
}

}  // namespace ht
