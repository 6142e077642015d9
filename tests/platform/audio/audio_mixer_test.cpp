// The mixer back end: placement maths, recording through the disk driver,
// the global pause and missing clips.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>

using namespace std::string_literals;

#include "audio_disk.h"
#include "platform/audio/audio.h"
#include "platform/render/renderer.h"
#include "platform/platform_scene.h"

namespace ht {
namespace {

// A source's place and blend, from 0 for flat to 1 for fully placed, with the overall gain and the
// share of each ear expected for it.
struct PlaceCase {
  const char* name;
  glm::vec3 source;
  float blend;
  float gain, left, right;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class SpatialMixTable : public testing::TestWithParam<PlaceCase> {};

// The listener stands at the origin looking along +Z, so +X is its right.
TEST_P(SpatialMixTable, FallsOffWithDistanceAndPansToTheSourcesSide) {
  const PlaceCase& c = GetParam();
  // With a minimum distance of 2 and a maximum of 100, gain is 1 up to 2 units, then 2 / distance,
  // and 0 past 100. At 8 units that is 0.25.
  SpatialMix m = spatialMix({0, 0, 0}, {1, 0, 0}, c.source, 2, 100, c.blend);
  EXPECT_NEAR(m.gain, c.gain, 1e-5f);
  EXPECT_NEAR(m.left, c.left, 1e-5f);
  EXPECT_NEAR(m.right, c.right, 1e-5f);
}

// The diagonal source points sqrt(0.5) to the right, which is taken off the left ear while the
// right stays at 1. HalfPlaced averages the flat and the placed result: gain (1 + 0.25) / 2 =
// 0.625, right ear (1 + 0) / 2 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Listener, SpatialMixTable,
    testing::Values(PlaceCase{"AtTheEar", {0, 0, 0}, 1, 1, 1, 1},
                    PlaceCase{"AheadInsideMinDistance", {0, 0, 1.5f}, 1, 1, 1, 1},
                    PlaceCase{"AheadTwiceMinDistance", {0, 0, 4}, 1, 0.5f, 1, 1},
                    PlaceCase{"BehindTenTimesMinDistance", {0, 0, -20}, 1, 0.1f, 1, 1},
                    PlaceCase{"HardRight", {8, 0, 0}, 1, 0.25f, 0, 1},
                    PlaceCase{"HardLeft", {-8, 0, 0}, 1, 0.25f, 1, 0},
                    PlaceCase{"FrontRightDiagonal", {3, 0, 3}, 1, 2 / std::sqrt(18.0f), 1 - std::sqrt(0.5f), 1},
                    PlaceCase{"BeyondMaxDistance", {0, 0, 101}, 1, 0, 1, 1},
                    PlaceCase{"FlatIgnoresPlace", {-8, 0, 0}, 0, 1, 1, 1},
                    PlaceCase{"HalfPlaced", {-8, 0, 0}, 0.5f, 0.625f, 1, 0.5f}),
    test::CaseName{});

TEST(SpatialMix, FollowsTheListenersTurn) {
  // Turned to face +X, its right is -Z: a source at +X is straight ahead.
  SpatialMix ahead = spatialMix({0, 0, 0}, {0, 0, -1}, {4, 0, 0}, 2, 100);
  EXPECT_NEAR(ahead.left, 1, 1e-5f);
  EXPECT_NEAR(ahead.right, 1, 1e-5f);
  // This source lies along the right-hand vector, so the left ear gets nothing. No blend is
  // passed, so the default has to be fully placed.
  SpatialMix right = spatialMix({0, 0, 0}, {0, 0, -1}, {0, 0, -4}, 2, 100);
  EXPECT_NEAR(right.left, 0, 1e-5f);
  EXPECT_NEAR(right.gain, 0.5f, 1e-5f);
}

// A scene with a camera listener and a beeping source, heard through the disk driver.
class MixerTest : public testing_platform::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    registerRenderTypes();
    // Audio is shared by the whole process, so whatever an earlier test left in it goes first.
    Audio::get().reset();
    file_ = (dir_ / "out.raw").string();
    // Has to be called before each opening of the mixer, as the device settles where it writes
    // when it opens.
    test::recordSoundTo(file_);
    std::filesystem::create_directories(dir_ / "sounds");
    // A one-second 440 Hz tone, as a minimal PCM WAV file.
    std::string wav = "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data"s;
    // The header literal needs its s suffix, because it holds zero bytes at which a plain
    // character pointer would end.
    std::string pcm;
    for (int i = 0; i < 44100; ++i) {
      auto s = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * 3.14159265 * 440 * i / 44100.0)));
      pcm.append(reinterpret_cast<const char*>(&s), 2);
    }
    auto put32 = [](std::string& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // The header so far is 40 bytes and ends in "data". These four zeros keep the place of the
    // data length, and the samples start at byte 44.
    wav += std::string(4, '\0') + pcm;
    // The length at byte 4 leaves out the first 8 bytes: 44100 samples are 88200 bytes, the file
    // is 88244, so 88236 goes here and 88200 at byte 40.
    put32(wav, 4, static_cast<std::uint32_t>(wav.size() - 8));
    put32(wav, 40, static_cast<std::uint32_t>(pcm.size()));
    write("sounds/beep.wav", wav);
  }
  void TearDown() override {
    Audio::get().closeMixer();
    Audio::get().reset();
    // Unset so that later tests in this process do not open the disk driver.
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    SceneTest::TearDown();
  }
  void open() {
    std::string err;
    ASSERT_TRUE(Audio::get().openMixer((dir_ / "sounds").string(), err)) << err;
  }
  // The clip goes into the JSON unescaped, so it has to be a plain name without quotes or
  // backslashes.
  void scene(const char* clip) {
    load(std::string(R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"name": "Horn", "position": [0, 0, 3], "components": [{"type": "AudioSource", "clip": ")") +
         clip + R"("}]}]})");
  }
  AudioSource& horn() { return *engine_->findPath("Horn")->GetComponent<AudioSource>(); }
  // Closing first ends the recording, so the file is complete when it is read. A test that goes on
  // to play more has to call recordSoundTo and open again.
  test::Recording stopAndMeasure() {
    Audio::get().closeMixer();
    return test::measure(file_);
  }
  std::string file_;
};

