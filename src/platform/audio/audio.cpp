#include "platform/audio/audio.h"

#include "platform/core/log.h"

namespace ht {

void readField(const Json& j, AudioClipRef& v, LoadContext& ctx) {
  if (j.is_null()) {
    v.name.clear();
    return;
  }
  if (!j.is_string()) ctx.fail("expected a sound clip name or null");
  v.name = j.get<std::string>();
}

Audio& Audio::get() {
  static Audio a;
  return a;
}

void Audio::record(const GameObject& obj, const std::string& clip) {
  std::string path = obj.path();
  Log::get().trace("sound ", path, " ", clip);
  played.emplace_back(std::move(path), clip);
}

void Audio::setPaused(bool on) {
  paused_ = on;
  Log::get().trace(on ? "audio pause on" : "audio pause off");
}

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
  t.field("clip", &AudioSource::clip)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("loop", &AudioSource::loop)
      .field("volume", &AudioSource::volume);
}

void AudioSource::OnEnable() {
  // Only the first enabling counts as waking; later ones resume silently.
  if (woke_) return;
  woke_ = true;
  if (playOnAwake) Play();
}

void AudioSource::Play() {
  if (clip.empty()) return;
  playing_ = true;
  Audio::get().record(gameObject(), clip.name);
}

void AudioSource::PlayOneShot(const AudioClipRef& c) {
  if (c.empty()) return;
  Audio::get().record(gameObject(), c.name);
}

void AudioSource::Stop() { playing_ = false; }

}  // namespace ht
