#pragma once
// A content folder whose first scene is the menu under test, a preference
// store on the folder read back as after a restart, the log captured and
// every service reset at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "platform/audio/audio.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/prefs/prefs.h"
#include "progress/Preferences.h"
#include "test_support.h"

namespace ht::test {

class MenuTest : public ::testing::Test {
 protected:
  MenuTest(std::string area, std::vector<std::string> build, bool trace)
      : area_(std::move(area)), build_(std::move(build)), services_(trace) {}
  void SetUp() override {
    registerGameTypes();
    dir_ = freshTestDir(area_);
    std::filesystem::create_directories(dir_ / "scenes");
    openStore();
    e_.setContentDir(dir_.string());
    e_.setBuildList(build_);
    Audio::get().played.clear();
  }
  void TearDown() override { Preferences::ResetForTests(); }

  // A fresh store on the folder's file and a record loaded from it, as after a restart.
  virtual void openStore() {
    Preferences::ResetForTests();
    PrefStore::setCurrent(nullptr);
    store_ = std::make_unique<PrefStore>((dir_ / "prefs").string());
    store_->load();
    PrefStore::setCurrent(store_.get());
  }
  // Loads `scene` as the menu and runs its first frame, which logs no error;
  // what it played is forgotten.
  void startWith(const nlohmann::json& scene) {
    std::ofstream(dir_ / "scenes" / "MainMenu.json") << scene.dump(1);
    try {
      e_.loadSceneNow(0);
    } catch (const ContentError& err) {
      FAIL() << err.text();
    }
    frames(1);
    EXPECT_EQ(errorCount(), 0u) << "while starting";
    Audio::get().played.clear();
  }
  // Calls a button's operation, as its click does; it logs no error.
  void call(const std::string& object, const char* type, const std::string& op, int arg = 0, bool hasArg = false) {
    const std::size_t before = errorCount();
    ASSERT_EQ(callOperation(*e_.findPath(object), type, op, arg, hasArg), "");
    EXPECT_EQ(errorCount(), before) << op;
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (; n > 0; --n) e_.frame(dt);
  }
  bool shown(const std::string& path) const { return e_.findPath(path)->activeSelf(); }
  // Every interstitial the menus ask for is either shown or, not loaded yet, requested anew.
  static std::size_t interstitialAsks() {
    return countStartingWith("trace: ads interstitial show") + countStartingWith("trace: ads interstitial create ");
  }

  std::string area_;
  std::vector<std::string> build_;
  Engine e_;
  std::filesystem::path dir_;
  std::unique_ptr<PrefStore> store_;
  // Last: a derived fixture's own services (its app, its input) are gone
  // first, and nothing runs between.
  ServiceScope services_;
};

}  // namespace ht::test
