// The game heard through the disk driver: a level in which the hero jumps and
// a bomb goes off makes real sound; a muted windowed run opens no device.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/runner.h"
#include "audio_disk.h"
#include "platform/audio/audio.h"
#include "scenarios/run_game.h"

namespace ht {
namespace {

TEST(Sound, ALevelWithAJumpAndABombIsHeard) {
  const std::string d = test::freshDir("sound-level");
  test::writeFile(d + "/data/prefs.json", R"({"level": 3, "levelUnlock": 3, "itemselected": 1, "rateUs": 1})");
  test::writeFile(d + "/script.txt", "frames 5\nbutton Jump\nframes 60\npress P\nwait 3\n");
  const std::string raw = d + "/out.raw";
  test::recordSoundTo(raw);
  // The run itself stays headless (a fixed frame time); the test holds the device.
  std::string err;
  ASSERT_TRUE(Audio::get().openMixer(std::string(HT_CONTENT_DIR) + "/sounds", err)) << err;
  RunOptions o;
  o.headless = true;
  o.trace = true;
  o.scene = "Challenge";
  o.dataDir = d + "/data";
  o.logFile = d + "/log.txt";
  o.scriptFile = d + "/script.txt";
  EXPECT_EQ(run(o), kExitDone);
  test::letItPlay(0.8);  // the clips ring out after the fast run
  Audio::get().closeMixer();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  const std::string log = test::readFile(d + "/log.txt");
  EXPECT_NE(log.find("trace: sound Characters/Character1 jump"), std::string::npos);
  EXPECT_NE(log.find("trace: sound ColorBomb bomb"), std::string::npos);
  EXPECT_EQ(log.find("error: "), std::string::npos) << log.substr(log.find("error: ") == std::string::npos ? 0 : log.find("error: "), 200);
  test::Recording r = test::measure(raw);
  EXPECT_GT(r.samples, 20000u);
  EXPECT_GT(r.meanSquare, 1e-4) << "jump and bomb clips mixed into the recording";
}

// The game as a player runs it: a window at real time, the level heard through
// the disk driver while the hero jumps and a bomb goes off.
TEST(Sound, AWindowedLevelWithAJumpAndABombWritesSound) {
  const std::string d = test::freshDir("sound-windowed-level");
  test::writeFile(d + "/data/prefs.json", R"({"level": 3, "levelUnlock": 3, "itemselected": 1, "rateUs": 1})");
  const std::string raw = d + "/out.raw";
  const test::GameRun run = test::runGame(d, "--window 320x180 --trace --scene Challenge",
                                          "frames 5\nbutton Jump\nframes 30\nspawn ColorBomb at #Enemy1\nwait 1.5\n", true, raw);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& log = run.out;
  EXPECT_NE(log.find("trace: sound Characters/Character1 jump"), std::string::npos);
  EXPECT_NE(log.find("trace: sound ColorBomb bomb"), std::string::npos);
  EXPECT_EQ(log.find("error: "), std::string::npos);
  test::Recording r = test::measure(raw);
  EXPECT_GT(r.samples, 20000u);
  EXPECT_GT(r.meanSquare, 1e-4) << "the jump and the bomb are in the recording";
}

TEST(Sound, AMutedWindowedRunOpensNoDevice) {
  const std::string d = test::freshDir("sound-mute");
  auto windowed = [&](const std::string& extra) {
    std::filesystem::remove(d + "/out.raw");
    return test::runGame(d, "--frames 3 " + extra, "", true, d + "/out.raw");
  };
  windowed("--mute");
  EXPECT_FALSE(std::filesystem::exists(d + "/out.raw")) << "--mute opens no sound device";
  windowed("");
  EXPECT_TRUE(std::filesystem::exists(d + "/out.raw")) << "an unmuted windowed run opens the device";
}

}  // namespace
}  // namespace ht
