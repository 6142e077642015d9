/*
 * Builds a navigation mesh from still colliders and walks agents over it as one Detour crowd.
 * setDestination joins a surface's crowd, plans a path and gives the crowd a target. In each frame
 * the first agent to update steps the whole crowd; each walking agent then takes the crowd's
 * position minus its own feet as its motion and sends it through its controller, body or
 * transform. Real positions go back into the crowd before the next step, so physics has the last
 * word. Surface and agents point at each other by slot, so a rebuild, disable or destruction must
 * clear both sides.
 */
#include "platform/nav/nav.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <DetourCrowd.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/bt/node.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/nav/nav_nodes.h"
#include "platform/physics/physics.h"

namespace ht {

namespace {

constexpr int kMaxCrowd = 128;
constexpr float kGravity = 9.81f;
// A grounded mover is pressed down this fast so it follows slopes and steps.
constexpr float kStickSpeed = 2;
// A body's feet within this of the ground stand on it.
constexpr float kGroundGap = 0.08f;
// The ground ray starts this far above the feet, inside the body.
constexpr float kGroundProbe = 0.3f;
// Steeper ground does not hold a body (the mover's own limit).
constexpr float kWalkableSlope = 45;
// Closer than this to where it aims, an agent counts as there.
constexpr float kArrivedEpsilon = 1e-3f;

// Built from world position, rotation and scale, so a shear from unevenly scaled parents is not
// carried over.
glm::mat4 worldMatrix(const Transform& t) {
  return glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation()) *
         glm::scale(glm::mat4(1), t.lossyScale());
}

dtCrowdAgentParams paramsOf(const NavAgent& a) {
  dtCrowdAgentParams p{};
  p.radius = a.radius;
  p.height = a.height;
  p.maxAcceleration = a.acceleration;
  p.maxSpeed = a.speed;
  // Both ranges grow with the agent: radius 0.4 looks 4.8 around for neighbours and optimizes its
  // path over 12.
  p.collisionQueryRange = a.radius * 12;
  p.pathOptimizationRange = a.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                  DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  p.obstacleAvoidanceType = 3;
  return p;
}

}  // namespace

// ---- NavMeshSurface ----

void NavMeshSurface::describe(TypeBuilder<NavMeshSurface>& t) {
  t.field("agentRadius", &NavMeshSurface::agentRadius)
      .field("agentHeight", &NavMeshSurface::agentHeight)
      .field("agentClimb", &NavMeshSurface::agentClimb)
      .field("agentSlope", &NavMeshSurface::agentSlope)
      .field("cellSize", &NavMeshSurface::cellSize)
      .field("cellHeight", &NavMeshSurface::cellHeight)
      .field("layerMask", &NavMeshSurface::layerMask)
      .field("unwalkableLayers", &NavMeshSurface::unwalkableLayers)
      .field("size", &NavMeshSurface::size)
      .field("center", &NavMeshSurface::center);
}

// Agents hold a raw pointer to this surface, and dropCrowd clears it. It also frees the crowd
// before the mesh member it works on is destroyed.
NavMeshSurface::~NavMeshSurface() { dropCrowd(); }

NavBuildSettings NavMeshSurface::settings() const {
  NavBuildSettings s{agentRadius, agentHeight, agentClimb, agentSlope, cellSize, cellHeight};
  // One side at zero turns clipping off. With the object at (10, 0, 0), center (0, 2, 0) and size
  // (20, 4, 20), the box runs from (0, 0, -10) to (20, 4, 10); the object's rotation and scale
  // play no part.
  if (size.x > 0 && size.y > 0 && size.z > 0) {
    const glm::vec3 mid = transform().position() + center;
    s.clip = true;
    s.clipMin = mid - size * 0.5f;
    s.clipMax = mid + size * 0.5f;
  }
  return s;
}

void NavMeshSurface::Start() {
  if (!tried_) Build();
}

const NavMesh* NavMeshSurface::mesh() {
  // Testing tried_ instead of mesh_ keeps a failed build from being repeated on every query; only
  // an explicit Build tries again.
  if (!tried_) Build();
  return mesh_.get();
}

