#pragma once
// A throwaway content folder with one scene, loaded into a fresh engine, the
// log captured with tracing on, and every service reset at the end.
#include "test_support.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/register_platform.h"

namespace ht::testing_platform {

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    dir_ = test::freshTestDir("platform");
    std::filesystem::create_directories(dir_ / "scenes");
    write("build.json", R"({"scenes": ["A", "B"]})");
    write("scenes/B.json", R"({"objects": []})");
  }
  void TearDown() override { engine_.reset(); }

  void write(const std::string& rel, const std::string& text) const {
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  // Loads `sceneText` as scene A and runs one frame; content errors propagate.
  Engine& load(const std::string& sceneText) {
    write("scenes/A.json", sceneText);
    engine_.reset();
    engine_ = std::make_unique<Engine>();
    engine_->setContentDir(dir_.string());
    engine_->loadBuildList();
    engine_->loadSceneNow(0);
    engine_->frame(1.0 / 60);
    return *engine_;
  }
  // An empty running engine for tests that build objects in code.
  Engine& blank() { return load(R"({"objects": []})"); }

  static std::size_t logged(const std::string& line) { return Log::get().count(line); }
  static std::size_t errors() { return test::errorCount(); }

  // Ends after the engine (gone in TearDown) and whatever a derived fixture installed.
  test::ServiceScope services_{/*trace=*/true};
  std::filesystem::path dir_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace ht::testing_platform
