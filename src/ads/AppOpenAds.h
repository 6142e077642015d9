#pragma once
// Shows an app-open advert when the player comes back to the app from the
// background, unless the app itself just covered the screen with one of its
// own full-screen adverts. A window that only lost the focus for a while (a
// click into another window, an advert closed) was never away.
#include <memory>
#include <string>

#include "platform/adsdk/adsdk.h"
#include "platform/core/handle.h"
#include "platform/core/reflect.h"

namespace ht {

class AppOpenAds : public Component {
 public:
  std::string AppOpenID;

  static inline Ref<AppOpenAds> instance{Label{"AppOpenAds.instance"}};

  // Seconds on the SDK's clock, so tests can move time on by hours.
  double loadTime = 0;
  bool isInterstitialAd = false;
  std::shared_ptr<ads::AppOpenAd> ad;
  bool isShowingAd = false;

  static constexpr double kMaxAgeHours = 4.0;

  void LoadAd();
  bool IsAdAvailable() const;
  void ShowAdIfAvailable();

  void Awake() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool focus) override;
  void OnApplicationPause(bool background) override;

  static void describe(TypeBuilder<AppOpenAds>& b);

 private:
  void HandleAdDidDismissFullScreenContent();
  void HandleAdFailedToPresentFullScreenContent(const ads::AdError& error);
  void HandleAdDidPresentFullScreenContent();
  void HandleAdDidRecordImpression();
  void HandlePaidEvent(const ads::AdValue& value);

  void subscribe();

  std::shared_ptr<ads::AppOpenAd> retired_;
  std::weak_ptr<ads::AppOpenAd> subscribed_;  // the advert that has our handlers
};

}  // namespace ht
