#pragma once
// Rigid bodies, colliders, the capsule mover, queries and trigger/contact
// events, on Bullet. Components describe the physics; the world behind them
// is built and kept in step by the PhysicsWorld of the running engine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

class Rigidbody;
class Collider;
class PhysicsWorld;

// The physics world's records of its components: complete only inside physics.
namespace phys {
struct ColRec;
struct BodyRec;
}  // namespace phys

constexpr int kAllLayers = -1;  // every bit of a layer mask

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

// How two touching colliders' friction (or bounciness) make the contact's.
// Where the two colliders ask for different rules, the later in this list wins.
enum class Combine : std::uint8_t { Average, Minimum, Product, Maximum };
void readField(const Json& j, Combine& v, LoadContext& ctx);

struct Bounds {
  glm::vec3 center{0};
  glm::vec3 extents{0};  // half the size
  glm::vec3 min() const { return center - extents; }
  glm::vec3 max() const { return center + extents; }
};

struct RaycastHit {
  glm::vec3 point{0};
  glm::vec3 normal{0};
  float distance = 0;
  Collider* collider = nullptr;
  GameObject* gameObject() const;
  Transform* transform() const;
  Rigidbody* rigidbody() const;
};

struct ContactPoint {
  glm::vec3 point{0};
  glm::vec3 normal{0};  // pointing away from the other collider
};

// What the contact hooks receive about the other side.
struct Collision {
  Collider* collider = nullptr;     // the other collider
  Rigidbody* rigidbody = nullptr;   // the other body, if any
  GameObject* gameObject = nullptr; // the other object
  glm::vec3 relativeVelocity{0};
  std::vector<ContactPoint> contacts;
};

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;
  bool isTrigger = false;
  glm::vec3 center{0};  // local offset of the shape
  // The surface: 0 slides freely; 0.5 holds a box on a 26 degree slope when
  // both sides say 0.5. Bounciness 0 stops dead, 1 bounces back at full speed.
  float friction = 0.5f;
  float bounciness = 0;
  Combine frictionCombine = Combine::Average;
  Combine bounceCombine = Combine::Average;

  // The body the collider moves with: on its own object or the nearest parent.
  Rigidbody* attachedRigidbody() const;
  // World-space box around the shape.
  Bounds bounds() const;
  void setTrigger(bool on);
  void setCenter(glm::vec3 c);

  void OnEnable() override;
  void OnDisable() override;

  // The physics world's handle for this collider, null while in no world; not for game code.
  phys::ColRec* internal = nullptr;
  // Grows with every collider made: the stable order of query results.
  std::uint64_t serial() const { return serial_; }

 protected:
  void changed();  // shape or flags changed: rebuild in the world

 private:
  std::uint64_t serial_;
};

class BoxCollider : public Collider {
 public:
  static void describe(TypeBuilder<BoxCollider>& t);
  glm::vec3 size{1, 1, 1};
  void setSize(glm::vec3 s);
};

class SphereCollider : public Collider {
 public:
  static void describe(TypeBuilder<SphereCollider>& t);
  float radius = 0.5f;
  void setRadius(float r);
};

// Along the object's local Y axis (direction 1), or X (0) or Z (2).
class CapsuleCollider : public Collider {
 public:
  static void describe(TypeBuilder<CapsuleCollider>& t);
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  int direction = 1;
  void setRadius(float r);
  void setHeight(float h);
};

class Rigidbody : public Component {
 public:
  static void describe(TypeBuilder<Rigidbody>& t);
  float mass = 1;
  float drag = 0;         // each fixed step: v *= max(0, 1 - drag * dt)
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;

  glm::vec3 velocity() const;
  void setVelocity(glm::vec3 v);
  glm::vec3 angularVelocity() const;  // radians per second
  void setAngularVelocity(glm::vec3 w);
  // Position and rotation of the body itself (also moves the transform).
  glm::vec3 position() const;
  void setPosition(glm::vec3 p);
  glm::quat rotation() const;
  void setRotation(glm::quat q);
  // Moves the body by motion as the capsule mover would: its solid colliders
  // are swept, slide along what they meet and step onto ledges up to
  // stepOffset; returns CollisionFlags. Dynamic bodies in the way are left to
  // the contacts. A move that meets nothing is setPosition(position + motion).
  int SweepMove(glm::vec3 motion, float stepOffset = 0.3f, float slopeLimit = 45);

  void setMass(float m);
  void setKinematic(bool on);
  void setUseGravity(bool on);
  void setDrag(float d);
  void freezeRotation(bool x, bool y, bool z);
  bool sleeping() const;

