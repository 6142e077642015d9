/*
 * Checks how on-screen controls turn into the input that game code reads. Tests write to a touch
 * state and a device state, step both with frame(), then read back through CrossInput, Input or
 * the touch state itself. Button and key changes wait for the next frame(), whereas an axis set by
 * hand reads back at once. The later tests load a rig from JSON and drive it with fingers
 * identified by number, each finger staying with the control it landed on. A hidden rig mutes the
 * screen side and leaves the device side working.
 */
#include "platform/touch/touch.h"

#include <gtest/gtest.h>

#include "platform/platform_scene.h"
#include "platform/ui/ui.h"

namespace ht {
namespace {

// Own device and touch states, so nothing leaks into the process-wide ones.
class TouchTest : public testing_platform::SceneTest {
 protected:
  // Both states become the current ones after the scene is set up, so the static reads in
  // CrossInput and Input land on this fixture's own members.
  void SetUp() override {
    SceneTest::SetUp();
    InputState::setCurrent(&device_);
    TouchControls::setCurrent(&touch_);
  }
  // Steps the input only. The engine does not move, so tests that destroy objects also need a call
  // to the engine's frame().
  void frame() {
    device_.beginFrame();
    touch_.beginFrame();
  }
  InputState device_;
  TouchControls touch_;
};

TEST_F(TouchTest, TappedButtonIsDownForExactlyOneFrame) {
  touch_.pressButton("Jump");
  EXPECT_FALSE(CrossInput::GetButton("Jump")) << "a tap waits for the next frame";
  struct Reads {
    bool held, down, up;
  };
  // One row per frame after the tap: pressed with its down edge, then the up edge alone, then
  // nothing. The tap needs no release call.
  const Reads expect[] = {{true, true, false}, {false, false, true}, {false, false, false}};
  for (std::size_t f = 0; f < std::size(expect); ++f) {
    frame();
    EXPECT_EQ(CrossInput::GetButton("Jump"), expect[f].held) << "frame " << f;
    EXPECT_EQ(CrossInput::GetButtonDown("Jump"), expect[f].down) << "frame " << f;
    EXPECT_EQ(CrossInput::GetButtonUp("Jump"), expect[f].up) << "frame " << f;
  }
}

TEST_F(TouchTest, HeldButtonLatchesEdges) {
  touch_.setButton("Fire", true);
  frame();
  EXPECT_TRUE(touch_.buttonDown("Fire"));
  // The button is still held, but the down edge belonged to the previous frame alone.
  frame();
  EXPECT_TRUE(touch_.button("Fire"));
  EXPECT_FALSE(touch_.buttonDown("Fire"));
  // A tap while held does not make a second press.
  touch_.pressButton("Fire");
  frame();
  EXPECT_FALSE(touch_.buttonDown("Fire"));
  touch_.setButton("Fire", false);
  frame();
  // The tap made during the hold neither delays this release nor hides its up edge.
  EXPECT_TRUE(touch_.buttonUp("Fire"));
  // A name that was never set reads as not pressed; it is not an error.
  EXPECT_FALSE(touch_.button("Unknown"));
  EXPECT_FALSE(touch_.buttonDown("Unknown"));
}

TEST_F(TouchTest, AxesStayUntilChanged) {
  touch_.setAxis("Horizontal", 0.75f);
  // Axis values are kept as given: -3 comes back unchanged, not clamped to -1..1.
  touch_.setAxis("Mouse X", -3.0f);
  frame();
  frame();
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Horizontal"), 0.75f);
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Mouse X"), -3.0f);
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Vertical"), 0.0f);
  touch_.setAxis("Horizontal", 0.0f);
  // Read without a frame() in between: axes change at once, unlike buttons.
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Horizontal"), 0.0f);
}

TEST_F(TouchTest, KeysAndMouseCombineDeviceAndScreen) {
  // One key and one mouse button come from each side, the screen and the device, so the reads
  // below show that CrossInput accepts either source.
  touch_.setVirtualKey(Key::E, true);
  device_.setKey(Key::Q, true);
  touch_.setVirtualMouseButton(0, true);
  device_.setMouseButton(1, true);
  touch_.setVirtualMouseButton(5, true);  // ignored
  frame();
  EXPECT_TRUE(CrossInput::GetKeyDown(Key::E));
  EXPECT_TRUE(CrossInput::GetKeyDown(Key::Q));
  EXPECT_TRUE(CrossInput::GetMouseButtonDown(0));
  EXPECT_TRUE(CrossInput::GetMouseButtonDown(1));
  EXPECT_FALSE(CrossInput::GetMouseButton(2));
  EXPECT_FALSE(CrossInput::GetMouseButton(5));
  EXPECT_FALSE(Input::GetKey(Key::E)) << "on-screen keys are not device keys";
  // In the second frame the held states remain while the down edges are gone, for on-screen keys
  // and mouse buttons just as for named buttons.
  frame();
  EXPECT_TRUE(CrossInput::GetKey(Key::E));
  EXPECT_FALSE(CrossInput::GetKeyDown(Key::E));
  EXPECT_TRUE(CrossInput::GetMouseButton(0));
  EXPECT_FALSE(CrossInput::GetMouseButtonDown(0));
}

TEST_F(TouchTest, HiddenRigSilencesScreenControlsOnly) {
  Engine& e = blank();
  GameObject* rig = e.createObject("TouchRig");
  rig->AddComponent<TouchControlRig>();
  touch_.setAxis("Vertical", 1.0f);
  touch_.setButton("Jump", true);
  touch_.setVirtualKey(Key::E, true);
  device_.setKey(Key::Q, true);
  frame();
  ASSERT_FALSE(TouchControls::muted());
  EXPECT_FLOAT_EQ(touch_.axis("Vertical"), 1.0f);

  rig->SetActive(false);
  // Muting takes effect on the read itself, with no frame() needed after the rig is hidden.
  EXPECT_TRUE(TouchControls::muted());
  EXPECT_FLOAT_EQ(touch_.axis("Vertical"), 0.0f);
  EXPECT_FALSE(touch_.button("Jump"));
  EXPECT_FALSE(touch_.buttonDown("Jump"));
  EXPECT_FALSE(touch_.key(Key::E));
  EXPECT_TRUE(touch_.key(Key::Q)) << "the keyboard still works";
  touch_.setAxis("Vertical", 0.5f);  // stored while hidden
  EXPECT_FLOAT_EQ(touch_.axis("Vertical"), 0.0f);

  // Muting filters reads and leaves the stored values alone, so the axis written meanwhile, the
  // held button and the key all come back. No frame() ran while the rig was hidden.
  rig->SetActive(true);
  EXPECT_FLOAT_EQ(touch_.axis("Vertical"), 0.5f);
  EXPECT_TRUE(touch_.button("Jump"));
  EXPECT_TRUE(touch_.key(Key::E));
}

TEST_F(TouchTest, ValuesPassThroughWithoutAnyRig) {
  Engine& e = blank();
  GameObject* rig = e.createObject("TouchRig");
  rig->AddComponent<TouchControlRig>();
  touch_.setAxis("Horizontal", -1.0f);
  rig->SetActive(false);
  // Confirms that the hidden rig mutes the axis first; otherwise the last check would pass without
  // showing anything.
  ASSERT_FLOAT_EQ(touch_.axis("Horizontal"), 0.0f);
  e.destroy(rig);
  // Lets the engine finish the removal, after which the rig no longer counts.
  e.frame(1.0 / 60);
  EXPECT_EQ(TouchControlRig::count(), 0);
  // Muting needs at least one rig with none of them shown. With a count of zero, the stored value
  // reads through again.
  EXPECT_FLOAT_EQ(touch_.axis("Horizontal"), -1.0f);
}

TEST_F(TouchTest, OneShownRigIsEnough) {
  Engine& e = load(R"({"objects": [
    {"name": "PadA", "active": false, "components": [{"type": "TouchControlRig"}]},
    {"name": "PadB", "components": [{"type": "TouchControlRig", "enabled": false}]}
  ]})");
  touch_.setAxis("Horizontal", 1.0f);
  // The count includes rigs that are hidden, whichever way they were hidden.
  EXPECT_EQ(TouchControlRig::count(), 2);
  EXPECT_FLOAT_EQ(touch_.axis("Horizontal"), 0.0f) << "an inactive object and a disabled rig both count as hidden";
  // Enabling one component unmutes everything, although PadA is still inactive.
  e.findPath("PadB")->GetComponent<TouchControlRig>()->setEnabled(true);
  EXPECT_FLOAT_EQ(touch_.axis("Horizontal"), 1.0f);
}

