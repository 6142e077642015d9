// Counts and durations a run cannot represent are refused before the first frame.
#include <gtest/gtest.h>

#include "scenarios/run_game.h"

namespace ht::test {
namespace {

// Each case starts the game as a separate process with one unusable number, on the command line or
// in a script, and checks how it is refused. The table at the end feeds the single parameterized
// test, which seeds a preferences file, runs the game and checks the exit status, the error text
// and that the preferences are unchanged.
struct BadLength {
  const char* name;
  // An empty script makes runGame pass no --script option at all; message only has to occur
  // somewhere in stderr.
  std::string args, script, message;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadLength; failure reports then print the case's name.
void PrintTo(const BadLength& c, std::ostream* os) { *os << c.name; }

class RunLimits : public testing::TestWithParam<BadLength> {};

TEST_P(RunLimits, ExitsWithStatusTwoNamingTheValue) {
  const BadLength& c = GetParam();
  // The name also becomes a directory that freshDir wipes first, so two cases sharing a name would
  // share and erase each other's output.
  std::string d = freshDir(std::string("limits_") + c.name);
  writeFile(d + "/data/prefs.json", R"({"coins": 42})");
  GameRun run = runGame(d, c.args, c.script);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
  // Compared byte for byte, so even a rewrite that kept the same coins but changed the spacing
  // would fail.
  EXPECT_EQ(readFile(d + "/data/prefs.json"), R"({"coins": 42})");
}

// These prefixes stop just before the quoted value; each case appends its own text exactly as
// typed, so a reformatted number in the message fails.
const char* kDtRange = "--dt needs a number of seconds from 0.0001 to 1, not ";
const char* kFramesRange = "--frames needs a whole number of frames from 0 to 10000000, not ";
const char* kScriptFramesRange = "script:1: N must be a whole number of frames from 0 to 10000000, not ";

// The long waits are limited by frames, not seconds: 1000.5 s at 0.0001 s a frame is 10,005,000
// frames, just over 10,000,000. SecondsTooLongForTheDtAfterIt gives --dt last, so the check has to
// use the final frame time. 1e-400 underflows a double, and 1e39 fits a double but not a float.
INSTANTIATE_TEST_SUITE_P(
    BadValues, RunLimits,
    testing::Values(
        BadLength{"DtFarBelowTheLimit", "--dt 1e-300 --seconds 1", "", std::string(kDtRange) + "\"1e-300\""},
        BadLength{"DtJustBelowTheLimit", "--dt 0.000099", "", std::string(kDtRange) + "\"0.000099\""},
        BadLength{"DtBeyondDouble", "--dt 1e-400", "", std::string(kDtRange) + "\"1e-400\""},
        BadLength{"DtZero", "--dt 0 --frames 1", "", std::string(kDtRange) + "\"0\""},
        BadLength{"DtNegative", "--dt -0.01", "", std::string(kDtRange) + "\"-0.01\""},
        BadLength{"DtNaN", "--dt nan", "", std::string(kDtRange) + "\"nan\""},
        BadLength{"DtInfinite", "--dt inf", "", std::string(kDtRange) + "\"inf\""},
        BadLength{"DtAboveOne", "--dt 1.5", "", std::string(kDtRange) + "\"1.5\""},
        BadLength{"SecondsHuge", "--seconds 1e300", "",
                  "--seconds 1e+300 at --dt 0.016666666666666666 is more than 10000000 frames"},
        BadLength{"SecondsTooLongForTheDtAfterIt", "--seconds 1000.5 --dt 0.0001", "",
                  "--seconds 1000.5 at --dt 0.0001 is more than 10000000 frames"},
        BadLength{"SecondsNegative", "--seconds -1", "", "--seconds needs a number of seconds, not \"-1\""},
        BadLength{"SecondsNaN", "--seconds nan", "", "--seconds needs a number of seconds, not \"nan\""},
        BadLength{"SecondsInfinite", "--seconds inf", "", "--seconds needs a number of seconds, not \"inf\""},
        BadLength{"FramesAboveTheLimit", "--frames 99999999999", "", std::string(kFramesRange) + "\"99999999999\""},
        BadLength{"FramesJustAboveTheLimit", "--frames 10000001", "", std::string(kFramesRange) + "\"10000001\""},
        BadLength{"FramesBeyondLongLong", "--frames 99999999999999999999999", "",
                  std::string(kFramesRange) + "\"99999999999999999999999\""},
        BadLength{"FramesNegative", "--frames -1", "", std::string(kFramesRange) + "\"-1\""},
        BadLength{"ScriptFramesAboveTheLimit", "", "frames 99999999999\n",
                  std::string(kScriptFramesRange) + "\"99999999999\""},
        BadLength{"ScriptFramesNegative", "", "frames -5\n", std::string(kScriptFramesRange) + "\"-5\""},
        BadLength{"ScriptWaitHuge", "", "frames 1\nwait 1e30\n",
                  "script:2: wait 1e30 at a frame time of 0.016666666666666666 s is more than 10000000 frames"},
        BadLength{"ScriptWaitTooLongForTheDt", "--dt 0.0001", "wait 1000.5\n",
                  "script:1: wait 1000.5 at a frame time of 0.0001 s is more than 10000000 frames"},
        BadLength{"ScriptWaitInfinite", "", "wait inf\n", "script:1: SECONDS must be a number, not \"inf\""},
        BadLength{"ScriptWaitNaN", "", "wait nan\n", "script:1: SECONDS must be a number, not \"nan\""},
        BadLength{"ScriptWaitNegative", "", "wait -1\n", "script:1: SECONDS cannot be negative"},
        BadLength{"ScriptPointBeyondFloat", "", "spawn Anything 0 1e39 0\n", "script:1: Y is too large, \"1e39\""},
        BadLength{"ScriptAxisBeyondFloat", "", "axis Mouse X -1e300\n", "script:1: VALUE is too large, \"-1e300\""}),
    [](const testing::TestParamInfo<BadLength>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ht::test
