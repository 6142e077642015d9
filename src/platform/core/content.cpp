#include "platform/core/content.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/math/math.h"

namespace ht {

std::string ContentError::text() const {
  return "content error: " + file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

// ---- positions ----

namespace {

// An input iterator that tells how far the parser has read.
struct CountingIt {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* p;
  const char* base;
  std::size_t* pos;
  reference operator*() const { return *p; }
  CountingIt& operator++() {
    ++p;
    *pos = static_cast<std::size_t>(p - base);
    return *this;
  }
  CountingIt operator++(int) {
    CountingIt t = *this;
    ++*this;
    return t;
  }
  bool operator==(const CountingIt& o) const { return p == o.p; }
  bool operator!=(const CountingIt& o) const { return p != o.p; }
};

// Records, for every value, the offset of its key (in objects) or of the value itself.
struct PositionSax {
  std::size_t* pos;
  std::unordered_map<std::string, std::size_t>* out;
  struct Frame {
    bool array;
    std::size_t index = 0;
    std::string key;
    std::size_t keyAt = 0;
    std::string path;
  };
  std::vector<Frame> stack;

  std::string nextPath(std::size_t tokenLen, std::size_t& at) {
    if (stack.empty()) {
      at = 0;
      return "";
    }
    Frame& f = stack.back();
    if (f.array) {
      at = *pos >= tokenLen ? *pos - tokenLen : 0;
      return f.path + "/" + std::to_string(f.index++);
    }
    at = f.keyAt;
    return f.path + "/" + f.key;
  }
  bool value(std::size_t tokenLen) {
    std::size_t at;
    std::string p = nextPath(tokenLen, at);
    (*out)[p] = at;
    return true;
  }
  bool null() { return value(4); }
  bool boolean(bool b) { return value(b ? 4 : 5); }
  bool number_integer(long long) { return value(1); }
  bool number_unsigned(unsigned long long) { return value(1); }
  bool number_float(double, const std::string& s) { return value(s.size() + 1); }
  bool string(std::string& s) { return value(s.size() + 2); }
  bool binary(nlohmann::json::binary_t&) { return value(1); }
  bool open(bool array) {
    std::size_t at;
    std::string p = nextPath(1, at);
    (*out)[p] = at;
    stack.push_back({array, 0, {}, 0, p});
    return true;
  }
  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  bool end_object() {
    stack.pop_back();
    return true;
  }
  bool end_array() {
    stack.pop_back();
    return true;
  }
  bool key(std::string& k) {
    Frame& f = stack.back();
    f.key = k;
    f.keyAt = *pos >= k.size() + 2 ? *pos - k.size() - 2 : 0;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

std::pair<int, int> JsonDoc::lineCol(std::size_t offset) const {
  int line = 1, col = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}

std::pair<int, int> JsonDoc::where(const std::string& pointer) const {
  std::string p = pointer;
  while (true) {
    auto it = offsets.find(p);
    if (it != offsets.end()) return lineCol(it->second);
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return {1, 1};
    p.resize(slash);
  }
}

std::shared_ptr<JsonDoc> JsonDoc::parse(std::string text, std::string file) {
  auto doc = std::make_shared<JsonDoc>();
  doc->file = std::move(file);
  doc->text = std::move(text);
  try {
    doc->root = nlohmann::json::parse(doc->text, nullptr, true, true);
  } catch (const nlohmann::json::parse_error& e) {
    auto [line, col] = doc->lineCol(e.byte > 0 ? e.byte - 1 : 0);
    std::string msg = e.what();
    std::size_t cut = msg.find(": ", msg.find("column"));
    if (msg.find("column") != std::string::npos && cut != std::string::npos) msg = msg.substr(cut + 2);
    throw ContentError{doc->file, line, col, msg};
  }
  std::size_t pos = 0;
  const char* b = doc->text.data();
  PositionSax sax{&pos, &doc->offsets, {}};
  CountingIt first{b, b, &pos}, last{b + doc->text.size(), b, &pos};
  nlohmann::json::sax_parse(first, last, &sax, nlohmann::json::input_format_t::json, true, true);
  return doc;
}

std::shared_ptr<JsonDoc> JsonDoc::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError{path, 0, 0, "cannot read the file"};
  std::stringstream ss;
  ss << in.rdbuf();
  return parse(ss.str(), path);
}

// ---- field readers ----

std::string jsonKind(const Json& j) {
  if (j.is_null()) return "null";
  if (j.is_boolean()) return "a boolean";
  if (j.is_number()) return "a number";
  if (j.is_string()) return "a text";
  if (j.is_array()) return "an array";
  return "an object";
}

void readField(const Json& j, int& v, LoadContext& ctx) {
  if (j.is_number_integer() && j.get<long long>() >= INT32_MIN && j.get<long long>() <= INT32_MAX) {
    v = j.get<int>();
    return;
  }
  if (j.is_number_unsigned() && j.get<unsigned long long>() <= INT32_MAX) {
    v = static_cast<int>(j.get<unsigned long long>());
    return;
  }
  ctx.fail("expected a whole number (32-bit), found " + (j.is_number() ? j.dump() : jsonKind(j)));
}
void readField(const Json& j, float& v, LoadContext& ctx) {
  if (!j.is_number()) ctx.fail("expected a number, found " + jsonKind(j));
  v = j.get<float>();
  if (!std::isfinite(v)) ctx.fail("number out of range: " + j.dump());
}
void readField(const Json& j, double& v, LoadContext& ctx) {
  if (!j.is_number()) ctx.fail("expected a number, found " + jsonKind(j));
  v = j.get<double>();
}
void readField(const Json& j, bool& v, LoadContext& ctx) {
  if (!j.is_boolean()) ctx.fail("expected true or false, found " + jsonKind(j));
  v = j.get<bool>();
}
void readField(const Json& j, std::string& v, LoadContext& ctx) {
  if (!j.is_string()) ctx.fail("expected a text, found " + jsonKind(j));
  v = j.get<std::string>();
}
namespace {
template <int N>
void readVec(const Json& j, float* out, LoadContext& ctx) {
  if (!j.is_array() || j.size() != N) ctx.fail("expected an array of " + std::to_string(N) + " numbers");
  for (int i = 0; i < N; ++i) {
    ctx.enter(std::to_string(i));
    readField(j[static_cast<std::size_t>(i)], out[i], ctx);
    ctx.leave();
  }
}
}  // namespace
void readField(const Json& j, glm::vec2& v, LoadContext& ctx) { readVec<2>(j, &v.x, ctx); }
void readField(const Json& j, glm::vec3& v, LoadContext& ctx) { readVec<3>(j, &v.x, ctx); }
void readField(const Json& j, glm::vec4& v, LoadContext& ctx) { readVec<4>(j, &v.x, ctx); }
void readField(const Json& j, glm::quat& v, LoadContext& ctx) {
  glm::vec3 e;
  readVec<3>(j, &e.x, ctx);
  v = math::euler(e);
}
void readField(const Json& j, TemplateRef& v, LoadContext& ctx) {
  if (j.is_null()) {
    v = TemplateRef();
    return;
  }
  if (!j.is_string()) ctx.fail("expected a template name, found " + jsonKind(j));
  const char* label = v.name();
  v = TemplateRef(ctx.templ(j.get<std::string>()));
  v.setName(label);
}
const std::string& refPath(const Json& j, LoadContext& ctx) {
  static const std::string none;
  if (j.is_null()) return none;
  if (!j.is_string()) ctx.fail("expected an object path, found " + jsonKind(j));
  return j.get_ref<const std::string&>();
}
void failMissingComponent(LoadContext& ctx, const std::string& path, const std::type_info& type) {
  const TypeInfo* t = Registry::get().find(type);
  ctx.fail("object " + path + " has no " + (t ? t->name : std::string(type.name())) + " component");
  std::abort();  // fail() does not return
}

// ---- the loader ----

namespace {

struct Scope {
  GameObject* root = nullptr;  // null: the batch's roots
  std::string rootName;   // the name paths start with inside a template
};

struct Fixup {
  const JsonDoc* doc;
  std::string pointer;
  Scope scope;
  std::string path;
  std::function<void(GameObject&)> bind;
};

class Builder : public LoadContext {
 public:
  explicit Builder(Engine& e) : engine_(e) {}

  [[noreturn]] void fail(const std::string& message) override {
    auto [line, col] = doc_->where(pointer_);
    throw ContentError{doc_->file, line, col, message};
  }
  void enter(const std::string& key) override { pointer_ += "/" + key; }
  void leave() override { pointer_.resize(pointer_.rfind('/')); }
  void defer(const std::string& path, std::function<void(GameObject&)> bind) override {
    fixups_.push_back({doc_, pointer_, scope_, path, std::move(bind)});
  }
  std::shared_ptr<const Template> templ(const std::string& name) override {
    std::string file = engine_.contentDir() + "/templates/" + name + ".json";
    if (!std::filesystem::exists(file)) fail("no template named \"" + name + "\" (looked for " + file + ")");
    return engine_.templ(name);
  }

  Batch run(const JsonDoc& doc, bool isTemplate) {
    doc_ = &doc;
    pointer_.clear();
    const Json& root = doc.root;
    if (!root.is_object()) fail("expected a JSON object at the top of the file");
    for (auto& [k, v] : root.items())
      if (k != (isTemplate ? "object" : "objects") && k != "comment")
        at("/" + k, [&, &key = k] {
          fail("unknown key \"" + key + "\" (expected \"" + (isTemplate ? "object" : "objects") + "\")");
        });
    if (isTemplate) {
      if (!root.contains("object")) fail("a template needs an \"object\"");
      GameObject* r = object(root["object"], "/object", nullptr);
      batch_.roots.push_back(r);
      scope_ = {r, r->name};
    } else {
      if (!root.contains("objects")) fail("a scene needs \"objects\"");
      const Json& objs = root["objects"];
      if (!objs.is_array()) at("/objects", [&] { fail("expected an array of objects"); });
      scope_ = {nullptr, {}};
      for (std::size_t i = 0; i < objs.size(); ++i)
        batch_.roots.push_back(object(objs[i], "/objects/" + std::to_string(i), nullptr));
    }
    resolve();
    return std::move(batch_);
  }

 private:
  template <class F>
  void at(const std::string& ptr, F f) {
    std::string saved = pointer_;
    pointer_ = ptr;
    f();
    pointer_ = saved;
  }

  GameObject* make(const std::string& name, GameObject* parent) {
    auto o = std::make_unique<GameObject>(name);
    GameObject* raw = o.get();
    if (parent) raw->transform().SetParent(&parent->transform(), false);
    batch_.objects.push_back(std::move(o));
    batch_.order.push_back(raw);
    return raw;
  }

  GameObject* object(const Json& j, const std::string& ptr, GameObject* parent) {
    pointer_ = ptr;
    if (!j.is_object()) fail("expected an object description");
    GameObject* o = nullptr;
    if (j.contains("template")) {
      at(ptr + "/template", [&] {
        const Json& t = j["template"];
        if (!t.is_string()) fail("expected a template name");
        auto tp = templ(t.get<std::string>());
        o = instance(*tp, parent);
      });
      pointer_ = ptr;
    } else {
      if (!j.contains("name")) fail("an object needs a \"name\"");
      at(ptr + "/name", [&] {
        if (!j["name"].is_string() || j["name"].get<std::string>().empty()) fail("expected a non-empty name");
        if (j["name"].get<std::string>().find('/') != std::string::npos) fail("a name cannot hold '/'");
      });
      o = make(j["name"].get<std::string>(), parent);
    }
    for (auto& [k, v] : j.items()) {
      pointer_ = ptr + "/" + k;
      if (k == "template" || k == "comment") continue;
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
        for (std::size_t i = 0; i < v.size(); ++i) component(v[i], pointer_ + "/" + std::to_string(i), *o);
      } else if (k == "children") {
        if (!v.is_array()) fail("expected an array of objects");
        const std::string base = pointer_;
        for (std::size_t i = 0; i < v.size(); ++i) object(v[i], base + "/" + std::to_string(i), o);
      } else {
        fail("unknown key \"" + k + "\" in an object");
      }
    }
    pointer_ = ptr;
    return o;
  }

  GameObject* instance(const Template& t, GameObject* parent) {
    // The template's own objects, with paths inside it resolved against this copy.
    const JsonDoc* savedDoc = doc_;
    std::string savedPtr = pointer_;
    Scope savedScope = scope_;
    doc_ = t.doc.get();
    const Json& root = t.doc->root["object"];
    scope_ = {nullptr, root.value("name", t.name)};
    std::size_t first = fixups_.size();
    GameObject* o = object(root, "/object", parent);
    for (std::size_t i = first; i < fixups_.size(); ++i)
      if (!fixups_[i].scope.root && fixups_[i].doc == t.doc.get()) fixups_[i].scope.root = o;
    doc_ = savedDoc;
    pointer_ = savedPtr;
    scope_ = savedScope;
    return o;
  }

  void component(const Json& j, const std::string& ptr, GameObject& o) {
    pointer_ = ptr;
    if (!j.is_object()) fail("expected a component description");
    if (!j.contains("type")) fail("a component needs a \"type\"");
    const TypeInfo* type = nullptr;
    at(ptr + "/type", [&] {
      if (!j["type"].is_string()) fail("expected a component type name");
      type = Registry::get().find(j["type"].get<std::string>());
      if (!type) fail("unknown component type \"" + j["type"].get<std::string>() + "\"");
    });
    Component* c = o.addComponent(type->make(), type->type);
    for (auto& [k, v] : j.items()) {
      pointer_ = ptr + "/" + k;
      if (k == "type" || k == "comment") continue;
      if (k == "enabled") {
        bool e = true;
        readField(v, e, *this);
        c->setEnabled(e);
        continue;
      }
      const FieldInfo* f = type->field(k);
      if (!f) fail(type->name + " has no field \"" + k + "\"");
      f->read(*c, v, *this);
    }
    pointer_ = ptr;
  }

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

  void resolve() {
    for (std::size_t i = 0; i < fixups_.size(); ++i) {
      Fixup& f = fixups_[i];
      doc_ = f.doc;
      pointer_ = f.pointer;
      GameObject* o = lookup(f.scope, f.path);
      if (!o) fail("no object at path \"" + f.path + "\"");
      f.bind(*o);
    }
  }

  Engine& engine_;
  const JsonDoc* doc_ = nullptr;
  std::string pointer_;
  Scope scope_;
  std::vector<Fixup> fixups_;
  Batch batch_;
};

}  // namespace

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
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
      failAt(ptr, "a scene name is a plain file name without '/' or '..'");
    if (!std::filesystem::exists(dir + "/scenes/" + name + ".json"))
      failAt(ptr, "no scene file scenes/" + name + ".json");
    out.push_back(name);
  }
  if (out.size() < 2) failAt("/scenes", "the build needs at least the loading scene and \"MainMenu\"");
  return out;
}

Batch ContentLoader::buildScene(const std::string& sceneName) {
  auto doc = JsonDoc::readFile(engine_.contentDir() + "/scenes/" + sceneName + ".json");
  return build(*doc, sceneName);
}

Batch ContentLoader::build(const JsonDoc& doc, const std::string&) {
  Builder b(engine_);
  return b.run(doc, doc.root.is_object() && doc.root.contains("object"));
}

std::shared_ptr<const Template> ContentLoader::readTemplate(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    throw ContentError{engine_.contentDir() + "/templates", 0, 0, "bad template name \"" + name + "\""};
  auto doc = JsonDoc::readFile(engine_.contentDir() + "/templates/" + name + ".json");
  auto t = std::make_shared<Template>(Template{name, doc});
  return t;
}

// ---- reflection table ----

const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}
const OpInfo* TypeInfo::op(std::string_view n) const {
  for (auto& o : ops)
    if (o.name == n) return &o;
  return nullptr;
}
void TypeInfo::label(Component& c) const {
  for (auto& f : fields) f.label(c, f.name.c_str());
}

