// Behaviour trees. Sections: reading a tree file into its flat form, and the
// file cache (top) · compiled shapes · agents · walking the flat tree (the
// composites and decorators themselves are in compiled.h) · scene fields.
#include "platform/bt/tree.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "platform/bt/builtins.h"
#include "platform/bt/compiled.h"
#include "platform/core/content.h"
#include "platform/core/file_cache.h"
#include "platform/core/log.h"

namespace ht::bt {
namespace {

using JNode = JsonDoc::Node;

// A memory item's starting value as a file writes it: true/false, a number,
// [x, y, z], or null for an object (and, where paths are allowed, a text).
// The tree file and a scene's seed read items alike and word faults their own way.
enum class ItemFault { None, Number, Vector, Kind };
// A whole number such as 1 is read as a Float, not a Bool. `out.kind` is set before the value is
// checked, so after a fault `out` is half filled and must not be used. A text yields only the kind
// Object; the path itself stays with the caller.
ItemFault readItem(const Json& x, bool paths, Item& out) {
  if (x.is_boolean()) {
    out.kind = Kind::Bool;
    out.b = x.get<bool>();
  } else if (x.is_number()) {
    out.kind = Kind::Float;
    if (!readLiteral(x, out.f)) return ItemFault::Number;
  } else if (x.is_array()) {
    out.kind = Kind::Vector;
    if (!readLiteral(x, out.v)) return ItemFault::Vector;
  } else if (x.is_null() || (paths && x.is_string())) {
    out.kind = Kind::Object;
  } else {
    return ItemFault::Kind;
  }
  return ItemFault::None;
}

// Ports are parsed by code that knows nothing of the document: it calls back through PortBinder,
// and those calls carry no position. `at_` supplies it, so it has to be set before anything that
// may call `slot` or the one-argument `fail`.
class Parser : public PortBinder {
 public:
  explicit Parser(const JsonDoc& doc) : doc_(doc) {}

  // A JSON library exception carries no node, so it becomes a ContentError placed at the top of
  // the document. Faults found by the parser itself keep their exact place.
  std::shared_ptr<TreeDef> run(const std::string& name) {
    try {
      return read(name);
    } catch (const nlohmann::json::exception& e) {
      fail(0, e.what());
    }
  }

  [[noreturn]] void fail(const std::string& message) override { fail(at_, message); }

  // A negative slot is taken as a clash of kinds, and the item is looked up again only to name the
  // kind it already has. For example, an item that "memory" starts at 3 is a Float, so a port
  // asking for a Bool under that name fails here.
  int slot(const std::string& item, Kind kind) override {
    if (item.empty()) fail("a memory item needs a name");
    int s = def_->memory.declare(item, kind);
    if (s < 0) {
      const Item& old = def_->memory.items()[static_cast<std::size_t>(def_->memory.find(item))];
      fail("memory item " + quoteText(item) + " is a " + kindName(old.kind) + ", this port takes a " +
           kindName(kind));
    }
    return s;
  }

 private:
  [[noreturn]] void fail(JNode n, const std::string& message) const {
    auto [line, col] = doc_.where(n);
    throw ContentError{doc_.file, line, col, message};
  }

  // The order matters. "memory" comes before the nodes, so the file's own values settle each
  // item's kind and ports are checked against them. Flattening waits until the whole root is in
  // place, because flat nodes keep pointers into it, and the shape lookup needs the flat form.
  std::shared_ptr<TreeDef> read(const std::string& name) {
    def_ = std::make_shared<TreeDef>();
    def_->name = name;
    def_->file = doc_.file;
    const Json& root = doc_.root;
    if (!root.is_object()) fail(0, "expected a JSON object at the top of a behaviour tree");
    for (auto& [k, v] : root.items())
      if (k != "root" && k != "memory" && k != "comment")
        fail(doc_.child(0, k), "unknown key " + quoteText(k) + " in a behaviour tree");
    if (root.contains("memory")) memory(root["memory"], doc_.child(0, "memory"));
    if (!root.contains("root")) fail(0, "a behaviour tree needs \"root\"");
    def_->root = node(root["root"], doc_.child(0, "root"));
    def_->flatten();
    def_->compiled = Shapes::get().find(def_->flat);
    return def_;
  }

