#pragma once
// The audio model with a silent back end: what would play is recorded and
// traced, nothing is heard.
#include <string>
#include <utility>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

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

 private:
  bool playing_ = false;
  bool woke_ = false;
};

class Audio {
 public:
  static Audio& get();

  // Every sound started: (object path, clip name).
  std::vector<std::pair<std::string, std::string>> played;
  void record(const GameObject& obj, const std::string& clip);

  void setPaused(bool on);
  bool paused() const { return paused_; }
  // Back to a fresh start between runs: nothing played, no pause, no trace line.
  void reset() {
    played.clear();
    paused_ = false;
  }

 private:
  bool paused_ = false;
};

namespace AudioListener {
inline void setPause(bool on) { Audio::get().setPaused(on); }
inline bool pause() { return Audio::get().paused(); }
}  // namespace AudioListener

}  // namespace ht
