/*
 * Drives the advert SDK through its public calls and checks what comes back as handler events, app
 * focus and pausing, and trace lines in the captured log. Time is a number the fixture owns: a
 * test makes a call, moves the clock with pumpAt, and the SDK delivers due events during that
 * pump, so the usual sequence is load, pump, show, pump, close, pump. The SDK, the current app and
 * the screen density are shared by the whole process, so the fixtures and tests put them back to a
 * known state. The last part checks banner and page geometry and feeds taps at points worked out
 * from it.
 */
#include "platform/adsdk/adsdk.h"
#include "platform/adsdk/ad_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/script.h"
#include "platform/app/input_feed.h"
#include "platform/app/app.h"
#include "platform/app/settings.h"
#include "platform/input/input.h"
#include "platform/touch/touch.h"
#include "platform/platform_scene.h"

namespace ht::ads {
namespace {

// A fake clock, the app installed as current, the log captured with tracing.
class AdSdkTest : public testing_platform::SceneTest {
 protected:
  // The SDK is one object shared by all tests here, so it is reset before each. The clock goes in
  // after the reset and reads the member through this, so assigning clock is enough to move time.
  // The next SetUp must replace it, because the lambda refers to a fixture that is gone by then.
  void SetUp() override {
    SceneTest::SetUp();
    App::setCurrent(&app);
    sdk().reset();
    sdk().setClock([this] { return clock; });
  }
  static AdSdk& sdk() { return AdSdk::get(); }
  // One frame boundary at time t.
  void pumpAt(double t) {
    // Time moves before the pump, so whatever falls due exactly at t is delivered in this call.
    // Passing the current clock gives a frame boundary without any time going by.
    clock = t;
    sdk().pump();
  }
  // Keeps the advert and focus lines in log order and drops everything else, so a test can compare
  // a whole sequence without unrelated trace lines breaking it.
  std::vector<std::string> adTrace() const {
    std::vector<std::string> out;
    for (const auto& l : Log::get().captured())
      if (l.starts_with("trace: ads ") || l.starts_with("trace: focus ")) out.push_back(l);
    return out;
  }

  // A script played on the blank scene, its input fed as a run feeds it.
  struct ScriptRun {
    // Members are built in declaration order: feed takes references to input and touch, and player
    // takes one to feed. Reordering these fields would hand out objects that are not constructed
    // yet.
    InputState input;
    TouchControls touch;
    InputFeed feed;
    ScriptPlayer player;
    ScriptRun(Script s, Engine& e, App& app) : feed(input, touch, app), player(std::move(s), e, feed) {}
  };
  // Returns null when the text does not parse, after recording a failure with the parser's
  // message. Callers must therefore check the result before using the player. ASSERT cannot be
  // used here because the function returns a value.
  std::unique_ptr<ScriptRun> play(const char* text) {
    std::string err;
    auto script = Script::parse(text, err);
    EXPECT_TRUE(script) << err;
    return script ? std::make_unique<ScriptRun>(std::move(*script), blank(), app) : nullptr;
  }

