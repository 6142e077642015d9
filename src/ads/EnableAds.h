#pragma once
// An advert switch on a scene object: while the object is enabled the medium
// rectangle shows, and switching it on also shows an interstitial.
#include "platform/core/reflect.h"

namespace ht {

class EnableAds : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;

  static void describe(TypeBuilder<EnableAds>&) {}
};

}  // namespace ht
