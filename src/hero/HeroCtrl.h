#pragma once
// The player's hero: a per-frame state machine over base, climb, swim, fly,
// combat and ragdoll states, sharing its state through these fields. The
// handlers live in one source file per subject (locomotion, combat, special
// attacks, root motion and IK, ...).
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/physics/physics.h"
#include "platform/render/renderer.h"
#include "platform/touch/touch.h"

namespace ht {

enum class BaseState : int { Base = 0, Climb = 1, Swim = 2, Fly = 3, Combat = 4, PhysX = 5 };
enum class WeaponState : int { None = 0, Sword = 1, Bow = 2, Rifle = 3, Pistol = 4, Unarmed = 5, Throw = 6 };
enum class ClimbState : int { Climb = 0, Top = 1, Corner = 2, Wall = 3, Area = 4, Edge = 5, None = 6 };

// What a step of a state handler made of this frame: nothing for it (the next
// branches may act), the frame's input used up, or the handler must stop here.
enum class Step { Continue, Taken, EndFrame };

// Enumerations are whole numbers in content.
void readField(const Json& j, BaseState& v, LoadContext& ctx);
void readField(const Json& j, WeaponState& v, LoadContext& ctx);
void readField(const Json& j, ClimbState& v, LoadContext& ctx);

class HeroCtrl : public Component {
 public:
  static void describe(TypeBuilder<HeroCtrl>& t);

  struct Weapons {
    Ref<GameObject> sword_Hand, sword_Holster, bow_Hand, bow_Holster, bow_Quiver, rifle_Hand, rifle_Holster,
        pistol_Hand, pistol_Holster;
  };
  struct AnimControllers {
    AnimControllerRef baseC, climb, swim, fly;
  };

  // ---- configuration and capability flags (scene) ----
  int groundLayers = kAllLayers;
  int wallRunLayers = kAllLayers;
  bool canRotate = true;
  float rotSpeed = 150;
  float baseDrag = 0;
  float animSpeed = 1.2f;
  float moveSpeed = 1.5f;
  bool canJump = true;
  float jumpHeight = 4;
  float groundedDistance = 1.5f;
  float setFloatDampTime = 0.15f;
  bool canEvade = true;
  float doubleTapSpeed = 0.2f;
  bool canWallRun = true;
  float coolDownSec_WallRun = 2;
  float coolDownSec_DrawHolster = 0.5f;
  float coolDownSec_NextWeapon = 0.1f;
  float coolDownSec_Evade = 1;
  bool canClimb = true;
  int climbLayers = 512;
  float climbSpeed = 0.7f;
  float climbCheckRadius = 0.4f;
  float climbCheckDistance = 3;
  float climbOffsetToWall = 0.2f;
  float heightOffsetToEdge = 2.12f;
  float smoothDistanceSpeed = 2;
  bool canSwim = true;
  float swimSpeed = 2.5f;
  float diveRotSpeed = 1;
  float waterDrag = 1.4f;
  float offsetToSurf = 1.6f;
  glm::vec3 liftVector{0, 2, 0};
  bool canFly = true;
  float flySpeed = 7.5f;
  float flyRotSpeed = 1;
  float flyDrag = 1.4f;
  bool canRagdoll = true;
  float startRagTime = 0.4f;
  float endRagForce = 0.1f;
  bool useIdleFeetPlacement = true;

  // ---- state configured in the scene ----
  BaseState baseState = BaseState::Base;
  WeaponState weaponState = WeaponState::None;
  ClimbState climbState = ClimbState::None;
  bool groundcheck = false;
  bool startRagdoll = false;
  bool endRagdoll = false;
  float h = 0, v = 0, mX = 0;

  // ---- content references (scene) ----
  Weapons weapons;
  AnimControllers animCtrl;
  List<AudioClipRef> list;
  TemplateRef effect, effectFire, effectvegitable, effectColorBomb;
  // What a landing spawns: dust and a thud. The hammer's `effect` is a blast
  // that kills, which a landing must not be.
  TemplateRef landingEffect;
  // The drawn body that leans with the swimming and flying pitch, about its
  // own X axis through its hips. The "root" physics bone draws nothing (its
  // joint drives it), so a tilt on it alone never shows; unset, the tilt goes
  // on that bone.
  Ref<Transform> pitchBody;
  float pitchPivotHeight = 1;
  Ref<Transform> insPointEffect, insPointEffectHammer, insPointEffectVB1, insPointEffectVB2, insPointEffectVB3;