NavGeometry NavMeshSurface::collect() const {
  NavGeometry g;
  for (Collider* c : gameObject().GetComponentsInChildren<Collider>()) {
    const GameObject& o = c->gameObject();
    // This comes before the filter below, which drops every trigger. Only box triggers count, and
    // the layer range check keeps the shift within 32 bits.
    if (c->isActiveAndEnabled() && c->isTrigger && o.layer >= 0 && o.layer <= 31 && (unwalkableLayers & (1 << o.layer)))
      if (auto* box = dynamic_cast<BoxCollider*>(c)) g.addUnwalkable(worldMatrix(o.transform()), box->center, box->size);
    // Only what stands still shapes the mesh: no triggers, movers, bodies or agents.
    if (!c->isActiveAndEnabled() || c->isTrigger || dynamic_cast<CharacterController*>(c)) continue;
    // Things that move would otherwise leave their shape in the mesh at the place they stood
    // during the build.
    if (c->attachedRigidbody() || o.GetComponentInParent<NavAgent>()) continue;
    if (o.layer < 0 || o.layer > 31 || !(layerMask & (1 << o.layer))) continue;
    const glm::mat4 m = worldMatrix(o.transform());
    if (auto* box = dynamic_cast<BoxCollider*>(c)) {
      g.addBox(m, box->center, box->size);
    } else if (auto* ball = dynamic_cast<SphereCollider*>(c)) {
      // A ball goes in as its enclosing cube: radius 0.5 gives 1 x 1 x 1.
      g.addBox(m, ball->center, glm::vec3(2 * ball->radius));
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
      glm::vec3 size(2 * cap->radius);
      // A capsule becomes its enclosing box, never shorter than its diameter: radius 0.5 and
      // height 2 along y give (1, 2, 1).
      if (cap->direction >= 0 && cap->direction <= 2) size[cap->direction] = std::max(cap->height, 2 * cap->radius);
      g.addBox(m, cap->center, size);
    }
  }
  return g;
}

bool NavMeshSurface::Build() {
  tried_ = true;
  // The crowd goes before the mesh it refers to. Its agents lose their slots and paths here, so
  // they need a new order after a rebuild.
  dropCrowd();
  mesh_.reset();
  const auto t0 = std::chrono::steady_clock::now();
  std::string why;
  mesh_ = NavMesh::build(collect(), settings(), why);
  if (mesh_) {
    crowd_ = dtAllocCrowd();
    // The radius limit is at least 1, whatever agentRadius says. If the crowd fails the mesh is
    // discarded too, so after a build both exist or neither does.
    if (!crowd_ || !crowd_->init(kMaxCrowd, std::max(agentRadius, 1.0f), mesh_->detour())) {
      dropCrowd();
      mesh_.reset();
      why = "the crowd failed to start";
    } else {
      members_.assign(kMaxCrowd, nullptr);
    }
  }
  buildSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!mesh_) {
    Log::get().error("nav mesh of ", gameObject().path(), ": ", why);
    return false;
  }
  return true;
}

NavMeshSurface* NavMeshSurface::of(const GameObject& o) {
  // If the nearest surface above is inactive, the search moves on to the whole scene and does not
  // try a farther ancestor.
  if (auto* s = o.GetComponentInParent<NavMeshSurface>(); s && s->isActiveAndEnabled()) return s;
  Engine* e = Engine::currentOrNull();
  if (!e) return nullptr;
  for (NavMeshSurface* s : e->findObjectsOfType<NavMeshSurface>())
    if (s->isActiveAndEnabled()) return s;
  return nullptr;
}

void NavMeshSurface::dropCrowd() {
  // Agents are told first, while their pointers are still listed; dropSlot does not touch this
  // list.
  for (NavAgent* a : members_)
    if (a) a->dropSlot();
  members_.clear();
  dtFreeCrowd(crowd_);
  crowd_ = nullptr;
}

int NavMeshSurface::join(NavAgent& a) {
  // mesh() may run the first build here, so an agent can join before the surface has started.
  if (!mesh() || !crowd_) return -1;
  const dtCrowdAgentParams p = paramsOf(a);
  const glm::vec3 at = a.feet();
  const int slot = crowd_->addAgent(&at.x, &p);
  if (slot < 0) {
    Log::get().error("nav mesh of ", gameObject().path(), ": more than ", kMaxCrowd, " agents, ",
                     a.gameObject().path(), " stands still");
    return -1;
  }
  members_[static_cast<std::size_t>(slot)] = &a;
  return slot;
}

void NavMeshSurface::leave(int slot) {
  // An agent without a slot passes -1, which is ignored.
  if (!crowd_ || slot < 0 || slot >= static_cast<int>(members_.size())) return;
  crowd_->removeAgent(slot);
  members_[static_cast<std::size_t>(slot)] = nullptr;
}

// After joining, changed agent fields reach the crowd only through this call. setDestination makes
// it, so a new speed takes effect in the crowd with the next accepted order.
void NavMeshSurface::refresh(NavAgent& a) {
  if (!crowd_ || a.slot() < 0) return;
  const dtCrowdAgentParams p = paramsOf(a);
  crowd_->updateAgentParameters(a.slot(), &p);
}

