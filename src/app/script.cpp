#include "app/script.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include <SDL.h>

#include "app/run_limits.h"
#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/input/player_settings.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/touch/touch.h"
#include "platform/ui/layout.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"

namespace ht {

namespace {

bool toDouble(const std::string& s, double& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}
bool toLong(const std::string& s, long long& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Selectors and paths may hold spaces in object names only through paths;
// commands that take a component call keep their words as written.
struct Parser {
  ScriptCommand& c;
  std::string& err;
  double dt;
  bool bad(const std::string& m) {
    err = m;
    return false;
  }
  bool argc(std::size_t lo, std::size_t hi, const char* usage) {
    if (c.args.size() < lo || c.args.size() > hi) return bad(std::string("usage: ") + usage);
    return true;
  }
  bool num(std::size_t i, double& out, const char* what) {
    if (!toDouble(c.args[i], out)) return bad(std::string(what) + " must be a number, not \"" + c.args[i] + "\"");
    return true;
  }
  // Positions and axes are floats; a double beyond their range has no float value.
  bool single(std::size_t i, double& out, const char* what) {
    if (!num(i, out, what)) return false;
    if (std::fabs(out) > std::numeric_limits<float>::max()) return bad(std::string(what) + " is too large, \"" + c.args[i] + "\"");
    return true;
  }
  bool vec(std::size_t i, glm::vec3& out) {
    double x, y, z;
    if (!single(i, x, "X") || !single(i + 1, y, "Y") || !single(i + 2, z, "Z")) return false;
    out = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    return true;
  }
  bool key(std::size_t i) {
    if (!keyFromName(c.args[i], c.key)) return bad("unknown key \"" + c.args[i] + "\"");
    return true;
  }

  bool run() {
    const std::string& v = c.verb;
    if (v == "wait") {
      if (!argc(1, 1, "wait SECONDS") || !num(0, c.number, "SECONDS")) return false;
      if (c.number < 0) return bad("SECONDS cannot be negative");
      // A wait too long for the frame time would never count down.
      if (framesFor(c.number, dt) < 0)
        return bad("wait " + c.args[0] + " at a frame time of " + numText(dt) + " s is more than " +
                   std::to_string(kMaxRunFrames) + " frames");
      return true;
    }
    if (v == "frames") {
      if (!argc(1, 1, "frames N")) return false;
      if (!toLong(c.args[0], c.count) || c.count < 0 || c.count > kMaxRunFrames)
        return bad("N must be a whole number of frames from 0 to " + std::to_string(kMaxRunFrames) + ", not \"" +
                   c.args[0] + "\"");
      return true;
    }
    if (v == "press" || v == "hold" || v == "release") return argc(1, 1, "press|hold|release KEY") && key(0);
    if (v == "mouse") {
      if (!argc(2, 2, "mouse 0|1 press|hold|release")) return false;
      if (c.args[0] != "0" && c.args[0] != "1") return bad("mouse button must be 0 or 1");
      c.button = c.args[0] == "1" ? 1 : 0;
      if (c.args[1] != "press" && c.args[1] != "hold" && c.args[1] != "release")
        return bad("mouse action must be press, hold or release");
      return true;
    }
    if (v == "axis") {
      if (c.args.size() < 2) return bad("usage: axis NAME VALUE");
      // Axis names hold spaces ("Mouse X"): the value is the last word.
      if (!single(c.args.size() - 1, c.number, "VALUE")) return false;
      std::string name;
      for (std::size_t i = 0; i + 1 < c.args.size(); ++i) name += (i ? " " : "") + c.args[i];
      c.args = {name, c.args.back()};
      return true;
    }
    if (v == "button") {
      if (c.args.empty()) return bad("usage: button NAME");
      std::string name;
      for (std::size_t i = 0; i < c.args.size(); ++i) name += (i ? " " : "") + c.args[i];
      c.args = {name};
      return true;
    }
    if (v == "touch") {
      if (!argc(2, 4, "touch down|move|up ID X Y") || c.args.size() == 3) return bad("usage: touch down|move|up ID X Y");
      if (c.args[0] != "down" && c.args[0] != "move" && c.args[0] != "up")
        return bad("touch takes down, move or up, not \"" + c.args[0] + "\"");
      if (!toLong(c.args[1], c.count) || c.count < 0 || c.count > INT32_MAX)
        return bad("ID must be a whole number of at least 0, not \"" + c.args[1] + "\"");
      // A finger goes up where it last was unless told otherwise.
      if (c.args.size() == 2) {
        if (c.args[0] != "up") return bad("usage: touch " + c.args[0] + " ID X Y");
        return true;
      }
      double x, y;
      if (!single(2, x, "X") || !single(3, y, "Y")) return false;
      c.point = {static_cast<float>(x), static_cast<float>(y), 0};
      c.hasOffset = true;
      return true;
    }
    if (v == "click") return argc(1, 1, "click PATH");
    if (v == "uirect") return argc(1, 1, "uirect PATH");
    if (v == "tap") {
      double x, y;
      if (!argc(2, 2, "tap X Y") || !single(0, x, "X") || !single(1, y, "Y")) return false;
      c.point = {static_cast<float>(x), static_cast<float>(y), 0};
      return true;
    }
    if (v == "call") {
      if (!argc(2, 3, "call PATH Component.operation [INT]")) return false;
      if (c.args[1].find('.') == std::string::npos || c.args[1].front() == '.' || c.args[1].back() == '.')
        return bad("expected Component.operation, not \"" + c.args[1] + "\"");
      if (c.args.size() == 3) {
        long long n;
        if (!toLong(c.args[2], n) || n < INT32_MIN || n > INT32_MAX) return bad("INT must be a whole number, not \"" + c.args[2] + "\"");
        c.hasInt = true;
        c.intArg = static_cast<int>(n);
      }
      return true;
    }
    if (v == "focus") {
      if (!argc(1, 1, "focus lost|gained")) return false;
      if (c.args[0] != "lost" && c.args[0] != "gained") return bad("focus takes lost or gained");
      return true;
    }
    if (v == "setting") {
      if (!argc(2, 2, "setting NAME VALUE")) return false;
      if (!PlayerSettings::find(c.args[0])) return bad("no setting \"" + c.args[0] + "\"");
      long long n = 0;
      if (!toLong(c.args[1], n) || n < INT32_MIN || n > INT32_MAX)
        return bad("VALUE must be a whole number, not \"" + c.args[1] + "\"");
      c.hasInt = true;
      c.intArg = static_cast<int>(n);
      return true;
    }
    if (v == "bind") {
      Key device = Key::None;
      if (!argc(2, 2, "bind KEY DEVICE-KEY") || !key(0)) return false;
      if (!keyFromName(c.args[1], device)) return bad("unknown key \"" + c.args[1] + "\"");
      c.button = static_cast<int>(device);
      return true;
    }
    if (v == "pad") {
      if (!argc(2, 2, "pad BUTTON press|hold|release | pad AXIS VALUE")) return false;
      const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(c.args[0].c_str());
      if (b != SDL_CONTROLLER_BUTTON_INVALID) {
        if (c.args[1] != "press" && c.args[1] != "hold" && c.args[1] != "release")
          return bad("pad button action must be press, hold or release");
        c.button = static_cast<int>(b);
        return true;
      }
      const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(c.args[0].c_str());
      if (a == SDL_CONTROLLER_AXIS_INVALID) return bad("no gamepad button or stick \"" + c.args[0] + "\"");
      if (!num(1, c.number, "VALUE")) return false;
      if (c.number < -1 || c.number > 1) return bad("a stick or trigger goes from -1 to 1, not " + c.args[1]);
      c.button = static_cast<int>(a);
      c.hasInt = true;  // an axis
      return true;
    }
    if (v == "background" || v == "foreground") return argc(0, 0, v == "background" ? "background" : "foreground");
    if (v == "network") {
      if (!argc(1, 1, "network on|off")) return false;
      if (c.args[0] != "on" && c.args[0] != "off") return bad("network takes on or off");
      return true;
    }
    if (v == "ad") {
      if (c.args.empty()) return bad("usage: ad close | ad fill always|never|N");
      if (c.args[0] == "close") return argc(1, 1, "ad close");
      if (c.args[0] == "fill") {
        if (!argc(2, 2, "ad fill always|never|N")) return false;
        auto f = ads::AdSdk::parseFill(c.args[1]);
        if (!f) return bad("ad fill takes always, never or a whole number N of at least 1, not \"" + c.args[1] + "\"");
        c.hasInt = true;
        c.intArg = *f;
        return true;
      }
      return bad("ad takes close or fill, not \"" + c.args[0] + "\"");
    }
    if (v == "quit") return argc(0, 0, "quit");
    if (v == "spawn") {
      if (c.args.size() == 3 && c.args[1] == "at") return true;
      if (!argc(4, 4, "spawn TEMPLATE X Y Z | spawn TEMPLATE at SELECTOR")) return false;
      return vec(1, c.point);
    }
    if (v == "move") {
      if (c.args.size() >= 3 && c.args[1] == "to") {
        if (c.args.size() != 3 && c.args.size() != 6) return bad("usage: move PATH to SELECTOR [DX DY DZ]");
        if (c.args.size() == 6) {
          c.hasOffset = true;
          return vec(3, c.point);
        }
        return true;
      }
      if (!argc(4, 4, "move PATH X Y Z | move PATH to SELECTOR [DX DY DZ]")) return false;
      return vec(1, c.point);
    }
    if (v == "where") return argc(1, 1, "where SELECTOR");
    if (v == "screenshot") return argc(1, 1, "screenshot FILE");
    return bad("unknown command \"" + v + "\"");
  }
};

// '#' starts a comment at the start of a line or as a word of its own ("wait 1  # settle");
// a word like "#Enemy1" is a tag selector.
std::string stripComment(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '#') continue;
    bool wordStart = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
    bool alone = i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t' || line[i + 1] == '#';
    bool first = line.find_first_not_of(" \t") == i;
    if (wordStart && (alone || first)) return line.substr(0, i);
  }
  return line;
}

}  // namespace

