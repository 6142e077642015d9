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

  // A jolt of the view by up to `metres`, dying away over `seconds` of real
  // time. Only the drawing moves; the camera's transform stays where the game put it.
  void Shake(float metres, float seconds);
  // The view's offset along the camera's own right and up axes at real time `now`.
  glm::vec2 shakeAt(double now) const;

 private:
  float shakeMetres_ = 0, shakeSeconds_ = 0;
  double shakeFrom_ = 0;
};

// The scene's light, fog and sky. The sun shines along the object's forward
// axis. Colours are written as a colour picker shows them (sRGB).
class Lighting : public Component {
 public:
  static void describe(TypeBuilder<Lighting>& t);
  glm::vec3 sunColor{1.0f, 0.95f, 0.85f};
  float sunIntensity = 1.2f;
  glm::vec3 skyColor{0.32f, 0.55f, 0.90f};      // straight up; also the ambient from above
  glm::vec3 horizonColor{0.78f, 0.87f, 0.96f};  // the sky at the horizon, and the fog
  glm::vec3 groundColor{0.46f, 0.42f, 0.36f};   // ambient from below
  float ambientIntensity = 0.55f;
  float fogStart = 40;  // metres from the camera
  float fogEnd = 300;
  float shadowDistance = 60;  // shadows reach this far from the camera
};

void registerRenderTypes();

}  // namespace ht
