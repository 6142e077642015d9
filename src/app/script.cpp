// The script language. Sections: number and word readers, Parser (top) ·
// comments · the verb table (each verb's parser, check and action) · parsing
// a script · the player: selectors, playing a command, beforeFrame.
#include "app/script.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include <SDL.h>

#include <nlohmann/json.hpp>

#include "app/recorder.h"
#include "app/run_limits.h"
#include "platform/app/input_feed.h"
#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/input/player_settings.h"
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
// The whole string must be one number: "12x" stops short of the end and is refused, and so are "",
// "+5" and a value that overflows long long. After a false return out may still have been written
// ("12x" leaves 12 there), so callers must go by the result.
bool toLong(const std::string& s, long long& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

// A window's width and height as a script writes them; an empty string, or
// what `verb` says of sides no window may have.
std::string windowSize(const std::string& a, const std::string& b, const char* verb, int& w, int& h) {
  // The sides are compared as long long before they are narrowed to int, so a huge number is
  // refused rather than wrapped into range. w and h keep their old values when an error text is
  // returned.
  long long x = 0, y = 0;
  if (!toLong(a, x) || !toLong(b, y) || x < kMinWindowSide || y < kMinWindowSide || x > kMaxWindowSide ||
      y > kMaxWindowSide)
    return std::string(verb) + " needs a width and height from " + std::to_string(kMinWindowSide) + " to " +
           std::to_string(kMaxWindowSide) + " pixels";
  w = static_cast<int>(x);
  h = static_cast<int>(y);
  return "";
}

// Splits on runs of whitespace, so no word is ever empty and a line of blanks gives an empty list.
// Quotes have no meaning here; a name with spaces arrives as several words.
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
  // Both references belong to Script::parse: a verb's parser fills the command in place and leaves
  // its complaint in err, which is then given the line number.
  ScriptCommand& c;
  std::string& err;
  // The frame time in force at this line, either the caller's or the one a dt header line set. The
  // wait verb needs it to turn seconds into a number of frames.
  double dt;
  // The result is false so that a parser can write "return p.bad(...)" and report and refuse in
  // one step.
  bool bad(const std::string& m) {
    err = m;
    return false;
  }
  // Counts the words after the verb, both bounds included. It has to run before num, single, vec,
  // key or choice, since those index c.args without checking that the word exists.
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
    // The range is tested while the value is still a double, because converting a double outside
    // float's range is undefined. 1e39 parses as a double but is refused here, as float ends near
    // 3.4e38.
    if (std::fabs(out) > std::numeric_limits<float>::max()) return bad(std::string(what) + " is too large, \"" + c.args[i] + "\"");
    return true;
  }
  // Reads three consecutive words starting at i. out is written once all three have passed, and
  // the error names the coordinate that failed.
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
    // The words are put back together with one space between them, so "Mouse   X" in the script
    // becomes "Mouse X". The word at index to is not included.
    for (std::size_t i = from; i < to; ++i) name += (i > from ? " " : "") + c.args[i];
    return name;
  }
  // Exact, case-sensitive match that sets no error text itself. The caller supplies the message,
  // or uses the answer as a plain test, as button does for its optional last word.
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
    // In "where #Enemy1" the '#' starts a word but is followed by 'E', so it stays. In "wait 1 #
    // settle" it is followed by a blank and the line is cut to "wait 1 ". A second '#' counts as
    // alone too, so "wait 1 ## settle" is cut at the same place.
    bool alone = i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t' || line[i + 1] == '#';
    // A '#' that is the first visible character cuts the line whatever follows it, so a line
    // reading "#Enemy1" is a comment and not a selector.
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
  // Fills the command in place and returns false with the error text set. It runs while the script
  // is read, so it can check words and ranges but not the scene.
  bool (*parse)(Parser& p);
  // Why a run with no window cannot play the command, or "" when it can.
  std::string (*check)(const ScriptCommand& c, bool headless);
  // Returns false after ScriptPlayer::fail has stored the reason; beforeFrame then ends the run.
  bool (*play)(ScriptPlayer& s, const ScriptCommand& c);
  // What acts on the scene goes into a recording as written; input is heard through the feed.
  bool recordAsWritten = false;
};

}  // namespace

