// The content-side advert pieces: the managers made once per run, the menu's
// forwarder to them, and rewards paid for watched videos.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/AdsManager.h"
#include "ads/AppOpenAds.h"
#include "ads/ads_fixture.h"
#include "platform/core/content.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"
#include "progress/Preferences.h"
#include "test_support.h"

namespace ht {
namespace {

using ads::AdSdk;
using nlohmann::json;
namespace fs = std::filesystem;

// Counts the reward calls that reach it.
class RewardProbe : public Component {
 public:
  int hits = 0;
  void Hit() { ++hits; }
  static void describe(TypeBuilder<RewardProbe>& b) { b.op("Hit", &RewardProbe::Hit); }
};

json bootstrap() {
  return {{"name", "Boot"},
          {"components", {{{"type", "AdsBootstrap"}, {"AppOpenAdsTemplate", "AppOpenAds"}, {"AdsManagerTemplate", "AdsManager"}}}}};
}

json templ(const std::string& name, const json& component) {
  json object = {{"name", name}};
  object["components"] = json::array({component});
  return {{"object", object}};
}

json rewardObject(const std::string& name) {
  return {{"name", name},
          {"components",
           {{{"type", "RewardProbe"}},
            {{"type", "VideoReward"}, {"onReward", {{{"object", name}, {"call", "RewardProbe.Hit"}}}}}}}};
}

// Scene 0 "Loading" makes the managers; scene 1 "Menu" carries its own
// bootstrap (for runs that start there), the forwarder and two rewards.
class AdContentTest : public test::AdsTest {
 protected:
  void SetUp() override {
    test::AdsTest::SetUp();
    static const bool once = [] {
      Registry::get().add<RewardProbe>("RewardProbe");
      return true;
    }();
    (void)once;
    dir_ = test::freshTestDir("ad-content");
    fs::create_directories(dir_ / "scenes");
    fs::create_directories(dir_ / "templates");
    write("templates/AppOpenAds.json", templ("AppOpenAds", {{"type", "AppOpenAds"}, {"AppOpenID", "O"}}));
    write("templates/AdsManager.json", templ("AdsManager", {{"type", "AdsManager"},
                                                            {"AdmobBanner_Key", "B"},
                                                            {"AdmobMedium_Key", "M"},
                                                            {"AdmobInterstitial_Key", "I"},
                                                            {"AdmobRewarded_Key", "R"}}));
    write("scenes/Loading.json", {{"objects", {bootstrap()}}});
    write("scenes/Menu.json",
          {{"objects",
            {bootstrap(), {{"name", "MenuAds"}, {"components", {{{"type", "MenuAds"}}}}}, rewardObject("Coins"),
             rewardObject("UnlockAll")}}});
    e_.setContentDir(dir_.string());
    e_.setBuildList({"Loading", "Menu"});
  }
  void write(const std::string& rel, const json& j) { std::ofstream(dir_ / rel) << j.dump(1); }
  void load(int index) {
    try {
      e_.loadSceneNow(index);
    } catch (const ContentError& err) {
      FAIL() << err.text();
    }
    after(0);
  }
  // The run's first scene, then the menu with every video loaded.
  void atMenu() {
    load(0);
    after(2);
    load(1);
  }
  int hits(const std::string& name) const { return e_.findPath(name)->GetComponent<RewardProbe>()->hits; }
  void showVideo(const std::string& name) {
    ASSERT_EQ(callOperation(*e_.findPath(name), "VideoReward", "ShowVideo", 0, false), "");
  }
  void closeCover() {
    ASSERT_TRUE(AdSdk::get().closeFullScreen());
    after(0);
  }
  bool covered() const { return AdSdk::get().fullScreenShowing(); }
  int count(const std::string& line) const { return static_cast<int>(Log::get().count(line)); }
  int errors() const { return static_cast<int>(test::errorCount()); }

