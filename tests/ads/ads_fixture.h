#pragma once
// A live engine with the game's types, a preference store in a temp folder and
// the advertising SDK on a clock the test moves.
#include <gtest/gtest.h>

#include <memory>

#include "ads/register_ads.h"
#include "app/game_types.h"
#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "test_support.h"

namespace ht::test {

class AdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerGameTypes();
    registerAdsTypes();
    prefs_ = std::make_unique<PrefStore>(freshTestDir("ads").string());
    PrefStore::setCurrent(prefs_.get());
    App::setCurrent(&app_);
    ads::AdSdk::get().reset();
    ads::AdSdk::get().setClock([this] { return clock_; });
  }
  // Lets time pass and delivers whatever the SDK has for us, between frames.
  void after(double seconds) {
    clock_ += seconds;
    for (int i = 0; i < 4; ++i) {
      ads::AdSdk::get().pump();
      e_.frame(1.0 / 60);
    }
  }

  double clock_ = 1000;
  App app_;
  std::unique_ptr<PrefStore> prefs_;
  Engine e_;
  ServiceScope services_{/*trace=*/true};
};

}  // namespace ht::test
