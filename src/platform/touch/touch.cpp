/*
 * Turns finger events into the axes, buttons, keys and mouse buttons that game code polls. A
 * finger going down is given to the interface or to one control, and that control then writes what
 * it drives into the `TouchControls` passed to it. Stick axes change at once, while look motion
 * and button edges are gathered and only become readable at the next `beginFrame`. Controls and
 * rigs list themselves when constructed, which is how hit testing and the mute rule find them.
 */
#include "platform/touch/touch.h"

#include "platform/core/screen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/input/player_settings.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui.h"

namespace ht {

namespace {

// Borrowed pointers in construction order, which `controlAt` walks backwards as drawing order. A
// function-local static exists by the time the first control registers, whatever the order of
// static initialisation.
std::vector<TouchControl*>& controls() {
  static std::vector<TouchControl*> c;
  return c;
}

std::vector<const TouchControlRig*>& rigs() {
  static std::vector<const TouchControlRig*> r;
  return r;
}

// Not owned: an installed object has to be replaced or set to null before it is destroyed, or
// `current()` would hand out a dangling reference.
TouchControls*& installed() {
  static TouchControls* t = nullptr;
  return t;
}

// Rigs still being built from content are not part of a scene yet.
bool inScene(const TouchControlRig* r) { return r->handleId().index != 0 && r->gameObject().inEngine(); }

}  // namespace

// ---- layout and stick maths ----

float touchScale(int w, int h) { return uiScale(w, h); }

// The UI's own placement, so a finger lands where the control is drawn.
ScreenRect touchRectOf(const GameObject& o, int w, int h) {
  const std::optional<UiRect> r = uiRectOf(o, w, h);
  if (!r) return {};  // not drawn: under no shown canvas
  return {r->x, r->y, r->w, r->h};
}

glm::vec2 stickValue(glm::vec2 centre, float radius, glm::vec2 finger) {
  // Written as a negated test so that a NaN radius is caught along with zero and negative ones,
  // before the division.
  if (!(radius > 0)) return {0, 0};
  // With centre (100, 100) and radius 50, a finger at (125, 75) reads (0.5, 0.5). One at (200,
  // 100) gives (2, 0), which the length division below brings to (1, 0) with its direction kept.
  glm::vec2 v{(finger.x - centre.x) / radius, (centre.y - finger.y) / radius};
  const float len = glm::length(v);
  if (len > 1) v /= len;
  return v;
}

// ---- the controls ----

TouchControl::TouchControl() { controls().push_back(this); }
TouchControl::~TouchControl() { std::erase(controls(), this); }
const std::vector<TouchControl*>& TouchControl::all() { return controls(); }

bool TouchControl::shown() const {
  // The handle test comes first, so a control that has no handle yet is turned away before its
  // game object is asked for.
  if (handleId().index == 0 || !gameObject().inEngine() || !isActiveAndEnabled()) return false;
  const TouchControlRig* rig = gameObject().GetComponentInParent<TouchControlRig>();
  return !rig || rig->isActiveAndEnabled();
}

void TouchStick::describe(TypeBuilder<TouchStick>& t) {
  t.field("horizontal", &TouchStick::horizontal)
      .field("vertical", &TouchStick::vertical)
      .field("radius", &TouchStick::radius)
      .field("knob", &TouchStick::knob);
}

void TouchStick::drive(TouchControls& t, glm::vec2 value) {
  t.setAxis(horizontal, value.x);
  t.setAxis(vertical, value.y);
  if (GameObject* k = knob.get())
    if (RectLayout* l = k->GetComponent<RectLayout>()) {
      const RectLayout* own = GetComponent<RectLayout>();
      // Stays in reference pixels, unlike the radius in `fingerMove`, because it feeds a layout
      // offset. With no radius and a 200 x 160 control, r is 80, so a value of 0.5 shifts the knob
      // by 40.
      const float r = radius > 0 ? radius : own ? std::min(own->size.x, own->size.y) * 0.5f : 0.0f;
      l->offset = value * r;
    }
}

void TouchStick::fingerDown(TouchControls& t, glm::vec2 p) {
  held_ = true;
  // Landing counts as a move, so a finger that comes down off-centre deflects the stick without
  // having to drag first.
  fingerMove(t, p, p);
}
void TouchStick::fingerMove(TouchControls& t, glm::vec2, glm::vec2 to) {
  const ScreenRect r = touchRectOf(gameObject(), t.screenWidth(), t.screenHeight());
  // The finger is measured in window pixels, so a set radius is scaled up to them: 100 at a touch
  // scale of 1.5 and a size fraction of 0.8 becomes 120. The other branch needs no scaling, since
  // the rect is already in window pixels.
  const float px = radius > 0 ? radius * touchScale(t.screenWidth(), t.screenHeight()) *
                                     PlayerSettings::get().fraction("touchSize")
                               : std::min(r.w, r.h) * 0.5f;
  drive(t, stickValue(r.centre(), px, to));
}
void TouchStick::fingerUp(TouchControls& t) {
  held_ = false;
  // Axes keep their last value until written, so without this zero the game would go on reading
  // the old deflection.
  drive(t, {0, 0});
}
// Hidden or removed under the finger: it springs back.
void TouchStick::OnDisable() {
  if (held_) fingerUp(TouchControls::current());
}

void TouchLookArea::describe(TypeBuilder<TouchLookArea>& t) {
  t.field("horizontal", &TouchLookArea::horizontal)
      .field("vertical", &TouchLookArea::vertical)
      .field("scale", &TouchLookArea::scale);
}

void TouchLookArea::fingerMove(TouchControls& t, glm::vec2 from, glm::vec2 to) {
  // Motion is pooled by horizontal axis name: areas sharing that name add into one entry, and the
  // last one moved decides the vertical name.
  auto it = t.looks_.find(horizontal);
  if (it == t.looks_.end()) it = t.looks_.emplace(horizontal, std::pair{vertical, TouchControls::Look{}}).first;
  it->second.first = vertical;
  TouchControls::Look& l = it->second.second;
  const PlayerSettings::Look gain = PlayerSettings::get().look(true);
  const float k = scale * gain.sensitivity;
  // However many moves a frame has, its motion is at most the screen's size.
  const float w = static_cast<float>(t.screenW_) * std::fabs(k), h = static_cast<float>(t.screenH_) * std::fabs(k);
  // The running sum is clamped, not the single move: at k = 0.1 on a 1280 pixel wide screen it
  // stays within -128 to 128. The limits use the absolute value of k, so a negative scale still
  // gives `clamp` a low bound below the high one.
  l.dx = std::clamp(l.dx + (to.x - from.x) * k, -w, w);
  l.dy = std::clamp(l.dy + (from.y - to.y) * k * gain.ySign, -h, h);  // up is positive
  l.moved = true;
}

void readField(const Json& j, TouchKeyName& v, LoadContext& ctx) {
  std::string name;
  readField(j, name, ctx);
  // An empty name means no key and is not looked up, so it does not count as an unknown one.
  if (name.empty()) {
    v.key = Key::None;
    return;
  }
  if (!keyFromName(name, v.key)) ctx.fail("unknown key \"" + name + "\"");
}

void readField(const Json& j, TouchMouseButton& v, LoadContext& ctx) {
  int b = -1;
  readField(j, b, ctx);
  if (b < -1 || b >= InputState::kMouseButtons) ctx.fail("a mouse button is 0, 1 or 2 (-1 for none)");
  v.index = b;
}

void TouchButton::describe(TypeBuilder<TouchButton>& t) {
  t.field("button", &TouchButton::button).field("key", &TouchButton::key).field("mouseButton", &TouchButton::mouseButton);
}

// Runs f on the edge of each output that is set, up to three for one button. The key test also
// keeps `None` and `Count` from being used as an array index.
template <class F>
void TouchButton::each(TouchControls& t, F f) const {
  if (!button.empty()) f(t.buttonEdge(button));
  if (key.key > Key::None && key.key < Key::Count) f(t.keys_[static_cast<std::size_t>(key.key)]);
  if (mouseButton.index >= 0) f(t.mouse_[static_cast<std::size_t>(mouseButton.index)]);
}

// A tap between two frames still shows for one.
void TouchButton::fingerDown(TouchControls& t, glm::vec2) {
  each(t, [](TouchControls::Edge& e) { e.pulse = true; });
}
void TouchButton::holdFor(TouchControls& t) const {
  // A count rather than a flag: when two buttons drive the same edge and one finger lifts, the
  // other still holds it.
  each(t, [](TouchControls::Edge& e) { ++e.fingers; });
}

// ---- the rig ----

TouchControlRig::TouchControlRig() { rigs().push_back(this); }
TouchControlRig::~TouchControlRig() { std::erase(rigs(), this); }

void TouchControlRig::describe(TypeBuilder<TouchControlRig>& t) { t.field("sticks", &TouchControlRig::sticks); }

int TouchControlRig::count() { return static_cast<int>(std::count_if(rigs().begin(), rigs().end(), inScene)); }
bool TouchControlRig::anyShown() {
  return std::any_of(rigs().begin(), rigs().end(),
                     [](const TouchControlRig* r) { return inScene(r) && r->isActiveAndEnabled(); });
}

bool TouchControlRig::levelPlays() {
  const Engine* e = Engine::currentOrNull();
  return anyShown() && e && e->time.timeScale > 0;
}

// ---- controls ----

bool TouchControls::muted() { return TouchControlRig::count() > 0 && !TouchControlRig::anyShown(); }

void TouchControls::setAxis(std::string_view name, float v) {
  // The map's transparent comparison lets a `string_view` be looked up directly; a string is built
  // only for a name seen for the first time.
  auto it = axes_.find(name);
  if (it == axes_.end())
    axes_.emplace(std::string(name), v);
  else
    it->second = v;
}
float TouchControls::axis(std::string_view name) const {
  if (muted()) return 0;
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.0f : it->second;
}

// Creates an idle edge for a new name. Map nodes do not move, so the reference stays good when
// other names are added.
TouchControls::Edge& TouchControls::buttonEdge(std::string_view name) {
  auto it = buttons_.find(name);
  if (it == buttons_.end()) it = buttons_.emplace(std::string(name), Edge{}).first;
  return it->second;
}
void TouchControls::setButton(std::string_view name, bool held) { buttonEdge(name).raw = held; }
void TouchControls::pressButton(std::string_view name) { buttonEdge(name).pulse = true; }

// ---- fingers ----

void TouchControls::setScreen(int w, int h) {
  // A zero or negative size is ignored and the last good one kept, which also keeps the bounds in
  // `onScreen` in the order `std::clamp` requires.
  if (w > 0 && h > 0) {
    screenW_ = w;
    screenH_ = h;
  }
}

// One pass from the top down finds two candidates: `hit`, the first control that contains the
// point, and `near`, the closest one whose box contains it only once widened to a fingertip.
TouchControl* TouchControls::controlAt(glm::vec2 p) const {
  if (muted()) return nullptr;
  const auto& all = TouchControl::all();
  // The last in scene order is drawn on top, so it takes the finger. A control
  // drawn smaller than a fingertip takes it that far around its middle too,
  // before a large area under it (the look area, a stick) does.
  const float reach = kMinTouchDp * screenDensity() * 0.5f;
  TouchControl* hit = nullptr;
  TouchControl* near = nullptr;
  float hitSide = 0, nearest = 0;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!(*it)->shown()) continue;
    const ScreenRect r = touchRectOf((*it)->gameObject(), screenW_, screenH_);
    if (r.contains(p)) {
      if (!hit) {
        hit = *it;
        hitSide = std::min(r.w, r.h);
      }
      continue;
    }
    const glm::vec2 d = glm::abs(p - r.centre());
    // Only a control narrower or lower than twice `reach` can pass here. With a reach of 24, a 30
    // x 30 button takes a finger 20 pixels from its middle, though its own edge is at 15. On equal
    // distance the upper control stays.
    if (r.w > 0 && r.h > 0 && d.x <= std::max(r.w * 0.5f, reach) && d.y <= std::max(r.h * 0.5f, reach) &&
        (!near || glm::dot(d, d) < nearest)) {
      near = *it;
      nearest = glm::dot(d, d);
    }
  }
  // A hit keeps the finger unless it is large and a small control is near. With a reach of 24 the
  // limit is 96: a 60 pixel button keeps its finger, while a 600 pixel look area gives it up to
  // the button beside it.
  if (hit && (!near || hitSide < 4 * reach)) return hit;
  return near;
}