  double clock = 100;
  App app;
};

// Everything an advert tells its handlers, in order.
template <class Ad>
void record(Ad& ad, std::vector<std::string>& seen) {
  // The handlers hold a reference to seen, so the vector must outlive every pump that can still
  // deliver to this advert. Rewards are not recorded; a test that wants them in the same sequence
  // adds its own handler.
  ad.onAdLoaded += [&seen] { seen.push_back("loaded"); };
  ad.onAdFailedToLoad += [&seen](const AdError& e) { seen.push_back("failed " + e.message); };
  ad.onAdOpening += [&seen] { seen.push_back("opening"); };
  ad.onAdClosed += [&seen] { seen.push_back("closed"); };
  // Compiled in only for advert types that have this event, which lets one template serve banners
  // and full-screen adverts alike.
  if constexpr (requires { ad.onAdFailedToShow; })
    ad.onAdFailedToShow += [&seen](const AdError& e) { seen.push_back("show failed " + e.message); };
}

TEST_F(AdSdkTest, LoadCompletesOnlyAfterTheDelay) {
  Settings s;
  // The load is asked for at 100, so it falls due at 102.5: the pump at 102.4 must deliver nothing
  // and the one at 102.5 must deliver the answer.
  s.set("ads.loadDelay", "2.5");
  sdk().configure(s);
  InterstitialAd ad("unit-i");
  std::vector<std::string> seen;
  record(ad, seen);
  ad.loadAd();
  pumpAt(101);
  pumpAt(102.4);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(ad.isLoaded());
  pumpAt(102.5);
  EXPECT_EQ(seen, std::vector<std::string>{"loaded"});
  EXPECT_TRUE(ad.isLoaded());
  pumpAt(200);
  EXPECT_EQ(seen.size(), 1u) << "a load answers once";
}

// A number N fills every Nth load, so 3 gives F, F, S and starts again, while 1 behaves as always.
TEST_F(AdSdkTest, FillDecidesWhichLoadsSucceed) {
  struct Case {
    std::string fill;
    std::string outcomes;  // S success, F failure, for loads in order
  };
  const Case cases[] = {
      {"always", "SSSS"}, {"never", "FFFF"}, {"1", "SSSS"}, {"2", "FSFS"}, {"3", "FFSFFS"},
  };
  for (const Case& c : cases) {
    // The count of loads has to start afresh, or the pattern of a case would not begin at its
    // first letter. The clock is installed again after the reset, as in SetUp.
    sdk().reset();
    sdk().setClock([this] { return clock; });
    Settings s;
    s.set("ads.fill", c.fill);
    sdk().configure(s);
    std::string got;
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      // A new advert for each load shows that the count is kept by the SDK and runs across
      // adverts: with fill 2 the second advert succeeds although it is that object's first load.
      RewardedAd ad("unit-r");
      ad.onAdLoaded += [&got] { got += 'S'; };
      ad.onAdFailedToLoad += [&got](const AdError& e) {
        EXPECT_FALSE(e.message.empty());
        got += 'F';
      };
      ad.loadAd();
      // No delay is set in this test, so it relies on the default load delay being no longer than
      // one second.
      pumpAt(clock + 1);
    }
    EXPECT_EQ(got, c.outcomes) << "fill " << c.fill;
  }
}

TEST_F(AdSdkTest, FillFromSettingsAndScriptValues) {
  struct Case {
    std::string text;
    std::optional<int> every;
  };
  // The word never gives 0, but the text 0 is refused, as are negative, fractional and empty
  // values. No fill at all can therefore be asked for by the word alone.
  const Case cases[] = {{"always", 1}, {"never", 0}, {"4", 4}, {"0", std::nullopt}, {"-2", std::nullopt},
                        {"2.5", std::nullopt}, {"sometimes", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(AdSdk::parseFill(c.text), c.every) << c.text;

  Settings s;
  s.set("ads.fill", "sometimes");
  // Set before configure so that a value left alone can be told from one overwritten by the bad
  // setting.
  sdk().setFill(3);
  sdk().configure(s);
  EXPECT_EQ(sdk().fill(), 3) << "a bad setting changes nothing";
  EXPECT_EQ(errors(), 1u);
}

TEST_F(AdSdkTest, EventsArriveOnlyFromPump) {
  sdk().setLoadDelay(0);
  // True while the test is inside an SDK call. Any handler that runs then fails in note, which
  // proves that even a load with zero delay waits for the pump.
  bool inCall = false;
  std::vector<std::string> seen;
  auto note = [&](std::string what) {
    EXPECT_FALSE(inCall) << what << " delivered inside the caller";
    seen.push_back(std::move(what));
  };
  inCall = true;
  sdk().initialize([&] { note("initialized"); });
  InterstitialAd ad("unit-i");
  ad.onAdLoaded += [&] { note("loaded"); };
  ad.onAdOpening += [&] { note("opening"); };
  ad.onAdClosed += [&] { note("closed"); };
  ad.loadAd();
  inCall = false;
  EXPECT_TRUE(seen.empty());
  pumpAt(clock);
  ASSERT_EQ(seen, (std::vector<std::string>{"initialized", "loaded"}));

  inCall = true;
  ad.show();
  EXPECT_TRUE(app.focused()) << "focus changes between frames too";
  inCall = false;
  pumpAt(clock);
  inCall = true;
  ASSERT_TRUE(sdk().closeFullScreen());
  inCall = false;
  // The third event is the opening from the pump before. Closing returned true, but its event is
  // still waiting for the next pump.
  EXPECT_EQ(seen.size(), 3u);
  pumpAt(clock);
  EXPECT_EQ(seen, (std::vector<std::string>{"initialized", "loaded", "opening", "closed"}));
}

TEST_F(AdSdkTest, FullScreenAdvertsTakeFocusUntilClosed) {
  sdk().setLoadDelay(0);
  InterstitialAd inter("unit-i");
  RewardedAd rewarded("unit-r");
  std::shared_ptr<AppOpenAd> appOpen;
  // An app-open advert is handed over by the callback instead of being constructed by the caller.
  // Moving the pointer out to appOpen keeps the advert alive for the show below.
  AppOpenAd::load("unit-a", ScreenOrientation::Portrait, AdRequest{},
                  [&](std::shared_ptr<AppOpenAd> ad, const AdError*) { appOpen = std::move(ad); });
  inter.loadAd();
  rewarded.loadAd();
  pumpAt(clock);
  ASSERT_TRUE(appOpen);

  std::vector<std::string> seen;
  rewarded.onUserEarnedReward += [&](const Reward& r) { seen.push_back("reward " + r.type); };
  FullScreenAd* ads[] = {&inter, &rewarded, appOpen.get()};
  for (FullScreenAd* ad : ads) {
    ASSERT_TRUE(ad->isLoaded()) << ad->unitId();
    // Records the focus as seen from inside the handler. The expected 0 means that focus is
    // already lost when the opening event arrives.
    ad->onAdOpening += [&] { seen.push_back("opening, focused " + std::to_string(app.focused())); };
    ad->onAdClosed += [&] { seen.push_back("closed"); };
    ad->show();
    // The SDK counts the advert as showing straight after show, before any pump, whereas focus
    // changes with the pump that follows.
    EXPECT_TRUE(sdk().fullScreenShowing());
    pumpAt(clock + 10);
    EXPECT_FALSE(app.focused()) << ad->unitId();
    EXPECT_TRUE(sdk().fullScreenShowing()) << "headless runs close adverts only on request";
    ASSERT_TRUE(sdk().closeFullScreen());
    pumpAt(clock);
    EXPECT_TRUE(app.focused()) << ad->unitId();
    EXPECT_FALSE(sdk().fullScreenShowing());
    EXPECT_FALSE(ad->isLoaded()) << "an advert shows once";
  }
  // The three groups follow the order of the array. The reward comes between opening and closed,
  // and only for the rewarded advert.
  EXPECT_EQ(seen, (std::vector<std::string>{"opening, focused 0", "closed", "opening, focused 0", "reward coins",
                                            "closed", "opening, focused 0", "closed"}));
  EXPECT_FALSE(sdk().closeFullScreen()) << "nothing left to close";
}

TEST_F(AdSdkTest, WhatCoversTheGamePausesTheAppFromFocusLossUntilClosed) {
  Engine& engine = blank();
  sdk().setLoadDelay(0);
  InterstitialAd inter("unit-i");
  BannerView banner("unit-b", AdSize{320, 100}, AdPosition::Top);
  inter.loadAd();
  banner.loadAd();
  pumpAt(clock);
  // Picks the app, focus, opened and closed lines and cuts the seven characters of "trace: ", so
  // "trace: focus lost" becomes "focus lost". Lines such as an advert's impression are left out.
  auto lifecycle = [] {
    std::vector<std::string> out;
    for (const auto& l : Log::get().captured())
      if (l.starts_with("trace: app ") || l.starts_with("trace: focus ") || l.ends_with(" closed") ||
          l.ends_with(" opened"))
        out.push_back(l.substr(7));
    return out;
  };
  struct Case {
    const char* name;
    std::function<void()> cover;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"interstitial", [&] { inter.show(); },
       {"focus lost", "app paused", "ads interstitial opened", "ads interstitial closed", "app resumed",
        "focus gained"}},
      {"advertiser's page of a tapped banner", [&] { banner.click(); },
       {"focus lost", "app paused", "ads banner opened", "ads banner closed", "app resumed", "focus gained"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases run on the same engine and log, so the log is emptied to leave just this case's
    // lines for the comparison.
    Log::get().clearCaptured();
    c.cover();
    EXPECT_FALSE(app.paused()) << "the change comes between frames";
    pumpAt(clock + 1);
    EXPECT_TRUE(app.paused());
    EXPECT_TRUE(engine.paused());
    // A paused engine must ignore the frame call: the frame count stays the same although frame is
    // called.
    const long long frames = engine.time.frameCount;
    engine.frame(1.0 / 60);
    EXPECT_EQ(engine.time.frameCount, frames);
    ASSERT_TRUE(sdk().closeFullScreen());
    // Closing only queues the change. The app stays paused until the next pump, so it does not
    // resume in the middle of a frame.
    EXPECT_TRUE(app.paused());
    pumpAt(clock + 1);
    EXPECT_FALSE(app.paused());
    EXPECT_FALSE(engine.paused());
    EXPECT_EQ(lifecycle(), c.expected);
  }
}

TEST_F(AdSdkTest, ShowThatCannotHappenFailsWithoutTakingFocus) {
  sdk().setLoadDelay(0);
  InterstitialAd first("unit-1");
  InterstitialAd second("unit-2");
  InterstitialAd never("unit-3");
  std::vector<std::string> seen1, seen2, seen3;
  record(first, seen1);
  record(second, seen2);
  record(never, seen3);
  first.loadAd();
  second.loadAd();
  pumpAt(clock);

  never.show();  // not loaded
  pumpAt(clock);
  EXPECT_TRUE(app.focused());
  EXPECT_FALSE(sdk().fullScreenShowing());

  first.show();
  // Refused although no pump has run since the first show, so the screen counts as taken from the
  // call itself. The second advert keeps its load and could be shown later.
  second.show();  // another one covers the game
  pumpAt(clock);
  sdk().closeFullScreen();
  pumpAt(clock);
  first.show();  // already shown
  pumpAt(clock);

  EXPECT_EQ(seen3, std::vector<std::string>{"show failed The ad is not loaded."});
  EXPECT_EQ(seen2, (std::vector<std::string>{"loaded", "show failed Another full-screen ad is already showing."}));
  EXPECT_EQ(seen1, (std::vector<std::string>{"loaded", "opening", "closed", "show failed The ad has already been shown."}));
  EXPECT_TRUE(second.isLoaded()) << "a refused show keeps the advert";
  EXPECT_TRUE(app.focused());
}

TEST_F(AdSdkTest, AutoCloseAfterTheSetTime) {
  Settings s;
  s.set("ads.loadDelay", "0");
  s.set("ads.autoClose", "5");
  s.set("ads.rewardType", "gems");
  s.set("ads.rewardAmount", "2.5");
  sdk().configure(s);
  RewardedAd ad("unit-r");
  std::vector<std::string> seen;
  record(ad, seen);
  ad.onUserEarnedReward += [&](const Reward& r) { seen.push_back("reward " + r.type + " " + numText(r.amount)); };
  ad.loadAd();
  pumpAt(clock);
  ad.show();
  // The first pump after show comes 4.9 seconds later and delivers the opening, yet the advert
  // closes at 5 seconds. The time therefore counts from the show call, not from the opening event.
  // An automatic close still grants the reward.
  pumpAt(clock + 4.9);
  EXPECT_TRUE(sdk().fullScreenShowing());
  pumpAt(clock + 0.1);
  EXPECT_FALSE(sdk().fullScreenShowing());
  EXPECT_TRUE(app.focused());
  EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "opening", "reward gems 2.5", "closed"}));
}

TEST_F(AdSdkTest, BannerVisibleOnceLoadedAndWhileShown) {
  sdk().setLoadDelay(1);
  BannerView banner("unit-b", kMediumRectangle, AdPosition::BottomLeft);
  banner.loadAd();
  EXPECT_FALSE(banner.visible());
  pumpAt(clock + 1);
  EXPECT_TRUE(banner.visible()) << "no show call needed";
  banner.hide();
  EXPECT_FALSE(banner.visible());
  banner.show();
  EXPECT_TRUE(banner.visible());
  // Visibility needs both a finished load and a wish to be shown. Hiding before the reload checks
  // that a new load does not bring that wish back.
  banner.hide();
  banner.loadAd();
  pumpAt(clock + 1);
  EXPECT_FALSE(banner.visible()) << "a reload keeps it hidden";
  banner.show();
  banner.destroy();
  EXPECT_FALSE(banner.visible());
  // Destroying is final: a later show has no effect.
  banner.show();
  EXPECT_FALSE(banner.visible());

  // With no fill the show call alone must not make a banner visible, since nothing was loaded.
  sdk().setFill(AdSdk::kFillNever);
  BannerView unfilled("unit-b2", kBannerSize, AdPosition::Top);
  unfilled.loadAd();
  unfilled.show();
  pumpAt(clock + 1);
  EXPECT_FALSE(unfilled.visible());
}

TEST_F(AdSdkTest, BannerTapCoversTheGameUntilClosed) {
  sdk().setLoadDelay(0);
  BannerView banner("unit-b", AdSize{320, 100}, AdPosition::Top);
  std::vector<std::string> seen;
  record(banner, seen);
  banner.click();  // not loaded: nothing to tap
  banner.loadAd();
  pumpAt(clock);
  banner.click();
  pumpAt(clock);
  EXPECT_FALSE(app.focused());
  sdk().closeFullScreen();
  pumpAt(clock);
  EXPECT_TRUE(app.focused());
  EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "opening", "closed"}));
}