TEST_F(MixerTest, APlayedClipIsHeardAndAPausedMixerWritesSilence) {
  open();
  scene("beep");
  horn().Play();
  test::letItPlay(0.4);
  test::Recording heard = stopAndMeasure();
  EXPECT_GT(heard.samples, 4000u) << "the device wrote as it played";
  // A sine of 12000 out of 32768 has a mean square of about 0.067 at full level, so this bound
  // leaves wide room for a lower gain and for silence at either end.
  EXPECT_GT(heard.meanSquare, 1e-3) << "a 440 Hz tone at about a third of full scale";

  test::recordSoundTo(file_);
  open();
  AudioListener::setPause(true);
  horn().Play();  // started under the pause: waits for it to end
  horn().PlayOneShot(AudioClipRef{"beep"});
  test::letItPlay(0.4);
  test::Recording paused = stopAndMeasure();
  EXPECT_GT(paused.samples, 4000u) << "the device ran on";
  EXPECT_TRUE(paused.silent()) << paused.meanSquare;
  // One play before the pause and two under it; closing and reopening the mixer keeps the list.
  EXPECT_EQ(Audio::get().played.size(), 3u) << "a paused sound is still traced as played";
}

TEST_F(MixerTest, PausingMidSoundSilencesItAndASourceThatIgnoresThePausePlaysOn) {
  open();
  scene("beep");
  horn().ignoreListenerPause = true;
  horn().Play();
  // The pause comes after the start here, the other way round from the test above, and the
  // source's flag has to keep it sounding.
  AudioListener::setPause(true);
  test::letItPlay(0.3);
  EXPECT_GT(stopAndMeasure().meanSquare, 1e-3);
}

TEST_F(MixerTest, AMissingClipIsOneErrorNamingItAndOtherSoundsGoOn) {
  open();
  scene("nothere");
  horn().Play();
  horn().Play();
  // The good clip goes through the same source, so hearing it shows that a missing file does not
  // put the source out of use.
  horn().PlayOneShot(AudioClipRef{"beep"});
  test::letItPlay(0.2);
  EXPECT_GT(stopAndMeasure().meanSquare, 1e-4);
  std::size_t errors = 0;
  // rfind from position 0 matches at the start of a line alone, so lines that merely mention an
  // error are not counted.
  for (auto& l : Log::get().captured())
    if (l.rfind("error: ", 0) == 0) {
      ++errors;
      EXPECT_NE(l.find("nothere"), std::string::npos) << l;
      EXPECT_NE(l.find("sounds/nothere.wav or .ogg"), std::string::npos) << l;
    }
  EXPECT_EQ(errors, 1u) << "reported once, not on every play";
  EXPECT_TRUE(Log::get().contains("trace: sound Horn nothere")) << "the trace does not depend on the file";
}

TEST_F(MixerTest, AFarSourceIsQuieterAndASoundStopsWithItsObject) {
  open();
  scene("beep");
  horn().Play();
  test::letItPlay(0.3);
  const double near = stopAndMeasure().meanSquare;

  test::recordSoundTo(file_);
  open();
  engine_->findPath("Horn")->transform().setPosition({0, 0, 40});
  horn().Play();
  test::letItPlay(0.3);
  const double far = stopAndMeasure().meanSquare;
  // A bound of a 20th where a 64th is expected leaves about threefold room for how much of each
  // recording is tone.
  EXPECT_LT(far, near / 20) << "eight times the distance, an eighth of the level, a 64th of the power";
  EXPECT_GT(far, 0);

  test::recordSoundTo(file_);
  open();
  horn().Play();
  engine_->destroy(engine_->findPath("Horn"));
  // The order is removal, an engine frame, then the audio update, so the mixer looks at the scene
  // after the object has gone.
  engine_->frame(1.0 / 60);
  Audio::get().update(*engine_);
  test::letItPlay(0.15);  // what was mixed before the removal lands first
  // Measuring starts from this size. Well under a second of the tone has played by now, so without
  // the stop the rest would still be heard.
  const auto from = std::filesystem::file_size(file_);
  test::letItPlay(0.3);
  Audio::get().closeMixer();
  EXPECT_TRUE(test::measure(file_, from).silent()) << "the one-second tone ended with its object";
}

}  // namespace
}  // namespace ht
