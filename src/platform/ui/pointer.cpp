#include "platform/ui/pointer.h"

#include <cmath>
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
      case Event::Focus:
        if (!covered()) moveFocus(e, ev.x, ev.y);
        break;
      case Event::Press:
        if (Button* b = focus_.get(); b && !covered() && b->clickable() && b->gameObject().activeInHierarchy() &&
                                      uiRectOf(b->gameObject(), width_, height_))
          b->click();
        break;
      case Event::Up: {
        x_ = ev.x, y_ = ev.y, over_ = true;
        Button* held = std::exchange(press_, nullptr).get();
        if (std::exchange(overlayHeld_, false) || covered()) break;
        if (held && buttonAt(e, x_, y_, width_, height_) == held) held->click();
        break;
      }
    }
  }
  hover_ = over_ && !covered() ? buttonAt(e, x_, y_, width_, height_) : nullptr;
}

bool UiPointer::takes(const Engine& e, float x, float y) const {
  return covered() || buttonAt(e, x, y, width_, height_) != nullptr;
}

void UiPointer::moveFocus(const Engine& e, float dx, float dy) {
  struct Candidate {
    Button* button;
    UiRect rect;
  };
  std::vector<Candidate> shown;
  for (const UiElement& el : layoutUi(e, width_, height_)) {
    Button* b = el.object->GetComponent<Button>();
    if (!b || !b->enabled() || !b->clickable() || el.rect.w <= 0 || el.rect.h <= 0) continue;
    // Only what a pointer could reach there: not under a panel drawn over it.
    if (buttonAt(e, el.rect.centerX(), el.rect.centerY(), width_, height_) != b) continue;
    shown.push_back({b, el.rect});
  }
  if (shown.empty()) {
    focus_ = nullptr;
    return;
  }
  const Candidate* from = nullptr;
  for (const Candidate& c : shown)
    if (c.button == focus_.get()) from = &c;
  if (!from) {
    // Top left first, as a page is read.
    const Candidate* best = &shown.front();
    for (const Candidate& c : shown)
      if (c.rect.y < best->rect.y - 1 || (std::abs(c.rect.y - best->rect.y) <= 1 && c.rect.x < best->rect.x)) best = &c;
    focus_ = Ref<Button>(best->button);
    return;
  }
  // The nearest in the direction, a step aside counting double.
  const Candidate* best = nullptr;
  float bestCost = 0;
  for (const Candidate& c : shown) {
    if (&c == from) continue;
    const float ox = c.rect.centerX() - from->rect.centerX(), oy = c.rect.centerY() - from->rect.centerY();
    const float along = ox * dx + oy * dy;
    if (along <= 0.5f) continue;
    const float aside = std::abs(ox * dy) + std::abs(oy * dx);
    const float cost = along + 2 * aside;
    if (!best || cost < bestCost) best = &c, bestCost = cost;
  }
  if (best) focus_ = Ref<Button>(best->button);
}

bool UiPointer::covered() const { return overlay_.covers && overlay_.covers(); }

}  // namespace ht
