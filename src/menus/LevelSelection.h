#pragma once
// The challenge level panel: open, locked and video buttons from the unlocked
// progress, then a loading bar of about eleven seconds before the level scene.
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace ht {

class LevelSelection : public Component {
 public:
  static void describe(TypeBuilder<LevelSelection>& t);

  AudioClipRef BtnClickClip;

 private:
  Ref<AudioSource> srcBtnClick{Label{"srcBtnClick"}};

 public:
  Ref<GameObject> pleaseWaitPannel;
  Ref<GameObject> ItemSelection;
  Ref<GameObject> levelSelectionPannel;
  Ref<GameObject> MessagePannel;
  List<Ref<GameObject>> BtnLevels;
  List<Ref<GameObject>> BtnLocked;
  List<Ref<GameObject>> BtnVideo;
  std::string LevelBasedScene;
  static float LoadingHealth;
  Ref<Image> Loadingbar;

 private:
  bool loadingcall = false;
  int VideoPosition = 0;

 public:
  static bool changeOccour;

 private:
  [[maybe_unused]] int numToUnlock = 0;

 public:
  void Start() override;
  void Update() override;

  void SelectLevelPress(int levelNum);
  void btnLocked();
  void btn_back();
  void UnlockedLevels();
  // Bound to the reward of the first locked level's video: that level opens.
  void RewardedLevelSuccess();
  void PlaySound();

  // For tests: the first locked level's index found at start.
  int videoPosition() const { return VideoPosition; }

 private:
  void showLevel(int k, bool open);
  void offerVideo();
  Routine wait();
};

}  // namespace ht
