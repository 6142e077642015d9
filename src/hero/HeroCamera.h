#pragma once
// The level camera following the hero in first person, third person or
// orbit, kept in front of walls; it also stops an idle hero from turning.
#include "hero/HeroCtrl.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/physics/physics.h"

namespace ht {

enum class CameraState : int { FirstPerson = 0, ThirdPerson = 1, Orbit = 2 };

// A whole number in content; anything but a member is a content error.
void readField(const Json& j, CameraState& v, LoadContext& ctx);

class HeroCamera : public Component {
 public:
  static void describe(TypeBuilder<HeroCamera>& t);

  struct CamInput {
    float mX = 0;
    float mSW = 0;  // never sampled: only content sets it
    bool doFPS = false;
    bool do3rdP = false;
    bool doOrbit = false;
    bool doLShift = false;
  };

  // ---- scene ----
  int collisionLayers = kAllLayers;
  float heroHeight = 2;
  float heroDistance = 5;
  float minDistance = 2;
  float maxDistance = 10;
  int zoomRate = 200;
  float zoomDampening = 5;
  float xSpeed = 200;
  float ySpeed = 200;
  bool invertMouseY = false;
  float rotationDampening = 3;
  float offsetFromWall = 0.1f;
  float fpsCamDist = -0.15f;
  bool useIdleOrbit = true;
  CameraState camState = CameraState::ThirdPerson;
  Ref<Transform> cam;
  Ref<Transform> headBone;
  int minAngleY = -50;
  int maxAngleY = 60;
  CamInput camInput;

  // ---- found at start ----
  Ref<Transform> hero;
  Ref<HeroCtrl> hCtrl;

  // ---- internal state ----
  float xAngl = 0;
  float yAngl = 0;
  float curDist = 0;
  float desDist = 0;
  float finalDist = 0;

  static float ClampAngle(float angle, float min, float max);

  void Start() override;
  void LateUpdate() override;

  void IdleOrbit();
  void FirstPerson();
  void ThirdPerson();
  void Orbit();

 private:
  void PitchInput();
  // Pulls curDist in front of whatever blocks the line to `end`, or eases it out.
  void KeepClear(glm::vec3 end);
  void PlaceBehindHero(glm::quat r);
};

// In content the input record is its zoom value alone; the rest is sampled.
void readField(const Json& j, HeroCamera::CamInput& v, LoadContext& ctx);

void registerHeroCameraType();

}  // namespace ht
