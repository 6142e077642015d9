#pragma once
// The reflection table: for each component type, the fields a scene may set
// and the operations buttons, scripts and delayed calls may call. Each type
// fills its table in a static describe() next to its class.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace ht {

using Json = nlohmann::json;

// What a field reader may ask of the loader.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Reports a content error at the value being read.
  [[noreturn]] virtual void fail(const std::string& message) = 0;
  // Narrows error positions to an element or key inside the value.
  virtual void enter(const std::string& key) = 0;
  virtual void leave() = 0;
  // Binds an object path once every object of the file exists.
  virtual void defer(const std::string& path, std::function<void(GameObject&)> bind) = 0;
  virtual std::shared_ptr<const Template> templ(const std::string& name) = 0;
};

// Gives references and arrays the field name their errors report.
template <class T>
void setLabel(T&, const char*) {}
template <class T>
void setLabel(Ref<T>& r, const char* n) {
  r.setName(n);
}
template <class T>
void setLabel(List<T>& l, const char* n) {
  l.setName(n);
  for (auto& e : l.vec()) setLabel(e, n);
}
inline void setLabel(TemplateRef& t, const char* n) { t.setName(n); }

// "a number", "a text", ... for error messages.
std::string jsonKind(const Json& j);

void readField(const Json& j, int& v, LoadContext& ctx);
void readField(const Json& j, float& v, LoadContext& ctx);
void readField(const Json& j, double& v, LoadContext& ctx);
void readField(const Json& j, bool& v, LoadContext& ctx);
void readField(const Json& j, std::string& v, LoadContext& ctx);
void readField(const Json& j, glm::vec2& v, LoadContext& ctx);
void readField(const Json& j, glm::vec3& v, LoadContext& ctx);
void readField(const Json& j, glm::vec4& v, LoadContext& ctx);
void readField(const Json& j, glm::quat& v, LoadContext& ctx);  // Euler degrees [x, y, z]
void readField(const Json& j, TemplateRef& v, LoadContext& ctx);
const std::string& refPath(const Json& j, LoadContext& ctx);  // a path text, or "" for null
[[noreturn]] void failMissingComponent(LoadContext& ctx, const std::string& path, const std::type_info& type);

inline void readField(const Json& j, Ref<GameObject>& v, LoadContext& ctx) {
  const std::string& path = refPath(j, ctx);
  v = nullptr;
  if (!path.empty()) ctx.defer(path, [&v](GameObject& o) { v = Ref<GameObject>(&o); });
}
inline void readField(const Json& j, Ref<Transform>& v, LoadContext& ctx) {
  const std::string& path = refPath(j, ctx);
  v = nullptr;
  if (!path.empty()) ctx.defer(path, [&v](GameObject& o) { v = Ref<Transform>(&o.transform()); });
}
template <class T>
  requires std::is_base_of_v<Component, T>
void readField(const Json& j, Ref<T>& v, LoadContext& ctx) {
  const std::string path = refPath(j, ctx);
  v = nullptr;
  if (path.empty()) return;
  ctx.defer(path, [&v, &ctx, path](GameObject& o) {
    T* c = o.GetComponent<T>();
    if (!c) failMissingComponent(ctx, path, typeid(T));
    v = Ref<T>(c);
  });
}
// An enumeration written as its number, 0 to count - 1.
template <class E>
void readEnum(const Json& j, E& v, int count, LoadContext& ctx) {
  int n = 0;
  readField(j, n, ctx);
  if (n < 0 || n >= count) ctx.fail("expected a whole number from 0 to " + std::to_string(count - 1));
  v = static_cast<E>(n);
}

// Reads a record field by field, each key one of the record's own names.
template <class R, class M, std::size_t N>
void readRecord(const Json& j, R& r, const std::pair<const char*, M R::*> (&members)[N], LoadContext& ctx) {
  constexpr std::size_t count = N;
  if (!j.is_object()) ctx.fail("expected an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "comment") continue;
    std::size_t i = 0;
    while (i < count && it.key() != members[i].first) ++i;
    if (i == count) ctx.fail("unknown field \"" + it.key() + "\"");
    ctx.enter(it.key());
    readField(it.value(), r.*(members[i].second), ctx);
    ctx.leave();
  }
}

template <class T>
void readField(const Json& j, List<T>& v, LoadContext& ctx) {
  if (!j.is_array()) ctx.fail("expected an array");
  v.vec().clear();
  v.vec().resize(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    ctx.enter(std::to_string(i));
    readField(j[i], v.vec()[i], ctx);
    ctx.leave();
  }
  for (auto& e : v.vec()) setLabel(e, v.name());
}
template <class T>
void readField(const Json& j, std::vector<T>& v, LoadContext& ctx) {
  if (!j.is_array()) ctx.fail("expected an array");
  v.clear();
  v.resize(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    ctx.enter(std::to_string(i));
    readField(j[i], v[i], ctx);
    ctx.leave();
  }
}

struct FieldInfo {
  std::string name;
  std::function<void(Component&, const Json&, LoadContext&)> read;
  std::function<void(Component&, const char*)> label;
};

struct OpInfo {
  std::string name;
  bool takesInt = false;
  std::function<void(Component&, int)> call;
};

struct TypeInfo {
  std::string name;
  const std::type_info* type = nullptr;
  std::uint8_t hooks = 0;  // hooksOf the type
  std::function<std::unique_ptr<Component>()> make;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  const FieldInfo* field(std::string_view n) const;
  const OpInfo* op(std::string_view n) const;
  // Names every reference and array field of a fresh component.
  void label(Component& c) const;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  template <class V>
  TypeBuilder& field(std::string name, V T::*member) {
    info_.fields.push_back(FieldInfo{
        std::move(name),
        [member](Component& c, const Json& j, LoadContext& ctx) { readField(j, static_cast<T&>(c).*member, ctx); },
        [member](Component& c, const char* n) { setLabel(static_cast<T&>(c).*member, n); }});
    return *this;
  }
  TypeBuilder& op(std::string name, void (T::*fn)()) {
    info_.ops.push_back(OpInfo{std::move(name), false, [fn](Component& c, int) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  TypeBuilder& op(std::string name, void (T::*fn)(int)) {
    info_.ops.push_back(OpInfo{std::move(name), true, [fn](Component& c, int a) { (static_cast<T&>(c).*fn)(a); }});
    return *this;
  }

 private:
  TypeInfo& info_;
};

class Registry {
 public:
  static Registry& get();

  // T provides static void describe(TypeBuilder<T>&). A name or a type comes
  // once: a second registration throws std::logic_error. Registration
  // functions that start-up and tests both call guard themselves to run once.
  template <class T>
  const TypeInfo& add(std::string name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    info->type = &typeid(T);
    info->hooks = hooksOf<T>();
    info->make = [] { return Component::make<T>(); };
    TypeBuilder<T> b(*info);
    T::describe(b);
    return insert(std::move(info));
  }
  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(const std::type_info& t) const;
  std::vector<const TypeInfo*> all() const;

 private:
  const TypeInfo& insert(std::unique_ptr<TypeInfo> info);
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<std::string, const TypeInfo*> byName_;
  std::unordered_map<std::type_index, const TypeInfo*> byType_;
};

// Calls a bindable operation on the first component of that type on obj.
// Returns an error text, empty on success.
std::string callOperation(GameObject& obj, std::string_view typeName, std::string_view op, int arg, bool hasArg);

}  // namespace ht