// Nested in ScriptPlayer so that the actions in the table can reach the player's own members, such
// as feed_, releases_ and deferred_.
struct ScriptPlayer::Verbs {
  static const std::vector<Verb>& table();
  // Exact match on the name, null when there is none. The pointer stays valid for the whole
  // program, as the table is a constant static.
  static const Verb* find(const std::string& name) {
    for (const Verb& v : table())
      if (v.name == name) return &v;
    return nullptr;
  }
  static bool keyParse(Parser& p) { return p.argc(1, 1, "press|hold|release KEY") && p.key(0); }
  // Shared by press and hold, which differ only in whether a release is queued. Say W is pressed
  // in frame 1 and again in frame 2: frame 2 begins by letting W go, so the second press waits in
  // deferred_, goes down in frame 3 and comes up in frame 4.
  static bool keyDown(ScriptPlayer& s, const ScriptCommand& c) {
    for (const Release& r : s.justReleased_)
      if (!r.mouse && r.key == c.key) {
        // It went up this very frame: press it in the next one so both edges show.
        s.deferred_.push_back(c);
        return true;
      }
    s.feed_.key(c.key, true);
    // beforeFrame empties this queue at the start of the next frame, so a press lasts one frame. A
    // hold queues nothing and stays down until a release command.
    if (c.verb == "press") s.releases_.push_back({false, c.key, 0});
    return true;
  }
};