std::optional<Script> Script::parse(const std::string& text, std::string& error, double dt) {
  Script s;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = stripComment(line);
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    ScriptCommand c;
    c.line = n;
    c.verb = w[0];
    c.args.assign(w.begin() + 1, w.end());
    std::string err;
    Parser p{c, err, dt};
    if (!p.run()) {
      error = "script:" + std::to_string(n) + ": " + err;
      return std::nullopt;
    }
    s.commands.push_back(std::move(c));
  }
  return s;
}

std::string Script::headlessError() const {
  for (const ScriptCommand& c : commands)
    if (c.verb == "screenshot")
      return "script:" + std::to_string(c.line) + ": screenshot needs a window; this run is --headless";
  return "";
}

ScriptPlayer::ScriptPlayer(Script s, Engine& e, InputState& in, TouchControls& touch, App& app)
    : script_(std::move(s)), engine_(e), input_(in), touch_(touch), app_(app) {}

bool ScriptPlayer::fail(const ScriptCommand& c, const std::string& message) {
  error_ = "script:" + std::to_string(c.line) + ": " + message;
  return false;
}

std::vector<GameObject*> ScriptPlayer::select(Engine& e, const std::string& sel) {
  std::vector<GameObject*> out;
  if (sel.empty()) return out;
  if (sel[0] == '#') return e.findAllWithTag(sel.substr(1));
  if (sel[0] == '@') {
    const TypeInfo* t = Registry::get().find(sel.substr(1));
    if (!t) return out;
    for (GameObject* o : e.allObjects()) {
      if (!o->activeInHierarchy() || o->removing()) continue;
      for (auto& c : o->components())
        if (c->typeInfo() == t) {
          out.push_back(o);
          break;
        }
    }
    return out;
  }
  if (sel.find('/') != std::string::npos) {
    if (GameObject* o = e.findPath(sel)) out.push_back(o);
    return out;
  }
  for (GameObject* o : e.allObjects())
    if (o->activeInHierarchy() && !o->removing() && o->name == sel) {
      out.push_back(o);
      break;
    }
  return out;
}

