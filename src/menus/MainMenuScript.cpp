/*
 * Runs the main menu: Start sets up adverts, coins and button visibility, Update watches the back
 * key, and the btn_ methods answer the buttons by switching panels or opening store pages.
 * Preferences holds the state that outlasts the panel: coins, the rating answer and the removed
 * adverts. Start must run before any button method, because it creates the audio source that
 * PlaySound uses.
 */
#include "menus/MainMenuScript.h"

#include <string>

#include "ads/AdsManager.h"
#include "platform/app/app.h"
#include "platform/app/settings.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "progress/Preferences.h"

namespace ht {

// Binds names to members: fields first, then the operations that can be called by name.
// srcBtnClick is not listed because Start creates it at run time.
void MainMenuScript::describe(TypeBuilder<MainMenuScript>& t) {
  t.field("BtnClickClip", &MainMenuScript::BtnClickClip)
      .field("helpScreen", &MainMenuScript::helpScreen)
      .field("MainMenu", &MainMenuScript::MainMenu)
      .field("exit_Panel", &MainMenuScript::exit_Panel)
      .field("rate_Us_Panel", &MainMenuScript::rate_Us_Panel)
      .field("ItemSelection", &MainMenuScript::ItemSelection)
      .field("LevelSelection", &MainMenuScript::LevelSelection)
      .field("NoInternetConnect", &MainMenuScript::NoInternetConnect)
      .field("BtnRateUs", &MainMenuScript::BtnRateUs)
      .field("BtnRemoveAds", &MainMenuScript::BtnRemoveAds)
      .field("TotalCoins", &MainMenuScript::TotalCoins);
  t.op("btn_Play", &MainMenuScript::btn_Play)
      .op("btn_help", &MainMenuScript::btn_help)
      .op("help_Back", &MainMenuScript::help_Back)
      .op("btn_More_Fun", &MainMenuScript::btn_More_Fun)
      .op("get_Free_Games", &MainMenuScript::get_Free_Games)
      .op("btn_Remove_Ads", &MainMenuScript::btn_Remove_Ads)
      .op("btn_Rate_Us", &MainMenuScript::btn_Rate_Us)
      .op("btn_rate_yes", &MainMenuScript::btn_rate_yes)
      .op("btn_rate_no", &MainMenuScript::btn_rate_no)
      .op("btn_Exit", &MainMenuScript::btn_Exit)
      .op("btn_Exit_Yes", &MainMenuScript::btn_Exit_Yes)
      .op("btn_Exit_No", &MainMenuScript::btn_Exit_No)
      .op("PlaySound", &MainMenuScript::PlaySound);
}

namespace {

// As with the two links below, the literal is the fallback for when the settings have no such key.
std::string storePage() {
  return Settings::get().text("store.page", "https://play.google.com/store/apps/details?id=com.herotrials.game");
}
std::string developerPage() {
  return Settings::get().text("store.developerPage", "https://play.google.com/store/apps/dev?id=HeroTrialsGames");
}
std::string deepLink() { return Settings::get().text("store.deepLink", "market://details?id=com.herotrials.game"); }

}  // namespace

void MainMenuScript::Start() {
  AdsManager::instance->ShowAdmobBanner();
  AdsManager::instance->HideAdmoRectangel();
  srcBtnClick = gameObject().AddComponent<AudioSource>();
  showCoins();
  const Preferences& p = Preferences::Instance();
  // Both buttons are checked only here, so a rating given while the menu is open hides BtnRateUs
  // at the next Start.
  if (p.RateUs() == 1) BtnRateUs->SetActive(false);
  if (p.AdsRemoved() == 1) BtnRemoveAds->SetActive(false);
  // A level left paused or after game over must come back to a running, audible menu.
  Time::setTimeScale(1);
  AudioListener::setPause(false);
}

void MainMenuScript::Update() {
  if (Input::GetKeyDown(Key::Escape)) {
    Log::get().line("Escape");
    // Escape acts only while the main panel is showing. A player who has not rated gets the rating
    // prompt in place of the exit prompt; once RateUs is 1, the same key brings up the exit
    // prompt.
    if (MainMenu->activeSelf()) {
      if (Preferences::Instance().RateUs() == 1)
        exit_Panel->SetActive(true);
      else
        rate_Us_Panel->SetActive(true);
    }
  }
  // Rewritten every frame, so a balance changed by other code shows without a notification.
  showCoins();
}

void MainMenuScript::showCoins() { TotalCoins->setText("$ " + std::to_string(Preferences::Instance().Coins())); }

void MainMenuScript::noInternet() {
  NoInternetConnect->SetActive(true);
  StartCoroutine(waitInternet());
}

// Runs as a coroutine, so the notice stays up for two seconds while the menu goes on updating.
Routine MainMenuScript::waitInternet() {
  co_await WaitSeconds{2};
  NoInternetConnect->SetActive(false);
}

void MainMenuScript::btn_Play() {
  PlaySound();
  // The panels are switched before the interstitial is requested, so the item selection is already
  // in place beneath the advert.
  MainMenu->SetActive(false);
  ItemSelection->SetActive(true);
  AdsManager::instance->Show_Interstitial();
}

void MainMenuScript::btn_help() {
  PlaySound();
  MainMenu->SetActive(false);
  helpScreen->SetActive(true);
}

void MainMenuScript::help_Back() {
  PlaySound();
  MainMenu->SetActive(true);
  helpScreen->SetActive(false);
  AdsManager::instance->Show_Interstitial();
}

void MainMenuScript::btn_More_Fun() {
  if (Preferences::Instance().CheckInternetConnectivity())
    App::current().openURL(developerPage());
  else
    noInternet();
  PlaySound();
}

void MainMenuScript::get_Free_Games() {
  if (!Preferences::Instance().CheckInternetConnectivity()) noInternet();
  PlaySound();
}

void MainMenuScript::btn_Remove_Ads() { PlaySound(); }

void MainMenuScript::btn_Rate_Us() {
  Preferences& p = Preferences::Instance();
  if (p.CheckInternetConnectivity()) {
    App::current().openURL(storePage());
    // The rating is recorded when the store page is opened, not when a review is written. Offline
    // nothing is recorded, so the prompt can appear again.
    p.RateUs(1);
  } else {
    noInternet();
  }
  PlaySound();
}

void MainMenuScript::btn_rate_yes() {
  PlaySound();
  // Unlike btn_Rate_Us, this path makes no connection check and uses the market link, which the
  // store app handles.
  Preferences::Instance().RateUs(1);
  App::current().openURL(deepLink());
  rate_Us_Panel->SetActive(false);
}

void MainMenuScript::btn_rate_no() {
  PlaySound();
  // RateUs is left unchanged, so the next Escape asks again.
  rate_Us_Panel->SetActive(false);
}

void MainMenuScript::btn_Exit() {
  PlaySound();
  exit_Panel->SetActive(true);
  AdsManager::instance->Show_Interstitial();
}

void MainMenuScript::btn_Exit_Yes() {
  PlaySound();
  Log::get().line("Exit");
  App::current().quit();
}

void MainMenuScript::btn_Exit_No() {
  PlaySound();
  exit_Panel->SetActive(false);
}

void MainMenuScript::PlaySound() {
  // Assigned on each press, so a clip replaced at run time is heard from the next click.
  srcBtnClick->clip = BtnClickClip;
  srcBtnClick->Play();
}

}  // namespace ht
