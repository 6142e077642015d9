#pragma once
// The mode choice after the character: free mode goes straight to its scene,
// challenge mode opens the level selection.
#include <string>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class GameTypeMain : public Component {
 public:
  static void describe(TypeBuilder<GameTypeMain>& t);

  Ref<GameObject> ItemSelectionPanel;
  Ref<GameObject> LeveSelectionPanel;
  Ref<GameObject> GameTypePanel;
  Ref<GameObject> LoadingPanel;
  Ref<GameObject> btnFreeModeVideo;
  Ref<GameObject> btnFreeMode;
  std::string FreeModeScene;

  void BtnBack();
  void BtnFreeMode();
  void BtnChallengeMode();
};

}  // namespace ht
