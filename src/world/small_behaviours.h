#pragma once
// Tiny components of level objects.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class helthlookplayer : public Component {
 public:
  static void describe(TypeBuilder<helthlookplayer>& t);
  Ref<Transform> Player;
  void Update() override;
};

// Turns by a fixed angle per rendered frame, not per second.
class Rotatewheel : public Component {
 public:
  static void describe(TypeBuilder<Rotatewheel>& t);
  float speed = 0;
  void Update() override;
};

// The four below only carry scene-set fields.
class MotorBikeWheels : public Component {
 public:
  static void describe(TypeBuilder<MotorBikeWheels>& t);
  Ref<GameObject> PlayerBike;

 private:
  [[maybe_unused]] float Speed = 0;
};

class ParticalsHandler : public Component {
 public:
  static void describe(TypeBuilder<ParticalsHandler>& t);
  Ref<GameObject> MyBike;
  float Speed = 0;
};

class addforce : public Component {
 public:
  static void describe(TypeBuilder<addforce>&) {}
};

class Enemy : public Component {
 public:
  static void describe(TypeBuilder<Enemy>&) {}
};

}  // namespace ht
