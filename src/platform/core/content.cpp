/*
 * Turns parsed JSON scenes and templates into a detached batch of objects, and checks the scene
 * names of the build list. A Builder walks a document depth first and keeps a stack of nodes, so
 * that an error can name its line and column. Template copies are built in place by the same walk;
 * a template not yet cached is test-built by a nested Builder, started through Engine::templ,
 * which takes over chain and depth from thread-local state. References by path are queued during
 * the walk and bound once the whole tree stands.
 */
#include "platform/core/content.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/math/math.h"

namespace ht {

// ".." is refused anywhere in the name, so "a..b" fails too. Callers below paste the name into a
// file path.
bool plainContentName(const std::string& n) {
  if (n.empty() || n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
      n.find("..") != std::string::npos)
    return false;
  // Read as unsigned, because a signed char would make the non-ASCII bytes of UTF-8 text negative
  // and so smaller than 0x20.
  for (unsigned char c : n)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// ---- the loader ----

namespace {

// Where a path read from the content is looked up. Each reference keeps the scope it was read
// under, so two copies of one template bind to their own objects.
struct Scope {
  GameObject* root = nullptr;  // null: the batch's roots
  std::string rootName;   // the name paths start with inside a template
};

// A path reference waiting for the tree to be complete. Document and node are kept so that a path
// that finds nothing is reported where it was written. The doc pointer does not own: the caller or
// the engine's template cache must keep the document until resolve() is done.
struct Fixup {
  const JsonDoc* doc;
  JsonDoc::Node node;
  Scope scope;
  std::string path;
  std::function<void(GameObject&)> bind;
};

// A template copied into the tree gets its trial build on first use; that
// build carries on the copying builder's chain and depth, so a template that
// contains itself through others is caught, and the depth counts it all.
struct Expansion {
  std::vector<std::string> chain;  // templates being copied, outermost first
  int depth = 0;                   // object levels open
};
// Hands chain and depth to the trial build that loadTemplate() may set off; run() copies and
// clears it. Null lets the next build start afresh.
thread_local const Expansion* tOuter = nullptr;
// Object levels open across every builder on this thread: templates named by
// fields load (and trial-build) from inside the builder that names them.
thread_local int tOpenLevels = 0;
// Templates named by fields start again at depth 0, so the limit per tree alone would not bound
// the recursion. With 256 levels per tree this comes to 1024 per thread.
constexpr int kMaxOpenLevels = 4 * ContentLoader::kMaxObjectDepth;

class Builder : public LoadContext {
 public:
  explicit Builder(Engine& e) : engine_(e) {}

  // Reports at the innermost entered node. enter() and leave() are plain pushes and pops, so an
  // exception leaves the stack standing and the catch blocks in run() can still point at the value
  // being read.
  [[noreturn]] void fail(const std::string& message) override {
    auto [line, col] = doc_->where(node());
    throw ContentError{doc_->file, line, col, message};
  }
  void enter(const std::string& key) override { nodes_.push_back(doc_->child(node(), key)); }
  void leave() override { nodes_.pop_back(); }
  void defer(const std::string& path, std::function<void(GameObject&)> bind) override {
    fixups_.push_back({doc_, node(), scope_, path, std::move(bind)});
  }
  // A template a field names: not part of this tree, so its trial build starts afresh.
  std::shared_ptr<const Template> templ(const std::string& name) override { return loadTemplate(name, nullptr); }

  Batch run(const JsonDoc& doc, bool isTemplate, const std::string& name) {
    if (tOuter) exp_ = *tOuter;
    tOuter = nullptr;
    doc_ = &doc;
    nodes_.assign(1, 0);
    try {
      build(isTemplate, name);
    } catch (const nlohmann::json::exception& e) {
      // Whatever the JSON or file libraries still throw is a content error here.
      fail(e.what());
    } catch (const std::filesystem::filesystem_error& e) {
      fail(e.what());
    }
    return std::move(batch_);
  }

 private:
  JsonDoc::Node node() const { return nodes_.back(); }

  // Resets the thread's counters whichever way a build leaves.
  struct Restore {
    const Expansion* outer;
    ~Restore() { tOuter = outer; }
  };

  void build(bool isTemplate, const std::string& name) {
    const Json& root = doc_->root;
    if (!root.is_object()) fail("expected a JSON object at the top of the file");
    const char* top = isTemplate ? "object" : "objects";
    for (auto& [k, v] : root.items())
      if (k != top && k != "comment") {
        enter(k);
        fail("unknown key \"" + k + "\" (expected \"" + top + "\")");
      }
    if (isTemplate) {
      if (!root.contains("object")) fail("a template needs an \"object\"");
      // Noted before the content is read, so that instance() recognises a copy of this template
      // further down.
      exp_.chain.push_back(name);
      enter("object");
      GameObject* r = object(root["object"], nullptr);
      leave();
      exp_.chain.pop_back();
      batch_.roots.push_back(r);
      scope_ = {r, r->name};
    } else {
      if (!root.contains("objects")) fail("a scene needs \"objects\"");
      const Json& objs = root["objects"];
      enter("objects");
      if (!objs.is_array()) fail("expected an array of objects");
      scope_ = {nullptr, {}};
      for (std::size_t i = 0; i < objs.size(); ++i) {
        enter(std::to_string(i));
        batch_.roots.push_back(object(objs[i], nullptr));
        leave();
      }
      leave();
    }
    // Comes last, since a path may name an object written further down the file.
    resolve();
  }

  // Name and file are checked here so that the error points at the value naming the template.
  // within is the expansion to carry on, or null for a fresh one.
  std::shared_ptr<const Template> loadTemplate(const std::string& name, const Expansion* within) {
    if (!plainContentName(name)) fail("bad template name " + quoteText(name) + ": a plain file name without '/', '\\', '..' or control characters");
    std::string file = engine_.contentDir() + "/templates/" + name + ".json";
    std::error_code ec;
    bool there = std::filesystem::is_regular_file(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      fail("cannot look for template \"" + name + "\" (" + file + "): " + ec.message());
    if (!there) {
      if (std::filesystem::is_directory(file, ec)) fail("template \"" + name + "\": " + file + " is a folder, not a file");
      fail("no template named \"" + name + "\" (looked for " + file + ")");
    }
    Restore r{tOuter};
    // Holds for this call only; r puts the old value back on return and on a throw. It matters
    // when the template is not cached yet and gets built.
    tOuter = within;
    return engine_.templ(name);
  }

  // The batch owns the object from here on. A parent is made before its children are read, so
  // order lists parents first, which Engine::commit() relies on.
  GameObject* make(const std::string& name, GameObject* parent) {
    auto o = std::make_unique<GameObject>(name);
    GameObject* raw = o.get();
    if (parent) raw->transform().SetParent(&parent->transform(), false);
    batch_.objects.push_back(std::move(o));
    batch_.order.push_back(raw);
    return raw;
  }

  // One object level open, here and on the thread.
  struct Level {
    Builder& b;
    explicit Level(Builder& builder) : b(builder) {
      ++b.exp_.depth;
      ++tOpenLevels;
    }
    ~Level() {
      --b.exp_.depth;
      --tOpenLevels;
    }
  };

  // Builds the object described at the current position.
  GameObject* object(const Json& j, GameObject* parent) {
    Level level(*this);
    if (exp_.depth > ContentLoader::kMaxObjectDepth)
      fail("objects nest deeper than " + std::to_string(ContentLoader::kMaxObjectDepth) +
           " levels (counting the objects of template copies)");
    if (tOpenLevels > kMaxOpenLevels)
      fail("templates load one another too deeply (more than " + std::to_string(kMaxOpenLevels) +
           " levels of objects open at once)");
    if (!j.is_object()) fail("expected an object description");
    GameObject* o = nullptr;
    // Handled before the other keys, wherever it stands in the file, so that they act on the
    // finished copy: a name or position replaces the template's, while components and children are
    // added.
    if (j.contains("template")) {
      enter("template");
      const Json& t = j["template"];
      if (!t.is_string()) fail("expected a template name");
      // The copy's root takes this object's place, at this level.
      --exp_.depth;
      // A first-use trial build inherits the lowered depth. An object at level 5 hands on 4, and
      // the template's root then counts as level 5 again instead of 6.
      auto tp = loadTemplate(t.get<std::string>(), &exp_);
      o = instance(*tp, parent);
      ++exp_.depth;
      leave();
    } else {
      if (!j.contains("name")) fail("an object needs a \"name\"");
      enter("name");
      if (!j["name"].is_string() || j["name"].get<std::string>().empty()) fail("expected a non-empty name");
      if (j["name"].get<std::string>().find('/') != std::string::npos) fail("a name cannot hold '/'");
      leave();
      o = make(j["name"].get<std::string>(), parent);
    }
    for (auto& [k, v] : j.items()) {
      if (k == "template" || k == "comment") continue;
      enter(k);
      if (k == "name") {
        std::string n;
        readField(v, n, *this);
        if (n.empty() || n.find('/') != std::string::npos) fail("expected a non-empty name without '/'");
        o->name = n;
      } else if (k == "tag") {
        readField(v, o->tag, *this);
      } else if (k == "layer") {
        int l = 0;
        readField(v, l, *this);
        if (l < 0 || l > 31) fail("a layer is a number from 0 to 31");
        o->layer = l;
      } else if (k == "active") {
        bool a = true;
        readField(v, a, *this);
        o->SetActive(a);
      } else if (k == "keep") {
        bool keep = false;
        readField(v, keep, *this);
        // A template whose root says "keep" passes its trial build, where the root has no parent,
        // but fails here when copied under another object.
        if (keep && parent) fail("only a root object can be kept across scene loads");
        if (keep) engine_.dontDestroyOnLoad(o);
      } else if (k == "position") {
        glm::vec3 p;
        readField(v, p, *this);
        o->transform().setLocalPosition(p);
      } else if (k == "rotation") {
        glm::quat q;
        readField(v, q, *this);
        o->transform().setLocalRotation(q);
      } else if (k == "scale") {
        glm::vec3 s;
        readField(v, s, *this);
        o->transform().setLocalScale(s);
      } else if (k == "components") {
        if (!v.is_array()) fail("expected an array of components");
        for (std::size_t i = 0; i < v.size(); ++i) {
          enter(std::to_string(i));
          component(v[i], *o);
          leave();
        }
      } else if (k == "children") {
        if (!v.is_array()) fail("expected an array of objects");
        for (std::size_t i = 0; i < v.size(); ++i) {
          enter(std::to_string(i));
          object(v[i], o);
          leave();
        }
      } else {
        fail("unknown key \"" + k + "\" in an object");
      }
      leave();
    }
    return o;
  }

  // Copies a template by walking its document with this same builder. Document, node stack and
  // scope are switched for the walk and put back afterwards, so later errors and paths belong to
  // the outer document again.
  GameObject* instance(const Template& t, GameObject* parent) {
    // If A holds B and B holds A, the chain is A, B when A comes up again, and the message reads
    // "template A -> B -> A contains itself".
    for (std::size_t i = 0; i < exp_.chain.size(); ++i)
      if (exp_.chain[i] == t.name) {
        std::string loop;
        for (std::size_t k = i; k < exp_.chain.size(); ++k) loop += exp_.chain[k] + " -> ";
        fail("template " + loop + t.name + " contains itself");
      }
    // The template's own objects, with paths inside it resolved against this copy.
    const JsonDoc* savedDoc = doc_;
    std::vector<JsonDoc::Node> savedNodes;
    savedNodes.swap(nodes_);
    Scope savedScope = scope_;
    doc_ = t.doc.get();
    nodes_.assign(1, 0);
    const Json& root = t.doc->root["object"];
    // Paths in a template start with its root's written name. The copying object may rename the
    // root later, so the name is kept here: "Enemy/Gun" still works in a copy renamed "Boss".
    scope_ = {nullptr, root.value("name", t.name)};
    std::size_t first = fixups_.size();
    exp_.chain.push_back(t.name);
    enter("object");
    GameObject* o = object(root, parent);
    exp_.chain.pop_back();
    // The copy's root was unknown while its fields were read, so it is filled in now. References
    // from templates copied inside this one already have their own root and are left alone.
    for (std::size_t i = first; i < fixups_.size(); ++i)
      if (!fixups_[i].scope.root && fixups_[i].doc == t.doc.get()) fixups_[i].scope.root = o;
    doc_ = savedDoc;
    nodes_.swap(savedNodes);
    scope_ = std::move(savedScope);
    return o;
  }

  // Adds the component described at the current position.
  void component(const Json& j, GameObject& o) {
    if (!j.is_object()) fail("expected a component description");
    if (!j.contains("type")) fail("a component needs a \"type\"");
    enter("type");
    if (!j["type"].is_string()) fail("expected a component type name");
    const TypeInfo* type = Registry::get().find(j["type"].get<std::string>());
    if (!type) fail("unknown component type \"" + j["type"].get<std::string>() + "\"");
    leave();
    Component* c = o.addComponent(type->make(), type->type, type->hooks);
    for (auto& [k, v] : j.items()) {
      if (k == "type" || k == "comment") continue;
      enter(k);
      if (k == "enabled") {
        bool e = true;
        readField(v, e, *this);
        c->setEnabled(e);
      } else {
        const FieldInfo* f = type->field(k);
        if (!f) fail(type->name + " has no field \"" + k + "\"");
        // The builder goes along as the LoadContext, through which a field can report an error,
        // queue a path or ask for a template.
        f->read(*c, v, *this);
      }
      leave();
    }
  }

  // Splits "A/B/C" into "A", compared with a root's name, and "B/C", searched below that root.
  // Inside a copy only that copy is searched. Otherwise the batch's roots are tried in order, and
  // one that matches the name but lacks the rest does not end the search.
  GameObject* lookup(const Scope& s, const std::string& path) const {
    std::size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    auto within = [&](GameObject* r) -> GameObject* {
      if (rest.empty()) return r;
      Transform* t = r->transform().Find(rest);
      return t ? &t->gameObject() : nullptr;
    };
    if (s.root) return head == s.rootName ? within(s.root) : nullptr;
    for (GameObject* r : batch_.roots)
      if (r->name == head)
        if (GameObject* found = within(r)) return found;
    return nullptr;
  }

  // Goes back to each reference's own document and node first, so that a failure is placed at the
  // path itself.
  void resolve() {
    for (std::size_t i = 0; i < fixups_.size(); ++i) {
      Fixup& f = fixups_[i];
      doc_ = f.doc;
      nodes_.assign(1, f.node);
      GameObject* o = lookup(f.scope, f.path);
      if (!o) fail("no object at path \"" + f.path + "\"");
      f.bind(*o);
    }
  }

  Engine& engine_;
  const JsonDoc* doc_ = nullptr;
  std::vector<JsonDoc::Node> nodes_;  // the value being read, innermost last
  Scope scope_;
  Expansion exp_;
  std::vector<Fixup> fixups_;
  Batch batch_;
};

}  // namespace

// Checks each name against the scenes folder beside the build list, so a missing scene is reported
// here and not when it is loaded. A scene's place in the result is its scene index.
std::vector<std::string> ContentLoader::readBuildList(const std::string& path) {
  auto doc = JsonDoc::readFile(path);
  auto failAt = [&](const std::string& ptr, const std::string& msg) {
    auto [l, c] = doc->where(ptr);
    throw ContentError{path, l, c, msg};
  };
  if (!doc->root.is_object() || !doc->root.contains("scenes") || !doc->root["scenes"].is_array())
    failAt("", "expected {\"scenes\": [names...]}");
  std::vector<std::string> out;
  const Json& s = doc->root["scenes"];
  std::string dir = std::filesystem::path(path).parent_path().string();
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::string ptr = "/scenes/" + std::to_string(i);
    if (!s[i].is_string()) failAt(ptr, "expected a scene name");
    std::string name = s[i].get<std::string>();
    if (!plainContentName(name))
      failAt(ptr, "a scene name is a plain file name without '/', '\\', '..' or control characters");
    std::error_code ec;
    std::string file = dir + "/scenes/" + name + ".json";
    bool there = std::filesystem::is_regular_file(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      failAt(ptr, "cannot look for scenes/" + name + ".json: " + ec.message());
    if (!there) failAt(ptr, "no scene file scenes/" + name + ".json");
    out.push_back(name);
  }
  if (out.size() < 2) failAt("/scenes", "the build needs at least the loading scene and \"MainMenu\"");
  return out;
}

Batch ContentLoader::buildScene(const std::string& sceneName) {
  auto doc = JsonDoc::readFile(engine_.contentDir() + "/scenes/" + sceneName + ".json");
  return build(*doc, sceneName);
}

// The key "object" marks a template. A root that is not a JSON object is passed on as a scene, so
// that the Builder reports it with its position.
Batch ContentLoader::build(const JsonDoc& doc, const std::string& what) {
  Builder b(engine_);
  return b.run(doc, doc.root.is_object() && doc.root.contains("object"), what);
}

// Reads and parses only; Engine::templ() does the trial build. The Template keeps the parsed
// document, so later copies need no file access.
std::shared_ptr<const Template> ContentLoader::readTemplate(const std::string& name) {
  if (!plainContentName(name))
    throw ContentError{engine_.contentDir() + "/templates", 0, 0, "bad template name " + quoteText(name)};
  auto doc = JsonDoc::readFile(engine_.contentDir() + "/templates/" + name + ".json");
  auto t = std::make_shared<Template>(Template{name, doc});
  return t;
}

}  // namespace ht
