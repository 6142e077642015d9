// The composites and decorators every tree may use, and a few leaves that
// only touch the working memory and the clock.
#include "platform/bt/builtins.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/random.h"

namespace ht::bt {
namespace {

// ---- leaves ----

struct SetFloat : Action {
  Out<float> item;
  In<float> value{0.0f};
  static void describe(LeafBuilder<SetFloat>& b) { b.out("item", &SetFloat::item).in("value", &SetFloat::value); }
  // Success on the first tick means the action is never left running, so onRunning and onHalted
  // stay unused.
  Status onStart(Tick& t) override {
    item.set(t, value.get(t));
    return Status::Success;
  }
};

// With the default `value` this succeeds while `item` is true; `value` false turns the test round.
struct CheckBool : Condition {
  In<bool> item{false};
  In<bool> value{true};
  static void describe(LeafBuilder<CheckBool>& b) { b.in("item", &CheckBool::item).in("value", &CheckBool::value); }
  bool check(Tick& t) override { return item.get(t) == value.get(t); }
};

// Runs for `seconds`, plus up to `jitter` more drawn from the game's generator.
struct Wait : Action {
  In<float> seconds{1.0f};
  In<float> jitter{0.0f};
  // An end time on the agent's own clock, not a remaining duration.
  double until = 0;
  static void describe(LeafBuilder<Wait>& b) { b.in("seconds", &Wait::seconds).in("jitter", &Wait::jitter); }
  Status onStart(Tick& t) override {
    float j = jitter.get(t);
    // At time 10 with seconds 2 and jitter 0.5 the end falls between 12 and 12.5. Without a
    // positive jitter nothing is drawn. Both ports are read only here, so a later change to their
    // items does not move the end.
    until = t.time + seconds.get(t) + (j > 0 ? Random::range(0.0f, j) : 0.0f);
    // Checked at once, so a wait of zero seconds succeeds on the tick it starts.
    return onRunning(t);
  }
  Status onRunning(Tick& t) override { return t.time >= until ? Status::Success : Status::Running; }
};

// Holds a flag up for `seconds`; it comes down when the time is over or the
// action is stopped early.
struct HoldBool : Action {
  Out<bool> item;
  In<float> seconds{1.0f};
  double until = 0;
  static void describe(LeafBuilder<HoldBool>& b) { b.out("item", &HoldBool::item).in("seconds", &HoldBool::seconds); }
  Status onStart(Tick& t) override {
    until = t.time + seconds.get(t);
    item.set(t, true);
    // Running even for zero seconds, so the flag stays up until a later tick lowers it.
    return Status::Running;
  }
  Status onRunning(Tick& t) override {
    if (t.time < until) return Status::Running;
    item.set(t, false);
    return Status::Success;
  }
  // An early stop skips onRunning, so the flag has to be lowered here too. It goes to false,
  // whatever it held before the start.
  void onHalted(Tick& t) override { item.set(t, false); }
};

// Built on the first call and never changed after, so the pointers structural() hands out stay
// valid.
const std::vector<Structural>& table() {
  static const std::vector<Structural> t = {
      {"Sequence", Category::Composite, {}, Op::Sequence},
      {"Fallback", Category::Composite, {}, Op::Fallback},
      {"ReactiveSequence", Category::Composite, {}, Op::ReactiveSequence},
      {"ReactiveFallback", Category::Composite, {}, Op::ReactiveFallback},
      {"Parallel", Category::Composite, "successThreshold", Op::Parallel},
      {"Inverter", Category::Decorator, {}, Op::Inverter},
      {"ForceSuccess", Category::Decorator, {}, Op::ForceSuccess},
      {"ForceFailure", Category::Decorator, {}, Op::ForceFailure},
      {"Repeat", Category::Decorator, "count", Op::Repeat},
      {"Retry", Category::Decorator, "attempts", Op::Retry},
      {"Timeout", Category::Decorator, "seconds", Op::Timeout},
      {"CoolDown", Category::Decorator, "seconds", Op::CoolDown},
      {"NeedsProgress", Category::Decorator, "seconds", Op::NeedsProgress},
  };
  return t;
}

}  // namespace

// Null for a name not in the table, leaves such as "Wait" included.
const Structural* structural(std::string_view name) {
  for (auto& s : table())
    if (s.name == name) return &s;
  return nullptr;
}

// Once per registry: Nodes::add throws on a name it already has.
void addBuiltinLeaves(Nodes& n) {
  n.add<SetBool>("SetBool");
  n.add<SetFloat>("SetFloat");
  n.add<CheckBool>("CheckBool");
  n.add<Wait>("Wait");
  n.add<HoldBool>("HoldBool");
}

}  // namespace ht::bt
