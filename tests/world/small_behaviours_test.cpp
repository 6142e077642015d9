#include "world/small_behaviours.h"

#include "platform/math/math.h"
#include "world/world_fixture.h"

namespace ht {
namespace {

using nlohmann::json;
using SmallTest = test::WorldTest;

TEST_F(SmallTest, WheelsTurnAFixedAnglePerFrameAndHealthBarsFaceThePlayer) {
  load({{"objects",
         {{{"name", "Fast"}, {"components", {{{"type", "Rotatewheel"}, {"speed", 6}}}}},
          {{"name", "Back"}, {"components", {{{"type", "Rotatewheel"}, {"speed", -6}}}}},
          {{"name", "Idle"}, {"components", {{{"type", "Rotatewheel"}}}}},
          {{"name", "Bar"}, {"position", {0, 2, 0}}, {"components", {{{"type", "helthlookplayer"}, {"Player", "Hero"}}}}},
          {{"name", "Lost"}, {"components", {{{"type", "helthlookplayer"}}}}},
          {{"name", "Hero"}, {"position", {5, 2, 0}}}}}});
  run(15);  // 90 degrees at 6 a frame, whatever the frame time
  glm::vec3 fwd = obj("Fast")->transform().forward();
  EXPECT_NEAR(fwd.y, -1, 1e-4) << "a positive turn about X pitches forward down";
  EXPECT_NEAR(obj("Back")->transform().forward().y, 1, 1e-4);
  EXPECT_EQ(obj("Idle")->transform().rotation(), glm::quat(1, 0, 0, 0));
  EXPECT_NEAR(obj("Bar")->transform().forward().x, 1, 1e-5);
  EXPECT_EQ(obj("Lost")->transform().rotation(), glm::quat(1, 0, 0, 0));
}

}  // namespace
}  // namespace ht