TEST_F(AdSdkTest, GoneAdvertsGetNoEventsAndHandlersMayReplaceThem) {
  sdk().setLoadDelay(0);
  auto dropped = std::make_unique<InterstitialAd>("unit-gone");
  int heard = 0;
  dropped->onAdLoaded += [&] { ++heard; };
  dropped->loadAd();
  // The load is still pending when the advert is destroyed. The next pump must skip it without
  // calling the handler.
  dropped.reset();
  pumpAt(clock);
  EXPECT_EQ(heard, 0);

  // The ad manager's way: a closed handler replaces the advert that raised it.
  auto held = std::make_unique<InterstitialAd>("unit-i");
  int requests = 0;
  // Held by reference so that the closed handler can call it again. That call replaces held and so
  // destroys the advert whose event is being delivered, which the SDK has to survive.
  std::function<void()> request = [&] {
    held = std::make_unique<InterstitialAd>("unit-i");
    ++requests;
    held->onAdClosed += [&] { request(); };
    held->loadAd();
  };
  request();
  pumpAt(clock);
  held->show();
  pumpAt(clock);
  sdk().closeFullScreen();
  pumpAt(clock);
  // One request from the test and one from the closed handler.
  EXPECT_EQ(requests, 2);
  EXPECT_TRUE(app.focused()) << "focus returns though the advert is gone";
  pumpAt(clock);
  EXPECT_TRUE(held->isLoaded());
}

