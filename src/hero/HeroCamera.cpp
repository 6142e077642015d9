/*
 * Poses the camera once per frame, after the updates. Key presses or the hero's idleness choose
 * the mode, and that mode's handler turns the shared angles xAngl and yAngl into a rotation. In
 * third person and orbit the handler also sets finalDist, lets KeepClear settle curDist against
 * walls, and then places the camera from curDist, so those steps have to stay in that order. First
 * person skips the wall test and sits at the head bone. Start has to run first, because it finds
 * the hero and takes the starting angles from the camera.
 */
#include "hero/HeroCamera.h"

#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/math/math.h"
#include "platform/render/renderer.h"
#include "platform/touch/touch.h"

namespace ht {

namespace {

// Into (-180, 180], so an exact half turn goes the positive way.
float wrapHalfTurn(float deg) {
  // fmod keeps the sign of its input, so d lies strictly between -360 and 360 and one correction
  // is enough: 270 becomes -90, -190 becomes 170 and -180 becomes 180.
  float d = std::fmod(deg, 360.0f);
  if (d <= -180.0f) d += 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return d;
}

Camera& cameraOn(Transform& t) {
  Camera* c = t.gameObject().GetComponent<Camera>();
  if (!c) throwMissing("cam", "camera component");
  return *c;
}

// Inactive branches are skipped; a later match in child order wins.
void findLastHead(Transform& t, Ref<Transform>& out) {
  if (!t.gameObject().activeInHierarchy()) return;
  if (t.name() == "head") out = Ref<Transform>(&t);
  for (Transform* c : t.children()) findLastHead(*c, out);
}

}  // namespace

// The range is tested before the cast, so a number without an enumerator is reported: 2 becomes
// Orbit, 3 is refused.
void readField(const Json& j, CameraState& v, LoadContext& ctx) {
  int n = 0;
  readField(j, n, ctx);
  if (n < 0 || n > 2) ctx.fail("expected a camera state 0..2, found " + std::to_string(n));
  v = static_cast<CameraState>(n);
}

void readField(const Json& j, HeroCamera::CamInput& v, LoadContext& ctx) { readField(j, v.mSW, ctx); }

// The key mSW binds to the whole camInput record, which the CamInput overload of readField fills
// from a single number.
void HeroCamera::describe(TypeBuilder<HeroCamera>& t) {
  t.field("collisionLayers", &HeroCamera::collisionLayers)
      .field("heroHeight", &HeroCamera::heroHeight)
      .field("heroDistance", &HeroCamera::heroDistance)
      .field("minDistance", &HeroCamera::minDistance)
      .field("maxDistance", &HeroCamera::maxDistance)
      .field("zoomRate", &HeroCamera::zoomRate)
      .field("zoomDampening", &HeroCamera::zoomDampening)
      .field("xSpeed", &HeroCamera::xSpeed)
      .field("ySpeed", &HeroCamera::ySpeed)
      .field("invertMouseY", &HeroCamera::invertMouseY)
      .field("rotationDampening", &HeroCamera::rotationDampening)
      .field("offsetFromWall", &HeroCamera::offsetFromWall)
      .field("fpsCamDist", &HeroCamera::fpsCamDist)
      .field("useIdleOrbit", &HeroCamera::useIdleOrbit)
      .field("camState", &HeroCamera::camState)
      .field("cam", &HeroCamera::cam)
      .field("headBone", &HeroCamera::headBone)
      .field("minAngleY", &HeroCamera::minAngleY)
      .field("maxAngleY", &HeroCamera::maxAngleY)
      .field("mSW", &HeroCamera::camInput);
}

// Takes back at most one turn before clamping: with limits -50 and 60, 400 becomes 40 and -370
// becomes -10.
float HeroCamera::ClampAngle(float angle, float min, float max) {
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return math::clamp(angle, min, max);
}

// The angles start from the camera's present pose, so cam must be set by now. hCtrl may stay
// empty, as IdleOrbit checks it.
void HeroCamera::Start() {
  hero = Ref<Transform>(&transform());
  hCtrl = Ref<HeroCtrl>(GetComponent<HeroCtrl>());
  const glm::vec3 e = cam->eulerAngles();
  xAngl = e.y;
  yAngl = e.x;
  // Equal distances mean there is nothing to ease on the first frame.
  curDist = desDist = finalDist = heroDistance;
  // A head bone set in content wins over the search by name.
  if (!headBone) findLastHead(*hero, headBone);
}

void HeroCamera::LateUpdate() {
  camInput.doFPS = Input::GetKeyDown(Key::Alpha1);
  camInput.doOrbit = Input::GetKeyDown(Key::Alpha2);
  camInput.do3rdP = Input::GetKeyDown(Key::Alpha3);
  camInput.doLShift = Input::GetKey(Key::LeftShift);
  camInput.mX = Input::GetAxis("Mouse X");

  // A mode key outranks the idle logic, but only in the frame it is pressed; with several pressed
  // at once, first person wins, then orbit.
  if (camInput.doFPS) {
    cameraOn(*cam).fieldOfView = 80;
    camState = CameraState::FirstPerson;
  } else if (camInput.doOrbit) {
    cameraOn(*cam).fieldOfView = 70;
    camState = CameraState::Orbit;
  } else if (camInput.do3rdP) {
    cameraOn(*cam).fieldOfView = 70;
    camState = CameraState::ThirdPerson;
  } else if (useIdleOrbit) {
    IdleOrbit();
  }

  switch (camState) {
    case CameraState::FirstPerson: FirstPerson(); break;
    case CameraState::ThirdPerson: ThirdPerson(); break;
    case CameraState::Orbit: Orbit(); break;
  }
}

// Standing still means both axes are exactly zero. Movement ends only an orbit, so first person is
// kept while the hero walks.
void HeroCamera::IdleOrbit() {
  HeroCtrl* c = hCtrl.get();
  if (!c) return;
  if (c->v == 0 && c->h == 0) {
    c->canRotate = false;
    camState = CameraState::Orbit;
  } else if (camState == CameraState::Orbit) {
    // Only the camera's yaw is used, which keeps the hero upright. The blend is capped at 1 for
    // long frames: a step of 1/60 s gives 0.25, while 0.1 s would give 1.5.
    const glm::quat heading = math::euler(0, cam->eulerAngles().y, 0);
    hero->setRotation(math::lerp(hero->rotation(), heading, std::fmin(1.0f, 15.0f * Time::deltaTime())));
    c->canRotate = true;
    camState = CameraState::ThirdPerson;
  }
}

// Each mode calls this after building its rotation, so the new pitch shows in the next frame, once
// the handler has clamped it. With ySpeed 200, an axis value of 1 turns 4 degrees.
void HeroCamera::PitchInput() {
  const float d = CrossInput::GetAxis("Mouse Y") * ySpeed * 0.02f;
  yAngl = invertMouseY ? yAngl + d : yAngl - d;
}

void HeroCamera::FirstPerson() {
  // The pitch range is narrower here than in the other modes: -50 and 60 become about -33.3 and
  // 54.5.
  yAngl = ClampAngle(yAngl, static_cast<float>(minAngleY) / 1.5f, static_cast<float>(maxAngleY) / 1.1f);
  xAngl = hero->eulerAngles().y;
  const glm::quat r = math::euler(yAngl, xAngl, 0);
  desDist = fpsCamDist;
  // The offsets follow the camera's pose from before this frame's turn.
  const glm::vec3 fwd = cam->forward();
  const glm::vec3 up = cam->up();
  PitchInput();
  cam->setRotation(r);
  // A negative fpsCamDist moves the camera forward: -0.15 puts it 0.15 ahead of the head bone, and
  // a heroHeight of 2 lifts it by 0.5.
  cam->setPosition(headBone->position() - fwd * desDist + up * heroHeight * 0.25f);
}

void HeroCamera::ThirdPerson() {
  finalDist = desDist;
  Log::get().write(" camdis ", camInput.mSW, " distance ", desDist);
  const float camYaw = cam->eulerAngles().y;
  // Follows the hero's yaw along the shorter arc. From 350 towards 10 the difference is 20, not
  // -340; with dampening 3 and a 1/60 s frame, 5% of it is added, giving 351.
  xAngl = camYaw + wrapHalfTurn(hero->eulerAngles().y - camYaw) * math::clamp01(rotationDampening * Time::deltaTime());
  yAngl = ClampAngle(yAngl, static_cast<float>(minAngleY), static_cast<float>(maxAngleY));
  const glm::quat r = math::euler(yAngl, xAngl, 0);
  const glm::vec3 wanted = hero->position() - math::forward(r) * desDist + glm::vec3(0, heroHeight / 1.2f, 0);
  KeepClear(wanted + glm::vec3(0, -1, 1));
  if (!camInput.doLShift) PitchInput();
  PlaceBehindHero(r);
}

void HeroCamera::Orbit() {
  // The zoom step grows with the distance, so it feels even near and far. A positive mSW moves in:
  // 0.1 at distance 5, rate 200 and 1/60 s takes off about 1.67.
  desDist = math::clamp(desDist - camInput.mSW * Time::deltaTime() * static_cast<float>(zoomRate) * std::fabs(desDist),
                        minDistance, maxDistance);
  finalDist = desDist;
  yAngl = ClampAngle(yAngl, static_cast<float>(minAngleY), static_cast<float>(maxAngleY));
  xAngl += camInput.mX * xSpeed * 0.02f;
  const glm::quat r = math::euler(yAngl, xAngl, 0);
  KeepClear(hero->position() - math::forward(r) * desDist + glm::vec3(0, heroHeight / 1.2f, 0));
  if (!camInput.doLShift) PitchInput();
  PlaceBehindHero(r);
}

// The caller sets finalDist to the unblocked distance first; it remains the target when nothing is
// hit.
void HeroCamera::KeepClear(glm::vec3 end) {
  const glm::vec3 start = hero->position() + glm::vec3(0, heroHeight, 0);
  // The hero's own capsule and bone colliders sit on the line (the head right
  // below its start): only what lies beyond the hero may block the view.
  for (const RaycastHit& hit : Physics::LinecastAll(start, end, collisionLayers)) {
    if (hit.transform()->IsChildOf(*hero)) continue;
    // The first hit outside the hero decides, so the order of the hits matters. A nearer wall
    // takes effect at once, to keep the camera from spending frames behind it; a farther one only
    // becomes the target of the easing below.
    finalDist = math::distance(start, hit.point) - offsetFromWall;
    if (finalDist <= curDist) {
      curDist = finalDist;
      return;
    }
    break;
  }
  // Eases out by a share of the gap: from 2.9 towards 5 with dampening 5 and 1/60 s, curDist grows
  // by 0.175.
  curDist += (finalDist - curDist) * math::clamp01(Time::deltaTime() * zoomDampening);
}

// Uses curDist, not desDist, so KeepClear has to run before this in the same frame.
void HeroCamera::PlaceBehindHero(glm::quat r) {
  cam->setRotation(r);
  cam->setPosition(hero->position() - math::forward(r) * curDist + glm::vec3(0, heroHeight / 1.2f, 0));
}

void registerHeroCameraType() {
  // The initialiser of a local static runs once, so repeated calls add the type a single time.
  static const bool once = [] {
    Registry::get().add<HeroCamera>("HeroCamera");
    return true;
  }();
  (void)once;
}

}  // namespace ht