GameObject* ScriptPlayer::one(const ScriptCommand& c, const std::string& sel) {
  auto found = select(engine_, sel);
  if (found.empty()) {
    fail(c, "no object matches \"" + sel + "\"");
    return nullptr;
  }
  return found.front();
}

bool ScriptPlayer::exec(const ScriptCommand& c) {
  const std::string& v = c.verb;
  if (v == "wait") {
    waitLeft_ = c.number;
  } else if (v == "frames") {
    framesLeft_ = c.count;
  } else if (v == "press" || v == "hold" || v == "release") {
    if (v == "release") {
      input_.setKey(c.key, false);
    } else {
      for (const Release& r : justReleased_)
        if (!r.mouse && r.key == c.key) {
          // It went up this very frame: press it in the next one so both edges show.
          deferred_.push_back(c);
          return true;
        }
      input_.setKey(c.key, true);
      if (v == "press") releases_.push_back({false, c.key, 0});
    }
  } else if (v == "mouse") {
    const std::string& a = c.args[1];
    if (a == "release") {
      input_.setMouseButton(c.button, false);
    } else {
      input_.setMouseButton(c.button, true);
      if (a == "press") releases_.push_back({true, Key::None, c.button});
    }
  } else if (v == "axis") {
    touch_.setAxis(c.args[0], static_cast<float>(c.number));
    if (c.args[0] == "Mouse X" || c.args[0] == "Mouse Y") input_.setPointerAxis(c.args[0], static_cast<float>(c.number));
  } else if (v == "button") {
    touch_.pressButton(c.args[0]);
  } else if (v == "touch") {
    const std::string& a = c.args[0];
    const bool down = touch_.fingerDown(c.count);
    if (a == "down" && down) return fail(c, "touch down: finger " + c.args[1] + " is already down");
    if (a != "down" && !down) return fail(c, "touch " + a + ": finger " + c.args[1] + " is not down");
    if (a == "down")
      touch_.touchDown(c.count, {c.point.x, c.point.y});
    else if (a == "move")
      touch_.touchMove(c.count, {c.point.x, c.point.y});
    else if (c.hasOffset)
      touch_.touchUp(c.count, {c.point.x, c.point.y});
    else
      touch_.touchUp(c.count, touch_.fingerAt(c.count));
  } else if (v == "click") {
    GameObject* o = one(c, c.args[0]);
    if (!o) return false;
    Button* b = o->GetComponent<Button>();
    if (!b) return fail(c, o->path() + " is not a button");
    if (!o->activeInHierarchy()) return fail(c, o->path() + " is hidden");
    if (!b->clickable()) return fail(c, o->path() + " cannot be clicked now");
    b->click();
  } else if (v == "tap") {
    UiPointer* ui = UiPointer::current();
    if (!ui) return fail(c, "tap: this run has no pointer");
    ui->down(c.point.x, c.point.y);
    tapUps_.push_back({c.point.x, c.point.y});
  } else if (v == "uirect") {
    GameObject* o = one(c, c.args[0]);
    if (!o) return false;
    const UiPointer* ui = UiPointer::current();
    const int w = ui ? ui->width() : kUiRefWidth, h = ui ? ui->height() : kUiRefHeight;
    if (auto r = uiRectOf(*o, w, h))
      Log::get().write("uirect: ", o->path(), " ", r->x, " ", r->y, " ", r->w, " ", r->h);
    else
      Log::get().write("uirect: ", o->path(), " hidden");
  } else if (v == "call") {
    GameObject* o = one(c, c.args[0]);
    if (!o) return false;
    std::size_t dot = c.args[1].find('.');
    std::string err = callOperation(*o, c.args[1].substr(0, dot), c.args[1].substr(dot + 1), c.intArg, c.hasInt);
    if (!err.empty()) return fail(c, err);
  } else if (v == "focus") {
    app_.setFocus(c.args[0] == "gained");
  } else if (v == "setting") {
    if (std::string err = PlayerSettings::get().set(c.args[0], c.intArg); !err.empty()) return fail(c, err);
  } else if (v == "bind") {
    if (std::string err = PlayerSettings::get().bind(c.key, static_cast<Key>(c.button)); !err.empty())
      return fail(c, err);
  } else if (v == "pad") {
    if (c.hasInt) {
      padEvent(c, false);
    } else {
      padEvent(c, c.args[1] != "release");
      if (c.args[1] == "press") padUps_.push_back(c.button);
    }
  } else if (v == "background" || v == "foreground") {
    app_.setBackground(v == "background");
  } else if (v == "network") {
    app_.setNetwork(c.args[0] == "on");
  } else if (v == "ad") {
    if (c.args[0] == "fill")
      ads::AdSdk::get().setFill(c.intArg);
    else if (!ads::AdSdk::get().closeFullScreen())
      return fail(c, "ad close: no full-screen advert is showing");
  } else if (v == "quit") {
    quit_ = true;
  } else if (v == "spawn") {
    std::shared_ptr<const Template> t;
    try {
      t = engine_.templ(c.args[0]);
    } catch (const ContentError& e) {
      return fail(c, "cannot spawn \"" + c.args[0] + "\": " + e.text());
    }
    if (c.args.size() == 3) {
      for (GameObject* o : select(engine_, c.args[2])) engine_.spawn(*t, o->transform().position(), glm::quat(1, 0, 0, 0));
    } else {
      engine_.spawn(*t, c.point, glm::quat(1, 0, 0, 0));
    }
  } else if (v == "move") {
    GameObject* o = one(c, c.args[0]);
    if (!o) return false;
    glm::vec3 p = c.point;
    if (c.args[1] == "to") {
      GameObject* to = one(c, c.args[2]);
      if (!to) return false;
      p = to->transform().position() + (c.hasOffset ? c.point : glm::vec3(0));
    }
    o->transform().setPosition(p);
  } else if (v == "screenshot") {
    screenshots_.push_back({c.line, c.args[0]});
  } else if (v == "where") {
    auto found = select(engine_, c.args[0]);
    if (found.empty()) Log::get().write("where: ", c.args[0], " none");
    for (GameObject* o : found) {
      glm::vec3 p = o->transform().position();
      Log::get().write("where: ", o->path(), " ", p.x, " ", p.y, " ", p.z);
    }
  }
  return true;
}

