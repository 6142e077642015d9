// End-to-end: a hero standing still lasts as long on a 30, 60 or 120 Hz
// screen: health lost per frame is scaled to the frame that has passed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

// Game seconds until the hero falls: one "Targets ..." line a frame.
double survival(const std::string& dir, int level, double dt) {
  writeFile(dir + "/data/prefs.json", "{\"level\": " + std::to_string(level) + ", \"levelUnlock\": " +
                                          std::to_string(level) + ", \"itemselected\": 1, \"rateUs\": 1}");
  std::ostringstream args;
  args.precision(17);
  args << "--trace --scene Challenge --seconds 80 --dt " << dt;
  GameRun run = runGame(dir, args.str());
  EXPECT_EQ(run.status, 0) << run.err;
  int frames = 0;
  for (auto& l : run.lines()) {
    if (l.rfind("Targets ", 0) == 0) ++frames;
    if (l == "trace: spawned RagdollCharacter1") return frames * dt;
  }
  ADD_FAILURE() << "the hero never fell on level " << level << " at dt " << dt;
  return 0;
}

TEST(FrameRate, AnIdleHeroLastsAsLongAtEveryRefreshRate) {
  for (int level : {1, 10}) {
    const double at60 = survival(freshDir("rate-60-" + std::to_string(level)), level, 1.0 / 60);
    for (double hz : {30.0, 120.0}) {
      const double t = survival(freshDir("rate-" + std::to_string(int(hz)) + "-" + std::to_string(level)), level, 1 / hz);
      // The enemies' kicks and rests still start on frame boundaries, so a few
      // frames per kick may differ; the old per-frame drain gave 38.8 s, 23.4 s and 15.3 s.
      EXPECT_NEAR(t, at60, at60 * 0.06) << "level " << level << " at " << hz << " Hz";
    }
  }
}

}  // namespace
