/*
 * Turns input events into lines of script text. The listener methods only queue their line;
 * beginFrame writes the queue out ahead of a "frames" line and then counts frames on that line
 * until new input arrives. The first write failure is remembered, later writes are skipped, and
 * finish reports it. The calls go open, then events and beginFrame for each frame, then finish,
 * which settles the last count and closes the file.
 */
#include "app/recorder.h"

#include <SDL.h>

#include <cerrno>
#include <cstring>

#include "app/script.h"
#include "platform/core/log.h"

namespace ht {

namespace {

// Wide enough for any frame count a run may have, so the count is rewritten in place.
constexpr int kCountWidth = 8;

std::string xy(float x, float y) { return numText(x) + " " + numText(y); }

}  // namespace

// Closes the file only when finish has not, as when set-up fails after open; finish leaves file_
// null.
Recorder::~Recorder() {
  if (file_) std::fclose(file_);
}

bool Recorder::open(const std::string& path, const ScriptHeader& h, std::string& err) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    err = "cannot write the recording " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  put("# herotrials recording: play it with --script " + path);
  if (h.seed) put("seed " + std::to_string(*h.seed));
  if (h.scene) put("scene " + std::to_string(*h.scene));
  if (h.window) put("window " + std::to_string(h.window->first) + " " + std::to_string(h.window->second));
  if (h.dt) put("dt " + numText(*h.dt));
  if (h.offline) put("offline");
  if (h.bot) put("bot");
  for (const auto& [k, v] : h.settings) put("set " + k + " " + v);
  if (h.prefs) put("prefs " + *h.prefs);
  std::fflush(file_);
  if (failed_) {
    err = failure_;
    return false;
  }
  return true;
}

void Recorder::put(const std::string& line) {
  // Nothing is written after a failure, so failure_ keeps the first cause.
  if (!file_ || failed_) return;
  if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF) {
    failed_ = true;
    failure_ = "cannot write the recording " + path_ + ": " + std::strerror(errno);
  }
}

void Recorder::writeCount(long long n) {
  if (!file_ || failed_ || countAt_ < 0) return;
  char digits[kCountWidth + 1];
  // Left-aligned and padded to the full width: 42 becomes "42" and six spaces, covering exactly
  // the blanks or the older count and leaving the newline after them alone.
  std::snprintf(digits, sizeof digits, "%-*lld", kCountWidth, n);
  // The position is put back at the end afterwards, or the next line would overwrite the script
  // from the count onward.
  const long end = std::ftell(file_);
  if (std::fseek(file_, countAt_, SEEK_SET) != 0 || std::fwrite(digits, 1, kCountWidth, file_) != kCountWidth ||
      std::fseek(file_, end, SEEK_SET) != 0) {
    failed_ = true;
    failure_ = "cannot write the recording " + path_ + ": " + std::strerror(errno);
  }
}

// Queued rather than written, because the current "frames" line must first cover every frame that
// ran before this input.
void Recorder::command(const std::string& text) { pending_.push_back(text); }

void Recorder::beginFrame() {
  if (!file_) return;
  // A new "frames" line starts only for new input or on the first frame. A key press followed by
  // three quiet frames gives its "hold" line and then one "frames" line counting up to 3.
  if (!pending_.empty() || countAt_ < 0) {
    for (const std::string& l : pending_) put(l);
    pending_.clear();
    put("frames " + std::string(kCountWidth, ' '));  // the count is rewritten every frame
    countAt_ = std::ftell(file_) - kCountWidth - 1;
    count_ = 0;
  }
  // Counted and flushed before the frame runs, so a frame that crashes is already in the file.
  writeCount(++count_);
  if (std::fflush(file_) != 0 && !failed_) {
    failed_ = true;
    failure_ = "cannot write the recording " + path_ + ": " + std::strerror(errno);
  }
}

std::string Recorder::finish(bool quit) {
  if (!file_) return failure_;
  if (quit || !pending_.empty()) {
    for (const std::string& l : pending_) put(l);
    pending_.clear();
    if (quit) put("quit");
  } else {
    // A replay runs one frame after its last command: that frame is this run's last.
    writeCount(count_ - 1);
  }
  // Closing writes out what is still buffered, so a full disk may show only here.
  if (std::fclose(file_) != 0 && !failed_) {
    failed_ = true;
    failure_ = "cannot write the recording " + path_ + ": " + std::strerror(errno);
  }
  file_ = nullptr;
  return failed_ ? failure_ : "";
}

void Recorder::key(Key k, bool held) { command(std::string(held ? "hold " : "release ") + keyName(k)); }

void Recorder::mouseButton(int b, bool held) {
  command("mouse " + std::to_string(b) + (held ? " hold" : " release"));
}

void Recorder::axis(std::string_view name, float v) { command("axis " + std::string(name) + " " + numText(v)); }

void Recorder::button(std::string_view name, bool held) {
  command("button " + std::string(name) + (held ? " hold" : " release"));
}

void Recorder::buttonPress(std::string_view name) { command("button " + std::string(name)); }

void Recorder::touch(Touch what, long long id, glm::vec2 p) {
  const char* w = what == Touch::Down ? "down " : what == Touch::Move ? "move " : "up ";
  command("touch " + std::string(w) + std::to_string(id) + " " + xy(p.x, p.y));
}

void Recorder::pointer(Pointer what, float x, float y) {
  // Leaving has no position, so none is written.
  if (what == Pointer::Leave) {
    command("pointer leave");
    return;
  }
  const char* w = what == Pointer::Down ? "down " : what == Pointer::Move ? "move " : "up ";
  command("pointer " + std::string(w) + xy(x, y));
}

void Recorder::focus(bool gained) { command(gained ? "focus gained" : "focus lost"); }

void Recorder::background(bool away) { command(away ? "background" : "foreground"); }

void Recorder::network(bool on) { command(on ? "network on" : "network off"); }

void Recorder::padButton(int b, bool held) {
  const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b));
  // SDL gives null for a button number it has no name for; such input is left out, since a script
  // names pad buttons by text.
  if (name) command(std::string("pad ") + name + (held ? " hold" : " release"));
}

void Recorder::padAxis(int a, float v) {
  const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(a));
  if (name) command(std::string("pad ") + name + " " + numText(v));
}

}  // namespace ht
