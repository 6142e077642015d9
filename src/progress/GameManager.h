#pragma once
// Bookkeeping of one level while it is played: health, targets, pause, level
// complete and game over, and the in-level buttons.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace ht {

class GameManager : public Component {
 public:
  static void describe(TypeBuilder<GameManager>& t);

  // The hero's health, shared with the enemies and the level setup.
  static float PlayerHealth;
  // A level starts at full health and loses the drain every frame on its own.
  static constexpr float kFullHealth = 10.0f, kDrainPerFrame = 0.0003f;
  // Not clamped: the health runs below 0 before the level is lost.
  static float healthFraction() { return PlayerHealth / kFullHealth; }
  static bool playerhealthdec;
  static bool golemcall;
  // Health is lost in amounts per frame of a 60 Hz display; this scales such
  // an amount to the real length of the frame shown, so a faster screen does
  // not make the game harder (exactly the amount itself at 1/60 s).
  static float perFrame(float amount);
  bool paused() const { return gameOFF; }

  Ref<GameObject> LevelComplete;
  Ref<GameObject> GameOver;
  Ref<GameObject> pausePanel;
  Ref<GameObject> nextButton;
  Ref<GameObject> RateUsPanel;
  Ref<GameObject> GamePlayPanel;
  Ref<GameObject> TouchControls;
  Ref<GameObject> BloodFactor;
  int totalLevels = 0;
  Ref<Text> TotalCoins;
  Ref<Text> Targets;
  bool isLevelComplete = false;
  Ref<Image> Bloodbar;

 private:
  int TotalTargets = 0;

 public:
  List<Ref<GameObject>> Players;

 private:
  int selectedPlayer = 0;

 public:
  Ref<GameObject> Minimap;

 private:
  bool gameOFF = false;

 public:
  float myTime = 180;

 private:
  bool GameEnd = false;

 public:
  void Start() override;
  void Update() override;
  // A level in play pauses when the app loses the focus or goes to the background.
  void OnApplicationFocus(bool focus) override;
  void OnApplicationPause(bool background) override;

  void TargetDecrement();
  void LevelCompleteSystem();
  void btn_pause();
  void btn_resume();
  void btn_Replay();
  void btn_Next();
  void btn_MainMenu();
  void btn_Rate();
  void btnRateLatter();
  void SuccessSkipVideo();
  void GameOverFunc();
  void levelComplete();

  // True from the frame the level's completion is detected: the level is won for good.
  bool completed() const { return GameEnd; }
  // The level runs and the player can still win or lose it.
  bool inPlay() const;

 private:
  Routine waitlevelComplete();
  Routine waitGameOver();
};

}  // namespace ht
