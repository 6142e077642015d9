#pragma once
// Blasts that push bodies away and turn tagged enemies into ragdolls.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class GameManager;

class rgObjectsS : public Component {
 public:
  static void describe(TypeBuilder<rgObjectsS>& t);
  float power = 10;
  float radius = 5;
  float upforce = 10;
  int hitStop = 0;  // frames the game stands still after this blast kills (a blow's weight)
  TemplateRef Enemy1Ragdoll, Enemy2Ragdoll, Enemy3Ragdoll, Enemy4Ragdoll, Enemy5Ragdoll;
  // Set on every kill; the enemy bridge reads and clears it.
  static bool enemy;

  void Start() override;
  void JumpForce();

 private:
  Routine HoldStill(Ref<GameManager> level);
  bool stopping_ = false;
};

class collisionWithEnemyDetection : public Component {
 public:
  static void describe(TypeBuilder<collisionWithEnemyDetection>& t);
  TemplateRef Spark;
  void OnCollisionEnter(const Collision& c) override;
};

// Knock-back parameters only: it applies no force.
class ApplyPlayerForce : public Component {
 public:
  static void describe(TypeBuilder<ApplyPlayerForce>& t);
  float power = 10;
  float radius = 5;
  float upforce = 10;
};

}  // namespace ht
