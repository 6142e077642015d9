// The Bullet world of one engine: records for colliders and bodies, keeping
// Bullet in step with the transforms, the fixed step and its events.
// Sections: set-up (top) · the world object · colliders · bodies · keeping
// Bullet in step · the fixed step.
#include <algorithm>

#include "platform/core/log.h"
#include "platform/physics/physics_impl.h"

namespace ht {

using namespace phys;

namespace {

// Ordered from oldest to newest. Being a static inside a function, the list is made at its first
// use, whatever the order in which other globals start up.
std::vector<PhysicsWorld*>& worlds() {
  static std::vector<PhysicsWorld*> w;
  return w;
}

template <class... P>
void fail(const Component& c, const P&... parts) {
  Log::get().error(c.typeName(), " on ", c.gameObject().path(), ": ", parts...);
}

// The layer must be within 0 to 31, which layerOf() sees to. Layer 31 gives a negative int, but
// its bits are the ones Bullet tests.
int groupOf(int layer) { return static_cast<int>(1u << layer); }

// Bodies without a collider get the inertia of a ball of this radius.
constexpr float kBareRadius = 0.5f;

}  // namespace

namespace phys {

namespace {
// Looks at ancestors only, so an object is not below itself. A null on either side gives false.
bool below(const GameObject* top, const GameObject* o) {
  if (!top || !o) return false;
  for (const Transform* t = o->transform().parent(); t; t = t->parent())
    if (&t->gameObject() == top) return true;
  return false;
}
}  // namespace

// Decides by kind whether two objects may meet at all; the layer matrix has been tested before
// this. The answer is the same whichever way round the two are given.
bool pairWanted(const Owner& a, const Owner& b) {
  // A body without colliders meets nothing.
  if (a.cls == Cls::Empty || b.cls == Cls::Empty) return false;
  if (a.object == b.object) return false;
  if (a.body && a.body == b.body) return false;
  // A character's kinematic capsule leaves its own limp bones alone.
  if (a.cls == Cls::Kinematic && b.cls == Cls::Dynamic && below(a.object, b.object)) return false;
  if (b.cls == Cls::Kinematic && a.cls == Cls::Dynamic && below(b.object, a.object)) return false;
  // Here one dynamic side is enough, whatever the other is, triggers included. The refusals above
  // must therefore come first.
  if (a.cls == Cls::Dynamic || b.cls == Cls::Dynamic) return true;
  // Static and kinematic things meet only to tell a trigger about it.
  return (a.trigger || b.trigger) && (a.moving() || b.moving());
}

// Each side's layer must accept the other, and then the kinds must fit. Bullet asks this as it
// makes a pair, so a later change of layer or class takes effect only once the object is added
// again.
bool Filter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  // An object without an owner record is refused any pair.
  const Owner* a = ownerOf(static_cast<btCollisionObject*>(p0->m_clientObject));
  const Owner* b = ownerOf(static_cast<btCollisionObject*>(p1->m_clientObject));
  return a && b && pairWanted(*a, *b);
}

}  // namespace phys

// ---- the world object ----

PhysicsWorld* PhysicsWorld::current() {
  // With a current engine the answer is that engine's world or null, never another engine's. The
  // newest world is used only when no engine is current.
  auto& w = worlds();
  // Components join the world of the engine they live in.
  if (Engine* e = Engine::currentOrNull()) return of(*e);
  return w.empty() ? nullptr : w.back();
}

PhysicsWorld* PhysicsWorld::of(const Engine& e) {
  auto& w = worlds();
  // Searched from the newest, so a later world for the same engine wins.
  for (auto it = w.rbegin(); it != w.rend(); ++it)
    if (&(*it)->impl_->engine == &e) return *it;
  return nullptr;
}

PhysicsWorld::PhysicsWorld(Engine& e) : impl_(std::make_unique<Impl>(e, this)) {
  // From here on current() and of() can find this world.
  worlds().push_back(this);
  // Components that went live before the world existed; bodies first, so
  // their colliders join them directly.
  const std::vector<GameObject*> objs = e.allObjects();
  for (GameObject* o : objs)
    for (auto& c : o->components())
      if (auto* b = dynamic_cast<Rigidbody*>(c.get()); b && b->isActiveAndEnabled() && !b->internal) add(b);
  for (GameObject* o : objs)
    for (auto& c : o->components())
      if (auto* k = dynamic_cast<Collider*>(c.get()); k && k->isActiveAndEnabled() && !k->internal) add(k);
}

PhysicsWorld::~PhysicsWorld() {
  // This runs before impl_ is destroyed, so the lookups cannot return a world that is being taken
  // apart.
  std::erase(worlds(), this);
}

