// Climbing: the climb-entry step of _Base, the search for a climb target, the
// climb state's handler and its six sub-states. The hero is placed by code
// here; root motion stays off while climbing.
#include <cmath>
#include <string_view>

#include "hero/HeroCtrl.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/math/math.h"

namespace ht {

namespace {

// The enumerator's number is the index, so the table must stay in the enum's order; a value
// outside 0 to 6 gives "?".
const char* climbStateName(ClimbState s) {
  static const char* const names[] = {"Climb", "Top", "Corner", "Wall", "Area", "Edge", "None"};
  const int i = static_cast<int>(s);
  return i >= 0 && i < 7 ? names[i] : "?";
}

// A hit whose collider is already gone names no object: it counts as a miss.
Transform* hitTransform(const RaycastHit& hit) { return hit.collider ? hit.transform() : nullptr; }

bool isNamed(const Transform& t, std::string_view n) { return t.name() == n; }

// Covers a share of the remaining distance, so the motion slows as it nears the target. At rate 11
// and a 0.02 s frame the share is 0.22; the clamp keeps a long frame from overshooting.
void lerpTowards(Transform& t, glm::vec3 target, float rate) {
  const glm::vec3 p = t.position();
  t.setPosition(p + (target - p) * math::clamp01(rate * Time::deltaTime()));
}

float fraction(float x) { return x - std::floor(x); }

// Two decimals, halves to even, as the distance matching compares them.
double twoDecimals(float x) { return std::nearbyint(static_cast<double>(x) * 100.0); }

}  // namespace

// ---- entry from the base state ----

Step HeroCtrl::climbEntryStep() {
  if (!canClimb) return Step::EndFrame;
  CheckClimb();
  if (climbState == ClimbState::None) return Step::Continue;
  takeClimbHold();
  return Step::Continue;
}

// The search found a hold and has taken the body: the climb state takes over.
void HeroCtrl::takeClimbHold() {
  if (!animCtrl.climb) {
    // The search has already taken hold of the body: give it back, or the
    // hero would hang in the base state without gravity.
    if (!climbAssetReported_) {
      Log::get().error("HeroCtrl on ", gameObject().path(), ": animCtrl.climb is not set, so the hero cannot climb");
      climbAssetReported_ = true;
    }
    rb->setKinematic(false);
    curT = nullptr;
    climbState = ClimbState::None;
    return;
  }
  a->setController(animCtrl.climb);
  StartCoroutine(JustHolster());
  baseState = BaseState::Climb;
  traceClimbState();
}

// ---- the search ----

void HeroCtrl::CheckClimb() {
  if (!canClimb || !doClimb) return;
  const bool upward = v >= 0.2f;
  const bool downward = v <= -0.2f;
  // With v strictly between -0.2 and 0.2 nothing is searched, and climbState keeps its value.
  if (!upward && !downward) return;
  // A hero jumping in the base state only reaches what is right at hand.
  climbCheckDistance = (grounded || baseState != BaseState::Base) ? cacheDist : 0.4f;
  if (upward)
    climbSearchUp();
  else
    climbSearchDown();
}

// The steps every accepted hit shares: the angle test, taking the object and
// its hang point, and turning the hero to it. False when the hit is ignored.
bool HeroCtrl::takeClimbHit(const RaycastHit& hit, bool upward, bool stopOnTop) {
  Transform* t = hitTransform(hit);
  if (!t) return false;
  Transform& me = *hero;
  if (math::angle(me.right(), t->right()) >= 60) return false;
  // Once isTop is set, an upward search takes no further hold; the downward search passes false,
  // so a top piece can still be left that way.
  if (stopOnTop && isTop) return false;
  // Hitting the object already held keeps the old hang point, so repeated searches do not shift
  // the target ClimbTo is heading for.
  if (curT.get() != t) {
    curT = t;
    nextPoint = hit.point;
  }
  const glm::vec3 e = t->eulerAngles();
  // Yaw follows the object and roll is dropped; pitch is kept going up only. An object at (20, 90,
  // 5) turns the hero to (20, 90, 0) upward and (0, 90, 0) downward.
  me.setRotation(math::euler(upward ? e.x : 0.0f, e.y, 0));
  return true;
}

// Picks the sub-state from the object's name, so takeClimbHit must have set curT first. An unknown
// name gives None, which ends a climb in progress. The flags set at the end tell ClimbTo to start
// one approach animation and which of the four to use.
void HeroCtrl::classifyClimbHit(float distance, bool upward) {
  const Transform& t = *curT;
  if (isNamed(t, "climbObject") || isNamed(t, "climbObjectOh") || isNamed(t, "climbObjectTop") ||
      isNamed(t, "climbObjectTopOh")) {
    climbState = ClimbState::Climb;
    rb->setKinematic(true);
    if (isNamed(t, "climbObjectOh") || isNamed(t, "climbObjectTopOh")) isOverhang = true;
    if (isNamed(t, "climbObjectTop") || isNamed(t, "climbObjectTopOh")) isTop = true;
  } else if (isNamed(t, "climbArea")) {
    climbState = ClimbState::Area;
    rb->setKinematic(true);
  } else {
    climbState = ClimbState::None;
  }
  isClimb = true;
  climbUp = upward;
  climbLong = distance > 1;
}

// Looks in two stages. A ray of length 1 from 1.3 above the hero's position takes a climbWall, and
// any other live hit ends the search. If the ray meets nothing, a capsule lying from one unit
// ahead to one unit behind is swept up from edge height by climbCheckDistance.
void HeroCtrl::climbSearchUp() {
  Transform& me = *hero;
  const glm::vec3 pos = me.position();
  const glm::vec3 fwd = me.forward();
  RaycastHit hit;
  if (Physics::Raycast(pos + 1.3f * me.up(), fwd, hit, 1, climbLayers)) {
    Transform* t = hitTransform(hit);
    if (!t) return;
    if (isNamed(*t, "climbWall")) {
      if (!takeClimbHit(hit, true, true)) return;
      a->SetInteger("RandomM", Random::range(0, 3));
      rb->setKinematic(true);
      // Lets EdgeClimb go on to the pull-up when WallClimb hands over near the wall's top.
      isTop = true;
      // From the ground the hero can start on the wall directly; in the air, Area sends it through
      // ClimbTo first, which brings it to the hang point and then switches to Wall.
      climbState = grounded ? ClimbState::Wall : ClimbState::Area;
    }
    // Anything else right in front at chest height blocks the reach above.
    isClimb = true;
    climbUp = false;
    climbLong = hit.distance > 1;
    return;
  }
  const glm::vec3 p1 = pos + heightOffsetToEdge * math::kUp + fwd;
  const glm::vec3 p2 = p1 - 2.0f * fwd;
  if (!Physics::CapsuleCast(p1, p2, climbCheckRadius, math::kUp, hit, climbCheckDistance, climbLayers)) return;
  if (!takeClimbHit(hit, true, true)) return;
  a->SetInteger("RandomM", Random::range(0, 3));
  classifyClimbHit(hit.distance, true);
}

void HeroCtrl::climbSearchDown() {
  Transform& me = *hero;
  const glm::vec3 fwd = me.forward();
  const glm::vec3 p1 = me.position() + heightOffsetToEdge * me.up() + fwd;
  const glm::vec3 p2 = p1 - 2.0f * fwd;
  RaycastHit hit;
  if (!Physics::CapsuleCast(p1, p2, climbCheckRadius, -me.up(), hit, climbCheckDistance, climbLayers)) return;
  if (!takeClimbHit(hit, false, false)) return;
  // Cleared before the classification, which sets it again if the object found below is itself a
  // top piece.
  isTop = false;
  a->SetBool("Top", false);
  a->SetInteger("RandomM", Random::range(0, 3));
  classifyClimbHit(hit.distance, false);
}

// ---- the climb state ----

void HeroCtrl::_Climb() {
  if (climbLost()) return;
  st = a->GetCurrentAnimatorStateInfo(0);
  const ClimbState ran = climbState;
  switch (climbState) {
    case ClimbState::Climb:
    case ClimbState::Area: ClimbTo(); break;
    case ClimbState::Top:
      isTop = false;
      PullUp();
      break;
    case ClimbState::Corner: CornerLerp(climbSpeed); break;
    case ClimbState::Wall: WallClimb(); break;
    case ClimbState::Edge: EdgeClimb(); break;
    case ClimbState::None:
      if (!reset) ExitClimb();
      CheckClimb();
      // The exit has just handed the hero to the base state: a hold found in
      // the same frame (the climb key right after a jump off) is taken as the
      // base state's entry would, not left holding a kinematic body in the air.
      if (baseState == BaseState::Base && climbState != ClimbState::None) takeClimbHold();
      break;
  }
  // The None case leaves reset to the exit it guards.
  if (ran != ClimbState::None) reset = false;
  if (doJumpDown) {
    climbState = ClimbState::None;
    jumpOffNext = v != 0;
  }
  if (!a->IsInTransition(0)) {
    if (st.IsTag("Jump")) a->SetBool("Jump", false);
    if (st.IsTag("Oh")) {
      a->SetBool("Overhang", false);
      isOverhang = false;
    }
  }
  traceClimbState();
}

// Brings the hero to the hang point. The approach bool is raised once, as isClimb is cleared with
// it, and the body stays put while a "Pre" state plays.
void HeroCtrl::ClimbTo() {
  if (isClimb) {
    const char* approach = climbUp ? (climbLong ? "Climb" : "ClimbShort") : (climbLong ? "ClimbDown" : "ClimbDownShort");
    a->SetBool(approach, true);
    isClimb = false;
  }
  if (grounded && v < 0) climbState = ClimbState::None;
  if (st.IsTag("Pre")) return;
  Transform& me = *hero;
  // nextPoint is on the object, so the body's origin belongs one edge height below it and one wall
  // offset back from it.
  const glm::vec3 target = nextPoint - heightOffsetToEdge * me.up() - climbOffsetToWall * me.forward();
  lerpTowards(me, target, climbSpeed * 11);
  // The easing only creeps up on the target, so a 0.1 tolerance ends the approach. All four bools
  // are cleared because the one raised is not remembered.
  if (math::distance(me.position(), target) < 0.1f) {
    for (const char* b : {"Climb", "ClimbShort", "ClimbDown", "ClimbDownShort"}) a->SetBool(b, false);
    if (isOverhang) a->SetBool("Overhang", true);
    climbState = isNamed(*curT, "climbArea") || isNamed(*curT, "climbWall") ? ClimbState::Wall : ClimbState::Edge;
  }
}

void HeroCtrl::WallClimb() {
  if (grounded && v < 0) climbState = ClimbState::None;
  Transform& me = *hero;
  const glm::vec3 local = curT->InverseTransformPoint(me.position());
  a->SetBool("WallClimb", true);
  // The wall's origin marks its top: near it the hero hangs from the edge.
  if (std::abs(local.y) < 1.1f * heightOffsetToEdge) {
    a->SetBool("WallClimb", false);
    climbState = ClimbState::Edge;
    return;
  }
  // Done before the test on v, so the hero settles at the right distance from the wall even while
  // not climbing.
  MatchP(std::abs(local.z), climbOffsetToWall, math::kForward, math::kBack);
  if (v == 0) return;
  const glm::vec3 pos = me.position();
  glm::vec3 target;
  if (v > 0) {
    target = pos + me.up();
  } else {
    target = pos - me.up();
    // Going down, the hold ends when no climbable surface lies within climbOffsetToWall ahead or
    // the ground is reached.
    if (!Physics::Raycast(pos, me.forward(), climbOffsetToWall, climbLayers) || grounded)
      climbState = ClimbState::None;
  }
  // The target is one unit away, so the rate is in effect a speed: climbSpeed 1 and a 0.02 s frame
  // move the hero 0.026 units.
  lerpTowards(me, target, climbSpeed * 1.3f);
}

// Keeps the hero at its two offsets from the edge, moves it sideways, and decides whether to turn
// a corner, pull up, let go or look for another hold. Sideways moves and the pull-up wait for
// blends and "Oh" states to finish.
void HeroCtrl::EdgeClimb() {
  Transform& me = *hero;
  const glm::vec3 local = curT->InverseTransformPoint(me.position());
  MatchP(std::abs(local.z), climbOffsetToWall, math::kForward, math::kBack);
  MatchP(std::abs(local.y), heightOffsetToEdge, math::kUp, math::kDown);
  if (isOverhang) a->SetBool("Overhang", true);

  if (!st.IsTag("Oh") && !a->IsInTransition(0)) {
    if (h != 0) {
      const float dt = Time::deltaTime();
      const float phase = fraction(st.normalizedTime);
      // Undoes the offsets ClimbTo applies, giving the grip point on the edge, from which the
      // sideways sweep looks for an adjoining piece.
      const glm::vec3 origin = me.position() + climbOffsetToWall * me.forward() + heightOffsetToEdge * me.up();
      const bool toRight = h > 0;
      RaycastHit hit;
      if (Physics::SphereCast(origin, 0.2f, toRight ? me.right() : -me.right(), hit, 0.4f, climbLayers)) {
        if (Transform* t = hitTransform(hit)) {
          nextPoint = hit.point;
          curT = t;
          a->SetBool(toRight ? "CornerR" : "CornerL", true);
          // Signed, because CornerLerp always applies it along the hero's right: negative reaches
          // left.
          cornerReach = toRight ? 0.4f : -0.4f;
          climbState = ClimbState::Corner;
        }
      }
      // The shimmy cycle: right is quick in its first half, left in its second.
      float step;
      // With a 0.02 s frame and phase 0.25, the step is 0.018 to the right but only 0.006 to the
      // left.
      if (toRight)
        step = phase < 0.5f ? dt * 0.9f : dt * 0.3f;
      else
        step = phase < 0.5f ? -(dt * 0.3f) : -(dt * 0.9f);
      me.setPosition(me.position() + curT->right() * step);
    }
    // Tested after the corner, so Top replaces Corner when both apply in one frame.
    if (isTop && doClimb) {
      a->SetBool("Top", true);
      climbState = ClimbState::Top;
    }
  }

  // local.x is measured in the object's own space and was taken before this frame's moves. At 0.46
  // the hero hangs by the right end, at 0.5 it lets go; the left mirrors this. Between the limits
  // both hang bools are cleared and a new hold may be sought.
  if (local.x >= 0.44f) {
    a->SetBool("HangR", true);
    if (local.x >= 0.5f) climbState = ClimbState::None;
  } else if (local.x <= -0.44f) {
    a->SetBool("HangL", true);
    if (local.x <= -0.5f) climbState = ClimbState::None;
  } else {
    a->SetBool("HangL", false);
    a->SetBool("HangR", false);
    if (!a->IsInTransition(0)) CheckClimb();
  }
}

// Swings the hero onto the piece EdgeClimb put in curT. The target is built from the hero's own
// axes, so it moves as the hero turns.
void HeroCtrl::CornerLerp(float speed) {
  Transform& me = *hero;
  const float angle = math::angle(me.right(), curT->right());
  // The last 15 degrees run at nearly four times the rate, since easing alone would take long to
  // reach the 0.01 degrees that end the turn.
  const float rate = (angle <= 15 ? 15.0f : 4.0f) * speed;
  a->SetBool("HangL", false);
  a->SetBool("HangR", false);
  const glm::vec3 target =
      nextPoint + cornerReach * me.right() - climbOffsetToWall * me.forward() - heightOffsetToEdge * me.up();
  lerpTowards(me, target, rate);
  me.setRotation(math::lerp(me.rotation(), curT->rotation(), rate * Time::deltaTime()));
  if (angle <= 0.01f) {
    const glm::vec3 local = curT->InverseTransformPoint(me.position());
    MatchP(std::abs(local.z), climbOffsetToWall, math::kForward, math::kBack);
    a->SetBool("CornerL", false);
    a->SetBool("CornerR", false);
    climbState = ClimbState::Edge;
  }
}

// The animation's progress times the pull-up: y movement up to 0.4, z movement up to 0.6, then the
// body is freed with horizontal velocity held at zero until 1. With climbSpeed 1 and a one-second
// state that is 3.2 units along y and 0.5 along z. Past 1, None leads to the exit.
void HeroCtrl::PullUp() {
  if (!st.IsTag("Top") || a->IsInTransition(0)) return;
  const float t = st.normalizedTime;
  const float dt = Time::deltaTime();
  Transform& me = *hero;
  if (t <= 0.4f) {
    me.Translate({0, dt * climbSpeed * 8, 0}, true);
  } else if (t <= 0.6f) {
    me.Translate({0, 0, dt * climbSpeed * 2.5f}, true);
    if (!rb->isKinematic) rb->setVelocity({0, rb->velocity().y, 0});
  } else if (t <= 1) {
    if (rb->isKinematic) rb->setKinematic(false);
    rb->setVelocity({0, rb->velocity().y, 0});
  } else {
    climbState = ClimbState::None;
  }
}

void HeroCtrl::MatchP(float dist, float desiredDist, glm::vec3 positive, glm::vec3 negative) {
  if (twoDecimals(dist) == twoDecimals(desiredDist)) return;
  const float b = climbSpeed * Time::deltaTime();
  const float fast = b * 2 * smoothDistanceSpeed;
  const float slow = b / (smoothDistanceSpeed / 1.5f);
  if (dist > desiredDist)
    hero->Translate(positive * (dist > desiredDist + 0.1f ? fast : slow), true);
  else if (dist < desiredDist)
    hero->Translate(negative * (dist < desiredDist - 0.1f ? fast : slow), true);
}

void HeroCtrl::ExitClimb() {
  if (!animCtrl.climb) return;
  rb->setKinematic(false);
  isTop = false;
  isOverhang = false;
  // Stands the hero upright, keeping only the object's yaw; this must come before curT is cleared.
  hero->setRotation(math::euler(0, curT->eulerAngles().y, 0));
  curT = nullptr;
  climbState = ClimbState::None;
  if (animCtrl.baseC) a->setController(animCtrl.baseC);
  baseState = BaseState::Base;
  reset = true;
}

// ---- losing hold ----

// The climb object removed, switched off or left without a collider under the
// hero: let go at once rather than hang on nothing. (Without a climbing
// controller the exit does nothing, so the object matters only to a hold.)
bool HeroCtrl::climbLost() {
  // An exit still pending counts as well as a hold, because ExitClimb reads curT.
  const bool needsObject = climbState != ClimbState::None || (!reset && animCtrl.climb);
  if (!needsObject) return false;
  Transform* t = curT.get();
  const Collider* c = t ? t->gameObject().GetComponent<Collider>() : nullptr;
  if (t && t->gameObject().activeInHierarchy() && c && c->enabled()) return false;
  if (!t) Log::get().error("HeroCtrl on ", gameObject().path(), ": curT is missing; the climb ends");
  abandonClimb();
  return true;
}

// Does the work of ExitClimb without relying on curT or a climbing controller, and also drops an
// approach that has not started.
void HeroCtrl::abandonClimb() {
  rb->setKinematic(false);
  isTop = false;
  isOverhang = false;
  isClimb = false;
  const Transform* t = curT.get();
  // Without an object to face, the hero keeps its own yaw.
  const float yaw = (t ? *t : *hero).eulerAngles().y;
  hero->setRotation(math::euler(0, yaw, 0));
  curT = nullptr;
  climbState = ClimbState::None;
  // Installing the base controller also puts every climb parameter back.
  if (animCtrl.baseC) a->setController(animCtrl.baseC);
  baseState = BaseState::Base;
  reset = true;
  traceClimbState();
}

void HeroCtrl::traceClimbState() {
  // Logs changes only, so it can be called every frame.
  if (climbState == climbTraced_) return;
  climbTraced_ = climbState;
  Log::get().trace("hero ", gameObject().path(), " climbState ", climbStateName(climbState));
}

}  // namespace ht
