#include "ads/register_ads.h"

#include "ads/AdsManager.h"
#include "ads/AppOpenAds.h"
#include "ads/EnableAds.h"

namespace ht {

void registerAdsTypes() {
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<AppOpenAds>("AppOpenAds");
    r.add<AdsManager>("AdsManager");
    r.add<EnableAds>("EnableAds");
    return true;
  }();
  (void)once;
}

}  // namespace ht