TEST_F(AdSdkTest, AppOpenLoadReportsAdvertOrError) {
  sdk().setLoadDelay(0.5);
  sdk().setFill(2);
  std::vector<std::string> seen;
  auto done = [&](std::shared_ptr<AppOpenAd> ad, const AdError* e) {
    // Exactly one of the two arguments is null: an advert on success, an error on failure. With
    // fill 2 the first request fails and the second succeeds, answered in the order they were
    // asked.
    ASSERT_NE(ad == nullptr, e == nullptr);
    seen.push_back(ad ? "ad " + ad->unitId() + (ad->isLoaded() ? " loaded" : "") : "error " + e->message);
  };
  AppOpenAd::load("unit-a", ScreenOrientation::Portrait, AdRequest{}, done);
  AppOpenAd::load("unit-a", ScreenOrientation::Portrait, AdRequest{}, done);
  EXPECT_TRUE(seen.empty());
  pumpAt(clock + 0.5);
  EXPECT_EQ(seen, (std::vector<std::string>{"error No fill.", "ad unit-a loaded"}));
}

TEST_F(AdSdkTest, TraceShowsEveryCallAndEvent) {
  sdk().setLoadDelay(0);
  sdk().initialize();
  InterstitialAd inter("I1");
  RewardedAd rewarded("R1");
  BannerView banner("B1", AdSize{320, 100}, AdPosition::TopRight);
  inter.loadAd();
  rewarded.loadAd();
  banner.loadAd();
  // A null callback is accepted; the load still runs and leaves its trace lines.
  AppOpenAd::load("A1", ScreenOrientation::Portrait, AdRequest{}, nullptr);
  pumpAt(clock);
  banner.hide();
  banner.show();
  rewarded.show();
  pumpAt(clock);
  sdk().closeFullScreen();
  pumpAt(clock);
  sdk().setFill(AdSdk::kFillNever);
  inter.loadAd();
  pumpAt(clock);
  // Create, load, hide and show lines are written at the call, while the loaded lines come with
  // the pump, in the order of the requests. The reward is logged at the close, ahead of the closed
  // line.
  EXPECT_EQ(adTrace(), (std::vector<std::string>{
                           "trace: ads initialize",
                           "trace: ads interstitial create I1",
                           "trace: ads rewarded create R1",
                           "trace: ads banner create B1 320x100 top-right",
                           "trace: ads interstitial load I1",
                           "trace: ads rewarded load R1",
                           "trace: ads banner load B1",
                           "trace: ads appopen load A1 portrait",
                           "trace: ads initialized",
                           "trace: ads interstitial loaded I1",
                           "trace: ads rewarded loaded R1",
                           "trace: ads banner loaded B1",
                           "trace: ads appopen loaded A1",
                           "trace: ads banner hide B1",
                           "trace: ads banner show B1",
                           "trace: ads rewarded show",
                           "trace: focus lost",
                           "trace: ads rewarded opened",
                           "trace: ads rewarded impression",
                           "trace: ads rewarded paid USD 1000",
                           "trace: ads rewarded reward coins 50",
                           "trace: ads rewarded closed",
                           "trace: focus gained",
                           "trace: ads interstitial load I1",
                           "trace: ads interstitial failed I1 No fill.",
                       }));
}

