#include "ads/VideoReward.h"

#include "ads/AdsManager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ht {

void VideoReward::describe(TypeBuilder<VideoReward>& b) {
  b.field("onReward", &VideoReward::onReward).op("ShowVideo", &VideoReward::ShowVideo);
}

void VideoReward::ShowVideo() {
  AdsManager& manager = *AdsManager::instance;
  const std::shared_ptr<ads::RewardedAd> video = manager.rewardedAd;
  const bool ready = video && video->isLoaded();
  manager.ShowRewardedVideo();
  // Only a video that really went on screen pays: one that was not loaded is
  // merely requested, and one held back by another advert stays loaded.
  if (!ready || video->isLoaded()) return;
  Ref<VideoReward> self(this);
  video->onUserEarnedReward += [self](const ads::Reward&) {
    if (VideoReward* me = self.get()) me->grant();
  };
}

void VideoReward::grant() {
  // Like a button's click list: a failing call is reported and the rest still run.
  const std::vector<ButtonCall> calls = onReward.vec();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const ButtonCall& c = calls[i];
    GameObject* target = c.target.get();
    if (!target) {
      Log::get().error("VideoReward on ", gameObject().path(), ": onReward ", i, ": the target object is missing");
      continue;
    }
    std::string err = callOperation(*target, c.type, c.op, c.arg, c.hasArg);
    if (!err.empty()) Log::get().error("VideoReward on ", gameObject().path(), ": onReward ", i, ": ", err);
  }
}

}  // namespace ht
