/*
 * Looks working-memory items up by name with a linear scan and hands out slot numbers, which are
 * positions in one vector. Items are appended and not removed or reordered, so a slot stays good
 * as the memory grows and in copies of it. The by-name readers share typed(), which folds a
 * missing item and one of another kind into null.
 */
#include "platform/bt/memory.h"

#include "platform/core/object.h"

namespace ht::bt {

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Bool: return "bool";
    case Kind::Float: return "float";
    case Kind::Vector: return "vector";
    case Kind::Object: return "object";
  }
  return "?";
}

int WorkingMemory::find(std::string_view name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].name == name) return static_cast<int>(i);
  return -1;
}

int WorkingMemory::declare(std::string_view name, Kind kind) {
  int s = find(name);
  // A repeat with the same kind leaves the value alone, so a port can bind an item without losing
  // its starting value.
  if (s >= 0) return items_[static_cast<std::size_t>(s)].kind == kind ? s : -1;
  Item it;
  it.name = std::string(name);
  it.kind = kind;
  items_.push_back(std::move(it));
  return static_cast<int>(items_.size() - 1);
}

const Item* WorkingMemory::typed(std::string_view name, Kind k) const {
  int s = find(name);
  if (s < 0) return nullptr;
  const Item& it = items_[static_cast<std::size_t>(s)];
  return it.kind == k ? &it : nullptr;
}

bool WorkingMemory::GetBool(std::string_view name) const {
  const Item* it = typed(name, Kind::Bool);
  return it && it->b;
}
float WorkingMemory::GetFloat(std::string_view name) const {
  const Item* it = typed(name, Kind::Float);
  return it ? it->f : 0.0f;
}
glm::vec3 WorkingMemory::GetVector(std::string_view name) const {
  const Item* it = typed(name, Kind::Vector);
  return it ? it->v : glm::vec3(0.0f);
}
GameObject* WorkingMemory::GetObject(std::string_view name) const {
  const Item* it = typed(name, Kind::Object);
  return it ? it->o.get() : nullptr;
}

}  // namespace ht::bt
