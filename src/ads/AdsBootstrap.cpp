#include "ads/AdsBootstrap.h"

#include <glm/gtc/quaternion.hpp>

#include "ads/AdsManager.h"
#include "ads/AppOpenAds.h"

namespace ht {

void AdsBootstrap::describe(TypeBuilder<AdsBootstrap>& b) {
  b.field("AppOpenAdsTemplate", &AdsBootstrap::AppOpenAdsTemplate)
      .field("AdsManagerTemplate", &AdsBootstrap::AdsManagerTemplate);
}

void AdsBootstrap::Awake() {
  const glm::quat none(1, 0, 0, 0);
  // The app-open manager first: the advert manager asks it to load when it starts.
  if (!AppOpenAds::instance.get()) Instantiate(AppOpenAdsTemplate, {0, 0, 0}, none);
  if (!AdsManager::instance.get()) Instantiate(AdsManagerTemplate, {0, 0, 0}, none);
}

}  // namespace ht
