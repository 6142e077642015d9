/*
 * A blast waits a tenth of a second after its start, then gathers the colliders within its radius,
 * swaps tagged enemies for ragdoll copies and pushes the bodies it found. A kill lowers the
 * level's target count through GameManager and raises the static flag enemy, which all blasts
 * share. With hitStop above 0 a kill can also freeze the game for that many frames through a
 * coroutine. A second component leaves a spark when the player hits it and then removes itself.
 */
#include "world/blasts.h"

#include "platform/physics/physics.h"
#include "progress/GameManager.h"

namespace ht {

bool rgObjectsS::enemy = false;

void rgObjectsS::describe(TypeBuilder<rgObjectsS>& t) {
  t.field("power", &rgObjectsS::power)
      .field("radius", &rgObjectsS::radius)
      .field("upforce", &rgObjectsS::upforce)
      .field("hitStop", &rgObjectsS::hitStop)
      .field("Enemy1Ragdoll", &rgObjectsS::Enemy1Ragdoll)
      .field("Enemy2Ragdoll", &rgObjectsS::Enemy2Ragdoll)
      .field("Enemy3Ragdoll", &rgObjectsS::Enemy3Ragdoll)
      .field("Enemy4Ragdoll", &rgObjectsS::Enemy4Ragdoll)
      .field("Enemy5Ragdoll", &rgObjectsS::Enemy5Ragdoll);
  t.op("JumpForce", &rgObjectsS::JumpForce);
}

void rgObjectsS::Start() { Invoke("JumpForce", 0.1f); }

void rgObjectsS::JumpForce() {
  const glm::vec3 centre = transform().position();
  // One list serves both passes, so enemies removed in the first still get the second push.
  const std::vector<Collider*> hits = Physics::OverlapSphere(centre, radius);
  static const char* const kTags[] = {"Enemy1", "Enemy2", "Enemy3", "Enemy4", "Enemy5"};
  // Matched to kTags by index: the tag Enemy3 at index 2 picks Enemy3Ragdoll, so both lists must
  // keep the same order and length.
  const TemplateRef* ragdolls[] = {&Enemy1Ragdoll, &Enemy2Ragdoll, &Enemy3Ragdoll, &Enemy4Ragdoll, &Enemy5Ragdoll};

  for (Collider* hit : hits) {
    GameObject& target = hit->gameObject();
    if (target.CompareTag("Player")) continue;
    // A target on its way out has been killed already, by another collider of it or by
    // another blast of the same frame (the bomb attack sets off three at once).
    const bool alive = !target.removing();
    // A target already being removed skips the search, so it is not counted twice, but it still
    // reaches the push below.
    for (int i = 0; alive && i < 5; ++i) {
      if (!target.CompareTag(kTags[i])) continue;
      GameObject* copy = Instantiate(*ragdolls[i], target.transform().position(), target.transform().rotation());
      GameObject* canvas = FindObject("CanvasGamePLay");
      if (!canvas) throw StopHandler("no object named CanvasGamePLay");
      auto* level = canvas->GetComponent<GameManager>();
      if (!level) throw StopHandler("CanvasGamePLay has no GameManager");
      level->TargetDecrement();
      enemy = true;
      Destroy(copy, 6.0f);
      Destroy(&target);
      // Starts only from a time scale of exactly 1, so a game that is paused, slowed or already
      // held by another blast is left alone.
      if (hitStop > 0 && !stopping_ && Time::timeScale() == 1) StartCoroutine(HoldStill(level));
      break;
    }
    if (auto* body = target.GetComponent<Rigidbody>())
      body->AddExplosionForce(power, centre, radius, upforce, ForceMode::Impulse);
  }
  // The player, skipped by the first pass, gets its push here, while other bodies get the impulse
  // a second time.
  for (Collider* hit : hits)
    if (auto* body = hit->gameObject().GetComponent<Rigidbody>())
      body->AddExplosionForce(power, centre, radius, upforce, ForceMode::Impulse);
}

Routine rgObjectsS::HoldStill(Ref<GameManager> level) {
  stopping_ = true;
  Time::setTimeScale(0);
  // Counts frames, because scaled time stands still at a time scale of 0.
  for (int i = 0; i < hitStop; ++i) co_await NextFrame{};
  // A pause in the meantime keeps its own time scale.
  const GameManager* game = level.get();
  if (Time::timeScale() == 0 && !(game && game->paused())) Time::setTimeScale(1);
  stopping_ = false;
}

void collisionWithEnemyDetection::describe(TypeBuilder<collisionWithEnemyDetection>& t) {
  t.field("Spark", &collisionWithEnemyDetection::Spark);
}

void collisionWithEnemyDetection::OnCollisionEnter(const Collision& c) {
  if (!c.gameObject || !c.gameObject->CompareTag("Player")) return;
  // The spark appears at this object's own position, not at the contact point, and outlives it: 5
  // seconds against 3.
  GameObject* spark = Instantiate(Spark, transform().position(), transform().rotation());
  Destroy(spark, 5.0f);
  Destroy(&gameObject(), 3.0f);
}

void ApplyPlayerForce::describe(TypeBuilder<ApplyPlayerForce>& t) {
  t.field("power", &ApplyPlayerForce::power)
      .field("radius", &ApplyPlayerForce::radius)
      .field("upforce", &ApplyPlayerForce::upforce);
}

}  // namespace ht