  void memory(const Json& j, JNode at) {
    if (!j.is_object()) fail(at, "expected an object of memory items, found " + jsonKind(j));
    for (auto& [k, v] : j.items()) {
      JNode n = doc_.child(at, k);
      if (k.empty()) fail(n, "a memory item needs a name");
      Item it;
      const ItemFault f = readItem(v, false, it);
      if (f == ItemFault::Number) fail(n, "number out of range");
      if (f == ItemFault::Vector) fail(n, "a vector item is [x, y, z] numbers");
      if (f == ItemFault::Kind)
        fail(n, "a memory item starts as true/false, a number, [x, y, z] or null (an object), found " + jsonKind(v));
      WorkingMemory& m = def_->memory;
      switch (it.kind) {
        case Kind::Bool: m.SetBool(k, it.b); break;
        case Kind::Float: m.SetFloat(k, it.f); break;
        case Kind::Vector: m.SetVector(k, it.v); break;
        // An object cannot be written in a tree file, so the item is only declared; a scene's seed
        // or running code gives it a value.
        case Kind::Object: m.declare(k, Kind::Object); break;
      }
    }
  }

  // Calls itself through `structure` for children, and returns the node by value. Nodes still move
  // while their parents are being built, so nothing may keep a NodeDef's address until the root is
  // assigned.
  NodeDef node(const Json& j, JNode at) {
    if (!j.is_object()) fail(at, "expected a node (an object with \"type\"), found " + jsonKind(j));
    if (!j.contains("type")) fail(at, "a node needs \"type\"");
    JNode typeAt = doc_.child(at, "type");
    if (!j["type"].is_string()) fail(typeAt, "a node's \"type\" is a text, found " + jsonKind(j["type"]));
    NodeDef d;
    d.type = j["type"].get<std::string>();
    d.label = d.type;
    // The label is one field of the space-separated trace line, next to the path and the status,
    // so a space inside it would blur the fields.
    if (j.contains("name")) {
      const Json& n = j["name"];
      if (!n.is_string() || n.get<std::string>().empty() || n.get<std::string>().find(' ') != std::string::npos)
        fail(doc_.child(at, "name"), "a node's \"name\" is a text without spaces");
      d.label = n.get<std::string>();
    }
    ++def_->nodeCount;
    // Structural names are looked up first, so a registered leaf with the same name as a composite
    // or decorator would never be reached.
    if (const Structural* s = structural(d.type)) {
      structure(j, at, *s, d);
      return d;
    }
    const NodeType* leaf = Nodes::get().find(d.type);
    if (!leaf) fail(typeAt, "unknown node " + quoteText(d.type));
    d.leaf = leaf;
    for (auto& [k, v] : j.items())
      if (k != "type" && k != "name" && k != "comment" && k != "ports")
        fail(doc_.child(at, k), "unknown key " + quoteText(k) + " in node " + quoteText(d.label));
    // One flag per declared port, by its position in `leaf->ports`. The pointer subtraction below
    // depends on `port()` returning an element of that same vector.
    std::vector<bool> given(leaf->ports.size(), false);
    if (j.contains("ports")) {
      JNode portsAt = doc_.child(at, "ports");
      const Json& ps = j["ports"];
      if (!ps.is_object()) fail(portsAt, "\"ports\" is an object of port values, found " + jsonKind(ps));
      for (auto& [k, v] : ps.items()) {
        if (k == "comment") continue;
        const PortInfo* p = leaf->port(k);
        if (!p) fail(doc_.child(portsAt, k), "unknown port " + quoteText(k) + " of node " + quoteText(d.type));
        given[static_cast<std::size_t>(p - leaf->ports.data())] = true;
        at_ = doc_.child(portsAt, k);
        // Parsing yields a function, not a value: the tree is shared, and each agent later applies
        // these functions to its own leaf object.
        d.ports.push_back(p->parse(v, *this));
      }
    }
    // Only outputs that are not optional must be given. An input left out raises no fault here.
    for (std::size_t i = 0; i < leaf->ports.size(); ++i)
      if (leaf->ports[i].output && !leaf->ports[i].optional && !given[i])
        fail(at, "node " + quoteText(d.label) + " needs its output port " + quoteText(leaf->ports[i].name));
    return d;
  }