void PhysicsWorld::add(Collider* c) { impl_->addCollider(c); }
void PhysicsWorld::remove(Collider* c) { impl_->removeCollider(c, true); }
void PhysicsWorld::add(Rigidbody* b) { impl_->addBody(b); }
void PhysicsWorld::remove(Rigidbody* b) { impl_->removeBody(b, true); }
void PhysicsWorld::refresh(Collider* c) { impl_->refreshCollider(c); }
void PhysicsWorld::refresh(Rigidbody* b) { impl_->refreshBody(b); }
void PhysicsWorld::step(float dt) { impl_->step(dt); }
void PhysicsWorld::deliverEvents() { impl_->deliverEvents(); }

PhysicsWorld::Impl::Impl(Engine& e, PhysicsWorld* s) : engine(e), self(s) {
  // Set before any object is added, since pairs are filtered as they are made.
  world.getPairCache()->setOverlapFilterCallback(&filter);
  // Only what moves needs its box refreshed each step; we refresh the rest.
  world.setForceUpdateAllAabbs(false);
  world.setGravity(toBt(rules.gravity));
  // These are Bullet globals shared by every world; setting them again for a second world stores
  // the same functions.
  installSurfaceRules();
}

// Joints go first because they tie bodies together, then the collision objects, and the records
// that own them last. Components can outlive the world, so each has its link to a record cleared.
PhysicsWorld::Impl::~Impl() {
  for (auto& j : joints) {
    unlink(*j);
    j->j->internal = nullptr;
  }
  joints.clear();
  for (auto& r : cols) {
    if (r->obj && r->obj->getBroadphaseHandle()) world.removeCollisionObject(r->obj.get());
    r->c->internal = nullptr;
  }
  for (auto& b : bodies) {
    if (b->inWorld) world.removeRigidBody(b->body.get());
    b->rb->internal = nullptr;
  }
  cols.clear();
  bodies.clear();
}

// A layer out of range counts as 0, so that shifts and the row lookup stay within 32 bits and
// rows.
int PhysicsWorld::Impl::layerOf(const GameObject& o) const { return (o.layer >= 0 && o.layer < 32) ? o.layer : 0; }

// The group is the single bit of the layer and the mask is that layer's row of the matrix: layer 5
// gives group 0x20 and mask rows[5].
void PhysicsWorld::Impl::addObject(btCollisionObject* o, const Owner& ow) {
  const int group = groupOf(ow.layer), mask = static_cast<int>(rules.rows[ow.layer]);
  if (btRigidBody* b = btRigidBody::upcast(o))
    world.addRigidBody(b, group, mask);
  else
    world.addCollisionObject(o, group, mask);
}

void PhysicsWorld::Impl::removeObject(btCollisionObject* o, const Owner&) {
  // An object without a broadphase handle is not in the world, so callers need not check first.
  if (!o->getBroadphaseHandle()) return;
  if (btRigidBody* b = btRigidBody::upcast(o))
    world.removeRigidBody(b);
  else
    world.removeCollisionObject(o);
}

// Bullet filters pairs when it makes them; a new proxy makes them afresh.
void PhysicsWorld::Impl::readd(btCollisionObject* o, const Owner& ow) {
  if (!o->getBroadphaseHandle()) return;
  removeObject(o, ow);
  addObject(o, ow);
  // A sleeping body would not react to its new pairs, for example when the floor under it has just
  // become an ignored layer.
  if (ow.cls == Cls::Dynamic) o->activate(true);
}

// ---- colliders ----

BodyRec* PhysicsWorld::Impl::bodyFor(const Collider& c) const {
  // Starts at the collider's own object and goes up, so the nearest body wins. A body with no
  // record in this world is passed over and the search continues above it.
  for (const Transform* t = &c.transform(); t; t = t->parent())
    for (auto& comp : t->gameObject().components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->internal) {
        auto* b = rb->internal;
        if (b->w == this) return b;
      }
  return nullptr;
}

void PhysicsWorld::Impl::addCollider(Collider* c) {
  // A collider that already has a record is left alone, so adding it twice does no harm.
  if (c->internal) return;
  auto rec = std::make_unique<ColRec>();
  ColRec& r = *rec;
  r.c = c;
  r.w = this;
  r.type = shapeOf(*c);
  r.serial = c->serial();
  r.params = paramsOf(*c, r.type);
  // The defaults of a fresh component stand in for values that cannot be used.
  ColParams defaults;
  // For a sphere the first number is the radius; for the capsule shapes radius and height. A
  // refresh falls back on the values last used instead of these.
  switch (r.type) {
    case Shape::Box:
      defaults.dims = glm::vec3(1);
      break;
    case Shape::Sphere:
      defaults.dims = {0.5f, 0, 0};
      break;
    default:
      defaults.dims = {0.5f, 2, 0};
      break;
  }
  repair(*c, r.type, defaults);
  c->internal = &r;
  // Only the owning pointer moves into the list; the record stays where it is, so r remains valid
  // below.
  cols.push_back(std::move(rec));
  place(r);
  // place() only marks a body as dirty; its shape is built here, once the collider is fully set
  // up.
  flushBodies();
}

