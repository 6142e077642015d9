/*
 * Drives a gamepad from end to end: values set on a virtual SDL joystick become SDL events, pass
 * through Gamepads, and are read back from the InputState and TouchControls the game polls.
 * VirtualPad holds the device and both state objects, and a press or axis change shows in them
 * after the next pump. PadButton runs one press and release for each row of its mapping table. The
 * other tests cover sticks and triggers, unplugging, and what the buttons mean outside a level.
 */
#include "platform/app/gamepad.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/input/input.h"
#include "platform/touch/touch.h"

namespace ht {
namespace {

// A pad made by SDL's virtual joystick driver, seen through the game
// controller API exactly as a plugged-in one is.
class VirtualPad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pads_.open());
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // SDL gives -1 on failure, the same value index_ has while nothing is attached, so TearDown
    // can run after a failed assertion here.
    index_ = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index_, 0) << SDL_GetError();
    stick_ = SDL_JoystickOpen(index_);
    ASSERT_TRUE(stick_) << SDL_GetError();
    // Attaching queues a device-added event, and pads_ counts the pad once that event has been
    // handled.
    pump();
    ASSERT_EQ(pads_.count(), 1) << "plugged in";
  }
  // Closes the handle before detaching its device. The checks let this run after a SetUp that
  // stopped halfway, or after the unplug test has already done either step.
  void TearDown() override {
    if (stick_) SDL_JoystickClose(stick_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
  }
  // Delivers what the pad did to the game, then latches a frame.
  void pump(bool playing = true) {
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) pads_.handle(e, input_, touch_, nullptr, playing);
    // Comes after the queue is empty, so it sees the pad's final state for this frame, and before
    // the two latches that turn presses into edges.
    pads_.frame(input_, touch_);
    input_.beginFrame();
    touch_.beginFrame();
  }
  // Changes the device alone; the game sees nothing of it until the next pump.
  void press(SDL_GameControllerButton b, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick_, b, down ? 1 : 0), 0) << SDL_GetError();
  }
  void axis(SDL_GameControllerAxis a, Sint16 v) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick_, a, v), 0) << SDL_GetError();
  }

  Gamepads pads_;
  InputState input_;
  TouchControls touch_;
  int index_ = -1;
  SDL_Joystick* stick_ = nullptr;
};

struct Mapping {
  const char* name;
  SDL_GameControllerButton button;
  const char* named;  // a touch button, or null
  Key key;            // a key the hero reads, or None
  int mouse;          // a mouse button, or -1
};
// googletest finds this by argument-dependent lookup; without it a failing case would print the
// struct as raw bytes.
void PrintTo(const Mapping& m, std::ostream* os) { *os << m.name; }

class PadButton : public VirtualPad, public testing::WithParamInterface<Mapping> {};

TEST_P(PadButton, WorksWhatTheOnScreenControlsWorkWhileHeld) {
  const Mapping& m = GetParam();
  press(m.button, true);
  pump();
  EXPECT_TRUE(touch_.keysInUse()) << "the on-screen controls step aside";
  // What each part of the game reads: the touch layer's button, the hero's keys, the back key.
  const auto held = [&](bool edge) {
    // Each row fills exactly one of named, key and mouse, so one branch decides the answer. In a
    // row with two, the later assignment would replace the earlier one.
    bool any = false;
    if (m.named) any = edge ? touch_.buttonDown(m.named) : touch_.button(m.named);
    // Escape is read from input_ and the other keys from touch_, so the StartPauses row takes a
    // path of its own.
    if (m.key == Key::Escape) any = edge ? input_.keyDown(Key::Escape) : input_.key(Key::Escape);
    if (m.key != Key::None && m.key != Key::Escape) any = edge ? touch_.keyDown(m.key) : touch_.key(m.key);
    if (m.mouse >= 0) any = edge ? touch_.mouseButtonDown(m.mouse) : touch_.mouseButton(m.mouse);
    return any;
  };
  // The press is checked as an edge, true in the frame that latched it; the release further down
  // is checked as a level, which has to have dropped.
  EXPECT_TRUE(held(true));
  press(m.button, false);
  pump();
  EXPECT_FALSE(held(false));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PadButton,
    testing::Values(Mapping{"AJumps", SDL_CONTROLLER_BUTTON_A, "Jump", Key::None, -1},
                    Mapping{"XAttacks", SDL_CONTROLLER_BUTTON_X, nullptr, Key::None, 0},
                    Mapping{"YClimbs", SDL_CONTROLLER_BUTTON_Y, nullptr, Key::E, -1},
                    Mapping{"BFlies", SDL_CONTROLLER_BUTTON_B, nullptr, Key::Z, -1},
                    Mapping{"LeftShoulderNextWeapon", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, nullptr, Key::Q, -1},
                    Mapping{"RightShoulderSprints", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, nullptr, Key::LeftShift, -1},
                    Mapping{"UpHammer", SDL_CONTROLLER_BUTTON_DPAD_UP, nullptr, Key::G, -1},
                    Mapping{"RightBomb", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, nullptr, Key::P, -1},
                    Mapping{"DownFire", SDL_CONTROLLER_BUTTON_DPAD_DOWN, nullptr, Key::L, -1},
                    Mapping{"LeftVegetable", SDL_CONTROLLER_BUTTON_DPAD_LEFT, nullptr, Key::H, -1},
                    Mapping{"StartPauses", SDL_CONTROLLER_BUTTON_START, nullptr, Key::Escape, -1}),
    [](const testing::TestParamInfo<Mapping>& i) { return std::string(i.param.name); });

