#pragma once
// The menu's buttons call the advert manager through this: the manager lives
// in a kept object made once per run, which a scene's own buttons cannot name.
#include "platform/core/reflect.h"

namespace ht {

class MenuAds : public Component {
 public:
  void ShowAdmobBanner();
  void HideAdmobBanner();
  void ShowAdmob_MR_Banner();
  void HideAdmoRectangel();
  void Show_Interstitial();
  void ShowRewardedVideo();
  void showAdmobRewardedAds();

  static void describe(TypeBuilder<MenuAds>& b);
};

}  // namespace ht