const std::vector<Verb>& ScriptPlayer::Verbs::table() {
  using S = ScriptPlayer;
  using C = const ScriptCommand&;
  // Built once, on the first call. An entry is name, parse, check, play and, when it is to be
  // recorded as written, a final true; leaving that out means false. The lambdas capture nothing,
  // which is what lets them be stored as plain function pointers.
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
         // Only sets the countdown. beforeFrame sees it after this command, stops taking further
         // commands and counts it down; "wait 0" does not pause at all.
         s.waitLeft_ = c.number;
         return true;
       }},
      {"frames",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(1, 1, "frames N")) return false;
         // Zero is accepted and makes the command a no-op, since beforeFrame pauses only while
         // framesLeft_ is above 0.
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
         s.feed_.key(c.key, false);
         return true;
       }},
      {"mouse",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(2, 2, "mouse 0|1|2 press|hold|release")) return false;
         if (!p.choice(0, {"0", "1", "2"})) return p.bad("mouse button must be 0, 1 or 2");
         // choice has just limited the word to one of three single digits, so the subtraction
         // gives 0, 1 or 2.
         c.button = c.args[0][0] - '0';
         if (!p.choice(1, {"press", "hold", "release"})) return p.bad("mouse action must be press, hold or release");
         return true;
       },
       nullptr,
       [](S& s, C c) {
         const std::string& a = c.args[1];
         if (a == "release") {
           s.feed_.mouseButton(c.button, false);
         } else {
           s.feed_.mouseButton(c.button, true);
           // The flag marks this as a mouse release, so beforeFrame reads the button number and
           // ignores the key, which is why Key::None will do.
           if (a == "press") s.releases_.push_back({true, Key::None, c.button});
         }
         return true;
       }},
      {"axis",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         // There is no upper limit on the words, because the name may be made of several. Two is
         // the least: one for the name and one for the value.
         if (c.args.size() < 2) return p.bad("usage: axis NAME VALUE");
         // Axis names hold spaces ("Mouse X"): the value is the last word.
         if (!p.single(c.args.size() - 1, c.number, "VALUE")) return false;
         // From here on args has exactly two entries: "axis Mouse X 0.5" becomes "Mouse X" and
         // "0.5". The new list is complete before it replaces the old one, so both parts are read
         // from the original words.
         c.args = {p.joined(0, c.args.size() - 1), c.args.back()};
         return true;
       },
       nullptr,
       [](S& s, C c) {
         s.feed_.axis(c.args[0], static_cast<float>(c.number));
         return true;
       }},
      {"button",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (c.args.empty()) return p.bad("usage: button NAME [hold|release]");
         // "button Jump hold" keeps it down until "button Jump release", as a held key does.
         const std::size_t n = c.args.size();
         // The last word is a keyword only if a name is left in front of it, so "button hold"
         // presses a button called hold.
         if (n > 1 && p.choice(n - 1, {"hold", "release"})) {
           // Two general fields are reused here: hasInt says that hold or release was written, and
           // hasOffset is true for hold and false for release. The action below reads them in the
           // same way.
           c.hasInt = true;
           c.hasOffset = c.args.back() == "hold";
           c.args = {p.joined(0, n - 1), c.args.back()};
           return true;
         }
         c.args = {p.joined(0, n)};
         return true;
       },
       nullptr,
       [](S& s, C c) {
         if (c.hasInt)
           s.feed_.button(c.args[0], c.hasOffset);
         else
           s.feed_.pressButton(c.args[0]);
         return true;
       }},
      {"pointer",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (c.args.size() == 1 && c.args[0] == "leave") return true;
         if (!p.argc(3, 3, "pointer move|down|up X Y | pointer leave")) return false;
         if (!p.choice(0, {"move", "down", "up"}))
           return p.bad("pointer takes move, down, up or leave, not \"" + c.args[0] + "\"");
         double x, y;
         if (!p.single(1, x, "X") || !p.single(2, y, "Y")) return false;
         c.point = {static_cast<float>(x), static_cast<float>(y), 0};
         return true;
       },
       nullptr,
       [](S& s, C c) {
         // Checked when played, because whether a pointer exists depends on the run and not on the
         // script text.
         if (!UiPointer::current()) return s.fail(c, "pointer: this run has no pointer");
         const std::string& a = c.args[0];
         if (a == "leave") s.feed_.pointerLeave();
         else if (a == "move") s.feed_.pointerMove(c.point.x, c.point.y);
         else if (a == "down") s.feed_.pointerDown(c.point.x, c.point.y);
         else s.feed_.pointerUp(c.point.x, c.point.y);
         return true;
       }},
      {"touch",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         // The count may be 2 or 4. argc lets 3 through as well, so that case is refused
         // separately: an X without a Y means nothing.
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
         // Marks that coordinates were written. Without it, an "up" is sent at the place where the
         // feed last had the finger.
         c.hasOffset = true;
         return true;
       },
       nullptr,
       [](S& s, C c) {
         const std::string& a = c.args[0];
         // The feed's own touch state decides: putting down a finger that is already down, or
         // moving or lifting one that is not, ends the script with an error instead of sending an
         // impossible sequence.
         const bool down = s.feed_.touch().fingerDown(c.count);
         if (a == "down" && down) return s.fail(c, "touch down: finger " + c.args[1] + " is already down");
         if (a != "down" && !down) return s.fail(c, "touch " + a + ": finger " + c.args[1] + " is not down");
         if (a == "down")
           s.feed_.touchDown(c.count, {c.point.x, c.point.y});
         else if (a == "move")
           s.feed_.touchMove(c.count, {c.point.x, c.point.y});
         else if (c.hasOffset)
           s.feed_.touchUp(c.count, {c.point.x, c.point.y});
         else
           s.feed_.touchUp(c.count, s.feed_.touch().fingerAt(c.count));
         return true;
       }},
      {"click", [](Parser& p) { return p.argc(1, 1, "click PATH"); }, nullptr,
       [](S& s, C c) {
         // one() has already stored the error when it returns null, so returning false is enough.
         // The other actions that look up a single object rely on this too.
         GameObject* o = s.one(c, c.args[0]);
         if (!o) return false;
         Button* b = o->GetComponent<Button>();
         if (!b) return s.fail(c, o->path() + " is not a button");
         if (!o->activeInHierarchy()) return s.fail(c, o->path() + " is hidden");
         if (!b->clickable()) return s.fail(c, o->path() + " cannot be clicked now");
         // Calls the button directly and sends nothing through the feed. That is why click is
         // marked to be recorded as written.
         b->click();
         return true;
       },
       true},
      {"tap",
       [](Parser& p) {
         double x, y;
         if (!p.argc(2, 2, "tap X Y") || !p.single(0, x, "X") || !p.single(1, y, "Y")) return false;
         p.c.point = {static_cast<float>(x), static_cast<float>(y), 0};
         return true;
       },
       nullptr,
       [](S& s, C c) {
         if (!UiPointer::current()) return s.fail(c, "tap: this run has no pointer");
         s.feed_.pointerDown(c.point.x, c.point.y);
         // The lift is queued for the next beforeFrame, so the down and the up fall in different
         // frames.
         s.tapUps_.push_back({c.point.x, c.point.y});
         return true;
       }},
      {"uirect", [](Parser& p) { return p.argc(1, 1, "uirect PATH"); }, nullptr,
       [](S& s, C c) {
         GameObject* o = s.one(c, c.args[0]);
         if (!o) return false;
         const UiPointer* ui = UiPointer::current();
         // Without a pointer there is no real window size to ask for, so the rectangle is worked
         // out for the reference size of the interface.
         const int w = ui ? ui->width() : kUiRefWidth, h = ui ? ui->height() : kUiRefHeight;
         if (auto r = uiRectOf(*o, w, h))
           Log::get().write("uirect: ", o->path(), " ", r->x, " ", r->y, " ", r->w, " ", r->h);
         else
           Log::get().write("uirect: ", o->path(), " hidden");
         return true;
       },
       true},
      {"call",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(2, 3, "call PATH Component.operation [INT]")) return false;
         // A dot is needed with something on both sides: "Door.open" passes, ".open" and "Door."
         // do not. front() and back() may be called because a word from words() is never empty.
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
         // The first dot is the split, so any later dot stays in the operation name.
         std::size_t dot = c.args[1].find('.');
         std::string err = callOperation(*o, c.args[1].substr(0, dot), c.args[1].substr(dot + 1), c.intArg, c.hasInt);
         if (!err.empty()) return s.fail(c, err);
         return true;
       },
       true},
      {"focus",
       [](Parser& p) {
         if (!p.argc(1, 1, "focus lost|gained")) return false;
         if (!p.choice(0, {"lost", "gained"})) return p.bad("focus takes lost or gained");
         return true;
       },
       nullptr,
       [](S& s, C c) {
         s.feed_.focus(c.args[0] == "gained");
         return true;
       }},
      {"background", [](Parser& p) { return p.argc(0, 0, "background"); }, nullptr,
       [](S& s, C) {
         s.feed_.background(true);
         return true;
       }},
      {"foreground", [](Parser& p) { return p.argc(0, 0, "foreground"); }, nullptr,
       [](S& s, C) {
         s.feed_.background(false);
         return true;
       }},
      {"setting",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(2, 2, "setting NAME VALUE")) return false;
         // The name is checked while the script is read, but whether the value suits that setting
         // is known only when set() answers at play time.
         if (!PlayerSettings::find(c.args[0])) return p.bad("no setting \"" + c.args[0] + "\"");
         long long n = 0;
         if (!toLong(c.args[1], n) || n < INT32_MIN || n > INT32_MAX)
           return p.bad("VALUE must be a whole number, not \"" + c.args[1] + "\"");
         c.hasInt = true;
         c.intArg = static_cast<int>(n);
         return true;
       },
       nullptr,
       [](S& s, C c) {
         if (std::string err = PlayerSettings::get().set(c.args[0], c.intArg); !err.empty()) return s.fail(c, err);
         return true;
       },
       true},
      {"bind",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         Key device = Key::None;
         if (!p.argc(2, 2, "bind KEY DEVICE-KEY") || !p.key(0)) return false;
         if (!keyFromName(c.args[1], device)) return p.bad("unknown key \"" + c.args[1] + "\"");
         // The second key travels in button as a plain int, since the command has a single key
         // field; the action casts it back.
         c.button = static_cast<int>(device);
         return true;
       },
       nullptr,
       [](S& s, C c) {
         if (std::string err = PlayerSettings::get().bind(c.key, static_cast<Key>(c.button)); !err.empty())
           return s.fail(c, err);
         return true;
       },
       true},
      {"pad",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(2, 2, "pad BUTTON press|hold|release | pad STICK VALUE")) return false;
         // The word is tried as an SDL button name first and as an axis name after that. button
         // then holds either kind of number, and hasInt tells padEvent which one it is.
         const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(c.args[0].c_str());
         if (b != SDL_CONTROLLER_BUTTON_INVALID) {
           if (!p.choice(1, {"press", "hold", "release"})) return p.bad("pad button action must be press, hold or release");
           c.button = static_cast<int>(b);
           return true;
         }
         const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(c.args[0].c_str());
         if (a == SDL_CONTROLLER_AXIS_INVALID) return p.bad("no gamepad button or stick \"" + c.args[0] + "\"");
         if (!p.num(1, c.number, "VALUE")) return false;
         if (c.number < -1 || c.number > 1) return p.bad("a stick or trigger goes from -1 to 1, not " + c.args[1]);
         c.button = static_cast<int>(a);
         c.hasInt = true;  // a stick
         return true;
       },
       nullptr,
       [](S& s, C c) {
         if (c.hasInt) {
           s.padEvent(c, false);
         } else {
           s.padEvent(c, c.args[1] != "release");
           // The button comes up at the start of the next frame. Sticks queue nothing and keep
           // their value until another pad command changes it.
           if (c.args[1] == "press") s.padUps_.push_back(c.button);
         }
         return true;
       },
       true},
      {"resize",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (!p.argc(2, 2, "resize WIDTH HEIGHT")) return false;
         // The width goes into button and the height into intArg; the action passes them on in
         // that order.
         if (std::string err = windowSize(c.args[0], c.args[1], "resize", c.button, c.intArg); !err.empty())
           return p.bad(err);
         return true;
       },
       nullptr,
       [](S& s, C c) {
         // With no handler set the command still succeeds and changes nothing.
         if (s.onResize) s.onResize(c.button, c.intArg);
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
         s.feed_.network(c.args[0] == "on");
         return true;
       }},
      {"ad",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         if (c.args.empty()) return p.bad("usage: ad close | ad fill always|never|N");
         if (c.args[0] == "close") return p.argc(1, 1, "ad close");
         if (c.args[0] == "fill") {
           if (!p.argc(2, 2, "ad fill always|never|N")) return false;
           // The word is turned into its number once, here, so the action can hand intArg straight
           // to the advert SDK.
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
       },
       true},
      {"quit", [](Parser& p) { return p.argc(0, 0, "quit"); }, nullptr,
       [](S& s, C) {
         s.quit_ = true;
         return true;
       }},
      {"spawn",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         // In the "at" form the selector is left unresolved, because the objects it names exist
         // only once the run is under way.
         if (c.args.size() == 3 && c.args[1] == "at") return true;
         if (!p.argc(4, 4, "spawn TEMPLATE X Y Z | spawn TEMPLATE at SELECTOR")) return false;
         return p.vec(1, c.point);
       },
       nullptr,
       [](S& s, C c) {
         std::shared_ptr<const Template> t;
         // A template that cannot be loaded becomes a script error with its line number instead of
         // an exception leaving the run loop.
         try {
           t = s.engine_.templ(c.args[0]);
         } catch (const ContentError& e) {
           return s.fail(c, "cannot spawn \"" + c.args[0] + "\": " + e.text());
         }
         if (c.args.size() == 3) {
           // One copy is spawned for each match, with no rotation. select returns a finished list,
           // so the new copies do not lengthen the loop. With no match nothing is spawned and the
           // command still succeeds, unlike the verbs that go through one().
           for (GameObject* o : select(s.engine_, c.args[2]))
             s.engine_.spawn(*t, o->transform().position(), glm::quat(1, 0, 0, 0));
         } else {
           s.engine_.spawn(*t, c.point, glm::quat(1, 0, 0, 0));
         }
         return true;
       },
       true},
      {"move",
       [](Parser& p) {
         ScriptCommand& c = p.c;
         // The word "to" is looked for first, so that the target is not read as a coordinate. This
         // form has 3 words, or 6 with an offset: "move Box to Door 0 2 0".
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
           // With Door at (3, 0, 1) and an offset of 0 2 0, the object lands at (3, 2, 1). The
           // target's position is read once; the object does not follow it afterwards.
           at = to->transform().position() + (c.hasOffset ? c.point : glm::vec3(0));
         }
         o->transform().setPosition(at);
         return true;
       },
       true},
      {"where", [](Parser& p) { return p.argc(1, 1, "where SELECTOR"); }, nullptr,
       [](S& s, C c) {
         auto found = select(s.engine_, c.args[0]);
         // Finding nothing is an answer and not a failure, so the script goes on.
         if (found.empty()) Log::get().write("where: ", c.args[0], " none");
         for (GameObject* o : found) {
           glm::vec3 at = o->transform().position();
           Log::get().write("where: ", o->path(), " ", at.x, " ", at.y, " ", at.z);
         }
         return true;
       },
       true},
      {"screenshot", [](Parser& p) { return p.argc(1, 1, "screenshot FILE"); },
       [](C c, bool headless) {
         return headless ? "script:" + std::to_string(c.line) + ": screenshot needs a window; this run is --headless"
                         : std::string();
       },
       [](S& s, C c) {
         // Only queues the request, together with its script line; no picture is taken at this
         // point.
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

namespace {

// The lines a recording starts with; none may follow a command.
bool headerLine(const std::vector<std::string>& w, const std::string& line, ScriptHeader& h, std::string& err) {
  // Returns true when the first word is a header word, even if the rest is wrong. The caller must
  // therefore look at err as well; false means that the line should be tried as a command.
  const std::string& v = w[0];
  auto usage = [&](const char* u) {
    err = std::string("usage: ") + u;
    return true;
  };
  if (v == "seed") {
    if (w.size() != 2) return usage("seed N");
    std::uint64_t n = 0;
    auto r = std::from_chars(w[1].data(), w[1].data() + w[1].size(), n);
    // The number is read as unsigned and must fill the word, so "-1", "+1" and "7a" are refused.
    // The value is stored even then, but parse gives up on the whole script when err is set.
    if (r.ec != std::errc() || r.ptr != w[1].data() + w[1].size()) err = "seed must be a whole number, not \"" + w[1] + "\"";
    h.seed = n;
    return true;
  }
  if (v == "scene") {
    long long n = 0;
    if (w.size() != 2) return usage("scene INDEX");
    if (!toLong(w[1], n) || n < 0 || n > INT32_MAX) err = "scene must be a build index, not \"" + w[1] + "\"";
    h.scene = static_cast<int>(n);
    return true;
  }
  if (v == "window") {
    if (w.size() != 3) return usage("window WIDTH HEIGHT");
    int x = 0, y = 0;
    err = windowSize(w[1], w[2], "window", x, y);
    h.window = {x, y};
    return true;
  }
  if (v == "dt") {
    double d = 0;
    if (w.size() != 2) return usage("dt SECONDS");
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!toDouble(w[1], d) || !(d >= kMinDt && d <= kMaxDt))
      err = "dt must be a number of seconds from " + numText(kMinDt) + " to " + numText(kMaxDt) + ", not \"" + w[1] + "\"";
    h.dt = d;
    return true;
  }
  if (v == "bot") {
    if (w.size() != 1) return usage("bot");
    h.bot = true;
    return true;
  }
  if (v == "offline") {
    if (w.size() != 1) return usage("offline");
    h.offline = true;
    return true;
  }
  if (v == "set") {
    if (w.size() < 2) return usage("set KEY VALUE");
    // The value is the rest of the line, spaces and all.
    const std::size_t at = line.find(w[1], line.find("set") + 3) + w[1].size();
    // For "set name Big Red" the key ends at position 8, which leaves " Big Red". The key is
    // searched for after "set" itself, so the match is the second word.
    std::string value = at < line.size() ? line.substr(at) : "";
    // Drops the blanks before the value and keeps those inside and after it. If nothing but blanks
    // is left, the search finds no position and the erase empties the string, so "set KEY" gives
    // an empty value.
    value.erase(0, value.find_first_not_of(" \t"));
    h.settings.emplace_back(w[1], value);
    return true;
  }
  return false;
}

}  // namespace

// Stops at the first error and returns nothing, with the text in error as "script:LINE: ...". A
// script that parses has had its words checked, but not whether its objects exist.
std::optional<Script> Script::parse(const std::string& text, std::string& error, double dt) {
  Script s;
  std::istringstream in(text);
  std::string line;
  // Counts blank and comment lines as well, so the number in an error matches the line in the
  // text.
  int n = 0;
  bool header = true;
  while (std::getline(in, line)) {
    ++n;
    // getline splits at the newline only, so a line with a Windows ending still carries a carriage
    // return, which would otherwise end up in the prefs record or a set value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto failAt = [&](const std::string& m) {
      error = "script:" + std::to_string(n) + ": " + m;
      return std::nullopt;
    };
    // The record is JSON, which may hold '#': it is the whole rest of its line.
    const std::size_t lead = line.find_first_not_of(" \t");
    // This has to come before stripComment, which could cut the JSON at a '#'. The space is part
    // of the match, so a longer word that merely begins with prefs is not taken for it.
    if (lead != std::string::npos && line.compare(lead, 6, "prefs ") == 0) {
      if (!header) return failAt("prefs belongs to the header, before the first command");
      std::string json = line.substr(lead + 6);
      if (!nlohmann::json::accept(json)) return failAt("prefs must be one JSON object on its line");
      s.header.prefs = std::move(json);
      continue;
    }
    line = stripComment(line);
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    std::string err;
    if (headerLine(w, line, s.header, err)) {
      if (!err.empty()) return failAt(err);
      // The header has been filled in by now, but a misplaced line makes parse return nothing, so
      // the change is not seen.
      if (!header) return failAt(w[0] + " belongs to the header, before the first command");
      // Header lines cannot follow a command, so this value is settled before the first wait is
      // checked against it.
      if (s.header.dt) dt = *s.header.dt;
      continue;
    }
    header = false;
    ScriptCommand c;
    c.line = n;
    c.verb = w[0];
    c.args.assign(w.begin() + 1, w.end());
    Parser p{c, err, dt};
    const Verb* v = ScriptPlayer::Verbs::find(c.verb);
    // The result is ignored on purpose: the call only fills err, and the next line then fails on
    // the null verb before using it.
    if (!v) p.bad("unknown command \"" + c.verb + "\"");
    if (!v || !v->parse(p)) return failAt(err);
    s.commands.push_back(std::move(c));
  }
  return s;
}

