#pragma once
// The box a level is played in. Its walls and ceiling are colliders of the
// level; this puts a player that got out anyway (through a wall at speed, a
// launch past the top) back where it last stood inside, so nothing ends with
// a fall for ever outside the level.
#include <glm/glm.hpp>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class PlayArea : public Component {
 public:
  static void describe(TypeBuilder<PlayArea>& t);
  // The box, around the object's position plus center, square to the world axes.
  glm::vec3 size{40, 30, 40};
  glm::vec3 center{0, 14, 0};

  void Update() override;

  bool inside(glm::vec3 p) const;

 private:
  bool haveSafe_ = false;
  glm::vec3 safe_{0};
};

}  // namespace ht
