/*
 * Adds the world's component types to the shared registry under the names by which content refers
 * to them.
 */
#include "world/register_world.h"

#include "world/BlastFlash.h"
#include "world/EnemyAI.h"
#include "world/KickFoot.h"
#include "world/PlayArea.h"
#include "world/blasts.h"
#include "world/racers.h"
#include "world/small_behaviours.h"

namespace ht {

void registerWorldTypes() {
  // The initialiser of a function-local static runs once per process, so repeated calls add no
  // name twice.
  static const bool once = [] {
    Registry& r = Registry::get();
    // Content finds a type by this string, so a respelled name would no longer match the scenes
    // that use it.
    r.add<rgObjectsS>("rgObjectsS");
    r.add<collisionWithEnemyDetection>("collisionWithEnemyDetection");
    r.add<ApplyPlayerForce>("ApplyPlayerForce");
    r.add<BikesAI>("BikesAI");
    r.add<TaretsForAI>("TaretsForAI");
    r.add<RingTrigger>("RingTrigger");
    r.add<ArrowPointer>("ArrowPointer");
    r.add<ArrowFindLOcation>("ArrowFindLOcation");
    r.add<helthlookplayer>("helthlookplayer");
    r.add<Rotatewheel>("Rotatewheel");
    r.add<MotorBikeWheels>("MotorBikeWheels");
    r.add<ParticalsHandler>("ParticalsHandler");
    r.add<addforce>("addforce");
    r.add<Enemy>("Enemy");
    r.add<EnemyAI>("EnemyAI");
    r.add<BlastFlash>("BlastFlash");
    r.add<KickFoot>("KickFoot");
    r.add<PlayArea>("PlayArea");
    return true;
  }();
  (void)once;
}

}  // namespace ht
