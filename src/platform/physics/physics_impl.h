#pragma once
// The Bullet world behind PhysicsWorld, shared by the physics sources; not for
// game code. Every collider and body in a world has a record here; the Bullet
// objects point back at them through their user pointers.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics.h"

namespace ht::phys {

inline btVector3 toBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline glm::vec3 toGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat toGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
inline btTransform toBt(glm::vec3 p, glm::quat q) { return btTransform(toBt(q), toBt(p)); }

inline bool finite(float v) { return std::isfinite(v); }
inline bool finite(glm::vec3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }
inline bool finite(glm::quat q) { return finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w); }
std::string text(glm::vec3 v);

// Sizes that are not positive become this.
constexpr float kTiny = 1e-3f;
// Manifold points at most this far apart count as touching.
constexpr float kTouch = 0.01f;
// Casts reach at most this far, so float sweeps stay precise.
constexpr float kMaxCast = 1e6f;

enum class Shape : std::uint8_t { Box, Sphere, Capsule, Mover };

// One collider's shape in world space.
struct Geom {
  Shape type = Shape::Box;
  glm::vec3 pos{0};
  glm::quat rot{1, 0, 0, 0};
  glm::vec3 half{0};       // box
  float radius = 0;        // sphere, capsule
  float halfLength = 0;    // capsule: half the distance between the end-sphere centres
  int axis = 1;            // capsule
  float volume() const;
  float distanceTo(glm::vec3 p) const;
  Bounds bounds() const;
};
Shape shapeOf(const Collider& c);
Geom geomOf(const Collider& c, Shape type);

// How a collider's contacts slide and bounce.
struct Surface {
  float friction = 0.5f;
  float bounciness = 0;
  Combine frictionCombine = Combine::Average, bounceCombine = Combine::Average;
  bool operator==(const Surface&) const = default;
};

// The fields of a collider that shape it, to notice direct writes.
struct ColParams {
  bool trigger = false;
  glm::vec3 center{0};
  glm::vec3 dims{0};
  int dir = 1;
  float skin = 0;
  Surface surface;
  bool operator==(const ColParams&) const = default;
};
ColParams paramsOf(const Collider& c, Shape type);
// Logs and repairs bad field values: non-finite ones go back to `good`,
// sizes that are not positive become kTiny.
void repair(Collider& c, Shape type, const ColParams& good);

struct ColRec;
struct BodyRec;
struct JointRec;

// What a Bullet object stands for, as the filter and the queries see it.
enum class Cls : std::uint8_t { Static, StaticTrigger, MovingTrigger, Mover, Kinematic, Dynamic, Empty };
struct Owner {
  Cls cls = Cls::Static;
  int layer = 0;
  std::uint32_t queryLayers = 1;  // the layers of the colliders it holds
  bool trigger = false;
  GameObject* object = nullptr;
  ColRec* col = nullptr;    // a single-collider object
  BodyRec* body = nullptr;  // a body, or the body a trigger moves with
  bool moving() const { return cls == Cls::MovingTrigger || cls == Cls::Mover || cls == Cls::Kinematic; }
};
inline const Owner* ownerOf(const btCollisionObject* o) { return static_cast<const Owner*>(o->getUserPointer()); }

// Bullet gives a hit's normal in the hit object's frame unless it says otherwise.
inline btVector3 worldNormal(const btCollisionObject* o, const btVector3& n, bool inWorld) {
  return inWorld ? n : o->getWorldTransform().getBasis() * n;
}

enum class Kind : std::uint8_t { Static, Trigger, Child, Mover };

struct ColRec {
  Collider* c = nullptr;
  PhysicsWorld::Impl* w = nullptr;
  Shape type = Shape::Box;
  Kind kind = Kind::Static;
  BodyRec* body = nullptr;  // the body it belongs to or moves with
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> obj;  // its own object, unless it is part of a body
  Owner owner;
  ColParams params;
  glm::vec3 scale{1};
  glm::vec3 relPos{0};  // a body part: its pose in the body object's frame
  glm::quat relRot{1, 0, 0, 0};
  std::uint64_t version = ~0ull;
  int layer = 0;
  Transform* parent = nullptr;
  std::uint64_t serial = 0;
  bool dead = false;
  bool mobile() const { return kind == Kind::Child || kind == Kind::Mover || (kind == Kind::Trigger && body); }
};