void PhysicsWorld::Impl::refreshCollider(Collider* c) {
  auto* r = c->internal;
  if (!r) return;
  // Unusable new values fall back on the ones the record was last built with.
  repair(*c, r->type, r->params);
  place(*r);
  flushBodies();
}

// With events on, the collider's open contacts end with exit events; otherwise its pairs are
// dropped without a word. A collider without a record is ignored.
void PhysicsWorld::Impl::removeCollider(Collider* c, bool events) {
  auto* r = c->internal;
  if (!r) return;
  if (events) {
    queueExits(r);
  } else {
    std::erase_if(pairs, [r](const Pair& p) { return p.a == r || p.b == r; });
  }
  // Bullet and the body hold plain pointers into the record, so all of them must be gone before it
  // is freed.
  detach(*r);
  std::erase(orphans, r);
  r->dead = true;
  c->internal = nullptr;
  auto it = std::find_if(cols.begin(), cols.end(), [r](const auto& p) { return p.get() == r; });
  std::unique_ptr<ColRec> owned = std::move(*it);
  cols.erase(it);
  // The mobile and static lists still hold the old pointer and must be rebuilt before their next
  // use.
  listsDirty = true;
  // While events are being delivered the record moves to deadCols instead of being freed, so
  // pointers held by the running delivery stay valid.
  if (delivering)
    deadCols.push_back(std::move(owned));
  else
    owned.reset();
  if (events) {
    flushBodies();
    // During a delivery the exits stay queued; otherwise they go out at once.
    if (!delivering) flushExits();
  }
}

// Undoes attach() for whichever form the collider had: an object of its own, a part of a body, or
// a trigger tied to one. The shape stays in the record. On a fresh record this does nothing.
void PhysicsWorld::Impl::detach(ColRec& r) {
  if (r.obj) {
    removeObject(r.obj.get(), r.owner);
    r.obj.reset();
  }
  if (r.body) {
    if (r.body->direct == &r) {
      // The body must not keep pointing at a shape about to go.
      BodyRec& b = *r.body;
      b.direct = nullptr;
      if (b.inWorld) world.removeRigidBody(b.body.get());
      b.body->setCollisionShape(&empty);
      if (b.inWorld) addObject(b.body.get(), b.owner);
    }
    // Losing a solid part changes the body's shape and centre of mass, so the body is marked for
    // rebuilding. A trigger adds to neither and is only taken off the list.
    if (r.kind == Kind::Child) {
      r.body->compound->removeChildShape(r.shape.get());
      std::erase(r.body->children, &r);
      markDirty(*r.body);
    } else {
      std::erase(r.body->triggers, &r);
    }
  }
  r.body = nullptr;
}

// Builds the collider anew from its component: the old form goes, then kind, shape, snapshot and
// attachment are made in that order. It serves a first placing and a later change alike.
void PhysicsWorld::Impl::place(ColRec& r) {
  detach(r);
  Collider& c = *r.c;
  if (r.type == Shape::Mover) {
    r.kind = Kind::Mover;
  } else {
    // A mover never joins a body. A trigger keeps its own object even under a body, while a solid
    // collider under a body becomes one of its parts and one without a body is static.
    r.body = bodyFor(c);
    r.kind = c.isTrigger ? Kind::Trigger : (r.body ? Kind::Child : Kind::Static);
  }
  const Geom g = geomOf(c, r.type);
  switch (r.type) {
    case Shape::Box: {
      auto box = std::make_unique<btBoxShape>(toBt(g.half));
      // Bullet rounds a box's edges by its margin inside the box; small boxes need a small one.
      const float smallest = std::min({g.half.x, g.half.y, g.half.z});
      // If the margin is 0.04 and the smallest half size 0.05, the test 0.05 < 0.08 holds and the
      // margin becomes 0.025.
      if (smallest < 2 * box->getMargin()) box->setMargin(0.5f * smallest);
      r.shape = std::move(box);
      break;
    }
    case Shape::Sphere:
      r.shape = std::make_unique<btSphereShape>(g.radius);
      break;
    case Shape::Capsule:
      // Bullet's height leaves out the round caps: a halfLength of 0.5 with radius 0.5 gives
      // height 1 and a capsule 2 long overall.
      if (g.axis == 0)
        r.shape = std::make_unique<btCapsuleShapeX>(g.radius, 2 * g.halfLength);
      else if (g.axis == 2)
        r.shape = std::make_unique<btCapsuleShapeZ>(g.radius, 2 * g.halfLength);
      else
        r.shape = std::make_unique<btCapsuleShape>(g.radius, 2 * g.halfLength);
      break;
    case Shape::Mover:
      r.shape = std::make_unique<btCapsuleShape>(g.radius, 2 * g.halfLength);
      break;
  }
  // Contact callbacks get from the shape back to its collider through this pointer, for parts of a
  // compound too.
  r.shape->setUserPointer(&r);
  const Transform& t = c.transform();
  // The state this shape was built from, which syncCol() compares with later. It must be taken
  // before attach(), which reads the surface from params.
  r.params = paramsOf(c, r.type);
  r.scale = glm::abs(t.lossyScale());
  r.version = t.version();
  r.layer = c.gameObject().layer;
  r.parent = t.parent();
  attach(r);
  listsDirty = true;
}

