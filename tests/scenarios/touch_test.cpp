// End-to-end: the on-screen controls of a level worked by fingers through the
// script language, against the same play driven by the touch layer directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

// Level 1's rig on the 1280x720 screen of a headless run.
const char* kStickCentre = "192 540";
const char* kStickTop = "192 430";  // one radius (110) up: full forward
// A point the jump button covers: a finger put down and lifted here has to match the script's
// `button Jump`.
const char* kJump = "1190 612";

// Runs one script on level 1 and returns its log. The name picks the run's directory, so two runs
// that are compared need different names to keep their files apart. `--trace` puts the sound,
// animation and panel lines into the log, and without them the comparisons would have little to
// compare.
GameRun level(const std::string& name, const std::string& script) {
  std::string d = freshDir(name);
  writeFile(d + "/data/prefs.json", R"({"level": 1, "itemselected": 1})");
  return runGame(d, "--trace --scene Challenge", script);
}

// The first line where two logs part, rather than both logs whole.
void expectSameLog(const GameRun& a, const GameRun& b) {
  const auto la = a.lines(), lb = b.lines();
  // Walks only the lines both logs have. Stopping at the first difference matters because one
  // shifted line would make each later one differ too.
  for (std::size_t i = 0; i < std::min(la.size(), lb.size()); ++i)
    if (la[i] != lb[i]) {
      ADD_FAILURE() << "line " << i + 1 << ": \"" << la[i] << "\" where the other has \"" << lb[i] << "\"";
      return;
    }
  // Reached only when the shared lines agree; it catches a log that merely stops earlier than the
  // other.
  EXPECT_EQ(la.size(), lb.size());
}

// One play written twice. Both scripts must run the same number of frames and ask `where` at the
// same moments, or the logs part for reasons that have nothing to do with touch.
struct SamePlay {
  const char* name;
  const char* shows;  // a line the play must log, so the two runs are not both idle
  std::string byTouchLayer;
  std::string byFingers;
};
void PrintTo(const SamePlay& c, std::ostream* os) { *os << c.name; }

class TouchPlay : public ::testing::TestWithParam<SamePlay> {};

TEST_P(TouchPlay, FingersOnTheRigPlayAsTheTouchLayerDoes) {
  const SamePlay& p = GetParam();
  GameRun direct = level(std::string("touch-direct-") + p.name, p.byTouchLayer);
  GameRun fingers = level(std::string("touch-fingers-") + p.name, p.byFingers);
  ASSERT_EQ(direct.status, 0) << direct.err;
  ASSERT_EQ(fingers.status, 0) << fingers.err;
  // Checking one run is enough: the comparison below then demands the same line of the other.
  EXPECT_TRUE(direct.has(p.shows)) << p.shows;
  expectSameLog(fingers, direct);
}

// Puts the hero's position in the log, so the comparison also covers how far the hero moved and
// not just which events fired.
const std::string kWhere = "where Character1\n";

