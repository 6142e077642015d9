// The physics components: their fields, setters and checks, and the shape
// each collider stands for. The world behind them is in physics_world.cpp.
// Sections: size checks, shapes and their geometry (top) · colliders · rigid
// bodies · the content table.
#include "platform/physics/physics.h"
#include "platform/physics/joint.h"

#include <algorithm>
#include <numbers>

#include "platform/core/log.h"
#include "platform/physics/physics_impl.h"

namespace ht {

using namespace phys;

namespace {

// Checks and stores the values of the physics components and passes each change to the world. The
// public fields hold the settings: a setter refuses or corrects its argument, writes the field
// and, where the world must react, calls changed(), which refreshes the component's record. That
// record hangs on internal, set while the component is in a world; without one, bodies and movers
// act on the transform and on velocities kept in the component. The functions in phys take a
// collider the other way, from its fields to plain parameters and a world-space shape.
std::uint64_t gSerial = 0;

// Logs with the component's type and object path and then returns: the caller has to choose the
// value to go on with.
template <class... P>
void fail(const Component& c, const P&... parts) {
  Log::get().error(c.typeName(), " on ", c.gameObject().path(), ": ", parts...);
}

float max3(glm::vec3 v) { return std::max({v.x, v.y, v.z}); }

// A value that is not finite never reaches the world: one NaN there spreads to
// every body it touches.
bool finiteOrRefused(const Component& c, const char* what, float v) {
  if (finite(v)) return true;
  fail(c, what, " is not a finite number (", v, "); ignored");
  return false;
}
bool finiteOrRefused(const Component& c, const char* what, glm::vec3 v) {
  if (finite(v)) return true;
  // The caller's text runs straight into "is not finite", which is why some callers pass half a
  // sentence such as "Move got a motion that".
  fail(c, what, " is not finite (", text(v), "); ignored");
  return false;
}

// A size of zero or less would make a shape Bullet cannot use: the smallest
// one stands in for it.
float positive(const Component& c, const char* field, float v) {
  if (v > 0) return v;
  fail(c, field, " must be positive, got ", v, "; using ", kTiny);
  return kTiny;
}
glm::vec3 positive(const Component& c, glm::vec3 s) {
  if (s.x > 0 && s.y > 0 && s.z > 0) return s;
  // Raises just the components below kTiny, so (2, 0, 3) becomes (2, kTiny, 3). The size must be
  // finite already, because glm::max would let a NaN through.
  const glm::vec3 fixed = glm::max(s, glm::vec3(kTiny));
  fail(c, "size must be positive, got ", text(s), "; using ", text(fixed));
  return fixed;
}

// A size field: non-finite values are refused, the rest made positive.
bool checkSize(const Component& c, const char* field, float& v) {
  // Corrects v in place. On false the caller must return without touching its field, so the last
  // usable size stays.
  if (!finiteOrRefused(c, field, v)) return false;
  v = positive(c, field, v);
  return true;
}

// The Bullet body a setter may push, synced first (a kinematic flag written
// just before counts); none while kinematic.
btRigidBody* pushable(BodyRec& b) {
  b.w->syncBody(b);
  return b.kinematic ? nullptr : b.body.get();
}

// A body put somewhere by hand jumps there, without sweeping the way between.
void teleported(const Rigidbody& r) {
  if (BodyRec* b = r.internal) {
    b->w->syncBody(*b);
    b->w->teleport(*b);
  }
}

}  // namespace

namespace phys {

std::string text(glm::vec3 v) { return numText(v.x) + " " + numText(v.y) + " " + numText(v.z); }

// Whatever is not one of the three tested classes counts as a box. A new collider class needs its
// own test here, since paramsOf, repair and geomOf static_cast to the class this answer names.
Shape shapeOf(const Collider& c) {
  if (dynamic_cast<const CharacterController*>(&c)) return Shape::Mover;
  if (dynamic_cast<const SphereCollider*>(&c)) return Shape::Sphere;
  if (dynamic_cast<const CapsuleCollider*>(&c)) return Shape::Capsule;
  return Shape::Box;
}

// Copies the fields unscaled. The meaning of dims depends on the shape: full size for a box,
// radius in x for a sphere, radius and height in x and y for a capsule or mover. repair reads them
// back by the same layout.
ColParams paramsOf(const Collider& c, Shape type) {
  ColParams p;
  p.trigger = c.isTrigger;
  p.center = c.center;
  p.surface = {c.friction, c.bounciness, c.frictionCombine, c.bounceCombine};
  switch (type) {
    case Shape::Box:
      p.dims = static_cast<const BoxCollider&>(c).size;
      break;
    case Shape::Sphere:
      p.dims = {static_cast<const SphereCollider&>(c).radius, 0, 0};
      break;
    case Shape::Capsule: {
      const auto& k = static_cast<const CapsuleCollider&>(c);
      p.dims = {k.radius, k.height, 0};
      p.dir = k.direction;
      break;
    }
    case Shape::Mover: {
      const auto& k = static_cast<const CharacterController&>(c);
      // Drops isTrigger for a mover, even when content or setTrigger has set it.
      p.trigger = false;
      p.dims = {k.radius, k.height, 0};
      p.skin = k.skinWidth;
      break;
    }
  }
  return p;
}

// The fields are public and can be written without a setter, so bad values are put right here on
// the component itself. good must come from paramsOf for the same shape, or its dims are read
// wrongly.
void repair(Collider& c, Shape type, const ColParams& good) {
  if (!finite(c.center)) {
    fail(c, "center is not finite (", text(c.center), "); kept ", text(good.center));
    c.center = good.center;
  }
  auto surface = [&](const char* field, float& v, float old) {
    if (!finite(v) || v < 0) {
      fail(c, field, " must be a number of at least 0, got ", v, "; kept ", old);
      v = old;
    }
  };
  surface("friction", c.friction, good.surface.friction);
  surface("bounciness", c.bounciness, good.surface.bounciness);
  auto size = [&](const char* field, float& v, float old) {
    if (!finite(v)) {
      fail(c, field, " is not a finite number (", v, "); kept ", old);
      // The old size may itself be zero, so it is used only when positive.
      v = old > 0 ? old : kTiny;
    } else {
      v = positive(c, field, v);
    }
  };
  switch (type) {
    case Shape::Box: {
      glm::vec3& s = static_cast<BoxCollider&>(c).size;
      if (!finite(s)) {
        fail(c, "size is not finite (", text(s), "); kept ", text(good.dims));
        s = good.dims;
      }
      // Runs after the fallback too, so a zero in good.dims is also raised to kTiny.
      s = positive(c, s);
      break;
    }
    case Shape::Sphere:
      size("radius", static_cast<SphereCollider&>(c).radius, good.dims.x);
      break;
    case Shape::Capsule: {
      auto& k = static_cast<CapsuleCollider&>(c);
      size("radius", k.radius, good.dims.x);
      size("height", k.height, good.dims.y);
      // The direction picks one of three axes, so no other number has a meaning.
      if (k.direction < 0 || k.direction > 2) {
        fail(c, "direction must be 0, 1 or 2, got ", k.direction, "; using 1");
        k.direction = 1;
      }
      break;
    }
    case Shape::Mover: {
      auto& k = static_cast<CharacterController&>(c);
      size("radius", k.radius, good.dims.x);
      size("height", k.height, good.dims.y);
      // Unlike friction or the radius, a bad skin width goes to 0 and not back to its previous
      // value.
      if (!finite(k.skinWidth) || k.skinWidth < 0) {
        fail(c, "skinWidth must be a number of at least 0, got ", k.skinWidth, "; using 0");
        k.skinWidth = 0;
      }
      break;
    }
  }
}

// Builds the world-space shape from the current fields and transform, so it also works for a
// collider in no world. Scale is taken as absolute, because a mirrored object would otherwise get
// negative sizes.
Geom geomOf(const Collider& c, Shape type) {
  const Transform& t = c.transform();
  const glm::vec3 s = glm::abs(t.lossyScale());
  Geom g;
  g.type = type;
  g.pos = t.TransformPoint(c.center);
  g.rot = t.rotation();
  switch (type) {
    case Shape::Box:
      // Size (1, 2, 1) under scale (2, 1, -1) gives half extents (1, 1, 0.5).
      g.half = glm::max(0.5f * static_cast<const BoxCollider&>(c).size * s, glm::vec3(0.5f * kTiny));
      break;
    case Shape::Sphere:
      // A sphere stays a sphere under uneven scale by following the largest axis: radius 0.5 under
      // (1, 2, 3) becomes 1.5.
      g.radius = std::max(static_cast<const SphereCollider&>(c).radius * max3(s), kTiny);
      break;
    case Shape::Capsule: {
      const auto& k = static_cast<const CapsuleCollider&>(c);
      g.axis = std::clamp(k.direction, 0, 2);
      const float along = s[g.axis];
      // The two axes beside the capsule's own, found by wrapping round: for axis 2 these are 0 and
      // 1. The larger one scales the radius.
      const float across = std::max(s[(g.axis + 1) % 3], s[(g.axis + 2) % 3]);
      g.radius = std::max(k.radius * across, kTiny);
      // Half the straight part, without the caps: height 2 and radius 0.5 leave 0.5. A height
      // below twice the radius gives 0, which makes the capsule a sphere.
      g.halfLength = std::max(0.0f, 0.5f * k.height * along - g.radius);
      break;
    }
    case Shape::Mover: {
      const auto& k = static_cast<const CharacterController&>(c);
      // The mover ignores the object's rotation, so its axis is always world Y. Its centre still
      // turns with the object, through TransformPoint above.
      g.rot = glm::quat(1, 0, 0, 0);
      g.axis = 1;
      g.radius = std::max(k.radius * std::max(s.x, s.z), kTiny);
      g.halfLength = std::max(0.0f, 0.5f * k.height * s.y - g.radius);
      break;
    }
  }
  return g;
}

float Geom::volume() const {
  constexpr float pi = std::numbers::pi_v<float>;
  switch (type) {
    case Shape::Box:
      return 8 * half.x * half.y * half.z;
    case Shape::Sphere:
      return 4.0f / 3.0f * pi * radius * radius * radius;
    default:
      // Capsule and mover: a cylinder plus two half-sphere caps that add up to one sphere. Radius
      // 0.5 with halfLength 0.5 gives about 0.785 + 0.524 = 1.309.
      return pi * radius * radius * 2 * halfLength + 4.0f / 3.0f * pi * radius * radius * radius;
  }
}

namespace {
glm::vec3 axisVec(int axis) {
  glm::vec3 a(0);
  a[axis] = 1;
  return a;
}
}  // namespace

// Distance from p to the surface of the shape, 0 when p is inside.
float Geom::distanceTo(glm::vec3 p) const {
  switch (type) {
    case Shape::Box: {
      // In the box's own frame the nearest point is p clamped to the half extents: with half (1,
      // 1, 1), a local point (3, 0, 0) clamps to (1, 0, 0), at distance 2.
      const glm::vec3 local = glm::inverse(rot) * (p - pos);
      return glm::length(local - glm::clamp(local, -half, half));
    }
    case Shape::Sphere:
      return std::max(0.0f, glm::length(p - pos) - radius);
    default: {
      const glm::vec3 a = rot * axisVec(axis);
      // Finds the nearest point on the segment between the cap centres; from there the capsule is
      // measured like a sphere.
      const float t = std::clamp(glm::dot(p - pos, a), -halfLength, halfLength);
      return std::max(0.0f, glm::length(p - (pos + a * t)) - radius);
    }
  }
}

Bounds Geom::bounds() const {
  Bounds b;
  b.center = pos;
  switch (type) {
    case Shape::Box: {
      const glm::mat3 m = glm::mat3_cast(rot);
      // Sums how far each turned box axis reaches along the world axes. A box with half extents of
      // 1 turned 45 degrees about Y gets extents of about (1.41, 1, 1.41).
      for (int i = 0; i < 3; ++i) b.extents += glm::abs(m[i]) * half[i];
      break;
    }
    case Shape::Sphere:
      b.extents = glm::vec3(radius);
      break;
    default:
      b.extents = glm::abs(rot * axisVec(axis)) * halfLength + glm::vec3(radius);
      break;
  }
  return b;
}

}  // namespace phys

// ---- colliders ----

Collider::Collider() : serial_(++gSerial) {}

// A collider destroyed while still in a world must leave it, or its record would keep a pointer to
// a dead object.
Collider::~Collider() {
  if (ColRec* r = internal) r->w->removeCollider(this, false);
}

void Collider::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::current()) w->add(this);
}
void Collider::OnDisable() {
  // Goes through the record's own world, not current(), so the collider leaves the world it joined
  // even when a newer one has become current.
  if (ColRec* r = internal) r->w->self->remove(this);
}
void Collider::changed() {
  if (ColRec* r = internal) r->w->self->refresh(this);
}

