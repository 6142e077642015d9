// End-to-end runs of the real binary: boot, a level won and lost, bad input.
#include <gtest/gtest.h>

#include "scenarios/run_game.h"

using namespace ht::test;

// Runs the game binary in a named folder per test and judges it by exit status, printed lines and
// the files it leaves. Tests that need a saved state write data/prefs.json before runGame, because
// the game reads it in that run. Order is checked by comparing the positions index returns; a
// missing line gives -1, so asserting that the first one was found makes later comparisons fail
// for an absent line too.
TEST(Boot, LoadingScreenOpensTheMainMenuAfterFiveSeconds) {
  std::string d = freshDir("boot");
  // Two runs bracket the five seconds: at 4.9 s the menu must not have loaded, by 6 s it must
  // have, once.
  GameRun early = runGame(d, "--trace --seconds 4.9");
  ASSERT_EQ(early.status, 0) << early.err;
  EXPECT_TRUE(early.has("trace: scene loaded 0 Loading"));
  EXPECT_EQ(early.index("trace: scene loaded 1 MainMenu"), -1);

  GameRun run = runGame(d, "--trace --seconds 6");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.count("trace: scene loaded 1 MainMenu"), 1);
}

TEST(Level, ThreeKillsCompleteLevelThreeAndUnlockTheNext) {
  std::string d = freshDir("complete");
  writeFile(d + "/data/prefs.json", R"({"level": 3, "levelUnlock": 3, "itemselected": 2, "rateUs": 1})");
  // Three calls take level 3's three targets to zero. The panel must still be missing 2.1 s later
  // and be there after another 0.2 s.
  GameRun run = runGame(d, "--trace --scene Challenge",
                        "frames 1\n"
                        "call CanvasGamePLay GameManager.TargetDecrement\n"
                        "call CanvasGamePLay GameManager.TargetDecrement\n"
                        "call CanvasGamePLay GameManager.TargetDecrement\n"
                        "wait 2.1\n"
                        "where LevelComplete\n"
                        "wait 0.2\n"
                        "where LevelComplete\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // The first frame's drain is already in the figure: 10 - 0.0003 = 9.9997.
  EXPECT_TRUE(run.has("Targets 3player helth 9.9997levels 3"));
  EXPECT_TRUE(run.has("Selected player2"));
  EXPECT_EQ(run.count("Level Complete"), 1);
  int before = run.index("where: LevelComplete none");
  int shown = run.index("trace: shown CanvasGamePLay/LevelComplete");
  int after = run.index("where: CanvasGamePLay/LevelComplete", true);
  ASSERT_GE(before, 0);
  EXPECT_GT(shown, before);
  EXPECT_GT(after, shown);
  EXPECT_GT(run.index("trace: hidden TouchControls"), shown);
  std::string prefs = readFile(d + "/data/prefs.json");
  EXPECT_NE(prefs.find("\"levelUnlock\": 4"), std::string::npos) << prefs;
}

TEST(Level, HealthRunningOutSwapsInTheRagdollThenShowsGameOver) {
  std::string d = freshDir("gameover");
  // At 0.0003 a frame, 10 health lasts about 33,334 frames, which leaves some 366 of the 33,700,
  // about 6 s: enough for both waits when they overlap.
  writeFile(d + "/data/prefs.json", R"({"level": 1, "itemselected": 1})");
  // 10 / 0.0003 frames of drain, then the 2.5 s and 5 s waits.
  GameRun run = runGame(d, "--trace --scene Challenge --frames 33700");
  ASSERT_EQ(run.status, 0) << run.err;
  int hidden = run.index("trace: hidden Characters/Character1");
  int spawned = run.index("trace: spawned RagdollCharacter1");
  int over = run.index("trace: shown CanvasGamePLay/GameOver");
  int removed = run.index("trace: removed RagdollCharacter1");
  ASSERT_GE(hidden, 0);
  EXPECT_GT(spawned, hidden);
  EXPECT_GT(over, spawned);
  EXPECT_GT(removed, over);
  EXPECT_EQ(run.count("trace: spawned RagdollCharacter1"), 1);
  EXPECT_TRUE(run.has("trace: audio pause on"));
  // 2.5 s at 60 frames a second between the first negative health and the panel.
  auto lines = run.lines();
  int frames = 0;
  // The "Targets " lines serve as a frame clock, one a frame, so 2.5 s * 60 gives the 150 expected
  // below.
  for (int i = spawned; i < over; ++i) frames += lines[static_cast<std::size_t>(i)].rfind("Targets ", 0) == 0;
  EXPECT_NEAR(frames, 150, 2);
}

TEST(Level, LevelWithoutContentLogsOneErrorAndRunsOn) {
  std::string d = freshDir("nolevel");
  writeFile(d + "/data/prefs.json", R"({"level": 11, "itemselected": 1})");
  GameRun run = runGame(d, "--scene Challenge --frames 10");
  ASSERT_EQ(run.status, 0) << run.err;
  // One error over ten frames: the fault is logged once, not again on every frame.
  EXPECT_EQ(run.errors(), 1) << run.out.substr(0, 2000);
  EXPECT_TRUE(run.has("Targets 0player helth 9.9997levels 11"));
}

TEST(BadInput, CorruptPreferencesAreKeptAsideAndTheGameStartsFresh) {
  std::string d = freshDir("corrupt");
  writeFile(d + "/data/prefs.json", "{\"coins\": 5,,}");
  GameRun run = runGame(d, "--frames 3");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("error: preferences file"), std::string::npos) << run.out;
  EXPECT_EQ(readFile(d + "/data/prefs.json.bad"), "{\"coins\": 5,,}");
}

