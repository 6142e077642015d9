// Pictures of the game drawn by the real binary in a window on SDL's offscreen
// driver, at a fixed frame time, compared with the stored ones in tests/pictures.
// After an intended change to what is drawn, scripts/update-pictures rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "scenarios/run_game.h"
#include "scenarios/screenshot.h"

namespace ht::test {
namespace {

// llvmpipe's rasterising may differ a little between Mesa versions: a channel
// may be off by a few steps, and a few edge pixels may differ outright.
constexpr int kChannelTolerance = 8;
constexpr double kPixelsAllowedOff = 0.01;
constexpr const char* kPictureWindow = "--window 480x270 --dt 0.0166667";

bool updating() {
  const char* u = std::getenv("HT_UPDATE_PICTURES");
  return u && std::string(u) == "1";
}

struct Picture {
  const char* name;
  const char* prefs;  // prefs.json before the run
  const char* args;
  const char* script; // "screenshot SHOT" is added at the end
};
void PrintTo(const Picture& p, std::ostream* os) { *os << p.name; }

class Pictures : public testing::TestWithParam<Picture> {};

TEST_P(Pictures, MatchTheStoredPicture) {
  const Picture& p = GetParam();
  const std::string d = freshDir(std::string("picture-") + p.name);
  writeFile(d + "/data/prefs.json", p.prefs);
  const std::string shot = d + "/" + p.name + ".png";
  GameRun run = runGame(d, std::string(kPictureWindow) + " " + p.args,
                        std::string(p.script) + "screenshot " + shot + "\n", true);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});
  Image got = load(shot);
  ASSERT_TRUE(got.px) << "no screenshot at " << shot;

  const std::string stored = std::string(HT_PICTURES_DIR) + "/" + p.name + ".png";
  if (updating()) {
    std::filesystem::create_directories(HT_PICTURES_DIR);
    std::filesystem::copy_file(shot, stored, std::filesystem::copy_options::overwrite_existing);
    std::printf("rewrote %s\n", stored.c_str());
    return;
  }
  Image want = load(stored);
  ASSERT_TRUE(want.px) << "no stored picture " << stored << "; scripts/update-pictures makes it";
  ASSERT_EQ(got.w, want.w);
  ASSERT_EQ(got.h, want.h);
  const std::size_t n = static_cast<std::size_t>(got.w) * got.h;
  std::size_t off = 0;
  int worst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int d4 = 0;
    for (int c = 0; c < 4; ++c) d4 = std::max(d4, std::abs(got.px.get()[i * 4 + c] - want.px.get()[i * 4 + c]));
    worst = std::max(worst, d4);
    off += d4 > kChannelTolerance;
  }
  EXPECT_LE(static_cast<double>(off) / static_cast<double>(n), kPixelsAllowedOff)
      << off << " of " << n << " pixels differ by more than " << kChannelTolerance << " (worst " << worst
      << "); the new picture is " << shot << "; if the change is intended, scripts/update-pictures";
}

// The saved progress of a player in the middle of level 3.
const char* const kLevel3 = R"({"level": 3, "levelUnlock": 3, "itemselected": 1, "rateUs": 1})";

