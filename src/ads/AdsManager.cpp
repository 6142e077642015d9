/*
 * Holds one advert object of each kind and takes it through request, load, show and replacement.
 * Start makes the first requests. The Show methods present what is held or, in most cases, request
 * it when it is absent, and closing a full-screen advert requests its successor. SDK events come
 * back through bound, which drops them once the manager is gone. The removeads preference stops
 * banners, the rectangle and interstitials from being shown, but not rewarded videos.
 */
#include "ads/AdsManager.h"

#include "ads/AppOpenAds.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace ht {

namespace ads {
// Compares the text with positionName of each listed position, so that function alone decides the
// accepted spellings. For "bottom-left" the fifth entry matches. v is written only on a match.
void readField(const Json& j, AdPosition& v, LoadContext& ctx) {
  if (!j.is_string()) ctx.fail("expected a screen position text");
  const std::string text = j.get<std::string>();
  for (AdPosition p : {AdPosition::Top, AdPosition::Bottom, AdPosition::TopLeft, AdPosition::TopRight,
                       AdPosition::BottomLeft, AdPosition::BottomRight, AdPosition::Center}) {
    if (positionName(p) == text) {
      v = p;
      return;
    }
  }
  ctx.fail("unknown screen position \"" + text + "\"");
}
}  // namespace ads

namespace {
// Handlers reach the manager through a safe reference: adverts may outlive it.
template <class F>
auto bound(AdsManager* m, F f) {
  // The generic argument pack lets one wrapper serve events without arguments, such as onAdClosed,
  // and those that pass an error or a reward.
  return [self = Ref<AdsManager>(m), f](const auto&... args) {
    if (AdsManager* me = self.get()) (me->*f)(args...);
  };
}
}  // namespace

void AdsManager::describe(TypeBuilder<AdsManager>& b) {
  b.field("AdmobAppKey", &AdsManager::AdmobAppKey)
      .field("AdmobBanner_Key", &AdsManager::AdmobBanner_Key)
      .field("AdmobMedium_Key", &AdsManager::AdmobMedium_Key)
      .field("AdmobInterstitial_Key", &AdsManager::AdmobInterstitial_Key)
      .field("AdmobRewarded_Key", &AdsManager::AdmobRewarded_Key)
      .field("bannerPosition", &AdsManager::bannerPosition)
      .field("bannerPosition_Rectangle", &AdsManager::bannerPosition_Rectangle)
      .op("ShowAdmobBanner", &AdsManager::ShowAdmobBanner)
      .op("HideAdmobBanner", &AdsManager::HideAdmobBanner)
      .op("ShowAdmob_MR_Banner", &AdsManager::ShowAdmob_MR_Banner)
      .op("HideAdmoRectangel", &AdsManager::HideAdmoRectangel)
      .op("Show_Interstitial", &AdsManager::Show_Interstitial)
      .op("ShowRewardedVideo", &AdsManager::ShowRewardedVideo)
      .op("showAdmobRewardedAds", &AdsManager::showAdmobRewardedAds)
      .op("RequestMediumRectangle", &AdsManager::RequestMediumRectangle)
      .op("RequestRewarded", &AdsManager::RequestRewarded);
}

void AdsManager::Awake() {
  // A later copy removes its own object and leaves instance pointing at the first manager, whose
  // adverts may already be loaded.
  if (AdsManager* live = instance.get(); live && live != this) {
    Engine::current().destroy(&gameObject());
    return;
  }
  instance = Ref<AdsManager>(this);
  Engine::current().dontDestroyOnLoad(&gameObject());
}

void AdsManager::Start() {
  // Keeps a duplicate that Awake has given up for destruction from requesting adverts, should its
  // Start still run.
  if (instance.get() != this) return;
  ads::AdSdk::get().initialize([] {});
  // Both requests come before the adsRemoved check. Rewarded videos stay available to a player
  // without adverts, and a loaded interstitial stays unseen because Show_Interstitial checks the
  // preference itself.
  RequestInterstitial();
  RequestRewarded();
  AppOpenAds::instance->LoadAd();
  // A player who has removed the adverts gets no banner views at all: they
  // would appear by themselves once loaded.
  if (adsRemoved()) return;
  RequestBanner();
  RequestMediumRectangle();
}