void NavMeshSurface::stepCrowd(float dt) {
  const long long frame = Time::frameCount();
  // Every agent calls this from its Update; the frame number lets only the first call through, so
  // the crowd does not advance once per agent.
  if (!crowd_ || steppedFrame_ == frame) return;
  steppedFrame_ = frame;
  // The crowd steers from where the bodies really are, after physics had its say.
  for (std::size_t i = 0; i < members_.size(); ++i)
    if (NavAgent* a = members_[i]) {
      dtCrowdAgent* ag = crowd_->getEditableAgent(static_cast<int>(i));
      const glm::vec3 at = a->feet();
      ag->npos[0] = at.x;
      ag->npos[1] = at.y;
      ag->npos[2] = at.z;
    }
  crowd_->update(dt, nullptr);
}

// ---- NavAgent ----

void NavAgent::describe(TypeBuilder<NavAgent>& t) {
  t.field("speed", &NavAgent::speed)
      .field("angularSpeed", &NavAgent::angularSpeed)
      .field("acceleration", &NavAgent::acceleration)
      .field("stoppingDistance", &NavAgent::stoppingDistance)
      .field("radius", &NavAgent::radius)
      .field("height", &NavAgent::height)
      .op("stop", &NavAgent::stop);
}

NavAgent::~NavAgent() {
  if (surface_) surface_->leave(slot_);
}

// Enabling the agent again lets Update rejoin a crowd, but the old path is not resumed.
void NavAgent::OnDisable() {
  if (surface_) surface_->leave(slot_);
  dropSlot();
  hasPath_ = false;
  velocity_ = glm::vec3(0);
}

glm::vec3 NavAgent::feet() const {
  const Transform& t = transform();
  if (auto* cc = GetComponent<CharacterController>()) {
    // Height 1.8, radius 0.4 and skin 0.08 put the feet 0.98 below the controller's centre. A
    // height below the diameter counts as a ball. Without a controller the object's position is
    // taken as the feet.
    const float below = std::max(cc->height * 0.5f, cc->radius) + cc->skinWidth;
    return t.position() + cc->center - glm::vec3(0, below, 0);
  }
  return t.position();
}

NavMeshSurface* NavAgent::joinSurface() {
  if (surface_ && surface_->crowd()) return surface_;
  NavMeshSurface* s = NavMeshSurface::of(gameObject());
  if (!s) return nullptr;
  const int slot = s->join(*this);
  // Surface and slot are stored together and only after a successful join, so a set surface_
  // implies a valid slot.
  if (slot < 0) return nullptr;
  surface_ = s;
  slot_ = slot;
  return s;
}

// Ends the motion but keeps hasPath_, so an arrived agent still reports its remaining distance.
void NavAgent::halt() {
  arrived_ = true;
  if (!surface_ || !surface_->crowd() || slot_ < 0) return;
  surface_->crowd()->resetMoveTarget(slot_);
  dtCrowdAgent* ag = surface_->crowd()->getEditableAgent(slot_);
  // Without clearing these the agent would brake over several frames from its old speed.
  for (float* v : {ag->vel, ag->nvel, ag->dvel}) v[0] = v[1] = v[2] = 0;
}

bool NavAgent::setDestination(glm::vec3 target) {
  // Recorded even when planning fails, because callers compare new targets with the point asked
  // for.
  requested_ = target;
  NavMeshSurface* s = joinSurface();
  const NavMesh* m = s ? s->mesh() : nullptr;
  if (!m || !m->findPath(feet(), target, corners_)) {
    stop();
    return false;
  }
  glm::vec3 end = corners_.back();
  dtPolyRef endRef = 0;
  // The crowd needs the polygon as well as the point, so the path's end is snapped to the mesh
  // once more to get both.
  if (!m->nearest(end, end, &endRef) || !s->crowd()->requestMoveTarget(slot_, endRef, &end.x)) {
    stop();
    return false;
  }
  s->refresh(*this);
  destination_ = end;
  hasPath_ = true;
  arrived_ = false;
  remaining_ = pathLength(corners_);
  // The order may already be fulfilled. The epsilon keeps a stoppingDistance of 0 reachable
  // despite rounding.
  if (remaining_ <= std::max(stoppingDistance, kArrivedEpsilon)) halt();
  return true;
}

void NavAgent::stop() {
  halt();
  hasPath_ = false;
  remaining_ = 0;
  corners_.clear();
}