// The record answers first; with no record, or none that names a body, the object and its parents
// are searched.
Rigidbody* Collider::attachedRigidbody() const {
  if (ColRec* r = internal; r && r->body) return r->body->rb;
  return gameObject().GetComponentInParent<Rigidbody>();
}

Bounds Collider::bounds() const { return geomOf(*this, shapeOf(*this)).bounds(); }

void Collider::setTrigger(bool on) {
  isTrigger = on;
  changed();
}

void Collider::setCenter(glm::vec3 c) {
  if (!finiteOrRefused(*this, "center", c)) return;
  center = c;
  changed();
}

void BoxCollider::setSize(glm::vec3 s) {
  if (!finiteOrRefused(*this, "size", s)) return;
  size = positive(*this, s);
  changed();
}

void SphereCollider::setRadius(float r) {
  if (!checkSize(*this, "radius", r)) return;
  radius = r;
  changed();
}

void CapsuleCollider::setRadius(float r) {
  if (!checkSize(*this, "radius", r)) return;
  radius = r;
  changed();
}

void CapsuleCollider::setHeight(float h) {
  if (!checkSize(*this, "height", h)) return;
  height = h;
  changed();
}

int CharacterController::Move(glm::vec3 motion) {
  // A refused motion leaves velocity_ and grounded_ as the last good move set them.
  if (!finiteOrRefused(*this, "Move got a motion that", motion)) return CollidedNone;
  ColRec* r = internal;
  Engine* e = Engine::currentOrNull();
  const float dt = e ? e->time.deltaTime : 0.0f;
  MoveResult m;
  if (r) {
    m = r->w->move(*this, *r, motion);
  } else {
    // Outside a world nothing is in the way.
    transform().setPosition(transform().position() + motion);
    m.delta = motion;
  }
  // Uses the distance covered, not the one asked for: 0.05 m in a 0.02 s frame reads as 2.5 m/s
  // even if 0.1 m was wanted. A frame of no length gives zero and avoids the division.
  velocity_ = dt > 0 ? m.delta / dt : glm::vec3(0);
  grounded_ = (m.flags & CollidedBelow) != 0;
  return m.flags;
}

