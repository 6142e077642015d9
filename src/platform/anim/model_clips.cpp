// Clips named by model file in a controller asset come from the model loader.
#include "platform/anim/controller_asset.h"
#include "platform/model/model.h"

namespace ht {

std::shared_ptr<const SkeletonAsset> readModelClips(const std::string& contentDir, const std::string& file) {
  std::shared_ptr<const ModelAsset> m = loadModel(contentDir, file);
  return m ? std::shared_ptr<const SkeletonAsset>(m, &m->anim) : nullptr;
}

}  // namespace ht
