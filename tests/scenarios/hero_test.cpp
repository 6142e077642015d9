// End-to-end: the hero driven only through the script language.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

// Drives the hero of the challenge scene with scripted axes, keys and mouse buttons, and checks
// the movement, fighting and camera that the log reports. A test builds its script, runs it
// through level(), or through levelWithAWall() when an obstacle is needed, and then reads two
// kinds of evidence: positions() returns the `where` samples in script order, and anim() spells
// the trace lines of animator parameters and states. Line indices stand for time, so comparing two
// of them checks which event came first. The exit status is asserted before anything else is read.
const char* kHero = "Characters/Character1";

// The default prefs choose character 1, the one kHero and anim() name. With another character in
// play their lookups would find nothing.
GameRun level(const std::string& name, const std::string& script, const std::string& prefs = R"({"level": 1, "itemselected": 1})") {
  std::string d = freshDir(name);
  writeFile(d + "/data/prefs.json", prefs);
  return runGame(d, "--trace --scene Challenge", script);
}

// The challenge scene with a wall across the hero's path: 0.2 thick, its near
// face 5.9 ahead of level 1's spawning point.
std::string levelWithAWall(const std::string& name) {
  std::string d = freshDir(name);
  writeFile(d + "/data/prefs.json", R"({"level": 1, "itemselected": 1})");
  // The wall goes into a private copy of the content, so the other tests keep the scene as it is.
  std::filesystem::copy(HT_CONTENT_DIR, d + "/content", std::filesystem::copy_options::recursive);
  nlohmann::json scene = nlohmann::json::parse(readFile(d + "/content/scenes/Challenge.json"));
  // Centred at z 6 and 0.2 thick, the box has its near face at 6 - 0.1 = 5.9. It spans x from -3
  // to 3 and y from 0 to 3, too wide and high for a straight run to miss. The innermost braces
  // make `components` an array holding one object.
  scene["objects"].push_back({{"name", "Wall"},
                              {"position", {0, 1.5, 6}},
                              {"components", {{{"type", "BoxCollider"}, {"size", {6, 3, 0.2}}}}}});
  writeFile(d + "/content/scenes/Challenge.json", scene.dump(1));
  return d;
}

std::string anim(const std::string& what) { return std::string("trace: anim ") + kHero + " " + what; }

}  // namespace

