#pragma once
// The script language of headless runs: one command a line, acting from the next frame on.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "app/run_limits.h"
#include "platform/app/gamepad.h"
#include "platform/input/input.h"

namespace ht {

class Engine;
class GameObject;
class InputFeed;
class Recorder;

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::vector<std::string> args;
  // Parsed values, filled as the verb needs them.
  double number = 0;
  long long count = 0;
  Key key = Key::None;
  int button = 0;
  glm::vec3 point{0};
  bool hasOffset = false;
  bool hasInt = false;
  int intArg = 0;
};

// What a recorded run was started with, at the top of its script, so the
// replay starts the same way. Each line is optional.
struct ScriptHeader {
  std::optional<std::uint64_t> seed;
  std::optional<int> scene;  // build index
  std::optional<std::pair<int, int>> window;  // the screen taps and touches were made on
  std::optional<double> dt;
  bool offline = false;
  // Played by the bot: the replay runs it again to watch (its log lines and
  // its end of the run), while its input comes from the recording.
  bool bot = false;
  std::vector<std::pair<std::string, std::string>> settings;
  std::optional<std::string> prefs;  // the preference record the run started from, as JSON
};

struct Script {
  ScriptHeader header;
  std::vector<ScriptCommand> commands;
  // Returns the script, or sets error to "script:LINE: message". dt is the frame
  // time of the run it will play in, which bounds how long a wait can be (a
  // header's dt takes its place).
  static std::optional<Script> parse(const std::string& text, std::string& error, double dt = kDefaultDt);
  // The first command a run without a window cannot play (screenshot), as a
  // "script:LINE: message" error; empty when there is none.
  std::string headlessError() const;
};

// Every verb of the script language, in the order of the verb table.
std::vector<std::string> scriptVerbs();

// A picture the script asked for: written from the next frame drawn.
struct ScreenshotRequest {
  int line = 0;
  std::string file;
};

class ScriptPlayer {
 public:
  ScriptPlayer(Script s, Engine& e, InputFeed& feed);
  // Commands that act on the scene rather than feed input are handed over as
  // written; the input arrives through the feed's listener.
  void setRecorder(Recorder* r) { recorder_ = r; }
  // What `resize W H` does: the run's window, or a headless run's screen, takes that size.
  std::function<void(int w, int h)> onResize;

  // Runs commands up to the next wait; called before every frame with that frame's length.
  // Returns false once the script has ended (or stopped on an error).
  bool beforeFrame(double dt);
  bool quitRequested() const { return quit_; }
  // Screenshots asked for since the last call.
  std::vector<ScreenshotRequest> takeScreenshots() { return std::exchange(screenshots_, {}); }
  const std::optional<std::string>& error() const { return error_; }

  // Objects a selector names, in scene order: a path, a bare name, #Tag or @Component.
  static std::vector<GameObject*> select(Engine& e, const std::string& selector);

  // The verb table (script.cpp): each verb's parser, check and action.
  struct Verbs;

 private:
  bool exec(const ScriptCommand& c);
  bool fail(const ScriptCommand& c, const std::string& message);
  GameObject* one(const ScriptCommand& c, const std::string& selector);

  Script script_;
  std::size_t next_ = 0;
  Engine& engine_;
  InputFeed& feed_;
  Recorder* recorder_ = nullptr;
  double waitLeft_ = 0;
  long long framesLeft_ = 0;
  struct Release {
    bool mouse;
    Key key;
    int button;
  };
  std::vector<Release> releases_;
  std::vector<Release> justReleased_;
  std::vector<ScriptCommand> deferred_;
  std::vector<ScreenshotRequest> screenshots_;
  std::vector<glm::vec2> tapUps_;
  // The script's own gamepad: its buttons and sticks go through the same mapping a real pad's do.
  Gamepads pad_;
  std::vector<int> padUps_;
  void padEvent(const ScriptCommand& c, bool down);
  bool quit_ = false;
  bool finalFrame_ = false;
  std::optional<std::string> error_;
};

}  // namespace ht
