#pragma once
// The enemy bridge: turns what the enemy's behaviour-tree agent decides into
// animation parameters, kicks into lost player health, and shows blood.
#include "platform/anim/animator.h"
#include "platform/bt/tree.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class EnemyAI : public Component {
 public:
  static void describe(TypeBuilder<EnemyAI>& t);

 private:
  Ref<BehaviourAgent> agent{Label{"agent"}};
  Ref<Animator> anim{Label{"anim"}};

 public:
  bool playerhealthdec = false;
  float EnemyHealth = 1;
  Ref<GameObject> CanvasGameplay{Label{"CanvasGameplay"}};
  Ref<GameObject> BloodFactor{Label{"BloodFactor"}};

 private:
  [[maybe_unused]] int ms = 0;

 public:
  void Start() override;
  void Update() override;
  void OnCollisionEnter(const Collision& c) override;

 private:
  // Agent component, agent and working memory, afresh on every read.
  bool item(const char* name);
};

}  // namespace ht
