// Ray, line, sphere and capsule casts and overlap spheres against layer
// masks, and the global physics settings.
#include <algorithm>

#include "platform/app/settings.h"
#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/physics/physics_impl.h"

namespace ht {

using namespace phys;

namespace {

// Setters write here too when there is no world, since rules() hands out a reference.
phys::WorldRules gDetached;  // what is asked for while no world exists

PhysicsWorld::Impl* world() {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? &w->impl() : nullptr;
}
// The choice between the live world's rules and the detached ones is made on each call, so a
// reference kept while a world comes or goes may be the wrong one.
phys::WorldRules& rules() {
  PhysicsWorld::Impl* w = world();
  return w ? w->rules : gDetached;
}
// UseGlobal is settled at the moment of the query, so a change of the global setting counts from
// the next call.
bool hitsTriggers(QueryTriggers q) {
  return q == QueryTriggers::Collide || (q == QueryTriggers::UseGlobal && rules().hitTriggers);
}

// A first check on the whole object. A body's queryLayers holds its own layer and those of its
// parts: a body on layer 0 with parts on 3 and 5 has 0x29, so a mask of 0x20 lets it through.
// hitPart() then tests the part that was really hit.
bool wanted(const Owner* ow, std::uint32_t mask, bool triggers) {
  return ow && ow->cls != Cls::Empty && (ow->queryLayers & mask) && (triggers || !ow->trigger);
}
// The callbacks below use this in place of Bullet's own group and mask test, so the layer
// collision matrix has no say in queries.
bool wanted(const btBroadphaseProxy* p, std::uint32_t mask, bool triggers) {
  return wanted(ownerOf(static_cast<const btCollisionObject*>(p->m_clientObject)), mask, triggers);
}

// The collider a hit stands for; a body's part by its child index.
ColRec* hitPart(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info, std::uint32_t mask) {
  const Owner* ow = ownerOf(o);
  if (!ow) return nullptr;
  // A collider with its own collision object is named by its owner. A body has no single collider
  // there, so the child index picks the part; -1 is passed when Bullet gives no shape info.
  ColRec* r = ow->col;
  if (!r && ow->body) r = bodyPart(*ow->body, info ? info->m_triangleIndex : -1);
  // The layer is tested again for this one part, because wanted() may have let the body through
  // for another part's layer.
  return (r && ((1u << r->owner.layer) & mask)) ? r : nullptr;
}

// Keeps the nearest accepted hit. rec stays null on a miss, and that is what the caller tests.
struct RayHits : btCollisionWorld::RayResultCallback {
  std::uint32_t mask;
  bool triggers;
  ColRec* rec = nullptr;
  btVector3 normal{0, 0, 0};
  RayHits(std::uint32_t m, bool t) : mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return wanted(p, mask, triggers); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    ColRec* part = hitPart(r.m_collisionObject, r.m_localShapeInfo, mask);
    // Returning the fraction unchanged turns the hit down and lets the search go on. Of two hits
    // at the same fraction the first one reported stays.
    if (!part || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    rec = part;
    // The length is not put right here; fillHit() scales the normal to 1.
    normal = worldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld);
    return m_closestHitFraction;
  }
};

// Every collider along the ray, each once at its nearest point.
struct AllRayHits : btCollisionWorld::RayResultCallback {
  struct Hit {
    ColRec* rec;
    btScalar fraction;
    btVector3 normal;
  };
  std::uint32_t mask;
  bool triggers;
  std::vector<Hit> hits;
  AllRayHits(std::uint32_t m, bool t) : mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return wanted(p, mask, triggers); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    ColRec* part = hitPart(r.m_collisionObject, r.m_localShapeInfo, mask);
    if (!part) return m_closestHitFraction;
    const btVector3 n = worldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld);
    // The same part can be reported more than once. If it comes at 0.7 and then at 0.3, the entry
    // is overwritten with 0.3 and its normal; the other way round the second report is dropped.
    auto same = std::find_if(hits.begin(), hits.end(), [&](const Hit& h) { return h.rec == part; });
    if (same == hits.end())
      hits.push_back({part, r.m_hitFraction, n});
    else if (r.m_hitFraction < same->fraction)
      *same = {part, r.m_hitFraction, n};
    m_collisionObject = r.m_collisionObject;
    return m_closestHitFraction;  // left at 1, so Bullet goes on past this hit
  }
};

