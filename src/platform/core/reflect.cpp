/*
 * Turns JSON values into C++ field values, with a readField overload per type that checks the JSON
 * kind before it converts. A mismatch goes to ctx.fail(), which does not return, so the lines
 * after a check may rely on it. Vectors and rotations go through readVec, which hands each element
 * to the float overload. References to objects only get their path text here, from refPath; the
 * readers that use it bind the object later through ctx.defer().
 */
#include "platform/core/reflect.h"

#include <cstdlib>

#include "platform/core/content.h"
#include "platform/math/math.h"

namespace ht {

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
    if (j.get<unsigned long long>() <= INT32_MAX) {
      v = static_cast<int>(j.get<unsigned long long>());
      return;
    }
  } else if (j.is_number_integer() && j.get<long long>() >= INT32_MIN && j.get<long long>() <= INT32_MAX) {
    v = static_cast<int>(j.get<long long>());
    return;
  }
  // 3000000000 is held as unsigned and exceeds 2147483647, so it ends here; so does 2.0, which
  // JSON holds as a float.
  ctx.fail("expected a whole number (32-bit), found " + (j.is_number() ? j.dump() : jsonKind(j)));
}
void readField(const Json& j, float& v, LoadContext& ctx) {
  if (!j.is_number()) ctx.fail("expected a number, found " + jsonKind(j));
  v = j.get<float>();
  // Checked after the conversion: 1e39 fits a double but turns infinite as a float.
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
// Writes through a pointer to the first component, so it relies on glm keeping x, y, z and w as
// consecutive floats.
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
  // Read into a temporary, so v changes only once all three angles have passed.
  glm::vec3 e;
  readVec<3>(j, &e.x, ctx);
  v = math::euler(e);
}
// Null clears the reference, while an empty text is still looked up as a name.
void readField(const Json& j, TemplateRef& v, LoadContext& ctx) {
  if (j.is_null()) {
    v = TemplateRef();
    return;
  }
  if (!j.is_string()) ctx.fail("expected a template name, found " + jsonKind(j));
  v = TemplateRef(ctx.templ(j.get<std::string>()));
}
// The result refers into j or to a static empty text, so it must not outlive j.
const std::string& refPath(const Json& j, LoadContext& ctx) {
  static const std::string none;
  if (j.is_null()) return none;
  if (!j.is_string()) ctx.fail("expected an object path, found " + jsonKind(j));
  return j.get_ref<const std::string&>();
}
void failMissingComponent(LoadContext& ctx, const std::string& path, const std::type_info& type) {
  // A type that was not registered has no table name, so the C++ type name stands in.
  const TypeInfo* t = Registry::get().find(type);
  ctx.fail("object " + path + " has no " + (t ? t->name : std::string(type.name())) + " component");
  std::abort();  // fail() does not return
}

}  // namespace ht
