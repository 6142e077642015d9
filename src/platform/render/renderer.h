#pragma once
// What the renderer draws: shapes with a colour on objects, and the camera.
// Hiding a renderer (its enabled flag) hides the object's look, not the object.
#include <string>

#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

class MeshRenderer : public Component {
 public:
  static void describe(TypeBuilder<MeshRenderer>& t);
  std::string mesh = "box";  // box, sphere, capsule, cylinder, plane
  glm::vec3 size{1, 1, 1};
  glm::vec4 color{0.8f, 0.8f, 0.8f, 1};
};

class Camera : public Component {
 public:
  static void describe(TypeBuilder<Camera>& t);
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.1f;
  float farClip = 500;
};

void registerRenderTypes();

}  // namespace ht
