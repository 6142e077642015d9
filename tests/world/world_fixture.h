/*
 * Gives each test a fresh content folder, its own preference store and a running engine to load
 * scenes into. SetUp prepares these and a minimal build list; a test then either writes its own
 * scene through load or switches to the shipped content through loadChallenge. After that it steps
 * time with run and inspects the result through obj, count and errors.
 */
#pragma once
// An engine with physics, content written into a temp folder, and the log captured.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "progress/Preferences.h"
#include "test_support.h"

namespace ht::test {

// Members are destroyed in reverse order, so the physics world goes before the engine it was built
// with, and the engine before the preference store.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerGameTypes();
    dir_ = freshTestDir("world");
    std::filesystem::create_directories(dir_ / "scenes");
    std::filesystem::create_directories(dir_ / "templates");
    prefs_ = std::make_unique<PrefStore>((dir_ / "prefs").string());
    // Only a raw pointer is handed over; prefs_ keeps ownership.
    PrefStore::setCurrent(prefs_.get());
    Preferences::ResetForTests();
    e_.setContentDir(dir_.string());
    // "Level" must stay first, because load writes that scene and then loads index 0.
    e_.setBuildList({"Level", "MainMenu"});
    writeScene("MainMenu", {{"objects", nlohmann::json::array()}});
  }
  void TearDown() override { Preferences::ResetForTests(); }
  void writeScene(const std::string& name, const nlohmann::json& doc) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // load reads it.
    std::ofstream(dir_ / "scenes" / (name + ".json")) << doc.dump(1);
  }
  void writeTemplate(const std::string& name, const nlohmann::json& object) {
    std::ofstream(dir_ / "templates" / (name + ".json")) << nlohmann::json{{"object", object}}.dump(1);
  }
  void load(const nlohmann::json& scene) {
    writeScene("Level", scene);
    try {
      e_.loadSceneNow(0);
    } catch (const ContentError& err) {
      FAIL() << err.text();
    }
  }
  // The shipped challenge scene at `level`, every level unlocked, the first
  // character chosen.
  void loadChallenge(int level) {
    e_.setContentDir(HT_CONTENT_DIR);
    // Replaces the two-entry list from SetUp, so the scene's index is looked up by name below.
    e_.loadBuildList();
    Preferences::Instance().LevelUnlock(10);
    Preferences::Instance().Level(level);
    Preferences::Instance().Itemselected(1);
    const auto& list = e_.buildList();
    const auto it = std::find(list.begin(), list.end(), "Challenge");
    ASSERT_NE(it, list.end());
    try {
      e_.loadSceneNow(static_cast<int>(it - list.begin()));
    } catch (const ContentError& err) {
      FAIL() << err.text();
    }
  }
  void run(int frames) {
    // Steps are a fixed sixtieth of a second, so run(3) advances 0.05 s however fast the machine
    // is.
    for (int i = 0; i < frames; ++i) e_.frame(1.0 / 60);
  }
  GameObject* obj(const std::string& path) { return e_.findPath(path); }
  int count(const std::string& line) const { return static_cast<int>(Log::get().count(line)); }
  int errors() const { return static_cast<int>(errorCount()); }

  std::filesystem::path dir_;
  std::unique_ptr<PrefStore> prefs_;
  WiredEngine e_;
  ServiceScope services_{/*trace=*/true};
  PhysicsWorld physics_{e_};
};

}  // namespace ht::test
