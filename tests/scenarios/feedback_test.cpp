// End-to-end, in a window on SDL's offscreen driver with sound on the disk
// driver: a hero at full health has no red frame on screen; a kick is heard
// and flashes the screen's edges red, and the flash fades.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "audio_disk.h"
#include "scenarios/run_game.h"
#include "scenarios/screenshot.h"

using namespace ht::test;

namespace {

// How much redder than the rest the outer band of a screenshot is: the mean of
// red minus the other two over the band, less the same over the middle.
double redEdge(const std::string& png) {
  const Image im = load(png);
  if (!im.px) return -1;
  const int w = im.w, h = im.h;
  double edge = 0, mid = 0;
  int ne = 0, nm = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = im.at(x, y);
      const double red = p[0] - (p[1] + p[2]) / 2.0;
      const bool band = x < w / 20 || x >= w - w / 20 || y < h / 12 || y >= h - h / 12;
      const bool middle = x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3;
      if (band) edge += red, ++ne;
      if (middle) mid += red, ++nm;
    }
  return edge / ne - mid / nm;
}

struct Played {
  int status;
  std::string log;
  Recording sound;
};

// A windowed level at a fixed frame time; shots are taken every 3 frames after `place`.
Played play(const std::string& d, const std::string& place, int shots) {
  writeFile(d + "/data/prefs.json", kLevelOnePrefs);
  std::ostringstream s;
  s << "frames 30\nscreenshot " << d << "/full.png\nframes 2\n" << place << "\n";
  for (int i = 0; i < shots; ++i) s << "frames 3\nscreenshot " << d << "/shot" << i << ".png\n";
  s << "frames 2\n";
  const std::string raw = d + "/out.raw";
  GameRun run = runGame(d, "--window 320x180 --dt 0.0166667 --trace --scene Challenge", s.str(), true, raw);
  return {run.status, run.out, measure(raw)};
}

TEST(HitFeedback, AKickIsHeardAndFlashesTheEdgesAndFullHealthShowsNoFrame) {
  const int shots = 30;
  const std::string hitDir = freshDir("feedback-kick"), calmDir = freshDir("feedback-calm");
  Played hit = play(hitDir, "move Levels/Level1/Target1 to Characters/Character1 0 0 1.1", shots);
  Played calm = play(calmDir, "move Levels/Level1/Target1 to Characters/Character1 0 0 30", shots);
  ASSERT_EQ(hit.status, 0) << readFile(hitDir + "/err.txt");
  ASSERT_EQ(calm.status, 0) << readFile(calmDir + "/err.txt");
  ASSERT_NE(hit.log.find("kick enemy"), std::string::npos) << "the enemy kicked";
  EXPECT_EQ(calm.log.find("kick enemy"), std::string::npos);

  EXPECT_LT(redEdge(hitDir + "/full.png"), 10) << "no red frame at full health";
  double most = -1e9, last = 0;
  int flashed = -1;
  for (int i = 0; i < shots; ++i) {
    const double r = redEdge(hitDir + "/shot" + std::to_string(i) + ".png");
    if (r > most) most = r, flashed = i;
    last = r;
    EXPECT_LT(redEdge(calmDir + "/shot" + std::to_string(i) + ".png"), 10) << "no frame without a hit, shot " << i;
  }
  EXPECT_GT(most, 40) << "the edges flash red on the kick";
  EXPECT_LT(last, most / 2) << "and the flash fades (brightest in shot " << flashed << ")";

  EXPECT_NE(hit.log.find("trace: sound CanvasGamePLay hit"), std::string::npos);
  EXPECT_EQ(calm.log.find("trace: sound CanvasGamePLay hit"), std::string::npos);
  EXPECT_GT(hit.sound.meanSquare, calm.sound.meanSquare + 1e-5) << "the hit is in the recording";
}

}  // namespace