void AdsManager::OnDestroy() {
  // Gives up the current and the retired adverts alike. A shared one can live on in another
  // holder, such as the local copy in VideoReward::ShowVideo; bound then ignores its events.
  bannerView.reset();
  mediumRectangle.reset();
  interstitial.reset();
  rewardedAd.reset();
  oldInterstitial_.reset();
  oldRewarded_.reset();
}

// Read afresh on each call, so a change takes effect at the next Show call. A missing entry counts
// as 0, and only the value 1 removes adverts.
bool AdsManager::adsRemoved() { return PrefStore::current().getInt("removeads", 0) == 1; }

void AdsManager::ShowAdmobBanner() {
  if (adsRemoved()) return;
  // A view kept from an earlier request is shown again without a new load. Without one, the
  // request is enough, since the view appears once loaded.
  if (bannerView)
    bannerView->show();
  else
    RequestBanner();
}

void AdsManager::HideAdmobBanner() {
  // The view is hidden, not dropped, so ShowAdmobBanner can bring it back at once.
  if (bannerView) bannerView->hide();
}

void AdsManager::ShowAdmob_MR_Banner() {
  if (adsRemoved()) return;
  if (mediumRectangle)
    mediumRectangle->show();
  else
    RequestMediumRectangle();
}

void AdsManager::HideAdmoRectangel() {
  if (mediumRectangle) mediumRectangle->hide();
}

void AdsManager::Show_Interstitial() {
  if (adsRemoved()) return;
  if (interstitial && interstitial->isLoaded()) {
    // The focus gain when it closes must not bring an app-open advert straight
    // after it: the networks forbid two full-screen adverts back to back.
    // Without an app-open manager there is nothing to hold back.
    if (AppOpenAds* appOpen = AppOpenAds::instance.get()) appOpen->isInterstitialAd = true;
    interstitial->show();
  } else {
    // Nothing appears on this call; the new request can serve a later one.
    RequestInterstitial();
  }
}

// VideoReward::ShowVideo compares isLoaded before and after this call to learn whether the video
// went on screen, so a change to when show is called here also changes when rewards are paid.
void AdsManager::ShowRewardedVideo() {
  if (rewardedAd && rewardedAd->isLoaded()) {
    AppOpenAds::instance->isInterstitialAd = true;
    rewardedAd->show();
  } else {
    RequestRewarded();
  }
}

// Unlike ShowRewardedVideo, does nothing at all when no video is loaded: it starts no request.
void AdsManager::showAdmobRewardedAds() {
  if (rewardedAd && rewardedAd->isLoaded()) {
    AppOpenAds::instance->isInterstitialAd = true;
    rewardedAd->show();
  }
}

void AdsManager::RequestInterstitial() {
  // This can run inside the closing advert's own event, so that advert is moved aside, not freed.
  // When A closes, A is retired and B requested; when B closes, B takes A's place and the manager
  // lets go of A.
  oldInterstitial_ = std::move(interstitial);
  interstitial = std::make_shared<ads::InterstitialAd>(AdmobInterstitial_Key);
  // Handlers are attached before loadAd, here and in the other requests, so that no event of the
  // load can be missed.
  interstitial->onAdClosed += bound(this, &AdsManager::HandleOnAdClosed);
  interstitial->loadAd(ads::AdRequest{});
}

void AdsManager::RequestRewarded() {
  oldRewarded_ = std::move(rewardedAd);
  rewardedAd = std::make_shared<ads::RewardedAd>(AdmobRewarded_Key);
  rewardedAd->onAdLoaded += bound(this, &AdsManager::HandleRewardedAdLoaded);
  rewardedAd->onAdOpening += bound(this, &AdsManager::HandleRewardedAdOpening);
  rewardedAd->onAdFailedToShow += bound(this, &AdsManager::HandleRewardedAdFailedToShow);
  rewardedAd->onUserEarnedReward += bound(this, &AdsManager::HandleUserEarnedReward);
  rewardedAd->onAdClosed += bound(this, &AdsManager::HandleRewardedAdClosed);
  rewardedAd->loadAd(ads::AdRequest{});
}

