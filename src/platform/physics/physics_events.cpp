// Trigger and contact events: each fixed step the pairs with touching
// manifold points are diffed with the step before; removals give exits at once.
// Only pairs someone listens to are tracked, so a pile of silent bodies costs
// one look at each manifold.
#include <algorithm>

#include "platform/core/log.h"
#include "platform/physics/physics_impl.h"

namespace ht {

using namespace phys;

namespace {

// The collider a manifold side stands for; a body's part by its child index.
ColRec* partOf(const Owner& ow, int index) {
  // A trigger that moves with a body has both `col` and `body` set, so `col` must win; the body
  // lookup would name one of the body's solid parts instead.
  if (ow.col) return ow.col;
  return ow.body ? bodyPart(*ow.body, index) : nullptr;
}

// A mover counts even with no body record, so walking one into a static trigger raises events.
bool hasBody(const ColRec* r) { return r->body || r->kind == Kind::Mover; }
// Whether a component on the collider's object, or on the object of the body
// it moves with, has hooks of that kind.
bool heard(const ColRec* r, std::uint8_t hooks) {
  if (r->c->gameObject().eventHooks() & hooks) return true;
  return r->body && (r->body->rb->gameObject().eventHooks() & hooks);
}
// A kinematic body's parts do not count, so a mover or kinematic body against a static collider
// makes no collision pair.
bool dynamicPart(const ColRec* r) { return r->kind == Kind::Child && r->body && !r->body->kinematic; }

template <class Call>
void callAll(Engine& engine, GameObject* o, const Collider* self, const char* hook, Call call) {
  if (!o || o->removing()) return;
  // Pointers are copied first because a hook may change the object's component list while it is
  // being walked.
  std::vector<Component*> comps;
  comps.reserve(o->components().size());
  for (auto& c : o->components()) comps.push_back(c.get());
  for (Component* c : comps) {
    // Asked again before each call, since the hook just run may have started removing either
    // object.
    if (self->gameObject().removing() || o->removing()) return;
    if (c->isActiveAndEnabled()) engine.guard(c, hook, [&] { call(*c); });
  }
}

}  // namespace

glm::vec3 PhysicsWorld::Impl::velocityOf(const ColRec* r, bool preStep) const {
  if (r->kind == Kind::Mover) return static_cast<const CharacterController*>(r->c)->velocity();
  if (!r->body) return glm::vec3(0);
  // By the time pairs are scanned the solver has already changed a dynamic body's velocity, so the
  // impact speed comes from the saved value.
  if (preStep && !r->body->kinematic) return r->body->preVelocity;
  return toGlm(r->body->body->getLinearVelocity());
}

// Leaves `out` sorted with one entry per key; the merge in deliverEvents depends on both.
void PhysicsWorld::Impl::scan(std::vector<Pair>& out) {
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    int first = -1;
    for (int j = 0; j < points && first < 0; ++j)
      if (m->getContactPoint(j).getDistance() <= kTouch) first = j;
    if (first < 0) continue;
    const Owner* o0 = ownerOf(m->getBody0());
    const Owner* o1 = ownerOf(m->getBody1());
    if (!o0 || !o1) continue;
    const btManifoldPoint& pt = m->getContactPoint(first);
    ColRec* r0 = partOf(*o0, pt.m_index0);
    ColRec* r1 = partOf(*o1, pt.m_index1);
    if (!r0 || !r1 || r0 == r1 || r0->dead || r1->dead) continue;
    const bool trigger = r0->kind == Kind::Trigger || r1->kind == Kind::Trigger;
    if (trigger ? !(hasBody(r0) || hasBody(r1)) : !(dynamicPart(r0) || dynamicPart(r1))) continue;
    // The null test matters: a static trigger and a mover may both have no body, and comparing
    // alone would drop them as parts of one body.
    if (r0->body && r0->body == r1->body) continue;
    // Nobody on either side would hear of it: not worth tracking.
    const std::uint8_t hooks = trigger ? Component::kTriggerHooks : Component::kCollisionHooks;
    if (!heard(r0, hooks) && !heard(r1, hooks)) continue;
    Pair p;
    // Bullet may list the two bodies in either order. Ordering by serial gives a pair the same key
    // every step, otherwise a lasting touch could read as an exit plus an enter.
    const bool swap = r1->serial < r0->serial;
    p.a = swap ? r1 : r0;
    p.b = swap ? r0 : r1;
    p.sa = p.a->serial;
    p.sb = p.b->serial;
    p.collision = !trigger;
    if (p.collision) {
      p.va = velocityOf(p.a, true);
      p.vb = velocityOf(p.b, true);
      for (int j = 0; j < points; ++j) {
        const btManifoldPoint& q = m->getContactPoint(j);
        if (q.getDistance() > kTouch) continue;
        // Bullet's normal points from body 1 towards body 0.
        glm::vec3 normal = toGlm(q.m_normalWorldOnB);
        // After a swap `a` is body 1, so the normal is turned to keep pointing at `a`.
        if (swap) normal = -normal;
        p.contacts.push_back({0.5f * (toGlm(q.getPositionWorldOnA()) + toGlm(q.getPositionWorldOnB())), normal});
      }
    }
    out.push_back(std::move(p));
  }
  std::sort(out.begin(), out.end());
  // One entry per pair: a body part against a body has one manifold, but be safe.
  std::size_t w = 0;
  // `w` counts the entries kept. Keys 1-2, 1-2, 3-4 merge the second into the first, then move 3-4
  // to slot 1, leaving `w` at 2.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (w > 0 && out[w - 1].sameKey(out[i])) {
      auto& c = out[w - 1].contacts;
      c.insert(c.end(), out[i].contacts.begin(), out[i].contacts.end());
    } else {
      // Skips moving an entry onto itself, which could empty its contacts.
      if (w != i) out[w] = std::move(out[i]);
      ++w;
    }
  }
  out.resize(w);
}

