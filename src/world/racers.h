/*
 * Declares five scene components of a race: three run code on every frame update, and two react
 * when a collider enters their trigger. Each has a describe function for the type registry. Public
 * fields hold tuning values and references to other objects, while BikesAI keeps its motion state
 * private.
 */
#pragma once
// Bike racers on a waypoint loop, and the ring course with its arrows.
#include <string>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

// The name alone is enough for the Ref below; code that uses the controller needs its full
// definition.
class CharacterController;

class BikesAI : public Component {
 public:
  static void describe(TypeBuilder<BikesAI>& t);
  Ref<Transform> BikesTarget;
  float maxForwardSpeed = 30;
  float gravity = 20;

  void Start() override;
  void Update() override;

 private:
  Ref<CharacterController> controller{Label{"controller"}};
  glm::vec3 moveDirection{0};
};

class TaretsForAI : public Component {
 public:
  static void describe(TypeBuilder<TaretsForAI>& t);
  Ref<GameObject> NextRing;
  Ref<GameObject> Bike;
  std::string BikeTag;
  float BikeSpeed = 30;
  float gravity = 15;

  void OnTriggerEnter(Collider& other) override;
};

class RingTrigger : public Component {
 public:
  static void describe(TypeBuilder<RingTrigger>& t);
  Ref<GameObject> NextRing;

  void OnTriggerEnter(Collider& other) override;
};

class ArrowPointer : public Component {
 public:
  static void describe(TypeBuilder<ArrowPointer>& t);
  // The ring to pass next, shared by every arrow.
  static Ref<GameObject> Target;

  void Start() override;
  void Update() override;
};

class ArrowFindLOcation : public Component {
 public:
  static void describe(TypeBuilder<ArrowFindLOcation>& t);
  Ref<Transform> Targets;

  void Update() override;
};

}  // namespace ht
