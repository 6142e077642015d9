// The capsule mover: collide and slide on Bullet's convex sweeps. A move goes
// up by the step offset, then sideways, then down again, so low ledges are
// stepped onto; it first pushes itself out of anything it overlaps. A body's
// swept move runs the same passes with the body's own collider shapes.
#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/physics_impl.h"

namespace ht {

using namespace phys;

namespace {

constexpr int kIterations = 4;
// Each sweep stops this far short of what it hit, so the next starts clear.
constexpr float kGap = 1e-3f;
// Overlaps shallower than this are left alone.
constexpr float kOverlap = 1e-4f;
constexpr float kEpsilon = 1e-6f;

// What the mover collides with: solid colliders on layers its own layer meets,
// never itself or anything of its own object's tree.
struct Blockers {
  const phys::WorldRules* rules;
  const btCollisionObject* self;
  const GameObject* object;
  int layer;
  bool skipDynamic = false;  // loose bodies are left to the contact solver
  bool accept(const btCollisionObject* o) const {
    if (o == self) return false;
    const Owner* ow = ownerOf(o);
    if (!ow || ow->cls == Cls::Empty || ow->trigger) return false;
    if (skipDynamic && ow->cls == Cls::Dynamic) return false;
    if (!rules->collides(layer, ow->layer)) return false;
    return !(ow->object && ow->object->transform().IsChildOf(object->transform()));
  }
  bool accept(const btBroadphaseProxy* p) const { return accept(static_cast<const btCollisionObject*>(p->m_clientObject)); }
};

struct SweepCb : btCollisionWorld::ConvexResultCallback {
  Blockers blockers;
  btVector3 dir;
  btVector3 normal{0, 0, 0};
  bool hit = false;
  SweepCb(const Blockers& b, const btVector3& d) : blockers(b), dir(d) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return blockers.accept(p); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    const btVector3 n = worldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorld);
    // Grazing a surface or moving away from it is no hit.
    if (n.dot(dir) > -1e-4f || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    normal = n;
    hit = true;
    return m_closestHitFraction;
  }
};

struct OverlapCb : btCollisionWorld::ContactResultCallback {
  Blockers blockers;
  const btCollisionObject* probe;
  struct Deepest {
    const btCollisionObject* other;
    btVector3 normal;
    float depth;
  };
  std::vector<Deepest> found;
  OverlapCb(const Blockers& b, const btCollisionObject* p) : blockers(b), probe(p) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return blockers.accept(p); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    const float depth = -cp.getDistance();
    if (depth <= kOverlap) return 0;
    const bool probeIsA = w0->getCollisionObject() == probe;
    const btCollisionObject* other = probeIsA ? w1->getCollisionObject() : w0->getCollisionObject();
    // The normal points from B to A; we want it pointing at the probe.
    const btVector3 n = probeIsA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    for (Deepest& d : found)
      if (d.other == other) {
        if (depth > d.depth) d = {other, n, depth};
        return 0;
      }
    found.push_back({other, n, depth});
    return 0;
  }
};

enum class Phase { Up, Side, Down };

// One convex shape that moves with the mover, placed relative to its position.
struct Part {
  const btConvexShape* shape;
  glm::vec3 offset{0};
  glm::quat rot{1, 0, 0, 0};
};

struct Mover {
  btCollisionWorld& world;
  std::vector<Part> parts;
  Blockers blockers;
  float cosSlope;
  float reach = 0;  // how far past an edge the body must go to stand on what lies beyond
  int flags = CollidedNone;
  bool perched = false;  // came down on something too steep to stand on
  glm::vec3 perchNormal{0};
  glm::vec3 landNormal{0};  // what the last downward pass came to rest on
  bool flatSides = false;  // every side hit is an upright wall: no riding up an edge

  // The nearest hit of any part.
  bool sweep(glm::vec3 from, glm::vec3 motion, float& fraction, glm::vec3& normal) {
    const glm::vec3 dir = glm::normalize(motion);
    bool hit = false;
    for (const Part& p : parts) {
      SweepCb cb(blockers, toBt(dir));
      const glm::vec3 at = from + p.offset;
      world.convexSweepTest(p.shape, toBt(at, p.rot), toBt(at + motion, p.rot), cb);
      if (!cb.hit || (hit && cb.m_closestHitFraction >= fraction)) continue;
      hit = true;
      fraction = cb.m_closestHitFraction;
      normal = glm::normalize(toGlm(cb.normal));
    }
    return hit;
  }

  void classify(glm::vec3 n) {
    if (n.y >= cosSlope)
      flags |= CollidedBelow;
    else if (n.y <= -cosSlope)
      flags |= CollidedAbove;
    else
      flags |= CollidedSides;
  }

