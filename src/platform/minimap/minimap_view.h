#pragma once
// What the minimap shows, in window pixels (top-left origin): a square in the
// top-left corner under the level's top row of texts, the player's arrow in
// its middle, and a dot for every active object with one of the controller's
// target tags.
// The top of the map is the way the player heads (the controller turns with
// it); the map spans what a 60-degree camera at the controller's height sees,
// divided by its zoom. Targets beyond the edge sit on the edge, so their
// direction still shows.
#include <optional>
#include <vector>

#include <glm/glm.hpp>

namespace ht {

class Engine;

struct MinimapView {
  float x = 0, y = 0, size = 0;   // the square
  glm::vec2 centre{0};            // the player's arrow
  bool hasPlayer = false;         // false: no transform to follow yet, no arrow
  float metresAcross = 0;         // of the square
  struct Dot {
    glm::vec2 at;
    bool onEdge;  // farther than the map reaches
  };
  std::vector<Dot> targets;
};

// Layout pixels (of the 1280x720 interface) of the square and its place.
inline constexpr float kMinimapSize = 200;
inline constexpr float kMinimapLeft = 16;
inline constexpr float kMinimapTop = 80;

// Null while no minimap controller is active and enabled in the scene.
std::optional<MinimapView> minimapView(const Engine& e, int width, int height);

}  // namespace ht
