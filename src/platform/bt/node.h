#pragma once
// Behaviour-tree nodes and the way C++ conditions and actions join trees.
//
// A condition or action is a class with typed ports (In<T>, Out<T>) and a
// static describe() naming them; registering it under a name lets tree files
// use it:
//
//   struct NearEnough : bt::Condition {
//     bt::In<float> distance{2.0f};
//     bt::In<Ref<GameObject>> target;
//     static void describe(bt::LeafBuilder<NearEnough>& b) {
//       b.in("distance", &NearEnough::distance).in("target", &NearEnough::target);
//     }
//     bool check(bt::Tick& t) override;
//   };
//   bt::Nodes::get().add<NearEnough>("NearEnough");
//
// In a tree file a port is given a literal of its type, or the name of a
// working-memory item (a text). Output ports always name an item.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bt/memory.h"
#include "platform/port/arena.h"

namespace ht {
class GameObject;
class Component;
}  // namespace ht

namespace ht::bt {

enum class Status : std::uint8_t { Idle, Running, Success, Failure };
const char* statusName(Status s);  // "idle", "running", "success", "failure"

class Agent;

// What a node sees while it is ticked.
struct Tick {
  Agent& agent;
  WorkingMemory& memory;
  GameObject& self;
  Component* owner;          // the agent component, for error reports
  float dt;                  // game time since the agent's last tick
  double time;               // the agent's own clock: the sum of its ticks' dt
  const std::string& path;   // the agent object's path, for traces
};

class Node;

// One agent's leaves and node states side by side in one block, destroyed
// with the agent.
class NodeArena {
 public:
  explicit NodeArena(std::size_t bytes) : res_(bytes) {}
  ~NodeArena();
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  template <class T, class... A>
  T* make(A&&... a) {
    T* n = new (res_.allocate(sizeof(T), alignof(T))) T(std::forward<A>(a)...);
    nodes_.push_back(n);
    return n;
  }
  // Room for n trivially destructible T, released with the arena.
  template <class T>
  T* array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    T* p = static_cast<T*>(res_.allocate(n * sizeof(T), alignof(T)));
    for (std::size_t i = 0; i < n; ++i) new (p + i) T();
    return p;
  }

 private:
  Arena res_;
  std::vector<Node*> nodes_;
};

// A condition or action as one agent holds it. Composites and decorators
// are no objects of their own: the agent runs them from its tree's flat
// layout (see Agent).
class Node {
 public:
  virtual ~Node() = default;
  Status status() const { return *status_; }
  const std::string& label() const { return *label_; }
  // The text must outlive the node (it is the tree file's).
  void setLabel(const std::string& l) { label_ = &l; }

 protected:
  virtual Status onTick(Tick& t) = 0;
  // Called only on a running node, when a parent stops it early.
  virtual void onHalt(Tick&) {}

 private:
  friend class Agent;
  // The agent keeps every node's status in one array; this is our entry.
  const Status* status_ = &kIdle;
  const std::string* label_ = &kNoLabel;
  static const std::string kNoLabel;
  static const Status kIdle;
};

// ---- ports ----

template <class T>
class In {
 public:
  In() = default;
  In(T literal) : value_(literal) {}
  T get(const Tick& t) const { return slot_ < 0 ? value_ : t.memory.get<T>(slot_); }
  void bindSlot(int s) { slot_ = s; }
  void bindValue(T v) { value_ = v; slot_ = -1; }

 private:
  int slot_ = -1;
  T value_{};
};

template <class T>
class Out {
 public:
  void set(Tick& t, const T& v) const {
    if (slot_ >= 0) t.memory.set<T>(slot_, v);
  }
  bool bound() const { return slot_ >= 0; }
  void bindSlot(int s) { slot_ = s; }

 private:
  int slot_ = -1;
};

// What binding a port may ask of the tree loader.
class PortBinder {
 public:
  virtual ~PortBinder() = default;
  [[noreturn]] virtual void fail(const std::string& message) = 0;  // at the port's value
  virtual int slot(const std::string& item, Kind kind) = 0;        // fails on a kind clash
};

// A port's value as the file gave it, settled against the port's kind.
using PortApply = std::function<void(Node&)>;

struct PortInfo {
  std::string name;
  Kind kind = Kind::Bool;
  bool output = false;
  bool optional = false;  // an output the file may leave out
  std::function<PortApply(const nlohmann::json&, PortBinder&)> parse;
};

bool readLiteral(const nlohmann::json& j, bool& v);
bool readLiteral(const nlohmann::json& j, float& v);
bool readLiteral(const nlohmann::json& j, glm::vec3& v);
bool readLiteral(const nlohmann::json& j, Ref<GameObject>& v);  // null only

// ---- leaves ----

// A leaf that touches a missing reference fails with one error line; the
// tree goes on.
Status leafStopped(Tick& t, const Node& n, const StopHandler& e);

