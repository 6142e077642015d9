#pragma once
// An agent's working memory: named items the tree's nodes read and write.
// Items live in numbered slots, so a node bound at load time reaches its item
// without a name lookup; readers from outside the tree go by name.
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/handle.h"

namespace ht::bt {

enum class Kind { Bool, Float, Vector, Object };
const char* kindName(Kind k);  // "bool", "float", "vector", "object"

template <class T>
struct KindOf;
template <>
struct KindOf<bool> {
  static constexpr Kind value = Kind::Bool;
};
template <>
struct KindOf<float> {
  static constexpr Kind value = Kind::Float;
};
template <>
struct KindOf<glm::vec3> {
  static constexpr Kind value = Kind::Vector;
};
template <>
struct KindOf<Ref<GameObject>> {
  static constexpr Kind value = Kind::Object;
};

struct Item {
  std::string name;
  Kind kind = Kind::Bool;
  bool b = false;
  float f = 0;
  glm::vec3 v{0.0f};
  Ref<GameObject> o;
};

class WorkingMemory {
 public:
  // The slot of a named item, made (with a zero value) when new; -1 when the
  // name is already taken by an item of another kind.
  int declare(std::string_view name, Kind kind);
  int find(std::string_view name) const;  // -1 when absent
  const std::vector<Item>& items() const { return items_; }

  // By name. A missing item, or one of another kind, reads as zero / false /
  // null; a write makes the item, or is refused (false) on a kind clash.
  bool GetBool(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  glm::vec3 GetVector(std::string_view name) const;
  GameObject* GetObject(std::string_view name) const;
  bool SetBool(std::string_view name, bool v) { return setByName(name, v); }
  bool SetFloat(std::string_view name, float v) { return setByName(name, v); }
  bool SetVector(std::string_view name, glm::vec3 v) { return setByName(name, v); }
  bool SetObject(std::string_view name, GameObject* o) { return setByName(name, Ref<GameObject>(o)); }

  // By slot, for nodes: the slot's kind was settled when it was bound.
  template <class T>
  T get(int slot) const {
    const Item& it = items_[static_cast<std::size_t>(slot)];
    if constexpr (std::is_same_v<T, bool>) return it.b;
    else if constexpr (std::is_same_v<T, float>) return it.f;
    else if constexpr (std::is_same_v<T, glm::vec3>) return it.v;
    else return it.o;
  }
  template <class T>
  void set(int slot, const T& v) {
    Item& it = items_[static_cast<std::size_t>(slot)];
    if constexpr (std::is_same_v<T, bool>) it.b = v;
    else if constexpr (std::is_same_v<T, float>) it.f = v;
    else if constexpr (std::is_same_v<T, glm::vec3>) it.v = v;
    else it.o = v;
  }

 private:
  template <class T>
  bool setByName(std::string_view name, const T& v) {
    int s = declare(name, KindOf<T>::value);
    if (s < 0) return false;
    set(s, v);
    return true;
  }
  const Item* typed(std::string_view name, Kind k) const;
  std::vector<Item> items_;
};

}  // namespace ht::bt
