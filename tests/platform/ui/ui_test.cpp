/*
 * Loads small scenes written as JSON text and clicks their buttons from code to check what an
 * onClick list does. A probe component notes each operation called on it, so a test compares the
 * recorded names with the entries it put in the scene. The fixture registers the probe, pastes the
 * entries into a fixed scene and finds objects by path. Other tests check the position of load
 * errors, the conditions for clicking, the registered type names and the field defaults.
 */
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_scene.h"

namespace ht {
namespace {

// Records what buttons made it do.
class UiProbe : public Component {
 public:
  // These strings are the part after the dot in a call such as "UiProbe.add". One operation takes
  // no argument and the other an int, so the tests can reach both argument rules.
  static void describe(TypeBuilder<UiProbe>& t) { t.op("ping", &UiProbe::ping).op("add", &UiProbe::add); }
  void ping() { calls.push_back("ping"); }
  void add(int n) { calls.push_back("add " + std::to_string(n)); }
  std::vector<std::string> calls;
};

class UiTest : public testing_platform::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // SetUp runs before each test, but the registry is shared, so the static limits registration
    // to once per process. The comma expression only gives the static a value to hold.
    static const bool registered = (Registry::get().add<UiProbe>("UiProbe"), true);
    (void)registered;
  }
  // A scene with a probe target, a plain object and a button whose onClick is `calls`.
  Engine& withButton(const std::string& calls) {
    return load(R"({"objects": [
  {"name": "Target", "components": [{"type": "UiProbe"}]},
  {"name": "Other", "components": [{"type": "UiProbe"}]},
  {"name": "Plain"},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Btn", "components": [{"type": "Button", "onClick": [
      )" + calls +
                R"(
    ]}]}
  ]}
]})");
  }
  // Neither lookup tests for null, so load a scene that has the object and component first.
  Button& button() { return *engine_->findPath("Canvas/Btn")->GetComponent<Button>(); }
  UiProbe& probe(const char* path) { return *engine_->findPath(path)->GetComponent<UiProbe>(); }
};

TEST_F(UiTest, ClickRunsEveryCallInOrder) {
  // Target gets the first and third entries and Other the second. Each probe has its own list, so
  // a call sent to the wrong object would show up in both comparisons.
  withButton(R"({"object": "Target", "call": "UiProbe.ping"},
      {"object": "Other", "call": "UiProbe.add", "arg": -4},
      {"object": "Target", "call": "UiProbe.add", "arg": 3})");
  EXPECT_TRUE(probe("Target").calls.empty()) << "loading does not click";
  button().click();
  EXPECT_EQ(probe("Target").calls, (std::vector<std::string>{"ping", "add 3"}));
  EXPECT_EQ(probe("Other").calls, (std::vector<std::string>{"add -4"}));
  EXPECT_EQ(errors(), 0u);
}

TEST_F(UiTest, MissingTargetLogsAndTheRestStillRun) {
  Engine& e = withButton(R"({"object": "Other", "call": "UiProbe.ping"},
      {"object": "Target", "call": "UiProbe.ping"})");
  e.destroy(e.findPath("Other"));
  // A frame passes before the click, so the click finds the object gone even if removal waits for
  // the end of a frame.
  e.frame(1.0 / 60);
  button().click();
  EXPECT_EQ(errors(), 1u);
  // Entries are numbered from 0, and the entry for the destroyed object comes first.
  EXPECT_EQ(logged("error: Button on Canvas/Btn: onClick 0: the target object is missing"), 1u);
  EXPECT_EQ(probe("Target").calls, (std::vector<std::string>{"ping"}));
}

TEST_F(UiTest, BadCallsAreContentErrorsAtTheirKey) {
  struct Case {
    const char* entry;
    const char* key;  // where the error must point
    const char* message;
  };
  // Where a needed key is absent, as with add without "arg", the error points at "call", since
  // there is no "arg" to point to.
  const Case cases[] = {
      {R"({"object": "Target", "call": "Nope.ping"})", "call", "unknown component type \"Nope\""},
      {R"({"object": "Target", "call": "UiProbe.nope"})", "call", "UiProbe has no operation \"nope\""},
      {R"({"object": "Target", "call": "UiProbe.add"})", "call", "UiProbe.add takes a whole number; add \"arg\""},
      {R"({"object": "Target", "call": "UiProbe.ping", "arg": 1})", "arg", "UiProbe.ping takes no argument"},
      {R"({"object": "Target", "call": "UiProbe.add", "arg": "x"})", "arg", "expected a whole number"},
      {R"({"object": "Target", "call": "ping"})", "call", "expected \"Type.operation\", found \"ping\""},
      {R"({"object": "Target", "call": 7})", "call", "expected \"Type.operation\""},
      {R"({"object": "Missing", "call": "UiProbe.ping"})", "object", "no object at path \"Missing\""},
      {R"({"object": "Plain", "call": "UiProbe.ping"})", "object", "object Plain has no UiProbe component"},
      {R"({"object": 5, "call": "UiProbe.ping"})", "object", "expected an object path"},
      {R"({"object": "Target", "call": "UiProbe.ping", "args": 1})", "args", "unknown key \"args\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    try {
      withButton(c.entry);
      ADD_FAILURE() << "loaded without an error";
    } catch (const ContentError& e) {
      EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
      // The entry sits alone on line 7, after six spaces, and holds the key once.
      const std::string entry = c.entry;
      // The quotes keep the search from matching a value or a longer key. Columns count from 1: in
      // the first case "call" is at index 21, so the error must be at 6 + 21 + 1 = 28.
      const std::size_t col = entry.find("\"" + std::string(c.key) + "\"");
      EXPECT_EQ(e.line, 7);
      EXPECT_EQ(e.column, static_cast<int>(6 + col + 1)) << e.text();
      EXPECT_TRUE(e.file.ends_with("scenes/A.json")) << e.file;
    }
  }
}

