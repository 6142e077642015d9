// Values a script may give, and files that stop taking bytes, end in a clear
// word or are kept within what the game can hold: never a broken hero or a
// silent loss.
#include <gtest/gtest.h>

#include <cmath>

#include "scenarios/run_game.h"

namespace ht::test {
namespace {

struct Extreme {
  const char* name;
  const char* script;
};
void PrintTo(const Extreme& e, std::ostream* os) { *os << e.name; }
class ExtremeInput : public testing::TestWithParam<Extreme> {};

// Axes are clamped to what a stick or a pointer can give, fingers to the screen.
TEST_P(ExtremeInput, LeavesTheHeroWhole) {
  const std::string dir = freshDir(std::string("extreme-") + GetParam().name);
  GameRun run = runGame(dir, "--scene Challenge",
                        std::string("frames 10\n") + GetParam().script + "\nwait 2\nwhere Player\nwait 1\nwhere Player\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto at = positions(run, "Player");
  ASSERT_EQ(at.size(), 2u) << run.out;
  for (const auto& p : at)
    for (float v : p) EXPECT_TRUE(std::isfinite(v) && std::fabs(v) < 1e4f) << v;
  EXPECT_EQ(run.out.find("nan"), std::string::npos) << "no NaN anywhere in the log";
}

INSTANTIATE_TEST_SUITE_P(
    Values, ExtremeInput,
    testing::Values(Extreme{"HorizontalAxis", "axis Horizontal 3e38\naxis Vertical -3e38"},
                    Extreme{"PointerAxes", "axis Mouse X 3e38\naxis Mouse Y -3e38\nframes 2\naxis Mouse X -3e38"},
                    Extreme{"LookPadMove", "touch down 2 1000 300\ntouch move 2 3e38 -3e38\nframes 1\ntouch move 2 -3e38 3e38"},
                    Extreme{"StickMove", "touch down 1 192 540\ntouch move 1 -3e38 3e38"}),
    [](const testing::TestParamInfo<Extreme>& i) { return std::string(i.param.name); });

// /dev/full takes the open and refuses every byte, as a full disk does.
TEST(FullDisk, ALogThatLosesLinesEndsTheRunInFailure) {
  const std::string dir = freshDir("full-log");
  GameRun run = runGame(dir, "--scene 1 --frames 30 --trace --log /dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write the log file /dev/full: No space left on device"), std::string::npos) << run.err;
}

TEST(FullDisk, AScreenshotThatCannotBeWrittenIsAScriptError) {
  const std::string dir = freshDir("full-screenshot");
  GameRun run = runGame(dir, "--scene 1", "frames 2\nscreenshot /dev/full\nframes 2\n", true);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("script:2: screenshot: cannot write /dev/full: No space left on device"), std::string::npos)
      << run.err;
}

// Every scene has a camera, so a windowed run draws it without an error.
TEST(EveryScene, HasACameraToDrawWith) {
  for (int scene = 0; scene < 6; ++scene) {
    const std::string dir = freshDir("camera-" + std::to_string(scene));
    GameRun run = runGame(dir, "--scene " + std::to_string(scene) + " --frames 2", "", true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("has no active camera"), std::string::npos) << "scene " << scene << ": " << run.out;
  }
}

}  // namespace
}  // namespace ht::test
