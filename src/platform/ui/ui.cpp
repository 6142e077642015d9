/*
 * Connects the interface components to content data and runs what a button is set to do. The
 * describe methods register the fields content may set. A button call is checked against the type
 * registry as it is read, while its target is looked up in a deferred callback. Button::click
 * later passes the stored names and argument to callOperation, one call after another.
 */
#include "platform/ui/ui.h"

#include "platform/core/version.h"
#include "platform/core/log.h"

namespace ht {

// The steps rely on fail not returning: type and op are used right after their null checks. enter
// and leave bracket each key being read.
void readField(const Json& j, ButtonCall& v, LoadContext& ctx) {
  if (!j.is_object()) ctx.fail("expected a button call {\"object\": path, \"call\": \"Type.operation\"}");
  for (auto& [k, _] : j.items())
    if (k != "object" && k != "call" && k != "arg" && k != "comment") {
      ctx.enter(k);
      ctx.fail("unknown key \"" + k + "\" in a button call (expected \"object\", \"call\" or \"arg\")");
    }
  if (!j.contains("call")) ctx.fail("a button call needs a \"call\"");
  if (!j.contains("object")) ctx.fail("a button call needs an \"object\"");

  ctx.enter("call");
  const Json& call = j["call"];
  if (!call.is_string()) ctx.fail("expected \"Type.operation\"");
  const std::string text = call.get<std::string>();
  const std::size_t dot = text.find('.');
  // Splits at the first dot: "Door.open" gives "Door" and "open", while ".open" and "Door." are
  // refused.
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
    ctx.fail("expected \"Type.operation\", found \"" + text + "\"");
  v.type = text.substr(0, dot);
  v.op = text.substr(dot + 1);
  const TypeInfo* type = Registry::get().find(v.type);
  if (!type) ctx.fail("unknown component type \"" + v.type + "\"");
  const OpInfo* op = type->op(v.op);
  if (!op) ctx.fail(v.type + " has no operation \"" + v.op + "\"");
  v.hasArg = j.contains("arg");
  if (op->takesInt && !v.hasArg) ctx.fail(text + " takes a whole number; add \"arg\"");
  ctx.leave();

  if (v.hasArg) {
    ctx.enter("arg");
    if (!op->takesInt) ctx.fail(text + " takes no argument");
    readField(j["arg"], v.arg, ctx);
    ctx.leave();
  }

  ctx.enter("object");
  const std::string path = refPath(j["object"], ctx);
  if (path.empty()) ctx.fail("expected the path of the object to call");
  v.target = nullptr;
  // v and ctx are captured by reference, so both must stay at the same address until the callback
  // runs; path and type are copied. The target is set only if the object carries a component of
  // exactly this type.
  ctx.defer(path, [&v, &ctx, path, type](GameObject& o) {
    for (auto& c : o.components())
      if (c->typeInfo() == type) {
        v.target = Ref<GameObject>(&o);
        return;
      }
    ctx.fail("object " + path + " has no " + type->name + " component");
  });
  ctx.leave();
}

void Canvas::describe(TypeBuilder<Canvas>& t) { t.field("sortOrder", &Canvas::sortOrder); }

void readField(const Json& j, TextAlign& v, LoadContext& ctx) {
  std::string s;
  readField(j, s, ctx);
  if (s == "left") v = TextAlign::Left;
  else if (s == "center") v = TextAlign::Center;
  else if (s == "right") v = TextAlign::Right;
  else ctx.fail("alignment must be \"left\", \"center\" or \"right\", not \"" + s + "\"");
}

void Text::describe(TypeBuilder<Text>& t) {
  t.field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("alignment", &Text::alignment)
      .field("color", &Text::color)
      .field("bold", &Text::bold)
      .field("shadow", &Text::shadow);
}

void Image::describe(TypeBuilder<Image>& t) {
  t.field("fillAmount", &Image::fillAmount).field("sprite", &Image::sprite).field("color", &Image::color);
}

void Button::describe(TypeBuilder<Button>& t) {
  t.field("onClick", &Button::onClick).field("interactable", &Button::interactable);
}

// Does not test clickable() itself; UiPointer gets its button from buttonAt, which does.
void Button::click() {
  // A call may change this list (or the button); run the list as it was.
  const std::vector<ButtonCall> calls = onClick.vec();
  // A missing target or a failed call is logged with its position, counted from 0, and the
  // remaining calls still run.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const ButtonCall& c = calls[i];
    GameObject* target = c.target.get();
    if (!target) {
      Log::get().error("Button on ", gameObject().path(), ": onClick ", i, ": the target object is missing");
      continue;
    }
    std::string err = callOperation(*target, c.type, c.op, c.arg, c.hasArg);
    if (!err.empty()) Log::get().error("Button on ", gameObject().path(), ": onClick ", i, ": ", err);
  }
}

// An inactive parent also makes the button unclickable, not just its own switches.
bool Button::clickable() const { return gameObject().activeInHierarchy() && enabled() && interactable; }

void RectLayout::describe(TypeBuilder<RectLayout>& t) {
  t.field("anchor", &RectLayout::anchor)
      .field("pivot", &RectLayout::pivot)
      .field("offset", &RectLayout::offset)
      .field("size", &RectLayout::size);
}

}  // namespace ht

namespace ht {

void VersionText::describe(TypeBuilder<VersionText>& t) { t.field("prefix", &VersionText::prefix); }

// The label is written once, at Start; an object with no Text is left alone.
void VersionText::Start() {
  if (Text* label = gameObject().GetComponent<Text>()) label->setText(prefix + gameVersion());
}

}  // namespace ht
