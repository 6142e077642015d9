/*
 * Tests the scripts that change scenes by time or by key: a filling loading bar, a timed switch
 * and the digit keys. Each test writes its objects into the first scene, loads it, clears the log
 * and steps the engine with fixed frame times. Results are read mainly from the scene-load trace
 * lines, so clearing the log after the first load is what makes the counts start at zero.
 */
#include "test_support.h"
#include "menus/loadingMM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "menus/ReloadLvl.h"
#include "menus/SceneSwitch.h"
#include "menus/register_menus.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/register_platform.h"
#include "platform/ui/ui.h"
#include "progress/register_progress.h"

namespace ht {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The position in this list is the scene index used throughout, so MainMenu has to stay at 1,
// where the bar and the timed switch lead.
const std::vector<std::string> kBuild = {"Boot", "MainMenu", "S2", "S3", "S4", "S5"};

// Six scenes; the one under test is written into "Boot", the others stay empty.
class LoadingTest : public testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    registerProgressTypes();
    registerMenuTypes();
    dir_ = test::freshTestDir("loading");
    fs::create_directories(dir_ / "scenes");
    for (const std::string& name : kBuild) writeScene(name, json::array());
    e_.setContentDir(dir_.string());
    e_.setBuildList(kBuild);
    InputState::setCurrent(&input_);
    // Runs as part of each engine frame, so a key set between two frames is taken up by the next
    // one.
    e_.hooks.sampleInput = [this] { input_.beginFrame(); };
  }
  void writeScene(const std::string& name, const json& objects) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // load reads it. A second write replaces the first.
    std::ofstream(dir_ / "scenes" / (name + ".json")) << json{{"objects", objects}}.dump(1);
  }
  void start(const json& objects) {
    writeScene("Boot", objects);
    e_.loadSceneNow(0);
    Log::get().clearCaptured();
  }
  void run(double seconds, double dt = 1.0 / 60) {
    // Rounding keeps the frame count whole: 2.9 s at 1/60 s is 174 frames, where plain truncation
    // could give 173.
    for (long n = std::lround(seconds / dt); n > 0; --n) e_.frame(dt);
  }
  static std::size_t loads(int index) {
    return Log::get().count("trace: scene loaded " + std::to_string(index) + " " + kBuild[static_cast<std::size_t>(index)]);
  }
  static std::size_t anyLoads() {
    std::size_t n = 0;
    for (const std::string& l : Log::get().captured()) n += l.starts_with("trace: scene loaded ");
    return n;
  }

  Engine e_;
  InputState input_;
  fs::path dir_;
  test::ServiceScope services_{/*trace=*/true};
};

// The bar starts at 0.3 so that a reset to 0 by the loader can be told from the value in the
// scene.
const json kLoadingScreen = {{{"name", "Bar"}, {"components", {{{"type", "Image"}, {"fillAmount", 0.3}}}}},
                             {{"name", "Loader"}, {"components", {{{"type", "loadingMM"}, {"CanvasLoadingbar", "Bar"}}}}}};

TEST_F(LoadingTest, TheBarFillsInFiveSecondsAndThenOpensTheMainMenu) {
  loadingMM::LoadingBar = 0.7f;  // left over from an earlier screen
  start(kLoadingScreen);
  Image& bar = *e_.findPath("Bar")->GetComponent<Image>();
  e_.frame(0.02);
  // Exact equality shows that counting began at 0 and not at the leftover 0.7.
  EXPECT_EQ(loadingMM::LoadingBar, 0.02f * 0.2f);
  EXPECT_EQ(bar.fillAmount, loadingMM::LoadingBar);

  int frames = 1;
  // Each frame adds 0.02 * 0.2 = 0.004, so the bar is half full after 125 frames and full after
  // about 250. The checks allow one frame either way for float rounding, and the limit of 400 ends
  // the loop if no load comes.
  while (e_.sceneIndex() == 0 && frames < 400) {
    if (frames == 125) {
      EXPECT_NEAR(bar.fillAmount, 0.5f, 1e-4f);
    }
    e_.frame(0.02);
    ++frames;
  }
  EXPECT_GE(frames, 249);
  EXPECT_LE(frames, 251);
  EXPECT_GE(loadingMM::LoadingBar, 1.0f);
  EXPECT_EQ(loads(1), 1u);
  EXPECT_EQ(anyLoads(), 1u);
}

