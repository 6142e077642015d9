// The animator's state machine. Sections: runtime set-up and the controller
// (top) · parameters · layers and states · IK goals · the step (advance, root
// motion, the IK pass) · the pass and the type. Binding to the rig and
// posing: animator_rig.cpp.
#include "platform/anim/animator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "platform/anim/animator_runtime.h"
#include "platform/anim/controller_asset.h"
#include "platform/anim/pose.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"

namespace ht {

namespace {

void destroyRuntime(Animator::Runtime* r) { delete r; }

// Starts afresh from the asset's defaults. The memo must go too, because its indices and name
// pointers belong to the previous asset. With a null asset there are no parameters or layers left,
// so lookups fail and layer queries give their empty answers.
void install(Animator::Runtime& r, const std::shared_ptr<const ControllerAsset>& a) {
  r.asset = a;
  r.params.clear();
  r.layers.clear();
  r.memo.fill({});
  r.rig.asset = nullptr;  // bound again on the next pose
  if (!a) return;
  // An Int parameter keeps its value in f as well, because Greater, Less and the root motion
  // scales read f whatever the type.
  for (const ParamDef& p : a->params)
    r.params.push_back({p.type == ParamType::Int ? static_cast<float>(p.i) : p.f, p.i, p.b, 0});
  for (std::size_t i = 0; i < a->layers.size(); ++i) {
    Animator::Runtime::Layer l;
    l.weight = i == 0 ? 1.0f : a->layers[i].weight;
    l.state = a->layers[i].defaultState;
    r.layers.push_back(l);
  }
}

bool holds(const Condition& c, const std::vector<Animator::Runtime::Param>& p) {
  const auto& v = p[static_cast<std::size_t>(c.param)];
  switch (c.op) {
    case Condition::Is:
      return v.b == c.b;
    case Condition::Greater:
      return v.f > c.x;
    case Condition::Less:
      return v.f < c.x;
    case Condition::Equals:
      return v.i == c.n;
    case Condition::NotEqual:
      return v.i != c.n;
  }
  return false;
}

// The exit time is measured in cycles on a clock that is not wrapped: with an exit time of 0.9, a
// loop at 1.2 still passes. A transition without conditions needs its exit time alone, and one
// with neither is ready at once.
bool ready(const TransitionDef& t, double sourceTime, const std::vector<Animator::Runtime::Param>& p) {
  if (t.exitTime && sourceTime < static_cast<double>(*t.exitTime)) return false;
  for (const Condition& c : t.when)
    if (!holds(c, p)) return false;
  return true;
}

// A transition without duration switches on the spot and never sets next, which also keeps
// advance() from dividing by zero. Otherwise the old state stays current while the new one fades
// in beside it.
void begin(Animator::Runtime::Layer& l, const TransitionDef& t) {
  if (t.duration <= 0) {
    l.state = t.to;
    l.time = 0;
    return;
  }
  l.next = t.to;
  l.nextTime = 0;
  l.elapsed = 0;
  l.duration = t.duration;
}

// The state's own transitions go before those from any state, and within a list the first ready
// one wins, so order in the asset is priority.
void tryTransitions(const LayerDef& ld, Animator::Runtime::Layer& l, const std::vector<Animator::Runtime::Param>& p) {
  for (const TransitionDef& t : ld.from[static_cast<std::size_t>(l.state)])
    if (ready(t, l.time, p)) return begin(l, t);
  // Without the test on the target, an any-state transition whose condition stays true would
  // restart its own state again and again.
  for (const TransitionDef& t : ld.any)
    if (t.to != l.state && ready(t, l.time, p)) return begin(l, t);
}

// How often a clock going from t0 to t1 passes the moment `at` of its cycle:
// at most once for a state that plays once, once a cycle for a loop.
int passes(double t0, double t1, double at, bool loop) {
  // The span includes t0 and excludes t1, so an event exactly on a step's end fires in the next
  // step and not in both.
  if (!(t1 > t0)) return 0;
  if (!loop) return t0 <= at && at < t1 ? 1 : 0;
  // For a loop going from 0.9 to 2.3 with at = 0.25, first is 1 and last is 2: the moments 1.25
  // and 2.25 give two passes.
  const double first = std::max(0.0, std::ceil(t0 - at));  // smallest k with at + k >= t0
  const double last = std::ceil(t1 - at) - 1;               // largest k with at + k < t1
  return last >= first ? static_cast<int>(last - first + 1) : 0;
}

// The time is handed on unwrapped, so 2.5 on a loop means halfway through the third cycle.
AnimatorStateInfo infoOf(const StateDef& s, double t) {
  AnimatorStateInfo i;
  i.fullName = s.name;
  i.tags = s.tags;
  i.normalizedTime = static_cast<float>(t);
  i.length = s.length;
  i.loop = s.loop;
  return i;
}

// Live animators sorted by creation, so the pass runs them in that order.
// Never freed: an engine torn down at exit may still remove its animators.
std::vector<Animator*>& registry() {
  static auto* r = new std::vector<Animator*>;
  return *r;
}

// Tests may advance an animator by hand with no engine around.
template <class F>
void guarded(Engine* e, Component* c, const char* hook, F&& f) {
  if (e)
    e->guard(c, hook, f);
  else
    f();
}
std::uint64_t gSerial = 0;

}  // namespace

bool AnimatorStateInfo::IsTag(std::string_view t) const { return std::find(tags.begin(), tags.end(), t) != tags.end(); }

Animator::Animator() : rt_(new Runtime, &destroyRuntime), serial_(++gSerial) {}

// Takes the pointer out of the registry, which would otherwise outlive the animator. It does no
// harm if the animator was already disabled.
Animator::~Animator() { OnDisable(); }

// The serial number fixes the place in the list, so an animator switched off and on again returns
// to its old turn. The check before the insert keeps it from being listed twice.
void Animator::OnEnable() {
  engine_ = Engine::currentOrNull();
  auto& reg = registry();
  auto it =
      std::lower_bound(reg.begin(), reg.end(), serial_, [](Animator* a, std::uint64_t s) { return a->serial_ < s; });
  if (it == reg.end() || *it != this) reg.insert(it, this);
}

void Animator::OnDisable() {
  auto& reg = registry();
  auto it =
      std::lower_bound(reg.begin(), reg.end(), serial_, [](Animator* a, std::uint64_t s) { return a->serial_ < s; });
  if (it != reg.end() && *it == this) reg.erase(it);
}

// Kept out of line so the check in sync() stays a compare and a branch.
[[gnu::noinline, gnu::cold]] void Animator::reinstall() const {
  Runtime& r = *rt_;
  install(r, controller.shared());
  if (r.asset && Log::get().tracing()) Log::get().trace("anim ", gameObject().path(), " controller ", r.asset->name);
}

[[gnu::noinline, gnu::cold]] void Animator::traceState(int layer, const std::string& name) const {
  if (layer == 0)
    Log::get().trace("anim ", gameObject().path(), " state ", name);
  else
    Log::get().trace("anim ", gameObject().path(), " layer ", layer, " state ", name);
}

// Code may assign the controller field directly, so the runtime is compared with it on each use
// and rebuilt when they differ. Go through this before touching layers or parameters, or the
// indices may belong to another asset.
Animator::Runtime& Animator::sync() const {
  Runtime& r = *rt_;
  if (r.asset != controller.shared()) [[unlikely]]
    reinstall();
  return r;
}

void Animator::setController(const AnimControllerRef& asset) {
  // Compared before the field is written. Setting the same controller again keeps the states,
  // times and parameters as they are.
  const bool changed = asset.shared() != rt_->asset;
  controller = asset;
  if (!changed) return;
  Runtime& r = sync();
  ik_.assign(r.layers.size(), IKRecord{});
  deltaPosition_ = glm::vec3(0);
  deltaRotation_ = math::identity();
}

// Returns each layer to its default state at time zero and drops a running transition; parameters
// and layer weights keep their values.
void Animator::Rebind() {
  Runtime& r = sync();
  if (!r.asset) return;
  for (std::size_t i = 0; i < r.layers.size(); ++i) {
    Runtime::Layer& l = r.layers[i];
    const int from = l.state;
    l.state = r.asset->layers[i].defaultState;
    l.time = 0;
    l.next = -1;
    l.nextTime = l.elapsed = 0;
    l.duration = 0;
    if (l.state != from && Log::get().tracing())
      traceState(static_cast<int>(i), r.asset->layers[i].states[static_cast<std::size_t>(l.state)].name);
  }
}

// ---- parameters ----

int Animator::param(std::string_view name, int type) const {
  Runtime& r = sync();
  // Eight slots are picked by the address of the name, so a call that passes the same literal each
  // frame skips the search. The text is compared as well, since a reused buffer can hold another
  // name at the same address.
  const auto at = reinterpret_cast<std::uintptr_t>(name.data());
  Runtime::Memo& m = r.memo[(at ^ (at >> 4)) & 7];
  if (m.key == name.data() && m.len == name.size() && m.type == type &&
      ControllerAsset::same(m.name, name.data(), name.size()))
    return m.index;
  const int i = r.asset ? r.asset->param(name) : -1;
  const ParamDef* def = i >= 0 ? &r.asset->params[static_cast<std::size_t>(i)] : nullptr;
  if (def && static_cast<int>(def->type) == type) {
    // The stored name points into the asset, not at the caller's text, which may be gone by the
    // next call. Failed lookups are not stored.
    m = {name.data(), name.size(), def->name.data(), i, type};
    return i;
  }
  // With an asset, the set is shared by the animators that use it, so a mistake is logged once and
  // not per object or frame. A wrong type gets its own key, such as "Speed/bool", apart from a
  // missing name.
  auto& seen = r.asset ? r.asset->reported : r.reported;
  static const char* const words[] = {"float", "bool", "int"};
  std::string key(name);
  if (def) key += std::string("/") + words[type];
  if (seen.insert(key).second) {
    if (def)
      Log::get().error("Animator on ", gameObject().path(), ": parameter \"", name, "\" is ",
                       words[static_cast<int>(def->type)], ", not ", words[type]);
    else
      Log::get().error("Animator on ", gameObject().path(), ": no parameter \"", name, "\"");
  }
  return -1;
}

void Animator::SetFloat(std::string_view name, float v) {
  const int i = param(name, static_cast<int>(ParamType::Float));
  if (i < 0) return;
  auto& p = rt_->params[static_cast<std::size_t>(i)];
  p.f = v;
  // Clears the damping speed, so a later damped call starts from rest at the new value.
  p.vel = 0;
}

void Animator::SetFloat(std::string_view name, float v, float dampTime, float deltaTime) {
  const int i = param(name, static_cast<int>(ParamType::Float));
  if (i < 0) return;
  auto& p = rt_->params[static_cast<std::size_t>(i)];
  if (dampTime <= 0) {
    p.f = v;
    p.vel = 0;
    return;
  }
  // The speed of the approach is kept in the parameter from call to call, so the caller repeats
  // this each frame until the value arrives.
  p.f = math::smoothDamp(p.f, v, p.vel, dampTime, std::numeric_limits<float>::infinity(), deltaTime);
}

float Animator::GetFloat(std::string_view name) const {
  const int i = param(name, static_cast<int>(ParamType::Float));
  return i < 0 ? 0.0f : rt_->params[static_cast<std::size_t>(i)].f;
}

void Animator::SetBool(std::string_view name, bool v) {
  const int i = param(name, static_cast<int>(ParamType::Bool));
  if (i < 0) return;
  bool& b = rt_->params[static_cast<std::size_t>(i)].b;
  if (b == v) return;
  b = v;
  // Changes only: code writes most bools every frame.
  if (Log::get().tracing()) Log::get().trace("anim ", gameObject().path(), " ", name, " ", v);
}

bool Animator::GetBool(std::string_view name) const {
  const int i = param(name, static_cast<int>(ParamType::Bool));
  return i >= 0 && rt_->params[static_cast<std::size_t>(i)].b;
}

void Animator::SetInteger(std::string_view name, int v) {
  const int i = param(name, static_cast<int>(ParamType::Int));
  if (i < 0) return;
  auto& p = rt_->params[static_cast<std::size_t>(i)];
  if (p.i == v) return;
  p.i = v;
  // Keeps the float copy in step for the conditions and root motion scales that read it.
  p.f = static_cast<float>(v);
  if (Log::get().tracing()) Log::get().trace("anim ", gameObject().path(), " ", name, " ", v);
}

int Animator::GetInteger(std::string_view name) const {
  const int i = param(name, static_cast<int>(ParamType::Int));
  return i < 0 ? 0 : rt_->params[static_cast<std::size_t>(i)].i;
}

// ---- layers and states ----

int Animator::layerCount() const { return static_cast<int>(sync().layers.size()); }

float Animator::GetLayerWeight(int layer) const {
  const Runtime& r = sync();
  if (layer < 0 || layer >= static_cast<int>(r.layers.size())) return 0;
  return layer == 0 ? 1.0f : r.layers[static_cast<std::size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float w) {
  Runtime& r = sync();
  // The base layer cannot be changed and counts as 1. Other weights are stored as given and
  // clamped to 0 to 1 when advance() uses them; NaN and infinity are refused.
  if (layer <= 0 || layer >= static_cast<int>(r.layers.size()) || !std::isfinite(w)) return;
  r.layers[static_cast<std::size_t>(layer)].weight = w;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  const Runtime& r = sync();
  // Also covers a missing controller: there are no layers then, so the asset below is never null.
  if (layer < 0 || layer >= static_cast<int>(r.layers.size())) return {};
  const auto& l = r.layers[static_cast<std::size_t>(layer)];
  return infoOf(r.asset->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(l.state)], l.time);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  const Runtime& r = sync();
  if (layer < 0 || layer >= static_cast<int>(r.layers.size())) return {};
  const auto& l = r.layers[static_cast<std::size_t>(layer)];
  if (l.next < 0) return {};
  return infoOf(r.asset->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(l.next)], l.nextTime);
}