// ---- rigid bodies ----

Rigidbody::~Rigidbody() {
  if (BodyRec* b = internal) b->w->removeBody(this, false);
}

void Rigidbody::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::current()) w->add(this);
}
void Rigidbody::OnDisable() {
  if (BodyRec* b = internal) b->w->self->remove(this);
  // Clears the kept velocities, so a disabled body reads as at rest until new ones are set.
  velocity_ = angularVelocity_ = glm::vec3(0);
}
void Rigidbody::changed() {
  if (BodyRec* b = internal) b->w->self->refresh(this);
}

glm::vec3 Rigidbody::velocity() const {
  if (BodyRec* b = internal) return toGlm(b->body->getLinearVelocity());
  return velocity_;
}

// In a world the velocity goes to Bullet and not into velocity_. While the body is kinematic, a
// finite value is dropped without a message.
void Rigidbody::setVelocity(glm::vec3 v) {
  if (!finiteOrRefused(*this, "velocity", v)) return;
  BodyRec* b = internal;
  if (!b) {
    velocity_ = v;
    return;
  }
  if (btRigidBody* body = pushable(*b)) {
    body->setLinearVelocity(toBt(v));
    // Setting a velocity does not wake a sleeping Bullet body, so without this it would stay where
    // it is.
    body->activate(true);
  }
}