TEST_F(UiTest, ClickableNeedsActiveEnabledAndInteractable) {
  withButton("");
  Button& b = button();
  GameObject& canvas = *engine_->findPath("Canvas");
  struct Case {
    bool parentActive, enabled, interactable, clickable;
  };
  // After the all-true row, each row turns off one condition, so each is shown to block the click
  // alone. The parent is switched, not the button itself.
  const Case cases[] = {
      {true, true, true, true},
      {false, true, true, false},
      {true, false, true, false},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    canvas.SetActive(c.parentActive);
    b.setEnabled(c.enabled);
    b.interactable = c.interactable;
    EXPECT_EQ(b.clickable(), c.clickable) << c.parentActive << c.enabled << c.interactable;
  }
}

TEST_F(UiTest, PlatformTypesAndFieldsAreRegistered) {
  struct Case {
    const char* type;
    std::vector<const char*> fields;
  };
  const Case cases[] = {
      {"Text", {"text"}},
      {"Image", {"fillAmount", "sprite", "color"}},
      {"Button", {"onClick", "interactable"}},
      {"Canvas", {"sortOrder"}},
      {"RectLayout", {"anchor", "pivot", "offset", "size"}},
      {"AudioSource", {"clip", "playOnAwake", "loop", "volume"}},
      {"MinimapController", {"target", "height", "zoom", "targetTags"}},
      {"TouchControlRig", {"sticks"}},
  };
  for (const Case& c : cases) {
    const TypeInfo* t = Registry::get().find(c.type);
    // This must be an ASSERT because the type is dereferenced next; the field checks can carry on
    // after a failure.
    ASSERT_NE(t, nullptr) << c.type;
    for (const char* f : c.fields) EXPECT_NE(t->field(f), nullptr) << c.type << "." << f;
  }
}

TEST_F(UiTest, ElementsReadFromContent) {
  Engine& e = load(R"({"objects": [
    {"name": "Bar", "components": [
      {"type": "Image", "fillAmount": 0.25, "sprite": "hp", "color": [1, 0, 0, 0.5]},
      {"type": "RectLayout", "anchor": [0, 1], "offset": [10, -8]},
      {"type": "Text", "text": "Level 3"}
    ]},
    {"name": "Plain", "components": [{"type": "Image"}, {"type": "RectLayout"}]}
  ]})");
  GameObject& bar = *e.findPath("Bar");
  const Image& img = *bar.GetComponent<Image>();
  EXPECT_FLOAT_EQ(img.fillAmount, 0.25f);
  EXPECT_EQ(img.sprite, "hp");
  EXPECT_EQ(img.color, glm::vec4(1, 0, 0, 0.5f));
  const RectLayout& r = *bar.GetComponent<RectLayout>();
  EXPECT_EQ(r.anchor, glm::vec2(0, 1));
  EXPECT_EQ(r.offset, glm::vec2(10, -8));
  // Bar leaves out pivot and size, so these are defaults, kept although other fields of the same
  // component were set.
  EXPECT_EQ(r.pivot, glm::vec2(0.5f, 0.5f));
  EXPECT_EQ(r.size, glm::vec2(100, 30));
  EXPECT_EQ(bar.GetComponent<Text>()->text, "Level 3");

  GameObject& plain = *e.findPath("Plain");
  EXPECT_FLOAT_EQ(plain.GetComponent<Image>()->fillAmount, 1.0f);
  EXPECT_EQ(plain.GetComponent<Image>()->color, glm::vec4(1, 1, 1, 1));
  EXPECT_EQ(plain.GetComponent<RectLayout>()->anchor, glm::vec2(0.5f, 0.5f));
}

}  // namespace
}  // namespace ht
