/*
 * Holds the panel's scene references, the browsing position and a working copy of the owned
 * characters. ItemsList and PricesList run in parallel: the same index names a character and its
 * price.
 */
#pragma once
// The character selection panel of the main menu: browse the characters one
// at a time, buy locked ones with coins, and choose one to play.
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace ht {

class ItemSelectionMain : public Component {
 public:
  static void describe(TypeBuilder<ItemSelectionMain>& t);

  List<Ref<GameObject>> ItemsList;
  std::vector<int> PricesList;
  Ref<GameObject> MainMenu;
  Ref<GameObject> LevelSelectionPanel;
  Ref<GameObject> Itemselection;
  Ref<GameObject> btnUnloack;
  Ref<GameObject> btnPlay;
  Ref<GameObject> priceImg;
  Ref<GameObject> noMoney;
  Ref<GameObject> LockImage;
  Ref<GameObject> btnUnlockAll;

 private:
  // Zero-based position in ItemsList of the character on show; browse is what moves it, and
  // Btnplay saves it plus one.
  int i = 0;

 public:
  Ref<Text> TotalCoins;
  Ref<Text> Price;

 private:
  // Scratch copies that showNewItem refills from Preferences on each call; the saved text there is
  // what counts.
  std::string UnlockItems;
  std::vector<std::string> UnlockedItemsList;

 public:
  int RewardedCoins = 100;
  AudioClipRef BtnClickClip;

 private:
  // Empty until Start adds the source to this object, so PlaySound depends on Start.
  Ref<AudioSource> srcBtnClick{Label{"srcBtnClick"}};

 public:
  TemplateRef HamerAttack;
  Ref<Transform> HamerAttackPoint;

  void Start() override;
  void Update() override;

  void btnNext();
  void btnPrev();
  void BtnUnLock();
  void Btnplay();
  void BtnMianMenu();
  void BtnUnlockAll();
  void UnlockSucceed();
  void RewardedCoinsSuccess();
  void PlaySound();

 private:
  void showNewItem(int i);
  void ShowNextUnlockedItem(int i);
  void unlockedLook();
  void showCoins();
  // Reports an index outside PricesList instead of reading past its end.
  int priceOf(int i) const;
  void browse(int next);
  Routine wait();
  Routine waitforhammerAttack();
};

}  // namespace ht
