/*
 * Hands out the numbered slots behind Ref and builds the errors for a missing reference or a bad
 * index. Removal raises a slot's generation before the slot is reused, so old handles stop
 * matching.
 */
#include "platform/core/handle.h"

#include <string>

#include "platform/core/object.h"

namespace ht {

std::vector<std::uint32_t>& Handles::freeList() {
  static std::vector<std::uint32_t> f;
  return f;
}
HandleId Handles::add(void* p) {
  auto& s = slots();
  std::uint32_t index;
  if (!freeList().empty()) {
    index = freeList().back();
    freeList().pop_back();
  } else {
    index = static_cast<std::uint32_t>(s.size());
    s.emplace_back();
  }
  s[index].ptr = p;
  return {index, s[index].gen};
}
void Handles::remove(HandleId id) {
  auto& s = slots();
  // Removing the same handle twice does nothing: {5, 1} raises slot 5 to generation 2 and then no
  // longer matches. Otherwise the slot would be listed free twice and given to two owners.
  if (id.index == 0 || id.index >= s.size() || s[id.index].gen != id.gen) return;
  s[id.index].ptr = nullptr;
  ++s[id.index].gen;
  ++removals_;
  freeList().push_back(id.index);
}

void throwMissing(const char* name, const char* kind) {
  throw StopHandler(std::string("missing ") + kind + " reference" + (name ? std::string(" ") + name : std::string()));
}
void throwIndex(const char* name, long long index, std::size_t size) {
  throw StopHandler("index " + std::to_string(index) + " outside " + (name ? name : "an array") + " (size " +
                    std::to_string(size) + ")");
}

namespace detail {
HandleId RefAccess<GameObject>::idOf(const GameObject* o) { return o->handleId(); }
// A transform shares its object's slot, so p is the GameObject.
Transform* RefAccess<Transform>::from(void* p) { return &static_cast<GameObject*>(p)->transform(); }
HandleId RefAccess<Transform>::idOf(const Transform* t) { return t->gameObject().handleId(); }
HandleId componentId(const Component* c) { return c->handleId(); }
}  // namespace detail

}  // namespace ht
