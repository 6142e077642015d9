/*
 * Runs the character panel on one index, i, which browsing moves and which buying and playing act
 * on. After each move browse picks the locked or unlocked look from the saved list of owned
 * characters, or skips that list when everything is unlocked. Purchases, rewards and the chosen
 * character go straight to Preferences, and the coin label is refreshed from there every frame.
 * Start must run before any button handler, because it creates the audio source that PlaySound
 * uses.
 */
#include "menus/ItemSelectionMain.h"

#include "menus/LevelSelection.h"
#include "platform/core/log.h"
#include "progress/Preferences.h"

namespace ht {

void ItemSelectionMain::describe(TypeBuilder<ItemSelectionMain>& t) {
  t.field("ItemsList", &ItemSelectionMain::ItemsList)
      .field("PricesList", &ItemSelectionMain::PricesList)
      .field("MainMenu", &ItemSelectionMain::MainMenu)
      .field("LevelSelectionPanel", &ItemSelectionMain::LevelSelectionPanel)
      .field("Itemselection", &ItemSelectionMain::Itemselection)
      .field("btnUnloack", &ItemSelectionMain::btnUnloack)
      .field("btnPlay", &ItemSelectionMain::btnPlay)
      .field("priceImg", &ItemSelectionMain::priceImg)
      .field("noMoney", &ItemSelectionMain::noMoney)
      .field("LockImage", &ItemSelectionMain::LockImage)
      .field("btnUnlockAll", &ItemSelectionMain::btnUnlockAll)
      .field("TotalCoins", &ItemSelectionMain::TotalCoins)
      .field("Price", &ItemSelectionMain::Price)
      .field("RewardedCoins", &ItemSelectionMain::RewardedCoins)
      .field("BtnClickClip", &ItemSelectionMain::BtnClickClip)
      .field("HamerAttack", &ItemSelectionMain::HamerAttack)
      .field("HamerAttackPoint", &ItemSelectionMain::HamerAttackPoint);
  t.op("btnNext", &ItemSelectionMain::btnNext)
      .op("btnPrev", &ItemSelectionMain::btnPrev)
      .op("BtnUnLock", &ItemSelectionMain::BtnUnLock)
      .op("Btnplay", &ItemSelectionMain::Btnplay)
      .op("BtnMianMenu", &ItemSelectionMain::BtnMianMenu)
      .op("BtnUnlockAll", &ItemSelectionMain::BtnUnlockAll)
      .op("UnlockSucceed", &ItemSelectionMain::UnlockSucceed)
      .op("RewardedCoinsSuccess", &ItemSelectionMain::RewardedCoinsSuccess)
      .op("PlaySound", &ItemSelectionMain::PlaySound);
}

void ItemSelectionMain::Start() {
  StartCoroutine(waitforhammerAttack());
  showCoins();
  srcBtnClick = gameObject().AddComponent<AudioSource>();
  // An earlier unlock of everything is saved, so it is applied again here to set this panel's look
  // and the level panel's flag.
  if (Preferences::Instance().UnlockedAll() == 1) UnlockSucceed();
}

void ItemSelectionMain::Update() { showCoins(); }

void ItemSelectionMain::showCoins() { TotalCoins->setText("$ " + std::to_string(Preferences::Instance().Coins())); }

// A price list shorter than the character list stops the handler like a missing reference.
int ItemSelectionMain::priceOf(int i) const {
  // The sign is tested first, since a negative index cast to size_t would become a huge number.
  if (i < 0 || static_cast<std::size_t>(i) >= PricesList.size()) throwIndex("PricesList", i, PricesList.size());
  return PricesList[static_cast<std::size_t>(i)];
}

void ItemSelectionMain::unlockedLook() {
  priceImg->SetActive(false);
  btnUnloack->SetActive(false);
  LockImage->SetActive(false);
  btnPlay->SetActive(true);
}

void ItemSelectionMain::ShowNextUnlockedItem(int /*i*/) { unlockedLook(); }

// Decides between the locked and unlocked look by searching the saved list for the index. With
// "0,2" saved, character 2 gets the play button and character 1 its price and lock. An empty list
// yields one empty piece, which matches no index.
void ItemSelectionMain::showNewItem(int i) {
  UnlockItems = Preferences::Instance().UnlockedItems();
  UnlockedItemsList.clear();
  // Empty pieces are kept, so "0,,2" has three pieces and a trailing "," adds one.
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = UnlockItems.find(',', from);
    // For the last piece comma is npos, and the oversized count makes substr take everything up to
    // the end.
    UnlockedItemsList.push_back(UnlockItems.substr(from, comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  const std::string wanted = std::to_string(i);
  for (const std::string& piece : UnlockedItemsList) {
    // Whole pieces are compared, so an owned 10 does not unlock character 1.
    if (piece == wanted) {
      unlockedLook();
      return;
    }
  }
  priceImg->SetActive(true);
  Price->setText(std::to_string(priceOf(i)));
  btnPlay->SetActive(false);
  btnUnloack->SetActive(true);
  LockImage->SetActive(true);
}

// The old character is hidden before i changes, as i is the only record of which one is showing.
void ItemSelectionMain::browse(int next) {
  ItemsList[i]->SetActive(false);
  i = next;
  ItemsList[i]->SetActive(true);
  if (Preferences::Instance().UnlockedAll() == 1)
    ShowNextUnlockedItem(i);
  else
    showNewItem(i);
  PlaySound();
}

// Wraps to the first character after the last: with three, 0, 1, 2 and then 0 again.
void ItemSelectionMain::btnNext() { browse(i < ItemsList.Length() - 1 ? i + 1 : 0); }

// Going back from the first character lands on the third, not the last: the
// panel was laid out for three characters.
void ItemSelectionMain::btnPrev() { browse(i >= 1 ? i - 1 : 2); }

void ItemSelectionMain::BtnUnLock() {
  Preferences& p = Preferences::Instance();
  // Looked up before any change, so a missing price stops the purchase with coins and list
  // untouched.
  const int price = priceOf(i);
  // Having exactly the price is enough: 500 coins buy a 500 character and leave 0.
  if (p.Coins() < price) {
    noMoney->SetActive(true);
    StartCoroutine(wait());
  } else {
    // Paying and granting are one save: a crash between them must not charge for nothing.
    Preferences::Batch purchase;
    p.Coins(p.Coins() - price);
    // Appends the zero-based index in the form showNewItem splits: "0" becomes "0,2" when
    // character 2 is bought.
    p.UnlockedItems(p.UnlockedItems() + "," + std::to_string(i));
    unlockedLook();
  }
  showCoins();
  PlaySound();
}

void ItemSelectionMain::Btnplay() {
  PlaySound();
  Itemselection->SetActive(false);
  LevelSelectionPanel->SetActive(true);
  Preferences& p = Preferences::Instance();
  // Saved counting from one, unlike the index in the owned list: the first character, i = 0, is
  // stored as 1.
  p.Itemselected(i + 1);
  Log::get().write("Item Selected", p.Itemselected());
}

void ItemSelectionMain::BtnMianMenu() {
  PlaySound();
  MainMenu->SetActive(true);
  Itemselection->SetActive(false);
}

void ItemSelectionMain::BtnUnlockAll() { PlaySound(); }

void ItemSelectionMain::UnlockSucceed() {
  {
    Preferences::Batch unlockAll;
    Preferences::Instance().UnlockedAll(1);
  }
  Log::get().line("All Level Unlocked");
  unlockedLook();
  // A static flag, so the level panel's Update sees it without this panel holding a reference to
  // that component.
  LevelSelection::changeOccour = true;
  btnUnlockAll->SetActive(false);
}

void ItemSelectionMain::RewardedCoinsSuccess() {
  Preferences& p = Preferences::Instance();
  // The label needs no call here, since Update redraws the total every frame.
  p.Coins(p.Coins() + RewardedCoins);
}

void ItemSelectionMain::PlaySound() {
  srcBtnClick->clip = BtnClickClip;
  srcBtnClick->Play();
}

Routine ItemSelectionMain::wait() {
  co_await WaitSeconds{2};
  noMoney->SetActive(false);
}

Routine ItemSelectionMain::waitforhammerAttack() {
  co_await WaitSeconds{2.7};
  Instantiate(HamerAttack, HamerAttackPoint->position(), HamerAttackPoint->rotation());
}

}  // namespace ht