TEST_F(AdSdkTest, ScriptAdCommands) {
  struct Case {
    std::string line;
    std::string error;  // empty: parses
  };
  const Case cases[] = {
      {"ad close", ""},
      {"ad fill always", ""},
      {"ad fill never", ""},
      {"ad fill 3", ""},
      {"ad", "script:1: usage: ad close | ad fill always|never|N"},
      {"ad close now", "script:1: usage: ad close"},
      {"ad fill", "script:1: usage: ad fill always|never|N"},
      {"ad fill 0", "script:1: ad fill takes always, never or a whole number N of at least 1, not \"0\""},
      {"ad fill often", "script:1: ad fill takes always, never or a whole number N of at least 1, not \"often\""},
      {"ad show", "script:1: ad takes close or fill, not \"show\""},
  };
  for (const Case& c : cases) {
    std::string err;
    auto s = Script::parse(c.line, err);
    EXPECT_EQ(s.has_value(), c.error.empty()) << c.line;
    EXPECT_EQ(err, c.error) << c.line;
  }

  auto run = play("ad fill 2\nad close\n");
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->player.beforeFrame(1.0 / 60));
  EXPECT_EQ(sdk().fill(), 2);
  EXPECT_EQ(run->player.error(), std::optional<std::string>("script:2: ad close: no full-screen advert is showing"));
}