// Keeps the first collider a moving convex shape touches, with the contact point, which cannot be
// worked out from the fraction as it can for a ray.
struct SweepHits : btCollisionWorld::ConvexResultCallback {
  std::uint32_t mask;
  bool triggers;
  ColRec* rec = nullptr;
  btVector3 normal{0, 0, 0};
  btVector3 point{0, 0, 0};
  SweepHits(std::uint32_t m, bool t) : mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return wanted(p, mask, triggers); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    ColRec* part = hitPart(r.m_hitCollisionObject, r.m_localShapeInfo, mask);
    // A shape that starts inside a collider does not hit it, as with rays.
    if (!part || r.m_hitFraction <= 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    rec = part;
    normal = worldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorld);
    // In spite of the field's name, Bullet gives this point in world space, so it needs no
    // transform.
    point = r.m_hitPointLocal;
    return m_closestHitFraction;
  }
};

// Gathers the colliders touching a probe object. The list may still hold repeats, which
// overlapSphere() removes.
struct Overlaps : btCollisionWorld::ContactResultCallback {
  std::uint32_t mask;
  bool triggers;
  const btCollisionObject* probe;
  std::vector<ColRec*> found;
  Overlaps(std::uint32_t m, bool t, const btCollisionObject* p) : mask(m), triggers(t), probe(p) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return wanted(p, mask, triggers); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // Bullet also reports points a little apart; only touching ones count.
    if (cp.getDistance() > 1e-5f) return 0;
    // The probe may be on either side of the pair, so the other side is found by comparing
    // objects.
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
    // place() stores the record in each shape's user pointer, so a part of a compound is found
    // here without a child index.
    auto* r = static_cast<ColRec*>(other->getCollisionShape()->getUserPointer());
    // Several points on one collider usually arrive in a row, and only such runs are cut here: A A
    // B A becomes A B A.
    if (r && ((1u << r->owner.layer) & mask) && (found.empty() || found.back() != r)) found.push_back(r);
    return 0;
  }
};

// A null hit is allowed, for a caller that wants only yes or no. A normal of zero length is passed
// on as it is, since dividing by its length would give NaN.
void fillHit(RaycastHit* hit, ColRec* r, glm::vec3 point, glm::vec3 normal, float distance) {
  if (!hit) return;
  hit->collider = r->c;
  hit->point = point;
  const float len = glm::length(normal);
  hit->normal = len > 0 ? normal / len : normal;
  hit->distance = distance;
}

// Returns true when the query must be refused. An infinite distance is let through, because the
// casts cut it to kMaxCast; only NaN is refused there.
bool badQuery(const char* what, glm::vec3 a, glm::vec3 b, float d) {
  if (finite(a) && finite(b) && !std::isnan(d)) return false;
  Log::get().error("Physics.", what, ": a position, direction or distance is not finite (", text(a), " / ", text(b),
                   " / ", d, "); no hit");
  return true;
}

// A radius of 0 is accepted; negative, infinite and NaN radii are refused.
bool badRadius(const char* what, float r) {
  if (finite(r) && r >= 0) return false;
  Log::get().error("Physics.", what, ": radius must be a number of at least 0, got ", r, "; no hit");
  return true;
}

}  // namespace

// ---- hits ----

GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