TEST_F(LoadingTest, SceneSwitchOpensTheMainMenuAfterItsTimeWhateverSceneHolds) {
  start({{{"name", "Switcher"}, {"components", {{{"type", "SceneSwitch"}, {"time", 3}, {"scene", 4}}}}}});
  run(2.9);
  EXPECT_EQ(anyLoads(), 0u);
  run(0.2);
  EXPECT_EQ(loads(1), 1u);
  EXPECT_EQ(anyLoads(), 1u);
}

TEST_F(LoadingTest, TimeScaleZeroFreezesTheBarAndTheTimedSwitch) {
  json objects = kLoadingScreen;
  objects.push_back({{"name", "Switcher"}, {"components", {{{"type", "SceneSwitch"}, {"time", 3}}}}});
  e_.setTimeScale(0);
  start(objects);
  // Ten seconds would be enough for both the 3 s switch and the 5 s bar if time were running.
  run(10);
  EXPECT_EQ(loadingMM::LoadingBar, 0.0f);
  EXPECT_EQ(e_.findPath("Bar")->GetComponent<Image>()->fillAmount, 0.0f);
  EXPECT_EQ(anyLoads(), 0u);

  e_.setTimeScale(1);
  run(2.9);
  // 2.9 s at 0.2 per second gives 0.58, so the frozen time was not added; the load that follows
  // comes from the switch, as the bar is far from full.
  EXPECT_NEAR(loadingMM::LoadingBar, 0.58f, 1e-3f);
  EXPECT_EQ(anyLoads(), 0u);
  run(0.2);
  EXPECT_EQ(loads(1), 1u);
}

TEST_F(LoadingTest, DigitKeysLoadTheirScenesAndZeroIsTestedFirst) {
  struct Case {
    std::initializer_list<Key> keys;
    int scene;  // -1: nothing loads
  };
  // The pairs of keys fix the order of the tests: 0 wins over 9, and 8 wins over 5, whatever order
  // the keys are pressed in.
  const Case cases[] = {
      {{Key::Alpha0}, 0},          {{Key::Alpha9}, 1}, {{Key::Alpha8}, 2}, {{Key::Alpha7}, 3},
      {{Key::Alpha6}, 4},          {{Key::Alpha5}, 5}, {{Key::Alpha9, Key::Alpha0}, 0},
      {{Key::Alpha5, Key::Alpha8}, 2}, {{Key::Alpha1}, -1}, {{Key::Alpha4}, -1}, {{Key::W}, -1},
  };
  start({{{"name", "Keys"}, {"components", {{{"type", "ReloadLvl"}}}}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    // The previous case may have left another scene loaded, and only Boot holds the key script.
    e_.loadSceneNow(0);
    Log::get().clearCaptured();
    for (Key k : c.keys) input_.setKey(k, true);
    e_.frame(1.0 / 60);
    // The frame after the release shows that letting go loads nothing, and leaves the keys up for
    // the next case.
    for (Key k : c.keys) input_.setKey(k, false);
    e_.frame(1.0 / 60);
    EXPECT_EQ(anyLoads(), c.scene < 0 ? 0u : 1u);
    if (c.scene >= 0) {
      EXPECT_EQ(loads(c.scene), 1u);
    }
  }
}

TEST_F(LoadingTest, AHeldDigitKeyLoadsOnce) {
  start({{{"name", "Keys"}, {"components", {{{"type", "ReloadLvl"}}}}}});
  input_.setKey(Key::Alpha9, true);
  run(0.5);
  EXPECT_EQ(anyLoads(), 1u);
}

}  // namespace
}  // namespace ht
