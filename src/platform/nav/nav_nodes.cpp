/*
 * Supplies behaviour trees with leaves for moving, facing and seeing, built on free functions that
 * hold the actual logic. The move leaves pass a goal to moveTowards, which plans only when needed
 * and reports a step that becomes Success, Failure or Running; the walking itself happens in
 * NavAgent's Update. Leaves aimed at the player use the object given, else the one tagged Player,
 * and fail or answer false when there is neither.
 */
#include "platform/nav/nav_nodes.h"

#include <cmath>
#include <vector>

#include "platform/bt/node.h"
#include "platform/core/engine.h"
#include "platform/math/math.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"

namespace ht {

namespace {
// A target that moved less than this keeps the path the agent has.
constexpr float kRepathDistance = 0.25f;
}  // namespace

MoveStep moveTowards(NavAgent& agent, glm::vec3 point, float speed) {
  // Set before any planning, because setDestination passes the agent's fields to the crowd. Zero
  // or less keeps the agent's own speed.
  if (speed > 0) agent.speed = speed;
  // Against the point asked for, not the path's end: a target just off the
  // mesh would otherwise ask for a new path every frame.
  const glm::vec3 last = agent.requestedDestination();
  // A target asked for at x = 5.0 keeps its path at 5.2 and gets a new one at 5.3. Slow drift adds
  // up, since the comparison is with the last request and not the last call.
  if (!agent.hasPath() || glm::distance(point, last) > kRepathDistance) {
    // The failed order has already stopped the agent and left it without a path, so the next call
    // tries again.
    if (!agent.setDestination(point)) return MoveStep::NoPath;
  }
  return agent.remainingDistance() <= agent.stoppingDistance ? MoveStep::Arrived : MoveStep::Running;
}

bool seesTarget(const GameObject& looker, const GameObject& target, float range, float angle, int mask,
                float eyeHeight, float targetHeight) {
  const Transform& me = looker.transform();
  const glm::vec3 eye = me.position() + glm::vec3(0, eyeHeight, 0);
  const glm::vec3 aim = target.transform().position() + glm::vec3(0, targetHeight, 0);
  const glm::vec3 to = aim - eye;
  // The cheap distance and angle tests come first, so the line is cast only for targets that pass
  // them.
  if (glm::length(to) > range) return false;
  const glm::vec3 flatTo(to.x, 0, to.z), flatFwd(me.forward().x, 0, me.forward().z);
  // The angle is the full width of the view: 120 allows 60 degrees to each side, measured flat. A
  // target straight above or below has no flat direction and passes.
  if (glm::length(flatTo) > 1e-4f && math::angle(flatFwd, flatTo) > angle * 0.5f) return false;
  for (const RaycastHit& h : Physics::LinecastAll(eye, aim, mask, QueryTriggers::Ignore)) {
    const GameObject* o = h.gameObject();
    // The line starts at the looker, so its own colliders must not block it. The first other hit
    // decides: the target is seen only if that hit belongs to it.
    if (!o || o->transform().IsChildOf(me)) continue;
    return o->transform().IsChildOf(target.transform());
  }
  // Nothing in the way counts as seen, so a target without a collider in the mask can still be
  // found.
  return true;
}

bool within(const Transform& a, const Transform& b, float distance) {
  return glm::distance(a.position(), b.position()) <= distance;
}

// Turns one step and judges the result in the same call: 10 degrees off, at 360 degrees per second
// and dt 0.02, leaves 2.8, which is within a tolerance of 5. Standing on the point counts as
// facing it.
bool faceTowards(Transform& t, glm::vec3 point, float angularSpeed, float dt, float tolerance) {
  const glm::vec3 d = point - t.position();
  const glm::vec3 flat(d.x, 0, d.z);
  if (glm::length(flat) < 1e-4f) return true;
  const glm::quat want = math::lookRotation(flat);
  t.setRotation(math::rotateTowards(t.rotation(), want, angularSpeed * dt));
  return math::angle(t.rotation(), want) <= tolerance;
}

// Can still be null when no object has the tag, so callers check the result.
GameObject* playerOr(GameObject* given) { return given ? given : FindWithTag("Player"); }

namespace {

using bt::In;
using bt::Status;
using bt::Tick;

// `remaining` gets the length of the path still to go, for a watcher of
// progress (NeedsProgress) to give up on.
struct MoveToPlayer : bt::Action {
  In<Ref<GameObject>> player;
  In<float> speed{0.0f};
  bt::Out<float> remaining;
  static void describe(bt::LeafBuilder<MoveToPlayer>& b) {
    b.in("player", &MoveToPlayer::player)
        .in("speed", &MoveToPlayer::speed)
        .out("remaining", &MoveToPlayer::remaining, true);
  }
  Status onStart(Tick& t) override {
    auto* agent = t.self.GetComponent<NavAgent>();
    GameObject* p = playerOr(player.get(t).get());
    if (!agent || !p) return Status::Failure;
    const MoveStep step = moveTowards(*agent, p->transform().position(), speed.get(t));
    // Written before the result is judged, so a failed plan reports 0 and not a stale length.
    remaining.set(t, agent->remainingDistance());
    switch (step) {
      case MoveStep::Arrived: return Status::Success;
      case MoveStep::NoPath: return Status::Failure;
      case MoveStep::Running: break;
    }
    return Status::Running;
  }
  void onHalted(Tick& t) override {
    // The agent keeps walking by itself once ordered, so an interrupted leaf has to stop it.
    if (auto* agent = t.self.GetComponent<NavAgent>()) agent->stop();
  }
};

// The points are the route object's children in order (or the route itself
// when it has none); each success moves on to the next, round and round.
struct MoveToPatrolPoint : bt::Action {
  In<Ref<GameObject>> route;
  In<float> speed{0.0f};
  // Lives in the leaf and is left alone when it is halted, so the patrol resumes at the same
  // point.
  std::size_t next = 0;
  static void describe(bt::LeafBuilder<MoveToPatrolPoint>& b) {
    b.in("route", &MoveToPatrolPoint::route).in("speed", &MoveToPatrolPoint::speed);
  }
  Status onStart(Tick& t) override {
    auto* agent = t.self.GetComponent<NavAgent>();
    GameObject* r = route.get(t).get();
    if (!agent || !r) return Status::Failure;
    const auto& kids = r->transform().children();
    const std::size_t n = kids.empty() ? 1 : kids.size();
    // The modulo matters when children were removed since the last run: next = 3 with two left
    // picks child 1.
    const Transform& point = kids.empty() ? r->transform() : *kids[next % n];
    switch (moveTowards(*agent, point.position(), speed.get(t))) {
      case MoveStep::Arrived:
        // Three points are visited 0, 1, 2, 0.
        next = (next + 1) % n;
        return Status::Success;
      case MoveStep::NoPath:
        next = (next + 1) % n;  // an unreachable point is skipped next time
        return Status::Failure;
      case MoveStep::Running: break;
    }
    return Status::Running;
  }
  void onHalted(Tick& t) override {
    if (auto* agent = t.self.GetComponent<NavAgent>()) agent->stop();
  }
};

// Turns only while it is being run, so unlike the move leaves it has nothing to stop when halted.
struct FacePlayer : bt::Action {
  In<Ref<GameObject>> player;
  In<float> angularSpeed{360.0f};
  In<float> tolerance{5.0f};
  static void describe(bt::LeafBuilder<FacePlayer>& b) {
    b.in("player", &FacePlayer::player)
        .in("angularSpeed", &FacePlayer::angularSpeed)
        .in("tolerance", &FacePlayer::tolerance);
  }
  Status onStart(Tick& t) override {
    GameObject* p = playerOr(player.get(t).get());
    if (!p) return Status::Failure;
    return faceTowards(t.self.transform(), p->transform().position(), angularSpeed.get(t), t.dt, tolerance.get(t))
               ? Status::Success
               : Status::Running;
  }
};

struct SeesPlayer : bt::Condition {
  In<Ref<GameObject>> player;
  In<float> range{15.0f};
  In<float> angle{120.0f};
  In<float> mask{-1.0f};  // a layer mask, as a number
  In<float> eyeHeight{1.6f};
  In<float> targetHeight{1.0f};
  static void describe(bt::LeafBuilder<SeesPlayer>& b) {
    b.in("player", &SeesPlayer::player)
        .in("range", &SeesPlayer::range)
        .in("angle", &SeesPlayer::angle)
        .in("mask", &SeesPlayer::mask)
        .in("eyeHeight", &SeesPlayer::eyeHeight)
        .in("targetHeight", &SeesPlayer::targetHeight);
  }
  bool check(Tick& t) override {
    GameObject* p = playerOr(player.get(t).get());
    // The cast makes the default -1 an int with all bits set, every layer; 5 would select layers 0
    // and 2.
    return p && seesTarget(t.self, *p, range.get(t), angle.get(t), static_cast<int>(mask.get(t)),
                           eyeHeight.get(t), targetHeight.get(t));
  }
};

struct PlayerWithin : bt::Condition {
  In<Ref<GameObject>> player;
  In<float> distance{2.0f};
  static void describe(bt::LeafBuilder<PlayerWithin>& b) {
    b.in("player", &PlayerWithin::player).in("distance", &PlayerWithin::distance);
  }
  bool check(Tick& t) override {
    GameObject* p = playerOr(player.get(t).get());
    // Distance includes height: a player 3 m straight above is not within 2.
    return p && within(t.self.transform(), p->transform(), distance.get(t));
  }
};

}  // namespace

// The strings are the registered names, independent of the C++ type names; registerNavTypes makes
// this call once.
void addNavNodes(bt::Nodes& n) {
  n.add<MoveToPlayer>("MoveToPlayer");
  n.add<MoveToPatrolPoint>("MoveToPatrolPoint");
  n.add<FacePlayer>("FacePlayer");
  n.add<SeesPlayer>("SeesPlayer");
  n.add<PlayerWithin>("PlayerWithin");
}

}  // namespace ht
