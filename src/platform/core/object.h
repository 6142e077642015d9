#pragma once
// Scene objects, their transforms and the components attached to them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace ht {

class Engine;
class GameObject;
class Collider;
struct Collision;
struct TypeInfo;

class alignas(64) Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  const std::string& name() const;

  glm::vec3 localPosition() const { return localPos_; }
  glm::quat localRotation() const { return localRot_; }
  glm::vec3 localScale() const { return localScale_; }
  void setLocalPosition(glm::vec3 p);
  void setLocalRotation(glm::quat q);
  void setLocalScale(glm::vec3 s);
  glm::vec3 localEulerAngles() const;
  void setLocalEulerAngles(glm::vec3 deg);

  glm::vec3 position() const;
  glm::quat rotation() const;
  glm::vec3 lossyScale() const;
  void setPosition(glm::vec3 p);
  void setRotation(glm::quat q);
  glm::vec3 eulerAngles() const;
  void setEulerAngles(glm::vec3 deg);

  glm::vec3 forward() const;
  glm::vec3 up() const;
  glm::vec3 right() const;

  glm::vec3 TransformPoint(glm::vec3 local) const;
  glm::vec3 InverseTransformPoint(glm::vec3 world) const;
  glm::vec3 TransformDirection(glm::vec3 local) const;
  glm::vec3 InverseTransformDirection(glm::vec3 world) const;
  // Moves along the world axes, or the object's own axes when local is true.
  void Translate(glm::vec3 d, bool local = true);
  // Euler degrees about the object's own axes, or the world axes.
  void Rotate(glm::vec3 eulerDeg, bool local = true);
  void LookAt(glm::vec3 worldTarget, glm::vec3 worldUp = {0, 1, 0});

  Transform* parent() const { return parent_; }
  void SetParent(Transform* p, bool worldPositionStays = true);
  Transform& root();
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const;  // null outside the range
  const std::vector<Transform*>& children() const { return children_; }
  // A child path like "Arm/Hand", relative to this transform.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& other) const;

  // Grows on every change, so the physics layer can see what moved.
  std::uint64_t version() const { return version_; }
  // Grows on any change of any transform: a cheap "did anything move?".
  static std::uint64_t changeCount() { return changes_; }

 private:
  friend class Engine;
  void touch();
  // What composing a world matrix reads comes first, in one cache line.
  Transform* parent_ = nullptr;
  glm::vec3 localPos_{0.0f};
  glm::quat localRot_{1, 0, 0, 0};
  glm::vec3 localScale_{1.0f};
  GameObject* owner_;
  std::vector<Transform*> children_;
  std::uint64_t version_ = 0;
  static inline std::uint64_t changes_ = 0;
};

class Component {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Engine moments. Defaults do nothing. Whether a type takes part in the
  // per-frame passes is settled by whether it overrides the hook (see hooksOf),
  // so an override may still call these.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  // The animator applies root motion itself unless some component of the
  // object overrides OnAnimatorMove.
  virtual void OnAnimatorMove() {}
  virtual void OnAnimatorIK(int /*layer*/) {}
  virtual void OnApplicationFocus(bool /*focus*/) {}
  // The app goes to the background (true) or comes back to the foreground (false).
  virtual void OnApplicationPause(bool /*background*/) {}

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const { return live_; }
  bool started() const { return started_; }
  // The registered type name, or the C++ one for unregistered types.
  std::string typeName() const;
  const TypeInfo* typeInfo() const { return type_; }
  HandleId handleId() const { return id_; }

  template <class T>
  T* GetComponent() const;

  // Timed routines and delayed calls, bounded by this component's life.
  RoutineHandle StartCoroutine(Routine r);
  void StopCoroutine(RoutineHandle h);
  void StopAllCoroutines();
  // Runs the registered operation `op` of this component after `seconds` of game time.
  void Invoke(std::string_view op, float seconds);
  void CancelInvoke();

  enum Hook : std::uint8_t { kUpdate = 1, kFixed = 2, kLate = 4, kAnimMove = 8, kAnimIK = 16 };
  // The contact hooks a class overrides. The physics world tracks only pairs
  // someone on either side listens to; a component made some other way than
  // make<T> counts as listening to everything.
  enum EventHook : std::uint8_t { kTriggerHooks = 1, kCollisionHooks = 2 };
  std::uint8_t eventHooks() const { return eventHooks_; }
  template <class T>
  static std::unique_ptr<T> make();
  // True when this component's type overrides the hook.
  bool hasHook(Hook h) const { return (hooks_ & h) != 0; }

