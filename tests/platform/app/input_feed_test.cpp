// Whatever a script or device feeds in, the sticks stay within -1..1 and the
// pointer within one screen's motion a frame, and each input reaches the
// listener (a recording) as it reached the game.
#include "platform/app/input_feed.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "platform/touch/touch.h"

namespace ht {
namespace {

struct Heard : InputListener {
  std::vector<std::string> lines;
  void key(Key k, bool held) override { lines.push_back(std::string(keyName(k)) + (held ? " down" : " up")); }
  void mouseButton(int, bool) override {}
  void axis(std::string_view name, float v) override { lines.push_back(std::string(name) + " " + std::to_string(v)); }
  void button(std::string_view, bool) override {}
  void buttonPress(std::string_view) override {}
  void touch(Touch, long long, glm::vec2) override {}
  void pointer(Pointer, float, float) override {}
  void focus(bool) override {}
  void background(bool) override {}
  void network(bool) override {}
  void padButton(int, bool) override {}
  void padAxis(int, float) override {}
};

TEST(InputFeed, AxesAreClampedToWhatAStickOrAPointerCanGive) {
  InputState input;
  TouchControls touch;
  App app;
  InputFeed feed(input, touch, app);
  Heard heard;
  feed.setListener(&heard);
  constexpr float big = std::numeric_limits<float>::max();
  struct Case {
    const char* axis;
    float given, read;
  };
  // The reference screen is 1280x720: 128 and 72 at 0.1 a pixel.
  for (const Case& c : {Case{"Horizontal", big, 1}, Case{"Vertical", -big, -1}, Case{"Horizontal", 0.25f, 0.25f},
                        Case{"Mouse X", big, 128}, Case{"Mouse Y", -big, -72}, Case{"Mouse X", -3.5f, -3.5f}}) {
    feed.axis(c.axis, c.given);
    EXPECT_EQ(touch.axis(c.axis), c.read) << c.axis << " " << c.given;
    if (std::string(c.axis).starts_with("Mouse")) {
      input.beginFrame();
      EXPECT_EQ(input.pointerAxis(c.axis), c.read) << c.axis;
    }
  }
  EXPECT_EQ(heard.lines.front(), "Horizontal 1.000000") << "the listener hears what the game got";
  feed.key(Key::W, true);
  EXPECT_EQ(heard.lines.back(), "W down");
}

}  // namespace
}  // namespace ht