INSTANTIATE_TEST_SUITE_P(
    Scenes, Pictures,
    testing::Values(Picture{"Loading", "{}", "--scene 0", "frames 30\n"},
                    Picture{"MainMenu", R"({"rateUs": 1})", "--scene MainMenu", "frames 60\n"},
                    Picture{"CharacterSelection", R"({"rateUs": 1, "coins": 50})", "--scene MainMenu",
                            "frames 10\nclick Canvas/MainMenuPanel/BtnPlay\nframes 2\nclick Canvas/CharacterPanel/BtnNext\nframes 20\n"},
                    Picture{"LevelSelection", R"({"rateUs": 1, "levelUnlock": 3})", "--scene MainMenu",
                            "frames 10\nclick Canvas/MainMenuPanel/BtnPlay\nframes 2\nclick Canvas/CharacterPanel/BtnPlay\n"
                            "frames 2\nclick Canvas/GameTypePanel/BtnChallengeMode\nframes 10\n"},
                    Picture{"LevelPaused", kLevel3,
                            "--scene Challenge", "frames 10\nclick CanvasGamePLay/GamePlayPanel/BtnPause\nframes 2\n"},
                    Picture{"LevelComplete", kLevel3,
                            "--scene Challenge", "frames 10\ncall CanvasGamePLay GameManager.levelComplete\nframes 150\n"},
                    Picture{"ChallengeLevel3", kLevel3,
                            "--scene Challenge", "frames 30\n"},
                    Picture{"Blast", kLevel3,
                            "--scene Challenge", "frames 2\nspawn ColorBomb at #Enemy1\nframes 6\n"},
                    // The hero in a level: standing, mid-stride, and the limp body left where the
                    // enemies' kicks took the last of its health.
                    Picture{"HeroStanding", kLevelOnePrefs,
                            "--scene Challenge", "frames 30\n"},
                    Picture{"HeroWalking", kLevelOnePrefs,
                            "--scene Challenge", "frames 30\naxis Vertical 1\nwait 0.65\n"},
                    Picture{"HeroRagdoll", kLevel3,
                            "--scene Challenge", "frames 1450\n"},
                    // High in the air after a climb, diving with the view turned down and
                    // swinging round: the body leans into the dive.
                    Picture{"HeroFlying", kLevelOnePrefs, "--scene Challenge",
                            "frames 30\npress Z\nwait 1\naxis Mouse Y 1\nwait 0.5\naxis Mouse Y 0\naxis Vertical 1\n"
                            "wait 1.2\naxis Mouse Y -1\nwait 0.5\naxis Mouse Y 0\naxis Vertical 0\naxis Mouse X 1\n"
                            "wait 0.3\n"},
                    // A rewarded video over everything, its countdown running.
                    Picture{"RewardedVideo", R"({"rateUs": 1})", "--scene MainMenu",
                            "wait 1.5\ncall AdsManager AdsManager.ShowRewardedVideo\nframes 3\n"}),
    [](const testing::TestParamInfo<Picture>& i) { return std::string(i.param.name); });

// The full-size window as a player gets it, and a windowed run at a fixed frame
// time plays exactly the frames a headless run plays.
TEST(WindowedRun, WritesFullSizeScreenshotsAndRepeatsTheHeadlessRun) {
  const std::string d = freshDir("windowed-run");
  const char* prefs = kLevel3;
  const std::string moves = "frames 10\nhold W\nwait 0.5\nrelease W\nspawn ColorBomb at #Enemy1\nwait 1\nwhere @HeroCtrl\n";
  writeFile(d + "/data/prefs.json", prefs);
  GameRun windowed = runGame(d, "--trace --window 1280x720 --dt 0.0166667 --scene Challenge",
                             "screenshot " + d + "/first.png\n" + moves + "screenshot " + d + "/last.png\n", true);
  ASSERT_EQ(windowed.status, 0) << windowed.err;
  for (const char* f : {"first.png", "last.png"}) {
    int w = 0, h = 0, n = 0;
    ASSERT_TRUE(stbi_info((d + "/" + f).c_str(), &w, &h, &n)) << f;
    EXPECT_EQ(w, 1280) << f;
    EXPECT_EQ(h, 720) << f;
  }

  const std::string h = freshDir("windowed-run-headless");
  writeFile(h + "/data/prefs.json", prefs);
  GameRun headless = runGame(h, "--trace --dt 0.0166667 --scene Challenge", "frames 0\n" + moves);
  ASSERT_EQ(headless.status, 0) << headless.err;
  EXPECT_EQ(windowed.out, headless.out);
  EXPECT_GE(windowed.index("where: ", true), 0);
}

TEST(WindowedRun, ScreenshotProblemsNameTheScriptLine) {
  const std::string d = freshDir("screenshot-errors");
  GameRun headless = runGame(d, "--scene 1", "frames 2\nscreenshot " + d + "/x.png\n");
  EXPECT_EQ(headless.status, 2);
  EXPECT_NE(headless.err.find("script:2: screenshot needs a window"), std::string::npos) << headless.err;
  EXPECT_FALSE(std::filesystem::exists(d + "/x.png"));

  GameRun unwritable = runGame(d, "--window 64x48 --dt 0.02 --scene 1",
                               "frames 2\n\nscreenshot " + d + "/no-such-folder/x.png\nframes 5\n", true);
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("script:3: screenshot: cannot write"), std::string::npos) << unwritable.err;
}

}  // namespace
}  // namespace ht::test