bool Animator::IsInTransition(int layer) const {
  const Runtime& r = sync();
  return layer >= 0 && layer < static_cast<int>(r.layers.size()) && r.layers[static_cast<std::size_t>(layer)].next >= 0;
}

// ---- IK ----

namespace {
// Finds the record of the layer whose IK hooks are running. ikPass() sets ikLayer_ to -1 when it
// ends, so a setter called after that gets null and does nothing.
IKRecord* passRecord(std::vector<IKRecord>& ik, int layer) {
  return layer >= 0 && layer < static_cast<int>(ik.size()) ? &ik[static_cast<std::size_t>(layer)] : nullptr;
}
int goalIndex(AvatarIKGoal g) {
  const int i = static_cast<int>(g);
  return i >= 0 && i < 4 ? i : -1;
}
}  // namespace

void Animator::SetIKPositionWeight(AvatarIKGoal g, float w) {
  IKRecord* rec = passRecord(ik_, ikLayer_);
  if (rec && goalIndex(g) >= 0) rec->goalWeight[goalIndex(g)] = math::clamp01(w);
}

void Animator::SetIKPosition(AvatarIKGoal g, glm::vec3 p) {
  IKRecord* rec = passRecord(ik_, ikLayer_);
  if (rec && goalIndex(g) >= 0) rec->goalPosition[goalIndex(g)] = p;
}

