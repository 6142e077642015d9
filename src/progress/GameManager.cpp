/*
 * Runs one level from frame to frame: Start takes the chosen character and level from Preferences,
 * and Update drains health, refreshes the displays and tests for loss and then for a win. Two
 * coroutines bring up the end panels after a delay. gameOFF marks a pause and GameEnd a detected
 * win; with the health they decide inPlay(), which guards the automatic pauses. The level number
 * lives in Preferences, so moving on means storing it first and then reloading the scene.
 */
#include "progress/GameManager.h"

#include <algorithm>
#include <string>

#include "platform/app/app.h"
#include "platform/app/settings.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/minimap/minimap.h"
#include "progress/Preferences.h"

namespace ht {

// Static, so the value outlives a scene load; Start has to refill it for each new attempt.
float GameManager::PlayerHealth = 0;
bool GameManager::playerhealthdec = false;
bool GameManager::golemcall = false;

namespace {
// For these levels the target count equals the level number. Elsewhere TotalTargets stays at its
// initial 0, which must not count as a win, so LevelCompleteSystem asks this as well.
bool hasTargetCount(int level) { return level >= 1 && level <= 10; }

// The level after this one, but never past the last: a level number beyond it has
// no content, so moving on from the last level plays the last level again.
int nextLevel(int level, int totalLevels) {
  if (totalLevels < 1) return level + 1;  // the scene names no last level
  // With 10 levels, 9 gives 10 and 10 gives 10 again.
  return std::min(level + 1, totalLevels);
}
}  // namespace

void GameManager::describe(TypeBuilder<GameManager>& t) {
  t.field("LevelComplete", &GameManager::LevelComplete)
      .field("GameOver", &GameManager::GameOver)
      .field("pausePanel", &GameManager::pausePanel)
      .field("nextButton", &GameManager::nextButton)
      .field("RateUsPanel", &GameManager::RateUsPanel)
      .field("GamePlayPanel", &GameManager::GamePlayPanel)
      .field("TouchControls", &GameManager::TouchControls)
      .field("BloodFactor", &GameManager::BloodFactor)
      .field("totalLevels", &GameManager::totalLevels)
      .field("TotalCoins", &GameManager::TotalCoins)
      .field("Targets", &GameManager::Targets)
      .field("isLevelComplete", &GameManager::isLevelComplete)
      .field("Bloodbar", &GameManager::Bloodbar)
      .field("Players", &GameManager::Players)
      .field("Minimap", &GameManager::Minimap)
      .field("myTime", &GameManager::myTime);
  // A button's click list reaches these by string, for example "GameManager.btn_pause", so a
  // renamed operation must be renamed in the scene data too.
  t.op("TargetDecrement", &GameManager::TargetDecrement)
      .op("LevelCompleteSystem", &GameManager::LevelCompleteSystem)
      .op("btn_pause", &GameManager::btn_pause)
      .op("btn_resume", &GameManager::btn_resume)
      .op("btn_Replay", &GameManager::btn_Replay)
      .op("btn_Next", &GameManager::btn_Next)
      .op("btn_MainMenu", &GameManager::btn_MainMenu)
      .op("btn_Rate", &GameManager::btn_Rate)
      .op("btnRateLatter", &GameManager::btnRateLatter)
      .op("SuccessSkipVideo", &GameManager::SuccessSkipVideo)
      .op("GameOverFunc", &GameManager::GameOverFunc)
      .op("levelComplete", &GameManager::levelComplete);
}

void GameManager::Start() {
  // The scene may be reloaded from the pause or game over panel, which leave time stopped or the
  // sound paused, so both are restored first.
  Time::setTimeScale(1);
  AudioListener::setPause(false);
  PlayerHealth = kFullHealth;
  TouchControls->SetActive(true);
  selectedPlayer = Preferences::Instance().Itemselected();
  // The stored choice counts from 1: character 1 is Players[0].
  Transform& player = Players[selectedPlayer - 1]->transform();
  auto* follow = Minimap->GetComponent<MinimapController>();
  // The throw leaves Start here, before the pause flag and the target count are set.
  if (!follow) throw StopHandler("Minimap has no MinimapController component");
  follow->setTarget(&player);
  Minimap->SetActive(true);
  gameOFF = false;
  const int level = Preferences::Instance().Level();
  if (hasTargetCount(level)) {
    TotalTargets = level;
    Targets->setText(std::to_string(level));
  }
}

float GameManager::perFrame(float amount) {
  constexpr float kFrame = 1.0f / 60.0f;
  // The display's frame, not game time: the amounts are per frame shown.
  const float dt = Time::unscaledDeltaTime();
  // At 120 Hz dt is half of kFrame, so an amount of 0.0003 becomes 0.00015 per frame and the loss
  // per second stays the same.
  return dt == kFrame ? amount : amount * (dt / kFrame);
}

void GameManager::Update() {
  Preferences& prefs = Preferences::Instance();
  if (!gameOFF) {
    TotalCoins->setText(std::to_string(prefs.Coins()));
    Log::get().write("Player helth dec work properly", gameOFF);
    // From full health the drain alone takes 10 / 0.0003, about 33,300 frames at 60 Hz or some
    // nine minutes. perFrame uses unscaled time, which runs on during a pause, so the gameOFF test
    // is what stops the drain.
    PlayerHealth = PlayerHealth + perFrame(-kDrainPerFrame);
    Bloodbar->fillAmount = healthFraction();
    // A completed level stays won however long the player lingers on its panel.
    if (PlayerHealth < 0 && !GameEnd) StartCoroutine(waitGameOver());
  }
  Log::get().write("Targets ", TotalTargets, "player helth ", PlayerHealth, "levels ", prefs.Level());
  LevelCompleteSystem();
  // The back key (Escape on a desktop) pauses a level in play and closes the
  // pause panel again; a panel opened over the pause panel takes it first.
  if (Input::GetKeyDown(Key::Escape)) {
    // btn_pause sets gameOFF, so the else keeps the same key press from closing the panel it has
    // just opened.
    if (inPlay())
      btn_pause();
    else if (gameOFF && pausePanel && pausePanel->activeSelf())
      btn_resume();
  }
}

// Health of exactly 0 is still in play; Update and LevelCompleteSystem draw the line at the same
// place.
bool GameManager::inPlay() const { return !gameOFF && !GameEnd && PlayerHealth >= 0; }

// Gaining the focus back does not resume; the player does that from the panel. If the background
// call follows, inPlay() is already false and the second pause is skipped.
void GameManager::OnApplicationFocus(bool focus) {
  if (!focus && inPlay()) btn_pause();
}

void GameManager::OnApplicationPause(bool background) {
  if (background && inPlay()) btn_pause();
}

void GameManager::TargetDecrement() {
  TotalTargets = TotalTargets - 1;
  Targets->setText(std::to_string(TotalTargets));
  Log::get().line("Targets Decrement");
}

void GameManager::LevelCompleteSystem() {
  if (GameEnd) return;
  // The <= also accepts a count that has gone past zero. A level whose health is below 0 can no
  // longer be won here.
  if (hasTargetCount(Preferences::Instance().Level()) && TotalTargets <= 0 && PlayerHealth >= 0) {
    // Set before the routine starts: Update calls this every frame, and without the flag each
    // frame of the 2.2 second wait would start another routine. It also keeps Update from starting
    // a game over meanwhile.
    GameEnd = true;
    StartCoroutine(waitlevelComplete());
  }
}

Routine GameManager::waitlevelComplete() {
  Log::get().line("Level Complete");
  co_await WaitSeconds{2.2};
  Preferences& prefs = Preferences::Instance();
  {
    Preferences::Batch completion;
    // Only beating the newest unlocked level opens another: with 10 levels, level 3 and unlock 3
    // give unlock 4, while replaying level 2 changes nothing.
    if (prefs.Level() == prefs.LevelUnlock() && prefs.LevelUnlock() < totalLevels)
      prefs.LevelUnlock(prefs.LevelUnlock() + 1);
  }
  // RateUs stays 0 until btn_Rate stores 1, so a player who chose later is asked again after the
  // next win.
  if (prefs.RateUs() != 0)
    LevelComplete->SetActive(true);
  else
    RateUsPanel->SetActive(true);
  GamePlayPanel->SetActive(false);
  BloodFactor->SetActive(false);
  TouchControls->SetActive(false);
  if (prefs.Level() >= totalLevels) nextButton->SetActive(false);
  Minimap->SetActive(false);
}

// Changes nothing until the delay is over, so the level's panels and sound stay as they are until
// then.
Routine GameManager::waitGameOver() {
  co_await WaitSeconds{2.5};
  GameOver->SetActive(true);
  GamePlayPanel->SetActive(false);
  TouchControls->SetActive(false);
  Minimap->SetActive(false);
  AudioListener::setPause(true);
  BloodFactor->SetActive(false);
}

void GameManager::btn_pause() {
  Time::setTimeScale(0);
  pausePanel->SetActive(true);
  GamePlayPanel->SetActive(false);
  Minimap->SetActive(false);
  // Time scale 0 does not stop Update, so this flag is needed to hold the health and to tell
  // paused() and inPlay().
  gameOFF = true;
  AudioListener::setPause(true);
}

void GameManager::btn_resume() {
  Time::setTimeScale(1);
  pausePanel->SetActive(false);
  GamePlayPanel->SetActive(true);
  Minimap->SetActive(true);
  gameOFF = false;
  AudioListener::setPause(false);
}

void GameManager::btn_Replay() { SceneManager::LoadScene(SceneManager::activeSceneIndex()); }

void GameManager::btn_Next() {
  Preferences& prefs = Preferences::Instance();
  // Stored before the reload because the new scene's Start reads Level() to set its target count.
  prefs.Level(nextLevel(prefs.Level(), totalLevels));
  SceneManager::LoadScene(SceneManager::activeSceneIndex());
}

void GameManager::btn_MainMenu() { SceneManager::LoadScene("MainMenu"); }

void GameManager::btn_Rate() {
  App::current().openURL(Settings::get().text("store.deepLink", "market://details?id=com.herotrials.game"));
  RateUsPanel->SetActive(false);
  LevelComplete->SetActive(true);
  Preferences::Instance().RateUs(1);
}

// Leaves RateUs untouched, unlike btn_Rate.
void GameManager::btnRateLatter() {
  RateUsPanel->SetActive(false);
  LevelComplete->SetActive(true);
  AudioListener::setPause(true);
}

void GameManager::SuccessSkipVideo() {
  Preferences& prefs = Preferences::Instance();
  {
    // The unlock and the move to the next level are saved together.
    Preferences::Batch skip;
    // Must come before the level moves on. At level 3 with unlock 3 it opens 4; if Level were
    // already 4, the comparison would fail and nothing would be unlocked.
    if (prefs.Level() == prefs.LevelUnlock() && prefs.LevelUnlock() < totalLevels)
      prefs.LevelUnlock(prefs.LevelUnlock() + 1);
    prefs.Level(nextLevel(prefs.Level(), totalLevels));
  }
  // The batch has closed by now, so the new values are saved before the scene goes away.
  SceneManager::LoadScene(SceneManager::activeSceneIndex());
}

// Starts the sequence directly, without looking at the health.
void GameManager::GameOverFunc() { StartCoroutine(waitGameOver()); }

void GameManager::levelComplete() { StartCoroutine(waitlevelComplete()); }

}  // namespace ht
