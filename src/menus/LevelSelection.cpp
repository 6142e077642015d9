/*
 * Shows each challenge level as open, locked or offered for a video, and runs the loading bar once
 * a level is picked. Start lays out the buttons from the saved progress; Update opens them all
 * while changeOccour is set and fills the bar while loadingcall is set. VideoPosition, the index
 * next in line for a video, links Start, offerVideo and RewardedLevelSuccess.
 */
#include "menus/LevelSelection.h"

#include "ads/AdsManager.h"
#include "progress/Preferences.h"

namespace ht {

float LevelSelection::LoadingHealth = 0;
bool LevelSelection::changeOccour = false;

void LevelSelection::describe(TypeBuilder<LevelSelection>& t) {
  t.field("BtnClickClip", &LevelSelection::BtnClickClip)
      .field("pleaseWaitPannel", &LevelSelection::pleaseWaitPannel)
      .field("ItemSelection", &LevelSelection::ItemSelection)
      .field("levelSelectionPannel", &LevelSelection::levelSelectionPannel)
      .field("MessagePannel", &LevelSelection::MessagePannel)
      .field("BtnLevels", &LevelSelection::BtnLevels)
      .field("BtnLocked", &LevelSelection::BtnLocked)
      .field("BtnVideo", &LevelSelection::BtnVideo)
      .field("LevelBasedScene", &LevelSelection::LevelBasedScene)
      .field("Loadingbar", &LevelSelection::Loadingbar);
  t.op("SelectLevelPress", &LevelSelection::SelectLevelPress)
      .op("btnLocked", &LevelSelection::btnLocked)
      .op("btn_back", &LevelSelection::btn_back)
      .op("UnlockedLevels", &LevelSelection::UnlockedLevels)
      .op("RewardedLevelSuccess", &LevelSelection::RewardedLevelSuccess)
      .op("PlaySound", &LevelSelection::PlaySound);
}

void LevelSelection::Start() {
  srcBtnClick = gameObject().AddComponent<AudioSource>();
  loadingcall = false;
  pleaseWaitPannel->SetActive(false);
  const Preferences& p = Preferences::Instance();
  // With everything unlocked the buttons wait for the per-frame update to open them.
  if (p.UnlockedAll() == 1) return;
  // With LevelUnlock at 3, indexes 0 to 2 open and VideoPosition ends at 3; with 0 it keeps its
  // initial 0.
  for (int k = 0; k < BtnLevels.Length(); ++k) {
    const bool open = k < p.LevelUnlock();
    showLevel(k, open);
    if (open) VideoPosition = k + 1;
  }
  offerVideo();
}

// Hides the video button in either case, so offerVideo has to come after it. BtnLocked and
// BtnVideo need an entry for each one in BtnLevels.
void LevelSelection::showLevel(int k, bool open) {
  BtnLevels[k]->SetActive(open);
  BtnLocked[k]->SetActive(!open);
  BtnVideo[k]->SetActive(false);
}

// Only the first locked level offers a video instead of its lock.
void LevelSelection::offerVideo() {
  if (VideoPosition < 0 || VideoPosition >= BtnLevels.Length()) return;
  BtnLocked[VideoPosition]->SetActive(false);
  BtnVideo[VideoPosition]->SetActive(true);
}

void LevelSelection::Update() {
  if (changeOccour) UnlockedLevels();
  if (loadingcall) {
    pleaseWaitPannel->SetActive(true);
    LoadingHealth = LoadingHealth + Time::deltaTime() * 0.9f;
    Loadingbar->fillAmount = LoadingHealth / 10;
    if (LoadingHealth >= 10) {
      SceneManager::LoadScene(LevelBasedScene);
      loadingcall = false;
    }
  }
}

void LevelSelection::SelectLevelPress(int levelNum) {
  PlaySound();
  loadingcall = true;
  Preferences::Instance().Level(levelNum);
  // Static, so a value left by an earlier load would otherwise carry into this one.
  LoadingHealth = 0;
  AdsManager::instance->Show_Interstitial();
}

void LevelSelection::btnLocked() {
  MessagePannel->SetActive(true);
  StartCoroutine(wait());
}

void LevelSelection::btn_back() {
  PlaySound();
  ItemSelection->SetActive(true);
  levelSelectionPannel->SetActive(false);
}

void LevelSelection::UnlockedLevels() {
  // Changes the display only; the saved unlock count stays as it was.
  for (int k = 0; k < BtnLevels.Length(); ++k) showLevel(k, true);
}

void LevelSelection::RewardedLevelSuccess() {
  Preferences& p = Preferences::Instance();
  // A reward for a level already open, or with no level left, changes nothing. Otherwise, with
  // VideoPosition 3, the count becomes 4, index 3 opens and the offer moves to index 4 if there is
  // one.
  if (VideoPosition < 0 || VideoPosition >= BtnLevels.Length() || p.LevelUnlock() > VideoPosition) return;
  p.LevelUnlock(VideoPosition + 1);
  // Only this level changes: the rest keep whatever they show.
  showLevel(VideoPosition++, true);
  offerVideo();
}

void LevelSelection::PlaySound() {
  srcBtnClick->clip = BtnClickClip;
  srcBtnClick->Play();
}

Routine LevelSelection::wait() {
  co_await WaitSeconds{2};
  MessagePannel->SetActive(false);
}

}  // namespace ht