 private:
  friend class Engine;
  friend class GameObject;
  void refreshRunnable() { runnable_ = live_ && started_; }

  // Kept first so the frame passes touch one cache line per component.
  bool runnable_ = false;
  std::uint8_t hooks_ = 0;
  std::uint8_t eventHooks_ = kTriggerHooks | kCollisionHooks;
  bool live_ = false;  // enabled, object active in hierarchy, and in the engine
  bool started_ = false;
  bool enabled_ = true;
  bool awoken_ = false;
  bool removing_ = false;
  GameObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  HandleId id_{};
};

// The per-frame hooks type T overrides, settled once per type. &T::Update
// has Component in its type only when no class from T up overrides it; a
// non-public override does not compile here rather than go unseen.
template <class T>
constexpr std::uint8_t hooksOf() {
  static_assert(std::is_base_of_v<Component, T>);
  auto bit = [](bool overridden, Component::Hook h) { return overridden ? h : 0; };
  using std::is_same_v;
  return static_cast<std::uint8_t>(
      bit(!is_same_v<decltype(&T::Update), decltype(&Component::Update)>, Component::kUpdate) |
      bit(!is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>, Component::kFixed) |
      bit(!is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>, Component::kLate) |
      bit(!is_same_v<decltype(&T::OnAnimatorMove), decltype(&Component::OnAnimatorMove)>, Component::kAnimMove) |
      bit(!is_same_v<decltype(&T::OnAnimatorIK), decltype(&Component::OnAnimatorIK)>, Component::kAnimIK));
}

namespace detail {
// True when T still has Component's own hook: the member's type names
// Component as its class. A hook T redeclared out of reach counts as its own.
template <class T>
constexpr bool defaultTriggerHooks() {
  if constexpr (requires { &T::OnTriggerEnter; &T::OnTriggerExit; })
    return std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider&)> &&
           std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(Collider&)>;
  else
    return false;
}
template <class T>
constexpr bool defaultCollisionHooks() {
  if constexpr (requires { &T::OnCollisionEnter; &T::OnCollisionExit; })
    return std::is_same_v<decltype(&T::OnCollisionEnter), void (Component::*)(const Collision&)> &&
           std::is_same_v<decltype(&T::OnCollisionExit), void (Component::*)(const Collision&)>;
  else
    return false;
}
}  // namespace detail

template <class T>
std::unique_ptr<T> Component::make() {
  auto c = std::make_unique<T>();
  static_cast<Component&>(*c).eventHooks_ = static_cast<std::uint8_t>((detail::defaultTriggerHooks<T>() ? 0 : kTriggerHooks) |
                                             (detail::defaultCollisionHooks<T>() ? 0 : kCollisionHooks));
  return c;
}

class GameObject {
 public:
  explicit GameObject(std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Shows or hides the object; its children follow.
  void SetActive(bool on);
  bool CompareTag(std::string_view t) const { return tag == t; }

  // Full path from the scene root, "Canvas/Panel/Button".
  std::string path() const;
  HandleId handleId() const { return id_; }
  bool removing() const { return removing_; }
  bool inEngine() const { return engine_ != nullptr; }

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get())) return p;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    return out;
  }
  // Depth first over this object and its descendants.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // Adds a component now; on a live object it wakes at once.
  template <class T>
  T* AddComponent() {
    return static_cast<T*>(addComponent(Component::make<T>(), &typeid(T), hooksOf<T>()));
  }
  // hooks: the type's hooksOf, which the registry keeps for content-made components.
  Component* addComponent(std::unique_ptr<Component> c, const std::type_info* type, std::uint8_t hooks);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // The contact hooks any of its components has (Component::EventHook bits).
  std::uint8_t eventHooks() const { return eventHooks_; }

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  Transform transform_{this};
  std::size_t ownedIndex_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
  void refreshEventHooks();
  std::uint8_t eventHooks_ = 0;
  HandleId id_{};
  Engine* engine_ = nullptr;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool removing_ = false;
  bool keep_ = false;
};

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* p = GetComponent<T>()) return p;
  for (Transform* c : transform_.children())
    if (T* p = c->gameObject().GetComponentInChildren<T>(includeInactive)) return p;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (T* p : GetComponents<T>()) out.push_back(p);
  for (Transform* c : transform_.children())
    for (T* p : c->gameObject().GetComponentsInChildren<T>(includeInactive)) out.push_back(p);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (T* p = t->gameObject().GetComponent<T>()) return p;
  return nullptr;
}

}  // namespace ht
