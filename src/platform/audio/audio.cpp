/*
 * Plays sound effects on numbered mixer channels and one looping music track, at the request of
 * the AudioSource and MusicTrack components. Audio::play records each request before it looks for
 * a device, so runs without a mixer still keep the list and the pause and music state. The Mixer
 * keeps one record per channel, indexed by the channel's own number: play fills it, update places
 * the sound again from its source and clears the record once the sound or the source is gone.
 * Pause and suspend are separate flags, and either one holds a sound.
 */
#include "platform/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "platform/input/player_settings.h"
#include "platform/core/engine.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui.h"

namespace ht {

void readField(const Json& j, AudioClipRef& v, LoadContext& ctx) {
  if (j.is_null()) {
    // Null empties the name, so a value set earlier does not survive the load.
    v.name.clear();
    return;
  }
  if (!j.is_string()) ctx.fail("expected a sound clip name or null");
  v.name = j.get<std::string>();
}

// Gain falls as minDistance over distance and cuts to 0 beyond maxDistance; blend then mixes that
// with a flat sound. With minDistance 2, maxDistance 50, a source 8 away and blend 0.5, the raw
// gain is 0.25 and the result 1 + (0.25 - 1) * 0.5 = 0.625.
SpatialMix spatialMix(glm::vec3 listenerPos, glm::vec3 listenerRight, glm::vec3 sourcePos, float minDistance,
                      float maxDistance, float blend) {
  blend = std::clamp(blend, 0.0f, 1.0f);
  SpatialMix m;
  const glm::vec3 d = sourcePos - listenerPos;
  const float dist = glm::length(d);
  // The floor keeps near above zero, and the division below runs only for a dist beyond it, so it
  // never divides by zero.
  const float near = std::max(minDistance, 1e-4f);
  float gain = 1;
  if (dist > maxDistance)
    gain = 0;
  else if (dist > near)
    gain = near / dist;
  float pan = 0;  // -1 left .. 1 right
  const float rightLen = glm::length(listenerRight);
  // A source on top of the listener has no direction and stays centred. Otherwise pan is the
  // cosine of the angle to the listener's right: 0.6 at blend 0.5 gives 0.3, so left is 0.7 and
  // right stays 1.
  if (dist > 1e-4f && rightLen > 1e-6f) pan = std::clamp(glm::dot(d / dist, listenerRight / rightLen), -1.0f, 1.0f);
  pan *= blend;
  m.gain = 1 + (gain - 1) * blend;
  // The near side stays at full level; the far side fades.
  m.left = pan > 0 ? 1 - pan : 1;
  m.right = pan < 0 ? 1 + pan : 1;
  return m;
}

// The device side: decoded clips by name and what each channel is playing.
struct Audio::Mixer {
  std::string dir;
  Mix_Music* music = nullptr;
  int lastMusicVolume = -1;
  bool musicHeld = false;
  std::map<std::string, Mix_Chunk*> chunks;  // null: reported missing, not tried again
  struct Channel {
    Ref<AudioSource> source;
    float volume = 1;
    bool oneShot = false;
    bool ignorePause = false;
    bool sourceless = false;  // the settings' test tone: belongs to no object
  };
  // Grown on demand, so it may be shorter than the number of channels the device has.
  std::vector<Channel> channels;

