/*
 * Orbits its object around PlayerOBJ through the shared circleAround, at speed degrees per second
 * of game time.
 */
#include "menus/RotateArroundCam.h"

#include "menus/MMGolemCamera.h"

namespace ht {

void RotateArroundCam::describe(TypeBuilder<RotateArroundCam>& t) {
  t.field("speed", &RotateArroundCam::speed).field("PlayerOBJ", &RotateArroundCam::PlayerOBJ);
}

void RotateArroundCam::Update() { circleAround(transform(), PlayerOBJ->transform(), speed * Time::deltaTime()); }

}  // namespace ht