// Until a hook has set a body position in this pass, it is taken as one unit above the object's
// origin.
glm::vec3 Animator::bodyPosition() const {
  const int l = ikLayer_;
  if (l >= 0 && l < static_cast<int>(ik_.size()) && ik_[static_cast<std::size_t>(l)].bodyPositionSet)
    return ik_[static_cast<std::size_t>(l)].bodyPosition;
  return transform().position() + glm::vec3(0, 1, 0);
}

void Animator::setBodyPosition(glm::vec3 p) {
  if (IKRecord* rec = passRecord(ik_, ikLayer_)) {
    rec->bodyPosition = p;
    rec->bodyPositionSet = true;
  }
}

void Animator::SetLookAtPosition(glm::vec3 p) {
  if (IKRecord* rec = passRecord(ik_, ikLayer_)) {
    rec->lookAtPosition = p;
    rec->lookAtSet = true;
  }
}

void Animator::SetLookAtWeight(float weight, float body, float head, float eyes, float clamp) {
  if (IKRecord* rec = passRecord(ik_, ikLayer_)) {
    rec->lookAtWeight = math::clamp01(weight);
    rec->lookAtBody = math::clamp01(body);
    rec->lookAtHead = math::clamp01(head);
    rec->lookAtEyes = math::clamp01(eyes);
    rec->lookAtClamp = math::clamp01(clamp);
  }
}