  void AddForce(glm::vec3 f, ForceMode mode = ForceMode::Force);
  // The engine's usual explosion: see docs/physics.md for the formula.
  void AddExplosionForce(float power, glm::vec3 center, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  void OnEnable() override;
  void OnDisable() override;
  ~Rigidbody() override;

  phys::BodyRec* internal = nullptr;

 private:
  void changed();
  // Velocities kept while the body is outside a world.
  glm::vec3 velocity_{0};
  glm::vec3 angularVelocity_{0};
};

enum CollisionFlags : int { CollidedNone = 0, CollidedSides = 1, CollidedAbove = 2, CollidedBelow = 4 };

// The capsule mover: moves by a displacement, sliding along what it hits.
// Its capsule is also a collider others hit, cast at and trigger with. The
// capsule stays upright whatever the object's rotation; it is never a trigger.
class CharacterController : public Collider {
 public:
  static void describe(TypeBuilder<CharacterController>& t);
  float radius = 0.5f;
  float height = 2.0f;
  float slopeLimit = 45;  // degrees; steeper ground is a wall
  float stepOffset = 0.3f;
  float skinWidth = 0.08f;

  // Collide and slide; returns what the move touched.
  int Move(glm::vec3 motion);
  bool isGrounded() const { return grounded_; }
  glm::vec3 velocity() const { return velocity_; }

 private:
  bool grounded_ = false;
  glm::vec3 velocity_{0};
};

enum class QueryTriggers { UseGlobal, Ignore, Collide };

namespace Physics {
// Casts return the nearest hit against the colliders whose layer is in layerMask.
bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance = 1e30f,
             int layerMask = kAllLayers, QueryTriggers q = QueryTriggers::UseGlobal);
bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance = 1e30f, int layerMask = kAllLayers);
bool Linecast(glm::vec3 start, glm::vec3 end, RaycastHit& hit, int layerMask = kAllLayers,
              QueryTriggers q = QueryTriggers::UseGlobal);
// Every collider the ray or line passes into, each once, nearest first.
std::vector<RaycastHit> RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance = 1e30f,
                                   int layerMask = kAllLayers, QueryTriggers q = QueryTriggers::UseGlobal);
std::vector<RaycastHit> LinecastAll(glm::vec3 start, glm::vec3 end, int layerMask = kAllLayers,
                                    QueryTriggers q = QueryTriggers::UseGlobal);
bool SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, RaycastHit& hit, float maxDistance = 1e30f,
                int layerMask = kAllLayers, QueryTriggers q = QueryTriggers::UseGlobal);
// p1, p2: the centres of the capsule's two end spheres.
bool CapsuleCast(glm::vec3 p1, glm::vec3 p2, float radius, glm::vec3 direction, RaycastHit& hit,
                 float maxDistance = 1e30f, int layerMask = kAllLayers, QueryTriggers q = QueryTriggers::UseGlobal);
// Every collider touching the sphere, each once, in a stable order.
std::vector<Collider*> OverlapSphere(glm::vec3 center, float radius, int layerMask = kAllLayers,
                                     QueryTriggers q = QueryTriggers::UseGlobal);

// Brings the world up to date with moved transforms; queries do this themselves.
void SyncTransforms();

void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
bool GetIgnoreLayerCollision(int layer1, int layer2);
// Whether queries hit trigger colliders when they do not say (default true).
void setQueriesHitTriggers(bool on);
bool queriesHitTriggers();
glm::vec3 gravity();
void setGravity(glm::vec3 g);
// A body slower than both thresholds (m/s, rad/s) for 2 s falls asleep.
// Defaults 0.8 and 1.0; a change holds for every body of the world at once.
void setSleepThresholds(float linear, float angular);
float sleepThreshold();
float angularSleepThreshold();
}  // namespace Physics

class Settings;
// Applies the physics keys of the deployment settings ("physics.sleepThreshold",
// "physics.angularSleepThreshold") to the current world. Returns an error text
// naming the bad key and value, empty on success; a bad value changes nothing.
std::string applyPhysicsSettings(const Settings& s);

// The Bullet world of one engine. Created by the runner (and tests); it owns
// every Bullet object and offers its steps to the frame (wireFrame).
class PhysicsWorld {
 public:
  explicit PhysicsWorld(Engine& e);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The newest world of the current engine.
  static PhysicsWorld* current();
  // The newest world of engine e, or null.
  static PhysicsWorld* of(const Engine& e);

  // Used by the components.
  void add(Collider* c);
  void remove(Collider* c);
  void add(Rigidbody* b);
  void remove(Rigidbody* b);
  void refresh(Collider* c);
  void refresh(Rigidbody* b);

  // One fixed step: bodies follow moved transforms, Bullet steps, transforms
  // follow bodies; then the trigger and contact events of the step.
  void step(float dt);
  void deliverEvents();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

void registerPhysicsTypes();

}  // namespace ht