// The direction may have any length, as it is scaled to 1 here; distances are therefore in world
// units. Returns false without touching hit when nothing is found.
bool PhysicsWorld::Impl::raycast(glm::vec3 origin, glm::vec3 dir, float maxDistance, int mask, bool triggers,
                                 RaycastHit* hit) {
  // The cut keeps the end point finite when the caller asks for an infinite distance.
  const float len = std::min(maxDistance, kMaxCast);
  const float dl = glm::length(dir);
  // Written as !(len > 0) so that NaN is refused along with zero and negative lengths. A zero
  // direction must leave here too, before the division below.
  if (!(len > 0) || dl <= 0) return false;
  dir /= dl;
  // Transforms changed since the last sync must reach Bullet before the ray is tested.
  syncForQuery();
  const btVector3 from = toBt(origin), to = toBt(origin + dir * len);
  RayHits cb(static_cast<std::uint32_t>(mask), triggers);
  world.rayTest(from, to, cb);
  if (!cb.rec) return false;
  // Bullet measures along the ray from 0 to 1: a fraction of 0.25 on a ray of 40 units is a
  // distance of 10.
  const float distance = cb.m_closestHitFraction * len;
  fillHit(hit, cb.rec, origin + dir * distance, toGlm(cb.normal), distance);
  return true;
}

// The same preparation as raycast(), but it collects each collider once and returns the hits
// nearest first. The result is empty if nothing is hit or the ray has no length.
std::vector<RaycastHit> PhysicsWorld::Impl::raycastAll(glm::vec3 origin, glm::vec3 dir, float maxDistance, int mask,
                                                       bool triggers) {
  std::vector<RaycastHit> out;
  const float len = std::min(maxDistance, kMaxCast);
  const float dl = glm::length(dir);
  if (!(len > 0) || dl <= 0) return out;
  dir /= dl;
  syncForQuery();
  AllRayHits cb(static_cast<std::uint32_t>(mask), triggers);
  world.rayTest(toBt(origin), toBt(origin + dir * len), cb);
  // Equal distances keep the order the colliders were made, so runs repeat.
  std::sort(cb.hits.begin(), cb.hits.end(), [](const AllRayHits::Hit& a, const AllRayHits::Hit& b) {
    return a.fraction != b.fraction ? a.fraction < b.fraction : a.rec->serial < b.rec->serial;
  });
  out.resize(cb.hits.size());
  for (std::size_t i = 0; i < cb.hits.size(); ++i) {
    const float distance = cb.hits[i].fraction * len;
    fillHit(&out[i], cb.hits[i].rec, origin + dir * distance, toGlm(cb.hits[i].normal), distance);
  }
  return out;
}

// Moves the shape along a straight line with its rotation held fixed. The reported distance is how
// far the shape travels before it touches, not how far the contact point is from the start.
bool PhysicsWorld::Impl::sweep(const btConvexShape& shape, glm::vec3 from, glm::quat rot, glm::vec3 dir,
                               float maxDistance, int mask, bool triggers, RaycastHit* hit) {
  const float len = std::min(maxDistance, kMaxCast);
  const float dl = glm::length(dir);
  if (!(len > 0) || dl <= 0) return false;
  dir /= dl;
  syncForQuery();
  SweepHits cb(static_cast<std::uint32_t>(mask), triggers);
  world.convexSweepTest(&shape, toBt(from, rot), toBt(from + dir * len, rot), cb);
  if (!cb.rec) return false;
  fillHit(hit, cb.rec, toGlm(cb.point), toGlm(cb.normal), cb.m_closestHitFraction * len);
  return true;
}

// The probe is a temporary object that is never added to the world; contactTest() checks it
// against what is there.
std::vector<Collider*> PhysicsWorld::Impl::overlapSphere(glm::vec3 center, float radius, int mask, bool triggers) {
  syncForQuery();
  btSphereShape shape(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  // The test takes the probe's bounds from this transform, so it must be set before the call.
  probe.setWorldTransform(toBt(center, glm::quat(1, 0, 0, 0)));
  Overlaps cb(static_cast<std::uint32_t>(mask), triggers, &probe);
  world.contactTest(&probe, cb);
  // Sorting by serial brings repeats together, which unique() needs, and makes the order
  // independent of the one Bullet reports in. A B A becomes A A B and then A B.
  std::sort(cb.found.begin(), cb.found.end(), [](ColRec* a, ColRec* b) { return a->serial < b->serial; });
  cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
  std::vector<Collider*> out;
  out.reserve(cb.found.size());
  for (ColRec* r : cb.found) out.push_back(r->c);
  return out;
}

// ---- the game's names ----

namespace Physics {

bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
             QueryTriggers q) {
  // Cleared before anything can fail, so a miss or a refused query does not leave an earlier hit
  // in place.
  hit = RaycastHit{};
  if (badQuery("Raycast", origin, direction, maxDistance)) return false;
  PhysicsWorld::Impl* w = world();
  return w && w->raycast(origin, direction, maxDistance, layerMask, hitsTriggers(q), &hit);
}

// Leaves the trigger choice to the default declared for the longer overload.
bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask) {
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, layerMask);
}