// ---- the step ----

void Animator::advance(float dt) {
  // Tested again here because the pass works on a copy of the list, and an earlier animator's hook
  // may have disabled this one.
  if (!isActiveAndEnabled()) return;
  Runtime& r = sync();
  if (!r.asset) {
    deltaPosition_ = glm::vec3(0);
    deltaRotation_ = math::identity();
    return;
  }
  const ControllerAsset& a = *r.asset;
  // The controller may have been replaced through the field, which does not resize the IK records.
  if (ik_.size() != a.layers.size()) ik_.assign(a.layers.size(), IKRecord{});
  // Seconds of animation in this step. Negative speeds and times count as zero, so clocks stand
  // still but never run backwards.
  const double s = static_cast<double>(std::max(0.0f, speed)) * static_cast<double>(std::max(0.0f, dt));

  glm::vec3 local(0);
  float turn = 0;
  // Adds a state's movement in the object's own space, weighted by its share. With a velocity of
  // 2, a scaling parameter of 0.5, a state speed of 1, a full share and a step of 0.02 s, it adds
  // 0.02 units.
  auto motion = [&](const StateDef& st, float share) {
    const RootMotionDef& rm = st.rootMotion;
    if (!rm.moves || share <= 0) return;
    const float k = static_cast<float>(s) * st.speed * share;
    glm::vec3 v = rm.velocity;
    for (int i = 0; i < 3; ++i)
      if (rm.scale[i] >= 0) v[i] *= r.params[static_cast<std::size_t>(rm.scale[i])].f;
    local += v * k;
    turn += rm.turnRate * (rm.turnScale >= 0 ? r.params[static_cast<std::size_t>(rm.turnScale)].f : 1.0f) * k;
  };

  // Events fire once the pose is final, so a copy appears where the joint is drawn.
  pending_.clear();
  auto due = [&](const StateDef& st, double from, double to) {
    for (const AnimEventDef& ev : st.events)
      for (int n = passes(from, to, ev.at, st.loop); n > 0; --n) pending_.push_back(&ev);
  };

  for (std::size_t li = 0; li < a.layers.size(); ++li) {
    const LayerDef& ld = a.layers[li];
    Runtime::Layer& l = r.layers[li];
    const int before = l.state;
    const StateDef& cur = ld.states[static_cast<std::size_t>(l.state)];
    const float w = li == 0 ? 1.0f : math::clamp01(l.weight);
    const double t0 = l.time;
    // Layer clocks count cycles, not seconds: a step of 0.02 s in a state 0.5 s long adds 0.04 at
    // normal speed.
    l.time += s * cur.speed / cur.length;
    due(cur, t0, l.time);
    if (l.next < 0) {
      motion(cur, w);
      // Tried after the clock has moved, so the exit time sees this step's end; the blend itself
      // starts with the next step. Since this branch needs next to be empty, a running transition
      // is not interrupted.
      tryTransitions(ld, l, r.params);
    } else {
      const StateDef& nx = ld.states[static_cast<std::size_t>(l.next)];
      const double n0 = l.nextTime;
      l.nextTime += s * nx.speed / nx.length;
      due(nx, n0, l.nextTime);
      // Counted in seconds at the animator's speed; the speeds of the two states do not change how
      // long the blend takes.
      l.elapsed += s;
      // After 0.1 s of a 0.25 s blend p is 0.4, so the old state gives 0.6 of the motion and the
      // new one 0.4.
      const float p = static_cast<float>(std::min(1.0, l.elapsed / l.duration));
      motion(cur, w * (1 - p));
      motion(nx, w * p);
      if (l.elapsed >= l.duration) {
        l.state = l.next;
        // The new state goes on from the time it reached while fading in; starting at zero would
        // make it jump and repeat its events.
        l.time = l.nextTime;
        l.next = -1;
      }
    }
    if (l.state != before && Log::get().tracing())
      traceState(static_cast<int>(li), ld.states[static_cast<std::size_t>(l.state)].name);
  }

  // Turned to world space with the facing before this step's turn, which rootMotion() applies
  // later.
  deltaPosition_ = transform().rotation() * local;
  deltaRotation_ = turn != 0 ? math::angleAxis(turn, glm::vec3(0, 1, 0)) : math::identity();
  poseJoints();
  rootMotion();
  ikPass();
  if (!pending_.empty()) {
    // A copy keeps the asset alive, should an event's call install another controller.
    const std::shared_ptr<const ControllerAsset> keep = r.asset;
    // The list is copied too, because a called operation could advance this animator again and
    // clear pending_ during the loop.
    const std::vector<const AnimEventDef*> run = pending_;
    for (const AnimEventDef* ev : run) fire(*keep, *ev);
  }
}

