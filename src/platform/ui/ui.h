#pragma once
// The UI model: texts, images, buttons and the layout boxes the drawing pass
// places them with.
#include <string>

#include <glm/glm.hpp>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

// One entry of a button's click list: run operation `op` of the component of
// type `type` on `target`.
struct ButtonCall {
  Ref<GameObject> target;
  std::string type;
  std::string op;
  int arg = 0;
  bool hasArg = false;
};

// Reads {"object": "Path/To/Obj", "call": "Type.operation", "arg": 3}; the
// type, the operation and the argument count are checked at load.
void readField(const Json& j, ButtonCall& v, LoadContext& ctx);
inline void setLabel(ButtonCall& c, const char* n) { c.target.setName(n); }

class Canvas : public Component {
 public:
  static void describe(TypeBuilder<Canvas>& t);
  int sortOrder = 0;
};

enum class TextAlign { Left, Center, Right };
// "left", "center" or "right".
void readField(const Json& j, TextAlign& v, LoadContext& ctx);

class Text : public Component {
 public:
  static void describe(TypeBuilder<Text>& t);
  void setText(std::string s) { text = std::move(s); }
  std::string text;  // UTF-8; long lines wrap at word breaks inside the box
  float fontSize = 30;  // layout pixels from line to line
  TextAlign alignment = TextAlign::Center;
  glm::vec4 color{1, 1, 1, 1};
  bool bold = false;
  bool shadow = true;  // a soft dark copy just below the letters
};

class Image : public Component {
 public:
  static void describe(TypeBuilder<Image>& t);
  float fillAmount = 1;
  std::string sprite;
  glm::vec4 color{1, 1, 1, 1};
};

class Button : public Component {
 public:
  static void describe(TypeBuilder<Button>& t);
  // Runs every call in order; a failing call logs an error and the rest still run.
  void click();
  // Active in the hierarchy, enabled and interactable.
  bool clickable() const;
  List<ButtonCall> onClick;
  bool interactable = true;
};

// Where an element sits inside its parent's rectangle.
class RectLayout : public Component {
 public:
  static void describe(TypeBuilder<RectLayout>& t);
  glm::vec2 anchor{0.5f, 0.5f};  // 0..1 of the parent rectangle
  glm::vec2 pivot{0.5f, 0.5f};   // 0..1 of this element
  glm::vec2 offset{0, 0};        // pixels from the anchor
  glm::vec2 size{100, 30};       // pixels
};

// Shows the game's version in the Text on its object, after `prefix`
// (the help screen names the build a player reports a fault against).
class VersionText : public Component {
 public:
  static void describe(TypeBuilder<VersionText>& t);
  void Start() override;
  std::string prefix = "Version ";
};

}  // namespace ht
