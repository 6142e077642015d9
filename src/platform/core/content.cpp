/*
 * Turns JSON content files into game objects and components, and reports a mistake with its file,
 * line and column. Text is first parsed into a JSON tree plus an index from every value to its
 * byte offset; a builder then walks the tree and the index in step, so a failure can name the
 * value being read. Component fields are read through the registered type table and the field
 * readers here. References between objects are queued during the walk and bound at its end, when
 * the objects exist. Templates stay as parsed documents and are built anew at each place that
 * copies them, with thread-local state linking the nested builds.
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

std::string ContentError::text() const {
  return "content error: " + file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

// Refuses separators, control characters and ".." anywhere, so "a..b" fails too. Callers join an
// accepted name into a path under the content folder.
bool plainContentName(const std::string& n) {
  if (n.empty() || n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
      n.find("..") != std::string::npos)
    return false;
  // Read as unsigned, since with a signed char the bytes of UTF-8 text would be negative and fail
  // the test below 0x20.
  for (unsigned char c : n)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// Gives one line in JSON quotes with control characters escaped. Bytes that are not valid UTF-8
// are replaced; the default error handler would throw while an error message is being made.
std::string quoteText(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
  // Shared by all copies of the iterator: the parser takes iterators by value, so a count held
  // inside one would not reach DocSax.
  std::size_t* pos;
  reference operator*() const { return *p; }
  CountingIt& operator++() {
    ++p;
    *pos = static_cast<std::size_t>(p - base);
    return *this;
  }
  // Goes through the prefix form so that the shared count moves too.
  CountingIt operator++(int) {
    CountingIt t = *this;
    ++*this;
    return t;
  }
  bool operator==(const CountingIt& o) const { return p == o.p; }
  bool operator!=(const CountingIt& o) const { return p != o.p; }
};

// Builds the tree and, in the same pass, the position of every value: the
// offset of its key in an object, of the value itself in an array. Keeps the
// nesting within bounds and turns every parser complaint into a position.
class DocSax {
 public:
  // The false turns off exceptions in the DOM builder, so errors come back as a false result and a
  // stored message.
  DocSax(JsonDoc& doc, const std::size_t* pos) : doc_(doc), pos_(pos), dom_(doc.root, false) {}

  // Each value event records its position first, then passes the value on. The parser has just
  // read the token's last byte, so counting back its length gives its first.
  bool null() { return place(4) && dom_.null(); }
  bool boolean(bool b) { return place(b ? 4 : 5) && dom_.boolean(b); }
  bool number_integer(Json::number_integer_t v) { return place(1) && dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return place(1) && dom_.number_unsigned(v); }
  // A number ends at the first byte that is not part of it, so one byte more has been read. In
  // "[1.5," five bytes are read; minus three of text and that one leaves offset 1.
  bool number_float(Json::number_float_t v, const std::string& s) {
    return place(s.size() + 1) && dom_.number_float(v, s);
  }
  // The two extra bytes are the quotes, which s does not hold.
  bool string(std::string& s) { return place(s.size() + 2) && dom_.string(s); }
  bool binary(Json::binary_t& b) { return place(1) && dom_.binary(b); }
  bool start_object(std::size_t n) { return open(false) && dom_.start_object(n); }
  bool start_array(std::size_t n) { return open(true) && dom_.start_array(n); }
  // Pops the frame that open() pushed, so the next value is filed under the enclosing container
  // again.
  bool end_object() {
    frames_.pop_back();
    return dom_.end_object();
  }
  bool end_array() {
    frames_.pop_back();
    return dom_.end_array();
  }
  // Keeps the key and its offset in the frame until the value's own event comes, which is when the
  // node is made.
  bool key(std::string& k) {
    Frame& f = frames_.back();
    f.key = k;
    // Counts back over the key and its two quotes: after {"hp" five bytes are read, and 5 - 2 - 2
    // gives 1, the opening quote.
    f.keyAt = *pos_ >= k.size() + 2 ? *pos_ - k.size() - 2 : 0;
    return dom_.key(k);
  }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    std::string msg = e.what();
    // "[json.exception.parse_error.101] parse error at line 3, column 1: syntax error ..." -> "syntax error ..."
    if (std::size_t c = msg.find("column"); c != std::string::npos && msg.find(": ", c) != std::string::npos)
      msg = msg.substr(msg.find(": ", c) + 2);
    else if (msg.rfind("[json.exception.", 0) == 0 && msg.find("] ") != std::string::npos)
      msg = msg.substr(msg.find("] ") + 2);
    // For an out-of-range number the reported place is the token's end. It is moved to the first
    // digit: in "[1e999]" the end is 6 and the token has 5 bytes, so 6 - 5 + 1 = 2, counted from
    // 1.
    if (e.id == 406) {
      msg = "number out of range: " + token;
      at = at >= token.size() ? at - token.size() + 1 : 1;
    }
    // The parser counts bytes from 1, fail() from 0.
    fail(at > 0 ? at - 1 : 0, msg);
    return false;
  }

  bool failed() const { return failed_; }
  const ContentError& error() const { return error_; }

 private:
  // One open array or object. Arrays number their children with index; objects use the key seen
  // last.
  struct Frame {
    bool array;
    JsonDoc::Node node;
    std::size_t index = 0;
    std::string key;
    std::size_t keyAt = 0;
  };

  void fail(std::size_t offset, std::string msg) {
    // The first failure is kept, as it is the nearest to the cause. It is stored here and thrown
    // by JsonDoc::parse once the parser has returned.
    if (failed_) return;
    failed_ = true;
    auto [line, col] = doc_.lineCol(offset);
    error_ = ContentError{doc_.file, line, col, std::move(msg)};
  }

  // A node's id is its index in offsets, so the root, which is placed first, is node 0.
  JsonDoc::Node add(std::size_t at) {
    auto id = static_cast<JsonDoc::Node>(doc_.offsets.size());
    doc_.offsets.push_back(at);
    return id;
  }
  // Leaves the id in placed_ for open(), and returns true so that it can stand in front of && in
  // the event methods.
  bool place(std::size_t tokenLen) {
    placed_ = placeNode(tokenLen);
    return true;
  }
  JsonDoc::Node placeNode(std::size_t tokenLen) {
    if (frames_.empty()) return add(0);
    Frame& f = frames_.back();
    if (f.array) {
      JsonDoc::Node id = add(*pos_ >= tokenLen ? *pos_ - tokenLen : 0);
      // Array elements are filed under their index as decimal text, so one edge map serves arrays
      // and objects alike.
      doc_.edges[JsonDoc::edge(f.node, std::to_string(f.index++))] = id;
      return id;
    }
    JsonDoc::Node id = add(f.keyAt);
    doc_.edges[JsonDoc::edge(f.node, f.key)] = id;  // a repeated key: the last one counts, as in the tree
    return id;
  }
  bool open(bool array) {
    // Checked before the push: kMaxNesting containers may be open at once, and the next one stops
    // the parse.
    if (frames_.size() >= static_cast<std::size_t>(JsonDoc::kMaxNesting)) {
      fail(*pos_ > 0 ? *pos_ - 1 : 0,
           "arrays and objects nest deeper than " + std::to_string(JsonDoc::kMaxNesting) + " levels");
      return false;
    }
    // Must come before the push, so that the container is filed as a child of the enclosing frame
    // and not of itself.
    place(1);
    frames_.push_back({array, placed_, 0, {}, 0});
    return true;
  }

  JsonDoc& doc_;
  const std::size_t* pos_;
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::vector<Frame> frames_;
  JsonDoc::Node placed_ = 0;
  bool failed_ = false;
  ContentError error_;
};

}  // namespace

// The parent's id goes in as raw bytes of fixed width. As decimal text, node 1 with key "23" and
// node 12 with key "3" would both give "123".
std::string JsonDoc::edge(Node parent, std::string_view key) {
  std::string e(sizeof parent, '\0');
  std::memcpy(e.data(), &parent, sizeof parent);
  e += key;
  return e;
}

// An unknown key gives the parent back, so an error about a missing value points at the object
// that should hold it.
JsonDoc::Node JsonDoc::child(Node parent, std::string_view key) const {
  auto it = edges.find(edge(parent, key));
  return it == edges.end() ? parent : it->second;
}

// Follows a pointer such as "/scenes/2" one step at a time from the root. A step that does not
// exist ends the walk at the deepest node reached.
JsonDoc::Node JsonDoc::node(std::string_view pointer) const {
  Node n = 0;
  while (!pointer.empty()) {
    pointer.remove_prefix(1);  // the '/'
    std::size_t slash = pointer.find('/');
    std::string_view key = pointer.substr(0, slash);
    auto it = edges.find(edge(n, key));
    if (it == edges.end()) return n;
    n = it->second;
    // The rest keeps its leading slash, which the next turn strips.
    pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(slash);
  }
  return n;
}

// An id out of range falls back to the start of the text.
std::pair<int, int> JsonDoc::where(Node n) const { return lineCol(n < offsets.size() ? offsets[n] : 0); }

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

std::shared_ptr<JsonDoc> JsonDoc::parse(std::string text, std::string file) {
  auto doc = std::make_shared<JsonDoc>();
  doc->file = std::move(file);
  // The text must be in its final place before b is taken, as the iterators point into it, and
  // fail() reads it to find the line.
  doc->text = std::move(text);
  std::size_t pos = 0;
  const char* b = doc->text.data();
  DocSax sax(*doc, &pos);
  CountingIt first{b, b, &pos}, last{b + doc->text.size(), b, &pos};
  bool ok = false;
  try {
    // The two flags demand that nothing but blanks follows the top value and allow comments in the
    // file.
    ok = nlohmann::json::sax_parse(first, last, &sax, nlohmann::json::input_format_t::json, true, true);
  } catch (const nlohmann::json::exception& e) {
    // An exception carries no offset of its own here, so the last byte read stands in for it.
    auto [line, col] = doc->lineCol(pos > 0 ? pos - 1 : 0);
    throw ContentError{doc->file, line, col, e.what()};
  }
  // Comes before the general check, as a stored failure also makes ok false but has the exact
  // position.
  if (sax.failed()) throw sax.error();
  if (!ok) throw ContentError{doc->file, 1, 1, "cannot parse the file"};
  return doc;
}

std::shared_ptr<JsonDoc> JsonDoc::readFile(const std::string& path) {
  std::error_code ec;
  // Asked first, because some systems open a folder as a stream without complaint. Line and column
  // 0 mark errors that have no place in the text.
  if (std::filesystem::is_directory(path, ec)) throw ContentError{path, 0, 0, "is a folder, not a content file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError{path, 0, 0, "cannot read the file"};
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw ContentError{path, 0, 0, "cannot read the file"};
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
  // Unsigned first: a huge unsigned value read as signed would wrap into range.
  if (j.is_number_unsigned()) {
    // An unsigned value above the limit does not try the signed branch below, but falls through to
    // the failure.
    if (j.get<unsigned long long>() <= INT32_MAX) {
      v = static_cast<int>(j.get<unsigned long long>());
      return;
    }
  } else if (j.is_number_integer() && j.get<long long>() >= INT32_MIN && j.get<long long>() <= INT32_MAX) {
    v = static_cast<int>(j.get<long long>());
    return;
  }
  // A number with a fraction or exponent ends up here too, even 3.0, because JSON parsing stores
  // it as floating point.
  ctx.fail("expected a whole number (32-bit), found " + (j.is_number() ? j.dump() : jsonKind(j)));
}
void readField(const Json& j, float& v, LoadContext& ctx) {
  if (!j.is_number()) ctx.fail("expected a number, found " + jsonKind(j));
  v = j.get<float>();
  // A value can be fine as a double and too large for a float: 1e39 becomes infinite.
  if (!std::isfinite(v)) ctx.fail("number out of range: " + j.dump());
}
void readField(const Json& j, double& v, LoadContext& ctx) {
  if (!j.is_number()) ctx.fail("expected a number, found " + jsonKind(j));
  v = j.get<double>();
  if (!std::isfinite(v)) ctx.fail("number out of range: " + j.dump());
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
  // Checked before any element is read, so j[i] stays in range; the error points at the whole
  // array.
  if (!j.is_array() || j.size() != N) ctx.fail("expected an array of " + std::to_string(N) + " numbers");
  for (int i = 0; i < N; ++i) {
    // Makes the element the current position, so a bad second number is reported at that number.
    ctx.enter(std::to_string(i));
    readField(j[static_cast<std::size_t>(i)], out[i], ctx);
    ctx.leave();
  }
}
}  // namespace
void readField(const Json& j, glm::vec2& v, LoadContext& ctx) { readVec<2>(j, &v.x, ctx); }
void readField(const Json& j, glm::vec3& v, LoadContext& ctx) { readVec<3>(j, &v.x, ctx); }
void readField(const Json& j, glm::vec4& v, LoadContext& ctx) { readVec<4>(j, &v.x, ctx); }
// Content gives a rotation as three Euler angles, in the units and order that math::euler takes.
void readField(const Json& j, glm::quat& v, LoadContext& ctx) {
  glm::vec3 e;
  readVec<3>(j, &e.x, ctx);
  v = math::euler(e);
}
// Null clears the reference. A name is loaded at once, so a template that cannot be loaded fails
// while this field is the current position.
void readField(const Json& j, TemplateRef& v, LoadContext& ctx) {
  if (j.is_null()) {
    v = TemplateRef();
    return;
  }
  if (!j.is_string()) ctx.fail("expected a template name, found " + jsonKind(j));
  v = TemplateRef(ctx.templ(j.get<std::string>()));
}
// The result refers to the text inside j, or to the static empty string for null, so it must not
// outlive the document.
const std::string& refPath(const Json& j, LoadContext& ctx) {
  static const std::string none;
  if (j.is_null()) return none;
  if (!j.is_string()) ctx.fail("expected an object path, found " + jsonKind(j));
  return j.get_ref<const std::string&>();
}
void failMissingComponent(LoadContext& ctx, const std::string& path, const std::type_info& type) {
  // A type that is not registered has no content name; the language's own type name is shown then.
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
  // The document and node are kept so that a path that leads nowhere is reported at the field that
  // named it, long after the walk has moved on. The document is not owned and must live until
  // resolve() has run.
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
// Set by loadTemplate just for the load it starts; the next run() on this thread copies and clears
// it. Null means a build with a fresh chain and depth.
thread_local const Expansion* tOuter = nullptr;
// Object levels open across every builder on this thread: templates named by
// fields load (and trial-build) from inside the builder that names them.
thread_local int tOpenLevels = 0;
// Expansion::depth starts again for a template named by a field, so it cannot bound templates that
// keep loading one another that way. This wider limit does.
constexpr int kMaxOpenLevels = 4 * ContentLoader::kMaxObjectDepth;

class Builder : public LoadContext {
 public:
  explicit Builder(Engine& e) : engine_(e) {}

  // Throws, so code after a call can rely on the condition it checked. Positions entered and not
  // left do not matter, as the whole build is given up.
  [[noreturn]] void fail(const std::string& message) override {
    auto [line, col] = doc_->where(node());
    throw ContentError{doc_->file, line, col, message};
  }
  // Pushes even when the key has no node of its own, so that each enter() is matched by one
  // leave().
  void enter(const std::string& key) override { nodes_.push_back(doc_->child(node(), key)); }
  void leave() override { nodes_.pop_back(); }
  // The object at the path may come later in the file, so the lookup waits for resolve().
  void defer(const std::string& path, std::function<void(GameObject&)> bind) override {
    fixups_.push_back({doc_, node(), scope_, path, std::move(bind)});
  }
  // A template a field names: not part of this tree, so its trial build starts afresh.
  std::shared_ptr<const Template> templ(const std::string& name) override { return loadTemplate(name, nullptr); }

  Batch run(const JsonDoc& doc, bool isTemplate, const std::string& name) {
    // Copied, so names and levels added here do not show in the outer builder.
    if (tOuter) exp_ = *tOuter;
    // Cleared at once; otherwise a build started from inside this one by another way would take on
    // the same chain.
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
    // Hands the batch over, so a Builder serves for one run.
    return std::move(batch_);
  }

 private:
  JsonDoc::Node node() const { return nodes_.back(); }

  // Resets the thread's counters whichever way a build leaves.
  struct Restore {
    const Expansion* outer;
    ~Restore() { tOuter = outer; }
  };

  // Keys other than the expected one and "comment" are refused, so a misspelt key is not silently
  // ignored.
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
      // The name goes on the chain before its object is built, which lets instance() notice a copy
      // of this template inside itself.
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
    // Needs batch_.roots to be complete: paths deferred without a scope root are searched for
    // there.
    resolve();
  }

  // `within` is this builder's expansion when the template is copied into the tree, and null when
  // a field merely refers to it.
  std::shared_ptr<const Template> loadTemplate(const std::string& name, const Expansion* within) {
    if (!plainContentName(name)) fail("bad template name " + quoteText(name) + ": a plain file name without '/', '\\', '..' or control characters");
    std::string file = engine_.contentDir() + "/templates/" + name + ".json";
    std::error_code ec;
    bool there = std::filesystem::is_regular_file(file, ec);
    // A missing file may set ec as well; that case goes on to the clearer messages below.
    if (ec && ec != std::errc::no_such_file_or_directory)
      fail("cannot look for template \"" + name + "\" (" + file + "): " + ec.message());
    if (!there) {
      if (std::filesystem::is_directory(file, ec)) fail("template \"" + name + "\": " + file + " is a folder, not a file");
      fail("no template named \"" + name + "\" (looked for " + file + ")");
    }
    // Made before the next line changes tOuter, so the old value comes back whether the load
    // builds something, builds nothing or throws.
    Restore r{tOuter};
    tOuter = within;
    return engine_.templ(name);
  }

  GameObject* make(const std::string& name, GameObject* parent) {
    auto o = std::make_unique<GameObject>(name);
    GameObject* raw = o.get();
    if (parent) raw->transform().SetParent(&parent->transform(), false);
    batch_.objects.push_back(std::move(o));
    // An object is made before its children, so order lists parents first. The batch owns the
    // objects; the pointers here and in roots just refer to them.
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
    // Runs when fail() throws as well. tOpenLevels outlives the builder, so a level left open
    // would count against later loads on this thread.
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
    if (j.contains("template")) {
      enter("template");
      const Json& t = j["template"];
      if (!t.is_string()) fail("expected a template name");
      // The copy's root takes this object's place, at this level.
      --exp_.depth;
      auto tp = loadTemplate(t.get<std::string>(), &exp_);
      o = instance(*tp, parent);
      // Back to this object's own level for the children added below. tOpenLevels was not lowered,
      // so on the thread the copy's root counts as a further level.
      ++exp_.depth;
      leave();
    } else {
      // Checked ahead of the other keys because make() needs the name. A '/' is refused since it
      // separates the steps of object paths.
      if (!j.contains("name")) fail("an object needs a \"name\"");
      enter("name");
      if (!j["name"].is_string() || j["name"].get<std::string>().empty()) fail("expected a non-empty name");
      if (j["name"].get<std::string>().find('/') != std::string::npos) fail("a name cannot hold '/'");
      leave();
      o = make(j["name"].get<std::string>(), parent);
    }
    // For a template copy these keys work on top of what the template built: plain values replace,
    // while components and children are added.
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
          // The result is not needed: make() has already attached the child to o and put it in the
          // batch.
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

  GameObject* instance(const Template& t, GameObject* parent) {
    // With the chain A, B and a copy of A asked for, the message reads "template A -> B -> A
    // contains itself".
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
    // Node ids are valid for one document, so doc_ and nodes_ have to change together.
    doc_ = t.doc.get();
    nodes_.assign(1, 0);
    const Json& root = t.doc->root["object"];
    // The copy's root does not exist yet, so the scope's root stays null for now. The name comes
    // from the template file, so paths inside the template still work when the copying object
    // renames the root.
    scope_ = {nullptr, root.value("name", t.name)};
    std::size_t first = fixups_.size();
    exp_.chain.push_back(t.name);
    enter("object");
    GameObject* o = object(root, parent);
    exp_.chain.pop_back();
    // Gives the fixups added by this copy their root. Those of templates nested inside already
    // have theirs and are passed over.
    for (std::size_t i = first; i < fixups_.size(); ++i)
      if (!fixups_[i].scope.root && fixups_[i].doc == t.doc.get()) fixups_[i].scope.root = o;
    // Not restored when something throws: run() then still reports the place inside the template
    // that was being read.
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
    // Only fields named in the file are read; the others keep what make() gave them. "type",
    // "comment" and "enabled" are taken here, so a registered field with such a name cannot be set
    // from content.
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
        // The builder is the reader's context, so object paths in the field go through defer() and
        // template names through templ().
        f->read(*c, v, *this);
      }
      leave();
    }
  }

  GameObject* lookup(const Scope& s, const std::string& path) const {
    // "Door/Handle/Knob" splits into the root's name "Door" and the rest "Handle/Knob", which the
    // root's transform looks up.
    std::size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    auto within = [&](GameObject* r) -> GameObject* {
      if (rest.empty()) return r;
      Transform* t = r->transform().Find(rest);
      return t ? &t->gameObject() : nullptr;
    };
    // Inside a template copy the search stays within that copy, and the path starts with the name
    // from the template file.
    if (s.root) return head == s.rootName ? within(s.root) : nullptr;
    // Roots may share a name; the first one in which the rest of the path exists is taken.
    for (GameObject* r : batch_.roots)
      if (r->name == head)
        if (GameObject* found = within(r)) return found;
    return nullptr;
  }

  void resolve() {
    for (std::size_t i = 0; i < fixups_.size(); ++i) {
      Fixup& f = fixups_[i];
      // Moves the current position back to the field that named the path, so a failure of the
      // lookup is reported there.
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

std::vector<std::string> ContentLoader::readBuildList(const std::string& path) {
  auto doc = JsonDoc::readFile(path);
  // Takes a JSON pointer; an empty one stands for the top of the file.
  auto failAt = [&](const std::string& ptr, const std::string& msg) {
    auto [l, c] = doc->where(ptr);
    throw ContentError{path, l, c, msg};
  };
  if (!doc->root.is_object() || !doc->root.contains("scenes") || !doc->root["scenes"].is_array())
    failAt("", "expected {\"scenes\": [names...]}");
  std::vector<std::string> out;
  const Json& s = doc->root["scenes"];
  // Scenes are looked for beside the list itself, and each must exist now, so a wrong name shows
  // when the list is read.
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
  // The document has to live just through this call, since references are resolved before build()
  // returns.
  return build(*doc, sceneName);
}

Batch ContentLoader::build(const JsonDoc& doc, const std::string& what) {
  Builder b(engine_);
  // A top-level "object" makes the file a template, anything else is built as a scene. A top value
  // that is not an object goes in as a scene too, and the builder reports it.
  return b.run(doc, doc.root.is_object() && doc.root.contains("object"), what);
}

// Parses the file without building its objects. The Template shares the document, which instance()
// walks again for each copy.
std::shared_ptr<const Template> ContentLoader::readTemplate(const std::string& name) {
  if (!plainContentName(name))
    throw ContentError{engine_.contentDir() + "/templates", 0, 0, "bad template name " + quoteText(name)};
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
  // Made on first use, so types can register during static initialisation in whatever order that
  // runs.
  static Registry r;
  return r;
}
const TypeInfo& Registry::insert(std::unique_ptr<TypeInfo> info) {
  // Either way one of the two would be unreachable from content, so refuse at start-up.
  if (auto it = byName_.find(info->name); it != byName_.end())
    throw std::logic_error("component type name \"" + info->name + "\" registered twice" +
                           (*it->second->type == *info->type ? "" : ", for two different types"));
  if (auto it = byType_.find(std::type_index(*info->type)); it != byType_.end())
    throw std::logic_error("component type \"" + it->second->name + "\" registered again as \"" + info->name + "\"");
  // The maps hold plain pointers to the TypeInfo on the heap, which stay valid when types_ grows.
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
// In order of registration.
std::vector<const TypeInfo*> Registry::all() const {
  std::vector<const TypeInfo*> out;
  for (auto& t : types_) out.push_back(t.get());
  return out;
}

// Returns an empty string once the operation has been called, otherwise a message saying why it
// was not.
std::string callOperation(GameObject& obj, std::string_view typeName, std::string_view opName, int arg, bool hasArg) {
  const TypeInfo* type = Registry::get().find(typeName);
  if (!type) return "unknown component type " + std::string(typeName);
  const OpInfo* op = type->op(opName);
  if (!op) return std::string(typeName) + " has no operation " + std::string(opName);
  // The argument must be given exactly when the operation takes one; arg is not looked at for this
  // check.
  if (op->takesInt != hasArg)
    return std::string(typeName) + "." + std::string(opName) + (op->takesInt ? " takes a whole number" : " takes no argument");
  // Comparing pointers is enough, as the registry holds one TypeInfo per type. The first matching
  // component gets the call, and further ones of the same type are left alone.
  for (auto& c : obj.components())
    if (c->typeInfo() == type) {
      Component* comp = c.get();
      Engine::current().guard(comp, op->name.c_str(), [&] { op->call(*comp, arg); });
      return "";
    }
  return "object " + obj.path() + " has no " + std::string(typeName) + " component";
}

}  // namespace ht