glm::vec2 TouchControls::fingerAt(long long id) const {
  auto it = fingers_.find(id);
  return it == fingers_.end() ? glm::vec2(0) : it->second.pos;
}

void TouchControls::release(Finger& f) {
  // The control may be gone by now, in which case only the reference is cleared. The finger's
  // entry stays, so its later moves and its lift are still recognised.
  if (TouchControl* c = f.control.get()) c->fingerUp(*this);
  f.control = nullptr;
}

// A finger is on the screen, whatever a script or driver says.
glm::vec2 TouchControls::onScreen(glm::vec2 p) const {
  return {std::clamp(p.x, 0.0f, static_cast<float>(screenW_)), std::clamp(p.y, 0.0f, static_cast<float>(screenH_))};
}

void TouchControls::touchDown(long long id, glm::vec2 p) {
  p = onScreen(p);
  // Lifting the old finger first lets its control or the interface finish, and erases the entry so
  // the new touch starts from a blank one.
  if (auto it = fingers_.find(id); it != fingers_.end()) touchUp(id, it->second.pos);
  Finger& f = fingers_[id];
  f.pos = p;
  // A paused game takes no orders from its controls: they would act on the resume.
  Engine* e = Engine::currentOrNull();
  TouchControl* under = e && e->time.timeScale == 0 ? nullptr : controlAt(p);
  // With no control under the finger the interface gets it unasked; over a control it must claim
  // the point through `takes`. While one finger works the interface, a second goes to the control
  // beneath it, if there is one.
  if (ui_ && !interfaceHeld_ && (!under || ui_->takes(p))) {
    f.onInterface = interfaceHeld_ = true;
    ui_->down(p);
    return;
  }
  f.control = under;
  if (TouchControl* c = f.control.get()) c->fingerDown(*this, p);
}

