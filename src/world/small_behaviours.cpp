/*
 * Implements the per-frame turning of two small components and lists the fields that scene data
 * can set on them and on two passive ones.
 */
#include "world/small_behaviours.h"

#include "platform/math/math.h"

namespace ht {

void helthlookplayer::describe(TypeBuilder<helthlookplayer>& t) { t.field("Player", &helthlookplayer::Player); }

void helthlookplayer::Update() { transform().LookAt(Player->position(), math::kUp); }

void Rotatewheel::describe(TypeBuilder<Rotatewheel>& t) { t.field("speed", &Rotatewheel::speed); }

// Only x gets an angle: at speed 2, ten frames add up to 20.
void Rotatewheel::Update() { transform().Rotate({speed, 0, 0}, true); }

void MotorBikeWheels::describe(TypeBuilder<MotorBikeWheels>& t) { t.field("PlayerBike", &MotorBikeWheels::PlayerBike); }

void ParticalsHandler::describe(TypeBuilder<ParticalsHandler>& t) {
  t.field("MyBike", &ParticalsHandler::MyBike).field("Speed", &ParticalsHandler::Speed);
}

}  // namespace ht