  // ---- found at start ----
  Ref<Animator> a{Label{"a"}};
  Ref<Transform> hero{Label{"hero"}};
  Ref<Rigidbody> rb{Label{"rb"}};
  Ref<CapsuleCollider> col{Label{"col"}};
  Ref<GameObject> cam{Label{"cam"}};
  List<Ref<Transform>> bones{Label{"bones"}};
  Ref<Transform> rootB{Label{"rootB"}};
  Ref<AudioSource> srcBtnClick{Label{"srcBtnClick"}};

  // ---- internal state ----
  bool grounded = false;
  RaycastHit groundHit;
  bool groundHitValid = false;
  AnimatorStateInfo st;
  float groundTime = 0;
  bool isDoubleTap = false;
  bool is2Fwd = false, is2Back = false, is2Left = false, is2Right = false;
  bool canNextWeapon = true;
  bool canDrawHolster = true;
  bool AttackCallingOne = false;
  bool climbUp = false, climbLong = false, isClimb = false, isTop = false, isOverhang = false, reset = false;
  bool jumpOffNext = false;
  Ref<Transform> curT;
  glm::vec3 nextPoint{0};
  float cacheDist = 0;
  float cornerReach = 0.4f;
  float distY = 0;
  float curAngle = 0;
  bool hitraucastOne = false;
  bool hit = false;
  // Horizontal speed of the last ground-state root motion, carried through a
  // jump and a fall.
  glm::vec3 takeOffVelocity{0};
  // The layer-0 state an attack tap was last weighed against, and whether a
  // tap came during it (that tap asks for the combo's next blow).
  std::string blowSeen;
  bool atk1Queued = false, atk2Queued = false;

  // ---- input sample of this frame ----
  bool doJumpDown = false, doAtk1Down = false, doAtk1 = false, doAtk2Down = false, doAtk2 = false;
  bool doFwd = false, doBack = false, doLeft = false, doRight = false;
  bool doNextWeapon = false, doCombat = false, doFly = false, doClimb = false;
  bool doWalk = false, doSprint = false, doSneak = false, doLShift = false;
  bool doDance1 = false, doDance2 = false, doDance3 = false;
  bool doPullLever = false, doPushButton = false, doThrow = false;

  bool Grounded() const { return grounded; }
  void AudioPlay(int sound);

  // Engine moments.
  void Start() override;
  void Update() override;
  void OnAnimatorMove() override;
  void OnAnimatorIK(int layer) override;
  void LateUpdate() override;
  // Water volumes.
  void OnTriggerEnter(Collider& c) override;
  void OnTriggerExit(Collider& c) override;

  // State handlers.
  void _Base();
  void _Combat();
  void _Climb();
  void _Swim();
  void _Fly();
  void _PhysX();

  // Evade watcher.
  Routine DoubleTap(float tapSpeed, float coolDown);
  Routine DoubleForward(float dTapSpeed, float coolDown);
  Routine DoubleBack(float dTapSpeed, float coolDown);
  Routine DoubleLeft(float dTapSpeed, float coolDown);
  Routine DoubleRight(float dTapSpeed, float coolDown);

  // Weapons.
  Routine NextWeapon();
  Routine DrawHolster(float sec, Ref<MeshRenderer> on, Ref<MeshRenderer> off);
  Routine JustHolster();

  // Special attacks.
  Routine waitforVegitableAttack();
  Routine waitforBombAttack();
  Routine waitforHammerAttack();
  Routine waitforFiredeActive();

  // Swimming and flying.
  void Floating(float distToSurf, glm::vec3 liftVec);
  void DiveRotation(float speed);

  // Root motion and IK.
  void FeetPlacementIK();
  void AimLookIK();