// An event either calls an operation on a component of this object or spawns a copy of a template;
// a call type, when given, takes precedence. Failures are reported through the asset and do not
// stop the remaining events.
void Animator::fire(const ControllerAsset& a, const AnimEventDef& ev) {
  Engine* e = engine_ ? engine_ : Engine::currentOrNull();
  if (!e) return;
  if (!ev.callType.empty()) {
    const std::string err = callOperation(gameObject(), ev.callType, ev.callOp, 0, false);
    if (!err.empty()) reportOnce(a, "event/" + ev.callType + "." + ev.callOp, where(a, ev.pos) + err);
    return;
  }
  glm::vec3 at = transform().position();
  if (!ev.joint.empty()) {
    const int j = skeleton_ ? skeleton_->skeleton.find(ev.joint) : -1;
    const Transform* t =
        j >= 0 && static_cast<std::size_t>(j) < joints_.size() ? joints_[static_cast<std::size_t>(j)].get() : nullptr;
    if (t)
      at = t->position();
    else
      reportOnce(a, "event-joint/" + ev.joint,
                 where(a, ev.pos) + "no joint " + quoteText(ev.joint) + " in the skeleton of " + gameObject().path() +
                     " for an event; it spawns at the object");
  }
  // The offset follows the object's rotation, even when the position came from a joint.
  at += transform().rotation() * ev.offset;
  try {
    const std::shared_ptr<const Template> t = e->templ(ev.spawn);
    GameObject* copy = e->spawn(*t, at, transform().rotation());
    // Without a positive life, nothing here removes the copy.
    if (copy && ev.life > 0) e->destroy(copy, ev.life);
  } catch (const ContentError& err) {
    reportOnce(a, "event/" + ev.spawn, where(a, ev.pos) + "cannot spawn " + quoteText(ev.spawn) + ": " + err.text());
  }
}

