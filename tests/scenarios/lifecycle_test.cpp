// End-to-end: a level as the app's life goes on around it, on a phone and a desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

struct Away {
  const char* name;
  const char* leave;  // script lines that take the app away
  const char* back;   // and bring it back
  friend void PrintTo(const Away& a, std::ostream* os) { *os << a.name; }
};

class LevelGoingAway : public ::testing::TestWithParam<Away> {};

// However the player leaves (another window, the phone's home button, the back
// key), the level pauses; coming back leaves it paused until the player resumes.
TEST_P(LevelGoingAway, PausesTheLevelAndComingBackKeepsItPaused) {
  const Away& a = GetParam();
  std::string d = freshDir(std::string("away-") + a.name);
  writeFile(d + "/data/prefs.json", kLevelOnePrefs);
  GameRun run = runGame(d, "--trace --scene Challenge",
                        std::string("frames 5\n") + a.leave + "frames 3\n" + a.back + "frames 3\n");
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 3000);
  int paused = run.index("trace: time scale 0");
  ASSERT_GE(paused, 0) << run.out.substr(0, 3000);
  EXPECT_GT(run.index("trace: shown CanvasGamePLay/PausePanel"), paused - 1);
  EXPECT_TRUE(run.has("trace: audio pause on"));
  const auto lines = run.lines();
  for (std::size_t i = static_cast<std::size_t>(paused); i < lines.size(); ++i)
    EXPECT_NE(lines[i], "trace: time scale 1") << "nothing resumes it but the player";
  EXPECT_EQ(run.count("trace: time scale 0"), 1) << "paused once";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LevelGoingAway,
    ::testing::Values(Away{"FocusLost", "focus lost\n", "focus gained\n"},
                      Away{"Background", "background\n", "foreground\n"},
                      Away{"BackKey", "press Escape\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lifecycle, TheBackKeyResumesAPausedLevelAndIsIgnoredOnceTheLevelIsOver) {
  std::string d = freshDir("back-key");
  writeFile(d + "/data/prefs.json", kLevelOnePrefs);
  GameRun run = runGame(d, "--trace --scene Challenge",
                        "frames 5\npress Escape\nframes 3\npress Escape\nframes 3\n"
                        "call CanvasGamePLay GameManager.TargetDecrement\nwait 2.5\n"
                        "press Escape\nframes 3\nfocus lost\nframes 3\n");
  ASSERT_EQ(run.status, 0) << run.err;
  int paused = run.index("trace: time scale 0");
  int hidden = run.index("trace: hidden CanvasGamePLay/PausePanel");
  ASSERT_GE(paused, 0);
  EXPECT_GT(hidden, paused);
  EXPECT_GT(run.index("trace: shown CanvasGamePLay/LevelComplete"), hidden);
  EXPECT_EQ(run.count("trace: time scale 0"), 1) << "a won level is not paused by the back key or the focus";
}

TEST(Lifecycle, GoingToTheBackgroundWritesTheSaveFolderOut) {
  std::string d = freshDir("background-save");
  // No save yet this run: the store is written out before the app may be killed.
  GameRun run = runGame(d, "--trace --scene MainMenu", "frames 3\nbackground\nframes 2\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(d + "/data/prefs.json"));
  EXPECT_LT(run.index("trace: background"), run.index("trace: focus lost"));
}

}  // namespace
