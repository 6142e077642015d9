// A recorded run plays again to the same log, line for line, and leaves the
// same preference file, wherever the replay's data folder starts from.
#include <gtest/gtest.h>

#include <filesystem>

#include "scenarios/run_game.h"

namespace ht::test {
namespace {

struct ReplayCase {
  const char* name;
  const char* args;
  const char* script;
  bool windowed;
  bool saves = true;  // false: the run writes no prefs.json, and nor may its replay
};
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class Replay : public testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, PlaysTheRecordedRunAgain) {
  const ReplayCase& c = GetParam();
  const std::string dir = freshDir(std::string("replay-") + c.name);
  const std::string rec = dir + "/rec.txt";
  std::filesystem::create_directories(dir + "/first/data");
  std::filesystem::create_directories(dir + "/again/data");
  // The recorded run starts rich; the replay's folder holds another record, which it must not read.
  writeFile(dir + "/first/data/prefs.json", R"({"coins": 5000, "level": 1})");
  writeFile(dir + "/again/data/prefs.json", R"({"coins": 3})");
  GameRun first = runGame(dir + "/first", std::string(c.args) + " --trace --record " + rec, c.script, c.windowed);
  ASSERT_EQ(first.status, 0) << first.err;
  GameRun again = runGame(dir + "/again", "--trace --script " + rec);
  ASSERT_EQ(again.status, 0) << again.err << readFile(rec);
  EXPECT_EQ(again.lines(), first.lines());
  const std::string prefs = readFile(dir + "/first/data/prefs.json");
  if (!c.saves) {
    EXPECT_EQ(readFile(dir + "/again/data/prefs.json"), R"({"coins": 3})") << "the replay saved where its run did not";
    return;
  }
  EXPECT_NE(prefs, R"({"coins": 5000, "level": 1})") << "the run saved nothing to compare";
  EXPECT_EQ(readFile(dir + "/again/data/prefs.json"), prefs);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Replay,
    testing::Values(
        // Taps on the menu's buttons, a stray finger, a purchase, a scene and a quit.
        ReplayCase{"MenuTapsAndTouches", "--scene 1 --seed 7",
                   "frames 5\ntap 640 288\nframes 30\ntap 1150 360\nframes 10\ntap 640 612\nframes 3\n"
                   "touch down 3 300 300\ntouch move 3 320 310\nframes 2\ntouch up 3\nframes 3\n"
                   "where Stage/Characters/Char2\nfocus lost\nframes 2\nfocus gained\nnetwork off\n"
                   "click Canvas/CharacterPanel/BtnPlay\nframes 20\nquit\n",
                   false},
        // A windowed level at a fixed frame time on a smaller window, played again headless:
        // the stick and jump by finger, keys, the pointer's look and a mouse attack.
        ReplayCase{"WindowedLevelPlaysHeadless", "--scene Challenge --dt 0.02 --window 960x540",
                   "frames 10\ntouch down 1 144 405\ntouch move 1 144 322.5\nwait 1\ntouch down 2 892.5 459\n"
                   "touch up 2\nhold LeftShift\nwait 0.5\nrelease LeftShift\ntouch up 1\npress Space\n"
                   "axis Mouse X 2.5\nframes 3\naxis Mouse X 0\nmouse 0 press\nhold W\nwait 0.5\nrelease W\n"
                   "button Jump\nframes 30\nwhere Player\ncall CanvasGamePLay GameManager.TargetDecrement\n"
                   "call CanvasGamePLay GameManager.TargetDecrement\nwait 3\n",
                   true},
        // The player's own settings and keys, a gamepad, and the app sent away and back.
        ReplayCase{"SettingsPadAndBackground", "--scene Challenge --dt 0.02",
                   "setting mouseSensitivity 150\nbind Space J\nframes 5\npad leftx 0.8\npad a press\nwait 0.5\n"
                   "pad leftx 0\npad righty -0.6\nframes 5\npad righty 0\nbackground\nframes 3\nforeground\n"
                   "frames 5\npress J\nwait 1\nwhere Player\n",
                   false},
        // The bot wins level 1 (its win ends the run); the replay watches it decide the same way.
        ReplayCase{"BotWinsALevel", "--scene Challenge --bot --seed 5", "wait 600\n", false},
        // A window made smaller mid-run, then tapped at its new size: the headless replay taps the same button.
        ReplayCase{"WindowResizedMidRun", "--scene 1 --dt 0.02 --window 960x540",
                   "wait 6\nresize 640 360\nframes 5\ntap 320 203\nframes 30\nwhere Canvas/CharacterPanel\n", true,
                   false}),
    [](const testing::TestParamInfo<ReplayCase>& i) { return std::string(i.param.name); });

struct Clash {
  const char* name;
  const char* args;
  const char* message;
};
void PrintTo(const Clash& c, std::ostream* os) { *os << c.name; }
class ReplayHeader : public testing::TestWithParam<Clash> {};

// A replay that the command line would turn into another run is refused, not played.
TEST_P(ReplayHeader, RefusesACommandLineThatContradictsIt) {
  const std::string dir = freshDir(std::string("replay-clash-") + GetParam().name);
  writeFile(dir + "/rec.txt", "seed 3\nscene 1\nwindow 1280 720\ndt 0.02\nprefs {}\nframes 2\n");
  GameRun run = runGame(dir, std::string(GetParam().args) + " --script " + dir + "/rec.txt");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, ReplayHeader,
    testing::Values(Clash{"Seed", "--seed 4", "was recorded with --seed 3, not 4"},
                    Clash{"Dt", "--dt 0.01", "was recorded with --dt 0.02, not 0.01"},
                    Clash{"Scene", "--scene 0", "was recorded with --scene 1, not 0"}),
    [](const testing::TestParamInfo<Clash>& i) { return std::string(i.param.name); });

TEST(ReplayHeader, AgreeingOptionsAndBadHeadersAreTold) {
  const std::string dir = freshDir("replay-header");
  writeFile(dir + "/ok.txt", "seed 3\ndt 0.02\nscene 1\nframes 2\nwhere Canvas\n");
  GameRun ok = runGame(dir, "--seed 3 --dt 0.02 --scene MainMenu --script " + dir + "/ok.txt");
  EXPECT_EQ(ok.status, 0) << ok.err;
  struct Bad {
    const char* script;
    const char* message;
  };
  for (const Bad& b : {Bad{"frames 1\nseed 3\n", "script:2: seed belongs to the header, before the first command"},
                       Bad{"prefs {\"coins\": \n", "script:1: prefs must be one JSON object on its line"},
                       Bad{"prefs {\"coins\": [1]}\n", "holds a bad preference record"},
                       Bad{"scene 9\n", "starts in scene 9, which is not in the build"},
                       Bad{"window 8 8\n", "script:1: window needs a width and height from 16 to 16384 pixels"},
                       Bad{"dt 2\n", "script:1: dt must be a number of seconds from 0.0001 to 1"},
                       Bad{"pointer press 1 1\n", "script:1: pointer takes move, down, up or leave"},
                       Bad{"resize 8 8\n", "script:1: resize needs a width and height from 16 to 16384 pixels"}}) {
    writeFile(dir + "/bad.txt", b.script);
    GameRun run = runGame(dir, "--script " + dir + "/bad.txt");
    EXPECT_EQ(run.status, 2) << b.script;
    EXPECT_NE(run.err.find(b.message), std::string::npos) << b.script << run.err;
  }
  GameRun unwritable = runGame(dir, "--frames 1 --record " + dir + "/no/such/folder/rec.txt");
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("cannot write the recording"), std::string::npos) << unwritable.err;
}

}  // namespace
}  // namespace ht::test