void Animator::rootMotion() {
  Engine* e = engine_ ? engine_ : Engine::currentOrNull();
  bool handled = false;
  const auto& cs = gameObject().components();
  // By index: a hook may add components.
  for (std::size_t i = 0; i < cs.size(); ++i) {
    Component* c = cs[i].get();
    if (!c->hasHook(kAnimMove) || !c->isActiveAndEnabled()) continue;
    guarded(e, c, "OnAnimatorMove", [c] { c->OnAnimatorMove(); });
    handled = true;
  }
  // An active component with the move hook takes over the motion: it can read the deltas, and
  // nothing is applied on top, whatever applyRootMotion says.
  if (handled || !applyRootMotion) return;
  const bool turns = deltaRotation_ != math::identity();
  if (deltaPosition_ == glm::vec3(0) && !turns) return;  // leave still objects untouched for the physics sync
  Runtime& r = *rt_;
  const HandleId back = cs.empty() ? HandleId{} : cs.back()->handleId();
  // The Rigidbody lookup is cached. A new component count, a different last component or a body
  // that no longer resolves causes a fresh search; an object without a body is remembered as well.
  if (cs.size() != r.bodyCount || !(back == r.bodyBack) || (r.body.id().index != 0 && !r.body.get())) {
    r.body = GetComponent<Rigidbody>();
    r.bodyCount = cs.size();
    r.bodyBack = back;
  }
  if (Rigidbody* rb = r.body.get()) {
    rb->setPosition(rb->position() + deltaPosition_);
    // Multiplied on the right, so the turn is about the object's own up axis, also when it is
    // tilted.
    if (turns) rb->setRotation(rb->rotation() * deltaRotation_);
    return;
  }
  Transform& t = transform();
  t.setPosition(t.position() + deltaPosition_);
  if (turns) t.setRotation(t.rotation() * deltaRotation_);
}

