#pragma once
// The script language of headless runs: one command a line, acting from the next frame on.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "app/run_limits.h"
#include "platform/input/input.h"

namespace ht {

class Engine;
class GameObject;
class InputState;
class TouchControls;
class App;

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

struct Script {
  std::vector<ScriptCommand> commands;
  // Returns the script, or sets error to "script:LINE: message". dt is the frame
  // time of the run it will play in, which bounds how long a wait can be.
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
  ScriptPlayer(Script s, Engine& e, InputState& in, TouchControls& touch, App& app);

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
  InputState& input_;
  TouchControls& touch_;
  App& app_;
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
  bool quit_ = false;
  bool finalFrame_ = false;
  std::optional<std::string> error_;
};

}  // namespace ht