Registry& Registry::get() {
  static Registry r;
  return r;
}
const TypeInfo& Registry::insert(std::unique_ptr<TypeInfo> info) {
  if (auto it = byName_.find(info->name); it != byName_.end()) return *it->second;
  const TypeInfo* raw = info.get();
  byName_[raw->name] = raw;
  byType_[std::type_index(*raw->type)] = raw;
  types_.push_back(std::move(info));
  return *raw;
}
const TypeInfo* Registry::find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}
const TypeInfo* Registry::find(const std::type_info& t) const {
  auto it = byType_.find(std::type_index(t));
  return it == byType_.end() ? nullptr : it->second;
}
std::vector<const TypeInfo*> Registry::all() const {
  std::vector<const TypeInfo*> out;
  for (auto& t : types_) out.push_back(t.get());
  return out;
}

std::string callOperation(GameObject& obj, std::string_view typeName, std::string_view opName, int arg, bool hasArg) {
  const TypeInfo* type = Registry::get().find(typeName);
  if (!type) return "unknown component type " + std::string(typeName);
  const OpInfo* op = type->op(opName);
  if (!op) return std::string(typeName) + " has no operation " + std::string(opName);
  if (op->takesInt != hasArg)
    return std::string(typeName) + "." + std::string(opName) + (op->takesInt ? " takes a whole number" : " takes no argument");
  for (auto& c : obj.components())
    if (c->typeInfo() == type) {
      Component* comp = c.get();
      Engine::current().guard(comp, op->name.c_str(), [&] { op->call(*comp, arg); });
      return "";
    }
  return "object " + obj.path() + " has no " + std::string(typeName) + " component";
}

}  // namespace ht