void TouchControls::touchMove(long long id, glm::vec2 p) {
  p = onScreen(p);
  auto it = fingers_.find(id);
  if (it == fingers_.end()) return;
  const glm::vec2 from = it->second.pos;
  // Stored before the callbacks, so `fingerAt` already gives the new position if one of them asks.
  it->second.pos = p;
  if (it->second.onInterface && ui_) ui_->move(p);
  if (TouchControl* c = it->second.control.get()) c->fingerMove(*this, from, p);
}

void TouchControls::touchUp(long long id, glm::vec2 p) {
  auto it = fingers_.find(id);
  if (it == fingers_.end()) return;
  // Delivers the last stretch of the drag before the lift, so look motion is not lost and the
  // interface sees a move to p before its `up`.
  touchMove(id, p);
  if (it->second.onInterface) {
    // Cleared even when the interface has since been unset; otherwise no later finger could work a
    // new one.
    interfaceHeld_ = false;
    if (ui_) ui_->up(p);
  }
  release(it->second);
  fingers_.erase(it);
}
// Looks up without creating, unlike `buttonEdge`. Null covers both a muted layer and an unknown
// name, and the readers take it as no press, no hold and no release.
const TouchControls::Edge* TouchControls::findButton(std::string_view name) const {
  if (muted()) return nullptr;
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : &it->second;
}
bool TouchControls::button(std::string_view name) const {
  const Edge* e = findButton(name);
  return e && e->held;
}
bool TouchControls::buttonDown(std::string_view name) const {
  const Edge* e = findButton(name);
  return e && e->held && !e->was;
}
bool TouchControls::buttonUp(std::string_view name) const {
  const Edge* e = findButton(name);
  return e && !e->held && e->was;
}

