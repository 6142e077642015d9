/*
 * Checks how SDL input reaches the game: key codes are translated, held keys become movement
 * sticks, and a GameWindow pumps events into InputState, TouchControls and App. OffscreenWindow
 * opens a real window on SDL's offscreen driver and pushes made-up events into SDL's queue. They
 * take effect when pumpEvents drains the queue, and edge reads also need beginFrame after that.
 * The last test clears the driver choice and expects opening to fail when no display is set.
 */
#include "platform/app/window.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

#include <cstdlib>

#include "platform/app/app.h"
#include "platform/gl/gl.h"
#include "platform/touch/touch.h"

namespace ht {
namespace {

struct SdlKey {
  const char* name;
  SDL_Keycode code;
  Key key;
};
void PrintTo(const SdlKey& k, std::ostream* os) { *os << k.name; }

class KeyFromSdl : public testing::TestWithParam<SdlKey> {};

// Compares names rather than enum values, so a failure prints which keys were mixed up.
TEST_P(KeyFromSdl, MapsToTheKeyScriptsName) { EXPECT_EQ(keyName(keyFromSdl(GetParam().code)), keyName(GetParam().key)); }

// Several codes may share one key, as Escape and the phone's back button do, while a code without
// a counterpart has to give Key::None and not a similar key.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyFromSdl,
    testing::Values(SdlKey{"LetterA", SDLK_a, Key::A}, SdlKey{"LetterZ", SDLK_z, Key::Z},
                    SdlKey{"LetterW", SDLK_w, Key::W}, SdlKey{"Digit0", SDLK_0, Key::Alpha0},
                    SdlKey{"Digit9", SDLK_9, Key::Alpha9}, SdlKey{"Space", SDLK_SPACE, Key::Space},
                    SdlKey{"LeftShift", SDLK_LSHIFT, Key::LeftShift}, SdlKey{"RightShift", SDLK_RSHIFT, Key::RightShift},
                    SdlKey{"Escape", SDLK_ESCAPE, Key::Escape}, SdlKey{"PhoneBack", SDLK_AC_BACK, Key::Escape},
                    SdlKey{"Return", SDLK_RETURN, Key::Return}, SdlKey{"KeypadEnter", SDLK_KP_ENTER, Key::Return},
                    SdlKey{"UpArrow", SDLK_UP, Key::UpArrow}, SdlKey{"LeftArrow", SDLK_LEFT, Key::LeftArrow},
                    // Keypad digits are not the main row's: the scene keys ignore them.
                    SdlKey{"KeypadOne", SDLK_KP_1, Key::None}, SdlKey{"F1", SDLK_F1, Key::None},
                    SdlKey{"Unknown", SDLK_UNKNOWN, Key::None}),
    [](const testing::TestParamInfo<SdlKey>& i) { return std::string(i.param.name); });

TEST(KeyboardSticks, OppositeKeysCancelAndArrowsCountLikeLetters) {
  KeyboardSticks s;
  s.set(Key::W, true);
  EXPECT_EQ(s.vertical(), 1);
  // Opposite keys add up: W gives 1, and DownArrow held with it makes 1 - 1 = 0.
  s.set(Key::DownArrow, true);
  EXPECT_EQ(s.vertical(), 0);
  // Letting go of W must not centre the stick, because DownArrow is still held and now counts
  // alone.
  s.set(Key::W, false);
  EXPECT_EQ(s.vertical(), -1);
  s.set(Key::A, true);
  EXPECT_EQ(s.horizontal(), -1);
  s.set(Key::RightArrow, true);
  EXPECT_EQ(s.horizontal(), 0);
  s.set(Key::Q, true);  // not a movement key
  EXPECT_EQ(s.horizontal(), 0);
}

// A real window and context on SDL's offscreen driver, fed events as the OS would.
class OffscreenWindow : public testing::Test {
 protected:
  void SetUp() override {
    // SDL picks its driver when video starts, so this has to come before open. The 1 replaces a
    // value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string err;
    WindowOptions o;
    // The pixel positions in the finger test are worked out for this window size.
    o.width = 64;
    o.height = 48;
    window_ = GameWindow::open(o, err);
    ASSERT_TRUE(window_) << err;
  }
  // SDL_PushEvent copies the event, so a local may be passed. It returns 1 when queued, 0 when a
  // filter dropped it and a negative number on failure.
  void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // Fields not set here stay zero, the repeat flag among them, so each push counts as a first
  // press and not as a key repeat.
  void key(SDL_Keycode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = code;
    push(e);
  }
  void windowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    push(e);
  }
  std::unique_ptr<GameWindow> window_;
  InputState input_;
  TouchControls touch_;
  App app_;
};