// A finger lands on the stick's centre and moves to its top with no frame between, so the next
// frame already sees the full push that `axis Vertical 1` gives. The jump finger likewise goes
// down and up within one frame and must still count as a press. In the last case the jump finger
// lifts while the stick finger stays down, and the walk must go on until finger 0 lifts.
INSTANTIATE_TEST_SUITE_P(
    Touch, TouchPlay,
    ::testing::Values(
        SamePlay{"StickWalks", "trace: sound Characters/Character1 step", "frames 5\naxis Vertical 1\nwait 1\n" + kWhere + "axis Vertical 0\nwait 1\n" + kWhere,
                 std::string("frames 5\ntouch down 1 ") + kStickCentre + "\ntouch move 1 " + kStickTop + "\nwait 1\n" +
                     kWhere + "touch up 1\nwait 1\n" + kWhere},
        SamePlay{"TapJumps", "trace: anim Characters/Character1 state Jump", "frames 10\nbutton Jump\nframes 12\n" + kWhere + "wait 2\n" + kWhere,
                 std::string("frames 10\ntouch down 4 ") + kJump + "\ntouch up 4\nframes 12\n" + kWhere + "wait 2\n" +
                     kWhere},
        SamePlay{"StickAndJumpAtOnce", "trace: sound Characters/Character1 jump",
                 "frames 5\naxis Vertical 1\nwait 0.5\nbutton Jump\nwait 1\n" + kWhere + "axis Vertical 0\nwait 1\n" +
                     kWhere,
                 std::string("frames 5\ntouch down 0 ") + kStickCentre + "\ntouch move 0 " + kStickTop +
                     "\nwait 0.5\ntouch down 1 " + kJump + "\ntouch up 1\nwait 1\n" +
                     kWhere + "touch up 0\nwait 1\n" + kWhere}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TouchScript, HiddenRigTakesNoFingers) {
  // Before the level shows its rig (frame 0) a finger on the stick works nothing,
  // and keeps working nothing after the rig shows.
  GameRun run = level("touch-hidden", std::string("touch down 1 ") + kStickCentre + "\ntouch move 1 " + kStickTop +
                                          "\nwait 1\n" + kWhere);
  // The same second of play with no finger at all; equal positions at the end show that the stick
  // moved nothing.
  GameRun still = level("touch-still", "wait 1\n" + kWhere);
  ASSERT_EQ(run.status, 0) << run.err;
  expectSameLog(run, still);
}

struct BadTouch {
  const char* name;
  const char* script;
  // Looked for as a part of the error output. The number after `script:` is the script line at
  // fault, counted from 1.
  const char* message;
};
void PrintTo(const BadTouch& c, std::ostream* os) { *os << c.name; }

class TouchScriptError : public ::testing::TestWithParam<BadTouch> {};

TEST_P(TouchScriptError, NamesTheLineAndWhatIsWrong) {
  GameRun run = level(std::string("touch-bad-") + GetParam().name, GetParam().script);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Touch, TouchScriptError,
    ::testing::Values(BadTouch{"Verb", "touch tap 1 10 10\n", "script:1: touch takes down, move or up, not \"tap\""},
                      BadTouch{"Id", "frames 1\ntouch down -1 10 10\n", "script:2: ID must be a whole number"},
                      BadTouch{"MissingY", "touch down 1 10\n", "script:1: usage: touch down|move|up ID X Y"},
                      BadTouch{"DownWithoutPoint", "touch down 1\n", "script:1: usage: touch down ID X Y"},
                      BadTouch{"Coordinate", "touch move 1 x 10\n", "script:1: X must be a number"},
                      BadTouch{"MoveNotDown", "frames 1\ntouch move 3 10 10\n", "script:2: touch move: finger 3 is not down"},
                      BadTouch{"DownTwice", "touch down 2 10 10\ntouch down 2 5 5\n",
                               "script:2: touch down: finger 2 is already down"},
                      BadTouch{"UpTwice", "touch down 2 10 10\ntouch up 2\ntouch up 2\n",
                               "script:3: touch up: finger 2 is not down"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The interface lies over the rig: a finger on the Pause button, which sits
// over the look pad, pauses exactly as clicking it does.
TEST(TouchOnInterface, AFingerOnPauseOverTheLookPadPausesAsAClickDoes) {
  const std::string pause = "CanvasGamePLay/GamePlayPanel/BtnPause";
  GameRun probe = level("touch-pause-probe", "frames 5\nuirect " + pause + "\n");
  ASSERT_EQ(probe.status, 0) << probe.err;
  // A hidden button is reported as `hidden` in place of numbers. That line would pass this check
  // too, and reading the four numbers below then fails.
  const int at = probe.index("uirect: " + pause + " ", true);
  ASSERT_GE(at, 0) << probe.out;
  // 8 is the length of `uirect: `; what remains after the path is the box as x, y, width and
  // height.
  std::istringstream in(probe.lines()[static_cast<std::size_t>(at)].substr(8 + pause.size()));
  float x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(in >> x >> y >> w >> h);
  const std::string centre = std::to_string(x + w / 2) + " " + std::to_string(y + h / 2);
  ASSERT_GT(x + w / 2, 640) << "the button is over the look pad (the right half)";

  // The finger is down for frame 6 and lifts after it, which is when the other run clicks. Both
  // runs last nine frames, 5 + 1 + 3 and 6 + 3, so their logs can match line for line.
  GameRun fingered = level("touch-pause-finger", "frames 5\ntouch down 1 " + centre + "\nframes 1\ntouch up 1\nframes 3\n");
  GameRun clicked = level("touch-pause-click", "frames 6\nclick " + pause + "\nframes 3\n");
  ASSERT_EQ(fingered.status, 0) << fingered.err;
  ASSERT_EQ(clicked.status, 0) << clicked.err;
  EXPECT_TRUE(clicked.has("trace: shown CanvasGamePLay/PausePanel"));
  expectSameLog(fingered, clicked);
}

}  // namespace
