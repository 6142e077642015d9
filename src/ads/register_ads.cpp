#include "ads/register_ads.h"

#include "ads/AdsManager.h"
#include "ads/AppOpenAds.h"
#include "ads/EnableAds.h"

namespace ht {

void registerAdsTypes() {
  Registry& r = Registry::get();
  r.add<AppOpenAds>("AppOpenAds");
  r.add<AdsManager>("AdsManager");
  r.add<EnableAds>("EnableAds");
}

}  // namespace ht