TEST_F(OffscreenWindow, HasALoadedContextOfTheAskedSize) {
  EXPECT_TRUE(gl::loaded());
  int w = 0, h = 0;
  window_->drawableSize(w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_NE(window_->contextText().find("OpenGL"), std::string::npos);
}

TEST_F(OffscreenWindow, KeysAndButtonsReachTheFrameAsEdges) {
  key(SDLK_w, true);
  key(SDLK_LSHIFT, true);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_RIGHT;
  push(b);
  ASSERT_TRUE(window_->pumpEvents(input_, touch_, app_));
  input_.beginFrame();
  touch_.beginFrame();
  EXPECT_TRUE(input_.keyDown(Key::W));
  EXPECT_TRUE(input_.key(Key::LeftShift));
  // SDL numbers the right button 3 and the left 1, while the game uses 1 and 0, so this checks the
  // renumbering as well.
  EXPECT_TRUE(input_.mouseButtonDown(1));
  EXPECT_FALSE(input_.mouseButton(0));
  EXPECT_EQ(touch_.axis("Vertical"), 1) << "W pushes the stick forward";

  key(SDLK_w, false);
  ASSERT_TRUE(window_->pumpEvents(input_, touch_, app_));
  // touch_ is not latched this time, yet its axis reads 0 below: a stick is a level that changes
  // with the pump, not an edge.
  input_.beginFrame();
  EXPECT_TRUE(input_.keyUp(Key::W));
  EXPECT_TRUE(input_.key(Key::LeftShift)) << "a key not let go stays held";
  EXPECT_EQ(touch_.axis("Vertical"), 0);
}

TEST_F(OffscreenWindow, SpaceIsTheJumpButtonAndScriptAxesStandWithoutKeys) {
  touch_.setAxis("Horizontal", 0.5f);  // as a script's axis command leaves it
  key(SDLK_SPACE, true);
  ASSERT_TRUE(window_->pumpEvents(input_, touch_, app_));
  touch_.beginFrame();
  EXPECT_TRUE(touch_.buttonDown("Jump"));
  // No movement key changed, so the pump has to leave the axis alone; working it out from the
  // keyboard every time would put 0 over the 0.5.
  EXPECT_EQ(touch_.axis("Horizontal"), 0.5f);
}

TEST_F(OffscreenWindow, FingersAndAFreeMouseWorkOnScreenButtons) {
  Engine engine;
  GameObject* rig = engine.createObject("Rig");
  rig->AddComponent<Canvas>();
  rig->AddComponent<TouchControlRig>();
  GameObject* jump = engine.createObject("Jump");
  jump->transform().SetParent(&rig->transform());
  // Reference pixels scale by 64/1280 here: the window's middle, 22..42 x 14..34.
  jump->AddComponent<RectLayout>()->size = {400, 400};
  jump->AddComponent<TouchButton>()->button = "Jump";
  // A failed assertion in here returns from the lambda, not from the test.
  auto frame = [&] {
    ASSERT_TRUE(window_->pumpEvents(input_, touch_, app_));
    input_.beginFrame();
    touch_.beginFrame();
  };
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 7;
  f.tfinger.x = 0.5f;  // normalised: window pixel 32, 24
  f.tfinger.y = 0.5f;
  push(f);
  frame();
  EXPECT_TRUE(touch_.buttonDown("Jump"));
  // A touch taken by the control must not count as a click too, or tapping Jump would also press
  // the left mouse button.
  EXPECT_FALSE(input_.mouseButton(0));
  // The event is reused with finger id 7 and its old place, so the release belongs to the touch
  // that began on the button.
  f.type = SDL_FINGERUP;
  push(f);
  frame();
  EXPECT_TRUE(touch_.buttonUp("Jump"));

  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.button = SDL_BUTTON_LEFT;
  // Mouse events carry window pixels where finger events carry fractions; 30, 20 lies inside the
  // button's 22..42 x 14..34.
  m.button.x = 30;
  m.button.y = 20;
  push(m);
  frame();
  EXPECT_TRUE(touch_.buttonDown("Jump")) << "the free pointer is a finger on the control";
  EXPECT_FALSE(input_.mouseButton(0));
  // The release and the new press go through one pump, so their order counts: the first ends the
  // hold on Jump, the second lands at x = 2, left of the button's edge at 22.
  m.type = SDL_MOUSEBUTTONUP;
  push(m);
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.x = 2;  // beside the control: an ordinary click
  push(m);
  frame();
  EXPECT_FALSE(touch_.button("Jump"));
  EXPECT_TRUE(input_.mouseButtonDown(0));
}

TEST_F(OffscreenWindow, FocusEventsAreTheAppsAndClosingEndsThePump) {
  windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_TRUE(window_->pumpEvents(input_, touch_, app_));
  EXPECT_FALSE(app_.focused());
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  ASSERT_TRUE(window_->pumpEvents(input_, touch_, app_));
  EXPECT_TRUE(app_.focused());

  SDL_Event q{};
  q.type = SDL_QUIT;
  push(q);
  // The result tells the caller whether to keep running: true in the pumps above, false once a
  // quit event has come through.
  EXPECT_FALSE(window_->pumpEvents(input_, touch_, app_));
}

TEST(GameWindowOpen, RefusesSdlsSilentOffscreenFallback) {
  // With no display and no driver asked for, SDL would pick offscreen: a window nobody sees.
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (display || wayland) GTEST_SKIP() << "a display is reachable here";
  // OffscreenWindow leaves its driver choice in the process's environment. A driver asked for by
  // name is accepted, so the name has to go before the fallback can be tried.
  unsetenv("SDL_VIDEODRIVER");
  std::string err;
  auto w = GameWindow::open(WindowOptions{}, err);
  EXPECT_FALSE(w);
  EXPECT_NE(err.find("cannot open a window"), std::string::npos) << err;
}

}  // namespace
}  // namespace ht