void TouchControls::setVirtualKey(Key k, bool held) {
  if (k > Key::None && k < Key::Count) keys_[static_cast<std::size_t>(k)].raw = held;
}
void TouchControls::setVirtualMouseButton(int b, bool held) {
  if (b >= 0 && b < InputState::kMouseButtons) mouse_[static_cast<std::size_t>(b)].raw = held;
}

bool TouchControls::key(Key k) const {
  // The device is asked before the mute test, so a hidden rig cannot silence a real key.
  if (InputState::current().key(k)) return true;
  if (k <= Key::None || k >= Key::Count || muted()) return false;
  return keys_[static_cast<std::size_t>(k)].held;
}
bool TouchControls::keyDown(Key k) const {
  if (InputState::current().keyDown(k)) return true;
  if (k <= Key::None || k >= Key::Count || muted()) return false;
  const Edge& e = keys_[static_cast<std::size_t>(k)];
  // Judged on the on-screen edge alone: pressing the on-screen key reports a new press even while
  // the same device key is already held.
  return e.held && !e.was;
}
bool TouchControls::mouseButton(int b) const {
  if (InputState::current().mouseButton(b)) return true;
  if (b < 0 || b >= InputState::kMouseButtons || muted()) return false;
  return mouse_[static_cast<std::size_t>(b)].held;
}
bool TouchControls::mouseButtonDown(int b) const {
  if (InputState::current().mouseButtonDown(b)) return true;
  if (b < 0 || b >= InputState::kMouseButtons || muted()) return false;
  const Edge& e = mouse_[static_cast<std::size_t>(b)];
  return e.held && !e.was;
}