// Fills in the owner and puts the collider into the world. A solid part of a body gets no object
// here; it joins the body's list, and the next flushBodies() gives the body its shape.
void PhysicsWorld::Impl::attach(ColRec& r) {
  GameObject& o = r.c->gameObject();
  Owner& ow = r.owner;
  ow = Owner{};
  ow.layer = layerOf(o);
  ow.queryLayers = 1u << ow.layer;
  ow.object = &o;
  ow.col = &r;
  if (r.kind == Kind::Child) {
    ow.cls = r.body->kinematic ? Cls::Kinematic : Cls::Dynamic;
    ow.body = r.body;
    r.body->children.push_back(&r);
    markDirty(*r.body);
    return;
  }
  r.obj = std::make_unique<btCollisionObject>();
  btCollisionObject& obj = *r.obj;
  obj.setCollisionShape(r.shape.get());
  // Owner is a member of the record, which lives on the heap, so this address holds as long as the
  // record does.
  obj.setUserPointer(&ow);
  applySurface(obj, r.params.surface);
  switch (r.kind) {
    case Kind::Static:
      ow.cls = Cls::Static;
      obj.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      break;
    case Kind::Trigger:
      ow.trigger = true;
      if (r.body) {
        ow.cls = Cls::MovingTrigger;
        ow.body = r.body;
        r.body->triggers.push_back(&r);
        // Without contact response the trigger reports touches but pushes nothing. Being
        // kinematic, it may follow its body.
        obj.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      } else {
        ow.cls = Cls::StaticTrigger;
        obj.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      }
      break;
    // Only the mover gets here, as parts of a body have returned above.
    default:
      ow.cls = Cls::Mover;
      obj.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      break;
  }
  // Still things sleep so Bullet skips them each step; moving ones never do.
  obj.forceActivationState(ow.moving() ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  const Geom g = geomOf(*r.c, r.type);
  // The pose must be set before the object is added, which takes its bounds from it. If it is not
  // finite the object starts at the origin, so no NaN reaches the broadphase.
  if (finite(g.pos) && finite(g.rot)) obj.setWorldTransform(toBt(g.pos, g.rot));
  addObject(&obj, ow);
}

// Moves an existing object without rebuilding it. Only for records that have their own object, not
// for parts of a body.
void PhysicsWorld::Impl::placeObject(ColRec& r) {
  const Geom g = geomOf(*r.c, r.type);
  if (!finite(g.pos) || !finite(g.rot)) {
    fail(*r.c, "position is not finite (", text(g.pos), "); the collider stays where it was");
    return;
  }
  r.obj->setWorldTransform(toBt(g.pos, g.rot));
  // Bullet is told not to refresh the bounds of resting objects itself, so a moved one would
  // otherwise still be found at its old place.
  if (r.obj->getBroadphaseHandle()) world.updateSingleAabb(r.obj.get());
}

// ---- bodies ----

void PhysicsWorld::Impl::addBody(Rigidbody* rb) {
  if (rb->internal) return;
  auto rec = std::make_unique<BodyRec>();
  BodyRec& b = *rec;
  // Velocities given while it was outside a world.
  const glm::vec3 v = rb->velocity(), w = rb->angularVelocity();
  b.rb = rb;
  b.w = this;
  if (!finite(rb->mass) || rb->mass <= 0) {
    fail(*rb, "mass must be a positive number, got ", rb->mass, "; using ", kTiny);
    rb->mass = kTiny;
  }
  b.mass = rb->mass;
  b.kinematic = rb->isKinematic;
  b.compound = std::make_unique<btCompoundShape>();
  // Mass 0 and the empty shape only fill the places; build() below sets the real values.
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &empty);
  info.m_linearSleepingThreshold = rules.sleepLinear;
  info.m_angularSleepingThreshold = rules.sleepAngular;
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setUserPointer(&b.owner);
  // Otherwise Bullet would put the world's gravity on the body when it is added, over the choice
  // step() makes from useGravity.
  b.body->setFlags(BT_DISABLE_WORLD_GRAVITY);
  if (b.kinematic) {
    b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    b.body->forceActivationState(DISABLE_DEACTIVATION);
  }
  b.owner.object = &rb->gameObject();
  b.owner.body = &b;
  b.layer = rb->gameObject().layer;
  b.owner.layer = layerOf(rb->gameObject());
  b.version = rb->transform().version();
  rb->internal = &b;
  bodies.push_back(std::move(rec));
  listsDirty = true;
  // Built before it is added, so that the pair filter finds the right class at once. While it has
  // no colliders the class is Empty and it makes no pairs.
  build(b);
  addObject(b.body.get(), b.owner);
  b.inWorld = true;
  // Colliders below it that have no nearer body now move with it.
  for (Collider* c : rb->gameObject().GetComponentsInChildren<Collider>(true))
    if (auto* r = c->internal; r && r->w == this && r->type != Shape::Mover && bodyFor(*c) == &b)
      place(*r);
  flushBodies();
  // Set only after the body has its shape and mass and is in the world.
  if (v != glm::vec3(0)) rb->setVelocity(v);
  if (w != glm::vec3(0)) rb->setAngularVelocity(w);
  // A joint already known may have been waiting for this body.
  if (!joints.empty()) linkJoints();
}