void NavAgent::Update() {
  const float dt = Time::deltaTime();
  if (dt <= 0) return;
  NavMeshSurface* s = joinSurface();
  const glm::vec3 before = feet();
  glm::vec3 delta(0);
  if (s) {
    s->stepCrowd(dt);
    // An idle or arrived agent keeps a zero delta, so the crowd cannot push it along, but move
    // still runs and lets it fall.
    if (hasPath_ && !arrived_) {
      const dtCrowdAgent* ag = s->crowd()->getAgent(slot_);
      delta = glm::vec3(ag->npos[0], ag->npos[1], ag->npos[2]) - before;
    }
  }
  move(delta, dt);
  const glm::vec3 now = feet();
  // Measured from the motion that really happened, so an agent held by a wall reports almost none.
  velocity_ = (now - before) / dt;
  const glm::vec3 flat(velocity_.x, 0, velocity_.z);
  if (glm::length(flat) > 0.05f) turnTowards(flat, dt);

  if (hasPath_ && s) {
    std::vector<glm::vec3> left;
    // Planned afresh from the real feet each frame. If no path is found from there, the flat
    // straight-line distance stands in. Once arrived, only a new setDestination sets the agent
    // walking again.
    if (s->mesh()->findPath(now, destination_, left)) remaining_ = pathLength(left);
    else remaining_ = math::flatDistance(now, destination_);
    if (!arrived_ && remaining_ <= std::max(stoppingDistance, kArrivedEpsilon)) halt();
  }
}

void NavAgent::move(glm::vec3 delta, float dt) {
  if (auto* cc = GetComponent<CharacterController>()) {
    // Falling starts from the stick speed: at dt 0.02 the first airborne step has 2 + 9.81 * 0.02,
    // about 2.2 m/s. The crowd's height change is dropped, since the controller finds the ground
    // itself.
    fallSpeed_ = cc->isGrounded() ? kStickSpeed : fallSpeed_ + kGravity * dt;
    cc->Move(glm::vec3(delta.x, -fallSpeed_ * dt, delta.z));
    return;
  }
  if (auto* body = GetComponent<Rigidbody>()) {
    if (body->isKinematic) {
      // A kinematic body has no gravity, so it takes the full delta, height included.
      if (glm::length(delta) >= 1e-6f) body->SweepMove(delta);
      return;
    }
    // On the ground the mover carries the body (up steps, along ramps) and
    // holds it there: gravity and the contacts alone would slide it down any
    // slope steeper than its friction. Off the ground it falls as a body.
    const glm::vec3 flat(delta.x, 0, delta.z);
    const bool onGround = standsOnGround(body->velocity().y);
    body->setUseGravity(!onGround);
    if (onGround) {
      body->setVelocity(glm::vec3(0));
      // Down a ramp as steep as the mover climbs, and onto what is just below.
      const float down = glm::length(flat) + kGroundGap;
      // The drop equals the flat distance, as a 45 degree ramp needs, plus the gap: 0.07 forward
      // sweeps 0.15 down. A standing body is not swept at all.
      if (glm::length(flat) >= 1e-6f) body->SweepMove(flat - glm::vec3(0, down, 0));
      return;
    }
    if (glm::length(flat) >= 1e-6f) body->SweepMove(flat);
    return;
  }
  if (glm::length(delta) < 1e-6f) return;
  transform().setPosition(transform().position() + delta);
}

bool NavAgent::standsOnGround(float verticalSpeed) const {
  // Rising (a jump, a push) is not standing.
  if (verticalSpeed > 0.5f) return false;
  // Starting 0.3 above the feet with length 0.38, the ray reaches 0.08 below them.
  const glm::vec3 from = feet() + glm::vec3(0, kGroundProbe, 0);
  const float cosSlope = std::cos(glm::radians(kWalkableSlope));
  for (const RaycastHit& h : Physics::RaycastAll(from, {0, -1, 0}, kGroundProbe + kGroundGap, kAllLayers,
                                                 QueryTriggers::Ignore)) {
    const GameObject* o = h.gameObject();
    // The ray starts inside the agent, so its own colliders are passed over. The first other hit
    // alone decides: a 30 degree slope (normal y 0.87) holds, a 60 degree one (0.5) does not.
    if (!o || o->transform().IsChildOf(transform())) continue;
    return h.normal.y >= cosSlope;
  }
  return false;
}

void NavAgent::turnTowards(glm::vec3 dir, float dt) {
  const glm::quat want = math::lookRotation(dir);
  // At 360 degrees per second and dt 0.02 one call turns at most 7.2 degrees.
  transform().setRotation(math::rotateTowards(transform().rotation(), want, angularSpeed * dt));
}

void registerNavTypes() {
  // The static's initializer runs once, so repeated calls register nothing twice.
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<NavMeshSurface>("NavMeshSurface");
    r.add<NavAgent>("NavAgent");
    addNavNodes(bt::Nodes::get());
    return true;
  }();
  (void)once;
}

}  // namespace ht
