#pragma once
// The visible side of a blast: the object's shape swells from startSize to
// endSize and fades out over `duration` seconds of game time, then hides.
#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

class MeshRenderer;

class BlastFlash : public Component {
 public:
  static void describe(TypeBuilder<BlastFlash>& t);
  float duration = 0.6f;
  float startSize = 0.5f;
  float endSize = 8;
  glm::vec4 color{1, 0.75f, 0.3f, 0.8f};

  void Start() override;
  void Update() override;

 private:
  float age_ = 0;
  void apply(MeshRenderer& r) const;
};

}  // namespace ht