TEST_F(AdSdkTest, ScriptAdCloseClosesTheAdvertOnScreen) {
  sdk().setLoadDelay(0);
  InterstitialAd ad("unit-i");
  ad.loadAd();
  pumpAt(clock);
  ad.show();
  pumpAt(clock);
  auto run = play("ad close\n");
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->player.beforeFrame(1.0 / 60));
  EXPECT_FALSE(run->player.error());
  pumpAt(clock);
  EXPECT_TRUE(app.focused());
  EXPECT_EQ(logged("trace: ads interstitial closed"), 1u);
}

// ---------------------------------------------------------------- on screen

struct BannerCase {
  // The window and the wanted rectangle are in pixels, the advert's size in dp.
  const char* name;
  int width, height;
  float density;  // window pixels per dp
  AdSize size;
  AdPosition position;
  PixelRect want;
};
// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

class BannerLayout : public testing::TestWithParam<BannerCase> {
 protected:
  // The density is global, and later tests tap at points worked out for a density of 1.
  void TearDown() override { setScreenDensity(1); }
};

TEST_P(BannerLayout, SitsAtItsPositionInWindowPixels) {
  const BannerCase& c = GetParam();
  setScreenDensity(c.density);
  // On the 1080 pixel wide phone at density 3, 320 dp become 960 pixels, and (1080 - 960) / 2 puts
  // the left edge at 60. Halves round up: (481 - 320) / 2 is 80.5 and gives 81. A 728 dp strip in
  // a 400 pixel window scales by 400 / 728, so its height of 90 becomes 49.
  EXPECT_EQ(bannerRect(c.size, c.position, c.width, c.height), c.want);
}

// A dp is a pixel on a desktop screen and three on a 480 dpi phone.
INSTANTIATE_TEST_SUITE_P(
    Windows, BannerLayout,
    testing::Values(
        BannerCase{"BannerTopLandscape", 1280, 720, 1, {320, 100}, AdPosition::Top, {480, 0, 320, 100}},
        BannerCase{"RectangleBottomLeftLandscape", 1280, 720, 1, kMediumRectangle, AdPosition::BottomLeft,
                   {0, 470, 300, 250}},
        BannerCase{"BannerTopPortraitPhone", 1080, 1920, 3, {320, 100}, AdPosition::Top, {60, 0, 960, 300}},
        BannerCase{"RectangleBottomLeftPortraitPhone", 1080, 1920, 3, kMediumRectangle, AdPosition::BottomLeft,
                   {0, 1170, 900, 750}},
        BannerCase{"BannerTopLandscapePhone", 2400, 1080, 2.75f, {320, 100}, AdPosition::Top, {760, 0, 880, 275}},
        BannerCase{"SmallBannerBottomRight", 480, 270, 1, kBannerSize, AdPosition::BottomRight,
                   {160, 220, 320, 50}},
        BannerCase{"CenterOddWindow", 481, 271, 1, kBannerSize, AdPosition::Center, {81, 111, 320, 50}},
        // A strip too wide for the window shrinks to fit it, never past its edges.
        BannerCase{"TooWideShrinksToFit", 400, 360, 1, AdSize{728, 90}, AdPosition::TopRight, {0, 0, 400, 49}}),
    [](const testing::TestParamInfo<BannerCase>& i) { return std::string(i.param.name); });