// Takes the body out and frees its parts. With now set they are placed again at once, under a body
// higher up or on their own; otherwise they wait in orphans for the next syncMobile().
void PhysicsWorld::Impl::removeBody(Rigidbody* rb, bool now) {
  auto* bp = rb->internal;
  if (!bp) return;
  BodyRec& b = *bp;
  // Joints must let go of the body before it leaves the world.
  unlinkJoints(b);
  if (b.inWorld) world.removeRigidBody(b.body.get());
  b.inWorld = false;
  // A copy, because the body's own lists are cleared before the parts are placed again.
  std::vector<ColRec*> parts = b.children;
  parts.insert(parts.end(), b.triggers.begin(), b.triggers.end());
  for (ColRec* r : parts) {
    if (r->kind == Kind::Child) b.compound->removeChildShape(r->shape.get());
    r->body = nullptr;
    if (r->obj) {
      removeObject(r->obj.get(), r->owner);
      r->obj.reset();
    }
  }
  b.children.clear();
  b.triggers.clear();
  std::erase(dirtyBodies, &b);
  // Cleared before place() runs, so that bodyFor() no longer finds this body.
  rb->internal = nullptr;
  auto it = std::find_if(bodies.begin(), bodies.end(), [&b](const auto& p) { return p.get() == &b; });
  std::unique_ptr<BodyRec> owned = std::move(*it);
  bodies.erase(it);
  listsDirty = true;
  // As with colliders, the record outlives a delivery that is still running.
  if (delivering)
    deadBodies.push_back(std::move(owned));
  else
    owned.reset();
  if (now) {
    for (ColRec* r : parts) place(*r);
    flushBodies();
  } else {
    orphans.insert(orphans.end(), parts.begin(), parts.end());
  }
}

void PhysicsWorld::Impl::refreshBody(Rigidbody* rb) {
  if (auto* b = rb->internal) {
    syncBody(*b);
    flushBodies();
  }
}

// The flag puts a body on the list once, however many of its parts change before the flush.
void PhysicsWorld::Impl::markDirty(BodyRec& b) {
  if (!b.dirty) {
    b.dirty = true;
    dirtyBodies.push_back(&b);
  }
}

void PhysicsWorld::Impl::flushBodies() {
  while (!dirtyBodies.empty()) {
    BodyRec* b = dirtyBodies.back();
    dirtyBodies.pop_back();
    // Cleared before the build, so a mark made while building would put the body on the list
    // again.
    b->dirty = false;
    build(*b);
  }
}