bool Linecast(glm::vec3 start, glm::vec3 end, RaycastHit& hit, int layerMask, QueryTriggers q) {
  hit = RaycastHit{};
  if (badQuery("Linecast", start, end, 0)) return false;
  PhysicsWorld::Impl* w = world();
  // The offset serves as direction and its length as distance. From the origin to (3, 4, 0) the
  // ray is 5 long and its direction becomes (0.6, 0.8, 0). Equal end points give length 0 and so
  // no hit.
  return w && w->raycast(start, end - start, glm::length(end - start), layerMask, hitsTriggers(q), &hit);
}

std::vector<RaycastHit> RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask,
                                   QueryTriggers q) {
  if (badQuery("RaycastAll", origin, direction, maxDistance)) return {};
  PhysicsWorld::Impl* w = world();
  return w ? w->raycastAll(origin, direction, maxDistance, layerMask, hitsTriggers(q)) : std::vector<RaycastHit>{};
}

std::vector<RaycastHit> LinecastAll(glm::vec3 start, glm::vec3 end, int layerMask, QueryTriggers q) {
  if (badQuery("LinecastAll", start, end, 0)) return {};
  PhysicsWorld::Impl* w = world();
  return w ? w->raycastAll(start, end - start, glm::length(end - start), layerMask, hitsTriggers(q))
           : std::vector<RaycastHit>{};
}

bool SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, RaycastHit& hit, float maxDistance,
                int layerMask, QueryTriggers q) {
  hit = RaycastHit{};
  if (badQuery("SphereCast", origin, direction, maxDistance) || badRadius("SphereCast", radius)) return false;
  PhysicsWorld::Impl* w = world();
  if (!w) return false;
  btSphereShape shape(radius);
  return w->sweep(shape, origin, glm::quat(1, 0, 0, 0), direction, maxDistance, layerMask, hitsTriggers(q), &hit);
}

bool CapsuleCast(glm::vec3 p1, glm::vec3 p2, float radius, glm::vec3 direction, RaycastHit& hit, float maxDistance,
                 int layerMask, QueryTriggers q) {
  hit = RaycastHit{};
  // badQuery() takes two vectors, so a second call is needed to cover both ends of the capsule.
  if (badQuery("CapsuleCast", p1, direction, maxDistance) || badQuery("CapsuleCast", p2, direction, maxDistance) ||
      badRadius("CapsuleCast", radius))
    return false;
  PhysicsWorld::Impl* w = world();
  if (!w) return false;
  const glm::vec3 axis = p2 - p1;
  // Bullet's capsule height is the distance between the centres of its two caps, which is just
  // this length. Points 2 apart with radius 0.5 make a capsule 3 long overall. Points that nearly
  // coincide give no axis to turn to, so the rotation stays the identity.
  const float length = glm::length(axis);
  // Bullet's capsule lies along its Y axis.
  const glm::quat rot = length > 1e-6f ? math::fromToRotation({0, 1, 0}, axis / length) : glm::quat(1, 0, 0, 0);
  btCapsuleShape shape(radius, length);
  // Bullet centres the capsule on its origin, so the sweep starts from the midpoint of the two
  // ends.
  return w->sweep(shape, 0.5f * (p1 + p2), rot, direction, maxDistance, layerMask, hitsTriggers(q), &hit);
}

std::vector<Collider*> OverlapSphere(glm::vec3 center, float radius, int layerMask, QueryTriggers q) {
  if (badQuery("OverlapSphere", center, center, 0) || badRadius("OverlapSphere", radius)) return {};
  PhysicsWorld::Impl* w = world();
  return w ? w->overlapSphere(center, radius, layerMask, hitsTriggers(q)) : std::vector<Collider*>{};
}