// ---- the stick's maths ----

struct StickCase {
  const char* name;
  // Position on the screen, with y growing downwards; the test puts the stick's centre at (100,
  // 100) with a radius of 50.
  glm::vec2 finger;
  // Axis values with y growing upwards, so the vertical sign is the opposite of the screen's.
  glm::vec2 expect;
};
// GoogleTest finds this overload by argument type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const StickCase& c, std::ostream* os) { *os << c.name; }

class StickValue : public ::testing::TestWithParam<StickCase> {};

// The offset is divided by the radius, y is flipped, and a result longer than 1 is shortened to
// length 1. The finger at (80, 130) gives (-20, 30) / 50, so (-0.4, -0.6), which is inside the
// circle. The one at (200, 0) gives (2, 2), which keeps its direction and becomes about (0.707,
// 0.707).
TEST_P(StickValue, OffsetOverRadiusClampedToTheCircle) {
  const glm::vec2 v = stickValue({100, 100}, 50, GetParam().finger);
  EXPECT_NEAR(v.x, GetParam().expect.x, 1e-6f);
  EXPECT_NEAR(v.y, GetParam().expect.y, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Touch, StickValue,
    ::testing::Values(StickCase{"Centre", {100, 100}, {0, 0}}, StickCase{"HalfRight", {125, 100}, {0.5f, 0}},
                      StickCase{"UpOnScreenIsPositive", {100, 50}, {0, 1}},
                      StickCase{"DownAndLeft", {80, 130}, {-0.4f, -0.6f}},
                      StickCase{"FarOutClampsToOne", {100, 400}, {0, -1}},
                      StickCase{"DiagonalClampsToTheCircle", {200, 0}, {0.70710678f, 0.70710678f}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- fingers on a rig ----

// A rig on the reference screen: a stick at the bottom left (centre 200,600,
// radius 100), a look pad over the right half, and a jump button, a Q button
// and an attack button on top of the pad.
class TouchFingers : public TouchTest {
 protected:
  void SetUp() override {
    TouchTest::SetUp();
    // Order matters among the children: the look pad comes first and the buttons after it, so
    // where they overlap a finger reaches the button. The pad covers x 640..1280 over the full
    // height, with all three buttons inside it.
    load(R"({"objects": [{"name": "Rig", "components": [{"type": "Canvas"}, {"type": "TouchControlRig"}], "children": [
      {"name": "Look", "components": [{"type": "RectLayout", "anchor": [0.75, 0.5], "size": [640, 720]},
                                      {"type": "TouchLookArea"}]},
      {"name": "Stick", "components": [{"type": "RectLayout", "anchor": [0, 0], "pivot": [0, 0],
                                        "offset": [100, 20], "size": [200, 200]},
                                       {"type": "TouchStick", "knob": "Rig/Stick/Knob"}],
       "children": [{"name": "Knob", "components": [{"type": "RectLayout", "size": [50, 50]}]}]},
      {"name": "Jump", "components": [{"type": "RectLayout", "anchor": [0.9, 0.2], "size": [100, 100]},
                                      {"type": "TouchButton", "button": "Jump"}]},
      {"name": "Weapon", "components": [{"type": "RectLayout", "anchor": [0.75, 0.2], "size": [100, 100]},
                                        {"type": "TouchButton", "key": "Q"}]},
      {"name": "Attack", "components": [{"type": "RectLayout", "anchor": [0.6, 0.2], "size": [100, 100]},
                                        {"type": "TouchButton", "mouseButton": 0}]}
    ]}]})");
  }
  // Finger positions count y from the top, layouts from the bottom. The stick's box spans 20..220
  // from the bottom, so its centre is 120 up, at 720 - 120 = 600.
  static constexpr glm::vec2 kStick{200, 600};
  // The centre of the button: 0.9 of 1280 across, and 0.2 of 720 up from the bottom, which is 576
  // from the top. The two points below are worked out the same way.
  static constexpr glm::vec2 kJump{1152, 576};
  static constexpr glm::vec2 kWeapon{960, 576};
  static constexpr glm::vec2 kAttack{768, 576};
};