  // Moves pos along motion, sliding along what it meets; returns the distance
  // covered along the first direction.
  float slide(glm::vec3& pos, glm::vec3 motion, Phase phase) {
    glm::vec3 rem = motion;
    glm::vec3 prev(0);
    bool havePrev = false;
    float covered = 0;
    for (int i = 0; i < kIterations; ++i) {
      const float len = glm::length(rem);
      if (len < kEpsilon) break;
      const glm::vec3 dir = rem / len;
      float fraction = 1;
      glm::vec3 n(0);
      if (!sweep(pos, rem, fraction, n)) {
        pos += rem;
        if (i == 0) covered += len;
        break;
      }
      const float safe = std::max(0.0f, fraction * len - kGap);
      pos += dir * safe;
      if (i == 0) covered += safe;
      classify(n);
      if (phase == Phase::Up) break;
      const bool walkable = n.y >= cosSlope;
      if (phase == Phase::Down && i == 0 && !walkable) {
        perched = true;
        perchNormal = n;
      }
      if (phase == Phase::Down && walkable) {
        landNormal = n;
        break;
      }
      glm::vec3 plane = n;
      if (phase == Phase::Side && (!walkable || flatSides)) {
        // Too steep to climb: treat it as an upright wall.
        glm::vec3 flat(n.x, 0, n.z);
        if (glm::length(flat) > kEpsilon) plane = glm::normalize(flat);
      }
      rem = dir * (len - safe);
      rem -= plane * glm::dot(rem, plane);
      if (havePrev && glm::dot(prev, plane) < 0.999f) {
        // In a crease between two surfaces only the line they share is free.
        glm::vec3 crease = glm::cross(prev, plane);
        const float cl = glm::length(crease);
        rem = cl > kEpsilon ? crease / cl * glm::dot(rem, crease / cl) : glm::vec3(0);
      }
      prev = plane;
      havePrev = true;
      if (glm::dot(rem, motion) <= 0) break;
    }
    return covered;
  }

  // Up by the upward part plus the step, sideways, down by the downward part
  // plus what the step gained. A short move comes down on the very edge of a
  // step, too steep to stand on; whether it is a step at all must not depend
  // on how far one frame went, so the step goes on just far enough to carry
  // the body's middle over that edge, and is taken when it comes down on a
  // walkable top there. An edge with nothing to stand on within the body's
  // width beyond it (a rail, a ledge higher than the step) is not taken.
  glm::vec3 passes(glm::vec3 pos, glm::vec3 motion, float stepOffset) {
    const glm::vec3 side(motion.x, 0, motion.z);
    const float sideLen = glm::length(side);
    const bool sideways = sideLen > kEpsilon;
    const float rise = std::max(motion.y, 0.0f);
    auto run = [&](glm::vec3& p, float step, glm::vec3 along) {
      flags = CollidedNone;
      perched = false;
      landNormal = glm::vec3(0);
      float stepped = 0;
      if (rise + step > 0) {
        const float up = slide(p, {0, rise + step, 0}, Phase::Up);
        // A ceiling met only by the step is not a hit from the move.
        if (up >= rise - kGap) flags = CollidedNone;
        stepped = std::max(0.0f, up - rise);
      }
      if (sideways) slide(p, along, Phase::Side);
      const float fall = stepped + std::max(-motion.y, 0.0f);
      if (fall > 0) slide(p, {0, -fall, 0}, Phase::Down);
      return stepped;
    };
    const glm::vec3 from = pos;
    if (run(pos, sideways ? stepOffset : 0.0f, side) <= 0 || !perched) return pos;
    const glm::vec3 dir = side / sideLen;
    const glm::vec3 edge(-perchNormal.x, 0, -perchNormal.z);  // from the middle towards the edge
    const float across = glm::length(edge);
    const float facing = across > kEpsilon ? glm::dot(dir, edge / across) : 0.0f;
    if (facing > 0.3f) {
      const float further = (reach * 0.5f * across) / facing + 4 * kGap;
      // Riding up an edge in the sideways pass would add to the step height.
      glm::vec3 over = from;
      flatSides = true;
      const bool stepped = run(over, stepOffset, dir * std::min(sideLen + further, reach)) > 0;
      flatSides = false;
      // Come down on a top, not on the edge it was carried to: an edge
      // still ahead and below tilts what it rests on back towards the move.
      const bool onTop =
          landNormal.y > 0.95f || (landNormal.y > 0 && glm::dot(glm::vec3(landNormal.x, 0, landNormal.z), dir) >= 0);
      if (stepped && !perched && onTop && over.y > from.y + kGap) return over;
    }
    pos = from;
    run(pos, 0, side);
    return pos;
  }
};

}  // namespace

