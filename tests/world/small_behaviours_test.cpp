/*
 * Loads tiny scenes, runs a set number of frames and reads back the transforms and the renderer.
 * Wheels turn by the frame and the flash runs on time, so changing the fixture's frame length
 * would upset the flash's frame counts but not the wheels' 90 degrees.
 */
#include "world/small_behaviours.h"

#include "platform/render/renderer.h"
#include "world/BlastFlash.h"

#include "platform/math/math.h"
#include "world/world_fixture.h"

namespace ht {
namespace {

using nlohmann::json;
using SmallTest = test::WorldTest;

// Bar and Hero share a height, so facing the hero means looking straight along X. Idle has no
// speed and Lost no player: both must keep exactly the rotation they began with.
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

// A blast's flash swells and fades over its duration, then is no longer drawn.
TEST_F(SmallTest, ABlastFlashSwellsFadesAndHides) {
  load({{"objects",
         {{{"name", "Flash"},
           {"components",
            {{{"type", "MeshRenderer"}, {"mesh", "sphere"}},
             {{"type", "BlastFlash"}, {"duration", 1}, {"startSize", 1}, {"endSize", 9}, {"color", {1, 0.5, 0, 1}}}}}}}}});
  // The spent flash is disabled, not destroyed, so this pointer stays good through all the runs.
  auto* r = obj("Flash")->GetComponent<MeshRenderer>();
  ASSERT_NE(r, nullptr);
  run(1);
  const float early = r->size.x, earlyAlpha = r->color.w;
  EXPECT_LT(early, 2);
  EXPECT_GT(earlyAlpha, 0.9f);
  run(30);  // about half way
  EXPECT_GT(r->size.x, early);
  EXPECT_LT(r->color.w, earlyAlpha);
  EXPECT_TRUE(r->enabled());
  // 71 frames in all, about 1.2 s, are past the duration of 1, so the size must have stopped at
  // endSize without overshooting.
  run(40);
  EXPECT_FLOAT_EQ(r->size.x, 9);
  EXPECT_FALSE(r->enabled()) << "a spent flash is not drawn";
}

}  // namespace
}  // namespace ht