glm::vec3 Rigidbody::angularVelocity() const {
  if (BodyRec* b = internal) return toGlm(b->body->getAngularVelocity());
  return angularVelocity_;
}

void Rigidbody::setAngularVelocity(glm::vec3 w) {
  if (!finiteOrRefused(*this, "angularVelocity", w)) return;
  // Zeroes the spin about frozen axes: with freezeRotationY set, (1, 2, 3) becomes (1, 0, 3).
  const glm::vec3 keep(freezeRotationX ? 0 : 1, freezeRotationY ? 0 : 1, freezeRotationZ ? 0 : 1);
  BodyRec* b = internal;
  if (!b) {
    angularVelocity_ = w * keep;
    return;
  }
  if (btRigidBody* body = pushable(*b)) {
    body->setAngularVelocity(toBt(w * keep));
    body->activate(true);
  }
}

glm::vec3 Rigidbody::position() const {
  if (BodyRec* b = internal) return b->w->bodyPosition(*b);
  return transform().position();
}

glm::quat Rigidbody::rotation() const {
  if (BodyRec* b = internal) return b->w->bodyRotation(*b);
  return transform().rotation();
}

void Rigidbody::setPosition(glm::vec3 p) {
  if (!finiteOrRefused(*this, "position", p)) return;
  // The transform must be written first, because teleported is given no target of its own.
  transform().setPosition(p);
  teleported(*this);
}

