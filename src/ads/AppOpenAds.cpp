#include "ads/AppOpenAds.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ht {

void AppOpenAds::describe(TypeBuilder<AppOpenAds>& b) {
  b.field("AppOpenID", &AppOpenAds::AppOpenID)
      .field("isInterstitialAd", &AppOpenAds::isInterstitialAd)
      .op("LoadAd", &AppOpenAds::LoadAd)
      .op("ShowAdIfAvailable", &AppOpenAds::ShowAdIfAvailable);
}

void AppOpenAds::Awake() {
  instance = Ref<AppOpenAds>(this);
  Engine::current().dontDestroyOnLoad(&gameObject());
}

void AppOpenAds::OnDestroy() {
  // The SDK may still deliver this manager's events; they must not reach a freed component.
  ad.reset();
  retired_.reset();
}

void AppOpenAds::LoadAd() {
  Ref<AppOpenAds> self(this);
  ads::AppOpenAd::load(AppOpenID, ads::ScreenOrientation::Portrait, ads::AdRequest{},
                       [self](std::shared_ptr<ads::AppOpenAd> loaded, const ads::AdError* error) {
                         AppOpenAds* me = self.get();
                         if (!me) return;
                         if (error) {
                           Log::get().write("Failed to load the ad. (reason: ", error->message, ")");
                           return;
                         }
                         me->ad = std::move(loaded);
                         me->loadTime = ads::AdSdk::get().now();
                       });
}

bool AppOpenAds::IsAdAvailable() const {
  if (!ad) return false;
  const double hours = (ads::AdSdk::get().now() - loadTime) / 3600.0;
  return hours < kMaxAgeHours;
}

void AppOpenAds::ShowAdIfAvailable() {
  if (!IsAdAvailable() || isShowingAd) return;
  // A presentation that failed is tried again later; its handlers are already
  // there, and a second set would report every event (the paid one too) twice.
  if (subscribed_.lock() != ad) subscribe();
  ad->show();
}

void AppOpenAds::subscribe() {
  subscribed_ = ad;
  // Handlers go through a safe reference: the advert may outlive this component.
  Ref<AppOpenAds> self(this);
  ad->onAdClosed += [self] {
    if (auto* me = self.get()) me->HandleAdDidDismissFullScreenContent();
  };
  ad->onAdFailedToShow += [self](const ads::AdError& e) {
    if (auto* me = self.get()) me->HandleAdFailedToPresentFullScreenContent(e);
  };
  ad->onAdOpening += [self] {
    if (auto* me = self.get()) me->HandleAdDidPresentFullScreenContent();
  };
  ad->onAdImpressionRecorded += [self] {
    if (auto* me = self.get()) me->HandleAdDidRecordImpression();
  };
  ad->onPaidEvent += [self](const ads::AdValue& v) {
    if (auto* me = self.get()) me->HandlePaidEvent(v);
  };
}

// The focus coming back after our own full-screen advert uses the skip flag up,
// so it cannot swallow a later return from the background.
void AppOpenAds::OnApplicationFocus(bool focus) {
  if (focus) isInterstitialAd = false;
}

void AppOpenAds::OnApplicationPause(bool background) {
  if (background) return;
  if (isInterstitialAd) {
    isInterstitialAd = false;
    return;
  }
  ShowAdIfAvailable();
}

void AppOpenAds::HandleAdDidDismissFullScreenContent() {
  Log::get().write("Closed app open ad");
  // The SDK is still inside this advert's event; the advert must outlive it.
  retired_ = std::move(ad);
  ad = nullptr;
  isShowingAd = false;
}

void AppOpenAds::HandleAdFailedToPresentFullScreenContent(const ads::AdError& error) {
  Log::get().write("Failed to present the ad (reason: ", error.message, ")");
}

void AppOpenAds::HandleAdDidPresentFullScreenContent() {
  Log::get().write("Displayed app open ad");
  isShowingAd = true;
}

void AppOpenAds::HandleAdDidRecordImpression() { Log::get().write("Recorded ad impression"); }

void AppOpenAds::HandlePaidEvent(const ads::AdValue& value) {
  Log::get().write("Received paid event. (currency: ", value.currencyCode, ", value: ", value.value);
}

}  // namespace ht
