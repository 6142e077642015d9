#pragma once
// Tree files (content/bt/NAME.json), the agents that run them and the agent
// component that ticks one on its scene object.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bt/node.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"

namespace ht::bt {

// One node as the file wrote it.
struct NodeDef {
  std::string type;
  std::string label;
  const NodeType* leaf = nullptr;  // registered conditions and actions
  std::vector<PortApply> ports;
  std::vector<NodeDef> children;
  float seconds = 0;  // Timeout, CoolDown, NeedsProgress
  int count = 0;      // Repeat (-1 for ever), Retry, Parallel's success threshold
  int item = -1;      // NeedsProgress: the memory slot of the float it watches
  float by = 0;       // NeedsProgress: how far that float must drop
};

enum class Op : std::uint8_t {
  Leaf,
  Sequence,
  Fallback,
  ReactiveSequence,
  ReactiveFallback,
  Parallel,
  Inverter,
  ForceSuccess,
  ForceFailure,
  Repeat,
  Retry,
  Timeout,
  CoolDown,
  NeedsProgress,
};

// A tree's nodes in one array, each followed by its subtree: a node's first
// child comes right after it, and each child's subtree ends where its next
// sibling starts. Ticking walks it by index, with no pointers to chase.
struct FlatNode {
  Op op = Op::Leaf;
  std::uint32_t end = 0;         // one past the node's subtree
  int count = 0;                 // as NodeDef::count
  float seconds = 0;
  int item = -1;                 // as NodeDef::item
  float by = 0;
  Status (*tick)(Node&, Tick&) = nullptr;  // a leaf's
  const NodeDef* def = nullptr;            // the label, and what a leaf is made of
};

class Agent;
// A tree's ticking made for its shape at build time (see compiled.h).
using CompiledTick = Status (*)(Agent&, Tick&);

struct TreeDef {
  TreeDef() = default;
  // `flat` points into `root`.
  TreeDef(const TreeDef&) = delete;
  TreeDef& operator=(const TreeDef&) = delete;
  std::string name;
  std::string file;
  NodeDef root;
  // Every item the ports name, with the file's starting values.
  WorkingMemory memory;
  int nodeCount = 0;
  std::vector<FlatNode> flat;  // made from `root` once it is complete
  CompiledTick compiled = nullptr;  // null: walked
  void flatten();
};

// Throws ContentError at the offending value of the file.
std::shared_ptr<const TreeDef> parseTree(const std::string& text, const std::string& file, const std::string& name);
// content/bt/NAME.json, read once per file version.
std::shared_ptr<const TreeDef> loadTree(const std::string& contentDir, const std::string& name);

// What may be seen of one node of an agent's tree from outside it.
class NodeView {
 public:
  NodeView(const Status& s, const std::string& label) : s_(&s), label_(&label) {}
  Status status() const { return *s_; }
  const std::string& label() const { return *label_; }

 private:
  const Status* s_;
  const std::string* label_;
};

class Agent {
 public:
  // `walked`: walk the flat tree even where its shape was compiled (to
  // compare the two).
  explicit Agent(std::shared_ptr<const TreeDef> def, bool walked = false);
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;
  WorkingMemory& memory() { return memory_; }
  const WorkingMemory& memory() const { return memory_; }
  const TreeDef& tree() const { return *def_; }
  NodeView root() const { return NodeView(state_[0].status, def_->root.label); }
  double clock() const { return clock_; }
  // One pass from the root; a finished root starts over on the next tick.
  Status tick(GameObject& self, Component* owner, float dt, const std::string& path);
  // Stops whatever is running (the agent's object went away or was disabled).
  void halt(GameObject& self, Component* owner, const std::string& path);

 private:
  // What one node keeps between ticks, by the node's index in the flat tree.
  struct State {
    Status status = Status::Idle;
    Status kept = Status::Idle;  // the result a Parallel parent holds for this child
    union {
      std::uint32_t at = 0;  // Sequence, Fallback: the child to go on with (0: the first);
                             // reactive ones: the child that may be running (0: none)
      int n;                 // Repeat: runs done; Retry: attempts made
      float best;            // NeedsProgress: the lowest value seen since `time`
    };
    union {
      double time = 0;  // Timeout: when it started; CoolDown: when it is ready again;
                        // NeedsProgress: when the watched value last dropped enough
      Node* leaf;       // a condition or action: its object
    };
  };
  friend struct Steps;
  // Ticks node i and records its status, tracing a change.
  Status kid(std::uint32_t i, Tick& t);
  // Stops node i when it runs.
  void stop(std::uint32_t i, Tick& t) {
    if (state_[i].status == Status::Running) [[unlikely]]
      stopRunning(i, t);
  }
  void stopRunning(std::uint32_t i, Tick& t);
  void stopKids(std::uint32_t from, std::uint32_t end, Tick& t) {
    for (std::uint32_t c = from; c < end; c = flat_[c].end) stop(c, t);
  }
  // Sets node i's status; the trace line, when tracing, out of line.
  void record(std::uint32_t i, Status s, Tick& t) {
    state_[i].status = s;
    if (Log::tracing()) [[unlikely]]
      trace(i, s, t);
  }
  void trace(std::uint32_t i, Status s, Tick& t);

  std::shared_ptr<const TreeDef> def_;
  const FlatNode* flat_;
  CompiledTick compiled_;
  NodeArena arena_;  // the states first, then the leaves
  State* state_;
  WorkingMemory memory_;
  double clock_ = 0;
};

// A tree named in a scene.
class TreeRef {
 public:
  TreeRef() = default;
  explicit TreeRef(std::shared_ptr<const TreeDef> t) : t_(std::move(t)) {}
  const std::shared_ptr<const TreeDef>& shared() const { return t_; }
  explicit operator bool() const { return t_ != nullptr; }

 private:
  std::shared_ptr<const TreeDef> t_;
};
void readField(const Json& j, TreeRef& v, LoadContext& ctx);

// Starting values a scene gives an agent's memory, over the tree file's own.
struct MemorySeed {
  using Entry = Item;
  std::vector<Entry> entries;
};
void readField(const Json& j, MemorySeed& v, LoadContext& ctx);

}  // namespace ht::bt

namespace ht {

// Ticks its tree once per frame, or `tickRate` times per second of game time.
class BehaviourAgent : public Component {
 public:
  static void describe(TypeBuilder<BehaviourAgent>& t);
  bt::TreeRef tree;
  float tickRate = 0;  // 0: every frame
  bt::MemorySeed memory;

  // Null until it has a tree.
  bt::Agent* agent();
  // For agents made in code: the tree to run from now on.
  void setTree(std::shared_ptr<const bt::TreeDef> t);

  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  void build();
  std::unique_ptr<bt::Agent> agent_;
  std::string path_;
  float pending_ = 0;
};

}  // namespace ht