TEST(Hero, WalksUnderTheVerticalAxisStopsAndTurnsWithMouseX) {
  // The script may use the short name Character1, but the log gives the full path, which is what
  // positions() is asked for. Samples 0 to 4 are: at rest, after 1 s of walking, 1.5 s after
  // letting go, 0.5 s later, and after the turning walk.
  GameRun run = level("hero-walk",
                      "frames 5\nwhere Character1\n"
                      "axis Vertical 1\nwait 1\nwhere Character1\n"
                      "axis Vertical 0\nwait 1.5\nwhere Character1\nwait 0.5\nwhere Character1\n"
                      "axis Vertical 1\naxis Mouse X 1\nwait 1\naxis Mouse X 0\naxis Vertical 0\nwait 1\nwhere Character1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  auto p = positions(run, kHero);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_GT(p[1][2] - p[0][2], 2.0f) << "root motion carries it forward";
  EXPECT_NEAR(p[2][2], p[3][2], 0.01f) << "it stops once the axis is back at 0";
  EXPECT_GT(p[4][0] - p[3][0], 1.0f) << "turning right while walking bends the path to +X";
}

TEST(Hero, JumpsAndLands) {
  // A frame is 1/60 s, so the first sample is 0.2 s into the jump; the second comes 2 s later,
  // well after the landing.
  GameRun run = level("hero-jump", "frames 10\nbutton Jump\nframes 12\nwhere Character1\nwait 2\nwhere Character1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  auto p = positions(run, kHero);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_GT(p[0][1], 0.5f) << "in the air";
  EXPECT_NEAR(p[1][1], 0.0f, 0.05f) << "back on the floor";
  int jump = run.index(anim("state Jump"));
  ASSERT_GE(jump, 0);
  EXPECT_GT(run.index(anim("state Land")), jump);
  EXPECT_TRUE(run.has("trace: sound " + std::string(kHero) + " jump"));
}

// The second tap can come too early as well as too late: 3 frames (0.05 s) and 30 frames (0.5 s)
// must both fail, while 12 frames (0.2 s) evades.
TEST(Hero, EvadesOnADoubleTapOfWInsideTheWindowOnly) {
  struct Case {
    int framesBetween;
    bool evades;
  } cases[] = {{12, true}, {3, false}, {30, false}};
  for (const Case& c : cases) {
    // The wait is one frame shorter than the spacing, as the press accounts for the other: 12
    // apart is written as `frames 11`.
    GameRun run = level("hero-evade", "frames 10\npress W\nframes " + std::to_string(c.framesBetween - 1) +
                                          "\npress W\nframes 30\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // The parameter and the state are checked separately: the first shows that the taps were
    // recognised, the second that the animator acted on them.
    EXPECT_EQ(run.has(anim("Evade_F True")), c.evades) << c.framesBetween << " frames apart";
    EXPECT_EQ(run.has(anim("state Evade.Forward")), c.evades) << c.framesBetween << " frames apart";
  }
}

TEST(Hero, CyclesDrawsAndFightsWithAWeapon) {
  GameRun run = level("hero-combat", "frames 10\npress Q\nframes 10\npress C\nframes 30\nmouse 0 hold\nframes 20\nmouse 0 release\nframes 30\n");
  ASSERT_EQ(run.status, 0) << run.err;
  int drawn = run.index(anim("Bow True"));
  ASSERT_GE(drawn, 0) << "the start-up cycle gave the sword, Q the bow, C draws it";
  EXPECT_GT(run.index(anim("Attack1 True")), drawn);
  EXPECT_GT(run.index(anim("state Shoot.Bow")), drawn);
  EXPECT_GT(run.index(anim("Attack1 False")), run.index(anim("state Shoot.Bow")));
}

TEST(Hero, TheCameraFollowsAndSwitchesModeOnTheNumberKeys) {
  GameRun run = level("hero-camera",
                      "frames 5\nwhere MainCamera\naxis Vertical 1\nwait 1\nwhere MainCamera\n"
                      "press 1\nframes 10\nwhere MainCamera\nwhere Character1\npress 3\nframes 10\n");
  ASSERT_EQ(run.status, 0) << run.err;
  auto cam = positions(run, "MainCamera");
  auto hero = positions(run, kHero);
  ASSERT_EQ(cam.size(), 3u);
  ASSERT_EQ(hero.size(), 1u);
  EXPECT_GT(cam[1][2] - cam[0][2], 2.0f) << "the camera follows the walking hero";
  // First person: the camera sits at the head, not behind the hero.
  EXPECT_NEAR(cam[2][2], hero[0][2], 0.6f);
  EXPECT_GT(cam[2][1], 1.2f);
  // Only third person writes its distance line: count them between the "where" marks
  // (skipping a few frames' worth of lines after each key press).
  auto lines = run.lines();
  // The `where: MainCamera` lines serve as time marks that cut the log into walking, first person
  // and third person again.
  std::vector<std::size_t> marks;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("where: MainCamera", 0) == 0) marks.push_back(i);
  ASSERT_EQ(marks.size(), 3u);
  // Counts the distance lines in the half-open range [from, to) of log lines; each comparison adds
  // 0 or 1.
  auto camdis = [&](std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from; i < to && i < lines.size(); ++i) n += lines[i].rfind(" camdis ", 0) == 0;
    return n;
  };
  // One second of walking is 60 frames, so more than 30 lines leaves ample room. The last stretch
  // has only 10 frames, hence the lower bound of 3 there.
  EXPECT_GT(camdis(marks[0], marks[1]), 30) << "walking in third person";
  EXPECT_EQ(camdis(marks[1] + 20, marks[2]), 0) << "first person after 1";
  EXPECT_GT(camdis(marks[2] + 20, lines.size()), 3) << "3 brings third person back";
}

TEST(Hero, WalksToTheTargetOfLevelOneAndClearsItWithABomb) {
  // One second of walking brings the hero within reach of the target before P is pressed, and the
  // 4 s wait leaves time for the bomb and the end of the level.
  GameRun run = level("hero-level1",
                      "frames 5\naxis Vertical 1\nwait 1\naxis Vertical 0\nwait 0.5\npress P\nwait 4\n",
                      kLevelOnePrefs);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.has(anim("Push True")));
  EXPECT_GE(run.index("trace: spawned ColorBomb"), 0);
  EXPECT_GE(run.index("Targets Decrement"), 0);
  EXPECT_EQ(run.count("Level Complete"), 1);
  EXPECT_GE(run.index("trace: shown CanvasGamePLay/LevelComplete"), 0);
}

