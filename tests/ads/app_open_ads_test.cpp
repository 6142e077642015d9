#include "ads/AppOpenAds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ads/register_ads.h"
#include "app/game_types.h"
#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "ads/ads_fixture.h"
#include "test_support.h"

namespace ht {
namespace {

using ads::AdSdk;

// In seconds, like the test clock.
constexpr double kHour = 3600;

// One app-open manager in a live engine, the SDK on a clock the test moves.
class AppOpenAdsTest : public test::AdsTest {
 protected:
  void SetUp() override {
    AdsTest::SetUp();
    manager_ = e_.createObject("AppOpen")->AddComponent<AppOpenAds>();
    manager_->AppOpenID = "open-unit";
  }
  void loadAd() {
    manager_->LoadAd();
    after(2);
  }
  // Sends the app to the background and brings it back.
  void returnToApp() {
    app_.setBackground(true);
    app_.setBackground(false);
    after(0);
  }
  // Another window takes the focus for a while; the app never went away.
  void clickElsewhere() {
    app_.setFocus(false);
    app_.setFocus(true);
    after(0);
  }
  void closeCover() {
    AdSdk::get().closeFullScreen();
    after(0);
  }
  int shows() const { return static_cast<int>(Log::get().count("trace: ads appopen show")); }
  int count(const std::string& line) const { return static_cast<int>(Log::get().count(line)); }

  AppOpenAds* manager_ = nullptr;
};

// The newest manager takes over here, while the older one stays enabled. AdsManager does the
// opposite and keeps the first.
TEST_F(AppOpenAdsTest, TheLatestCreatedManagerBecomesTheInstance) {
  EXPECT_EQ(AppOpenAds::instance.get(), manager_);
  auto* later = e_.createObject("AppOpen2")->AddComponent<AppOpenAds>();
  EXPECT_EQ(AppOpenAds::instance.get(), later);
  EXPECT_TRUE(manager_->enabled());
}

TEST_F(AppOpenAdsTest, AReturnFromTheBackgroundShowsTheLoadedAdvertOnceAndLogsItsEvents) {
  loadAd();
  ASSERT_TRUE(manager_->ad);
  EXPECT_TRUE(manager_->IsAdAvailable());
  EXPECT_EQ(count("trace: ads appopen load open-unit portrait"), 1);

  clickElsewhere();
  clickElsewhere();
  EXPECT_EQ(shows(), 0) << "a focus change alone is no return to the app";

  returnToApp();
  EXPECT_EQ(shows(), 1);
  EXPECT_TRUE(manager_->isShowingAd);
  EXPECT_EQ(count("Displayed app open ad"), 1);
  EXPECT_EQ(count("Recorded ad impression"), 1);
  EXPECT_EQ(count("Received paid event. (currency: USD, value: 1000"), 1);

  // Coming back again while it still covers the app must not show it twice.
  returnToApp();
  EXPECT_EQ(shows(), 1);

  closeCover();
  EXPECT_EQ(count("Closed app open ad"), 1);
  EXPECT_FALSE(manager_->ad);
  EXPECT_FALSE(manager_->isShowingAd);

  // Nothing loads a new one after a dismissal.
  returnToApp();
  returnToApp();
  EXPECT_EQ(shows(), 1);
}

TEST_F(AppOpenAdsTest, AnAdvertExpiresFourHoursAfterItLoaded) {
  struct Case {
    double age;
    bool shown;
  };
  // The limit itself is too old: at 14340 seconds the advert still shows, at 14400 it does not.
  for (const Case c : {Case{0, true}, Case{4 * kHour - 60, true}, Case{4 * kHour, false}, Case{5 * kHour, false}}) {
    SCOPED_TRACE(c.age);
    // Clears what the previous round left, because a shown advert would otherwise still cover the
    // app and block the next.
    manager_->ad.reset();
    manager_->isShowingAd = false;
    AdSdk::get().closeFullScreen();
    loadAd();
    ASSERT_TRUE(manager_->ad);
    // The log keeps growing over the rounds, so only the difference counts.
    const int before = shows();
    clock_ += c.age;
    EXPECT_EQ(manager_->IsAdAvailable(), c.shown);
    returnToApp();
    EXPECT_EQ(shows() - before, c.shown ? 1 : 0);
  }
}

TEST_F(AppOpenAdsTest, TheSkipFlagSwallowsExactlyOneReturn) {
  // Used up by a return from the background, or by the focus our own advert gives back.
  for (bool background : {true, false}) {
    SCOPED_TRACE(background);
    manager_->ad.reset();
    manager_->isShowingAd = false;
    AdSdk::get().closeFullScreen();
    loadAd();
    const int before = shows();
    manager_->isInterstitialAd = true;
    if (background)
      returnToApp();
    else
      clickElsewhere();
    EXPECT_EQ(shows(), before);
    EXPECT_FALSE(manager_->isInterstitialAd);
    returnToApp();
    EXPECT_EQ(shows(), before + 1);
  }
}

TEST_F(AppOpenAdsTest, AReturnBeforeAnyLoadAndGoingAwayShowNothing) {
  returnToApp();
  manager_->LoadAd();  // still loading
  returnToApp();
  EXPECT_EQ(shows(), 0);
  after(2);
  app_.setBackground(true);
  after(0);
  EXPECT_EQ(shows(), 0);
}

TEST_F(AppOpenAdsTest, ALoadErrorIsLoggedAndKeepsTheHeldAdvert) {
  loadAd();
  const auto held = manager_->ad;
  const double loadedAt = manager_->loadTime;
  AdSdk::get().setFill(AdSdk::kFillNever);
  loadAd();
  EXPECT_EQ(count("Failed to load the ad. (reason: No fill.)"), 1);
  EXPECT_EQ(manager_->ad, held);
  // The old load time must stay with the old advert; a newer one would let it outlive its four
  // hours.
  EXPECT_EQ(manager_->loadTime, loadedAt);
}

TEST_F(AppOpenAdsTest, AFailedPresentationIsLoggedAndTheAdvertIsTriedAgainLater) {
  loadAd();
  ads::InterstitialAd other("other");
  other.loadAd();
  after(2);
  other.show();
  after(0);
  ASSERT_TRUE(AdSdk::get().fullScreenShowing());

  manager_->ShowAdIfAvailable();
  after(0);
  EXPECT_EQ(count("Failed to present the ad (reason: Another full-screen ad is already showing.)"), 1);
  EXPECT_TRUE(manager_->ad);
  EXPECT_FALSE(manager_->isShowingAd);

  // Closing the other advert gives the focus back, no return from the
  // background: the app-open advert waits for one.
  closeCover();
  EXPECT_EQ(shows(), 1);
  returnToApp();
  EXPECT_EQ(shows(), 2);
  EXPECT_TRUE(manager_->isShowingAd);
  // The second attempt keeps the first one's handlers: every event is handled once.
  EXPECT_EQ(count("Displayed app open ad"), 1);
  EXPECT_EQ(count("Recorded ad impression"), 1);
  EXPECT_EQ(count("Received paid event. (currency: USD, value: 1000"), 1);
  closeCover();
  EXPECT_EQ(count("Closed app open ad"), 1);
  EXPECT_EQ(count("Failed to present the ad (reason: Another full-screen ad is already showing.)"), 1);
}

}  // namespace
}  // namespace ht