// The interface gives up the strip or column an advert sits in, whichever
// leaves it more room, so no advert covers any of it.
TEST(AdvertRoom, EachBoxTakesTheStripOrColumnThatLeavesMoreRoom) {
  struct Case {
    const char* name;
    int w, h;
    std::vector<PixelRect> boxes;
    ScreenInsets want;
  };
  // Insets are listed as left, top, right, bottom. For the 300x250 box in a 1280x720 window,
  // giving up the left column leaves 980x720 = 705600 pixels and the bottom strip 1280x470 =
  // 601600, so the column is taken. In 720x1280 it is 537600 against 741600, so the strip wins.
  const Case cases[] = {
      {"NothingOnScreen", 1280, 720, {}, {}},
      {"BannerTop", 1280, 720, {{480, 0, 320, 100}}, {0, 100, 0, 0}},
      {"RectangleBottomLeftLandscape", 1280, 720, {{0, 470, 300, 250}}, {300, 0, 0, 0}},
      {"RectangleBottomLeftPortrait", 720, 1280, {{0, 1030, 300, 250}}, {0, 0, 0, 250}},
      {"BannerAndRectangle", 1280, 720, {{480, 0, 320, 100}, {0, 470, 300, 250}}, {300, 100, 0, 0}},
      {"BottomRightBanner", 480, 270, {{160, 220, 320, 50}}, {0, 0, 0, 50}},
      {"CentredBoxTouchesNoEdge", 481, 271, {{81, 111, 320, 50}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(reservedBy(c.boxes, c.w, c.h), c.want) << c.name;
}

TEST(PageLayout, CoversTheWindowWithTheCloseButtonTopRight) {
  struct Case {
    int w, h;
    float density;
    PixelRect close;
  };
  // The button is 40 dp wide with a 12 dp margin: 1280 - 12 - 40 = 1228, and at density 3 it is
  // 1080 - 36 - 120 = 924.
  for (const Case& c : {Case{1280, 720, 1, {1228, 12, 40, 40}}, Case{480, 270, 1, {428, 12, 40, 40}},
                        Case{1080, 1920, 3, {924, 36, 120, 120}}}) {
    setScreenDensity(c.density);
    const PageLayout l = pageLayout(c.w, c.h);
    EXPECT_EQ(l.page, (PixelRect{0, 0, float(c.w), float(c.h)})) << c.w << "x" << c.h;
    EXPECT_EQ(l.closeButton, c.close) << c.w << "x" << c.h;
    EXPECT_TRUE(l.page.contains(l.label.x, l.label.y));
    EXPECT_TRUE(l.page.contains(l.label.x + l.label.w - 1, l.label.y + l.label.h - 1));
  }
  // These tests have no fixture to restore the density, so it is put back by hand.
  setScreenDensity(1);
}

// The centre of the close button of a 1280x720 window, and a point off it.
constexpr float kCloseX = 1248, kCloseY = 32;
// The taps must be sent with this size. At density 1 the button starts at 1228, 12 and is 40 wide,
// so its centre is 1248, 32; another size or density would move it away from that point.
constexpr int kW = 1280, kH = 720;

TEST_F(AdSdkTest, RewardedPageClosesByTapOnlyAfterItsCountdown) {
  sdk().setLoadDelay(0);
  RewardedAd ad("unit-r");
  ad.loadAd();
  pumpAt(clock);
  ad.show();
  pumpAt(clock);
  auto page = sdk().coverPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->kind, "rewarded");
  EXPECT_EQ(page->unit, "unit-r");
  EXPECT_EQ(sdk().closeCountdown(), 5);

  // The countdown reads the clock directly, so no pump is needed. After 0.5 s there are 4.5 s
  // left, shown as 5; after 4.75 s there is 0.25 s left, shown as 1; at 5 s it reaches 0 and the
  // button works.
  clock += 0.5;
  EXPECT_EQ(sdk().closeCountdown(), 5) << "whole seconds, rounded up";
  EXPECT_TRUE(sdk().tap(kCloseX, kCloseY, kW, kH)) << "the page takes the tap";
  clock += 4.25;
  EXPECT_EQ(sdk().closeCountdown(), 1);
  EXPECT_TRUE(sdk().tap(kCloseX, kCloseY, kW, kH));
  pumpAt(clock);
  EXPECT_TRUE(sdk().fullScreenShowing()) << "the countdown is not over";
  EXPECT_EQ(logged("trace: ads rewarded closed"), 0u);

  clock += 0.25;
  EXPECT_EQ(sdk().closeCountdown(), 0);
  EXPECT_TRUE(sdk().tap(100, 600, kW, kH)) << "off the button: taken, nothing else";
  EXPECT_TRUE(sdk().fullScreenShowing());
  EXPECT_TRUE(sdk().tap(kCloseX, kCloseY, kW, kH));
  // The page is gone as soon as the tap is taken, but the reward, the closed event and the focus
  // arrive with the next pump.
  EXPECT_FALSE(sdk().fullScreenShowing());
  pumpAt(clock);
  EXPECT_EQ(logged("trace: ads rewarded reward coins 50"), 1u);
  EXPECT_EQ(logged("trace: ads rewarded closed"), 1u);
  EXPECT_TRUE(app.focused());
  EXPECT_FALSE(sdk().tap(kCloseX, kCloseY, kW, kH)) << "nothing on screen: the tap goes to the game";
}

// A tap on the close button and "ad close" are the same close to the game.
TEST_F(AdSdkTest, TapOnCloseGivesTheSameTraceAsTheScriptClose) {
  auto play = [this](bool byTap) {
    // Each run starts with an empty log and makes its own advert, so both traces begin at the
    // create line and can be compared whole.
    Log::get().clearCaptured();
    sdk().setLoadDelay(0);
    InterstitialAd ad("unit-i");
    std::vector<std::string> seen;
    record(ad, seen);
    ad.loadAd();
    pumpAt(clock);
    ad.show();
    pumpAt(clock);
    EXPECT_EQ(sdk().closeCountdown(), 0) << "an interstitial can be closed at once";
    if (byTap)
      EXPECT_TRUE(sdk().tap(kCloseX, kCloseY, kW, kH));
    else
      EXPECT_TRUE(sdk().closeFullScreen());
    pumpAt(clock);
    EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "opening", "closed"}));
    return adTrace();
  };
  const auto byScript = play(false);
  EXPECT_EQ(play(true), byScript);
  EXPECT_EQ(byScript.back(), "trace: focus gained");
}

