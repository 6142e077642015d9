/*
 * Tests how long a run may be, how the window options are read, and what a run leaves behind in
 * the process. The limit and window cases mostly stop at parseWords or Script::parse, without
 * starting a game. The context tests call run() inside the test process through runIt(), once for
 * each ending in the table, and then look at the objects the whole process shares. Those objects
 * outlive a single test, so the first test clears them beforehand and the second does its work in
 * a child process.
 */
#include "app/runner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/script.h"
#include "platform/app/app.h"
#include "platform/app/settings.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "platform/touch/touch.h"
#include "app/parse_words.h"
#include "scenarios/run_game.h"

namespace ht {
namespace {

// The edges meet in one frame count: 1000 seconds at 0.0001 seconds a frame is 10000000 frames,
// the same number that --frames takes directly. Zero frames and zero seconds are valid lengths
// too.
TEST(RunLimits, TheEdgesOfEveryLimitAreAccepted) {
  RunOptions o;
  EXPECT_EQ(test::parseWords({"--dt", "0.0001", "--seconds", "1000"}, o), "");
  EXPECT_EQ(o.dt, 0.0001);
  RunOptions most;
  EXPECT_EQ(test::parseWords({"--dt", "1", "--frames", "10000000"}, most), "");
  EXPECT_EQ(most.frames, 10000000);
  RunOptions none;
  EXPECT_EQ(test::parseWords({"--frames", "0"}, none), "");
  RunOptions zero;
  EXPECT_EQ(test::parseWords({"--seconds", "0"}, zero), "");

  std::string err;
  EXPECT_TRUE(Script::parse("frames 10000000\nframes 0\nwait 0\nwait 1000\n", err, 0.0001)) << err;
  // 1000.01 / 0.0001 is 10000100 frames, 100 past the count accepted above; at 0.001 the same wait
  // is only 1000010 frames.
  EXPECT_FALSE(Script::parse("wait 1000.01\n", err, 0.0001));
  // The same wait fits at a longer frame time.
  EXPECT_TRUE(Script::parse("wait 1000.01\n", err, 0.001)) << err;
}

struct BadArgs {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // a part of the error
};
// gtest finds this through the type of its argument, so it has to stay in the namespace of the
// struct. Without it the parameter is printed as raw bytes.
void PrintTo(const BadArgs& b, std::ostream* os) { *os << b.name; }
class WindowArguments : public testing::TestWithParam<BadArgs> {};

TEST_P(WindowArguments, AreRefusedWithWhatIsWrong) {
  RunOptions o;
  std::string err = test::parseWords(GetParam().args, o);
  EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
}

// The clash with --headless is tried with that word first and with it last, so the check cannot
// depend on the order of the words. TooLarge has a good width and a bad height, so both numbers
// need checking.
INSTANTIATE_TEST_SUITE_P(
    Bad, WindowArguments,
    testing::Values(BadArgs{"NoHeight", {"--window", "1280"}, "--window needs WIDTHxHEIGHT"},
                    BadArgs{"Letters", {"--window", "wide x tall"}, "--window needs WIDTHxHEIGHT"},
                    BadArgs{"TooSmall", {"--window", "8x8"}, "each from 16 to 16384"},
                    BadArgs{"TooLarge", {"--window", "1280x99999"}, "each from 16 to 16384"},
                    BadArgs{"Negative", {"--window", "-5x720"}, "not \"-5x720\""},
                    BadArgs{"TrailingText", {"--window", "1280x720p"}, "--window needs"},
                    BadArgs{"StatsHeadless", {"--headless", "--stats"}, "--stats needs a windowed run"},
                    BadArgs{"WindowHeadless", {"--window", "640x480", "--headless"}, "--window cannot be used with --headless"},
                    BadArgs{"GlesHeadless", {"--headless", "--gles"}, "--gles cannot be used with --headless"}),
    [](const testing::TestParamInfo<BadArgs>& i) { return std::string(i.param.name); });

TEST(WindowArguments, AreReadIntoTheOptions) {
  RunOptions o;
  ASSERT_EQ(test::parseWords({"--window", "640x360", "--gles", "--stats", "--dt", "0.02"}, o), "");
  EXPECT_EQ(o.windowWidth, 640);
  EXPECT_EQ(o.windowHeight, 360);
  EXPECT_TRUE(o.gles && o.stats && o.dtGiven && !o.headless);
  RunOptions d;
  ASSERT_EQ(test::parseWords({}, d), "");
  EXPECT_EQ(d.windowWidth, 1280);
  EXPECT_EQ(d.windowHeight, 720);
  EXPECT_FALSE(d.dtGiven) << "without --dt a windowed run follows the clock";
}

// Options that parseArgs never makes still get the limits from run itself.
TEST(RunLimits, RunRefusesHandBuiltOptionsBeyondTheLimits) {
  std::string d = test::freshDir("limits_by_hand");
  RunOptions o;
  o.headless = true;
  o.dataDir = d + "/data";
  o.logFile = d + "/log.txt";
  o.dt = 0;
  EXPECT_EQ(run(o), kExitUsage);
  // Back to a good frame time, so that the second refusal can only come from the seconds.
  o.dt = kDefaultDt;
  // At any accepted frame time this is more frames than an integer can hold, and C++ leaves such a
  // conversion undefined. The limit therefore has to be checked on the floating-point value.
  o.seconds = 1e300;
  EXPECT_EQ(run(o), kExitUsage);
  // The refusal has to reach the log file as well as the exit status.
  EXPECT_NE(test::readFile(d + "/log.txt").find("--seconds 1e+300 at --dt"), std::string::npos);
}

// One way for a run to end. WINDOWED, BROKEN and DIR in args are placeholders that runIt()
// replaces, an empty script means no --script option, and status is the exit status expected from
// run().
struct Ending {
  const char* name;
  std::vector<std::string> args;
  std::string script;
  int status;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

// Every way a run can end, early or not, leaves nothing it made current behind.
class RunContextEnding : public testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    // One folder per test, not per case: ctest runs both tests of a case at once.
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test name holds a slash, as in ClearsEveryServiceItInstalled/LastFrame,
    // which would otherwise make a nested folder.
    std::replace(test.begin(), test.end(), '/', '_');
    dir_ = test::freshDir("context_" + test);
    test::writeFile(dir_ + "/data/prefs.json", R"({"coins": 42})");
    test::writeFile(dir_ + "/broken/build.json", R"({"scenes": ["Broken"]})");
    // The comma after "A" makes this invalid JSON, while build.json above is well formed and lists
    // the scene. The failure thus comes from reading the scene, not from looking it up.
    test::writeFile(dir_ + "/broken/scenes/Broken.json", "{\"objects\": [\n  {\"name\": \"A\",}\n]}\n");
  }
  int runIt() {
    const Ending& c = GetParam();
    // Keep --headless first: WINDOWED takes it out by position.
    std::vector<std::string> args = {"--headless", "--trace", "--data-dir", dir_ + "/data", "--log", dir_ + "/log.txt"};
    for (const std::string& a : c.args) {
      if (a == "WINDOWED") {
        // A real window on SDL's offscreen driver: no display needed.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The loop only appends, so the front is still --headless. A second WINDOWED in one row
        // would remove --trace instead.
        args.erase(args.begin());
        // Without --dt a windowed run follows the clock; a fixed step keeps its frames the same
        // length on any machine.
        args.insert(args.end(), {"--window", "64x48", "--dt", "0.02"});
        continue;
      }
      args.push_back(a == "BROKEN" ? dir_ + "/broken" : a == "DIR" ? dir_ : a);
    }
    if (!c.script.empty()) {
      test::writeFile(dir_ + "/script.txt", c.script);
      args.insert(args.end(), {"--script", dir_ + "/script.txt"});
    }
    RunOptions o;
    std::string err = test::parseWords(args, o);
    // Even the rows with bad settings must parse, so that their status comes from run() itself. An
    // ASSERT cannot be used here, since it returns without a value.
    EXPECT_EQ(err, "");
    return run(o);
  }
  std::string dir_;
};

TEST_P(RunContextEnding, ClearsEveryServiceItInstalled) {
  // With nothing installed, current() gives the fallback objects. Their addresses are the
  // baseline: a run that left its own object installed would show a different address afterwards.
  InputState::setCurrent(nullptr);
  TouchControls::setCurrent(nullptr);
  App::setCurrent(nullptr);
  InputState* input = &InputState::current();
  TouchControls* touch = &TouchControls::current();
  App* app = &App::current();

  EXPECT_EQ(runIt(), GetParam().status);

  EXPECT_EQ(Engine::currentOrNull(), nullptr);
  EXPECT_EQ(&InputState::current(), input);
  EXPECT_EQ(&TouchControls::current(), touch);
  EXPECT_EQ(&App::current(), app);
  EXPECT_FALSE(Log::get().tracing());
  // The second argument comes back when the key is not set, so a network value given with --set
  // must be gone by now.
  EXPECT_EQ(Settings::get().text("network", "unset"), "unset");
  EXPECT_FALSE(Audio::get().paused());
  // However the run ended, the coins saved before it are still on disk.
  EXPECT_NE(test::readFile(dir_ + "/data/prefs.json").find(R"("coins": 42)"), std::string::npos);
}

// The preference store falls back to a default one that reads the user's
// folder, so look at it in a fresh process pointed at a folder of ours.
TEST_P(RunContextEnding, LeavesNoPreferenceStoreBehind) {
  // This style starts the test program anew for the child instead of carrying on from a fork, so
  // services used by earlier tests are not already built there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 1 if the run ended with the wrong status and with 2 if the current store
  // is not the default one in the xdg folder.
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", (dir_ + "/xdg").c_str(), 1);
        if (runIt() != GetParam().status) std::exit(1);
        std::exit(PrefStore::current().dir() == dir_ + "/xdg/herotrials" ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

// ScriptError and the quit rows let two frames pass first, so they end a run that is already under
// way. The unwritable screenshot has frames after it, and the run must still report kExitUsage.
INSTANTIATE_TEST_SUITE_P(
    Endings, RunContextEnding,
    testing::Values(Ending{"BadNetworkSetting", {"--set", "network=bogus", "--frames", "3"}, "", kExitUsage},
                    Ending{"BadAdvertFill", {"--set", "ads.fill=0"}, "", kExitUsage},
                    Ending{"MissingScene", {"--set", "network=none", "--scene", "NoScene"}, "", kExitUsage},
                    Ending{"SceneThatDoesNotLoad", {"--content", "BROKEN"}, "", kExitContent},
                    Ending{"ScriptError", {"--scene", "1"}, "frames 2\nclick Nowhere/Button\n", kExitUsage},
                    Ending{"ScriptQuit", {"--scene", "1"}, "frames 2\nquit\n", kExitDone},
                    Ending{"LastFrame", {"--scene", "Challenge", "--frames", "30"}, "", kExitDone},
                    Ending{"HeadlessScreenshot", {"--scene", "1"}, "frames 2\nscreenshot x.png\n", kExitUsage},
                    Ending{"WindowedLastFrame", {"WINDOWED", "--scene", "Challenge", "--frames", "30"}, "", kExitDone},
                    Ending{"WindowedScriptQuit", {"WINDOWED", "--scene", "1"}, "frames 2\nquit\n", kExitDone},
                    Ending{"WindowedScreenshotUnwritable", {"WINDOWED", "--scene", "1"},
                           "frames 2\nscreenshot /nonexistent-folder/x.png\nframes 2\n", kExitUsage},
                    Ending{"WindowedSceneThatDoesNotLoad", {"WINDOWED", "--content", "BROKEN"}, "", kExitContent}),
    [](const testing::TestParamInfo<Ending>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ht