// Success or failure, at once, every tick.
class Condition : public Node {
 public:
  virtual bool check(Tick& t) = 0;

 protected:
  Status onTick(Tick& t) override {
    try {
      return check(t) ? Status::Success : Status::Failure;
    } catch (const StopHandler& e) {
      return leafStopped(t, *this, e);
    }
  }
};

// May run over several ticks. onStart comes on the tick it begins, onRunning
// on later ticks while it runs, onHalted when a parent stops it early.
class Action : public Node {
 public:
  virtual Status onStart(Tick& t) = 0;
  virtual Status onRunning(Tick& t) { return onStart(t); }
  virtual void onHalted(Tick&) {}

 protected:
  Status onTick(Tick& t) override {
    try {
      return status() == Status::Running ? onRunning(t) : onStart(t);
    } catch (const StopHandler& e) {
      return leafStopped(t, *this, e);
    }
  }

 private:
  void onHalt(Tick& t) final { onHalted(t); }
};

namespace detail {
// A registered leaf as the tree makes it: the leaf's own hooks are called
// directly, not through the virtual table.
template <class L>
class Registered final : public L {
 public:
  // The tick without the virtual call, for the agent's loop.
  static Status tickOf(Node& n, Tick& t) { return static_cast<Registered&>(n).Registered::onTick(t); }

 protected:
  Status onTick(Tick& t) override {
    try {
      if constexpr (std::is_base_of_v<Condition, L>)
        return this->L::check(t) ? Status::Success : Status::Failure;
      else
        return this->status() == Status::Running ? this->L::onRunning(t) : this->L::onStart(t);
    } catch (const StopHandler& e) {
      return leafStopped(t, *this, e);
    }
  }
};
}  // namespace detail

enum class Category { Action, Condition, Composite, Decorator };

struct NodeType {
  std::string name;
  Category category = Category::Action;
  std::function<Node*(NodeArena&)> make;
  Status (*tick)(Node&, Tick&) = nullptr;
  std::size_t size = 0;  // of one node, with its alignment
  std::vector<PortInfo> ports;
  const PortInfo* port(std::string_view n) const;
};

template <class L>
class LeafBuilder {
 public:
  explicit LeafBuilder(NodeType& t) : t_(t) {}
  template <class T>
  LeafBuilder& in(std::string name, In<T> L::*member) {
    t_.ports.push_back(PortInfo{std::move(name), KindOf<T>::value, false, false,
                                [member](const nlohmann::json& j, PortBinder& b) -> PortApply {
                                  if (j.is_string()) {
                                    int s = b.slot(j.get<std::string>(), KindOf<T>::value);
                                    return [member, s](Node& n) { (static_cast<L&>(n).*member).bindSlot(s); };
                                  }
                                  T v{};
                                  if (!readLiteral(j, v))
                                    b.fail(std::string("expected a ") + kindName(KindOf<T>::value) +
                                           " or the name of a memory item");
                                  return [member, v](Node& n) { (static_cast<L&>(n).*member).bindValue(v); };
                                }});
    return *this;
  }
  // An optional output writes nothing when the file names no item for it.
  template <class T>
  LeafBuilder& out(std::string name, Out<T> L::*member, bool optional = false) {
    t_.ports.push_back(PortInfo{std::move(name), KindOf<T>::value, true, optional,
                                [member](const nlohmann::json& j, PortBinder& b) -> PortApply {
                                  if (!j.is_string()) b.fail("an output port names a memory item (a text)");
                                  int s = b.slot(j.get<std::string>(), KindOf<T>::value);
                                  return [member, s](Node& n) { (static_cast<L&>(n).*member).bindSlot(s); };
                                }});
    return *this;
  }

 private:
  NodeType& t_;
};

// Conditions and actions by name. A name comes once: a second registration
// throws std::logic_error, so callers that may run twice guard themselves.
class Nodes {
 public:
  static Nodes& get();
  template <class L>
  const NodeType& add(std::string name) {
    static_assert(std::is_base_of_v<Condition, L> || std::is_base_of_v<Action, L>,
                  "a registered node is a Condition or an Action");
    auto t = std::make_unique<NodeType>();
    t->name = std::move(name);
    t->category = std::is_base_of_v<Condition, L> ? Category::Condition : Category::Action;
    t->make = [](NodeArena& a) -> Node* { return a.make<detail::Registered<L>>(); };
    t->tick = &detail::Registered<L>::tickOf;
    t->size = sizeof(detail::Registered<L>) + alignof(detail::Registered<L>);
    LeafBuilder<L> b(*t);
    L::describe(b);
    return insert(std::move(t));
  }
  const NodeType* find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name) != nullptr; }

 private:
  const NodeType& insert(std::unique_ptr<NodeType> t);
  std::vector<std::unique_ptr<NodeType>> types_;
  std::unordered_map<std::string, const NodeType*> byName_;
};

}  // namespace ht::bt
