/*
 * Holds the working parts behind leaf nodes: their registry, the reading of literal port values
 * from JSON, their destruction and the report of a stopped leaf. The registry fills itself with
 * the built-in leaves on first use, and the tree loader then finds leaf types in it by name.
 */
#include "platform/bt/node.h"

#include <stdexcept>

#include "platform/bt/builtins.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ht::bt {

const char* statusName(Status s) {
  switch (s) {
    case Status::Idle: return "idle";
    case Status::Running: return "running";
    case Status::Success: return "success";
    case Status::Failure: return "failure";
  }
  return "?";
}

const std::string Node::kNoLabel;
const Status Node::kIdle = Status::Idle;

// The arena placed the nodes itself, so their destructors are called by hand, newest first. The
// block is released afterwards, when res_ is destroyed.
NodeArena::~NodeArena() {
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) (*it)->~Node();
}

Status leafStopped(Tick& t, const Node& n, const StopHandler& e) {
  if (Engine* eng = Engine::currentOrNull(); eng && t.owner)
    eng->reportStop(t.owner, "Update", e.what() + " in node " + n.label());
  else
    Log::get().error("behaviour tree on ", t.path, " stopped in node ", n.label(), ": ", e.what());
  return Status::Failure;
}

bool readLiteral(const nlohmann::json& j, bool& v) {
  if (!j.is_boolean()) return false;
  v = j.get<bool>();
  return true;
}

bool readLiteral(const nlohmann::json& j, float& v) {
  if (!j.is_number()) return false;
  double d = j.get<double>();
  // Checked as a double before narrowing: 1e39 is refused here instead of overflowing the float.
  // The negated form also refuses NaN.
  if (!(d >= -3.4e38 && d <= 3.4e38)) return false;
  v = static_cast<float>(d);
  return true;
}

bool readLiteral(const nlohmann::json& j, glm::vec3& v) {
  if (!j.is_array() || j.size() != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!readLiteral(j[static_cast<std::size_t>(i)], v[i])) return false;
  return true;
}

bool readLiteral(const nlohmann::json& j, Ref<GameObject>& v) {
  if (!j.is_null()) return false;
  v = nullptr;
  return true;
}

const PortInfo* NodeType::port(std::string_view n) const {
  for (auto& p : ports)
    if (p.name == n) return &p;
  return nullptr;
}

Nodes& Nodes::get() {
  static Nodes n;
  // The leaves are added to n directly, as calling get() here would re-enter its own
  // initialisation.
  static const bool builtins = (addBuiltinLeaves(n), true);
  (void)builtins;
  return n;
}

const NodeType* Nodes::find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const NodeType& Nodes::insert(std::unique_ptr<NodeType> t) {
  if (byName_.count(t->name)) throw std::logic_error("behaviour-tree node registered twice: " + t->name);
  const NodeType* p = t.get();
  byName_[t->name] = p;
  // The map's pointers stay valid while this vector grows, because each type has its own heap
  // allocation.
  types_.push_back(std::move(t));
  return *p;
}

}  // namespace ht::bt