TEST_F(AdSdkTest, TapOnAVisibleBannerOpensItsPage) {
  sdk().setLoadDelay(0);
  BannerView top("unit-b", {320, 100}, AdPosition::Top);
  BannerView rect("unit-m", kMediumRectangle, AdPosition::BottomLeft);
  top.loadAd();
  rect.loadAd();
  EXPECT_TRUE(sdk().visibleBanners().empty()) << "not loaded yet";
  pumpAt(clock);
  EXPECT_EQ(sdk().visibleBanners(), (std::vector<const BannerView*>{&top, &rect}));
  rect.hide();
  EXPECT_EQ(sdk().visibleBanners(), (std::vector<const BannerView*>{&top}));
  // The point lies inside the rectangle's area, 0 to 300 across and 470 to 720 down, so a false
  // result comes from the banner being hidden and not from a miss.
  EXPECT_FALSE(sdk().tap(100, 600, kW, kH)) << "the hidden rectangle takes nothing";
  EXPECT_EQ(logged("trace: ads banner click"), 0u);

  EXPECT_TRUE(sdk().tap(640, 50, kW, kH));
  pumpAt(clock);
  EXPECT_EQ(logged("trace: ads banner opened"), 1u);
  auto page = sdk().coverPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->kind, "banner");
  EXPECT_EQ(page->unit, "unit-b");
  // The same point as the tap before, now covered by the page. The page takes it, and the click
  // count checked next stays at 1.
  EXPECT_TRUE(sdk().tap(640, 50, kW, kH)) << "the page is over the banner now";
  EXPECT_EQ(logged("trace: ads banner click"), 1u);
  EXPECT_TRUE(sdk().tap(kCloseX, kCloseY, kW, kH));
  pumpAt(clock);
  EXPECT_EQ(logged("trace: ads banner closed"), 1u);
}

}  // namespace
}  // namespace ht::ads