// The order matters: hidden controls let go first, then finger counts are rebuilt from what is
// left, and the edges latch last because `latch` reads those counts.
void TouchControls::beginFrame() {
  // A control hidden or removed under a finger lets go of it; the finger stays down on nothing.
  for (auto& [id, f] : fingers_)
    if (TouchControl* c = f.control.get(); c && !c->shown()) release(f);
    else if (!c) f.control = nullptr;
  // Buttons are held by the fingers on them now, so one removed under a finger lets go.
  for (auto& [name, e] : buttons_) e.fingers = 0;
  for (Edge& e : keys_) e.fingers = 0;
  for (Edge& e : mouse_) e.fingers = 0;
  for (auto& [id, f] : fingers_)
    if (auto* b = dynamic_cast<TouchButton*>(f.control.get())) b->holdFor(*this);
  // Look motion is per frame: a still finger reads 0 once, then the axes are left alone.
  for (auto& [h, entry] : looks_) {
    Look& l = entry.second;
    // A drag lasting one frame writes its motion, then 0 on the next frame through `movedLast`.
    // From the third frame nothing is written, so a value set by a script on the same axis
    // survives.
    if (l.moved || l.movedLast) {
      const float x = l.moved ? l.dx : 0.0f, y = l.moved ? l.dy : 0.0f;
      setAxis(h, x);
      setAxis(entry.first, y);
      // The finger is the phone's pointer, as the mouse is on a desktop.
      InputState::current().setPointerAxis(h, x);
      InputState::current().setPointerAxis(entry.first, y);
    }
    l.movedLast = l.moved;
    l.moved = false;
    l.dx = l.dy = 0;
  }
  // A tap that came and went between frames latches to held with `was` false, so it reads as down.
  // The next latch drops `held` and sets `was`, so it reads as up for one frame.
  for (auto& [name, e] : buttons_) e.latch();
  for (Edge& e : keys_) e.latch();
  for (Edge& e : mouse_) e.latch();
}

// Callers need no null check: with nothing installed they all share one fallback object that lives
// as long as the process.
TouchControls& TouchControls::current() {
  static TouchControls fallback;
  TouchControls* t = installed();
  return t ? *t : fallback;
}
void TouchControls::setCurrent(TouchControls* t) { installed() = t; }

}  // namespace ht
