#pragma once
// What each composite and decorator does, written once for the two ways a
// tree runs: walked through its flat array, or as code made for its shape.
//
// A shape is a tree's structure without its leaves' kinds or parameters:
// the composites and decorators, and where each node's subtree ends. A
// shape known at build time (scripts/make-tree-shapes writes one per tree
// file) becomes a type, Shape<op, index, children...>, whose ticking the
// compiler lays out as straight code: each child's call has a place of its
// own, nothing is looked up by kind, and nothing loops over children. Trees
// of that shape, whatever their leaves and numbers, run that code; any
// other tree is walked.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/bt/builtins.h"
#include "platform/bt/tree.h"

namespace ht::bt {

// The step of each kind, over children that are either walked (the flat
// array) or known (a shape): `kids.any(a, i, from, t, f)` ticks node i's
// children from node `from` on in order and calls f(child, status) after
// each until f returns true; `kids.only(a, i, t)` ticks a decorator's child.
struct Steps {
  using State = Agent::State;
  struct Walked;  // the flat array's children

  // A condition or action. SetBool, the commonest, is called directly.
  static Status leaf(Agent& a, std::uint32_t i, Tick& t) {
    constexpr auto setBool = &detail::Registered<SetBool>::tickOf;
    const auto tick = a.flat_[i].tick;
    Node& n = *a.state_[i].leaf;
    return tick == setBool ? setBool(n, t) : tick(n, t);
  }

  // Sequence (stops at a failure) and Fallback (stops at a success) go on
  // with the child that was running, without checking the earlier ones again.
  template <Status kStopAt, class Kids>
  static Status sequential(Agent& a, std::uint32_t i, Tick& t, Kids kids) {
    State& s = a.state_[i];
    Status out = kStopAt == Status::Failure ? Status::Success : Status::Failure;
    std::uint32_t at = 0;
    kids.any(a, i, s.at ? s.at : i + 1, t, [&](std::uint32_t c, Status k) {
      if (k != Status::Running && k != kStopAt) return false;
      out = k;
      at = k == Status::Running ? c : 0;
      return true;
    });
    s.at = at;
    return out;
  }

  // Every tick starts again from the first child, so an earlier child that
  // changes its mind stops the later one that was running. Only the child
  // that last returned running can still run, so that is the one to stop.
  template <Status kGoOn, class Kids>
  static Status reactive(Agent& a, std::uint32_t i, Tick& t, Kids kids) {
    State& s = a.state_[i];
    Status out = kGoOn;
    std::uint32_t at = 0;
    kids.any(a, i, i + 1, t, [&](std::uint32_t c, Status k) {
      if (k == kGoOn) return false;
      if (s.at > c) a.stop(s.at, t);
      out = k;
      at = k == Status::Running ? c : 0;
      return true;
    });
    s.at = at;
    return out;
  }

  template <class Kids>
  static Status inverter(Agent& a, std::uint32_t i, Tick& t, Kids kids) {
    const Status r = kids.only(a, i, t);
    if (r == Status::Success) return Status::Failure;
    if (r == Status::Failure) return Status::Success;
    return r;
  }

  template <Status kForced, class Kids>
  static Status force(Agent& a, std::uint32_t i, Tick& t, Kids kids) {
    const Status r = kids.only(a, i, t);
    return r == Status::Running ? r : kForced;
  }

  // One finished run of the child per tick, so a child that succeeds at
  // once cannot hold the frame for ever.
  template <class Kids>
  static Status repeat(Agent& a, std::uint32_t i, Tick& t, Kids kids) {
    State& s = a.state_[i];
    const int count = a.flat_[i].count;
    Status r = kids.only(a, i, t);
    if (r == Status::Failure) s.n = 0;
    else if (r == Status::Success) {
      if (count >= 0 && ++s.n >= count) s.n = 0;
      else r = Status::Running;
    }
    return r;
  }

  template <class Kids>
  static Status retry(Agent& a, std::uint32_t i, Tick& t, Kids kids) {
    State& s = a.state_[i];
    Status r = kids.only(a, i, t);
    if (r == Status::Failure && ++s.n < a.flat_[i].count) r = Status::Running;
    else if (r != Status::Running) s.n = 0;
    return r;
  }

  template <class Kids>
  static Status timeout(Agent& a, std::uint32_t i, Tick& t, Kids kids) {
    State& s = a.state_[i];
    if (s.status != Status::Running) s.time = t.time;
    Status r = kids.only(a, i, t);
    if (r == Status::Running && t.time - s.time >= a.flat_[i].seconds) {
      a.stop(i + 1, t);
      r = Status::Failure;
    }
    return r;
  }

  // After the child succeeds it fails at once, without ticking the child,
  // until the cool-down is over.
  template <class Kids>
  static Status coolDown(Agent& a, std::uint32_t i, Tick& t, Kids kids) {
    State& s = a.state_[i];
    if (a.state_[i + 1].status != Status::Running && t.time < s.time) return Status::Failure;
    const Status r = kids.only(a, i, t);
    if (r == Status::Success) s.time = t.time + a.flat_[i].seconds;
    return r;
  }

