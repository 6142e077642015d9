/*
 * Checks the bookkeeping of sounds with no mixer opened: sources loaded from small JSON scenes are
 * played and stopped, and the result is read from Audio's played list, the pause flag and the
 * captured log. Audio and Log are shared by the whole process, so the fixture resets the list and
 * the pause around each test and clears the log before it.
 */
#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/platform_scene.h"

namespace ht {
namespace {

using Played = std::vector<std::pair<std::string, std::string>>;

class AudioTest : public testing_platform::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Audio::get().played.clear();
    Audio::get().setPaused(false);
    // Comes last, so nothing logged during setup is left for the pause test, which compares the
    // whole log.
    Log::get().clearCaptured();
  }
  void TearDown() override {
    Audio::get().played.clear();
    Audio::get().setPaused(false);
    SceneTest::TearDown();
  }
  AudioSource& source(const char* path) { return *engine_->findPath(path)->GetComponent<AudioSource>(); }
};

TEST_F(AudioTest, PauseTracesEveryCall) {
  // The values repeat in both directions: a call that changes nothing is still traced, so five
  // calls give five lines.
  const bool steps[] = {true, true, false, false, true};
  for (bool on : steps) {
    AudioListener::setPause(on);
    EXPECT_EQ(AudioListener::pause(), on);
    EXPECT_EQ(Audio::get().paused(), on);
  }
  EXPECT_EQ(Log::get().captured(),
            (std::vector<std::string>{"trace: audio pause on", "trace: audio pause on", "trace: audio pause off",
                                      "trace: audio pause off", "trace: audio pause on"}));
}

TEST_F(AudioTest, PlayOnAwakeAtFirstEnableOnly) {
  load(R"({"objects": [
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "theme", "playOnAwake": true, "loop": true}]},
    {"name": "Quiet", "components": [{"type": "AudioSource", "clip": "click"}]},
    {"name": "Empty", "components": [{"type": "AudioSource", "clip": null, "playOnAwake": true}]},
    {"name": "Later", "active": false, "children": [
      {"name": "Horn", "components": [{"type": "AudioSource", "clip": "horn", "playOnAwake": true}]}
    ]}
  ]})");
  // Music alone qualifies at load: Quiet does not ask to play, Empty has no clip, and Horn sits
  // under an inactive parent.
  EXPECT_EQ(Audio::get().played, (Played{{"Music", "theme"}}));
  EXPECT_EQ(logged("trace: sound Music theme"), 1u);
  EXPECT_TRUE(source("Music").isPlaying());
  EXPECT_FALSE(source("Quiet").isPlaying());
  EXPECT_FALSE(source("Empty").isPlaying()) << "an empty clip plays nothing";

  engine_->findPath("Later")->SetActive(true);
  // Off and on again is a second enable for Music, so it must not add another entry, while Horn
  // has just had its first.
  engine_->findPath("Music")->SetActive(false);
  engine_->findPath("Music")->SetActive(true);
  EXPECT_EQ(Audio::get().played, (Played{{"Music", "theme"}, {"Later/Horn", "horn"}}));
  EXPECT_EQ(logged("trace: sound Later/Horn horn"), 1u);
}

TEST_F(AudioTest, PlayStopAndOneShots) {
  load(R"({"objects": [{"name": "Hero", "components": [{"type": "AudioSource", "clip": "step"}]}]})");
  AudioSource& s = source("Hero");
  s.PlayOneShot(AudioClipRef{"hit"});
  EXPECT_FALSE(s.isPlaying()) << "one-shots leave the playing state alone";
  s.Play();
  EXPECT_TRUE(s.isPlaying()) << "the silent back end plays until stopped";
  s.PlayOneShot(AudioClipRef{""});
  s.Play();
  s.Stop();
  EXPECT_FALSE(s.isPlaying());
  s.clip = AudioClipRef{};
  s.Play();
  EXPECT_FALSE(s.isPlaying());
  // Five play calls leave three entries: the empty one-shot and the Play without a clip are not
  // recorded, and a Play while already playing is.
  EXPECT_EQ(Audio::get().played, (Played{{"Hero", "hit"}, {"Hero", "step"}, {"Hero", "step"}}));
}

TEST_F(AudioTest, ClipMustBeANameOrNull) {
  try {
    load(R"({"objects": [{"name": "Hero", "components": [{"type": "AudioSource", "clip": 3}]}]})");
    ADD_FAILURE() << "loaded without an error";
  } catch (const ContentError& e) {
    EXPECT_NE(e.message.find("expected a sound clip name"), std::string::npos) << e.message;
  }
}

}  // namespace
}  // namespace ht
