/*
 * Each frame reads the behaviour tree's decisions from the agent's memory and passes them on as
 * animator flags. While the tree says kick, it also drains the shared health and shows the blood;
 * playerhealthdec remembers this, so the clean-up runs once when the kick ends.
 */
#include "world/EnemyAI.h"

#include "platform/physics/physics.h"
#include "progress/GameManager.h"
#include "world/blasts.h"

namespace ht {

void EnemyAI::describe(TypeBuilder<EnemyAI>& t) {
  t.field("playerhealthdec", &EnemyAI::playerhealthdec)
      .field("EnemyHealth", &EnemyAI::EnemyHealth)
      .field("CanvasGameplay", &EnemyAI::CanvasGameplay)
      .field("BloodFactor", &EnemyAI::BloodFactor);
}

void EnemyAI::Start() {
  agent = gameObject().GetComponentInChildren<BehaviourAgent>();
  anim = GetComponent<Animator>();
  EnemyHealth = 1;
  ms = 1;
}

bool EnemyAI::item(const char* name) {
  bt::Agent* a = agent->agent();
  if (!a) throwMissing("agent", "behaviour-tree agent");
  return a->memory().GetBool(name);
}

void EnemyAI::Update() {
  Log& log = Log::get();
  if (item("iswalk")) {
    log.line("move enemy");
    anim->SetBool("iswalking", true);
  } else {
    anim->SetBool("isrunning", true);
  }

  if (item("isrun")) {
    log.line("run enemy");
    anim->SetBool("isrunning", true);
    anim->SetBool("iswalking", false);
  } else {
    anim->SetBool("isrunning", false);
  }

  if (item("iskick")) {
    log.line("kick enemy");
    anim->SetBool("ickick", true);
    // About 1.8 health per second, so a kick held without a break uses up the full 10 in roughly
    // five and a half seconds.
    GameManager::PlayerHealth += GameManager::perFrame(-0.03f);
    playerhealthdec = true;
    BloodFactor->SetActive(true);
  } else if (playerhealthdec) {
    anim->SetBool("ickick", false);
    anim->SetBool("isrunning", false);
    anim->SetBool("iswalking", true);
    BloodFactor->SetActive(false);
    playerhealthdec = false;
  }

  // Comes after the kick branch so that it can hide blood shown in this same frame; the flag is
  // then used up.
  if (rgObjectsS::enemy) {
    BloodFactor->SetActive(false);
    rgObjectsS::enemy = false;
  }
}

void EnemyAI::OnCollisionEnter(const Collision& c) {
  if (c.gameObject && c.gameObject->CompareTag("PlayerCar")) EnemyHealth = 0;
}

}  // namespace ht