int Rigidbody::SweepMove(glm::vec3 motion, float stepOffset, float slopeLimit) {
  if (!finite(motion) || !finite(stepOffset) || !finite(slopeLimit)) {
    fail(*this, "SweepMove got a value that is not finite (", text(motion), "); ignored");
    return CollidedNone;
  }
  MoveResult m;
  // Outside a world nothing is swept, and the whole motion is applied.
  m.delta = motion;
  if (BodyRec* b = internal) {
    b->w->syncBody(*b);
    m = b->w->sweepBody(*b, motion, stepOffset, slopeLimit);
  }
  // The sweep's delta is applied here as a jump, since the way has already been tested.
  setPosition(position() + m.delta);
  // Carried up onto a step, the body stands there: the fall speed it had
  // would pull it straight back off the step's edge.
  if (m.delta.y > motion.y + 1e-3f && !isKinematic) {
    // The margin of 1e-3 keeps rounding from passing for a step. Asked for y -0.01 and moved by
    // +0.25, a body with velocity (2, -3, 0) goes on with (2, 0, 0).
    const glm::vec3 v = velocity();
    if (v.y < 0) setVelocity({v.x, 0, v.z});
  }
  return m.flags;
}

void Rigidbody::setRotation(glm::quat q) {
  // The dot product is the squared length, so anything shorter than 1e-6 is refused: normalizing
  // it would divide by almost nothing. Other lengths are fine, and (2, 0, 0, 0) is stored as (1,
  // 0, 0, 0).
  if (!finite(q) || glm::dot(q, q) < 1e-12f) {
    fail(*this, "rotation is not a finite, non-zero quaternion; ignored");
    return;
  }
  transform().setRotation(glm::normalize(q));
  teleported(*this);
}