  // The limp state.
  void StartRagdoll();
  void EndRagdoll(int s);
  void MainRotationRagDoll(float f);

  // Steps that belong to wall running; called from their places in _Base and _Combat.
  void WallGround();
  void WallRun();
  Routine WallRunCoolDown(float sec);

  // Climbing: the search for a climb target and the sub-states of _Climb.
  void CheckClimb();
  void ClimbTo();
  void WallClimb();
  void EdgeClimb();
  void CornerLerp(float speed);
  void PullUp();
  void ExitClimb();
  void MatchP(float dist, float desiredDist, glm::vec3 positive, glm::vec3 negative);

 private:
  friend struct HeroCtrlSteps;  // tests drive the base handler's steps one by one
  // Shared by the base and combat handlers, which tell the gaits apart differently.
  void gaitToggles(bool inWalk, bool inSprint, bool inSneak);
  void landingReadinessGrounded(float dt);
  void landingReadinessAirborne(float dt);
  void sampleInput();
  void groundProbe();
  void feedParameters();
  // The weapon-cycle and draw branch of _Base.
  Step baseWeaponStep();
  void baseActionStep();
  void unarmedAttackStep();
  void comboResetStep();
  void spendAttackTaps(const AnimatorStateInfo& current);
  void clearAttacks();
  void landingEffectStep();
  void actionResets();
  // Steps of _Base that belong to flying, climbing and the ragdoll; the entry
  // steps answer Continue or EndFrame.
  Step flyEntryStep();
  Step climbEntryStep();
  void fallCheck();
  // Swimming and flying: which volumes count, the turn both share, the
  // after-frame body pitch and the bone it tilts.
  bool honoursWater(const Collider& c) const;
  // A body that stood up inside water swims: its entry came while it was limp.
  void enterWaterAround();
  // The centres of the capsule seen as three spheres of its radius, standing
  // at feet: its two end caps and its middle.
  std::array<glm::vec3, 3> capsuleSpheres(glm::vec3 feet) const;
  void takeClimbHold();
  void freeTurn();
  void bodyPitchStep();
  void pitchBone(float degrees);
  struct BonePitch {
    glm::quat pose{1, 0, 0, 0};     // the bone's rotation under the tilt
    glm::quat written{1, 0, 0, 0};  // what the tilt last wrote
    glm::vec3 posePos{0};           // the drawn body's place under the tilt
    bool applied = false;
    bool missingReported = false;
  } pitch_;

  // Climbing's own bookkeeping (climb.cpp).
  void climbSearchUp();
  void climbSearchDown();
  bool takeClimbHit(const RaycastHit& hit, bool upward, bool stopOnTop);
  void classifyClimbHit(float distance, bool upward);
  bool climbLost();
  void abandonClimb();
  void traceClimbState();
  ClimbState climbTraced_ = ClimbState::None;
  bool climbAssetReported_ = false;

  // The pull-up that ends a front wall run at a ledge (wall_run.cpp): the
  // body rises along the wall, then steps onto the top.
  bool startPullUp();
  bool capsuleFits(glm::vec3 feet) const;
  // True while the pull-up has the hero: the state handler stays out.
  bool pullUpStep();
  void endPullUp();
  struct LedgePullUp {
    bool on = false;
    glm::vec3 from{0}, over{0}, onto{0};  // feet: start, level with the top, on it
    float rise = 0, step = 0;             // seconds of each part
    float t = 0;
  } pullUp_;

  void standUpReset();
  // Whether the bones carry a root bone with a body; says why once when not.
  bool ragdollReady();
  void limpSteps();
  void takeBackPose();
  // The bones' local poses when the hero went limp: the animated pose the
  // body is handed back in.
  std::vector<std::pair<glm::vec3, glm::quat>> limpPose;
};

// The records are JSON objects keyed by their field names.
void readField(const Json& j, HeroCtrl::Weapons& v, LoadContext& ctx);
void readField(const Json& j, HeroCtrl::AnimControllers& v, LoadContext& ctx);
void setLabel(HeroCtrl::Weapons& w, const char* n);
void setLabel(HeroCtrl::AnimControllers& c, const char* n);

}  // namespace ht
