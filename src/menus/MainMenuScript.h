#pragma once
// The main menu panel: panel switches, store links, rate and exit prompts,
// the back key, and the adverts shown at fixed moments.
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace ht {

class MainMenuScript : public Component {
 public:
  static void describe(TypeBuilder<MainMenuScript>& t);

  AudioClipRef BtnClickClip;

 private:
  Ref<AudioSource> srcBtnClick{Label{"srcBtnClick"}};

 public:
  Ref<GameObject> helpScreen;
  Ref<GameObject> MainMenu;
  Ref<GameObject> exit_Panel;
  Ref<GameObject> rate_Us_Panel;
  Ref<GameObject> ItemSelection;
  Ref<GameObject> LevelSelection;
  Ref<GameObject> NoInternetConnect;
  Ref<GameObject> BtnRateUs;
  Ref<GameObject> BtnRemoveAds;
  Ref<Text> TotalCoins;

  void Start() override;
  void Update() override;

  void btn_Play();
  void btn_help();
  void help_Back();
  void btn_More_Fun();
  void get_Free_Games();
  void btn_Remove_Ads();
  void btn_Rate_Us();
  void btn_rate_yes();
  void btn_rate_no();
  void btn_Exit();
  void btn_Exit_Yes();
  void btn_Exit_No();
  void PlaySound();

 private:
  void showCoins();
  void noInternet();
  Routine waitInternet();
};

}  // namespace ht
