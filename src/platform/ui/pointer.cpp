/*
 * Turns queued pointer events into a held button, a hovered button and clicks. The overlay is
 * asked first on a press, and buttonAt decides the rest from the layout at that moment. A click
 * needs the same button under both the press and the release.
 */
#include "platform/ui/pointer.h"

#include <utility>

namespace ht {

namespace {
UiPointer* g_current = nullptr;
}

UiPointer* UiPointer::current() { return g_current; }
void UiPointer::setCurrent(UiPointer* p) { g_current = p; }

void UiPointer::update(const Engine& e) {
  // A click may load a scene or hide panels; later events see that at once.
  const std::vector<Event> events = std::exchange(queue_, {});
  for (const Event& ev : events) {
    switch (ev.kind) {
      case Event::Leave:
        over_ = false;
        break;
      case Event::Move:
        x_ = ev.x, y_ = ev.y, over_ = true;
        break;
      case Event::Down:
        x_ = ev.x, y_ = ev.y, over_ = true;
        overlayHeld_ = overlay_.press && overlay_.press(x_, y_, width_, height_);
        press_ = overlayHeld_ ? nullptr : buttonAt(e, x_, y_, width_, height_);
        break;
      case Event::Up: {
        x_ = ev.x, y_ = ev.y, over_ = true;
        // Both the held button and overlayHeld_ are cleared on every release, even one that clicks
        // nothing, so no press outlives its release.
        Button* held = std::exchange(press_, nullptr).get();
        if (std::exchange(overlayHeld_, false) || covered()) break;
        if (held && buttonAt(e, x_, y_, width_, height_) == held) held->click();
        break;
      }
    }
  }
  // Worked out again without any events, since buttons can move under a still pointer.
  hover_ = over_ && !covered() ? buttonAt(e, x_, y_, width_, height_) : nullptr;
}

bool UiPointer::takes(const Engine& e, float x, float y) const {
  return covered() || buttonAt(e, x, y, width_, height_) != nullptr;
}

bool UiPointer::covered() const { return overlay_.covers && overlay_.covers(); }

}  // namespace ht
