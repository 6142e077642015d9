#pragma once
// Where UI elements land on the screen, and which button a pointer is over.
// Layouts are written for a 1280x720 landscape screen; a window of another
// size scales that so the whole reference screen fits (on wide phones the
// canvas simply grows wider, see docs/content-format.md).
#include <optional>
#include <vector>

namespace ht {

class Engine;
class GameObject;
class Canvas;
class Button;

inline constexpr int kUiRefWidth = 1280;
inline constexpr int kUiRefHeight = 720;

// Whole window pixels, top-left origin.
struct UiRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  float centerX() const { return x + w * 0.5f; }
  float centerY() const { return y + h * 0.5f; }
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

// Where the interface lays out: the window less the edges it keeps clear
// (platform/core/screen.h: safe areas and the adverts on screen).
UiRect uiArea(int windowW, int windowH);

// Window pixels per layout pixel: the reference screen fitted into the area.
float uiScale(int windowW, int windowH);

// The canvas an element draws with: its outermost enclosing Canvas, or null.
const Canvas* canvasOf(const GameObject& o);

// Null when the element is not drawn: inactive in the hierarchy, its canvas
// component disabled, or under no canvas at all.
std::optional<UiRect> uiRectOf(const GameObject& o, int windowW, int windowH);

// One drawn element with its placement.
struct UiElement {
  GameObject* object;
  UiRect rect;
  const Canvas* canvas;
  bool control = false;  // its canvas is the on-screen control rig
};

// Every drawn element of every visible canvas, back to front: canvases by
// sortOrder (scene order among equals), each canvas's tree depth first with
// later siblings over earlier ones.
std::vector<UiElement> layoutUi(const Engine& e, int windowW, int windowH);

// The clickable button a pointer at (x, y) presses, or null. Images and
// buttons catch the pointer (texts do not); the topmost one under the
// point decides, handing the press to the nearest button at or above it,
// so a panel over a button keeps it from being pressed through. A button
// smaller than a fingertip (kMinTouchDp) also takes a press that near its
// middle when nothing under the point is a button.
Button* buttonAt(const Engine& e, float x, float y, int windowW, int windowH);

}  // namespace ht