TEST_F(TouchFingers, StickAndButtonAtOnceByFingerId) {
  touch_.touchDown(1, kStick);
  // Over the radius of 100 this is 0.5 to the right and 0.8 up. Its length is about 0.94, so no
  // clamping changes the numbers.
  touch_.touchMove(1, kStick + glm::vec2(50, -80));
  touch_.touchDown(2, kJump);
  frame();
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Horizontal"), 0.5f);
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Vertical"), 0.8f);
  EXPECT_TRUE(CrossInput::GetButtonDown("Jump"));
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Mouse X"), 0.0f) << "a finger on a button does not look around";
  EXPECT_FLOAT_EQ(engine_->findPath("Rig/Stick/Knob")->GetComponent<RectLayout>()->offset.y, 80.0f)
      << "the knob follows the finger";

  // The stick finger goes up; the button finger is still held, and moving it
  // off the button keeps it there.
  touch_.touchUp(1, kStick);
  // The finger stays bound to the button it landed on, so its later position does not matter.
  // Lifting it at this far point still releases Jump.
  touch_.touchMove(2, {10, 10});
  frame();
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Vertical"), 0.0f);
  EXPECT_TRUE(CrossInput::GetButton("Jump"));
  EXPECT_FALSE(CrossInput::GetButtonDown("Jump"));
  touch_.touchUp(2, {10, 10});
  frame();
  EXPECT_TRUE(CrossInput::GetButtonUp("Jump"));
}