MoveResult PhysicsWorld::Impl::move(CharacterController& cc, ColRec& r, glm::vec3 motion) {
  syncForQuery();
  Transform& t = cc.transform();
  const Geom g = geomOf(cc, Shape::Mover);
  MoveResult out;
  if (!finite(g.pos)) {
    Log::get().error(cc.typeName(), " on ", cc.gameObject().path(), ": position is not finite; Move ignored");
    return out;
  }
  const float skin = finite(cc.skinWidth) ? std::max(0.0f, cc.skinWidth) : 0.0f;
  const float slope = finite(cc.slopeLimit) ? std::clamp(cc.slopeLimit, 0.0f, 89.0f) : 45.0f;
  const float stepOffset = finite(cc.stepOffset) ? std::max(0.0f, cc.stepOffset) : 0.0f;
  btCapsuleShape shape(g.radius + skin, 2 * g.halfLength);
  Blockers blockers{&rules, r.obj.get(), &cc.gameObject(), layerOf(cc.gameObject())};
  Mover m{world, {Part{&shape}}, blockers, std::cos(glm::radians(slope))};
  // Twice the radius carries the capsule's middle onto a step met at an angle.
  m.reach = 2 * (g.radius + skin);

  glm::vec3 pos = g.pos;
  // Out of anything that moved into us (or that we were placed in).
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  for (int i = 0; i < kIterations; ++i) {
    probe.setWorldTransform(toBt(pos, glm::quat(1, 0, 0, 0)));
    OverlapCb cb(blockers, &probe);
    world.contactTest(&probe, cb);
    if (cb.found.empty()) break;
    glm::vec3 push(0);
    for (const auto& d : cb.found) push += toGlm(d.normal) * (d.depth + kGap);
    pos += push;
  }

  pos = m.passes(pos, motion, stepOffset);

  out.flags = m.flags;
  out.delta = pos - g.pos;
  t.setPosition(t.position() + out.delta);
  r.version = t.version();
  if (r.obj) placeObject(r);
  return out;
}

MoveResult PhysicsWorld::Impl::sweepBody(BodyRec& b, glm::vec3 motion, float stepOffset, float slopeLimit) {
  syncForQuery();
  MoveResult out;
  const glm::vec3 at = bodyPosition(b);
  std::vector<std::unique_ptr<btConvexShape>> shapes;
  Mover m{world, {}, {&rules, b.body.get(), &b.rb->gameObject(), b.layer, true},
          std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 89.0f)))};
  auto add = [&](const ColRec& r) {
    const Geom g = geomOf(*r.c, r.type);
    switch (r.type) {
      case Shape::Box:
        shapes.push_back(std::make_unique<btBoxShape>(toBt(g.half)));
        break;
      case Shape::Sphere:
        shapes.push_back(std::make_unique<btSphereShape>(g.radius));
        break;
      case Shape::Capsule:
        if (g.axis == 0)
          shapes.push_back(std::make_unique<btCapsuleShapeX>(g.radius, 2 * g.halfLength));
        else if (g.axis == 2)
          shapes.push_back(std::make_unique<btCapsuleShapeZ>(g.radius, 2 * g.halfLength));
        else
          shapes.push_back(std::make_unique<btCapsuleShape>(g.radius, 2 * g.halfLength));
        break;
      case Shape::Mover:
        return;
    }
    m.parts.push_back({shapes.back().get(), g.pos - at, g.rot});
    float extent = g.radius;
    if (r.type == Shape::Box) extent = std::max({g.half.x, g.half.y, g.half.z});
    if (r.type == Shape::Capsule && g.axis != 1) extent = g.radius + g.halfLength;
    const glm::vec3 off = g.pos - at;
    m.reach = std::max(m.reach, 2 * (extent + glm::length(glm::vec2(off.x, off.z))));
  };
  if (b.direct)
    add(*b.direct);
  else
    for (const ColRec* r : b.children) add(*r);

  out.delta = motion;
  const float len = glm::length(motion);
  if (m.parts.empty() || len < kEpsilon) return out;
  // A move that meets nothing is taken exactly as asked.
  float fraction = 1;
  glm::vec3 n(0);
  if (!m.sweep(at, motion, fraction, n)) return out;
  glm::vec3 pos = at;
  if (std::abs(motion.y) > kEpsilon) {
    pos = m.passes(at, motion, std::max(0.0f, stepOffset));
  } else {
    // Level motion slides at its own height first: a body lifted clear of
    // the ground it rests on would lose that contact and gather fall speed
    // against every wall. The step is taken only when it gets further.
    m.slide(pos, motion, Phase::Side);
    const glm::vec3 dir = motion / len;
    const float slid = glm::dot(pos - at, dir);
    if (slid < len - 2 * kGap) {
      const int sideFlags = m.flags;
      const glm::vec3 stepped = m.passes(at, motion, std::max(0.0f, stepOffset));
      if (glm::dot(stepped - at, dir) > slid + 2 * kGap)
        pos = stepped;
      else
        m.flags = sideFlags;
    }
  }
  out.flags = m.flags;
  out.delta = pos - at;
  return out;
}

}  // namespace ht