TEST(BadInput, MalformedSceneIsAContentErrorWithItsPosition) {
  std::string d = freshDir("badscene");
  // The test overwrites a scene, so it works on its own copy of the content.
  std::filesystem::copy(HT_CONTENT_DIR, d + "/content", std::filesystem::copy_options::recursive);
  // Valid JSON with an unknown type, placed on the text's third line to match the ":3:" below.
  writeFile(d + "/content/scenes/Loading.json", "{\n  \"objects\": [\n    {\"name\": \"A\", \"components\": [{\"type\": \"NoSuchThing\"}]}\n  ]\n}\n");
  GameRun run = runGame(d, "--content " + d + "/content --frames 3");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.out.find("content error: " + d + "/content/scenes/Loading.json:3:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("unknown component type \"NoSuchThing\""), std::string::npos);

  writeFile(d + "/content/scenes/Loading.json", "{\"objects\": [\n  {\"name\": \"A\",}\n]}\n");
  run = runGame(d, "--content " + d + "/content --frames 3");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.out.find("content error: " + d + "/content/scenes/Loading.json:2:"), std::string::npos) << run.out;
}

TEST(BadInput, ScriptAndArgumentErrorsExitWithStatusTwo) {
  std::string d = freshDir("badscript");
  writeFile(d + "/data/prefs.json", R"({"coins": 42})");
  struct Case {
    std::string args, script, message;
  } cases[] = {
      {"", "frames 1\njump high\n", "script:2: unknown command \"jump\""},
      {"", "press NoKey\n", "script:1: unknown key \"NoKey\""},
      {"", "wait soon\n", "script:1: SECONDS must be a number"},
      {"", "frames 2\nclick Nowhere/Button\n", "script:2: no object matches \"Nowhere/Button\""},
      {"--frames", "", "--frames needs a value"},
      {"--dt -1", "", "--dt needs a number of seconds"},
      {"--bogus", "", "unknown argument \"--bogus\""},
      {"--scene NoScene", "", "no scene \"NoScene\" in the build"},
  };
  // The cases share one folder, so the single check after the loop shows that none of them touched
  // the save.
  for (const Case& c : cases) {
    GameRun run = runGame(d, c.args, c.script);
    EXPECT_EQ(run.status, 2) << c.args << c.script;
    // These messages are looked for in err, while content errors are looked for in out.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(readFile(d + "/data/prefs.json"), R"({"coins": 42})");
}