  // Fills `d` for a composite or decorator. Children are read before the parameters because
  // Parallel's upper limit is the number of its children.
  void structure(const Json& j, JNode at, const Structural& s, NodeDef& d) {
    const char* kids = s.category == Category::Composite ? "children" : "child";
    const bool progress = s.op == Op::NeedsProgress;
    for (auto& [k, v] : j.items())
      if (k != "type" && k != "name" && k != "comment" && k != kids && (s.param.empty() || k != s.param) &&
          !(progress && (k == "item" || k == "by")))
        fail(doc_.child(at, k), "unknown key " + quoteText(k) + " in node " + quoteText(d.label));
    if (!j.contains(kids)) fail(at, "node " + quoteText(d.label) + " needs \"" + kids + "\"");
    JNode kidsAt = doc_.child(at, kids);
    if (s.category == Category::Composite) {
      const Json& cs = j[kids];
      if (!cs.is_array() || cs.empty()) fail(kidsAt, "\"children\" is a non-empty array of nodes");
      for (std::size_t i = 0; i < cs.size(); ++i) d.children.push_back(node(cs[i], doc_.child(kidsAt, std::to_string(i))));
    } else {
      d.children.push_back(node(j[kids], kidsAt));
    }
    // Parameters and their defaults.
    if (d.type == "Repeat") d.count = -1;
    if (d.type == "Retry") d.count = 1;
    if (progress) watched(j, at, d);
    // Leaving the parameter out keeps the defaults above, but the three timed kinds have no
    // sensible default and must state "seconds".
    if (s.param.empty() || !j.contains(s.param)) {
      if (d.type == "Timeout" || d.type == "CoolDown" || progress)
        fail(at, "node " + quoteText(d.label) + " needs \"seconds\"");
      return;
    }
    const Json& p = j[s.param];
    JNode pAt = doc_.child(at, s.param);
    if (s.param == "seconds") {
      if (!readLiteral(p, d.seconds) || d.seconds < 0) fail(pAt, "\"seconds\" is a number of seconds, 0 or more");
      return;
    }
    if (!p.is_number_integer()) fail(pAt, quoteText(s.param) + " is a whole number");
    // Checked as a long long before it is narrowed to int. Repeat's range of -1 to 1000000 would
    // let 0 through, hence the separate test for it. A Parallel of 3 children takes 1 to 3, so 4
    // fails.
    long long c = p.get<long long>();
    long long lo = d.type == "Repeat" ? -1 : 1;
    long long hi = d.type == "Parallel" ? static_cast<long long>(d.children.size()) : 1000000;
    if (c < lo || c > hi || c == 0)
      fail(pAt, quoteText(s.param) + " must be " + (d.type == "Repeat" ? "-1 (for ever) or " : "") + "from 1 to " +
                    std::to_string(hi));
    d.count = static_cast<int>(c);
  }

  // The float item a NeedsProgress watches, and how far it must drop.
  void watched(const Json& j, JNode at, NodeDef& d) {
    if (!j.contains("item")) fail(at, "node " + quoteText(d.label) + " needs \"item\", the float it watches");
    // `slot` and the `fail` below report at `at_`, which still points at whatever port was bound
    // last.
    at_ = doc_.child(at, "item");
    if (!j["item"].is_string()) fail("\"item\" names a float memory item (a text)");
    d.item = slot(j["item"].get<std::string>(), Kind::Float);
    d.by = 0.25f;
    if (j.contains("by") && (!readLiteral(j["by"], d.by) || d.by < 0))
      fail(doc_.child(at, "by"), "\"by\" is a distance, 0 or more");
  }