// The shape of a body's solid colliders, its centre of mass and mass. One
// collider centred on the body is the body's shape as it is; an offset or
// several colliders make a compound.
void PhysicsWorld::Impl::build(BodyRec& b) {
  const Transform& t = b.rb->transform();
  const glm::vec3 p = t.position();
  const glm::quat q = t.rotation();
  const glm::quat inv = glm::inverse(q);
  btCompoundShape& shape = *b.compound;
  while (shape.getNumChildShapes() > 0) shape.removeChildShapeByIndex(shape.getNumChildShapes() - 1);
  glm::vec3 weighted(0);
  float volume = 0;
  // Gathered afresh each time, so the layer of a part that has left does not linger.
  b.owner.queryLayers = 1u << b.owner.layer;
  for (ColRec* r : b.children) {
    const Geom g = geomOf(*r->c, r->type);
    // Offsets are in the body's frame with its rotation taken out but its scale left in, as the
    // Bullet body itself has no scale.
    r->relPos = inv * (g.pos - p);
    r->relRot = glm::normalize(inv * g.rot);
    const float v = g.volume();
    // Parts count by volume, as if all were of one density. Volume 1 at x = 0 and volume 3 at x =
    // 2 put the centre at (0 + 6) / 4 = 1.5.
    weighted += r->relPos * v;
    volume += v;
    b.owner.queryLayers |= 1u << r->owner.layer;
  }
  b.direct = nullptr;
  if (b.children.size() == 1) {
    ColRec* r = b.children.front();
    // The vector part of a unit quaternion is near zero only for no rotation, whichever sign w
    // has.
    const glm::vec3 axis(r->relRot.x, r->relRot.y, r->relRot.z);
    if (glm::length(r->relPos) <= 1e-5f && glm::length(axis) <= 1e-5f) b.direct = r;
  }
  btCollisionShape* want = &empty;
  if (b.direct) {
    b.com = glm::vec3(0);
    want = b.direct->shape.get();
  } else {
    b.com = volume > 0 ? weighted / volume : glm::vec3(0);
    if (!finite(b.com)) b.com = glm::vec3(0);
    // Bullet's body origin is its centre of mass, so parts are stored relative to it: with the
    // centre at 1.5, a part at x = 2 sits at 0.5.
    for (ColRec* r : b.children) shape.addChildShape(toBt(r->relPos - b.com, r->relRot), r->shape.get());
    shape.recalculateLocalAabb();
    if (!b.children.empty()) want = &shape;
  }
  b.owner.cls = b.children.empty() ? Cls::Empty : (b.kinematic ? Cls::Kinematic : Cls::Dynamic);
  // The parts take the body's class, which may have changed since they were attached.
  for (ColRec* r : b.children) r->owner.cls = b.owner.cls;
  if (!b.children.empty()) {
    const Surface& first = b.children.front()->params.surface;
    // A body has one set of surface values for Bullet. If its parts differ, the mixed form has
    // each contact worked out from the part it touches.
    const bool mixed = std::any_of(b.children.begin(), b.children.end(),
                                   [&](const ColRec* r) { return r->params.surface != first; });
    mixed ? applyMixedSurface(*b.body, first) : applySurface(*b.body, first);
  }
  // Gaining a first collider always changes the shape, so pairs refused while the class was Empty
  // get made now.
  if (b.body->getCollisionShape() != want) {
    // A new shape needs new collision algorithms for every pair.
    if (b.inWorld) world.removeRigidBody(b.body.get());
    b.body->setCollisionShape(want);
    if (b.inWorld) addObject(b.body.get(), b.owner);
  }
  // Must follow the choice of shape, because the inertia is worked out from it.
  setMass(b);
  if (finite(p) && finite(q)) {
    b.body->setCenterOfMassTransform(toBt(p + q * b.com, q));
  }
  if (b.inWorld) world.updateSingleAabb(b.body.get());
  // The centre of mass may have moved, so the joints are brought up to date last.
  updateJoints(b);
}

void PhysicsWorld::Impl::setMass(BodyRec& b) {
  btRigidBody& body = *b.body;
  // A kinematic body gets mass 0, so contacts cannot move it. The real mass stays in b.mass for
  // when it turns dynamic again.
  if (b.kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
  } else {
    btVector3 inertia(0, 0, 0);
    const btCollisionShape* s = body.getCollisionShape();
    // The empty shape has no inertia to offer, so a solid ball stands in: mass 2 and radius 0.5
    // give 0.4 * 2 * 0.25 = 0.2 about each axis.
    if (s != &empty)
      s->calculateLocalInertia(b.mass, inertia);
    else
      inertia = btVector3(1, 1, 1) * (0.4f * b.mass * kBareRadius * kBareRadius);
    body.setMassProps(b.mass, inertia);
  }
  body.updateInertiaTensor();
}

