#pragma once
// The audio model. Every sound started is recorded and traced; when the mixer
// is open (windowed runs) it is also heard, placed by the listener on the main
// camera. Headless runs never open it and stay silent.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

class Engine;

struct AudioClipRef {
  std::string name;
  bool empty() const { return name.empty(); }
};
void readField(const Json& j, AudioClipRef& v, LoadContext& ctx);  // a name, or null for none

class AudioSource : public Component {
 public:
  static void describe(TypeBuilder<AudioSource>& t);

  void Play();  // the clip from the start
  void PlayOneShot(const AudioClipRef& clip);
  void Stop();
  // Playing from Play until Stop; one-shots leave it alone.
  bool isPlaying() const { return playing_; }

  void OnEnable() override;

  AudioClipRef clip;
  bool playOnAwake = false;
  bool loop = false;
  float volume = 1;
  // 0 plays flat (as sources under a Canvas always do), 1 falls off and pans
  // with the position relative to the listener.
  float spatialBlend = 1;
  float minDistance = 5;    // full volume up to here: a step or two from the camera
  float maxDistance = 150;  // silent beyond
  // Keeps playing through the global audio pause (a game-over jingle).
  bool ignoreListenerPause = false;

 private:
  bool playing_ = false;
  bool woke_ = false;
};

// The scene's music: plays `clip` as the one music loop from when it starts,
// and stops it when it goes (unless another track has taken over).
class MusicTrack : public Component {
 public:
  static void describe(TypeBuilder<MusicTrack>& t);
  AudioClipRef clip;
  void Start() override;
  void OnDestroy() override;
};

// How loud a sound is and where it sits between the speakers.
struct SpatialMix {
  float gain = 1;   // 0..1
  float left = 1;   // 0..1, per channel
  float right = 1;
};
// Gain falls off as minDistance / distance past minDistance and is zero past
// maxDistance; panning follows the side of the listener the source is on.
// `blend` mixes between flat (0) and fully placed (1).
SpatialMix spatialMix(glm::vec3 listenerPos, glm::vec3 listenerRight, glm::vec3 sourcePos, float minDistance,
                      float maxDistance, float blend = 1);

class Audio {
 public:
  static Audio& get();
  ~Audio();

  // Every sound started: (object path, clip name).
  std::vector<std::pair<std::string, std::string>> played;
  void record(const GameObject& obj, const std::string& clip);
  // Records and, when the mixer is open, mixes. A looped or replayed clip of
  // `Play` takes over the source's channel; one-shots get their own.
  void play(AudioSource& src, const std::string& clip, bool oneShot);
  void stop(AudioSource& src);

  void setPaused(bool on);
  bool paused() const { return paused_; }
  // One music loop at a time, streamed from NAME.ogg (or .wav) in the sounds
  // folder at the music volume; the same track asked for again plays on. It
  // pauses with the global audio pause and is turned down while a full-screen
  // advert covers the game. Music leaves no trace line, so runs that only add
  // music log the same. Headless runs only remember the name.
  void playMusic(const std::string& clip);
  void stopMusic(const std::string& clip);  // only if that track is the one playing
  // Once a loop of the runner, also while no frame of the game runs.
  void setDucked(bool on);
  // A short tone at the music or the effects volume, so a player hears the new level.
  void playTestTone(bool music);
  // Silence while the app is in the background, whatever the game's own pause;
  // the game's pause stands again on the way back. No trace line.
  void setSuspended(bool on);
  // Back to a fresh start between runs: nothing played, no pause, no trace
  // line. An open mixer stays open; loops stop, other clips ring out.
  void reset();

  // Opens the sound device. Clips are NAME.wav or NAME.ogg in soundsDir.
  // False with a reason when no device can be had; the game then runs silent.
  bool openMixer(const std::string& soundsDir, std::string& err);
  void closeMixer();
  bool mixerOpen() const;
  // Once a frame: follows the listener and the sources, and stops channels
  // whose source is gone.
  void update(Engine& engine);

 private:
  struct Mixer;
  bool paused_ = false;
  bool suspended_ = false;
  bool ducked_ = false;
  std::string music_;
  void applyMusicState();
  std::unique_ptr<Mixer> mixer_;
  long long startedFrame_ = -1;
  std::vector<std::string> startedClips_;  // clips started in that frame
};

namespace AudioListener {
inline void setPause(bool on) { Audio::get().setPaused(on); }
inline bool pause() { return Audio::get().paused(); }
}  // namespace AudioListener

}  // namespace ht