struct BodyRec {
  Rigidbody* rb = nullptr;
  PhysicsWorld::Impl* w = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  Owner owner;
  std::vector<ColRec*> children;  // solid colliders, in the compound
  // One centred collider is the body's shape itself: no compound to walk
  // through in every contact and cast.
  ColRec* direct = nullptr;
  std::vector<ColRec*> triggers;  // triggers moving with it
  glm::vec3 com{0};  // centre of mass in the object's frame
  float mass = 1;
  bool kinematic = false;
  bool inWorld = false;
  bool dirty = false;  // the compound needs building
  std::uint64_t version = ~0ull;
  int layer = 0;
  int depth = 0;
  bool wasActive = false;
  glm::vec3 preVelocity{0};
};

// A joint and the Bullet constraint it makes while both its bodies are in the
// world. Frames are kept in each object's own frame, so a body's centre of mass
// may move (its colliders change) under a standing joint.
struct JointRec {
  Joint* j = nullptr;
  PhysicsWorld::Impl* w = nullptr;
  BodyRec* a = nullptr;  // the joint's own body
  BodyRec* b = nullptr;  // the connected one
  btTransform frameA, frameB;
  bool framed = false;
  std::unique_ptr<btTypedConstraint> c;
};

// The collider a part of a body's shape stands for: the index-th child of its
// compound, or its one centred collider.
inline ColRec* bodyPart(const BodyRec& b, int index) {
  if (b.direct) return b.direct;
  const btCompoundShape& shape = *b.compound;
  if (b.body->getCollisionShape() != &shape || index < 0 || index >= shape.getNumChildShapes()) return nullptr;
  return static_cast<ColRec*>(shape.getChildShape(index)->getUserPointer());
}

// A pair of colliders in touch, lower serial first.
struct Pair {
  ColRec* a = nullptr;
  ColRec* b = nullptr;
  std::uint64_t sa = 0, sb = 0;
  bool collision = false;
  glm::vec3 va{0}, vb{0};            // velocities before the step
  std::vector<ContactPoint> contacts;  // normals pointing at a
  bool operator<(const Pair& o) const {
    if (sa != o.sa) return sa < o.sa;
    if (sb != o.sb) return sb < o.sb;
    return collision < o.collision;
  }
  bool sameKey(const Pair& o) const { return sa == o.sa && sb == o.sb && collision == o.collision; }
};

// The rules one world keeps: which layers collide, whether queries see
// triggers, gravity and the sleep thresholds.
struct WorldRules {
  std::uint32_t rows[32];
  bool hitTriggers = true;
  glm::vec3 gravity{0, -9.81f, 0};
  // Bodies slower than both for 2 s fall asleep; Bullet's own defaults.
  float sleepLinear = 0.8f;   // m/s
  float sleepAngular = 1.0f;  // rad/s
  WorldRules() {
    for (auto& r : rows) r = ~0u;
  }
  bool collides(int a, int b) const { return (rows[a] >> b) & 1u; }
};

struct Filter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};
bool pairWanted(const Owner& a, const Owner& b);

// Puts a collider's surface on the Bullet object that carries it, and makes
// every world combine surfaces by the colliders' rules.
void applySurface(btCollisionObject& o, const Surface& s);
// The body's parts disagree on their surface: contacts ask each part.
void applyMixedSurface(btCollisionObject& o, const Surface& first);
void installSurfaceRules();
float combine(Combine a, Combine b, float x, float y);

struct MoveResult {
  int flags = CollidedNone;
  glm::vec3 delta{0};
};

}  // namespace ht::phys

namespace ht {

struct PhysicsWorld::Impl {
  explicit Impl(Engine& e, PhysicsWorld* self);
  ~Impl();

  Engine& engine;
  PhysicsWorld* self;
  phys::WorldRules rules;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  phys::Filter filter;
  btEmptyShape empty;

  std::vector<std::unique_ptr<phys::ColRec>> cols;
  std::vector<std::unique_ptr<phys::BodyRec>> bodies;
  std::vector<phys::ColRec*> mobile, statics;
  bool listsDirty = true;
  std::vector<phys::BodyRec*> dirtyBodies;
  std::vector<std::unique_ptr<phys::JointRec>> joints;
  int pendingJoints = 0;  // joints without their constraint
  std::vector<phys::ColRec*> orphans;  // colliders whose body went away in teardown
  long long staticsFrame = -1;  // the frame static colliders were last checked in

