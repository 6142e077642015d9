/*
 * Acts on the buttons of the mode panel by swapping panels and saving the chosen mode in
 * Preferences. Free mode loads its scene from here, while challenge mode only opens the level
 * panel, which loads a scene once a level is picked. BtnBack returns to the character panel and
 * leaves the saved mode as it was.
 */
#include "menus/GameTypeMain.h"

#include "platform/app/settings.h"
#include "progress/Preferences.h"

namespace ht {

void GameTypeMain::describe(TypeBuilder<GameTypeMain>& t) {
  t.field("ItemSelectionPanel", &GameTypeMain::ItemSelectionPanel)
      .field("LeveSelectionPanel", &GameTypeMain::LeveSelectionPanel)
      .field("GameTypePanel", &GameTypeMain::GameTypePanel)
      .field("LoadingPanel", &GameTypeMain::LoadingPanel)
      .field("btnFreeModeVideo", &GameTypeMain::btnFreeModeVideo)
      .field("btnFreeMode", &GameTypeMain::btnFreeMode)
      .field("FreeModeScene", &GameTypeMain::FreeModeScene);
  t.op("BtnBack", &GameTypeMain::BtnBack)
      .op("BtnFreeMode", &GameTypeMain::BtnFreeMode)
      .op("BtnChallengeMode", &GameTypeMain::BtnChallengeMode);
}

void GameTypeMain::BtnBack() {
  ItemSelectionPanel->SetActive(true);
  GameTypePanel->SetActive(false);
}

void GameTypeMain::BtnFreeMode() {
  LoadingPanel->SetActive(true);
  // Saved as 1 for free mode and 2 for challenge, before the load is requested.
  Preferences::Instance().GameMode(1);
  // The deployment setting wins, so a build can point free mode elsewhere without editing the scene.
  SceneManager::LoadScene(Settings::get().text("FreeModeScene", FreeModeScene.empty() ? "FreeMode" : FreeModeScene));
}

void GameTypeMain::BtnChallengeMode() {
  Preferences::Instance().GameMode(2);
  LeveSelectionPanel->SetActive(true);
  GameTypePanel->SetActive(false);
}

}  // namespace ht
