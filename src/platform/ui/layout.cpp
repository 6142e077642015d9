#include "platform/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "platform/core/screen.h"
#include "platform/input/player_settings.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace ht {

UiRect uiArea(int windowW, int windowH) {
  const ScreenInsets in = screenInsets(windowW, windowH);
  const float W = static_cast<float>(windowW), H = static_cast<float>(windowH);
  const float left = std::clamp(in.left, 0.0f, W), top = std::clamp(in.top, 0.0f, H);
  return {left, top, std::max(0.0f, W - left - std::max(0.0f, in.right)),
          std::max(0.0f, H - top - std::max(0.0f, in.bottom))};
}

float uiScale(int windowW, int windowH) {
  const UiRect a = uiArea(windowW, windowH);
  return std::max(0.0f, std::min(a.w / kUiRefWidth, a.h / kUiRefHeight));
}

namespace {

// The player's own sizing of the on-screen controls: a rig's canvas draws its
// tree `size` times as large, and mirrored left to right for a left hand
// (each control keeps its distance from the other edge).
struct Adjust {
  float size = 1;
  bool mirror = false;
};

// The on-screen control rig sits a floor above the layout, so it is known here by its registered name.
bool isControlRig(const GameObject& o) {
  const TypeInfo* rig = Registry::get().find("TouchControlRig");
  if (!rig) return false;
  for (auto& c : o.components())
    if (c->typeInfo() == rig) return true;
  return false;
}

Adjust adjustFor(bool controlRig) {
  if (!controlRig) return {};
  const PlayerSettings& s = PlayerSettings::get();
  return {s.fraction("touchSize"), s.value("leftHanded") != 0};
}

// The layout's y axis points up (anchor 0 is the bottom); the window's points down.
UiRect place(const UiRect& parent, const RectLayout* l, float scale, Adjust adj = {}, bool topLevel = false) {
  if (!l || !l->enabled()) return parent;
  scale *= adj.size;
  const bool flip = adj.mirror && topLevel;
  const float anchorX = flip ? 1.0f - l->anchor.x : l->anchor.x;
  const float pivotX = flip ? 1.0f - l->pivot.x : l->pivot.x;
  const float offsetX = flip ? -l->offset.x : l->offset.x;
  const float w = l->size.x * scale, h = l->size.y * scale;
  const float ax = parent.x + anchorX * parent.w;
  const float ay = parent.y + (1.0f - l->anchor.y) * parent.h;
  const float left = ax + offsetX * scale - pivotX * w;
  const float top = ay - l->offset.y * scale - (1.0f - l->pivot.y) * h;
  // Whole pixels: edges stay crisp and rects read back as written.
  return {std::round(left), std::round(top), std::round(w), std::round(h)};
}

bool shownCanvas(const Canvas* c) { return c && c->enabled(); }

void walk(GameObject& o, const UiRect& parent, float scale, const Canvas* canvas, bool control,
          std::vector<UiElement>& out, Adjust adj, bool top) {
  if (!o.activeInHierarchy()) return;
  const UiRect r = place(parent, o.GetComponent<RectLayout>(), scale, adj, top);
  out.push_back({&o, r, canvas, control});
  for (Transform* c : o.transform().children()) walk(c->gameObject(), r, scale, canvas, control, out, adj, false);
}

void collectCanvases(GameObject& o, std::vector<GameObject*>& out) {
  if (!o.activeInHierarchy()) return;
  // A disabled canvas stops the descent too, so a canvas nested in it is not drawn on its own;
  // layoutUi drops the disabled one afterwards.
  if (o.GetComponent<Canvas>()) {
    out.push_back(&o);
    return;  // an inner canvas draws as part of this one
  }
  for (Transform* c : o.transform().children()) collectCanvases(c->gameObject(), out);
}

}  // namespace

const Canvas* canvasOf(const GameObject& o) {
  const Canvas* found = nullptr;
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (const Canvas* c = t->gameObject().GetComponent<Canvas>()) found = c;
  return found;
}