  fs::path dir_;
};

TEST_F(AdContentTest, ManagersAreMadeOnceWhicheverSceneTheRunStartsIn) {
  for (int first : {0, 1}) {
    SCOPED_TRACE(first);
    load(first);
    AppOpenAds* appOpen = AppOpenAds::instance.get();
    AdsManager* manager = AdsManager::instance.get();
    ASSERT_TRUE(appOpen);
    ASSERT_TRUE(manager);
    EXPECT_EQ(count("trace: ads appopen load O portrait"), 1) << "the manager found the app-open manager at its start";

    // Later scenes, and the first one again, meet the same two.
    for (int next : {1, 0, 1}) {
      load(next);
      EXPECT_EQ(AppOpenAds::instance.get(), appOpen);
      EXPECT_EQ(AdsManager::instance.get(), manager);
      EXPECT_EQ(e_.findObjectsOfType<AppOpenAds>().size(), 1u);
      EXPECT_EQ(e_.findObjectsOfType<AdsManager>().size(), 1u);
    }
    EXPECT_EQ(count("trace: spawned AppOpenAds"), 1);
    EXPECT_EQ(count("trace: spawned AdsManager"), 1);
    EXPECT_EQ(count("trace: ads initialize"), 1);
    EXPECT_EQ(errors(), 0);

    // The next round starts a fresh run.
    e_.destroy(&appOpen->gameObject());
    e_.destroy(&manager->gameObject());
    after(0);
    Log::get().clearCaptured();
  }
}

TEST_F(AdContentTest, BootstrapLeavesAManagerTheSceneAlreadyHas) {
  write("scenes/Loading.json",
        {{"objects", {{{"name", "OwnAppOpen"}, {"components", {{{"type", "AppOpenAds"}, {"AppOpenID", "X"}}}}}, bootstrap()}}});
  load(0);
  EXPECT_EQ(AppOpenAds::instance->gameObject().name, "OwnAppOpen");
  EXPECT_EQ(count("trace: spawned AppOpenAds"), 0);
  EXPECT_EQ(count("trace: spawned AdsManager"), 1);
  EXPECT_EQ(count("trace: ads appopen load X portrait"), 1);
}

// Each forwarded operation lands on the live manager, on a later menu visit too.
TEST_F(AdContentTest, MenuAdsForwardsEveryOperationToTheLiveManager) {
  struct Case {
    const char* op;
    const char* trace;
  };
  const std::vector<Case> cases{{"HideAdmobBanner", "trace: ads banner hide B"},
                                {"ShowAdmobBanner", "trace: ads banner show B"},
                                {"ShowAdmob_MR_Banner", "trace: ads banner show M"},
                                {"HideAdmoRectangel", "trace: ads banner hide M"},
                                {"Show_Interstitial", "trace: ads interstitial show"},
                                {"ShowRewardedVideo", "trace: ads rewarded show"},
                                {"showAdmobRewardedAds", "trace: ads rewarded show"}};
  atMenu();
  load(1);  // the second visit
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    after(2);  // whatever was shown last is loaded again
    const int before = count(c.trace);
    ASSERT_EQ(callOperation(*e_.findPath("MenuAds"), "MenuAds", c.op, 0, false), "");
    EXPECT_EQ(count(c.trace), before + 1);
    if (covered()) closeCover();
  }
  EXPECT_EQ(errors(), 0);
}

TEST_F(AdContentTest, AWatchedVideoPaysItsRewardOnceWhenItCloses) {
  atMenu();
  showVideo("Coins");
  EXPECT_TRUE(covered());
  showVideo("Coins");  // pressed again under the video: no second payment
  after(0);
  EXPECT_EQ(hits("Coins"), 0) << "nothing before the video has been watched";
  closeCover();
  EXPECT_EQ(hits("Coins"), 1);
  EXPECT_EQ(hits("UnlockAll"), 0);
  EXPECT_EQ(count("trace: ads appopen show"), 0) << "no app-open advert after the video";

  // The next video, requested at the close, pays again.
  after(2);
  showVideo("Coins");
  closeCover();
  EXPECT_EQ(hits("Coins"), 2);
  EXPECT_EQ(errors(), 0);
}

TEST_F(AdContentTest, AVideoThatDoesNotShowPaysNothing) {
  load(1);  // the video is still loading
  showVideo("Coins");
  EXPECT_FALSE(covered());
  after(2);
  EXPECT_EQ(hits("Coins"), 0);

  // Held back by an interstitial on screen: this press pays nothing, even when
  // the same video is shown later for the other reward.
  AdsManager::instance->Show_Interstitial();
  ASSERT_TRUE(covered());
  showVideo("Coins");
  closeCover();
  EXPECT_EQ(count("trace: ads rewarded show failed Another full-screen ad is already showing."), 1);
  showVideo("UnlockAll");
  closeCover();
  EXPECT_EQ(hits("UnlockAll"), 1);
  EXPECT_EQ(hits("Coins"), 0);

  // The manager's own video pays no game reward.
  after(2);
  AdsManager::instance->ShowRewardedVideo();
  closeCover();
  EXPECT_EQ(hits("Coins"), 0);
  EXPECT_EQ(hits("UnlockAll"), 1);
}

TEST_F(AdContentTest, ARewardWhoseTargetIsGoneIsReportedAndTheRestStillRun) {
  write("scenes/Menu.json",
        {{"objects",
          {bootstrap(), {{"name", "Gone"}, {"components", {{{"type", "RewardProbe"}}}}},
           {{"name", "Coins"},
            {"components",
             {{{"type", "RewardProbe"}},
              {{"type", "VideoReward"},
               {"onReward", {{{"object", "Gone"}, {"call", "RewardProbe.Hit"}}, {{"object", "Coins"}, {"call", "RewardProbe.Hit"}}}}}}}}}}});
  atMenu();
  // Gone before the video: frames stand still while it covers the game.
  e_.destroy(e_.findPath("Gone"));
  after(0);
  showVideo("Coins");
  closeCover();
  EXPECT_EQ(hits("Coins"), 1);
  EXPECT_EQ(count("error: VideoReward on Coins: onReward 0: the target object is missing"), 1);
}

// The shipped scenes, the menu visited twice: every button of the menu, shown
// or hidden, still reaches a live object, and there is one manager of each kind.
class ShippedMenuTest : public test::AdsTest {
 protected:
  void TearDown() override {
    Preferences::ResetForTests();
    test::AdsTest::TearDown();
  }
};

TEST_F(ShippedMenuTest, EveryButtonReachesALiveObjectOnTheSecondVisit) {
  e_.setContentDir(HT_CONTENT_DIR);
  try {
    e_.loadBuildList();
    e_.loadSceneNow(0);
    after(0);
    e_.loadSceneNow(1);
    after(2);
    e_.loadSceneNow(1);
    after(0);
  } catch (const ContentError& err) {
    FAIL() << err.text();
  }
  EXPECT_EQ(e_.findObjectsOfType<AppOpenAds>(true).size(), 1u);
  EXPECT_EQ(e_.findObjectsOfType<AdsManager>(true).size(), 1u);
  int calls = 0;
  for (Button* b : e_.findObjectsOfType<Button>(true)) {
    const std::vector<ButtonCall> onClick = b->onClick.vec();
    for (std::size_t i = 0; i < onClick.size(); ++i, ++calls)
      EXPECT_TRUE(onClick[i].target.get()) << b->gameObject().path() << " onClick " << i << " " << onClick[i].type << "."
                                           << onClick[i].op;
  }
  EXPECT_GT(calls, 40);
}

}  // namespace
}  // namespace ht
