// The script language. Sections: number and word readers, Parser (top) ·
// comments · the verb table (each verb's parser, check and action) · parsing
// a script · the player: selectors, playing a command, beforeFrame.
#include "app/script.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "app/run_limits.h"
#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/port/number.h"
#include "platform/touch/touch.h"
#include "platform/ui/layout.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"

namespace ht {

namespace {

bool toDouble(const std::string& s, double& out) {
  return port::readNumber(s, out);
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
  // The words from i on as one name: names may hold spaces ("Mouse X").
  std::string joined(std::size_t from, std::size_t to) const {
    std::string name;
    for (std::size_t i = from; i < to; ++i) name += (i > from ? " " : "") + c.args[i];
    return name;
  }
  bool choice(std::size_t i, std::initializer_list<const char*> allowed) const {
    for (const char* a : allowed)
      if (c.args[i] == a) return true;
    return false;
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


// One script verb: its name, how its words are read and checked when the
// script is parsed, what it asks of the run (checked before the first frame;
// null: any run can play it), and what it does when played. A new verb is a
// new entry of the table in ScriptPlayer::Verbs::table().
struct Verb {
  const char* name;
  bool (*parse)(Parser& p);
  // Why a run with no window cannot play the command, or "" when it can.
  std::string (*check)(const ScriptCommand& c, bool headless);
  bool (*play)(ScriptPlayer& s, const ScriptCommand& c);
};

}  // namespace

struct ScriptPlayer::Verbs {
  static const std::vector<Verb>& table();
  static const Verb* find(const std::string& name) {
    for (const Verb& v : table())
      if (v.name == name) return &v;
    return nullptr;
  }
  static bool keyParse(Parser& p) { return p.argc(1, 1, "press|hold|release KEY") && p.key(0); }
  static bool keyDown(ScriptPlayer& s, const ScriptCommand& c) {
    for (const Release& r : s.justReleased_)
      if (!r.mouse && r.key == c.key) {
        // It went up this very frame: press it in the next one so both edges show.
        s.deferred_.push_back(c);
        return true;
      }
    s.input_.setKey(c.key, true);
    if (c.verb == "press") s.releases_.push_back({false, c.key, 0});
    return true;
  }
};

const std::vector<Verb>& ScriptPlayer::Verbs::table() {
  using S = ScriptPlayer;
  using C = const ScriptCommand&;
  static const std::vector<Verb> verbs = {
      {"wait",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(1, 1, "wait SECONDS") || !p.num(0, c.number, "SECONDS")) return false;
         if (c.number < 0) return p.bad("SECONDS cannot be negative");
         // A wait too long for the frame time would never count down.
         if (framesFor(c.number, p.dt) < 0)
           return p.bad("wait " + c.args[0] + " at a frame time of " + numText(p.dt) + " s is more than " +
                        std::to_string(kMaxRunFrames) + " frames");
         return true;
       },
       nullptr,
       [](S& s, C c) {
         s.waitLeft_ = c.number;
         return true;
       }},
      {"frames",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(1, 1, "frames N")) return false;
         if (!toLong(c.args[0], c.count) || c.count < 0 || c.count > kMaxRunFrames)
           return p.bad("N must be a whole number of frames from 0 to " + std::to_string(kMaxRunFrames) + ", not \"" +
                        c.args[0] + "\"");
         return true;
       },
       nullptr,
       [](S& s, C c) {
         s.framesLeft_ = c.count;
         return true;
       }},
      {"press", keyParse, nullptr, keyDown},
      {"hold", keyParse, nullptr, keyDown},
      {"release", keyParse, nullptr,
       [](S& s, C c) {
         s.input_.setKey(c.key, false);
         return true;
       }},
      {"mouse",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(2, 2, "mouse 0|1 press|hold|release")) return false;
         if (!p.choice(0, {"0", "1"})) return p.bad("mouse button must be 0 or 1");
         c.button = c.args[0] == "1" ? 1 : 0;
         if (!p.choice(1, {"press", "hold", "release"})) return p.bad("mouse action must be press, hold or release");
         return true;
       },
       nullptr,
       [](S& s, C c) {
         const std::string& a = c.args[1];
         if (a == "release") {
           s.input_.setMouseButton(c.button, false);
         } else {
           s.input_.setMouseButton(c.button, true);
           if (a == "press") s.releases_.push_back({true, Key::None, c.button});
         }
         return true;
       }},
      {"axis",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (c.args.size() < 2) return p.bad("usage: axis NAME VALUE");
         // Axis names hold spaces ("Mouse X"): the value is the last word.
         if (!p.single(c.args.size() - 1, c.number, "VALUE")) return false;
         c.args = {p.joined(0, c.args.size() - 1), c.args.back()};
         return true;
       },
       nullptr,
       [](S& s, C c) {
         s.touch_.setAxis(c.args[0], static_cast<float>(c.number));
         if (c.args[0] == "Mouse X" || c.args[0] == "Mouse Y")
           s.input_.setPointerAxis(c.args[0], static_cast<float>(c.number));
         return true;
       }},
      {"button",
       [](Parser& p) {
         if (p.c.args.empty()) return p.bad("usage: button NAME");
         p.c.args = {p.joined(0, p.c.args.size())};
         return true;
       },
       nullptr,
       [](S& s, C c) {
         s.touch_.pressButton(c.args[0]);
         return true;
       }},
      {"touch",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(2, 4, "touch down|move|up ID X Y") || c.args.size() == 3)
           return p.bad("usage: touch down|move|up ID X Y");
         if (!p.choice(0, {"down", "move", "up"})) return p.bad("touch takes down, move or up, not \"" + c.args[0] + "\"");
         if (!toLong(c.args[1], c.count) || c.count < 0 || c.count > INT32_MAX)
           return p.bad("ID must be a whole number of at least 0, not \"" + c.args[1] + "\"");
         // A finger goes up where it last was unless told otherwise.
         if (c.args.size() == 2) {
           if (c.args[0] != "up") return p.bad("usage: touch " + c.args[0] + " ID X Y");
           return true;
         }
         double x, y;
         if (!p.single(2, x, "X") || !p.single(3, y, "Y")) return false;
         c.point = {static_cast<float>(x), static_cast<float>(y), 0};
         c.hasOffset = true;
         return true;
       },
       nullptr,
       [](S& s, C c) {
         const std::string& a = c.args[0];
         const bool down = s.touch_.fingerDown(c.count);
         if (a == "down" && down) return s.fail(c, "touch down: finger " + c.args[1] + " is already down");
         if (a != "down" && !down) return s.fail(c, "touch " + a + ": finger " + c.args[1] + " is not down");
         if (a == "down")
           s.touch_.touchDown(c.count, {c.point.x, c.point.y});
         else if (a == "move")
           s.touch_.touchMove(c.count, {c.point.x, c.point.y});
         else if (c.hasOffset)
           s.touch_.touchUp(c.count, {c.point.x, c.point.y});
         else
           s.touch_.touchUp(c.count, s.touch_.fingerAt(c.count));
         return true;
       }},
      {"click", [](Parser& p) { return p.argc(1, 1, "click PATH"); }, nullptr,
       [](S& s, C c) {
         GameObject* o = s.one(c, c.args[0]);
         if (!o) return false;
         Button* b = o->GetComponent<Button>();
         if (!b) return s.fail(c, o->path() + " is not a button");
         if (!o->activeInHierarchy()) return s.fail(c, o->path() + " is hidden");
         if (!b->clickable()) return s.fail(c, o->path() + " cannot be clicked now");
         b->click();
         return true;
       }},
      {"tap",
       [](Parser& p) {
         double x, y;
         if (!p.argc(2, 2, "tap X Y") || !p.single(0, x, "X") || !p.single(1, y, "Y")) return false;
         p.c.point = {static_cast<float>(x), static_cast<float>(y), 0};
         return true;
       },
       nullptr,
       [](S& s, C c) {
         UiPointer* ui = UiPointer::current();
         if (!ui) return s.fail(c, "tap: this run has no pointer");
         ui->down(c.point.x, c.point.y);
         s.tapUps_.push_back({c.point.x, c.point.y});
         return true;
       }},
      {"uirect", [](Parser& p) { return p.argc(1, 1, "uirect PATH"); }, nullptr,
       [](S& s, C c) {
         GameObject* o = s.one(c, c.args[0]);
         if (!o) return false;
         const UiPointer* ui = UiPointer::current();
         const int w = ui ? ui->width() : kUiRefWidth, h = ui ? ui->height() : kUiRefHeight;
         if (auto r = uiRectOf(*o, w, h))
           Log::get().write("uirect: ", o->path(), " ", r->x, " ", r->y, " ", r->w, " ", r->h);
         else
           Log::get().write("uirect: ", o->path(), " hidden");
         return true;
       }},
      {"call",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(2, 3, "call PATH Component.operation [INT]")) return false;
         if (c.args[1].find('.') == std::string::npos || c.args[1].front() == '.' || c.args[1].back() == '.')
           return p.bad("expected Component.operation, not \"" + c.args[1] + "\"");
         if (c.args.size() == 3) {
           long long n;
           if (!toLong(c.args[2], n) || n < INT32_MIN || n > INT32_MAX)
             return p.bad("INT must be a whole number, not \"" + c.args[2] + "\"");
           c.hasInt = true;
           c.intArg = static_cast<int>(n);
         }
         return true;
       },
       nullptr,
       [](S& s, C c) {
         GameObject* o = s.one(c, c.args[0]);
         if (!o) return false;
         std::size_t dot = c.args[1].find('.');
         std::string err = callOperation(*o, c.args[1].substr(0, dot), c.args[1].substr(dot + 1), c.intArg, c.hasInt);
         if (!err.empty()) return s.fail(c, err);
         return true;
       }},
      {"focus",
       [](Parser& p) {
         if (!p.argc(1, 1, "focus lost|gained")) return false;
         if (!p.choice(0, {"lost", "gained"})) return p.bad("focus takes lost or gained");
         return true;
       },
       nullptr,
       [](S& s, C c) {
         s.app_.setFocus(c.args[0] == "gained");
         return true;
       }},
      {"network",
       [](Parser& p) {
         if (!p.argc(1, 1, "network on|off")) return false;
         if (!p.choice(0, {"on", "off"})) return p.bad("network takes on or off");
         return true;
       },
       nullptr,
       [](S& s, C c) {
         s.app_.setNetwork(c.args[0] == "on");
         return true;
       }},
      {"ad",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (c.args.empty()) return p.bad("usage: ad close | ad fill always|never|N");
         if (c.args[0] == "close") return p.argc(1, 1, "ad close");
         if (c.args[0] == "fill") {
           if (!p.argc(2, 2, "ad fill always|never|N")) return false;
           auto f = ads::AdSdk::parseFill(c.args[1]);
           if (!f) return p.bad("ad fill takes always, never or a whole number N of at least 1, not \"" + c.args[1] + "\"");
           c.hasInt = true;
           c.intArg = *f;
           return true;
         }
         return p.bad("ad takes close or fill, not \"" + c.args[0] + "\"");
       },
       nullptr,
       [](S& s, C c) {
         if (c.args[0] == "fill")
           ads::AdSdk::get().setFill(c.intArg);
         else if (!ads::AdSdk::get().closeFullScreen())
           return s.fail(c, "ad close: no full-screen advert is showing");
         return true;
       }},
      {"quit", [](Parser& p) { return p.argc(0, 0, "quit"); }, nullptr,
       [](S& s, C) {
         s.quit_ = true;
         return true;
       }},
      {"spawn",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (c.args.size() == 3 && c.args[1] == "at") return true;
         if (!p.argc(4, 4, "spawn TEMPLATE X Y Z | spawn TEMPLATE at SELECTOR")) return false;
         return p.vec(1, c.point);
       },
       nullptr,
       [](S& s, C c) {
         std::shared_ptr<const Template> t;
         try {
           t = s.engine_.templ(c.args[0]);
         } catch (const ContentError& e) {
           return s.fail(c, "cannot spawn \"" + c.args[0] + "\": " + e.text());
         }
         if (c.args.size() == 3) {
           for (GameObject* o : select(s.engine_, c.args[2]))
             s.engine_.spawn(*t, o->transform().position(), glm::quat(1, 0, 0, 0));
         } else {
           s.engine_.spawn(*t, c.point, glm::quat(1, 0, 0, 0));
         }
         return true;
       }},
      {"move",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (c.args.size() >= 3 && c.args[1] == "to") {
           if (c.args.size() != 3 && c.args.size() != 6) return p.bad("usage: move PATH to SELECTOR [DX DY DZ]");
           if (c.args.size() == 6) {
             c.hasOffset = true;
             return p.vec(3, c.point);
           }
           return true;
         }
         if (!p.argc(4, 4, "move PATH X Y Z | move PATH to SELECTOR [DX DY DZ]")) return false;
         return p.vec(1, c.point);
       },
       nullptr,
       [](S& s, C c) {
         GameObject* o = s.one(c, c.args[0]);
         if (!o) return false;
         glm::vec3 at = c.point;
         if (c.args[1] == "to") {
           GameObject* to = s.one(c, c.args[2]);
           if (!to) return false;
           at = to->transform().position() + (c.hasOffset ? c.point : glm::vec3(0));
         }
         o->transform().setPosition(at);
         return true;
       }},
      {"where", [](Parser& p) { return p.argc(1, 1, "where SELECTOR"); }, nullptr,
       [](S& s, C c) {
         auto found = select(s.engine_, c.args[0]);
         if (found.empty()) Log::get().write("where: ", c.args[0], " none");
         for (GameObject* o : found) {
           glm::vec3 at = o->transform().position();
           Log::get().write("where: ", o->path(), " ", at.x, " ", at.y, " ", at.z);
         }
         return true;
       }},
      {"screenshot", [](Parser& p) { return p.argc(1, 1, "screenshot FILE"); },
       [](C c, bool headless) {
         return headless ? "script:" + std::to_string(c.line) + ": screenshot needs a window; this run is --headless"
                         : std::string();
       },
       [](S& s, C c) {
         s.screenshots_.push_back({c.line, c.args[0]});
         return true;
       }},
  };
  return verbs;
}

std::vector<std::string> scriptVerbs() {
  std::vector<std::string> out;
  for (const Verb& v : ScriptPlayer::Verbs::table()) out.push_back(v.name);
  return out;
}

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
    const Verb* v = ScriptPlayer::Verbs::find(c.verb);
    if (!v) p.bad("unknown command \"" + c.verb + "\"");
    if (!v || !v->parse(p)) {
      error = "script:" + std::to_string(n) + ": " + err;
      return std::nullopt;
    }
    s.commands.push_back(std::move(c));
  }
  return s;
}

std::string Script::headlessError() const {
  for (const ScriptCommand& c : commands)
    if (const Verb* v = ScriptPlayer::Verbs::find(c.verb); v && v->check)
      if (std::string e = v->check(c, true); !e.empty()) return e;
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
  const Verb* v = Verbs::find(c.verb);
  return v ? v->play(*this, c) : fail(c, "unknown command \"" + c.verb + "\"");
}

bool ScriptPlayer::beforeFrame(double dt) {
  if (error_ || quit_) return false;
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
