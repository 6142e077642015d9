// End-to-end: free mode puts the chosen character in play under the level
// camera, answers the touch controls and leads back to the main menu.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

// Starts the FreeMode scene in a new directory, lets a script walk the hero or click a button, and
// judges the run by its log. The chosen character is saved as prefs before the game starts; an
// empty string leaves the store without a file. The script's `where` lines give positions and also
// mark moments, while trace lines tell what was shown, removed or loaded. The exit status is
// asserted before the log is read.
GameRun freeMode(const std::string& name, const std::string& prefs, const std::string& script) {
  std::string d = freshDir(name);
  if (!prefs.empty()) writeFile(d + "/data/prefs.json", prefs);
  return runGame(d, "--trace --scene FreeMode", script);
}

// Compares the whole list, not its size, so a failure prints the error lines themselves.
void expectNoErrors(const GameRun& run) {
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});
}

struct Pick {
  const char* name;
  const char* prefs;  // "" for a fresh store
  int active;         // the character in play
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const Pick& p, std::ostream* os) { *os << p.name; }

class FreeModeCharacter : public testing::TestWithParam<Pick> {};

TEST_P(FreeModeCharacter, OnlyTheChosenCharacterIsInPlay) {
  const Pick& c = GetParam();
  // The two `where` commands ask by component, not by name, so the log itself tells which
  // character carries the running controller and camera.
  GameRun run = freeMode(std::string("free-pick-") + c.name, c.prefs, "frames 3\nwhere @HeroCtrl\nwhere @HeroCamera\n");
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoErrors(run);
  const std::string hero = "Characters/Character" + std::to_string(c.active);
  EXPECT_EQ(positions(run, hero).size(), 2u) << "its controller and its camera are the only ones running";
  for (int other = 1; other <= 3; ++other) {
    if (other == c.active) continue;
    EXPECT_TRUE(positions(run, "Characters/Character" + std::to_string(other)).empty()) << "Character" << other;
  }
  EXPECT_TRUE(run.has("trace: shown " + hero));
  EXPECT_TRUE(run.has("Selected player" + std::to_string(c.active)));
}

INSTANTIATE_TEST_SUITE_P(Picks, FreeModeCharacter,
                         testing::Values(Pick{"First", R"({"itemselected": 1})", 1},
                                         Pick{"Second", R"({"itemselected": 2})", 2},
                                         Pick{"Third", R"({"itemselected": 3})", 3},
                                         Pick{"NoneChosenYetPlaysTheFirst", "", 1},
                                         Pick{"UnknownNumberPlaysTheFirst", R"({"itemselected": 9})", 1}),
                         [](const testing::TestParamInfo<Pick>& i) { return std::string(i.param.name); });

TEST(FreeMode, TheChosenHeroWalksOnTheTouchStickUnderTheFollowingCameraThroughTheFirstRing) {
  // The hero is sampled at the start, after 3 s of walking, 1.5 s after the release and 0.5 s
  // later; the camera only at the first two moments.
  GameRun run = freeMode("free-walk", R"({"itemselected": 2})",
                         "frames 5\nwhere Characters/Character2\nwhere MainCamera\n"
                         "axis Vertical 1\nwait 3\nwhere Characters/Character2\nwhere MainCamera\n"
                         "axis Vertical 0\nwait 1.5\nwhere Characters/Character2\nwait 0.5\nwhere Characters/Character2\n");
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoErrors(run);
  auto hero = positions(run, "Characters/Character2");
  auto cam = positions(run, "MainCamera");
  ASSERT_EQ(hero.size(), 4u);
  ASSERT_EQ(cam.size(), 2u);
  EXPECT_GT(hero[1][2] - hero[0][2], 8.0f) << "the stick walks it forward";
  EXPECT_NEAR(hero[1][1], 0.0f, 0.1f) << "on the floor";
  EXPECT_NEAR(hero[2][2], hero[3][2], 0.01f) << "and it stops when the stick is let go";
  EXPECT_GT(cam[1][2] - cam[0][2], 8.0f) << "the camera follows";
  // Forward is +Z here, so a smaller z puts the camera behind the hero.
  EXPECT_LT(cam[1][2], hero[1][2]) << "from behind";
  // Ring1 stands 10 m ahead of the start: walking through it counts it.
  EXPECT_GE(run.index("trace: removed Rings/Ring1"), 0);
  EXPECT_GE(run.index("trace: shown Rings/Ring2"), 0);
}

TEST(FreeMode, TheMenuButtonAndOnlyItLeadsBackToTheMainMenu) {
  // The 3 s wait gives the menu time to load wrongly by itself; the `where` just before the click
  // marks the click's place in the log.
  GameRun run = freeMode("free-menu", R"({"itemselected": 1})",
                         "wait 3\nwhere Canvas/BtnMainMenu\nclick Canvas/BtnMainMenu\nframes 3\n");
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoErrors(run);
  int marker = run.index("where: Canvas/BtnMainMenu", true);
  int menu = run.index("trace: scene loaded 1 MainMenu");
  ASSERT_GE(marker, 0);
  EXPECT_GT(menu, marker) << "the menu loads on the click, not on its own";
  EXPECT_EQ(run.count("trace: scene loaded 1 MainMenu"), 1);
}

}  // namespace
