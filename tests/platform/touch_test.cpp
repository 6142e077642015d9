/*
 * Checks how values from on-screen controls are read, both straight from TouchControls and through
 * CrossInput, which joins them with the device's keys and mouse buttons. Each test writes into its
 * own touch_ and device_, and buttons and keys are read after frame() has latched them; axes need
 * no latching. The last three tests add TouchControlRig components, whose shown or hidden state
 * mutes the screen values at the moment they are read.
 */
#include "platform/touch/touch.h"

#include <gtest/gtest.h>

#include "platform_scene.h"

namespace ht {
namespace {

// Own device and touch states, so nothing leaks into the process-wide ones.
class TouchTest : public testing_platform::SceneTest {
 protected:
  // The static CrossInput and Input calls find these members only through the current pointers, so
  // both must be set before a test reads anything.
  void SetUp() override {
    SceneTest::SetUp();
    InputState::setCurrent(&device_);
    TouchControls::setCurrent(&touch_);
  }
  // Null goes in before the members are destroyed, so the current pointers do not outlast the
  // objects they name.
  void TearDown() override {
    TouchControls::setCurrent(nullptr);
    InputState::setCurrent(nullptr);
    SceneTest::TearDown();
  }
  // Down and up edges move on here, for both states together; a read before it still sees the
  // previous frame's buttons.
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
  // One row for each frame after the tap: the first reports the press, the second the release, the
  // third nothing.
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
  frame();
  EXPECT_TRUE(touch_.button("Fire"));
  EXPECT_FALSE(touch_.buttonDown("Fire"));
  // A tap while held does not make a second press.
  touch_.pressButton("Fire");
  frame();
  EXPECT_FALSE(touch_.buttonDown("Fire"));
  touch_.setButton("Fire", false);
  frame();
  EXPECT_TRUE(touch_.buttonUp("Fire"));
  // A name that was never set reads as not held.
  EXPECT_FALSE(touch_.button("Unknown"));
  EXPECT_FALSE(touch_.buttonDown("Unknown"));
}

TEST_F(TouchTest, AxesStayUntilChanged) {
  touch_.setAxis("Horizontal", 0.75f);
  touch_.setAxis("Mouse X", -3.0f);
  frame();
  frame();
  // Two frames have passed with no new setAxis, so a value is kept and not used up like a delta.
  // The -3 also shows that an axis is not clamped to -1..1, and one never set reads 0.
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Horizontal"), 0.75f);
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Mouse X"), -3.0f);
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Vertical"), 0.0f);
  touch_.setAxis("Horizontal", 0.0f);
  // There is no frame() in between: an axis write shows at once, unlike a button's.
  EXPECT_FLOAT_EQ(CrossInput::GetAxis("Horizontal"), 0.0f);
}

TEST_F(TouchTest, KeysAndMouseCombineDeviceAndScreen) {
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
  // Nothing was released, so the second frame keeps the held state and drops the down edge.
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

  // Muting is decided on reading, so it applies straight after SetActive, with no frame() needed.
  rig->SetActive(false);
  EXPECT_TRUE(TouchControls::muted());
  EXPECT_FLOAT_EQ(touch_.axis("Vertical"), 0.0f);
  EXPECT_FALSE(touch_.button("Jump"));
  EXPECT_FALSE(touch_.buttonDown("Jump"));
  EXPECT_FALSE(touch_.key(Key::E));
  EXPECT_TRUE(touch_.key(Key::Q)) << "the keyboard still works";
  // Reads give 0 meanwhile, yet this write replaces the 1.0 from before; that is why 0.5 appears
  // when the rig is shown again.
  touch_.setAxis("Vertical", 0.5f);  // stored while hidden
  EXPECT_FLOAT_EQ(touch_.axis("Vertical"), 0.0f);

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
  ASSERT_FLOAT_EQ(touch_.axis("Horizontal"), 0.0f);
  e.destroy(rig);
  // A whole engine frame runs before the checks, so the rig need not vanish inside destroy()
  // itself.
  e.frame(1.0 / 60);
  EXPECT_EQ(TouchControlRig::count(), 0);
  EXPECT_FLOAT_EQ(touch_.axis("Horizontal"), -1.0f);
}

// Both rigs are counted though neither is shown. Enabling PadB's rig is enough to let values
// through while PadA stays inactive.
TEST_F(TouchTest, OneShownRigIsEnough) {
  Engine& e = load(R"({"objects": [
    {"name": "PadA", "active": false, "components": [{"type": "TouchControlRig"}]},
    {"name": "PadB", "components": [{"type": "TouchControlRig", "enabled": false}]}
  ]})");
  touch_.setAxis("Horizontal", 1.0f);
  EXPECT_EQ(TouchControlRig::count(), 2);
  EXPECT_FLOAT_EQ(touch_.axis("Horizontal"), 0.0f) << "an inactive object and a disabled rig both count as hidden";
  e.findPath("PadB")->GetComponent<TouchControlRig>()->setEnabled(true);
  EXPECT_FLOAT_EQ(touch_.axis("Horizontal"), 1.0f);
}

}  // namespace
}  // namespace ht
