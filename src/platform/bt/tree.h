#pragma once
// Tree files (content/bt/NAME.json), the agents that run them and the agent
// component that ticks one on its scene object.
#include <memory>
#include <string>
#include <vector>

#include "platform/bt/node.h"
#include "platform/core/reflect.h"

namespace ht::bt {

// One node as the file wrote it; instantiate() makes a fresh tree of it.
struct NodeDef {
  std::string type;
  std::string label;
  const NodeType* leaf = nullptr;  // registered conditions and actions
  std::vector<PortApply> ports;
  std::vector<NodeDef> children;
  float seconds = 0;  // Timeout, CoolDown
  int count = 0;      // Repeat (-1 for ever), Retry, Parallel's success threshold
};

struct TreeDef {
  std::string name;
  std::string file;
  NodeDef root;
  // Every item the ports name, with the file's starting values.
  WorkingMemory memory;
  int nodeCount = 0;
  // A fresh set of nodes in the arena; returns the root.
  Node* instantiate(NodeArena& arena) const;
};

// Throws ContentError at the offending value of the file.
std::shared_ptr<const TreeDef> parseTree(const std::string& text, const std::string& file, const std::string& name);
// content/bt/NAME.json, read once per file version.
std::shared_ptr<const TreeDef> loadTree(const std::string& contentDir, const std::string& name);

class Agent {
 public:
  explicit Agent(std::shared_ptr<const TreeDef> def);
  WorkingMemory& memory() { return memory_; }
  const WorkingMemory& memory() const { return memory_; }
  const TreeDef& tree() const { return *def_; }
  Node& root() { return *root_; }
  double clock() const { return clock_; }
  // One pass from the root; a finished root starts over on the next tick.
  Status tick(GameObject& self, Component* owner, float dt, const std::string& path);
  // Stops whatever is running (the agent's object went away or was disabled).
  void halt(GameObject& self, Component* owner, const std::string& path);

 private:
  std::shared_ptr<const TreeDef> def_;
  NodeArena arena_;
  Node* root_;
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
  struct Entry {
    std::string name;
    Kind kind = Kind::Bool;
    bool b = false;
    float f = 0;
    glm::vec3 v{0.0f};
    Ref<GameObject> o;
  };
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