// Unlike syncForQuery() this neither looks at nor records the change count, so it does the full
// sync whenever it is called.
void SyncTransforms() {
  if (PhysicsWorld::Impl* w = world()) {
    w->syncMobile();
    w->syncStatics();
  }
}

void IgnoreLayerCollision(int a, int b, bool ignore) {
  // Layers index the rows and are shift counts for 32-bit values, so anything outside 0 to 31 must
  // stop here.
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    Log::get().error("Physics.IgnoreLayerCollision: layers are 0 to 31, got ", a, " and ", b, "; ignored");
    return;
  }
  phys::WorldRules& s = rules();
  // Kept to notice a call that changes nothing, so that the world is told only of a real change.
  const std::uint32_t ra = s.rows[a], rb = s.rows[b];
  if (ignore) {
    // Both rows are changed because the pair filter tests them in both directions. Ignoring 2 and
    // 5 clears bit 5 in row 2 and bit 2 in row 5.
    s.rows[a] &= ~(1u << b);
    s.rows[b] &= ~(1u << a);
  } else {
    s.rows[a] |= 1u << b;
    s.rows[b] |= 1u << a;
  }
  if (s.rows[a] == ra && s.rows[b] == rb) return;
  if (PhysicsWorld::Impl* w = world()) w->matrixChanged(a, b);
}

bool GetIgnoreLayerCollision(int a, int b) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return !rules().collides(a, b);
}

void setQueriesHitTriggers(bool on) { rules().hitTriggers = on; }
bool queriesHitTriggers() { return rules().hitTriggers; }
glm::vec3 gravity() { return rules().gravity; }
void setGravity(glm::vec3 g) {
  if (!finite(g)) {
    Log::get().error("Physics.gravity is not finite (", text(g), "); ignored");
    return;
  }
  rules().gravity = g;
  // step() passes the rule to Bullet again each time and sets gravity on the bodies one by one, as
  // they do not take the world's.
  if (PhysicsWorld::Impl* w = world()) w->world.setGravity(toBt(g));
}

void setSleepThresholds(float linear, float angular) {
  if (!finite(linear) || !finite(angular) || linear < 0 || angular < 0) {
    Log::get().error("Physics.setSleepThresholds: thresholds must be numbers of at least 0, got ", linear, " and ",
                     angular, "; ignored");
    return;
  }
  // The rules serve bodies added later, which read them in addBody(); the loop below brings those
  // already present up to date.
  phys::WorldRules& s = rules();
  s.sleepLinear = linear;
  s.sleepAngular = angular;
  if (PhysicsWorld::Impl* w = world())
    for (auto& b : w->bodies) b->body->setSleepingThresholds(linear, angular);
}
float sleepThreshold() { return rules().sleepLinear; }
float angularSleepThreshold() { return rules().sleepAngular; }

}  // namespace Physics

// Returns an empty string on success, otherwise the message for the first bad setting. Both values
// are read before either is applied, so an error changes nothing.
std::string applyPhysicsSettings(const ht::Settings& s) {
  // Starting from the values in force lets one setting be given without the other.
  float values[2] = {Physics::sleepThreshold(), Physics::angularSleepThreshold()};
  const char* keys[2] = {"physics.sleepThreshold", "physics.angularSleepThreshold"};
  for (int i = 0; i < 2; ++i) {
    const std::string text = s.text(keys[i], "");
    if (text.empty()) continue;
    const double v = s.number(keys[i], -1);
    // The -1 fallback and NaN both fail the first test. The second looks at the float, since a
    // number such as 1e300 is finite as a double but not as a float.
    if (!(v >= 0) || !std::isfinite(static_cast<float>(v)))
      return std::string("setting ") + keys[i] + " must be a number of at least 0, not \"" + text + "\"";
    values[i] = static_cast<float>(v);
  }
  Physics::setSleepThresholds(values[0], values[1]);
  return "";
}

}  // namespace ht
