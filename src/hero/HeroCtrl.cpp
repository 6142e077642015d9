/*
 * Loads the hero's settings from content, prepares its body once in Start and then runs it frame
 * by frame. Update samples the input first, then probes the ground, then hands both to the
 * Animator, and after that lets one handler, picked by baseState, act on the shared fields these
 * steps filled. A pull-up in progress takes the frame in place of the handler. The body's pitch
 * waits for LateUpdate.
 */
#include "hero/HeroCtrl.h"

#include <functional>
#include <iterator>
#include <utility>

namespace ht {

namespace {

using W = HeroCtrl::Weapons;
// The label table below keeps the same order, entry for entry: setLabel pairs the two by index and
// counts by this one, so a weapon added here needs its label at the same place there.
const std::pair<const char*, Ref<GameObject> W::*> kWeaponFields[] = {
    {"sword_Hand", &W::sword_Hand},   {"sword_Holster", &W::sword_Holster}, {"bow_Hand", &W::bow_Hand},
    {"bow_Holster", &W::bow_Holster}, {"bow_Quiver", &W::bow_Quiver},       {"rifle_Hand", &W::rifle_Hand},
    {"rifle_Holster", &W::rifle_Holster}, {"pistol_Hand", &W::pistol_Hand}, {"pistol_Holster", &W::pistol_Holster},
};
// Labels name the record too, so a missing weapon says which one.
const char* const kWeaponLabels[] = {
    "weapons.sword_Hand", "weapons.sword_Holster", "weapons.bow_Hand",
    "weapons.bow_Holster", "weapons.bow_Quiver", "weapons.rifle_Hand",
    "weapons.rifle_Holster", "weapons.pistol_Hand", "weapons.pistol_Holster",
};

using AC = HeroCtrl::AnimControllers;
const std::pair<const char*, AnimControllerRef AC::*> kAnimFields[] = {
    {"baseC", &AC::baseC}, {"climb", &AC::climb}, {"swim", &AC::swim}, {"fly", &AC::fly}};
const char* const kAnimLabels[] = {"animCtrl.baseC", "animCtrl.climb", "animCtrl.swim", "animCtrl.fly"};

}  // namespace

// The number is how many members the enumeration has: BaseState runs from 0 to 5, hence 6. It has
// to grow with the enumeration.
void readField(const Json& j, BaseState& v, LoadContext& ctx) { readEnum(j, v, 6, ctx); }
void readField(const Json& j, WeaponState& v, LoadContext& ctx) { readEnum(j, v, 7, ctx); }
void readField(const Json& j, ClimbState& v, LoadContext& ctx) { readEnum(j, v, 7, ctx); }

void readField(const Json& j, HeroCtrl::Weapons& v, LoadContext& ctx) {
  readRecord(j, v, kWeaponFields, ctx);
}
void readField(const Json& j, HeroCtrl::AnimControllers& v, LoadContext& ctx) {
  readRecord(j, v, kAnimFields, ctx);
}
// The name passed in is ignored, since each field takes its own full label from the table.
void setLabel(HeroCtrl::Weapons& w, const char*) {
  for (std::size_t i = 0; i < std::size(kWeaponFields); ++i) (w.*(kWeaponFields[i].second)).setName(kWeaponLabels[i]);
}
void setLabel(HeroCtrl::AnimControllers& c, const char*) {
  for (std::size_t i = 0; i < std::size(kAnimFields); ++i) (c.*(kAnimFields[i].second)).setName(kAnimLabels[i]);
}

void HeroCtrl::describe(TypeBuilder<HeroCtrl>& t) {
  // The strings are the names content uses, so renaming one breaks the levels that set it. h, v
  // and mX can be loaded too, but each Update samples over them.
  t.field("groundLayers", &HeroCtrl::groundLayers)
      .field("wallRunLayers", &HeroCtrl::wallRunLayers)
      .field("canRotate", &HeroCtrl::canRotate)
      .field("rotSpeed", &HeroCtrl::rotSpeed)
      .field("baseDrag", &HeroCtrl::baseDrag)
      .field("animSpeed", &HeroCtrl::animSpeed)
      .field("moveSpeed", &HeroCtrl::moveSpeed)
      .field("canJump", &HeroCtrl::canJump)
      .field("jumpHeight", &HeroCtrl::jumpHeight)
      .field("groundedDistance", &HeroCtrl::groundedDistance)
      .field("setFloatDampTime", &HeroCtrl::setFloatDampTime)
      .field("canEvade", &HeroCtrl::canEvade)
      .field("doubleTapSpeed", &HeroCtrl::doubleTapSpeed)
      .field("canWallRun", &HeroCtrl::canWallRun)
      .field("coolDownSec_WallRun", &HeroCtrl::coolDownSec_WallRun)
      .field("coolDownSec_DrawHolster", &HeroCtrl::coolDownSec_DrawHolster)
      .field("coolDownSec_NextWeapon", &HeroCtrl::coolDownSec_NextWeapon)
      .field("coolDownSec_Evade", &HeroCtrl::coolDownSec_Evade)
      .field("canClimb", &HeroCtrl::canClimb)
      .field("climbLayers", &HeroCtrl::climbLayers)
      .field("climbSpeed", &HeroCtrl::climbSpeed)
      .field("climbCheckRadius", &HeroCtrl::climbCheckRadius)
      .field("climbCheckDistance", &HeroCtrl::climbCheckDistance)
      .field("climbOffsetToWall", &HeroCtrl::climbOffsetToWall)
      .field("heightOffsetToEdge", &HeroCtrl::heightOffsetToEdge)
      .field("smoothDistanceSpeed", &HeroCtrl::smoothDistanceSpeed)
      .field("canSwim", &HeroCtrl::canSwim)
      .field("swimSpeed", &HeroCtrl::swimSpeed)
      .field("diveRotSpeed", &HeroCtrl::diveRotSpeed)
      .field("waterDrag", &HeroCtrl::waterDrag)
      .field("offsetToSurf", &HeroCtrl::offsetToSurf)
      .field("liftVector", &HeroCtrl::liftVector)
      .field("canFly", &HeroCtrl::canFly)
      .field("flySpeed", &HeroCtrl::flySpeed)
      .field("flyRotSpeed", &HeroCtrl::flyRotSpeed)
      .field("flyDrag", &HeroCtrl::flyDrag)
      .field("canRagdoll", &HeroCtrl::canRagdoll)
      .field("startRagTime", &HeroCtrl::startRagTime)
      .field("endRagForce", &HeroCtrl::endRagForce)
      .field("useIdleFeetPlacement", &HeroCtrl::useIdleFeetPlacement)
      .field("baseState", &HeroCtrl::baseState)
      .field("weaponState", &HeroCtrl::weaponState)
      .field("climbState", &HeroCtrl::climbState)
      .field("groundcheck", &HeroCtrl::groundcheck)
      .field("startRagdoll", &HeroCtrl::startRagdoll)
      .field("endRagdoll", &HeroCtrl::endRagdoll)
      .field("h", &HeroCtrl::h)
      .field("v", &HeroCtrl::v)
      .field("mX", &HeroCtrl::mX)
      .field("weapons", &HeroCtrl::weapons)
      .field("animCtrl", &HeroCtrl::animCtrl)
      .field("list", &HeroCtrl::list)
      .field("effect", &HeroCtrl::effect)
      .field("landingEffect", &HeroCtrl::landingEffect)
      .field("pitchBody", &HeroCtrl::pitchBody)
      .field("pitchPivotHeight", &HeroCtrl::pitchPivotHeight)
      .field("effectFire", &HeroCtrl::effectFire)
      .field("effectvegitable", &HeroCtrl::effectvegitable)
      .field("effectColorBomb", &HeroCtrl::effectColorBomb)
      .field("insPointEffect", &HeroCtrl::insPointEffect)
      .field("insPointEffectHammer", &HeroCtrl::insPointEffectHammer)
      .field("insPointEffectVB1", &HeroCtrl::insPointEffectVB1)
      .field("insPointEffectVB2", &HeroCtrl::insPointEffectVB2)
      .field("insPointEffectVB3", &HeroCtrl::insPointEffectVB3)
      .op("AudioPlay", &HeroCtrl::AudioPlay);
}

void HeroCtrl::Start() {
  a = GetComponent<Animator>();
  col = GetComponent<CapsuleCollider>();
  hero = &transform();
  rb = GetComponent<Rigidbody>();

  a->speed = animSpeed;
  if (a->layerCount() > 1) a->SetLayerWeight(1, 1);

  // A height of 2 about a centre 1 up spans 0 to 2, which puts the feet at the object's origin.
  // groundProbe starts its ray from this centre.
  col->setCenter({0, 1, 0});
  col->setHeight(2);

  rb->setMass(3);
  // Contacts cannot tip the upright body over; turning it is left to code.
  rb->freezeRotation(true, true, true);

  Physics::IgnoreLayerCollision(8, 9, true);

  cacheDist = climbCheckDistance;

  cam = FindWithTag("MainCamera");

  bones.clear();
  // Walks the hierarchy parent first, starting with the hero itself. It is a std::function because
  // the lambda has to call itself by name.
  std::function<void(Transform&)> collect = [&](Transform& t) {
    // Returning before the children are visited leaves out the whole branch under an inactive
    // object.
    if (!t.gameObject().activeInHierarchy()) return;
    bones.push_back(Ref<Transform>(&t));
    for (Transform* c : t.children()) collect(*c);
  };
  collect(transform());
  for (const Ref<Transform>& b : bones) {
    GameObject& o = b->gameObject();
    // Should several bones carry this name, the last one visited is kept.
    if (b->name() == "root") rootB = b;
    // The bones' own bodies must not fall or be pushed while the animation poses them, so they
    // turn kinematic and their colliders become triggers. The hero's main body and capsule are in
    // the same list and are skipped, as they do the real moving and colliding.
    if (auto* body = o.GetComponent<Rigidbody>(); body && body != rb.get()) body->setKinematic(true);
    if (auto* c = o.GetComponent<Collider>(); c && c != col.get()) c->setTrigger(true);
  }

  liftVector = {0, 2, 0};

  StartCoroutine(NextWeapon());

  srcBtnClick = gameObject().AddComponent<AudioSource>();

  // True means no special attack is running; CoolDownRing takes false for busy. The field is false
  // until this line, so without it the hero would look locked from the first frame.
  AttackCallingOne = true;
}

void HeroCtrl::Update() {
  sampleInput();
  // Sampling comes before this check, so the input fields stay current even when the Animator is
  // gone.
  if (!a) return;
  groundProbe();
  feedParameters();
  // The ground state and the Animator's parameters are already up to date here, so a pull-up holds
  // back the state handler alone.
  if (pullUpStep()) return;
  // Chosen once a frame: a handler that changes baseState hands over to the new state's handler in
  // the next Update.
  switch (baseState) {
    case BaseState::Base: _Base(); break;
    case BaseState::Climb: _Climb(); break;
    case BaseState::Swim: _Swim(); break;
    case BaseState::Fly: _Fly(); break;
    case BaseState::Combat: _Combat(); break;
    case BaseState::PhysX: _PhysX(); break;
  }
}

// After every update of the frame, once the animation pose exists.
void HeroCtrl::LateUpdate() { bodyPitchStep(); }

void HeroCtrl::sampleInput() {
  using namespace CrossInput;
  // A paused level takes no orders: a key pressed behind the pause panel would
  // act on the resume. Held reads stay as they are.
  const bool live = Time::timeScale() != 0;
  auto keyDown = [live](Key k) { return GetKeyDown(k) && live; };
  auto mouseDown = [live](int b) { return GetMouseButtonDown(b) && live; };
  doLShift = GetKey(Key::LeftShift);
  // Holding left shift stops the look axis from reaching mX, which is why doLShift is read first.
  mX = doLShift ? 0.0f : GetAxis("Mouse X");
  h = GetAxis("Horizontal");
  v = GetAxis("Vertical");
  doJumpDown = GetButtonDown("Jump") && live;
  doAtk1Down = mouseDown(0);
  doAtk1 = GetMouseButton(0);
  doAtk2Down = mouseDown(1);
  doAtk2 = GetMouseButton(1);
  doFwd = keyDown(Key::W);
  doBack = keyDown(Key::S);
  doLeft = keyDown(Key::A);
  doRight = keyDown(Key::D);
  doNextWeapon = keyDown(Key::Q);
  doCombat = keyDown(Key::C);
  doFly = keyDown(Key::Z);
  doClimb = keyDown(Key::E);
  doWalk = keyDown(Key::X);
  // Left shift gives two signals: doLShift for as long as it is held, even in a pause, and
  // doSprint for the frame of the press in a running level.
  doSprint = keyDown(Key::LeftShift);
  doSneak = keyDown(Key::V);
  doDance1 = keyDown(Key::H);
  doDance2 = keyDown(Key::J);
  doDance3 = keyDown(Key::K);
  doPullLever = keyDown(Key::L);
  doPushButton = keyDown(Key::P);
  doThrow = keyDown(Key::G);
}

void HeroCtrl::groundProbe() {
  const glm::vec3 up = hero->up();
  // The probe follows the body's own up axis, so a tilted hero looks for ground beneath its feet
  // and not straight down the world.
  groundHit = RaycastHit{};
  // With the centre 1 above the feet and the default groundedDistance of 1.5, the ray ends 0.5
  // below them, so the hero still counts as grounded slightly above the floor or on a small step.
  groundHitValid = Physics::Raycast(hero->position() + up * col->center.y, -up, groundHit, groundedDistance,
                                    groundLayers);
  // The caster may have written part of a record before missing.
  if (!groundHitValid) groundHit = RaycastHit{};
  grounded = groundHitValid;
}

void HeroCtrl::feedParameters() {
  const float dt = Time::deltaTime();
  a->SetFloat("AxisY", v, setFloatDampTime, dt);
  // Looking is smoothed four times as long as moving: with the default damp time of 0.15 that is
  // 0.6 seconds. Grounded is a plain switch and changes at once.
  a->SetFloat("MouseX", mX, 4 * setFloatDampTime, dt);
  a->SetFloat("AxisX", h, setFloatDampTime, dt);
  a->SetBool("Grounded", grounded);
}

// Content can call this by name. sound counts from 0 and must lie within list. One source, added
// in Start, serves every sound, so a new call replaces the clip of the one before.
void HeroCtrl::AudioPlay(int sound) {
  srcBtnClick->clip = list[sound];
  srcBtnClick->Play();
}


}  // namespace ht