void PhysicsWorld::Impl::deliverEvents() {
  std::vector<Pair> now;
  scan(now);
  std::vector<const Pair*> gone, came;
  std::size_t i = 0, j = 0;
  // Walks both sorted lists together. With 1-2, 1-5 before and 1-5, 3-4 now, 1-2 is gone, 1-5
  // advances both sides silently and 3-4 came.
  while (i < pairs.size() || j < now.size()) {
    if (j == now.size() || (i < pairs.size() && pairs[i] < now[j])) {
      gone.push_back(&pairs[i++]);
    } else if (i == pairs.size() || now[j] < pairs[i]) {
      came.push_back(&now[j++]);
    } else {
      ++i;
      ++j;
    }
  }
  // Copies are needed: replacing `pairs` destroys what `gone` points at, clearing contacts would
  // empty the new entries, and queueExits may erase from `pairs` during a hook.
  std::vector<Pair> ended;
  ended.reserve(gone.size());
  for (const Pair* p : gone) ended.push_back(*p);
  std::vector<Pair> started;
  started.reserve(came.size());
  for (const Pair* p : came) started.push_back(*p);
  pairs = std::move(now);
  for (Pair& p : pairs) p.contacts.clear();

  // While this is above zero freeDead does nothing, so records held by the copied pairs are not
  // freed under the loops.
  ++delivering;
  for (const Pair& p : ended) deliver(p, false);
  for (const Pair& p : started) deliver(p, true);
  --delivering;
  flushExits();
  freeDead();
}

void PhysicsWorld::Impl::deliver(const Pair& p, bool enter) {
  deliverSide(p.a, p.b, p, true, enter);
  deliverSide(p.b, p.a, p, false, enter);
}