  // Held by reference: the document has to outlive the parser.
  const JsonDoc& doc_;
  std::shared_ptr<TreeDef> def_;
  JNode at_ = 0;
};

// Writes the node, then its children depth first, and sets `end` once the subtree is complete. A
// Sequence of leaf A and an Inverter over leaf B gives Sequence 0 (end 4), A 1 (end 2), Inverter 2
// (end 4), B 3 (end 4).
void flattenInto(const NodeDef& d, std::vector<FlatNode>& out) {
  const std::size_t i = out.size();
  FlatNode f;
  // `structural` cannot return null here: the parser accepts a node without a leaf only when its
  // type is structural.
  f.op = d.leaf ? Op::Leaf : structural(d.type)->op;
  f.tick = d.leaf ? d.leaf->tick : nullptr;
  f.count = d.count;
  f.seconds = d.seconds;
  f.item = d.item;
  f.by = d.by;
  f.def = &d;
  out.push_back(f);
  for (const NodeDef& c : d.children) flattenInto(c, out);
  // Reached by index, since the recursion may have reallocated `out` and a reference to the
  // element would dangle.
  out[i].end = static_cast<std::uint32_t>(out.size());
}

}  // namespace

// Each flat node points at its NodeDef, so changing `root` or its children afterwards needs
// another call.
void TreeDef::flatten() {
  flat.clear();
  flattenInto(root, flat);
}

std::shared_ptr<const TreeDef> parseTree(const std::string& text, const std::string& file, const std::string& name) {
  auto doc = JsonDoc::parse(text, file);
  return Parser(*doc).run(name);
}

std::shared_ptr<const TreeDef> loadTree(const std::string& contentDir, const std::string& name) {
  // Checked before the name becomes part of a path, so a tree name cannot lead out of the bt
  // directory.
  if (!plainContentName(name))
    throw ContentError{contentDir + "/bt", 0, 0,
                       "bad behaviour tree name " + quoteText(name) +
                           ": a plain file name without '/', '\\', '..' or control characters"};
  const std::string path = contentDir + "/bt/" + name + ".json";
  // One cache for the whole process, keyed by the full path, so the same tree name under two
  // content directories gives two entries.
  static FileCache<TreeDef> cache;
  return cache.get(path, [&] {
    auto doc = JsonDoc::readFile(path);
    return Parser(*doc).run(name);
  });
}

// ---- compiled shapes ----

Shapes& Shapes::get() {
  static Shapes s;
  // Runs once, before the first `get()` returns. The table is handed over as `s` because calling
  // `get()` from inside would re-enter this same initialisation.
  static const bool shipped = (addShippedShapes(s), true);
  (void)shipped;
  return s;
}

// Only kinds and subtree ends go into the key. Trees that differ in leaf types, counts, seconds or
// labels but not in structure share one compiled tick, which therefore has to read those values
// from the agent's flat nodes.
std::string Shapes::keyOf(const std::vector<FlatNode>& flat) {
  std::string key;
  for (const FlatNode& f : flat) appendKey(key, f.op, f.end);
  return key;
}

CompiledTick Shapes::find(const std::vector<FlatNode>& flat) const {
  auto it = byKey_.find(keyOf(flat));
  return it == byKey_.end() ? nullptr : it->second;
}

// ---- agents ----

namespace {
// Has to cover everything the Agent constructor takes from the arena: one state per flat node,
// plus each leaf's object.
std::size_t agentBytes(const TreeDef& d, std::size_t stateBytes) {
  std::size_t n = d.flat.size() * stateBytes;
  for (const FlatNode& f : d.flat)
    if (f.op == Op::Leaf) n += f.def->leaf->size;
  return n;
}
}  // namespace

// The initialisers rely on the members' declaration order: `def_` comes first because the others
// read from it, and the arena exists before the states are taken from it. `flat_` is a bare
// pointer kept valid by `def_`. Memory is copied, so agents sharing a tree do not share values.
Agent::Agent(std::shared_ptr<const TreeDef> def, bool walked)
    : def_(std::move(def)),
      flat_(def_->flat.data()),
      compiled_(walked ? nullptr : def_->compiled),
      arena_(agentBytes(*def_, sizeof(State))),
      state_(arena_.array<State>(def_->flat.size())),
      memory_(def_->memory) {
  for (std::size_t i = 0; i < def_->flat.size(); ++i) {
    State& s = state_[i];
    const FlatNode& f = flat_[i];
    if (f.op == Op::CoolDown) s.time = -1e300;  // ready from the start
    if (f.op != Op::Leaf) continue;
    // `leaf` shares its storage with `time`, so a leaf's state must never be used as a timer.
    s.leaf = f.def->leaf->make(arena_);
    for (auto& apply : f.def->ports) apply(*s.leaf);
    s.leaf->setLabel(f.def->label);
    // The leaf sees its status through this pointer into the state array, which stays put for the
    // agent's life.
    s.leaf->status_ = &s.status;
  }
}

// The clock moves first, so nodes in this pass already see the new time. A compiled tick runs the
// whole tree itself; otherwise the walk starts at node 0.
Status Agent::tick(GameObject& self, Component* owner, float dt, const std::string& path) {
  clock_ += dt;
  Tick t{*this, memory_, self, owner, dt, clock_, path};
  return compiled_ ? compiled_(*this, t) : kid(0, t);
}

// The clock stands still and no time passes. Nothing happens unless the root is running. Memory
// and CoolDown times are kept, so halting does not make a cooling node ready early.
void Agent::halt(GameObject& self, Component* owner, const std::string& path) {
  Tick t{*this, memory_, self, owner, 0.0f, clock_, path};
  stop(0, t);
}

// ---- composites and decorators ----

// Children found at run time: each child's subtree ends where its next
// sibling starts.
struct Steps::Walked {
  template <class F>
  static bool any(Agent& a, std::uint32_t i, std::uint32_t from, Tick& t, F&& f) {
    // `from` must be the index of a child, not of a deeper node, as the loop hops from one subtree
    // end to the next. With ends 4, 2, 4, 4 and `from` 1 it ticks nodes 1 and 2, then stops at 4.
    const std::uint32_t end = a.flat_[i].end;
    for (std::uint32_t c = from; c < end; c = a.flat_[c].end)
      if (f(c, a.kid(c, t))) return true;
    return false;
  }
  static Status only(Agent& a, std::uint32_t i, Tick& t) { return a.kid(i + 1, t); }
};

// Ticks the children that have not finished yet, all of them in one pass, and counts results only
// afterwards. `kept` holds a finished child's result across ticks, so that child is not run again
// until the Parallel itself ends.
Status Steps::parallel(Agent& a, std::uint32_t i, Tick& t) {
  const FlatNode& f = a.flat_[i];
  int n = 0, ok = 0, failed = 0;
  for (std::uint32_t c = i + 1; c < f.end; c = a.flat_[c].end, ++n) {
    State& k = a.state_[c];
    if (k.kept == Status::Idle) {
      Status x = a.kid(c, t);
      if (x != Status::Running) k.kept = x;
    }
    ok += k.kept == Status::Success;
    failed += k.kept == Status::Failure;
  }
  // With 3 children and a count of 2, two successes succeed. Two failures fail at once, since 2 >
  // 3 - 2 and the one child left could not bring the successes to 2. Both conditions can never
  // hold together.
  const int need = f.count > 0 ? std::min(f.count, n) : n;
  if (ok >= need || failed > n - need) {
    // Children still running are stopped, and the kept results are cleared so that the next start
    // ticks every child afresh.
    a.stopKids(i + 1, f.end, t);
    for (std::uint32_t c = i + 1; c < f.end; c = a.flat_[c].end) a.state_[c].kept = Status::Idle;
    return ok >= need ? Status::Success : Status::Failure;
  }
  return Status::Running;
}

namespace {
// Each kind runs in a small function of its own, so a call keeps only what
// that kind needs in registers.
using Walk = Status (*)(Agent&, std::uint32_t, Tick&);
constexpr Steps::Walked kWalked;
// One template serves a pair of kinds: stopping at Failure makes a Sequence, stopping at Success a
// Fallback. The reactive and forcing kinds below are paired the same way.
template <Status kStopAt>
Status walkSequential(Agent& a, std::uint32_t i, Tick& t) {
  return Steps::sequential<kStopAt>(a, i, t, kWalked);
}
template <Status kGoOn>
Status walkReactive(Agent& a, std::uint32_t i, Tick& t) {
  return Steps::reactive<kGoOn>(a, i, t, kWalked);
}
template <Status kForced>
Status walkForce(Agent& a, std::uint32_t i, Tick& t) {
  return Steps::force<kForced>(a, i, t, kWalked);
}
Status walkInverter(Agent& a, std::uint32_t i, Tick& t) { return Steps::inverter(a, i, t, kWalked); }
Status walkRepeat(Agent& a, std::uint32_t i, Tick& t) { return Steps::repeat(a, i, t, kWalked); }
Status walkRetry(Agent& a, std::uint32_t i, Tick& t) { return Steps::retry(a, i, t, kWalked); }
Status walkTimeout(Agent& a, std::uint32_t i, Tick& t) { return Steps::timeout(a, i, t, kWalked); }
Status walkCoolDown(Agent& a, std::uint32_t i, Tick& t) { return Steps::coolDown(a, i, t, kWalked); }
Status walkNeedsProgress(Agent& a, std::uint32_t i, Tick& t) { return Steps::needsProgress(a, i, t, kWalked); }

// By Op, in its order.
constexpr Walk kWalk[] = {
    &Steps::leaf,         &walkSequential<Status::Failure>, &walkSequential<Status::Success>,
    &walkReactive<Status::Success>, &walkReactive<Status::Failure>, &Steps::parallel,
    &walkInverter,        &walkForce<Status::Success>,      &walkForce<Status::Failure>,
    &walkRepeat,          &walkRetry,                       &walkTimeout,
    &walkCoolDown,        &walkNeedsProgress,
};
// Catches a missing or extra entry, but not two swapped ones, which would run the wrong kind of
// node. A new Op needs its entry at the same position, and this check names the last Op.
static_assert(std::size(kWalk) == static_cast<std::size_t>(Op::NeedsProgress) + 1);
}  // namespace

// A leaf is ticked right here; only composites and decorators take a call
// of their own.
[[gnu::always_inline]] inline Status Agent::kid(std::uint32_t i, Tick& t) {
  const Op op = flat_[i].op;
  const Status r = op == Op::Leaf ? Steps::leaf(*this, i, t) : kWalk[static_cast<std::size_t>(op)](*this, i, t);
  return Steps::settle(*this, i, r, t);
}

// Stops running node i and everything running below it; it becomes idle.
void Agent::stopRunning(std::uint32_t i, Tick& t) {
  State& s = state_[i];
  const FlatNode& f = flat_[i];
  if (f.op == Op::Leaf) {
    // Called while the status is still Running, which the leaf can see through its status pointer;
    // it turns Idle only in `record` below.
    s.leaf->onHalt(t);
  } else {
    stopKids(i + 1, f.end, t);
    s.at = 0;
    s.n = 0;
    // `stopKids` passes over children that have already finished, so their kept results are
    // cleared here. Otherwise the next start would count them and skip those children.
    if (f.op == Op::Parallel)
      for (std::uint32_t c = i + 1; c < f.end; c = flat_[c].end) state_[c].kept = Status::Idle;
  }
  record(i, Status::Idle, t);
}

void Agent::trace(std::uint32_t i, Status s, Tick& t) {
  Log::get().trace("bt ", t.path, " ", flat_[i].def->label, " ", statusName(s));
}

// ---- scene fields ----

void readField(const Json& j, TreeRef& v, LoadContext& ctx) {
  // A null in the scene clears the reference, which leaves the component without an agent.
  if (j.is_null()) {
    v = TreeRef();
    return;
  }
  if (!j.is_string()) ctx.fail("expected a behaviour tree name, found " + jsonKind(j));
  const std::string& name = j.get_ref<const std::string&>();
  if (!plainContentName(name))
    ctx.fail("a behaviour tree name is a plain file name without '/' or '..' (nor '\\' or control characters), found " +
             quoteText(name));
  Engine* e = Engine::currentOrNull();
  // Without a running engine, trees are looked for under the current directory.
  const std::string dir = e ? e->contentDir() : std::string(".");
  const std::string path = dir + "/bt/" + name + ".json";
  std::error_code ec;
  // The error_code form does not throw. A missing file falls through to the "no behaviour tree"
  // message, while other errors, such as a denied directory, are reported with their own cause.
  bool there = std::filesystem::is_regular_file(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    ctx.fail("cannot look for behaviour tree " + quoteText(name) + " (" + path + "): " + ec.message());
  if (!there) ctx.fail("no behaviour tree named " + quoteText(name) + " (looked for " + path + ")");
  // A fault inside the tree file is reported at its own place in that file.
  v = TreeRef(loadTree(dir, name));
}

// Object paths are resolved later through `ctx.defer`, when the object they name can be handed
// over. The deferred function refers to `v` itself, so `v` must stay at its address until then.
void readField(const Json& j, MemorySeed& v, LoadContext& ctx) {
  if (!j.is_object()) ctx.fail("expected an object of memory items, found " + jsonKind(j));
  v.entries.clear();
  v.entries.reserve(j.size());
  for (auto& [k, x] : j.items()) {
    ctx.enter(k);
    if (k.empty()) ctx.fail("a memory item needs a name");
    MemorySeed::Entry e;
    e.name = k;
    const ItemFault f = readItem(x, true, e);
    if (f == ItemFault::Number) ctx.fail("number out of range");
    if (f == ItemFault::Vector) ctx.fail("a vector item is [x, y, z] numbers");
    if (f == ItemFault::Kind)
      ctx.fail("a memory item is true/false, a number, [x, y, z], or an object path, found " + jsonKind(x));
    v.entries.push_back(std::move(e));
    if (x.is_string()) {
      const std::string& path = refPath(x, ctx);
      // An index rather than a pointer to the entry. An empty path defers nothing, and the item
      // keeps its null object.
      std::size_t i = v.entries.size() - 1;
      if (!path.empty()) ctx.defer(path, [&v, i](GameObject& o) { v.entries[i].o = Ref<GameObject>(&o); });
    }
    ctx.leave();
  }
}

}  // namespace ht::bt

namespace ht {

void BehaviourAgent::describe(TypeBuilder<BehaviourAgent>& t) {
  t.field("tree", &BehaviourAgent::tree).field("tickRate", &BehaviourAgent::tickRate).field("memory", &BehaviourAgent::memory);
}

// Builds on demand, so code can reach the agent before the first update.
bt::Agent* BehaviourAgent::agent() {
  if (!agent_) build();
  return agent_.get();
}

void BehaviourAgent::setTree(std::shared_ptr<const bt::TreeDef> t) {
  // The old agent's running leaves get their `onHalt` before it is destroyed. The reset is needed
  // too: with a null tree `build` returns early, and the old agent would otherwise go on ticking.
  if (agent_) agent_->halt(gameObject(), this, path_);
  agent_.reset();
  tree = bt::TreeRef(std::move(t));
  build();
}

// Makes a fresh agent, with its clock at 0 and all nodes idle, and lays the scene's values over
// the tree file's. An item of the wrong kind is logged and skipped, so the agent still runs with
// the remaining values.
void BehaviourAgent::build() {
  if (!tree) return;
  agent_ = std::make_unique<bt::Agent>(tree.shared());
  bt::WorkingMemory& m = agent_->memory();
  for (auto& e : memory.entries) {
    bool ok = true;
    switch (e.kind) {
      case bt::Kind::Bool: ok = m.SetBool(e.name, e.b); break;
      case bt::Kind::Float: ok = m.SetFloat(e.name, e.f); break;
      case bt::Kind::Vector: ok = m.SetVector(e.name, e.v); break;
      case bt::Kind::Object: ok = m.SetObject(e.name, e.o.get()); break;
    }
    if (!ok)
      Log::get().error(gameObject().path(), ": BehaviourAgent memory item \"", e.name, "\" is not a ",
                       bt::kindName(e.kind), " in tree ", tree.shared()->name);
  }
  // Taken only here and reused on each tick, so traces show the object's path as it was when the
  // agent was built.
  path_ = gameObject().path();
}

void BehaviourAgent::Awake() { build(); }

void BehaviourAgent::Update() {
  // Tried again on each update while there is no agent, so a tree assigned to the field later is
  // picked up.
  if (!agent_) build();
  if (!agent_) return;
  float dt = Time::deltaTime();
  // At a tickRate of 10 and frames of 0.03 s, the pending time goes 0.03, 0.06, 0.09, 0.12, and
  // the fourth frame ticks with dt 0.12. The whole span is passed on, so the agent's clock loses
  // no time, and a long frame gives one tick rather than several.
  if (tickRate > 0) {
    pending_ += dt;
    if (pending_ < 1.0f / tickRate) return;
    dt = pending_;
    pending_ = 0;
  }
  agent_->tick(gameObject(), this, dt, path_);
}

// The agent is kept, not destroyed: its memory and clock survive, and the next update starts again
// from the root.
void BehaviourAgent::OnDisable() {
  if (agent_) agent_->halt(gameObject(), this, path_);
}

}  // namespace ht