// The body leaves the world while its flags, mass and class change and then goes back, so that its
// pairs are filtered by the new class.
void PhysicsWorld::Impl::setKinematic(BodyRec& b, bool on) {
  btRigidBody& body = *b.body;
  const bool in = b.inWorld;
  if (in) world.removeRigidBody(&body);
  b.kinematic = on;
  int flags = body.getCollisionFlags();
  body.setCollisionFlags(on ? (flags | btCollisionObject::CF_KINEMATIC_OBJECT)
                            : (flags & ~btCollisionObject::CF_KINEMATIC_OBJECT));
  setMass(b);
  // Old motion is cleared in both directions, so a body starts its new mode at rest.
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  // Bullet works out a kinematic body's velocity from this stored transform, so a stale one would
  // show up as a sudden push.
  body.setInterpolationWorldTransform(body.getWorldTransform());
  body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
  body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
  body.forceActivationState(on ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  body.setDeactivationTime(0);
  // Must be set before addObject(), as the pair filter reads it.
  b.owner.cls = b.children.empty() ? Cls::Empty : (on ? Cls::Kinematic : Cls::Dynamic);
  for (ColRec* r : b.children) r->owner.cls = b.owner.cls;
  if (in) addObject(&body, b.owner);
  updateJoints(b);
}

// The reverse of p + q * com: with the centre of mass 1.5 along x and no rotation, a body at x =
// 11.5 belongs to an object at 10.
glm::vec3 PhysicsWorld::Impl::bodyPosition(const BodyRec& b) const {
  const btTransform& t = b.body->getWorldTransform();
  return toGlm(t.getOrigin()) - toGlm(t.getRotation()) * b.com;
}

glm::quat PhysicsWorld::Impl::bodyRotation(const BodyRec& b) const {
  return glm::normalize(toGlm(b.body->getWorldTransform().getRotation()));
}

// Puts the body where its transform says; a dynamic body keeps its velocity.
void PhysicsWorld::Impl::teleport(BodyRec& b) {
  const Transform& t = b.rb->transform();
  const glm::vec3 p = t.position();
  const glm::quat q = t.rotation();
  // Recorded before the check, so a bad position is reported once per change and not at each sync.
  b.version = t.version();
  if (!finite(p) || !finite(q)) {
    fail(*b.rb, "position is not finite (", text(p), "); the body stays where it was");
    return;
  }
  // For a dynamic body this also moves the transform Bullet interpolates from, so the jump is not
  // taken for speed.
  b.body->setCenterOfMassTransform(toBt(p + q * b.com, q));
  if (!b.kinematic) b.body->activate(true);
  if (b.inWorld) world.updateSingleAabb(b.body.get());
}

// ---- keeping Bullet in step ----

void PhysicsWorld::Impl::rebuildLists() {
  mobile.clear();
  statics.clear();
  // Both lists point into cols without owning anything, which is why each change to cols or to a
  // collider's kind sets listsDirty.
  for (auto& r : cols) (r->mobile() ? mobile : statics).push_back(r.get());
  listsDirty = false;
}

// Compares the component with the snapshot from place() and does the least that covers the change:
// nothing, a move, a new layer or a full rebuild.
void PhysicsWorld::Impl::syncCol(ColRec& r) {
  Collider& c = *r.c;
  const GameObject& o = c.gameObject();
  const Transform& t = o.transform();
  const bool moved = t.version() != r.version;
  const bool relayer = o.layer != r.layer;
  bool reshape = !(paramsOf(c, r.type) == r.params);
  if (!moved && !relayer && !reshape) return;
  if (reshape) {
    repair(c, r.type, r.params);
    // Repair may have put back the old values, and then there is nothing to rebuild.
    reshape = !(paramsOf(c, r.type) == r.params);
  }
  // A new parent can mean another body, and a new scale another size. Scales are compared without
  // sign, so mirroring alone does not count.
  if (moved && (t.parent() != r.parent || glm::abs(t.lossyScale()) != r.scale)) reshape = true;
  if (reshape) {
    // place() takes in the new layer and position as well, so the steps below are not needed.
    place(r);
    return;
  }
  if (relayer) {
    r.layer = o.layer;
    // r.layer keeps the number as given, for comparing, while the owner gets the one limited to 0
    // to 31.
    r.owner.layer = layerOf(o);
    r.owner.queryLayers = 1u << r.owner.layer;
    if (r.obj)
      readd(r.obj.get(), r.owner);
    else if (r.body)
      markDirty(*r.body);
  }
  if (moved) {
    r.version = t.version();
    if (r.obj) {
      placeObject(r);
    } else if (r.kind == Kind::Child && r.body) {
      // Only a move relative to the body reshapes it.
      const Transform& bt = r.body->rb->transform();
      const glm::quat inv = glm::inverse(bt.rotation());
      const Geom g = geomOf(c, r.type);
      const glm::vec3 rel = inv * (g.pos - bt.position());
      const glm::quat rot = inv * g.rot;
      // Both q and -q stand for the same rotation, hence the absolute value. The small tolerances
      // keep rounding from rebuilding the body each time it moves with its parts.
      if (glm::length(rel - r.relPos) > 1e-5f || std::abs(glm::dot(rot, r.relRot)) < 1 - 1e-6f) markDirty(*r.body);
    }
  }
}

void PhysicsWorld::Impl::syncBody(BodyRec& b) {
  Rigidbody& rb = *b.rb;
  // Done first, so that the mass and move below are handled in the new mode.
  if (rb.isKinematic != b.kinematic) setKinematic(b, rb.isKinematic);
  // NaN differs from everything, so it gets in here and is replaced by the mass last used.
  if (rb.mass != b.mass) {
    if (!finite(rb.mass)) {
      fail(rb, "mass is not a finite number (", rb.mass, "); kept ", b.mass);
      rb.mass = b.mass;
    } else if (rb.mass <= 0) {
      fail(rb, "mass must be positive, got ", rb.mass, "; using ", kTiny);
      rb.mass = kTiny;
    }
    // After a repair the mass may be the old one again, which leaves Bullet nothing to learn.
    if (rb.mass != b.mass) {
      b.mass = rb.mass;
      setMass(b);
    }
  }
  const GameObject& o = rb.gameObject();
  if (o.layer != b.layer) {
    b.layer = o.layer;
    b.owner.layer = layerOf(o);
    // The body's own layer is part of its queryLayers, which build() gathers anew.
    markDirty(b);
    if (b.inWorld) readd(b.body.get(), b.owner);
  }
  if (rb.transform().version() != b.version) {
    if (b.kinematic) {
      // Driven, not placed: Bullet sees the move as a velocity and pushes with it.
      const Transform& t = rb.transform();
      b.version = t.version();
      const glm::vec3 p = t.position();
      const glm::quat q = t.rotation();
      if (!finite(p) || !finite(q)) {
        fail(rb, "position is not finite (", text(p), "); the body stays where it was");
        return;
      }
      // Unlike teleport(), this leaves the transform Bullet interpolates from where it was, and
      // the difference becomes the velocity.
      b.body->setWorldTransform(toBt(p + q * b.com, q));
      if (b.inWorld) world.updateSingleAabb(b.body.get());
    } else {
      teleport(b);
    }
  }
}

void PhysicsWorld::Impl::syncMobile() {
  // Parts of removed bodies come first, as placing them changes the lists checked next.
  if (!orphans.empty()) {
    std::vector<ColRec*> list;
    list.swap(orphans);
    for (ColRec* r : list) place(*r);
  }
  if (listsDirty) rebuildLists();
  // syncCol() may place a collider again, but that only sets listsDirty; the list being walked
  // stays as it is.
  for (ColRec* r : mobile) syncCol(*r);
  for (auto& b : bodies) syncBody(*b);
  // Left until last, so a body with several changed parts is built once.
  flushBodies();
}

void PhysicsWorld::Impl::syncStatics() {
  if (listsDirty) rebuildLists();
  for (ColRec* r : statics) syncCol(*r);
  flushBodies();
  staticsFrame = engine.time.frameCount;
}

void PhysicsWorld::Impl::syncForQuery() {
  // Nothing moved since the last sync: the world is exact as it is.
  if (Transform::changeCount() == syncedChanges && !listsDirty) return;
  syncMobile();
  syncStatics();
  // Recorded only after both syncs. Further queries then cost one comparison until a transform
  // changes.
  syncedChanges = Transform::changeCount();
}

// ---- the fixed step ----

void PhysicsWorld::Impl::step(float dt) {
  // Refuses NaN as well as zero and negative steps.
  if (!(dt > 0)) return;
  syncMobile();
  syncStatics();
  // A joint whose connected body was set after it came in.
  if (pendingJoints) linkJoints();
  const btVector3 g = toBt(rules.gravity);
  world.setGravity(g);
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.inWorld || b.kinematic) continue;
    btRigidBody& body = *b.body;
    const Rigidbody& rb = *b.rb;
    // Bodies do not take the world's gravity, so each gets it here according to its own setting.
    // Being done each step, a change of useGravity needs no other call.
    body.setGravity(rb.useGravity ? g : btVector3(0, 0, 0));
    const btVector3 keep(rb.freezeRotationX ? 0 : 1, rb.freezeRotationY ? 0 : 1, rb.freezeRotationZ ? 0 : 1);
    body.setAngularFactor(keep);
    // The angular factor only keeps new spin off a frozen axis; spin already there has to be
    // removed by hand.
    if (rb.freezeRotationX || rb.freezeRotationY || rb.freezeRotationZ)
      body.setAngularVelocity(body.getAngularVelocity() * keep);
    // Remembered so that a body falling asleep during this step still has its last move written
    // back.
    b.wasActive = body.isActive();
    // Taken before the solver runs, since contacts change the velocity during the step.
    b.preVelocity = toGlm(body.getLinearVelocity());
  }
  // With 0 substeps Bullet advances by exactly dt in one go, with no leftover time and no
  // interpolation.
  world.stepSimulation(dt, 0, dt);

  std::vector<BodyRec*> moved;
  bool nested = false;
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.inWorld || b.kinematic) continue;
    btRigidBody& body = *b.body;
    // Asleep before and after the step means it has not moved, so its transform is left untouched.
    if (!b.wasActive && !body.isActive()) continue;
    // The share of velocity kept: drag 2 at dt 0.02 gives 0.96. Drag 60 would give -0.2 and is
    // held at 0, so that drag stops a body but never turns it back. Negative or non-finite drag
    // counts as none.
    auto keep = [dt](float drag) { return std::max(0.0f, 1.0f - (finite(drag) && drag > 0 ? drag : 0.0f) * dt); };
    body.setLinearVelocity(body.getLinearVelocity() * keep(b.rb->drag));
    body.setAngularVelocity(body.getAngularVelocity() * keep(b.rb->angularDrag));
    b.depth = 0;
    // Counted afresh each step, because parents can change in between.
    for (const Transform* t = b.rb->transform().parent(); t; t = t->parent()) ++b.depth;
    nested = nested || b.depth > 0;
    moved.push_back(&b);
  }
  // Parents first: moving a parent carries its children along.
  if (nested) std::stable_sort(moved.begin(), moved.end(), [](BodyRec* x, BodyRec* y) { return x->depth < y->depth; });
  for (BodyRec* b : moved) {
    Transform& t = b->rb->transform();
    const glm::quat q = bodyRotation(*b);
    t.setPosition(bodyPosition(*b));
    t.setRotation(q);
    // Taking the version after the write marks the move as known; otherwise the next syncBody()
    // would see a changed transform and teleport the body to it.
    b->version = t.version();
    // The parts moved along with the body, so their versions are brought up to date for the same
    // reason.
    for (ColRec* r : b->children) r->version = r->c->transform().version();
  }
}

}  // namespace ht