void PhysicsWorld::Impl::deliverSide(ColRec* self, ColRec* other, const Pair& p, bool selfIsA, bool enter) {
  Collider* me = self->c;
  // Checked per side at the moment of delivery, because an earlier hook may have disabled or
  // removed this collider.
  if (self->dead || !me->isActiveAndEnabled() || me->gameObject().removing()) return;
  GameObject* own = &me->gameObject();
  GameObject* body = self->body ? &self->body->rb->gameObject() : nullptr;
  // Null is skipped by callAll, so an object holding both collider and body hears the event once.
  if (body == own) body = nullptr;
  Collider* them = other->c;
  if (!p.collision) {
    const char* hook = enter ? "OnTriggerEnter" : "OnTriggerExit";
    for (GameObject* o : {own, body})
      callAll(engine, o, me, hook, [&](Component& c) { enter ? c.OnTriggerEnter(*them) : c.OnTriggerExit(*them); });
    return;
  }
  Collision col;
  col.collider = them;
  col.rigidbody = other->body ? other->body->rb : nullptr;
  col.gameObject = &them->gameObject();
  // The other's velocity minus one's own: if `a` fell at -5 in y onto a resting `b`, `a` gets +5
  // and `b` gets -5. On exit the values are from the last step in which they touched.
  col.relativeVelocity = selfIsA ? p.vb - p.va : p.va - p.vb;
  if (enter) {
    col.contacts = p.contacts;
    // Stored normals point at `a`; flipping them makes each receiver see normals pointing at
    // itself.
    if (!selfIsA)
      for (auto& c : col.contacts) c.normal = -c.normal;
  }
  const char* hook = enter ? "OnCollisionEnter" : "OnCollisionExit";
  for (GameObject* o : {own, body})
    callAll(engine, o, me, hook, [&](Component& c) { enter ? c.OnCollisionEnter(col) : c.OnCollisionExit(col); });
}

void PhysicsWorld::Impl::queueExits(ColRec* gone) {
  // Erasing the pair here keeps the next diff from reporting the same exit again. Only the
  // surviving side is queued.
  std::erase_if(pairs, [&](const Pair& p) {
    if (p.a != gone && p.b != gone) return false;
    ColRec* other = p.a == gone ? p.b : p.a;
    // Holds component pointers, not records, so the queued exit does not depend on either record.
    exits.push_back({other->c, other->body ? &other->body->rb->gameObject() : nullptr, gone->c,
                     gone->body ? gone->body->rb : nullptr, p.collision});
    return true;
  });
}

void PhysicsWorld::Impl::flushExits() {
  // Hooks may queue more exits, so each batch is swapped out before it is walked, and the loop
  // runs until none are left.
  while (!exits.empty()) {
    std::vector<Exit> list;
    list.swap(exits);
    ++delivering;
    for (const Exit& e : list) {
      Collider* me = e.survivor;
      if (!me->isActiveAndEnabled() || me->gameObject().removing()) continue;
      GameObject* own = &me->gameObject();
      GameObject* body = e.survivorBody == own ? nullptr : e.survivorBody;
      if (!e.collision) {
        for (GameObject* o : {own, body})
          callAll(engine, o, me, "OnTriggerExit", [&](Component& c) { c.OnTriggerExit(*e.gone); });
        continue;
      }
      // Carries no contacts or relative velocity, as the queue does not keep them.
      Collision col;
      col.collider = e.gone;
      col.rigidbody = e.goneBody;
      col.gameObject = &e.gone->gameObject();
      for (GameObject* o : {own, body})
        callAll(engine, o, me, "OnCollisionExit", [&](Component& c) { c.OnCollisionExit(col); });
    }
    --delivering;
  }
  freeDead();
}

void PhysicsWorld::Impl::freeDead() {
  // Inside a nested delivery the outer loops still hold record pointers; the outermost call frees
  // them once the count is back to zero.
  if (delivering) return;
  deadCols.clear();
  deadBodies.clear();
}

// ---- layers ----

void PhysicsWorld::Impl::matrixChanged(int a, int b) {
  auto affected = [a, b](const Owner& ow) { return ow.layer == a || ow.layer == b; };
  auto remask = [this](btCollisionObject* o, const Owner& ow) {
    // An object outside the world has no proxy and is skipped. A row is used as the mask directly:
    // bit 5 clear in row 3 stops layer 3 meeting layer 5.
    if (btBroadphaseProxy* h = o->getBroadphaseHandle()) h->m_collisionFilterMask = static_cast<int>(rules.rows[ow.layer]);
  };
  // Every pair has a side that moves, so remaking the proxies of those is enough.
  for (auto& r : cols) {
    // Parts of a body have no object of their own; the loop over bodies covers them.
    if (!r->obj || !affected(r->owner)) continue;
    remask(r->obj.get(), r->owner);
    if (r->owner.moving()) readd(r->obj.get(), r->owner);
  }
  for (auto& bp : bodies) {
    if (!bp->inWorld || !affected(bp->owner)) continue;
    remask(bp->body.get(), bp->owner);
    readd(bp->body.get(), bp->owner);
  }
}

}  // namespace ht
