#pragma once
// What is drawn over the game's own interface: the minimap, then the adverts
// on top of everything (a phone's ad network draws in its own layer).
namespace ht {
class Engine;
}

namespace ht::render {

class Painter2d;

void drawMinimap(Painter2d& p, const Engine& e, int width, int height);
// Visible banner views, and the page of a full-screen advert over all of it.
void drawAdverts(Painter2d& p, int width, int height);

}  // namespace ht::render
