#pragma once
// A reward the player earns by watching a rewarded video: ShowVideo asks the
// advert manager to show its video, and when that video grants its reward the
// calls in onReward run, once. The advert manager itself grants nothing.
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace ht {

class VideoReward : public Component {
 public:
  List<ButtonCall> onReward;

  void ShowVideo();

  static void describe(TypeBuilder<VideoReward>& b);

 private:
  void grant();
};

}  // namespace ht
