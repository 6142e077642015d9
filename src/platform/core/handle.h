#pragma once
// Safe references. Objects and components register in one table of
// generation-counted slots; a reference holds a slot number and a generation,
// so a removed object reads as missing instead of dangling.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace ht {

class GameObject;
class Component;
class Transform;

// Thrown when a handler touches a missing reference or an index outside an
// array. The engine catches it at the hook boundary, logs one line and goes on.
class StopHandler {
 public:
  explicit StopHandler(std::string what) : what_(std::move(what)) {}
  const std::string& what() const { return what_; }

 private:
  std::string what_;
};

[[noreturn]] void throwMissing(const char* name, const char* kind);
[[noreturn]] void throwIndex(const char* name, long long index, std::size_t size);

// The field name a reference or array reports in its errors. It belongs to
// the field: registration gives it (or the declaration, for fields scenes do
// not set), copies carry it, and assigning a value leaves it alone.
struct Label {
  const char* text = nullptr;
};

struct HandleId {
  std::uint32_t index = 0;  // 0 is the null handle
  std::uint32_t gen = 0;
  bool operator==(const HandleId&) const = default;
};

class Handles {
 public:
  static HandleId add(void* p);
  static void remove(HandleId id);
  // Counts removals: pointers resolved from handles stay good while it holds still.
  static std::uint64_t removals() { return removals_; }
  static void* get(HandleId id) {
    if (id.index == 0 || id.index >= slots().size()) return nullptr;
    const Slot& s = slots()[id.index];
    return s.gen == id.gen ? s.ptr : nullptr;
  }

 private:
  struct Slot {
    void* ptr = nullptr;
    std::uint32_t gen = 1;
  };
  // Inline, so that every Ref::get is a few loads, not a call.
  static std::vector<Slot>& slots() {
    static std::vector<Slot> s(1);
    return s;
  }
  static std::vector<std::uint32_t>& freeList();
  static inline std::uint64_t removals_ = 0;
};

namespace detail {
// How a Ref<T> turns a slot pointer into T*.
template <class T>
struct RefAccess;
template <>
struct RefAccess<GameObject> {
  static GameObject* from(void* p) { return static_cast<GameObject*>(p); }
  static HandleId idOf(const GameObject* o);
  static constexpr const char* kind = "object";
};
template <>
struct RefAccess<Transform> {
  static Transform* from(void* p);
  static HandleId idOf(const Transform* t);
  static constexpr const char* kind = "transform";
};
HandleId componentId(const Component* c);
template <class T>
struct RefAccess {
  static_assert(std::is_base_of_v<Component, T>, "Ref<T> needs an object, transform or component");
  static T* from(void* p) { return static_cast<T*>(static_cast<Component*>(p)); }
  static HandleId idOf(const T* c) { return componentId(c); }
  static constexpr const char* kind = "component";
};
}  // namespace detail

template <class T>
class Ref {
 public:
  Ref() = default;
  constexpr explicit Ref(Label l) : name_(l.text) {}
  Ref(std::nullptr_t) {}
  Ref(T* p) : id_(p ? detail::RefAccess<T>::idOf(p) : HandleId{}) {}
  template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>)
  Ref(const Ref<U>& o) : id_(o.id()), name_(o.name()) {}
  Ref(const Ref&) = default;
  Ref& operator=(const Ref& o) {
    id_ = o.id_;
    return *this;
  }

  // Null when missing; never dangles.
  T* get() const {
    void* p = Handles::get(id_);
    return p ? detail::RefAccess<T>::from(p) : nullptr;
  }
  // Stops the handler when missing.
  T& operator*() const { return deref(); }
  T* operator->() const { return &deref(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

  HandleId id() const { return id_; }
  // The field name reported when a handler finds it missing.
  const char* name() const { return name_; }
  void setName(const char* n) { name_ = n; }

 private:
  T& deref() const {
    T* p = get();
    if (!p) throwMissing(name_, detail::RefAccess<T>::kind);
    return *p;
  }
  HandleId id_{};
  const char* name_ = nullptr;
};

// The objects behind a list of references, for loops that read them every
// frame: looked up again only after something was removed (until then each
// pointer is what get() would give) or after forget(), when the list changes.
template <class T>
class ResolvedRefs {
 public:
  // The first n of refs; null for one that is gone.
  const std::vector<T*>& of(const std::vector<Ref<T>>& refs, std::size_t n) {
    if (at_ != Handles::removals() || ptrs_.size() != n) {
      ptrs_.resize(n);
      for (std::size_t i = 0; i < n; ++i) ptrs_[i] = refs[i].get();
      at_ = Handles::removals();
    }
    return ptrs_;
  }
  const std::vector<T*>& last() const { return ptrs_; }  // as the last of() gave them
  void forget() { at_ = ~std::uint64_t{0}; }

 private:
  std::vector<T*> ptrs_;
  std::uint64_t at_ = ~std::uint64_t{0};
};

// An array whose out-of-range index stops the handler instead of crashing.
template <class T>
class List {
 public:
  List() = default;
  explicit List(Label l) : name_(l.text) {}
  List(std::initializer_list<T> init) : v_(init) {}
  List(const List&) = default;
  List(List&&) noexcept = default;
  // Takes the elements, keeps this field's label and gives it to them.
  List& operator=(const List& o) {
    v_ = o.v_;
    relabel();
    return *this;
  }
  List& operator=(List&& o) noexcept {
    v_ = std::move(o.v_);
    relabel();
    return *this;
  }
  T& operator[](long long i) {
    if (i < 0 || static_cast<std::size_t>(i) >= v_.size()) throwIndex(name_, i, v_.size());
    return v_[static_cast<std::size_t>(i)];
  }
  const T& operator[](long long i) const { return const_cast<List&>(*this)[i]; }
  int Length() const { return static_cast<int>(v_.size()); }
  std::size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  void push_back(T t) {
    v_.push_back(std::move(t));
    labelElement(v_.back());
  }
  void clear() { v_.clear(); }
  auto begin() { return v_.begin(); }
  auto end() { return v_.end(); }
  auto begin() const { return v_.begin(); }
  auto end() const { return v_.end(); }
  std::vector<T>& vec() { return v_; }
  const std::vector<T>& vec() const { return v_; }
  const char* name() const { return name_; }
  // Names the array and every element (a missing element reports the array).
  void setName(const char* n) {
    name_ = n;
    relabel();
  }
  void relabel() {
    for (auto& e : v_) labelElement(e);
  }

 private:
  void labelElement(T& e) {
    if constexpr (requires { e.setName(name_); })
      if (name_) e.setName(name_);
  }
  std::vector<T> v_;
  const char* name_ = nullptr;
};

}  // namespace ht