  std::vector<phys::Pair> pairs;  // touching after the last step
  int delivering = 0;
  struct Exit {
    Collider* survivor;
    GameObject* survivorBody;
    Collider* gone;
    Rigidbody* goneBody;
    bool collision;
  };
  std::vector<Exit> exits;
  std::vector<std::unique_ptr<phys::ColRec>> deadCols;
  std::vector<std::unique_ptr<phys::BodyRec>> deadBodies;

  // Components.
  void addCollider(Collider* c);
  // events: exits to the other sides, as for a live removal; without them
  // (teardown) nothing else in the scene is touched until the next sync.
  void removeCollider(Collider* c, bool events);
  void refreshCollider(Collider* c);
  void addBody(Rigidbody* b);
  // now: re-place its colliders at once; otherwise (teardown) at the next sync.
  void removeBody(Rigidbody* b, bool now);
  void refreshBody(Rigidbody* b);

  // Placement.
  phys::BodyRec* bodyFor(const Collider& c) const;
  void place(phys::ColRec& r);
  void detach(phys::ColRec& r);
  void attach(phys::ColRec& r);
  void build(phys::BodyRec& b);
  void setMass(phys::BodyRec& b);
  void setKinematic(phys::BodyRec& b, bool on);
  void flushBodies();
  void markDirty(phys::BodyRec& b);
  void addObject(btCollisionObject* o, const phys::Owner& ow);
  void removeObject(btCollisionObject* o, const phys::Owner& ow);
  void readd(btCollisionObject* o, const phys::Owner& ow);
  int layerOf(const GameObject& o) const;

  // Keeping Bullet in step with the transforms.
  void rebuildLists();
  void syncCol(phys::ColRec& r);
  void syncBody(phys::BodyRec& b);
  void syncMobile();
  void syncStatics();
  std::uint64_t syncedChanges = ~0ull;  // Transform::changeCount() at the last full sync
  void syncForQuery();
  void placeObject(phys::ColRec& r);
  void teleport(phys::BodyRec& b);
  glm::vec3 bodyPosition(const phys::BodyRec& b) const;
  glm::quat bodyRotation(const phys::BodyRec& b) const;

  // The frame.
  void step(float dt);
  void deliverEvents();
  void scan(std::vector<phys::Pair>& out);
  void deliver(const phys::Pair& p, bool enter);
  void deliverSide(phys::ColRec* self, phys::ColRec* other, const phys::Pair& p, bool selfIsA, bool enter);
  void queueExits(phys::ColRec* gone);
  void flushExits();
  void freeDead();
  glm::vec3 velocityOf(const phys::ColRec* r, bool preStep) const;

  // Joints.
  void addJoint(Joint* j);
  void removeJoint(Joint* j);
  void linkJoints();                 // makes the constraints whose bodies are now there
  void unlinkJoints(phys::BodyRec& b);  // before the body goes
  void updateJoints(phys::BodyRec& b);  // its centre of mass or kinematic flag changed
  void link(phys::JointRec& r);
  void unlink(phys::JointRec& r);
  void setFrames(phys::JointRec& r);

  // Layers.
  void matrixChanged(int a, int b);

  // Queries.
  bool raycast(glm::vec3 origin, glm::vec3 dir, float maxDistance, int mask, bool triggers, RaycastHit* hit);
  std::vector<RaycastHit> raycastAll(glm::vec3 origin, glm::vec3 dir, float maxDistance, int mask, bool triggers);
  bool sweep(const btConvexShape& shape, glm::vec3 from, glm::quat rot, glm::vec3 dir, float maxDistance, int mask,
             bool triggers, RaycastHit* hit);
  std::vector<Collider*> overlapSphere(glm::vec3 center, float radius, int mask, bool triggers);

  // The capsule mover.
  phys::MoveResult move(CharacterController& cc, phys::ColRec& r, glm::vec3 motion);
  // A body's collide-and-slide: the displacement its solid colliders can make.
  phys::MoveResult sweepBody(phys::BodyRec& b, glm::vec3 motion, float stepOffset, float slopeLimit);
};

}  // namespace ht
