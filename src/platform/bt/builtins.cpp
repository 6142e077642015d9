// The composites and decorators every tree may use, and a few leaves that
// only touch the working memory and the clock.
#include "platform/bt/builtins.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/random.h"

namespace ht::bt {
namespace {

// ---- leaves ----

struct SetBool : Action {
  Out<bool> item;
  In<bool> value{true};
  static void describe(LeafBuilder<SetBool>& b) { b.out("item", &SetBool::item).in("value", &SetBool::value); }
  Status onStart(Tick& t) override {
    item.set(t, value.get(t));
    return Status::Success;
  }
};

struct SetFloat : Action {
  Out<float> item;
  In<float> value{0.0f};
  static void describe(LeafBuilder<SetFloat>& b) { b.out("item", &SetFloat::item).in("value", &SetFloat::value); }
  Status onStart(Tick& t) override {
    item.set(t, value.get(t));
    return Status::Success;
  }
};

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
  double until = 0;
  static void describe(LeafBuilder<Wait>& b) { b.in("seconds", &Wait::seconds).in("jitter", &Wait::jitter); }
  Status onStart(Tick& t) override {
    float j = jitter.get(t);
    until = t.time + seconds.get(t) + (j > 0 ? Random::range(0.0f, j) : 0.0f);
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
    return Status::Running;
  }
  Status onRunning(Tick& t) override {
    if (t.time < until) return Status::Running;
    item.set(t, false);
    return Status::Success;
  }
  void onHalted(Tick& t) override { item.set(t, false); }
};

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

const Structural* structural(std::string_view name) {
  for (auto& s : table())
    if (s.name == name) return &s;
  return nullptr;
}

void addBuiltinLeaves(Nodes& n) {
  n.add<SetBool>("SetBool");
  n.add<SetFloat>("SetFloat");
  n.add<CheckBool>("CheckBool");
  n.add<Wait>("Wait");
  n.add<HoldBool>("HoldBool");
}

// ---- composites and decorators ----

// A leaf child is ticked right here; only composites and decorators take a
// call of their own.
inline Status Agent::kid(std::uint32_t i, Tick& t) {
  const FlatNode& f = flat_[i];
  if (f.op != Op::Leaf) return run(i, t);
  State& s = state_[i];
  // Our own memory writes are the commonest leaves and the cheapest; they
  // run inline, without the indirect call.
  constexpr auto setBool = &detail::Registered<SetBool>::tickOf;
  Status r = f.tick == setBool ? setBool(*s.leaf, t) : f.tick(*s.leaf, t);
  if (r != s.status) [[unlikely]]
    record(i, r, t);
  return r;
}

// Ticks node i and records its status, tracing a change.
Status Agent::run(std::uint32_t i, Tick& t) {
  const FlatNode& f = flat_[i];
  State& s = state_[i];
  Status r = Status::Failure;
  switch (f.op) {
    case Op::Leaf:
      r = f.tick(*s.leaf, t);
      break;

    case Op::Sequence:
    case Op::Fallback: {
      // Goes on with the child that was running, without checking the
      // earlier ones again.
      const Status stopAt = f.op == Op::Sequence ? Status::Failure : Status::Success;
      r = f.op == Op::Sequence ? Status::Success : Status::Failure;
      std::uint32_t c = s.at ? s.at : i + 1;
      for (; c < f.end; c = flat_[c].end) {
        Status k = kid(c, t);
        if (k == Status::Running || k == stopAt) {
          r = k;
          break;
        }
      }
      s.at = r == Status::Running ? c : 0;
      break;
    }

    // Every tick starts again from the first child, so an earlier child that
    // changes its mind stops the later one that was running. Only the child
    // that last returned running can still run, so that is the one to stop.
    case Op::ReactiveSequence:
    case Op::ReactiveFallback: {
      const Status goOn = f.op == Op::ReactiveSequence ? Status::Success : Status::Failure;
      r = goOn;
      for (std::uint32_t c = i + 1; c < f.end; c = flat_[c].end) {
        Status k = kid(c, t);
        if (k != goOn) {
          if (s.at > c) stop(s.at, t);
          s.at = k == Status::Running ? c : 0;
          r = k;
          break;
        }
      }
      if (r == goOn) s.at = 0;
      break;
    }

    case Op::Parallel: {
      int n = 0, ok = 0, failed = 0;
      for (std::uint32_t c = i + 1; c < f.end; c = flat_[c].end, ++n) {
        State& k = state_[c];
        if (k.kept == Status::Idle) {
          Status x = kid(c, t);
          if (x != Status::Running) k.kept = x;
        }
        ok += k.kept == Status::Success;
        failed += k.kept == Status::Failure;
      }
      const int need = f.count > 0 ? std::min(f.count, n) : n;
      if (ok >= need || failed > n - need) {
        stopKids(i + 1, f.end, t);
        for (std::uint32_t c = i + 1; c < f.end; c = flat_[c].end) state_[c].kept = Status::Idle;
        r = ok >= need ? Status::Success : Status::Failure;
      } else {
        r = Status::Running;
      }
      break;
    }

    case Op::Inverter:
      r = kid(i + 1, t);
      if (r == Status::Success) r = Status::Failure;
      else if (r == Status::Failure) r = Status::Success;
      break;

    case Op::ForceSuccess:
    case Op::ForceFailure:
      r = kid(i + 1, t);
      if (r != Status::Running) r = f.op == Op::ForceSuccess ? Status::Success : Status::Failure;
      break;

    // One finished run of the child per tick, so a child that succeeds at
    // once cannot hold the frame for ever.
    case Op::Repeat:
      r = kid(i + 1, t);
      if (r == Status::Failure) s.n = 0;
      else if (r == Status::Success) {
        if (f.count >= 0 && ++s.n >= f.count) s.n = 0;
        else r = Status::Running;
      }
      break;

    case Op::Retry:
      r = kid(i + 1, t);
      if (r == Status::Failure && ++s.n < f.count) r = Status::Running;
      else if (r != Status::Running) s.n = 0;
      break;

    case Op::Timeout:
      if (s.status != Status::Running) s.time = t.time;
      r = kid(i + 1, t);
      if (r == Status::Running && t.time - s.time >= f.seconds) {
        stop(i + 1, t);
        r = Status::Failure;
      }
      break;

    // After the child succeeds it fails at once, without ticking the child,
    // until the cool-down is over.
    case Op::CoolDown:
      if (state_[i + 1].status != Status::Running && t.time < s.time) {
        r = Status::Failure;
        break;
      }
      r = kid(i + 1, t);
      if (r == Status::Success) s.time = t.time + f.seconds;
      break;

    // A child that keeps running while the watched value (a distance still to
    // go) stops shrinking is given up: halted, and the decorator fails.
    case Op::NeedsProgress: {
      const bool fresh = s.status != Status::Running;
      r = kid(i + 1, t);
      if (r != Status::Running) break;
      const float now = t.memory.get<float>(f.item);
      if (fresh || now <= s.best - f.by) {
        s.best = now;
        s.time = t.time;
      } else if (t.time - s.time >= f.seconds) {
        stop(i + 1, t);
        r = Status::Failure;
      }
      break;
    }
  }
  if (r != s.status) [[unlikely]]
    record(i, r, t);
  return r;
}

// Stops running node i and everything running below it; it becomes idle.
void Agent::stopRunning(std::uint32_t i, Tick& t) {
  State& s = state_[i];
  const FlatNode& f = flat_[i];
  if (f.op == Op::Leaf) {
    s.leaf->onHalt(t);
  } else {
    stopKids(i + 1, f.end, t);
    s.at = 0;
    s.n = 0;
    if (f.op == Op::Parallel)
      for (std::uint32_t c = i + 1; c < f.end; c = flat_[c].end) state_[c].kept = Status::Idle;
  }
  record(i, Status::Idle, t);
}

void Agent::record(std::uint32_t i, Status s, Tick& t) {
  state_[i].status = s;
  Log& log = Log::get();
  if (log.tracing()) log.trace("bt ", t.path, " ", flat_[i].def->label, " ", statusName(s));
}

}  // namespace ht::bt