void AdsManager::RequestBanner() {
  // No banner handler calls this method, so a replaced view can be freed at once and needs no
  // retired slot like the full-screen adverts.
  bannerView = std::make_unique<ads::BannerView>(AdmobBanner_Key, kBannerViewSize, bannerPosition);
  bannerView->onAdLoaded += bound(this, &AdsManager::HandleOnAdLoaded);
  bannerView->onAdFailedToLoad += bound(this, &AdsManager::HandleOnAdFailedToLoad);
  bannerView->onAdOpening += bound(this, &AdsManager::HandleOnAdOpened);
  bannerView->onAdClosed += bound(this, &AdsManager::HandleOnAdClosed);
  bannerView->loadAd(ads::AdRequest{});
}

void AdsManager::RequestMediumRectangle() {
  // This is also a public operation, so a rectangle may already exist. The new view is built
  // first, then the assignment destroys the old one.
  mediumRectangle = std::make_unique<ads::BannerView>(AdmobMedium_Key, ads::kMediumRectangle, bannerPosition_Rectangle);
  mediumRectangle->onAdLoaded += bound(this, &AdsManager::HandleOnAdLoaded_MR);
  mediumRectangle->onAdFailedToLoad += bound(this, &AdsManager::HandleOnAdFailedToLoad_MR);
  mediumRectangle->onAdOpening += bound(this, &AdsManager::HandleOnAdOpened_MR);
  mediumRectangle->onAdClosed += bound(this, &AdsManager::HandleOnAdClosed_MR);
  mediumRectangle->loadAd(ads::AdRequest{});
}

void AdsManager::HandleOnAdLoaded() { Log::get().write("HandleAdLoaded event received"); }
void AdsManager::HandleOnAdFailedToLoad(const ads::AdError&) {}
void AdsManager::HandleOnAdOpened() { Log::get().write("HandleAdOpened event received"); }
void AdsManager::HandleOnAdClosed() {
  RequestInterstitial();
  Log::get().write("HandleAdClosed event received");
}
void AdsManager::HandleOnAdLoaded_MR() { Log::get().write("HandleAdLoaded event received"); }
void AdsManager::HandleOnAdFailedToLoad_MR(const ads::AdError&) {}
void AdsManager::HandleOnAdOpened_MR() { Log::get().write("HandleAdOpened event received"); }
void AdsManager::HandleOnAdClosed_MR() { Log::get().write("HandleAdClosed event received"); }
void AdsManager::HandleRewardedAdLoaded() { Log::get().write("HandleRewardedAdLoaded event received"); }
void AdsManager::HandleRewardedAdOpening() { Log::get().write("HandleRewardedAdOpening event received"); }
void AdsManager::HandleRewardedAdFailedToShow(const ads::AdError& error) {
  Log::get().write("HandleRewardedAdFailedToShow event received with message: ", error.message);
}
// Only logs. The game's own reward comes from the handler that VideoReward adds to the same
// advert.
void AdsManager::HandleUserEarnedReward(const ads::Reward& reward) {
  Log::get().write("HandleRewardedAdRewarded event received for ", reward.amount, " ", reward.type);
}
void AdsManager::HandleRewardedAdClosed() {
  Log::get().write("HandleRewardedAdClosed event received");
  // From here rewardedAd is a different advert, so code that still needs the closed one must hold
  // its own pointer.
  RequestRewarded();
}
void AdsManager::HandleOnAdLeavingApplication() { Log::get().write("HandleAdLeavingApplication event received"); }
void AdsManager::HandleRewardedAdFailedToLoad(const ads::AdError& error) {
  Log::get().write("HandleRewardedAdFailedToLoad event received with message: ", error.message);
}

}  // namespace ht