void Animator::ikPass() {
  const ControllerAsset& a = *rt_->asset;
  Engine* e = engine_ ? engine_ : Engine::currentOrNull();
  const auto& cs = gameObject().components();
  for (std::size_t li = 0; li < a.layers.size(); ++li) {
    if (!a.layers[li].ik) continue;
    // Goals last for one pass: a hook must set its positions and weights again each frame or the
    // layer has none.
    ik_[li] = IKRecord{};
    const int layer = static_cast<int>(li);
    ikLayer_ = layer;
    for (std::size_t i = 0; i < cs.size(); ++i) {
      Component* c = cs[i].get();
      if (!c->hasHook(kAnimIK) || !c->isActiveAndEnabled()) continue;
      guarded(e, c, "OnAnimatorIK", [c, layer] { c->OnAnimatorIK(layer); });
    }
  }
  ikLayer_ = -1;
  // The bones follow the goals once every hook has set them.
  if (skeleton_ && rt_->rig.ik && rt_->rig.asset == &a) {
    Runtime::Rig& g = rt_->rig;
    for (std::size_t li = 0; li < a.layers.size(); ++li)
      if (a.layers[li].ik) boneIK(ik_[li]);
    const std::vector<Transform*>& joints = g.joints.last();
    // Records the local values after the IK has moved the bones, so written holds the final pose
    // and not the one before it.
    for (std::size_t j = 0; j < joints.size() && j < g.written.size(); ++j)
      if (const Transform* t = joints[j]) g.written[j] = {t->localPosition(), t->localRotation(), t->localScale()};
  }
}

// ---- the pass and the type ----

void runAnimationPass(Engine& e) {
  // A copy: hooks may enable or disable animators while the pass runs.
  static std::vector<Animator*> run;
  // Static so its memory is reused from frame to frame; only the old entries are dropped.
  run.clear();
  for (Animator* a : registry())
    if (a->engine_ == &e) run.push_back(a);
  const float dt = e.time.deltaTime;
  for (Animator* a : run) a->advance(dt);
}

void readField(const Json& j, AnimatorCullingMode& v, LoadContext& ctx) {
  // A fraction or a number outside 0 to 2 is rejected before the cast, which would accept it
  // silently.
  if (!j.is_number_integer() || j.get<long long>() < 0 || j.get<long long>() > 2)
    ctx.fail("expected a culling mode: 0 (always animate), 1 (cull update transforms) or 2 (cull completely)");
  v = static_cast<AnimatorCullingMode>(j.get<int>());
}

void Animator::describe(TypeBuilder<Animator>& t) {
  t.field("controller", &Animator::controller)
      .field("speed", &Animator::speed)
      .field("applyRootMotion", &Animator::applyRootMotion)
      .field("cullingMode", &Animator::cullingMode);
}

void registerAnimationTypes() {
  static const bool once = [] {
    Registry::get().add<Animator>("Animator");
    return true;
  }();
  (void)once;
}

}  // namespace ht
