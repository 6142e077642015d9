/*
 * Works out the minimap's square and its dots in window pixels. It takes the first enabled
 * controller, scales the layout constants to the window, then turns each tagged object's offset
 * from the rig into a position on the map. Nothing is kept between calls.
 */
#include "platform/minimap/minimap_view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/minimap/minimap.h"
#include "platform/ui/layout.h"

namespace ht {

std::optional<MinimapView> minimapView(const Engine& e, int width, int height) {
  MinimapController* map = nullptr;
  for (MinimapController* c : e.findObjectsOfType<MinimapController>())
    if (c->enabled()) {
      map = c;
      break;
    }
  if (!map) return std::nullopt;

  const float s = uiScale(width, height);
  const UiRect area = uiArea(width, height);
  MinimapView v;
  v.size = std::round(kMinimapSize * s);
  v.x = std::round(area.x + kMinimapLeft * s);
  v.y = std::round(area.y + kMinimapTop * s);
  v.centre = {v.x + v.size / 2, v.y + v.size / 2};
  const float zoom = map->zoom > 0 ? map->zoom : 1.0f;
  // Half of 60 degrees gives the tangent; height 40 at zoom 1 spans about 46.2 metres.
  v.metresAcross = 2 * std::max(map->height, 1.0f) * std::tan(glm::radians(30.0f)) / zoom;
  v.hasPlayer = map->target.get() != nullptr;

  // The rig sits over the player, turned as it heads: read the view from it.
  const Transform& rig = map->transform();
  const glm::vec3 eye = rig.position();
  const float yaw = glm::radians(rig.eulerAngles().y);
  const float sy = std::sin(yaw), cy = std::cos(yaw);
  const float perMetre = v.size / v.metresAcross, half = v.size / 2;
  for (const std::string& tag : map->targetTags)
    for (GameObject* o : e.findAllWithTag(tag)) {
      const glm::vec3 d = o->transform().position() - eye;
      // At yaw 90 an object 10 metres along +X gives (0, -10), straight up.
      glm::vec2 p{d.x * cy - d.z * sy, -(d.x * sy + d.z * cy)};  // right, and up the screen
      p *= perMetre;
      const float far = std::max(std::abs(p.x), std::abs(p.y));
      const bool edge = far > half;
      // Scaling both axes keeps the direction: with half 100, (200, 50) becomes (100, 25).
      if (edge) p *= half / far;
      v.targets.push_back({v.centre + p, edge});
    }
  return v;
}

}  // namespace ht