TEST_F(TouchFingers, ButtonsDriveKeysAndMouseAndATapShowsForOneFrame) {
  touch_.touchDown(3, kWeapon);
  // The press must still be seen in the next frame, as with pressButton(), or quick taps between
  // two frames would be lost.
  touch_.touchUp(3, kWeapon);  // up before any frame saw it
  touch_.touchDown(4, kAttack);
  frame();
  EXPECT_TRUE(CrossInput::GetKeyDown(Key::Q));
  EXPECT_TRUE(CrossInput::GetMouseButtonDown(0));
  EXPECT_FALSE(Input::GetKey(Key::Q)) << "not a device key";
  // The tapped key is over after its one frame, while the attack finger is still down and keeps
  // its mouse button held.
  frame();
  EXPECT_FALSE(CrossInput::GetKey(Key::Q));
  EXPECT_TRUE(CrossInput::GetMouseButton(0));
}

TEST_F(TouchFingers, TwoFingersOnOneButtonHoldItUntilTheLastGoesUp) {
  touch_.touchDown(1, kJump);
  // The button reaches 50 px from its centre each way, so this second finger lands on it too.
  touch_.touchDown(2, kJump + glm::vec2(20, 20));
  frame();
  touch_.touchUp(1, kJump);
  frame();
  // One finger remains, so the button stays held; only the last one to lift releases it.
  EXPECT_TRUE(CrossInput::GetButton("Jump"));
  touch_.touchUp(2, kJump);
  frame();
  EXPECT_FALSE(CrossInput::GetButton("Jump"));
}

