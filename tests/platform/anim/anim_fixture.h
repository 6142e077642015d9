#pragma once
// A fresh content folder with an anim/ folder for controllers, an engine whose
// frame runs the animation step as a run's does, and the log captured.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/frame.h"
#include "test_support.h"

namespace ht::test {

class AnimFolderTest : public ::testing::Test {
 protected:
  explicit AnimFolderTest(std::string area) : area_(std::move(area)) {}
  void SetUp() override {
    registerAnimationTypes();
    dir_ = freshTestDir(area_);
    std::filesystem::create_directories(dir_ / "anim");
    e_.setContentDir(dir_.string());
    wireFrame(e_);
  }

  std::string area_;
  std::filesystem::path dir_;
  Engine e_;
  LogCapture log_;
};

}  // namespace ht::test
