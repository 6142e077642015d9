/*
 * Checks key names and the frame latch of the input state. Raw key and button changes are set at
 * any time but become readable only after beginFrame(), which also works out the down and up edges
 * against the frame before. Keys and mouse buttons follow the same rules, so one table of
 * accessors runs the same latch tests on both. Pointer axes are different: they keep their last
 * value across frames. The last test reads through the free functions, which go to whichever state
 * is installed as current.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ht {
namespace {

// Single letters match in either case, and "Enter" is a second name for Return.
TEST(InputKeyNames, AcceptedNames) {
  struct Case {
    const char* name;
    Key key;
  };
  const Case cases[] = {
      {"A", Key::A},
      {"a", Key::A},
      {"z", Key::Z},
      {"M", Key::M},
      {"0", Key::Alpha0},
      {"9", Key::Alpha9},
      {"Alpha0", Key::Alpha0},
      {"Alpha7", Key::Alpha7},
      {"Space", Key::Space},
      {"LeftShift", Key::LeftShift},
      {"RightShift", Key::RightShift},
      {"LeftControl", Key::LeftControl},
      {"RightControl", Key::RightControl},
      {"LeftAlt", Key::LeftAlt},
      {"Escape", Key::Escape},
      {"Return", Key::Return},
      {"Enter", Key::Return},
      {"Tab", Key::Tab},
      {"Backspace", Key::Backspace},
      {"UpArrow", Key::UpArrow},
      {"DownArrow", Key::DownArrow},
      {"LeftArrow", Key::LeftArrow},
      {"RightArrow", Key::RightArrow},
  };
  for (const Case& c : cases) {
    Key k = Key::None;
    EXPECT_TRUE(keyFromName(c.name, k)) << c.name;
    EXPECT_EQ(k, c.key) << c.name;
  }
}

TEST(InputKeyNames, RefusedNames) {
  // Longer names are case-sensitive, Alpha takes exactly one digit, and the enum's own markers
  // None and Count are no names.
  for (const char* name : {"", "AB", "space", "Alpha", "Alpha10", "AlphaX", "F1", "None", "Count", "-", " A"}) {
    // Starting from a real key shows whether a refused name wrote to the output.
    Key k = Key::Tab;
    EXPECT_FALSE(keyFromName(name, k)) << '"' << name << '"';
    EXPECT_EQ(k, Key::Tab) << "a refused name must leave the output alone: " << name;
  }
}

TEST(InputKeyNames, EveryKeyNameReadsBack) {
  // Walks the enum by number from just after None to just before Count, so a key added between
  // them needs a name that keyFromName also accepts.
  for (int i = static_cast<int>(Key::None) + 1; i < static_cast<int>(Key::Count); ++i) {
    const Key k = static_cast<Key>(i);
    Key back = Key::None;
    ASSERT_TRUE(keyFromName(keyName(k), back)) << i;
    EXPECT_EQ(back, k) << keyName(k);
  }
  EXPECT_STREQ(keyName(Key::Return), "Return");
  // A value that is no key prints as "None", which keyFromName refuses.
  EXPECT_STREQ(keyName(Key::Count), "None");
}

// One frame of a press script: the raw state before the latch, what the frame reads.
struct Step {
  bool raw;
  bool held, down, up;
};

// One kind of input reduced to plain function pointers; the lambdas in the table convert to them
// because they capture nothing.
struct Source {
  const char* what;
  void (*set)(InputState&, bool);
  bool (*held)(const InputState&);
  bool (*down)(const InputState&);
  bool (*up)(const InputState&);
};

const Source kSources[] = {
    {"key", [](InputState& s, bool h) { s.setKey(Key::Space, h); },
     [](const InputState& s) { return s.key(Key::Space); }, [](const InputState& s) { return s.keyDown(Key::Space); },
     [](const InputState& s) { return s.keyUp(Key::Space); }},
    {"mouse", [](InputState& s, bool h) { s.setMouseButton(1, h); },
     [](const InputState& s) { return s.mouseButton(1); }, [](const InputState& s) { return s.mouseButtonDown(1); },
     [](const InputState& s) { return s.mouseButtonUp(1); }},
};

TEST(InputLatch, PressHoldReleaseAcrossFrames) {
  // The press in frame 1 gives held and down, frames 2 and 3 only held, and the release in frame 4
  // only up. Frames 6 and 7 are a press lasting a single frame, which still gives one down and one
  // up.
  const std::vector<Step> script = {
      {false, false, false, false}, {true, true, true, false},   {true, true, false, false},
      {true, true, false, false},   {false, false, false, true}, {false, false, false, false},
      {true, true, true, false},    {false, false, false, true},
  };
  for (const Source& src : kSources) {
    InputState s;
    for (std::size_t f = 0; f < script.size(); ++f) {
      src.set(s, script[f].raw);
      s.beginFrame();
      EXPECT_EQ(src.held(s), script[f].held) << src.what << " frame " << f;
      EXPECT_EQ(src.down(s), script[f].down) << src.what << " frame " << f;
      EXPECT_EQ(src.up(s), script[f].up) << src.what << " frame " << f;
    }
  }
}

TEST(InputLatch, ChangesWaitForTheNextFrame) {
  for (const Source& src : kSources) {
    InputState s;
    // Latches the idle state first, so the press that follows falls between two frames.
    s.beginFrame();
    src.set(s, true);
    EXPECT_FALSE(src.held(s)) << src.what;
    EXPECT_FALSE(src.down(s)) << src.what;
    // A press and release between two latches is never seen.
    src.set(s, false);
    // The latch compares only the raw state at each beginFrame, and that is released both times,
    // so no edge appears.
    s.beginFrame();
    EXPECT_FALSE(src.held(s)) << src.what;
    EXPECT_FALSE(src.down(s)) << src.what;
    EXPECT_FALSE(src.up(s)) << src.what;
  }
}

TEST(InputLatch, KeysAndButtonsAreIndependent) {
  InputState s;
  s.setKey(Key::W, true);
  s.setMouseButton(0, true);
  s.beginFrame();
  // Only the key is released before the second frame. The button stays held, so its down edge from
  // the first frame is over.
  s.setKey(Key::W, false);
  s.beginFrame();
  EXPECT_TRUE(s.keyUp(Key::W));
  EXPECT_FALSE(s.key(Key::S));
  EXPECT_TRUE(s.mouseButton(0));
  EXPECT_FALSE(s.mouseButtonDown(0));
  EXPECT_FALSE(s.mouseButton(2));
}

TEST(InputLatch, OutOfRangeReadsNothing) {
  InputState s;
  for (int b : {-1, 3, 100}) s.setMouseButton(b, true);
  s.setKey(Key::None, true);
  s.setKey(Key::Count, true);
  s.beginFrame();
  for (int b : {-1, 3, 100}) {
    EXPECT_FALSE(s.mouseButton(b)) << b;
    EXPECT_FALSE(s.mouseButtonDown(b)) << b;
    EXPECT_FALSE(s.mouseButtonUp(b)) << b;
  }
  // Checks that the refused writes did not land on a valid button either.
  for (int b = 0; b < InputState::kMouseButtons; ++b) EXPECT_FALSE(s.mouseButton(b)) << b;
  EXPECT_FALSE(s.key(Key::None));
  EXPECT_FALSE(s.keyDown(Key::Count));
}

TEST(InputPointer, AxesKeepTheirValueUntilSetAgain) {
  InputState s;
  s.setPointerAxis("Mouse X", 2.5f);
  s.setPointerAxis("Mouse Y", -1.0f);
  s.setPointerAxis("Horizontal", 9.0f);  // not a pointer axis
  // Two frames pass without a new value and the axes still read the same; a caller that wants zero
  // has to set it.
  s.beginFrame();
  s.beginFrame();
  EXPECT_FLOAT_EQ(s.pointerAxis("Mouse X"), 2.5f);
  EXPECT_FLOAT_EQ(s.pointerAxis("Mouse Y"), -1.0f);
  EXPECT_FLOAT_EQ(s.pointerAxis("Horizontal"), 0.0f);
  EXPECT_FLOAT_EQ(s.pointerAxis("mouse x"), 0.0f);
  s.setPointerAxis("Mouse X", 0.0f);
  EXPECT_FLOAT_EQ(s.pointerAxis("Mouse X"), 0.0f);
}

TEST(InputCurrent, FreeFunctionsReadTheInstalledState) {
  InputState mine;
  // The state is installed by address, so it must be taken out again before the local goes away.
  InputState::setCurrent(&mine);
  mine.setKey(Key::E, true);
  mine.setMouseButton(0, true);
  mine.setPointerAxis("Mouse Y", 4.0f);
  mine.beginFrame();
  EXPECT_TRUE(Input::GetKey(Key::E));
  EXPECT_TRUE(Input::GetKeyDown(Key::E));
  EXPECT_FALSE(Input::GetKeyUp(Key::E));
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 4.0f);
  InputState::setCurrent(nullptr);
  // current() returns a reference even with nothing installed, and it is then a different state
  // from this one.
  EXPECT_NE(&InputState::current(), &mine);
}

}  // namespace
}  // namespace ht
