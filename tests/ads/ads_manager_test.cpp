/*
 * Drives AdsManager together with AppOpenAds and EnableAds against the advertising SDK, and judges
 * them by the trace lines, the adverts held and what covers the screen. A test creates the
 * managers, steps frames so that their start runs, moves the clock until the requests have loaded,
 * then calls operations and closes adverts. Two pieces of state run through the cases: the
 * preference removeads, which switches off banners and interstitials at the value 1, and the flag
 * isInterstitialAd, which keeps an app-open advert from following another full-screen one.
 */
#include "ads/AdsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/AppOpenAds.h"
#include "ads/EnableAds.h"
#include "ads/register_ads.h"
#include "app/game_types.h"
#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "ads/ads_fixture.h"
#include "test_support.h"

namespace ht {
namespace {

using ads::AdSdk;

// Both managers on one kept object, the SDK on a clock the test moves.
class AdsManagerTest : public test::AdsTest {
 protected:
  // Creates the managers; their start runs in the next frame.
  void start(std::optional<int> removeads = std::nullopt) {
    // Written before the frame that runs the managers' start, since that is where banner requests
    // are made or left out. Without a value the key stays as the store has it.
    if (removeads) prefs_->setInt("removeads", *removeads);
    GameObject* o = e_.createObject("Ads");
    // Adding the component does not run its start yet, so the unit ids set below are in place when
    // after(0) steps the first frame.
    appOpen_ = o->AddComponent<AppOpenAds>();
    appOpen_->AppOpenID = "O";
    ads_ = o->AddComponent<AdsManager>();
    ads_->AdmobBanner_Key = "B";
    ads_->AdmobMedium_Key = "M";
    ads_->AdmobInterstitial_Key = "I";
    ads_->AdmobRewarded_Key = "R";
    after(0);
  }
  // Two seconds on the test clock are enough for the requests made at start to be answered.
  void startLoaded(std::optional<int> removeads = std::nullopt) {
    start(removeads);
    after(2);
  }
  // The result of the close is ignored, so cases may call this when no advert covers the screen.
  void closeCover() {
    AdSdk::get().closeFullScreen();
    after(0);
  }
  std::vector<std::string> adTrace() const {
    std::vector<std::string> out;
    for (const auto& l : Log::get().captured())
      if (l.starts_with("trace: ads ")) out.push_back(l.substr(11));
    return out;
  }
  int count(const std::string& line) const { return static_cast<int>(Log::get().count(line)); }
  bool covered() const { return AdSdk::get().fullScreenShowing(); }