// The name becomes both the test's name and part of its directory, so it must be unique and hold
// only letters and digits. The frame time is kept as text and goes to the command line unchanged.
struct WallRun {
  const char* name;
  bool sprint;
  const char* dt;
};
void PrintTo(const WallRun& c, std::ostream* os) { *os << c.name; }

class HeroAtAWall : public ::testing::TestWithParam<WallRun> {};

// Running at 5.4 units/s or sprinting at 9 for 2.5 s would carry the hero well past the wall.
TEST_P(HeroAtAWall, StopsInFrontOfItAndStaysThere) {
  const WallRun& c = GetParam();
  std::string d = levelWithAWall(std::string("hero-wall-") + c.name);
  // `--content` makes the game load the copy with the wall. The conditional needs its parentheses,
  // because + binds tighter than ?:.
  GameRun run = runGame(d, std::string("--trace --scene Challenge --content ") + d + "/content --dt " + c.dt,
                        std::string("frames 5\n") + (c.sprint ? "press LeftShift\n" : "") +
                            "axis Vertical 1\nwait 2.5\nwhere Character1\nwait 0.5\nwhere Character1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // Confirms the gait; otherwise a sprint case could pass with a hero that merely ran.
  EXPECT_EQ(run.has(anim("state SprintTree.TreeS")), c.sprint);
  auto p = positions(run, kHero);
  ASSERT_EQ(p.size(), 2u);
  // 5.9 - 0.35 = 5.55, so with the tolerances below the hero must stand between z 5.53 and 5.551.
  // The lower bound also catches a hero that stopped early or bounced back.
  const float front = 5.9f - 0.35f;  // the wall's face less the hero's radius
  for (const auto& at : p) {
    EXPECT_LE(at[2], front + 1e-3f) << "not in the wall";
    EXPECT_GT(at[2], front - 0.02f) << "right in front of it";
    EXPECT_NEAR(at[0], 0, 0.01f);
    EXPECT_NEAR(at[1], 0, 0.01f);
  }
}

// Frame rate matters because it sets the length of a step: sprinting at 9 units/s covers 0.3 a
// frame at 30 Hz, more than the wall's 0.2 thickness, but only 0.075 at 120 Hz. Testing only the
// end of each step could let the hero jump across the wall.
INSTANTIATE_TEST_SUITE_P(Hero, HeroAtAWall,
                         ::testing::Values(WallRun{"RunAt30Hz", false, "0.0333333"},
                                           WallRun{"RunAt60Hz", false, "0.0166667"},
                                           WallRun{"RunAt120Hz", false, "0.00833333"},
                                           WallRun{"SprintAt30Hz", true, "0.0333333"},
                                           WallRun{"SprintAt60Hz", true, "0.0166667"},
                                           WallRun{"SprintAt120Hz", true, "0.00833333"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hero, ARunningJumpKeepsItsForwardSpeedInTheAir) {
  std::string script = "frames 5\naxis Vertical 1\nwait 1\nwhere Character1\nbutton Jump\n";
  // One sample at take-off and eight more, 6 frames or 0.1 s apart, make the nine expected below.
  // They run past the landing, and the late ones are cut off afterwards.
  for (int i = 0; i < 8; ++i) script += "frames 6\nwhere Character1\n";
  GameRun run = level("hero-running-jump", script);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(positions(run, kHero).size(), 9u);
  // The positions logged before the landing state begins, in order.
  const int land = run.index(anim("state Land"));
  ASSERT_GE(land, 0);
  // positions() takes a GameRun, so the log is shortened in a copy: `land` indexes run.lines(),
  // and only the lines before it are put back.
  GameRun before = run;
  before.out.clear();
  auto lines = run.lines();
  for (int i = 0; i < land; ++i) before.out += lines[i] + "\n";
  auto p = positions(before, kHero);
  ASSERT_GE(p.size(), 7u) << "about 0.8 s in the air";
  // At 5.4 units/s a 0.1 s step covers 0.54. Starting at 1 pairs each sample with the one before
  // it.
  for (std::size_t i = 1; i < p.size(); ++i)
    EXPECT_NEAR((p[i][2] - p[i - 1][2]) / 0.1f, 5.4f, 0.05f) << "0.1 s step " << i << " at height " << p[i][1];
  // A Fall state that never came would have index -1 and satisfy the next check, so this one must
  // hold as well.
  EXPECT_GT(run.index(anim("state Fall")), run.index(anim("state Jump"))) << "the fall keeps the speed too";
  EXPECT_LT(run.index(anim("state Fall")), land);
}

namespace {

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The layer-0 states entered after the first line starting with `after`.
std::vector<std::string> statesAfter(const GameRun& run, const std::string& after) {
  const std::string head = anim("state ");
  std::vector<std::string> out;
  // With an empty `after` the collection starts at the first line. If a given line never appears,
  // the result is empty.
  bool on = after.empty();
  for (auto& l : run.lines()) {
    if (!on) {
      // The matching line only switches collection on; it is not examined as a state itself.
      on = l.rfind(after, 0) == 0;
      continue;
    }
    // Only the state's name is kept, such as `RunTree.TreeR`, so the expected lists stay short.
    if (l.rfind(head, 0) == 0) out.push_back(l.substr(head.size()));
  }
  return out;
}

}  // namespace

// Its view line starts just above the head: looking up tipped it through the
// hero's own bones, and the camera sat inside the head.
TEST(Hero, TheCameraBehindATurningHeroStaysOutsideItsBody) {
  // Camera and head are sampled back to back with no frame between them, so their distance belongs
  // to one moment although the hero keeps moving.
  const std::string sample = "where MainCamera\nwhere Characters/Character1/root/spine/head\n";
  std::string script = "frames 5\naxis Vertical 1\naxis Mouse X 1\nwait 1\n";
  for (int i = 0; i < 4; ++i) script += "wait 0.5\n" + sample;  // level view
  script += "axis Mouse Y 0.5\nframes 15\naxis Mouse Y 0\n";    // look up
  for (int i = 0; i < 4; ++i) script += "wait 0.5\n" + sample;
  // The same 15 frames with the opposite sign undo the look upward, and 1.5 s lets the camera
  // settle before sampling.
  script += "axis Mouse Y -0.5\nframes 15\naxis Mouse Y 0\nwait 1.5\n";  // and level again
  for (int i = 0; i < 4; ++i) script += "wait 0.5\n" + sample;
  GameRun run = level("hero-camera-turning", script);
  ASSERT_EQ(run.status, 0) << run.err;
  auto cam = positions(run, "MainCamera");
  auto head = positions(run, std::string(kHero) + "/root/spine/head");
  ASSERT_EQ(cam.size(), 12u);
  ASSERT_EQ(head.size(), 12u);
  for (std::size_t i = 0; i < cam.size(); ++i) {
    const float d = distance(cam[i], head[i]);
    // Three groups of four samples: 0 to 3 level, 4 to 7 looking up, 8 to 11 level again.
    if (i < 4 || i >= 8)
      EXPECT_NEAR(d, 5.0f, 0.1f) << "sample " << i << ": at its set distance behind the head";
    else
      // Looking up, the floor behind the hero pulls the camera in, but not into the hero.
      EXPECT_GT(d, 1.5f) << "sample " << i;
  }
}

TEST(Hero, OneTapGivesOneBlowAndATapInsideTheBlowTheNext) {
  // `states` is the full sequence expected, ending with the return to RunTree. The sword cases
  // count only from `Sword True`, which keeps whatever states came before the draw out of the
  // list.
  struct Case {
    const char* what;
    std::string script;
    std::string after;  // the states counted begin after this line
    std::vector<std::string> states;
  } cases[] = {
      {"one punch", "frames 10\nmouse 0 press\nframes 90\n", "", {"PunchCombo.Punch1", "RunTree.TreeR"}},
      {"one kick", "frames 10\nmouse 1 press\nframes 90\n", "", {"KickCombo.Kick1", "RunTree.TreeR"}},
      {"two punches",
       "frames 10\nmouse 0 press\nframes 12\nmouse 0 press\nframes 90\n",
       "",
       {"PunchCombo.Punch1", "PunchCombo.Punch2", "RunTree.TreeR"}},
      {"one slash",
       "frames 10\npress C\nframes 60\nmouse 0 press\nframes 90\n",
       anim("Sword True"),
       {"SwordCombo_L.slash1", "RunTree.TreeR"}},
      {"two slashes",
       "frames 10\npress C\nframes 60\nmouse 0 press\nframes 12\nmouse 0 press\nframes 90\n",
       anim("Sword True"),
       {"SwordCombo_L.slash1", "SwordCombo_L.slash2", "RunTree.TreeR"}},
      {"held, the combo goes on",
       "frames 10\nmouse 1 hold\nframes 90\nmouse 1 release\nframes 60\n",
       "",
       {"KickCombo.Kick1", "KickCombo.Kick2", "RunTree.TreeR"}},
  };
  for (const Case& c : cases) {
    GameRun run = level("hero-taps", c.script);
    ASSERT_EQ(run.status, 0) << run.err;
    // Comparing whole lists catches an extra blow as well as a missing one or a hero that does not
    // return to moving.
    EXPECT_EQ(statesAfter(run, c.after), c.states) << c.what;
  }
}

// The first C draws the sword and the second puts it away, 12 frames after a tap or 8 frames into
// a hold.
TEST(Hero, HolsteringMidComboEndsTheAttacks) {
  struct Case {
    const char* what;
    std::string script;
  } cases[] = {
      {"after a tap", "frames 10\npress C\nframes 60\nmouse 1 press\nframes 12\npress C\nframes 150\n"},
      {"while held", "frames 10\npress C\nframes 60\nmouse 1 hold\nframes 8\npress C\nframes 30\nmouse 1 release\nframes 150\n"},
  };
  for (const Case& c : cases) {
    GameRun run = level("hero-holster", c.script);
    ASSERT_EQ(run.status, 0) << run.err;
    // The attack and the holstering must both have happened, or the check on later states would
    // prove nothing.
    ASSERT_GE(run.index(anim("state SwordCombo_R.slash3")), 0) << c.what;
    ASSERT_GE(run.index(anim("Sword False")), 0) << c.what;
    const std::vector<std::string> after = statesAfter(run, anim("Sword False"));
    // slash3 is allowed besides the movement state; any other state, such as a further slash,
    // means the combo went on without the sword.
    for (const std::string& s : after)
      EXPECT_TRUE(s == "RunTree.TreeR" || s == "SwordCombo_R.slash3") << c.what << ": " << s << " after holstering";
    EXPECT_FALSE(run.has(anim("Attack2 True")) && run.index(anim("Attack2 True")) > run.index(anim("Sword False")))
        << c.what;
  }
}