std::optional<UiRect> uiRectOf(const GameObject& o, int windowW, int windowH) {
  if (!o.activeInHierarchy()) return std::nullopt;
  const Canvas* canvas = canvasOf(o);
  if (!shownCanvas(canvas)) return std::nullopt;
  // Place from the canvas down to the element.
  std::vector<const GameObject*> chain;
  for (const Transform* t = &o.transform(); t; t = t->parent()) {
    chain.push_back(&t->gameObject());
    if (&t->gameObject() == &canvas->gameObject()) break;
  }
  const float scale = uiScale(windowW, windowH);
  UiRect r = uiArea(windowW, windowH);
  // The canvas itself is the whole interface area, whatever layout it carries.
  const Adjust adj = adjustFor(isControlRig(canvas->gameObject()));
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
    r = place(r, (*it)->GetComponent<RectLayout>(), scale, adj, it == chain.rbegin() + 1);
  return r;
}

std::vector<UiElement> layoutUi(const Engine& e, int windowW, int windowH) {
  std::vector<GameObject*> canvases;
  for (GameObject* root : e.roots()) collectCanvases(*root, canvases);
  std::erase_if(canvases, [](GameObject* o) { return !o->GetComponent<Canvas>()->enabled(); });
  std::stable_sort(canvases.begin(), canvases.end(), [](GameObject* a, GameObject* b) {
    return a->GetComponent<Canvas>()->sortOrder < b->GetComponent<Canvas>()->sortOrder;
  });
  const float scale = uiScale(windowW, windowH);
  const UiRect screen = uiArea(windowW, windowH);
  std::vector<UiElement> out;
  for (GameObject* c : canvases) {
    const Canvas* canvas = c->GetComponent<Canvas>();
    const bool control = isControlRig(*c);
    out.push_back({c, screen, canvas, control});
    const Adjust adj = adjustFor(control);
    for (Transform* ch : c->transform().children())
      walk(ch->gameObject(), screen, scale, canvas, control, out, adj, true);
  }
  return out;
}

namespace {
bool catchesPointer(const GameObject& o) {
  const Image* img = o.GetComponent<Image>();
  if (img && img->enabled() && img->raycastTarget) return true;
  return o.GetComponent<Button>() != nullptr;
}
}  // namespace

Button* buttonAt(const Engine& e, float x, float y, int windowW, int windowH) {
  const std::vector<UiElement> els = layoutUi(e, windowW, windowH);
  // A button drawn smaller than a fingertip still takes presses that far
  // around its middle, unless something it is under catches them first; of
  // several, the one whose middle is nearest.
  const float reach = kMinTouchDp * screenDensity() * 0.5f;
  Button* near = nullptr;
  float nearest = 0;
  for (auto it = els.rbegin(); it != els.rend(); ++it) {
    if (!catchesPointer(*it->object)) continue;
    if (!it->rect.contains(x, y)) {
      Button* b = it->object->GetComponent<Button>();
      const UiRect& r = it->rect;
      const float hw = std::max(r.w * 0.5f, reach), hh = std::max(r.h * 0.5f, reach);
      const float dx = std::fabs(x - r.centerX()), dy = std::fabs(y - r.centerY());
      if (b && b->enabled() && b->clickable() && dx < hw && dy < hh && (!near || dx * dx + dy * dy < nearest)) {
        near = b;
        nearest = dx * dx + dy * dy;
      }
      continue;
    }
    // The press goes to the nearest button at or above what caught it, within its canvas.
    for (const Transform* t = &it->object->transform(); t; t = t->parent()) {
      GameObject& g = t->gameObject();
      if (Button* b = g.GetComponent<Button>(); b && b->enabled()) return b->clickable() ? b : near;
      if (&g == &it->canvas->gameObject()) break;
    }
    return near;
  }
  return near;
}

}  // namespace ht