  // A child that keeps running while the watched value (a distance still to
  // go) stops shrinking is given up: halted, and the decorator fails. A
  // value that slips up follows along without new time; one that jumps up
  // by more than the step (the goal moved) is a new start.
  template <class Kids>
  static Status needsProgress(Agent& a, std::uint32_t i, Tick& t, Kids kids) {
    const FlatNode& f = a.flat_[i];
    State& s = a.state_[i];
    const bool fresh = s.status != Status::Running;
    const Status r = kids.only(a, i, t);
    if (r != Status::Running) return r;
    const float now = t.memory.get<float>(f.item);
    if (fresh || now <= s.best - f.by || now > s.best + f.by) {
      s.best = now;
      s.time = t.time;
    } else if (now > s.best) {
      s.best = now;
    }
    if (t.time - s.time >= f.seconds) {
      a.stop(i + 1, t);
      return Status::Failure;
    }
    return r;
  }

  // Records a node's new status, tracing the change.
  static Status settle(Agent& a, std::uint32_t i, Status r, Tick& t) {
    if (r != a.state_[i].status) [[unlikely]]
      a.record(i, r, t);
    return r;
  }
  // Its children are walked even in a compiled shape.
  static Status parallel(Agent& a, std::uint32_t i, Tick& t);
};

// ---- shapes ----

template <Op kOp, std::uint32_t kIndex, class... Kids>
struct Shape {
  static constexpr Op op = kOp;
  static constexpr std::uint32_t index = kIndex;
  static constexpr std::uint32_t end = std::max({kIndex + 1, Kids::end...});  // one past the subtree
};

template <class S>
struct Compiled;

// Children known at build time.
template <class... K>
struct KnownKids {
  template <class F>
  static bool any(Agent& a, std::uint32_t, std::uint32_t from, Tick& t, F&& f) {
    return ((K::index >= from && f(K::index, Compiled<K>::tick(a, t))) || ...);
  }
  static Status only(Agent& a, std::uint32_t, Tick& t) {
    static_assert(sizeof...(K) == 1, "a decorator has one child");
    return (Compiled<K>::tick(a, t), ...);
  }
};

template <Op kOp, std::uint32_t kI, class... K>
struct Compiled<Shape<kOp, kI, K...>> {
  static Status tick(Agent& a, Tick& t) {
    constexpr KnownKids<K...> kids;
    Status r;
    if constexpr (kOp == Op::Leaf) r = Steps::leaf(a, kI, t);
    else if constexpr (kOp == Op::Sequence) r = Steps::sequential<Status::Failure>(a, kI, t, kids);
    else if constexpr (kOp == Op::Fallback) r = Steps::sequential<Status::Success>(a, kI, t, kids);
    else if constexpr (kOp == Op::ReactiveSequence) r = Steps::reactive<Status::Success>(a, kI, t, kids);
    else if constexpr (kOp == Op::ReactiveFallback) r = Steps::reactive<Status::Failure>(a, kI, t, kids);
    else if constexpr (kOp == Op::Inverter) r = Steps::inverter(a, kI, t, kids);
    else if constexpr (kOp == Op::ForceSuccess) r = Steps::force<Status::Success>(a, kI, t, kids);
    else if constexpr (kOp == Op::ForceFailure) r = Steps::force<Status::Failure>(a, kI, t, kids);
    else if constexpr (kOp == Op::Repeat) r = Steps::repeat(a, kI, t, kids);
    else if constexpr (kOp == Op::Retry) r = Steps::retry(a, kI, t, kids);
    else if constexpr (kOp == Op::Timeout) r = Steps::timeout(a, kI, t, kids);
    else if constexpr (kOp == Op::CoolDown) r = Steps::coolDown(a, kI, t, kids);
    else if constexpr (kOp == Op::NeedsProgress) r = Steps::needsProgress(a, kI, t, kids);
    else {
      static_assert(kOp == Op::Parallel);
      r = Steps::parallel(a, kI, t);
    }
    return Steps::settle(a, kI, r, t);
  }
};

// Shapes by their flat layout.
class Shapes {
 public:
  static Shapes& get();
  template <class S>
  void add() {
    std::string key;
    ShapeKey<S>::append(key);
    byKey_.emplace(std::move(key), &Compiled<S>::tick);
  }
  // Null when no shape was compiled for the tree.
  CompiledTick find(const std::vector<FlatNode>& flat) const;
  static std::string keyOf(const std::vector<FlatNode>& flat);

 private:
  template <class S>
  struct ShapeKey;
  std::unordered_map<std::string, CompiledTick> byKey_;
};

// A node's part of the key: its kind and one past its subtree.
inline void appendKey(std::string& key, Op op, std::uint32_t end) {
  key += static_cast<char>(op);
  for (int b = 0; b < 4; ++b) key += static_cast<char>((end >> (8 * b)) & 0xff);
}

// The key of a shape, as keyOf writes it for a flat tree of that shape.
template <Op kOp, std::uint32_t kI, class... K>
struct Shapes::ShapeKey<Shape<kOp, kI, K...>> {
  static void append(std::string& key) {
    appendKey(key, kOp, Shape<kOp, kI, K...>::end);
    (ShapeKey<K>::append(key), ...);
  }
};

// The shapes of the game's own tree files (content/bt), made at build time.
void addShippedShapes(Shapes& s);

}  // namespace ht::bt