void Rigidbody::setMass(float m) {
  if (!checkSize(*this, "mass", m)) return;
  mass = m;
  changed();
}

void Rigidbody::setKinematic(bool on) {
  isKinematic = on;
  changed();
}

// Writes the field alone, as setDrag and freezeRotation do; only setMass and setKinematic ask the
// world for a refresh.
void Rigidbody::setUseGravity(bool on) { useGravity = on; }

void Rigidbody::setDrag(float d) {
  if (!finiteOrRefused(*this, "drag", d)) return;
  if (d < 0) {
    fail(*this, "drag must be at least 0, got ", d, "; using 0");
    d = 0;
  }
  drag = d;
}

// Leaves the present spin as it is; setAngularVelocity applies these flags to a spin set later.
void Rigidbody::freezeRotation(bool x, bool y, bool z) {
  freezeRotationX = x;
  freezeRotationY = y;
  freezeRotationZ = z;
}

bool Rigidbody::sleeping() const {
  BodyRec* b = internal;
  // A kinematic body, or one outside the world, never counts as asleep.
  return b && b->inWorld && !b->kinematic && !b->body->isActive();
}

void Rigidbody::AddForce(glm::vec3 f, ForceMode mode) {
  if (!finiteOrRefused(*this, "AddForce got a force that", f)) return;
  BodyRec* b = internal;
  if (!b) {
    // Outside a world only the instant kinds can act.
    if (mode == ForceMode::Impulse) velocity_ += f / std::max(mass, kTiny);
    // Ignores mass, unlike the impulse above: 10 on a mass of 5 adds 10 here and 2 there. Force
    // and Acceleration need a time step to act over, so they are dropped.
    if (mode == ForceMode::VelocityChange) velocity_ += f;
    return;
  }
  btRigidBody* body = pushable(*b);
  if (!body) return;
  switch (mode) {
    case ForceMode::Force:
      body->applyCentralForce(toBt(f));
      break;
    case ForceMode::Acceleration:
      // Bullet divides a force by the mass, so multiplying first makes f the acceleration itself.
      body->applyCentralForce(toBt(f * b->mass));
      break;
    case ForceMode::Impulse:
      body->applyCentralImpulse(toBt(f));
      break;
    case ForceMode::VelocityChange:
      // Bullet applies the linear factor to forces and impulses but not to a velocity set
      // directly, so it is applied here by hand.
      body->setLinearVelocity(body->getLinearVelocity() + toBt(f) * body->getLinearFactor());
      break;
  }
  // The central force and impulse calls do not wake a sleeping body either.
  body->activate(true);
}

// Works out one push through the centre of mass and hands it to AddForce, so mode, kinematic
// bodies and bodies outside a world are treated as there. It adds no spin.
void Rigidbody::AddExplosionForce(float power, glm::vec3 center, float radius, float upwardsModifier,
                                  ForceMode mode) {
  if (!finite(power) || !finite(center) || !finite(radius) || !finite(upwardsModifier)) {
    fail(*this, "AddExplosionForce got a value that is not finite (power ", power, ", centre ", text(center),
         ", radius ", radius, ", upwards modifier ", upwardsModifier, "); ignored");
    return;
  }
  BodyRec* b = internal;
  glm::vec3 com = transform().position();
  float distance = glm::length(center - com);
  if (b) {
    b->w->syncBody(*b);
    com += transform().rotation() * b->com;
    // Triggers are measured only when the body has nothing in children.
    const std::vector<ColRec*>& parts = b->children.empty() ? b->triggers : b->children;
    if (parts.empty()) {
      distance = glm::length(center - com);
    } else {
      distance = 1e30f;
      // The nearest shape counts, so a blast inside one of them has distance 0 and pushes at full
      // power.
      for (ColRec* r : parts) distance = std::min(distance, geomOf(*r->c, r->type).distanceTo(center));
    }
  }
  // A radius of 0 or less means no limit and no falloff.
  if (radius > 0 && distance > radius) return;
  // Falls off in a straight line to 0 at the radius: power 100, radius 5 and distance 2 give 60.
  const float magnitude = radius > 0 ? power * (1 - distance / radius) : power;
  // Lowers the centre for the direction only, not for the distance. With the centre at the origin,
  // the body at (3, 0, 0) and a modifier of 4, the push points along (0.6, 0.8, 0).
  glm::vec3 dir = com - (center - glm::vec3(0, upwardsModifier, 0));
  const float len = glm::length(dir);
  // With the body right on the lowered centre there is no direction to take, so it is pushed
  // straight up.
  dir = len > 1e-6f ? dir / len : glm::vec3(0, 1, 0);
  AddForce(dir * magnitude, mode);
}

