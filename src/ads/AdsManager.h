#pragma once
// The app's one advert manager: starts the SDK, requests the interstitial,
// rewarded video, banner and medium rectangle, and shows them for the menus.
#include <memory>
#include <string>

#include "platform/adsdk/adsdk.h"
#include "platform/core/handle.h"
#include "platform/core/reflect.h"

namespace ht {
namespace ads {
// Scene texts: "top", "bottom", "top-left", "top-right", "bottom-left", "bottom-right", "center".
void readField(const Json& j, AdPosition& v, LoadContext& ctx);
}  // namespace ads

class AdsManager : public Component {
 public:
  std::string AdmobAppKey;
  std::string AdmobBanner_Key;
  std::string AdmobMedium_Key;
  std::string AdmobInterstitial_Key;
  std::string AdmobRewarded_Key;

  std::unique_ptr<ads::BannerView> bannerView;
  std::unique_ptr<ads::BannerView> mediumRectangle;
  std::shared_ptr<ads::InterstitialAd> interstitial;
  std::shared_ptr<ads::RewardedAd> rewardedAd;

  ads::AdPosition bannerPosition = ads::AdPosition::Top;
  ads::AdPosition bannerPosition_Rectangle = ads::AdPosition::BottomLeft;

  static inline Ref<AdsManager> instance{Label{"AdsManager.instance"}};

  static constexpr ads::AdSize kBannerViewSize{320, 100};

  void ShowAdmobBanner();
  void HideAdmobBanner();
  void ShowAdmob_MR_Banner();
  void HideAdmoRectangel();
  void Show_Interstitial();
  void ShowRewardedVideo();
  void showAdmobRewardedAds();
  void RequestMediumRectangle();
  void RequestRewarded();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  static void describe(TypeBuilder<AdsManager>& b);

 private:
  void RequestBanner();
  void RequestInterstitial();
  static bool adsRemoved();

  void HandleOnAdLoaded();
  void HandleOnAdFailedToLoad(const ads::AdError& error);
  void HandleOnAdOpened();
  void HandleOnAdClosed();
  void HandleOnAdLoaded_MR();
  void HandleOnAdFailedToLoad_MR(const ads::AdError& error);
  void HandleOnAdOpened_MR();
  void HandleOnAdClosed_MR();
  void HandleRewardedAdLoaded();
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(const ads::AdError& error);
  void HandleUserEarnedReward(const ads::Reward& reward);
  void HandleRewardedAdClosed();
  void HandleOnAdLeavingApplication();
  void HandleRewardedAdFailedToLoad(const ads::AdError& error);

  // Adverts replaced from inside their own events stay alive until the next
  // replacement, so the SDK never finishes an event on a freed advert.
  std::shared_ptr<ads::InterstitialAd> oldInterstitial_;
  std::shared_ptr<ads::RewardedAd> oldRewarded_;
};

}  // namespace ht
