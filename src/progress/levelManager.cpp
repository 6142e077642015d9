/*
 * Sets up the stored level and hero, then watches the shared health. Start places the hero at the
 * level's spawning point and arms a one-time swap; Update performs it when
 * GameManager::PlayerHealth falls below 0, unless the level is already won.
 */
#include "progress/levelManager.h"

#include "platform/core/log.h"
#include "progress/GameManager.h"
#include "progress/Preferences.h"

namespace ht {

void levelManager::describe(TypeBuilder<levelManager>& t) {
  t.field("Levels", &levelManager::Levels)
      .field("Players", &levelManager::Players)
      .field("spawningPoints", &levelManager::spawningPoints)
      .field("ragdollPlayer", &levelManager::ragdollPlayer);
}

void levelManager::Start() {
  curLevel = Preferences::Instance().Level();
  selectedPlayer = Preferences::Instance().Itemselected();
  Players[selectedPlayer - 1]->SetActive(true);
  Log::get().write("Selected player", selectedPlayer);
  Transform& player = Players[selectedPlayer - 1]->transform();
  // Levels and spawning points count from 1 in the store, so level 1 uses index 0 of both lists.
  player.setPosition(spawningPoints[curLevel - 1]->transform().position());
  Levels[curLevel - 1]->SetActive(true);
  ragdollinsone = true;
}

void levelManager::Update() {
  if (!(GameManager::PlayerHealth < 0 && ragdollinsone)) return;
  // The health keeps draining on the level-complete panel; a won level keeps its hero.
  if (GameObject* canvas = FindObject("CanvasGamePLay")) {
    auto* level = canvas->GetComponent<GameManager>();
    if (level && level->completed()) {
      // Disarms the swap, so later frames skip the object search.
      ragdollinsone = false;
      return;
    }
  }
  GameObject& player = *Players[selectedPlayer - 1];
  // Only hidden, not destroyed, so its position and rotation can still be read for the ragdoll.
  player.SetActive(false);
  GameObject* ragdoll =
      Instantiate(ragdollPlayer[selectedPlayer - 1], player.transform().position(), player.transform().rotation());
  Destroy(ragdoll, 5.0f);
  ragdollinsone = false;
}

}  // namespace ht