  AppOpenAds* appOpen_ = nullptr;
  AdsManager* ads_ = nullptr;
};

TEST_F(AdsManagerTest, StartInitialisesTheSdkAndRequestsEveryAdvertInOrder) {
  start();
  // The last entry follows all the requests: start does not wait for the SDK to report itself
  // ready before asking for adverts.
  const std::vector<std::string> expected{
      "initialize",
      "interstitial create I", "interstitial load I",
      "rewarded create R", "rewarded load R",
      "appopen load O portrait",
      "banner create B 320x100 top", "banner load B",
      "banner create M 300x250 bottom-left", "banner load M",
      "initialized"};
  EXPECT_EQ(adTrace(), expected);
  EXPECT_EQ(AdsManager::instance.get(), ads_);

  after(2);
  EXPECT_TRUE(ads_->bannerView->visible());
  EXPECT_TRUE(ads_->mediumRectangle->visible());
  EXPECT_TRUE(ads_->interstitial->isLoaded());
  EXPECT_TRUE(ads_->rewardedAd->isLoaded());
  EXPECT_TRUE(appOpen_->ad);
  EXPECT_EQ(count("HandleAdLoaded event received"), 2);
  EXPECT_EQ(count("HandleRewardedAdLoaded event received"), 1);
}

TEST_F(AdsManagerTest, WithAdvertsRemovedStartRequestsNoBannerViews) {
  start(1);
  // Banner views appear by themselves once loaded, so none is made at all.
  const std::vector<std::string> expected{
      "initialize",
      "interstitial create I", "interstitial load I",
      "rewarded create R", "rewarded load R",
      "appopen load O portrait",
      "initialized"};
  EXPECT_EQ(adTrace(), expected);
  after(2);
  // Only the two views are left out. The interstitial is still requested under this key, although
  // Show_Interstitial will not show it.
  EXPECT_FALSE(ads_->bannerView);
  EXPECT_FALSE(ads_->mediumRectangle);
  EXPECT_TRUE(ads_->rewardedAd->isLoaded());
  EXPECT_TRUE(appOpen_->ad);
}

TEST_F(AdsManagerTest, RemoveadsOfOneAloneSwitchesOffBannersAndInterstitials) {
  struct Case {
    std::optional<int> removeads;
    bool shown;
  };
  // A view that was never made counts as not visible, which is the normal state when removeads is
  // 1.
  auto visible = [](const std::unique_ptr<ads::BannerView>& v) { return v && v->visible(); };
  // The absent key has to come first: the store is kept between rounds, so after any later round a
  // value would already be there. The value 2 shows that the check is for exactly 1, not for any
  // nonzero number.
  for (const Case c : {Case{std::nullopt, true}, Case{0, true}, Case{2, true}, Case{1, false}}) {
    SCOPED_TRACE(c.removeads.value_or(-1));
    // With the old instance still set, the manager made in this round would take itself for a
    // second one and remove itself.
    AdsManager::instance = nullptr;
    startLoaded(c.removeads);
    EXPECT_EQ(visible(ads_->bannerView), c.shown) << "loaded banners appear by themselves";
    EXPECT_EQ(visible(ads_->mediumRectangle), c.shown);
    // The hide operations ignore the key.
    ads_->HideAdmobBanner();
    ads_->HideAdmoRectangel();
    EXPECT_FALSE(visible(ads_->bannerView));
    EXPECT_FALSE(visible(ads_->mediumRectangle));

    // Everything is hidden at this point, so whatever is visible afterwards was brought back by
    // these calls.
    ads_->ShowAdmobBanner();
    ads_->ShowAdmob_MR_Banner();
    ads_->Show_Interstitial();
    after(2);  // time for a banner requested by a show operation to load
    EXPECT_EQ(visible(ads_->bannerView), c.shown);
    EXPECT_EQ(visible(ads_->mediumRectangle), c.shown);
    EXPECT_EQ(covered(), c.shown);
    closeCover();

    // The rewarded operations ignore the key.
    ads_->ShowRewardedVideo();
    // This needs the interstitial closed first, as the SDK refuses a second full-screen advert
    // while one is showing.
    EXPECT_TRUE(covered());
    closeCover();
    e_.destroy(&ads_->gameObject());
    after(0);
  }
}

TEST_F(AdsManagerTest, ShowOperationsRequestWhatIsNotThereYet) {
  start();
  // Dropping the views made at start puts the manager in the state where a show operation has
  // nothing to show and must request anew.
  ads_->bannerView.reset();
  ads_->mediumRectangle.reset();
  ads_->ShowAdmobBanner();
  ads_->ShowAdmob_MR_Banner();
  ASSERT_TRUE(ads_->bannerView);
  ASSERT_TRUE(ads_->mediumRectangle);

  // Still loading: another request replaces the held interstitial, nothing shows.
  auto* loading = ads_->interstitial.get();
  ads_->Show_Interstitial();
  EXPECT_NE(ads_->interstitial.get(), loading);
  EXPECT_FALSE(covered());
  // One interstitial was created at start and one by the call above.
  EXPECT_EQ(count("trace: ads interstitial create I"), 2);
}

TEST_F(AdsManagerTest, AClosedInterstitialIsReplacedAndBringsNoAppOpenAdvertStraightAfter) {
  startLoaded();
  auto* shown = ads_->interstitial.get();
  ads_->Show_Interstitial();
  EXPECT_TRUE(covered());
  EXPECT_TRUE(appOpen_->isInterstitialAd);
  after(0);
  // The advert takes the focus from the app, and closing it gives the focus back. That gain is the
  // moment an app-open advert could appear.
  EXPECT_FALSE(app_.focused());

  closeCover();
  EXPECT_TRUE(app_.focused());
  EXPECT_EQ(count("HandleAdClosed event received"), 1);
  EXPECT_NE(ads_->interstitial.get(), shown);
  // Two full-screen adverts back to back break the networks' rules.
  EXPECT_EQ(count("trace: ads appopen show"), 0);
  // The flag works once: showing the interstitial sets it and the focus gain at the close clears
  // it.
  EXPECT_FALSE(appOpen_->isInterstitialAd);

  // A later return to the app from the background is a plain one.
  app_.setBackground(true);
  app_.setBackground(false);
  after(0);
  // This one display comes from the return from the background, so the flag held back a single
  // focus gain and no more.
  EXPECT_EQ(count("Displayed app open ad"), 1);
}

// A flag set without an advert on screen would swallow the next real return to the app, so it may
// change only when the interstitial shows.
TEST_F(AdsManagerTest, AnInterstitialThatIsNotShownLeavesTheSkipFlagAlone) {
  start();  // still loading
  ads_->Show_Interstitial();
  EXPECT_FALSE(covered());
  EXPECT_FALSE(appOpen_->isInterstitialAd);
}

TEST_F(AdsManagerTest, WithoutAnAppOpenManagerTheInterstitialStillShows) {
  startLoaded();
  // Removes just the component. The object and the AdsManager on it stay alive.
  e_.destroy(appOpen_);
  after(0);
  ASSERT_FALSE(AppOpenAds::instance);
  ads_->Show_Interstitial();
  EXPECT_TRUE(covered());
  EXPECT_EQ(test::errorCount(), 0u);
}

TEST_F(AdsManagerTest, BannerTapLogsAndItsCloseReplacesALoadedInterstitial) {
  startLoaded();
  auto* loaded = ads_->interstitial.get();
  ASSERT_TRUE(loaded->isLoaded());
  ads_->bannerView->click();
  after(0);
  EXPECT_EQ(count("HandleAdOpened event received"), 1);
  closeCover();
  EXPECT_EQ(count("HandleAdClosed event received"), 1);
  // Returning from a tapped banner requests a new interstitial even though the held one was ready
  // to show.
  EXPECT_NE(ads_->interstitial.get(), loaded);
  // The log line follows the new request.
  const auto& lines = Log::get().captured();
  auto create = std::find(lines.rbegin(), lines.rend(), "trace: ads interstitial create I");
  auto closed = std::find(lines.rbegin(), lines.rend(), "HandleAdClosed event received");
  // Both distances are measured from the end of the log, so the smaller one belongs to the later
  // line. If the close is the last line and the request the one before it, they are 0 and 1.
  EXPECT_LT(closed - lines.rbegin(), create - lines.rbegin());
}

TEST_F(AdsManagerTest, AMediumRectangleTapLogsWithoutRequesting) {
  startLoaded();
  auto* loaded = ads_->interstitial.get();
  ads_->mediumRectangle->click();
  after(0);
  closeCover();
  EXPECT_EQ(count("HandleAdOpened event received"), 1);
  EXPECT_EQ(count("HandleAdClosed event received"), 1);
  // Unlike the banner, the rectangle leaves the held interstitial in place when its tap is closed.
  EXPECT_EQ(ads_->interstitial.get(), loaded);
}

TEST_F(AdsManagerTest, ARewardedVideoIsShownOnceLoadedLogsItsRewardAndIsRequestedAgain) {
  start();
  ads_->ShowRewardedVideo();  // not loaded: a new request, nothing shown
  EXPECT_FALSE(covered());
  EXPECT_EQ(count("trace: ads rewarded create R"), 2);
  ads_->showAdmobRewardedAds();  // not loaded: nothing at all
  EXPECT_EQ(count("trace: ads rewarded create R"), 2);

  after(2);
  ads_->ShowRewardedVideo();
  EXPECT_TRUE(covered());
  EXPECT_TRUE(appOpen_->isInterstitialAd);
  after(0);
  EXPECT_EQ(count("HandleRewardedAdOpening event received"), 1);

  // Read before the close, because the reward is delivered when the video closes.
  const int coinsBefore = prefs_->getInt("coins", 0);
  closeCover();
  EXPECT_EQ(count("HandleRewardedAdRewarded event received for 50 coins"), 1);
  EXPECT_EQ(count("HandleRewardedAdClosed event received"), 1);
  // The three requests are the one at start, the one by the early press and the replacement made
  // after the close.
  EXPECT_EQ(count("trace: ads rewarded create R"), 3);
  // The manager logs the 50 coins but does not credit them to the stored balance.
  EXPECT_EQ(prefs_->getInt("coins", 0), coinsBefore);
  // The focus gain after our own video shows no app-open advert.
  EXPECT_EQ(count("trace: ads appopen show"), 0);
  EXPECT_FALSE(appOpen_->isInterstitialAd);

  after(2);
  ads_->showAdmobRewardedAds();
  EXPECT_TRUE(covered());
  EXPECT_TRUE(appOpen_->isInterstitialAd);
}

TEST_F(AdsManagerTest, ARewardedVideoThatCannotShowIsLoggedAndKept) {
  startLoaded();
  // The interstitial stays on screen, so the loaded video below is refused by the SDK.
  ads_->Show_Interstitial();
  auto* held = ads_->rewardedAd.get();
  ads_->ShowRewardedVideo();
  after(0);
  EXPECT_EQ(count("HandleRewardedAdFailedToShow event received with message: "
                  "Another full-screen ad is already showing."),
            1);
  // The refused video was not used up, so the same object is held for a later try.
  EXPECT_EQ(ads_->rewardedAd.get(), held);
}

TEST_F(AdsManagerTest, BannerLoadFailuresAreSilentAndTheHeldViewIsShownLater) {
  AdSdk::get().setFill(AdSdk::kFillNever);
  startLoaded();
  auto* banner = ads_->bannerView.get();
  EXPECT_EQ(count("HandleAdLoaded event received"), 0);
  ads_->ShowAdmobBanner();
  // A view whose load failed is still held, so the show operation acts on it and creates no other.
  EXPECT_EQ(ads_->bannerView.get(), banner);
  EXPECT_EQ(count("trace: ads banner show B"), 1);
  // The interstitial failure is noticed only by the next show.
  ads_->Show_Interstitial();
  // One request comes from start. The second comes from the show call, which finds the held
  // interstitial not loaded.
  EXPECT_EQ(count("trace: ads interstitial create I"), 2);
}

TEST_F(AdsManagerTest, ASecondManagerRemovesItselfAndTheFirstKeepsServing) {
  startLoaded();
  e_.createObject("Ads2")->AddComponent<AdsManager>();
  after(0);
  // The whole object is gone, not just the extra component on it.
  EXPECT_EQ(e_.find("Ads2"), nullptr);
  EXPECT_EQ(AdsManager::instance.get(), ads_);
  EXPECT_EQ(count("trace: ads initialize"), 1);
  ads_->Show_Interstitial();
  EXPECT_TRUE(covered());
}

TEST_F(AdsManagerTest, EnableAdsShowsTheRectangleWhileEnabledAndSetsTheSkipFlag) {
  struct Case {
    int removeads;
    bool shown;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.removeads);
    AdsManager::instance = nullptr;
    startLoaded(c.removeads);
    ads_->HideAdmoRectangel();
    GameObject* sw = e_.createObject("Switch");
    // Inactive before EnableAds is added, so that its enabling happens at the SetActive call
    // below, with the rectangle already hidden.
    sw->SetActive(false);
    sw->AddComponent<EnableAds>();

    sw->SetActive(true);
    // Set in both rounds, whether or not an interstitial was shown.
    EXPECT_TRUE(appOpen_->isInterstitialAd);
    EXPECT_EQ(covered(), c.shown);
    EXPECT_EQ(ads_->mediumRectangle && ads_->mediumRectangle->visible(), c.shown);

    // Either way, the next focus gain is swallowed: the one after the
    // interstitial, or the next return to the app when none was shown.
    if (c.shown) {
      closeCover();
    } else {
      app_.setBackground(true);
      app_.setBackground(false);
      after(0);
    }
    EXPECT_EQ(count("trace: ads appopen show"), 0);
    EXPECT_FALSE(appOpen_->isInterstitialAd);

    // Brings the rectangle back so that disabling has something to hide. With removeads at 1
    // nothing is shown, and the missing view also passes the check below.
    ads_->ShowAdmob_MR_Banner();
    sw->SetActive(false);
    EXPECT_FALSE(ads_->mediumRectangle && ads_->mediumRectangle->visible());
    e_.destroy(&ads_->gameObject());
    e_.destroy(sw);
    AdSdk::get().closeFullScreen();
    after(0);
  }
}

TEST_F(AdsManagerTest, AScenePlacesTheManagersAndSetsTheirUnitsAndPositions) {
  const auto dir = test::freshTestDir("ads-scene");
  std::filesystem::create_directories(dir / "scenes");
  // The temporary stream is closed at the end of this statement, so the scene is fully written
  // before it is loaded.
  std::ofstream(dir / "scenes" / "Boot.json") << R"({"objects": [{"name": "Ads", "components": [
      {"type": "AppOpenAds", "AppOpenID": "O"},
      {"type": "AdsManager", "AdmobBanner_Key": "B", "AdmobMedium_Key": "M",
       "AdmobInterstitial_Key": "I", "AdmobRewarded_Key": "R", "AdmobAppKey": "app",
       "bannerPosition": "bottom-right", "bannerPosition_Rectangle": "center"}]},
    {"name": "Switch", "active": false, "components": [{"type": "EnableAds"}]}]})";
  e_.setContentDir(dir.string());
  e_.setBuildList({"Boot"});
  try {
    e_.loadSceneNow(0);
  } catch (const ContentError& err) {
    // Reports the loader's own text and leaves the test, since the checks below mean nothing
    // without a scene.
    FAIL() << err.text();
  }
  after(0);
  // Both positions differ from the top and bottom-left used when none is set, so a position not
  // taken from the scene would be noticed.
  EXPECT_EQ(count("trace: ads banner create B 320x100 bottom-right"), 1);
  EXPECT_EQ(count("trace: ads banner create M 300x250 center"), 1);
  EXPECT_EQ(count("trace: ads appopen load O portrait"), 1);
  EXPECT_EQ(count("trace: ads initialize"), 1);
}

}  // namespace
}  // namespace ht
