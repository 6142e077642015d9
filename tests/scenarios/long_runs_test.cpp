// What long unattended runs (soaks) rely on: the game's own Exit can open it
// again, a headless run can be paced to the wall clock, and SIGTERM ends a
// run as a closed window does, its recording and log complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "scenarios/run_game.h"

namespace ht::test {
namespace {

// Checks how an unattended run ends, how fast it goes and which settings it turns down. The script
// below leaves through the exit panel, waits, then asks for the Play button, which can answer only
// if the game carries on after the exit. The signal test builds its own shell command instead of
// using runGame, because it needs the process id while the game is running.
const char* kExitAndGoOn =
    "wait 6\nclick Canvas/MainMenuPanel/BtnExit\nframes 3\nclick Canvas/ExitPanel/BtnYes\nwait 8\n"
    "uirect Canvas/MainMenuPanel/BtnPlay\n";

TEST(LongRuns, TheGamesOwnExitEndsTheRunUnlessItIsToRestart) {
  struct Case {
    const char* quit;
    bool goesOn;
  };
  for (const Case& c : {Case{"end", false}, Case{"restart", true}}) {
    SCOPED_TRACE(c.quit);
    const std::string d = freshDir(std::string("long-exit-") + c.quit);
    GameRun r = runGame(d, std::string("--trace --scene 0 --set ads.autoClose=1 --set quit=") + c.quit, kExitAndGoOn);
    ASSERT_EQ(r.status, 0) << r.err;
    const int quit = r.index("trace: quit");
    ASSERT_GE(quit, 0) << r.out;
    // One comparison covers both modes: with "end" the rest of the script must not run, with
    // "restart" it must.
    EXPECT_EQ(r.index("uirect: Canvas/MainMenuPanel/BtnPlay ", true) >= 0, c.goesOn);
    if (c.goesOn) {
      const auto lines = r.lines();
      const auto restart = std::find(lines.begin(), lines.end(), "trace: restart");
      ASSERT_NE(restart, lines.end());
      // The search starts at the restart line, so the first boot's load of scene 0 does not count.
      EXPECT_TRUE(std::any_of(restart, lines.end(), [](const std::string& l) { return l.rfind("trace: scene loaded 0 ", 0) == 0; }));
    }
  }
}

TEST(LongRuns, BadSoakSettingsAreTold) {
  struct Case {
    const char* set;
    const char* says;
  };
  // -5 is a number, yet it must be refused with the same message as "fast".
  for (const Case& c : {Case{"quit=later", "setting quit must be end or restart, not \"later\""},
                        Case{"headless.fps=fast", "setting headless.fps must be a number"},
                        Case{"headless.fps=-5", "setting headless.fps must be a number"}}) {
    const std::string d = freshDir("long-bad");
    GameRun r = runGame(d, std::string("--frames 2 --set ") + c.set);
    EXPECT_EQ(r.status, 2) << c.set;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// Only a lower bound: the pace must hold the run back, however fast the machine.
TEST(LongRuns, AHeadlessRunKeepsToItsPace) {
  const std::string d = freshDir("long-pace");
  const auto t0 = std::chrono::steady_clock::now();
  GameRun r = runGame(d, "--scene 1 --frames 60 --set headless.fps=100");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(r.status, 0) << r.err;
  // 60 frames at 100 a second take 0.6 s; the bound leaves 0.05 s of slack.
  EXPECT_GE(took, 0.55);
}

TEST(LongRuns, ATermSignalEndsTheRunAsAClosedWindowDoes) {
  const std::string d = freshDir("long-term");
  // The last wait keeps the script from ending the run before the signal does. At 600 frames a
  // second, 1.5 s covers up to 15 s of game time, past the click at 6 s.
  writeFile(d + "/script.txt", "wait 6\nclick Canvas/MainMenuPanel/BtnPlay\nwait 100000\n");
  const std::string cmd = "sh -c '" + std::string(HT_BIN) + " --headless --trace --data-dir " + d + "/data --scene 0" +
                          " --set headless.fps=600 --script " + d + "/script.txt --record " + d + "/rec.txt >" + d +
                          "/out.txt 2>" + d + "/err.txt & p=$!; sleep 1.5; kill -TERM $p; wait $p; echo $? >" + d +
                          "/status.txt'";
  // This zero is the shell's; the game's own status comes from wait and goes through status.txt.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(readFile(d + "/status.txt"), "0\n") << readFile(d + "/err.txt");
  const std::string out = readFile(d + "/out.txt");
  EXPECT_NE(out.find("trace: quit"), std::string::npos) << out;
  const std::string rec = readFile(d + "/rec.txt");
  // Searching from size - 2 skips the final newline: in "a\nquit\n" it finds the one at 1, and the
  // text from 2 is "quit\n".
  EXPECT_EQ(rec.substr(rec.rfind('\n', rec.size() - 2) + 1), "quit\n") << "the recording ends where the run did";
}

}  // namespace
}  // namespace ht::test
