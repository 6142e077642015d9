/*
 * Stores the component types and finds them by name or by C++ type. Registry::insert puts each
 * TypeInfo in types_, which owns it, and both maps hold plain pointers to it; nothing is removed,
 * so those pointers last as long as the registry. callOperation goes from type name to operation
 * to component and returns a failed lookup as text.
 */
#include "platform/core/reflect.h"

#include <stdexcept>

#include "platform/core/engine.h"

namespace ht {

// ---- reflection table ----

const FieldInfo* TypeInfo::field(std::string_view n) const {
  // Duplicate names are not refused when fields are added; the first one wins.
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
  // Built on the first call, so registration works even during static initialisation.
  static Registry r;
  return r;
}
const TypeInfo& Registry::insert(std::unique_ptr<TypeInfo> info) {
  // Either way one of the two would be unreachable from content, so refuse at start-up.
  if (auto it = byName_.find(info->name); it != byName_.end())
    throw std::logic_error("component type name \"" + info->name + "\" registered twice" +
                           (*it->second->type == *info->type ? "" : ", for two different types"));
  // Both checks come before either map is written, so a refused type leaves the registry
  // unchanged.
  if (auto it = byType_.find(std::type_index(*info->type)); it != byType_.end())
    throw std::logic_error("component type \"" + it->second->name + "\" registered again as \"" + info->name + "\"");
  // Taken before the move below empties info; the object itself stays put when types_ grows.
  const TypeInfo* raw = info.get();
  byName_[raw->name] = raw;
  byType_[std::type_index(*raw->type)] = raw;
  types_.push_back(std::move(info));
  return *raw;
}
const TypeInfo* Registry::find(std::string_view name) const {
  // The map is keyed by std::string, so the view is copied for the lookup.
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
  // Comparing pointers is enough, since insert() admits one TypeInfo per type.
  for (auto& c : obj.components())
    if (c->typeInfo() == type) {
      Component* comp = c.get();
      Engine::current().guard(comp, op->name.c_str(), [&] { op->call(*comp, arg); });
      // Empty means the operation was found and handed to guard(), not that it achieved anything.
      return "";
    }
  return "object " + obj.path() + " has no " + std::string(typeName) + " component";
}

}  // namespace ht
