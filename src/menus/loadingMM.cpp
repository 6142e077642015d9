/*
 * Adds 0.2 per second to a fraction, shows it as the bar's fill and loads scene 1 when full.
 */
#include "menus/loadingMM.h"

namespace ht {

float loadingMM::LoadingBar = 0;

void loadingMM::describe(TypeBuilder<loadingMM>& t) { t.field("CanvasLoadingbar", &loadingMM::CanvasLoadingbar); }

// The static value outlives the component, so each start resets it.
void loadingMM::Start() { LoadingBar = 0; }

void loadingMM::Update() {
  LoadingBar = LoadingBar + Time::deltaTime() * 0.2f;
  CanvasLoadingbar->fillAmount = LoadingBar;
  if (LoadingBar >= 1) SceneManager::LoadScene(1);
}

}  // namespace ht
