// The composites and decorators every tree may use, and a few leaves that
// only touch the working memory and the clock.
#include "platform/bt/builtins.h"

#include "platform/core/random.h"

namespace ht::bt {
namespace {

class Sequence : public Node {
 protected:
  Status onTick(Tick& t) override {
    while (cur_ < children_.size()) {
      Status s = children_[cur_]->tick(t);
      if (s == Status::Running) return s;
      if (s == Status::Failure) {
        cur_ = 0;
        return s;
      }
      ++cur_;
    }
    cur_ = 0;
    return Status::Success;
  }
  void onHalt(Tick& t) override {
    haltChildren(t);
    cur_ = 0;
  }
  std::size_t cur_ = 0;
};

class Fallback : public Sequence {
 protected:
  Status onTick(Tick& t) override {
    while (cur_ < children_.size()) {
      Status s = children_[cur_]->tick(t);
      if (s == Status::Running) return s;
      if (s == Status::Success) {
        cur_ = 0;
        return s;
      }
      ++cur_;
    }
    cur_ = 0;
    return Status::Failure;
  }
};

// Every tick starts again from the first child, so an earlier child that
// changes its mind stops the later one that was running.
class ReactiveSequence : public Node {
 protected:
  Status onTick(Tick& t) override {
    for (std::size_t i = 0; i < children_.size(); ++i) {
      Status s = children_[i]->tick(t);
      if (s != Status::Success) {
        haltChildren(t, i + 1);
        return s;
      }
    }
    return Status::Success;
  }
};

class ReactiveFallback : public Node {
 protected:
  Status onTick(Tick& t) override {
    for (std::size_t i = 0; i < children_.size(); ++i) {
      Status s = children_[i]->tick(t);
      if (s != Status::Failure) {
        haltChildren(t, i + 1);
        return s;
      }
    }
    return Status::Failure;
  }
};

class Parallel : public Node {
 public:
  explicit Parallel(int threshold) : threshold_(threshold) {}

 protected:
  Status onTick(Tick& t) override {
    const int n = static_cast<int>(children_.size());
    const int need = threshold_ > 0 ? std::min(threshold_, n) : n;
    done_.resize(children_.size(), Status::Idle);
    int ok = 0, failed = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      if (done_[i] == Status::Idle) {
        Status s = children_[i]->tick(t);
        if (s != Status::Running) done_[i] = s;
      }
      ok += done_[i] == Status::Success;
      failed += done_[i] == Status::Failure;
    }
    if (ok >= need || failed > n - need) {
      finish(t);
      return ok >= need ? Status::Success : Status::Failure;
    }
    return Status::Running;
  }
  void onHalt(Tick& t) override { finish(t); }

 private:
  void finish(Tick& t) {
    haltChildren(t);
    done_.assign(children_.size(), Status::Idle);
  }
  int threshold_;
  std::vector<Status> done_;
};

class Decorator : public Node {
 protected:
  Node& child() { return *children_.front(); }
};

class Inverter : public Decorator {
 protected:
  Status onTick(Tick& t) override {
    Status s = child().tick(t);
    if (s == Status::Success) return Status::Failure;
    if (s == Status::Failure) return Status::Success;
    return s;
  }
};

class Force : public Decorator {
 public:
  explicit Force(Status result) : result_(result) {}

 protected:
  Status onTick(Tick& t) override {
    Status s = child().tick(t);
    return s == Status::Running ? s : result_;
  }

 private:
  Status result_;
};

// One finished run of the child per tick, so a child that succeeds at once
// cannot hold the frame for ever.
class Repeat : public Decorator {
 public:
  explicit Repeat(int count) : count_(count) {}

 protected:
  Status onTick(Tick& t) override {
    Status s = child().tick(t);
    if (s == Status::Running) return s;
    if (s == Status::Failure) {
      done_ = 0;
      return s;
    }
    if (count_ >= 0 && ++done_ >= count_) {
      done_ = 0;
      return Status::Success;
    }
    return Status::Running;
  }
  void onHalt(Tick& t) override {
    haltChildren(t);
    done_ = 0;
  }

 private:
  int count_;
  int done_ = 0;
};

class Retry : public Decorator {
 public:
  explicit Retry(int attempts) : attempts_(attempts) {}

 protected:
  Status onTick(Tick& t) override {
    Status s = child().tick(t);
    if (s == Status::Running) return s;
    if (s == Status::Success || ++tries_ >= attempts_) {
      tries_ = 0;
      return s;
    }
    return Status::Running;
  }
  void onHalt(Tick& t) override {
    haltChildren(t);
    tries_ = 0;
  }

 private:
  int attempts_;
  int tries_ = 0;
};

class Timeout : public Decorator {
 public:
  explicit Timeout(float seconds) : seconds_(seconds) {}

 protected:
  Status onTick(Tick& t) override {
    if (status() != Status::Running) start_ = t.time;
    Status s = child().tick(t);
    if (s == Status::Running && t.time - start_ >= seconds_) {
      child().halt(t);
      return Status::Failure;
    }
    return s;
  }

 private:
  float seconds_;
  double start_ = 0;
};

// After the child succeeds it fails at once, without ticking the child,
// until the cool-down is over.
class CoolDown : public Decorator {
 public:
  explicit CoolDown(float seconds) : seconds_(seconds) {}

 protected:
  Status onTick(Tick& t) override {
    if (child().status() != Status::Running && t.time < readyAt_) return Status::Failure;
    Status s = child().tick(t);
    if (s == Status::Success) readyAt_ = t.time + seconds_;
    return s;
  }

 private:
  float seconds_;
  double readyAt_ = -1e300;
};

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
      {"Sequence", Category::Composite, {}, [](const NodeDef&, NodeArena& a) -> Node* { return a.make<Sequence>(); }},
      {"Fallback", Category::Composite, {}, [](const NodeDef&, NodeArena& a) -> Node* { return a.make<Fallback>(); }},
      {"ReactiveSequence", Category::Composite, {}, [](const NodeDef&, NodeArena& a) -> Node* { return a.make<ReactiveSequence>(); }},
      {"ReactiveFallback", Category::Composite, {}, [](const NodeDef&, NodeArena& a) -> Node* { return a.make<ReactiveFallback>(); }},
      {"Parallel", Category::Composite, "successThreshold",
       [](const NodeDef& d, NodeArena& a) -> Node* { return a.make<Parallel>(d.count); }},
      {"Inverter", Category::Decorator, {}, [](const NodeDef&, NodeArena& a) -> Node* { return a.make<Inverter>(); }},
      {"ForceSuccess", Category::Decorator, {},
       [](const NodeDef&, NodeArena& a) -> Node* { return a.make<Force>(Status::Success); }},
      {"ForceFailure", Category::Decorator, {},
       [](const NodeDef&, NodeArena& a) -> Node* { return a.make<Force>(Status::Failure); }},
      {"Repeat", Category::Decorator, "count", [](const NodeDef& d, NodeArena& a) -> Node* { return a.make<Repeat>(d.count); }},
      {"Retry", Category::Decorator, "attempts", [](const NodeDef& d, NodeArena& a) -> Node* { return a.make<Retry>(d.count); }},
      {"Timeout", Category::Decorator, "seconds", [](const NodeDef& d, NodeArena& a) -> Node* { return a.make<Timeout>(d.seconds); }},
      {"CoolDown", Category::Decorator, "seconds",
       [](const NodeDef& d, NodeArena& a) -> Node* { return a.make<CoolDown>(d.seconds); }},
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

}  // namespace ht::bt