// ---- the content table ----

namespace {
// Lists the fields the collider types share; each describe adds its own afterwards. The template
// keyword is needed because t's type depends on T.
template <class T>
void colliderFields(TypeBuilder<T>& t) {
  t.template field<bool>("isTrigger", &Collider::isTrigger)
      .template field<glm::vec3>("center", &Collider::center)
      .template field<float>("friction", &Collider::friction)
      .template field<float>("bounciness", &Collider::bounciness)
      .template field<Combine>("frictionCombine", &Collider::frictionCombine)
      .template field<Combine>("bounceCombine", &Collider::bounceCombine);
}

// Must keep the order of Combine's values, because readField turns the index into the enum.
constexpr const char* kCombineNames[] = {"Average", "Minimum", "Product", "Maximum"};
}  // namespace

void readField(const Json& j, Combine& v, LoadContext& ctx) {
  if (j.is_string())
    for (std::size_t i = 0; i < std::size(kCombineNames); ++i)
      if (j.get<std::string>() == kCombineNames[i]) {
        v = static_cast<Combine>(i);
        return;
      }
  // Reached for an unknown name or a value that is not a string; v has not been written. Names
  // must match exactly, including case.
  ctx.fail("expected \"Average\", \"Minimum\", \"Product\" or \"Maximum\", got " +
           (j.is_string() ? "\"" + j.get<std::string>() + "\"" : jsonKind(j)));
}

void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
  t.field("mass", &Rigidbody::mass)
      .field("drag", &Rigidbody::drag)
      .field("angularDrag", &Rigidbody::angularDrag)
      .field("useGravity", &Rigidbody::useGravity)
      .field("isKinematic", &Rigidbody::isKinematic)
      .field("freezeRotationX", &Rigidbody::freezeRotationX)
      .field("freezeRotationY", &Rigidbody::freezeRotationY)
      .field("freezeRotationZ", &Rigidbody::freezeRotationZ);
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
  colliderFields(t);
  t.field("size", &BoxCollider::size);
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
  colliderFields(t);
  t.field("radius", &SphereCollider::radius);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
  colliderFields(t);
  t.field("radius", &CapsuleCollider::radius)
      .field("height", &CapsuleCollider::height)
      .field("direction", &CapsuleCollider::direction);
}

void CharacterController::describe(TypeBuilder<CharacterController>& t) {
  colliderFields(t);
  t.field("radius", &CharacterController::radius)
      .field("height", &CharacterController::height)
      .field("slopeLimit", &CharacterController::slopeLimit)
      .field("stepOffset", &CharacterController::stepOffset)
      .field("skinWidth", &CharacterController::skinWidth);
}

// The static makes repeated calls harmless: the types are added on the first call only. Joint is
// registered here as well, so it needs no call of its own.
void registerPhysicsTypes() {
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<Rigidbody>("Rigidbody");
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<CharacterController>("CharacterController");
    r.add<Joint>("Joint");
    return true;
  }();
  (void)once;
}

}  // namespace ht