TEST_F(TouchFingers, LookPadReadsTheMotionOfEachFrameOnly) {
  // Lands on the pad itself: x is past 640, and y 300 is well above the buttons, which begin at
  // 526.
  touch_.touchDown(5, {700, 300});
  touch_.touchMove(5, {720, 300});
  touch_.touchMove(5, {730, 280});
  // Both moves add up within the frame: from (700, 300) to (730, 280) is 30 px right and 20 px up,
  // giving 3 and 2 at 0.1 per pixel.
  frame();
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Mouse X"), 3.0f);  // 30 pixels at 0.1
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Mouse Y"), 2.0f) << "up is positive";
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 3.0f) << "the finger is the pointer too";
  frame();
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Mouse X"), 0.0f) << "a still finger reads 0";
  touch_.setAxis("Mouse X", 0.5f);  // someone else's value stands while the finger is still
  // The pad must not write 0 again in every still frame, or it would wipe out a value set by other
  // code.
  frame();
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Mouse X"), 0.5f);
}

TEST_F(TouchFingers, HiddenRigTakesNoFingersAndLetsGoOfHeldOnes) {
  // A full radius below the centre, which gives exactly -1 on the vertical axis.
  touch_.touchDown(1, kStick + glm::vec2(0, 100));
  touch_.touchDown(2, kJump);
  frame();
  ASSERT_FLOAT_EQ(CrossInput::GetAxis("Vertical"), -1.0f);
  GameObject* rig = engine_->findPath("Rig");
  rig->SetActive(false);
  // This frame, run while the rig is hidden, is where the held fingers lose their controls.
  // Showing the rig again does not give them back.
  frame();
  // Not even the look pad under the button is found while the rig is hidden.
  EXPECT_EQ(touch_.controlAt(kJump), nullptr);
  touch_.touchDown(3, kWeapon);
  rig->SetActive(true);
  frame();
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Vertical"), 0.0f) << "the stick sprang back";
  EXPECT_FALSE(CrossInput::GetButton("Jump")) << "a finger let go of stays let go of";
  EXPECT_FALSE(CrossInput::GetKey(Key::Q)) << "a finger landing while hidden works nothing";
  // The finger itself is still tracked as down; only its tie to the button is gone.
  EXPECT_TRUE(touch_.fingerDown(2));
}

TEST_F(TouchFingers, RemovedButtonUnderAFingerLetsGo) {
  touch_.touchDown(1, kJump);
  frame();
  engine_->destroy(engine_->findPath("Rig/Jump"));
  // The engine's frame completes the removal, and the input frame after it must then let the
  // button go although the finger never lifted.
  engine_->frame(1.0 / 60);
  frame();
  EXPECT_FALSE(CrossInput::GetButton("Jump"));
  // With the button gone, the same point reaches the pad that lay beneath it.
  EXPECT_EQ(touch_.controlAt(kJump), engine_->findPath("Rig/Look")->GetComponent<TouchLookArea>());
}

TEST_F(TouchFingers, BadKeyOrMouseButtonIsAContentError) {
  // Each pair holds a field to splice into the JSON and the text its error must contain.
  const std::pair<const char*, const char*> cases[] = {{R"("key": "Kay")", "unknown key \"Kay\""},
                                                       {R"("mouseButton": 3)", "a mouse button is 0, 1 or 2"}};
  for (auto [field, message] : cases) {
    try {
      load(std::string(R"({"objects": [{"name": "B", "components": [{"type": "TouchButton", )") + field + "}]}]}");
      // Reached only if load() did not throw, which would mean the bad value was accepted.
      ADD_FAILURE() << field << " loaded";
    } catch (const ContentError& e) {
      EXPECT_NE(e.text().find(message), std::string::npos) << e.text();
      EXPECT_NE(e.text().find("A.json:1:"), std::string::npos) << e.text();
    }
  }
}

}  // namespace
}  // namespace ht
