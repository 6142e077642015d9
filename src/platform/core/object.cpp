/*
 * Implements the scene tree and the components attached to it. A transform stores only its local
 * pose; world values are worked out on each call by walking up the parents, and world setters
 * convert back to local ones, so they depend on parent_ being current. The local setters end in
 * touch(), which marks the whole subtree as changed. Objects and components hold a handle that is
 * dropped on destruction, and changes of parent, activity or enabled state are passed to the
 * engine when the object is in one.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <cxxabi.h>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/math/math.h"

namespace ht {

// ---- transforms ----

const std::string& Transform::name() const { return owner_->name; }

// Children are included because their world pose depends on this one. A parent with two childless
// children adds 3 to changes_.
void Transform::touch() {
  ++version_;
  ++changes_;
  for (Transform* c : children_) c->touch();
}
void Transform::setLocalPosition(glm::vec3 p) {
  localPos_ = p;
  touch();
}
void Transform::setLocalRotation(glm::quat q) {
  localRot_ = glm::normalize(q);
  touch();
}
void Transform::setLocalScale(glm::vec3 s) {
  localScale_ = s;
  touch();
}
glm::vec3 Transform::localEulerAngles() const { return math::eulerAngles(localRot_); }
void Transform::setLocalEulerAngles(glm::vec3 deg) { setLocalRotation(math::euler(deg)); }

// With a parent at (10, 0, 0), unrotated and scaled by 2, a local (1, 0, 0) gives (12, 0, 0).
glm::vec3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPos_) : localPos_; }
glm::quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRot_ : localRot_; }
glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }
void Transform::setPosition(glm::vec3 p) { setLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }
void Transform::setRotation(glm::quat q) {
  // World rotation is parent * local, so the parent's inverse has to stand on the left.
  setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}
glm::vec3 Transform::eulerAngles() const { return math::eulerAngles(rotation()); }
void Transform::setEulerAngles(glm::vec3 deg) { setRotation(math::euler(deg)); }
glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }

glm::vec3 Transform::TransformPoint(glm::vec3 local) const {
  return position() + rotation() * (lossyScale() * local);
}
glm::vec3 Transform::InverseTransformPoint(glm::vec3 world) const {
  glm::vec3 s = lossyScale();
  glm::vec3 d = glm::inverse(rotation()) * (world - position());
  // An axis scaled to zero cannot be undone; it gives 0 instead of infinity or NaN.
  auto div = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return {div(d.x, s.x), div(d.y, s.y), div(d.z, s.z)};
}
glm::vec3 Transform::TransformDirection(glm::vec3 local) const { return rotation() * local; }
glm::vec3 Transform::InverseTransformDirection(glm::vec3 world) const { return glm::inverse(rotation()) * world; }

void Transform::Translate(glm::vec3 d, bool local) { setPosition(position() + (local ? rotation() * d : d)); }
void Transform::Rotate(glm::vec3 eulerDeg, bool local) {
  glm::quat q = math::euler(eulerDeg);
  if (local)
    setLocalRotation(localRot_ * q);
  else
    setRotation(q * rotation());
}
void Transform::LookAt(glm::vec3 target, glm::vec3 worldUp) {
  glm::vec3 d = target - position();
  if (glm::dot(d, d) > 0) setRotation(math::lookRotation(d, worldUp));
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  // IsChildOf catches a new parent from this transform's own subtree, which would close a loop and
  // make the upward walks endless.
  if (p == parent_ || p == this || (p && p->IsChildOf(*this))) return;
  // Read before relinking, because these values are computed through parent_; the setters below
  // then convert them through the new parent.
  glm::vec3 wp = position();
  glm::quat wr = rotation();
  glm::vec3 ws = lossyScale();
  Engine* e = owner_->engine_;
  if (parent_) {
    std::erase(parent_->children_, this);
  } else if (e) {
    e->roots_.erase(std::remove(e->roots_.begin(), e->roots_.end(), owner_), e->roots_.end());
  }
  parent_ = p;
  if (p)
    p->children_.push_back(this);
  else if (e)
    e->roots_.push_back(owner_);
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
    glm::vec3 ps = p ? p->lossyScale() : glm::vec3(1);
    auto div = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    setLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
  }
  touch();
  // The new parent may be active where the old one was not, or the reverse, although this object's
  // own flag is unchanged.
  if (e) e->onActiveChanged(owner_);
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}
Transform* Transform::GetChild(int i) const {
  return (i >= 0 && i < childCount()) ? children_[static_cast<std::size_t>(i)] : nullptr;
}
// Goes down one name at a time and takes the first child that matches, without trying a later one
// of the same name. An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

// ---- components ----

Component::~Component() { Handles::remove(id_); }

Transform& Component::transform() const { return object_->transform(); }

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (object_ && object_->engine_) object_->engine_->onEnabledChanged(this);
}

std::string Component::typeName() const {
  if (type_) return type_->name;
  int status = 0;
  // The demangled text is allocated with malloc, so it is copied into a string and then freed;
  // ht::Door comes out as Door.
  char* d = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  std::string n = (status == 0 && d) ? d : typeid(*this).name();
  std::free(d);
  std::size_t colon = n.rfind("::");
  return colon == std::string::npos ? n : n.substr(colon + 2);
}

RoutineHandle Component::StartCoroutine(Routine r) {
  if (!object_ || !object_->engine_ || !object_->activeInHierarchy()) return {};
  return object_->engine_->scheduler.start(std::move(r), id_);
}
void Component::StopCoroutine(RoutineHandle h) {
  if (object_ && object_->engine_) object_->engine_->scheduler.stop(h);
}
void Component::StopAllCoroutines() {
  if (object_ && object_->engine_) object_->engine_->scheduler.stopOwnedBy(id_);
}
void Component::Invoke(std::string_view opName, float seconds) {
  Engine* e = object_ ? object_->engine_ : nullptr;
  if (!e) return;
  // Looked up now, so an unknown name is reported at the call and not after the delay.
  const OpInfo* op = type_ ? type_->op(opName) : nullptr;
  if (!op) {
    Log::get().error(typeName(), " on ", object_->path(), ": no operation ", opName, " to call later");
    return;
  }
  // The component may be gone when the delay ends; the reference then yields null and nothing
  // runs.
  Ref<Component> self(this);
  e->scheduler.delay(id_, seconds, [e, self, op] {
    if (Component* c = self.get()) e->guard(c, "a delayed call", [&] { op->call(*c, 0); });
  });
}
void Component::CancelInvoke() {
  if (object_ && object_->engine_) object_->engine_->scheduler.cancelDelayed(id_);
}

// ---- objects ----

GameObject::GameObject(std::string n) : name(std::move(n)) { id_ = Handles::add(this); }

GameObject::~GameObject() {
  // Done in the body so that the components die while the object's other members and its handle
  // still exist.
  components_.clear();
  Handles::remove(id_);
}

void GameObject::SetActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  if (!engine_) {
    activeInHierarchy_ = on && (!transform_.parent() || transform_.parent()->gameObject().activeInHierarchy_);
    return;
  }
  Log::get().trace(on ? "shown " : "hidden ", path());
  engine_->onActiveChanged(this);
}

std::string GameObject::path() const {
  std::string p = name;
  for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->name() + "/" + p;
  return p;
}

Component* GameObject::addComponent(std::unique_ptr<Component> c, const std::type_info* type, std::uint8_t hooks) {
  Component* raw = c.get();
  // The fields from here on are set before registerComponent, because the component may wake there
  // and use its object, type and handle.
  raw->object_ = this;
  raw->type_ = type ? Registry::get().find(*type) : nullptr;
  raw->hooks_ = hooks;
  raw->id_ = Handles::add(static_cast<Component*>(raw));
  if (raw->type_) raw->type_->label(*raw);
  eventHooks_ |= raw->eventHooks_;
  components_.push_back(std::move(c));
  if (engine_) engine_->registerComponent(raw, this);
  return raw;
}

void GameObject::refreshEventHooks() {
  // Starts from zero because or-ing alone cannot drop a bit: when a component with bits 2 leaves
  // one with bits 1 behind, the result goes from 3 to 1.
  eventHooks_ = 0;
  for (auto& c : components_) eventHooks_ |= c->eventHooks_;
}

}  // namespace ht
