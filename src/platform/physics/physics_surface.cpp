// Friction and bounciness of contacts. Bullet multiplies the two sides'
// values, which makes every surface slipperier than its numbers say; the
// colliders choose the rule instead, the average unless they say otherwise.
#include <algorithm>

#include "platform/physics/physics_impl.h"

namespace ht::phys {

namespace {

// Bullet keeps a contact's friction within this, whatever the rule.
constexpr float kMaxFriction = 10;

// An object's two rules travel in its user index; Bullet's -1 (an object of
// no collider) reads as the average for both.
int packRules(Combine friction, Combine bounce) {
  return static_cast<int>(friction) | (static_cast<int>(bounce) << 2);
}
Combine frictionRule(const btCollisionObject* o) {
  const int k = o->getUserIndex();
  return k < 0 ? Combine::Average : static_cast<Combine>(k & 3);
}
Combine bounceRule(const btCollisionObject* o) {
  const int k = o->getUserIndex();
  return k < 0 ? Combine::Average : static_cast<Combine>((k >> 2) & 3);
}

btScalar combinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return combine(frictionRule(a), frictionRule(b), a->getFriction(), b->getFriction());
}
btScalar combinedBounce(const btCollisionObject* a, const btCollisionObject* b) {
  return combine(bounceRule(a), bounceRule(b), a->getRestitution(), b->getRestitution());
}

// The surface of the part a contact touches: the collider whose shape it is,
// or the object's own values for a shape of no collider.
Surface surfaceOf(const btCollisionObjectWrapper* w) {
  if (const auto* r = static_cast<const ColRec*>(w->getCollisionShape()->getUserPointer())) return r->params.surface;
  const btCollisionObject* o = w->getCollisionObject();
  return {o->getFriction(), o->getRestitution(), frictionRule(o), bounceRule(o)};
}

bool partContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                 int, int) {
  const Surface a = surfaceOf(w0), b = surfaceOf(w1);
  cp.m_combinedFriction = combine(a.frictionCombine, b.frictionCombine, a.friction, b.friction);
  cp.m_combinedRestitution = combine(a.bounceCombine, b.bounceCombine, a.bounciness, b.bounciness);
  return true;
}

}  // namespace

float combine(Combine a, Combine b, float x, float y) {
  float v = 0;
  switch (std::max(a, b)) {
    case Combine::Average:
      v = 0.5f * (x + y);
      break;
    case Combine::Minimum:
      v = std::min(x, y);
      break;
    case Combine::Product:
      v = x * y;
      break;
    case Combine::Maximum:
      v = std::max(x, y);
      break;
  }
  return std::clamp(v, 0.0f, kMaxFriction);
}

void applySurface(btCollisionObject& o, const Surface& s) {
  o.setFriction(s.friction);
  o.setRestitution(s.bounciness);
  o.setUserIndex(packRules(s.frictionCombine, s.bounceCombine));
  o.setCollisionFlags(o.getCollisionFlags() & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
}

void applyMixedSurface(btCollisionObject& o, const Surface& first) {
  applySurface(o, first);
  o.setCollisionFlags(o.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
}

void installSurfaceRules() {
  gCalculateCombinedFrictionCallback = combinedFriction;
  gCalculateCombinedRestitutionCallback = combinedBounce;
  gContactAddedCallback = partContact;
}

}  // namespace ht::phys
