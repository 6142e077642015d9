#pragma once
// The pointer over the interface: a mouse, a finger, or a script's `tap`.
// Events queue up as the device (or script) delivers them and are applied
// once per frame before the frame step, against the scene as it stands: a
// release over the very button that took the press clicks it, exactly as
// the script's `click` does.
#include <functional>
#include <vector>

#include "platform/core/handle.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui.h"

namespace ht {

class Engine;

class UiPointer {
 public:
  // The run's pointer; headless runs have one too, on a 1280x720 screen.
  static UiPointer* current();
  static void setCurrent(UiPointer* p);

  // Window pixels of the screen the pointer moves on (the drawable size).
  void setScreen(int w, int h) {
    width_ = w;
    height_ = h;
  }
  int width() const { return width_; }
  int height() const { return height_; }

  void move(float x, float y) { queue_.push_back({Event::Move, x, y}); }
  void down(float x, float y) { queue_.push_back({Event::Down, x, y}); }
  void up(float x, float y) { queue_.push_back({Event::Up, x, y}); }
  // The pointer left the window (or the capture took it): nothing is under it.
  void leave() { queue_.push_back({Event::Leave, 0, 0}); }

  // What is drawn over the interface (the adverts) sees each press first. A
  // press it takes, and the release that ends it, never reach the interface;
  // while it covers the screen no button is under the pointer.
  struct Overlay {
    std::function<bool(float x, float y, int w, int h)> press;
    std::function<bool()> covers;
  };
  void setOverlay(Overlay o) { overlay_ = std::move(o); }

  // Whether a press at (x, y) would be the interface's: a button is there on
  // top, or an advert covers the screen.
  bool takes(const Engine& e, float x, float y) const;
  // Applies the queued events in order, then settles what the pointer is over.
  void update(const Engine& e);

  // For the drawing: the button under the pointer, the one held down.
  Button* hovered() const { return hover_.get(); }
  Button* pressed() const { return press_.get(); }

 private:
  struct Event {
    enum Kind { Move, Down, Up, Leave } kind;
    float x, y;
  };
  bool covered() const;
  std::vector<Event> queue_;
  Ref<Button> hover_, press_;
  float x_ = 0, y_ = 0;
  bool over_ = false;  // the pointer is somewhere on the screen
  bool overlayHeld_ = false;  // the overlay took the press now held
  Overlay overlay_;
  int width_ = kUiRefWidth, height_ = kUiRefHeight;
};

}  // namespace ht