// Lets a run without a window refuse a script before its first frame. The first command that
// cannot be played decides the text; verbs with a null check are passed over.
std::string Script::headlessError() const {
  for (const ScriptCommand& c : commands)
    if (const Verb* v = ScriptPlayer::Verbs::find(c.verb); v && v->check)
      if (std::string e = v->check(c, true); !e.empty()) return e;
  return "";
}

ScriptPlayer::ScriptPlayer(Script s, Engine& e, InputFeed& feed) : script_(std::move(s)), engine_(e), feed_(feed) {}

// Returns false so that an action can write "return s.fail(...)". Once error_ is set, later calls
// of beforeFrame return false at once.
bool ScriptPlayer::fail(const ScriptCommand& c, const std::string& message) {
  error_ = "script:" + std::to_string(c.line) + ": " + message;
  return false;
}

// The form of the selector picks the search: "#Tag" gives the objects with that tag, "@Type" those
// with such a component, anything with a '/' is a path, and the rest is a plain name. No match
// gives an empty list and no error; callers decide whether that matters.
std::vector<GameObject*> ScriptPlayer::select(Engine& e, const std::string& sel) {
  std::vector<GameObject*> out;
  if (sel.empty()) return out;
  if (sel[0] == '#') return e.findAllWithTag(sel.substr(1));
  if (sel[0] == '@') {
    // A type name the registry does not know gives an empty list, just as a known type that no
    // object carries does.
    const TypeInfo* t = Registry::get().find(sel.substr(1));
    if (!t) return out;
    for (GameObject* o : e.allObjects()) {
      if (!o->activeInHierarchy() || o->removing()) continue;
      for (auto& c : o->components())
        if (c->typeInfo() == t) {
          out.push_back(o);
          // An object with two components of the type is listed once.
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
      // A plain name stops at the first active object that bears it, so later objects of the same
      // name need a path or a tag to be reached.
      break;
    }
  return out;
}

// When several objects match, the first in select's order is taken without complaint. On null the
// error is already stored.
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
  // Recorded before it is played, so a command that then fails is in the recording too. Verbs
  // without the mark leave nothing here, as their input is heard through the feed and would
  // otherwise be recorded twice.
  if (recorder_ && v && v->recordAsWritten) {
    std::string text = c.verb;
    for (const std::string& a : c.args) text += " " + a;
    recorder_->command(text);
  }
  return v ? v->play(*this, c) : fail(c, "unknown command \"" + c.verb + "\"");
}

// Builds the event SDL would send for a real gamepad and gives it to the same handler. For a
// stick, down is ignored and the command's number is used.
void ScriptPlayer::padEvent(const ScriptCommand& c, bool down) {
  SDL_Event e{};
  if (c.hasInt) {
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(c.button);
    // Scales -1 to 1 onto -32767 to 32767: 0.5 gives 16383.5, which lround takes to 16384. The
    // parser's range check keeps the result within 16 bits.
    e.caxis.value = static_cast<Sint16>(std::lround(c.number * 32767));
  } else {
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(c.button);
  }
  pad_.handle(e, feed_.input(), feed_.touch(), UiPointer::current(), TouchControlRig::levelPlays());
}

// Call once before each frame; true means run the frame, false that the script is over. The order
// matters: whatever the last frame pressed is let go first, then postponed presses go down, then
// pauses count, and only then are new commands played.
bool ScriptPlayer::beforeFrame(double dt) {
  if (error_ || quit_) return false;
  // The list is emptied before the loop starts. The temporary command leaves hasInt unset, so
  // padEvent treats the number as a button and not as a stick.
  for (int b : std::exchange(padUps_, {})) {
    ScriptCommand up;
    up.button = b;
    padEvent(up, false);
  }
  pad_.frame(feed_.input(), feed_.touch());
  // Keys pressed for one frame go up in this one.
  justReleased_ = std::move(releases_);
  releases_.clear();
  for (const Release& r : justReleased_) {
    if (r.mouse)
      feed_.mouseButton(r.button, false);
    else
      feed_.key(r.key, false);
  }
  // A tap lifts in the frame after it went down.
  for (const glm::vec2& p : tapUps_) feed_.pointerUp(p.x, p.y);
  tapUps_.clear();
  std::vector<ScriptCommand> deferred;
  // Taken out before use, as commands played later in this same call may postpone new presses into
  // deferred_.
  deferred.swap(deferred_);
  for (const ScriptCommand& c : deferred) {
    feed_.key(c.key, true);
    // A postponed press still lasts one frame, so its release is queued now; a postponed hold
    // stays down.
    if (c.verb == "press") releases_.push_back({false, c.key, 0});
  }
  // The call that plays "frames 3" already uses one of them, leaving 2. The next two calls bring
  // that to 0, and the fourth goes on to the next command.
  if (framesLeft_ > 0) {
    --framesLeft_;
    return true;
  }
  // The small margin absorbs rounding. Taking 0.1 from 1.0 ten times leaves about 1.4e-16 and not
  // 0, and a test against 0 would add an eleventh frame. A wait that is no multiple of dt is
  // rounded up: 0.25 s at 0.1 takes 3 frames.
  if (waitLeft_ > 1e-9) {
    waitLeft_ -= dt;
    return true;
  }
  while (next_ < script_.commands.size()) {
    // Commands run one after another within a single frame until a pause, a quit or an error. The
    // index moves on before the command is played, so none is played twice.
    const ScriptCommand& c = script_.commands[next_++];
    if (!exec(c)) return false;
    // A quit ends the run here and skips the extra last frame that a script gets when it simply
    // runs out of commands.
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