  // Sounds are halted before their data is freed, and the device closes last. The calls undo what
  // openMixer set up.
  ~Mixer() {
    dropMusic();
    Mix_HaltChannel(-1);
    for (auto& [name, c] : chunks)
      if (c) Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void dropMusic() {
    Mix_HaltMusic();
    // Music stays null afterwards, so a call with no track loaded frees nothing.
    if (music) Mix_FreeMusic(music);
    music = nullptr;
  }

  // A level from 0 to 1 in the mixer's steps.
  static int mixVolume(float level) {
    return static_cast<int>(std::lround(std::clamp(level, 0.0f, 1.0f) * MIX_MAX_VOLUME));
  }

  // Decoded once; a missing or unreadable file is reported once and then stays silent.
  Mix_Chunk* chunk(const std::string& name) {
    auto it = chunks.find(name);
    // A stored null is returned too, which is what keeps a failed clip from being reported again.
    if (it != chunks.end()) return it->second;
    Mix_Chunk* c = nullptr;
    std::string tried;
    std::error_code ec;
    // The first file that exists decides: an unreadable .wav is not replaced by an .ogg of the
    // same name.
    for (const char* ext : {".wav", ".ogg"}) {
      const std::string path = dir + "/" + name + ext;
      if (!std::filesystem::is_regular_file(path, ec)) continue;
      tried = path;
      c = Mix_LoadWAV(path.c_str());
      break;
    }
    if (tried.empty())
      Log::get().error("sound clip ", name, ": no file ", dir, "/", name, ".wav or .ogg");
    else if (!c)
      Log::get().error("sound clip ", name, ": cannot read ", tried, ": ", Mix_GetError());
    chunks[name] = c;
    return c;
  }

  // Where the player hears from: the camera tagged "MainCamera", else the first camera.
  static const Transform* listener(Engine& e) {
    if (GameObject* o = e.findWithTag("MainCamera")) return &o->transform();
    auto cams = e.findObjectsOfType<Camera>();
    return cams.empty() ? nullptr : &cams.front()->gameObject().transform();
  }

  // `effects`: the player's effects volume, read once by the caller for all its channels.
  static void place(int ch, const AudioSource& src, float volume, const Transform* ear, float effects) {
    SpatialMix m;
    // With no camera to hear from, or for a source under a Canvas, distance and direction are
    // ignored and m keeps its defaults.
    const bool flat = !ear || src.gameObject().GetComponentInParent<Canvas>();
    if (!flat)
      m = spatialMix(ear->position(), ear->right(), src.gameObject().transform().position(), src.minDistance,
                     src.maxDistance, src.spatialBlend);
    const float level = std::clamp(volume, 0.0f, 1.0f) * m.gain * effects;
    Mix_Volume(ch, static_cast<int>(std::lround(level * MIX_MAX_VOLUME)));
    // Panning takes 0 to 255 for each side: left 0.7 becomes 179 while right 1 stays 255.
    Mix_SetPanning(ch, static_cast<Uint8>(std::lround(m.left * 255)), static_cast<Uint8>(std::lround(m.right * 255)));
  }
};

Audio& Audio::get() {
  static Audio a;
  return a;
}

// Defined here because deleting the Mixer needs its full type, which only this file has.
Audio::~Audio() = default;

void Audio::record(const GameObject& obj, const std::string& clip) {
  std::string path = obj.path();
  Log::get().trace("sound ", path, " ", clip);
  // The list holds requests, including those dropped later for a missing file or a busy device,
  // and it grows until reset.
  played.emplace_back(std::move(path), clip);
}

void Audio::play(AudioSource& src, const std::string& clip, bool oneShot) {
  record(src.gameObject(), clip);
  if (!mixer_) return;
  Mix_Chunk* c = mixer_->chunk(clip);
  if (!c) return;
  // Copies of one clip started in the same frame (three bombs of one attack)
  // would only sound as one, louder: mix it once.
  const long long frame = Engine::currentOrNull() ? Engine::currentOrNull()->time.frameCount : -1;
  if (frame != startedFrame_) {
    startedFrame_ = frame;
    startedClips_.clear();
  }
  // This comes before stop, so a repeat on the same source leaves the first start running. A
  // second source gets no channel of its own: the sound follows the first source and ends with it.
  if (std::find(startedClips_.begin(), startedClips_.end(), clip) != startedClips_.end()) return;
  startedClips_.push_back(clip);
  if (!oneShot) stop(src);  // one source, one clip: a new Play cuts the old one off
  // Suspending holds every sound; a pause spares the sources that ignore it.
  const bool held = suspended_ || (paused_ && !src.ignoreListenerPause);
  // Asking for a free channel first, instead of letting the mixer choose at the start, lets its
  // volume be set before anything plays.
  int ch = Mix_GroupAvailable(-1);
  if (ch < 0) return;  // every channel busy: this sound is dropped
  // The device may mix between the start and the pause: a sound started under
  // the pause starts silent, so none of it is heard.
  if (held) Mix_Volume(ch, 0);
  // Here -1 repeats for ever and 0 plays once; a one-shot never loops, even on a looping source.
  ch = Mix_PlayChannel(ch, c, !oneShot && src.loop ? -1 : 0);
  if (ch < 0) return;
  if (held) Mix_Pause(ch);
  if (static_cast<std::size_t>(ch) >= mixer_->channels.size()) mixer_->channels.resize(ch + 1);
  mixer_->channels[ch] = {Ref<AudioSource>(&src), src.volume, oneShot, src.ignoreListenerPause};
  // Sets the real level, replacing the silence of a held start. The channel is already paused by
  // now.
  Mixer::place(ch, src, src.volume, Engine::currentOrNull() ? Mixer::listener(*Engine::currentOrNull()) : nullptr,
               PlayerSettings::get().fraction("effectsVolume"));
}

void Audio::stop(AudioSource& src) {
  if (!mixer_) return;
  for (std::size_t ch = 0; ch < mixer_->channels.size(); ++ch) {
    auto& c = mixer_->channels[ch];
    // One-shots are left to finish; only the source's main clip is cut.
    if (!c.oneShot && c.source.get() == &src) {
      Mix_HaltChannel(static_cast<int>(ch));
      c = {};
    }
  }
}

void Audio::setPaused(bool on) {
  paused_ = on;
  Log::get().trace(on ? "audio pause on" : "audio pause off");
  applyMusicState();
  if (!mixer_) return;
  for (std::size_t ch = 0; ch < mixer_->channels.size(); ++ch) {
    // While suspended only the flag changes, since the channels are already held; setSuspended
    // reads it when the suspension ends.
    if (mixer_->channels[ch].ignorePause || suspended_) continue;
    if (on)
      Mix_Pause(static_cast<int>(ch));
    else
      Mix_Resume(static_cast<int>(ch));
  }
}

// Below the music while an advert speaks over it.
constexpr float kDuckedMusic = 0.2f;

void Audio::playMusic(const std::string& clip) {
  // Asking for the current track again lets it play on without a restart.
  if (clip == music_) return;
  music_ = clip;
  if (!mixer_) return;
  mixer_->dropMusic();
  std::error_code ec;
  for (const char* ext : {".ogg", ".wav"}) {
    const std::string path = mixer_->dir + "/" + clip + ext;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    mixer_->music = Mix_LoadMUS(path.c_str());
    if (!mixer_->music) Log::get().error("music ", clip, ": cannot read ", path, ": ", Mix_GetError());
    break;
  }
  if (!mixer_->music) {
    if (!std::filesystem::exists(mixer_->dir + "/" + clip + ".ogg", ec))
      Log::get().error("music ", clip, ": no file ", mixer_->dir, "/", clip, ".ogg or .wav");
    return;
  }
  // No real volume is -1, so applyMusicState is sure to set the level for the new track.
  mixer_->lastMusicVolume = -1;
  mixer_->musicHeld = false;
  applyMusicState();
  Mix_PlayMusic(mixer_->music, -1);
  // A track started while the game is paused waits for the resume.
  if (paused_ || suspended_) {
    // applyMusicState may have paused already, but that was before the track started, so the pause
    // is made again after it.
    Mix_PauseMusic();
    mixer_->musicHeld = true;
  }
}

void Audio::stopMusic(const std::string& clip) {
  // Only the current track can be stopped, so a MusicTrack destroyed after another clip took over
  // does not silence the new one.
  if (clip != music_) return;
  music_.clear();
  if (!mixer_) return;
  mixer_->dropMusic();
}

void Audio::setDucked(bool on) {
  ducked_ = on;
  applyMusicState();
}

void Audio::applyMusicState() {
  if (!mixer_ || !mixer_->music) return;
  const float level = PlayerSettings::get().fraction("musicVolume") * (ducked_ ? kDuckedMusic : 1.0f);
  const int v = Mixer::mixVolume(level);
  // update comes through here on each call, so the mixer is told only of changes. Half volume
  // while ducked is 0.5 * 0.2 = 0.1, or step 13 of 128.
  if (v != mixer_->lastMusicVolume) {
    Mix_VolumeMusic(v);
    mixer_->lastMusicVolume = v;
  }
  const bool hold = paused_ || suspended_;
  if (hold != mixer_->musicHeld) {
    if (hold)
      Mix_PauseMusic();
    else
      Mix_ResumeMusic();
    mixer_->musicHeld = hold;
  }
}

void Audio::playTestTone(bool music) {
  if (!mixer_) return;
  Mix_Chunk* c = mixer_->chunk("tone");
  if (!c) return;
  const int ch = Mix_PlayChannel(-1, c, 0);
  if (ch < 0) return;
  if (static_cast<std::size_t>(ch) >= mixer_->channels.size()) mixer_->channels.resize(ch + 1);
  mixer_->channels[ch] = {};
  mixer_->channels[ch].ignorePause = true;  // heard on a paused level's settings too
  mixer_->channels[ch].sourceless = true;
  const float level = PlayerSettings::get().fraction(music ? "musicVolume" : "effectsVolume");
  // The tone's level is fixed here: update skips sourceless channels, so a later change of the
  // setting is not heard until the next tone.
  Mix_Volume(ch, Mixer::mixVolume(level));
  Mix_SetPanning(ch, 255, 255);
}

void Audio::setSuspended(bool on) {
  suspended_ = on;
  applyMusicState();
  if (!mixer_) return;
  for (std::size_t ch = 0; ch < mixer_->channels.size(); ++ch) {
    const int c = static_cast<int>(ch);
    if (on)
      Mix_Pause(c);
    else if (!paused_ || mixer_->channels[ch].ignorePause)
      Mix_Resume(c);
  }
}

void Audio::reset() {
  played.clear();
  paused_ = false;
  suspended_ = false;
  ducked_ = false;
  // The argument is music_ itself, which stopMusic clears, so stopMusic must not read its
  // parameter after that.
  stopMusic(music_);
  if (!mixer_) return;
  // A clip already started rings out; only loops would go on for ever.
  for (std::size_t ch = 0; ch < mixer_->channels.size(); ++ch) {
    const int c = static_cast<int>(ch);
    if (AudioSource* src = mixer_->channels[ch].source.get(); src && src->loop && !mixer_->channels[ch].oneShot)
      Mix_HaltChannel(c);
    // The flags were cleared above, so a channel still held would have nothing left to resume it.
    Mix_Resume(c);
  }
  // With the records gone, update no longer halts the sounds still ringing when their source
  // objects are destroyed.
  mixer_->channels.clear();
}

bool Audio::openMixer(const std::string& soundsDir, std::string& err) {
  closeMixer();
  startedFrame_ = -1;
  startedClips_.clear();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    err = std::string("no sound device: ") + SDL_GetError();
    return false;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    err = std::string("no sound device: ") + Mix_GetError();
    // No Mixer exists yet to clean up, so the steps already taken are undone by hand.
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // This is the limit on effects at one time: with all 32 in use, play drops the next one.
  Mix_AllocateChannels(32);
  mixer_ = std::make_unique<Mixer>();
  mixer_->dir = soundsDir;
  return true;
}

void Audio::closeMixer() { mixer_.reset(); }

bool Audio::mixerOpen() const { return mixer_ != nullptr; }

void Audio::update(Engine& engine) {
  if (!mixer_) return;
  applyMusicState();
  const Transform* ear = Mixer::listener(engine);
  const float effects = PlayerSettings::get().fraction("effectsVolume");
  for (std::size_t i = 0; i < mixer_->channels.size(); ++i) {
    auto& c = mixer_->channels[i];
    const int ch = static_cast<int>(i);
    // A paused channel still counts as playing, so held sounds keep their records.
    if (!Mix_Playing(ch)) {
      c = {};
      continue;
    }
    if (c.sourceless) continue;
    AudioSource* src = c.source.get();
    if (!src) {
      // A sound dies with its source's object.
      Mix_HaltChannel(ch);
      c = {};
      continue;
    }
    // A one-shot keeps the volume it started with, while the main clip follows changes to its
    // source's volume.
    Mixer::place(ch, *src, c.oneShot ? c.volume : src->volume, ear, effects);
  }
}

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
  t.field("clip", &AudioSource::clip)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("loop", &AudioSource::loop)
      .field("volume", &AudioSource::volume)
      .field("spatialBlend", &AudioSource::spatialBlend)
      .field("minDistance", &AudioSource::minDistance)
      .field("maxDistance", &AudioSource::maxDistance)
      .field("ignoreListenerPause", &AudioSource::ignoreListenerPause);
}

void MusicTrack::describe(TypeBuilder<MusicTrack>& t) { t.field("clip", &MusicTrack::clip); }

void MusicTrack::Start() {
  if (!clip.empty()) Audio::get().playMusic(clip.name);
}

void MusicTrack::OnDestroy() {
  if (!clip.empty()) Audio::get().stopMusic(clip.name);
}

void AudioSource::OnEnable() {
  // Only the first enabling counts as waking; later ones resume silently.
  if (woke_) return;
  // Set even when playOnAwake is off, so turning that on later does not make the next enabling
  // play.
  woke_ = true;
  if (playOnAwake) Play();
}

void AudioSource::Play() {
  if (clip.empty()) return;
  // Tells that Play was asked for, not that anything is heard: the request may still be dropped.
  playing_ = true;
  Audio::get().play(*this, clip.name, false);
}

void AudioSource::PlayOneShot(const AudioClipRef& c) {
  if (c.empty()) return;
  // Leaves playing_ alone and does not cut off the source's main clip.
  Audio::get().play(*this, c.name, true);
}

void AudioSource::Stop() {
  playing_ = false;
  Audio::get().stop(*this);
}

}  // namespace ht
