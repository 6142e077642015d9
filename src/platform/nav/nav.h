#pragma once
// Navigation for scene objects: a surface builds the mesh of its part of the
// scene from the static colliders under it, and agents walk paths on it,
// steered as a crowd and moved by the physics character mover.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/nav/navmesh.h"

class dtCrowd;

namespace ht {

class NavAgent;

// On a level object (or any root of static geometry): when it starts, builds
// one mesh from the solid colliders of its own tree that no rigid body moves.
// An inactive level never starts, so only the level in play is built.
class NavMeshSurface : public Component {
 public:
  static void describe(TypeBuilder<NavMeshSurface>& t);
  float agentRadius = 0.4f;
  float agentHeight = 1.8f;
  float agentClimb = 0.4f;
  float agentSlope = 45;
  float cellSize = 0.5f;
  float cellHeight = 0.2f;
  int layerMask = -1;  // the layers whose colliders count as ground and walls
  // Triggers on these layers (water) hold no ground: an agent walks around
  // them, not along a pool's floor under a swimmer.
  int unwalkableLayers = 0;
  // The box built, around the object's position plus center, square to the
  // world axes; a zero size builds the whole tree.
  glm::vec3 size{0};
  glm::vec3 center{0};

  void Start() override;
  ~NavMeshSurface() override;

  // Builds (again) now; false after a failure, which is logged as an error.
  bool Build();
  // The mesh, built on first need; null when the build failed.
  const NavMesh* mesh();
  bool built() const { return mesh_ != nullptr; }
  // What the last build took, in seconds.
  double buildSeconds() const { return buildSeconds_; }
  NavBuildSettings settings() const;

  // The surface an object walks on: the nearest one above it, else the
  // first active one of the scene.
  static NavMeshSurface* of(const GameObject& o);

  // Crowd bookkeeping for the agents; not for game code.
  int join(NavAgent& a);
  void leave(int slot);
  void refresh(NavAgent& a);
  // Steers the whole crowd once per frame, whichever agent asks first.
  void stepCrowd(float dt);
  dtCrowd* crowd() const { return crowd_; }

 private:
  NavGeometry collect() const;
  void dropCrowd();
  std::unique_ptr<NavMesh> mesh_;
  dtCrowd* crowd_ = nullptr;
  std::vector<NavAgent*> members_;  // by crowd slot
  bool tried_ = false;
  long long steppedFrame_ = -1;
  double buildSeconds_ = 0;
};

// Walks its object to a destination on the surface's mesh. Motion goes
// through the object's CharacterController, else its Rigidbody's swept move,
// else the transform itself.
class NavAgent : public Component {
 public:
  static void describe(TypeBuilder<NavAgent>& t);
  float speed = 3.5f;           // m/s
  float angularSpeed = 360;     // degrees per second of turning towards the motion
  float acceleration = 8;       // m/s²
  float stoppingDistance = 0.5f;
  float radius = 0.4f;
  float height = 1.8f;

  // False, and the agent stands still, when no path reaches the point.
  bool setDestination(glm::vec3 target);
  void stop();
  bool hasPath() const { return hasPath_; }
  // Along the path from where the agent stands; 0 without a path.
  float remainingDistance() const { return hasPath_ ? remaining_ : 0; }
  glm::vec3 velocity() const { return velocity_; }
  // Where the path ends on the mesh, and the point last asked for.
  glm::vec3 destination() const { return destination_; }
  glm::vec3 requestedDestination() const { return requested_; }
  // Where the agent stands on the ground.
  glm::vec3 feet() const;

  void OnDisable() override;
  void Update() override;
  ~NavAgent() override;

  // Used by the surface.
  int slot() const { return slot_; }
  // The crowd it was in is gone (the surface rebuilt or went away): the path
  // went with it, so the next order plans afresh.
  void dropSlot() {
    slot_ = -1;
    surface_ = nullptr;
    hasPath_ = false;
  }

 private:
  NavMeshSurface* joinSurface();
  void halt();
  void move(glm::vec3 delta, float dt);
  bool standsOnGround(float verticalSpeed) const;
  void turnTowards(glm::vec3 dir, float dt);

  NavMeshSurface* surface_ = nullptr;
  int slot_ = -1;
  bool hasPath_ = false;
  bool arrived_ = false;
  float remaining_ = 0;
  float fallSpeed_ = 0;
  glm::vec3 destination_{0};
  glm::vec3 requested_{0};
  glm::vec3 velocity_{0};
  std::vector<glm::vec3> corners_;
};

void registerNavTypes();

}  // namespace ht