namespace {
bool levelPlays() {
  Engine* e = Engine::currentOrNull();
  return TouchControlRig::anyShown() && e && e->time.timeScale > 0;
}
}  // namespace

void ScriptPlayer::padEvent(const ScriptCommand& c, bool down) {
  SDL_Event e{};
  if (c.hasInt) {
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(c.button);
    e.caxis.value = static_cast<Sint16>(std::lround(c.number * 32767));
  } else {
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(c.button);
  }
  pad_.handle(e, input_, touch_, UiPointer::current(), levelPlays());
}

bool ScriptPlayer::beforeFrame(double dt) {
  if (error_ || quit_) return false;
  for (int b : std::exchange(padUps_, {})) {
    ScriptCommand up;
    up.button = b;
    padEvent(up, false);
  }
  pad_.frame(input_, touch_);
  // Keys pressed for one frame go up in this one.
  justReleased_ = std::move(releases_);
  releases_.clear();
  for (const Release& r : justReleased_) {
    if (r.mouse)
      input_.setMouseButton(r.button, false);
    else
      input_.setKey(r.key, false);
  }
  // A tap lifts in the frame after it went down.
  if (UiPointer* ui = UiPointer::current())
    for (const glm::vec2& p : tapUps_) ui->up(p.x, p.y);
  tapUps_.clear();
  std::vector<ScriptCommand> deferred;
  deferred.swap(deferred_);
  for (const ScriptCommand& c : deferred) {
    input_.setKey(c.key, true);
    if (c.verb == "press") releases_.push_back({false, c.key, 0});
  }
  if (framesLeft_ > 0) {
    --framesLeft_;
    return true;
  }
  if (waitLeft_ > 1e-9) {
    waitLeft_ -= dt;
    return true;
  }
  while (next_ < script_.commands.size()) {
    const ScriptCommand& c = script_.commands[next_++];
    if (!exec(c)) return false;
    if (quit_) return false;
    if (c.verb == "frames" && framesLeft_ > 0) {
      --framesLeft_;
      return true;
    }
    if (c.verb == "wait" && waitLeft_ > 1e-9) {
      waitLeft_ -= dt;
      return true;
    }
  }
  // One last frame lets the final commands take effect.
  if (!finalFrame_) {
    finalFrame_ = true;
    return true;
  }
  return false;
}

}  // namespace ht