TEST_F(VirtualPad, SticksMoveAndLookAndTriggersAimAndDraw) {
  axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  // SDL counts up as negative on a stick's Y axis, so -32767 is a full push away and has to read
  // as +1.
  axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
  axis(SDL_CONTROLLER_AXIS_RIGHTX, -32767);
  axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  pump();
  EXPECT_FLOAT_EQ(touch_.axis("Horizontal"), 1);
  EXPECT_FLOAT_EQ(touch_.axis("Vertical"), 1) << "pushed away is forward";
  // The look is held to a bound rather than an exact number, but the next line wants input_ and
  // touch_ to agree on it exactly.
  EXPECT_LT(touch_.axis("Mouse X"), -0.5f);
  EXPECT_EQ(input_.pointerAxis("Mouse X"), touch_.axis("Mouse X"));
  EXPECT_TRUE(touch_.mouseButton(1)) << "aim";
  EXPECT_TRUE(touch_.key(Key::C)) << "draw";

  // A small push inside the dead zone is rest; the stick let go stops the look once.
  axis(SDL_CONTROLLER_AXIS_LEFTX, 3000);
  axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
  axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
  pump();
  // 3000 of 32767 is about 0.09 of full travel, and it has to read as exactly 0.
  EXPECT_EQ(touch_.axis("Horizontal"), 0);
  EXPECT_EQ(touch_.axis("Vertical"), 0);
  EXPECT_EQ(touch_.axis("Mouse X"), 0);
  EXPECT_FALSE(touch_.mouseButton(1));
  touch_.setAxis("Mouse X", 0.25f);  // as a mouse or a script leaves it
  // The stick was already centred in the pump before, so this one must not write the axis; a 0
  // written every frame would wipe out the 0.25.
  pump();
  EXPECT_EQ(touch_.axis("Mouse X"), 0.25f) << "a pad at rest leaves other devices' looks alone";
}

TEST_F(VirtualPad, UnpluggingLetsGoOfEverythingItHeldAndPluggingInAgainWorks) {
  press(SDL_CONTROLLER_BUTTON_A, true);
  axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pump();
  ASSERT_TRUE(touch_.button("Jump"));
  SDL_JoystickClose(stick_);
  // Cleared at once so that TearDown does not close the handle a second time.
  stick_ = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0);
  index_ = -1;
  // The test releases neither A nor the stick, so the removal has to clear both.
  pump();
  EXPECT_EQ(pads_.count(), 0);
  EXPECT_FALSE(touch_.button("Jump"));
  EXPECT_EQ(touch_.axis("Horizontal"), 0);

  // Runs open() again on the same pads_ and attaches a fresh device, so opening twice has to
  // succeed.
  SetUp();  // plugged in again
  EXPECT_EQ(pads_.count(), 1);
}

TEST_F(VirtualPad, OutsideALevelTheDpadAndFaceButtonsAttackNothing) {
  press(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  press(SDL_CONTROLLER_BUTTON_A, true);
  press(SDL_CONTROLLER_BUTTON_B, true);
  // With playing false, up no longer gives G and A no longer gives Jump, while B gives Escape in
  // place of the Z it gives in a level.
  pump(false);
  EXPECT_FALSE(touch_.key(Key::G));
  EXPECT_FALSE(touch_.button("Jump"));
  EXPECT_TRUE(input_.keyDown(Key::Escape)) << "B is the back key in the menus";
  press(SDL_CONTROLLER_BUTTON_B, false);
  // The release has to be matched to Escape too, or the menus would see the back key stay held.
  pump(false);
  EXPECT_FALSE(input_.key(Key::Escape));
}

}  // namespace
}  // namespace ht
