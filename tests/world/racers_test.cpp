// Racers drive from waypoint to waypoint; rings count only in order.
#include "world/racers.h"

#include "world/world_fixture.h"

namespace ht {
namespace {

using nlohmann::json;

// The box is 1 thick around y -0.5, so its top is at y 0, and it reaches 200 units each way.
json floor() {
  return {{"name", "Floor"}, {"components", {{{"type", "BoxCollider"}, {"size", {400, 1, 400}}, {"center", {0, -0.5, 0}}}}}};
}
// The capsule's foot is at the origin, and the racer starts 0.05 above the floor. The body's own
// gravity is off because BikesAI has a gravity value of its own.
json racer(const std::string& target) {
  return {{"name", "Racer"}, {"tag", "Bike"}, {"position", {0, 0.05, 0}},
          {"components",
           {{{"type", "CharacterController"}, {"radius", 0.5}, {"height", 1.6}, {"center", {0, 0.8, 0}}},
            {{"type", "Rigidbody"}, {"useGravity", false}},
            {{"type", "BikesAI"}, {"BikesTarget", target}}}}};
}
// The trigger stands on the floor and reaches 3 units either side of its position, so a waypoint
// at z 10 begins at z 7. A null next leaves NextRing out, which makes it the last one.
json waypoint(const std::string& name, glm::vec3 p, const json& next, float speed = 30, float gravity = 15) {
  json t = {{"type", "TaretsForAI"}, {"BikeTag", "Bike"}, {"BikeSpeed", speed}, {"gravity", gravity}};
  if (!next.is_null()) t["NextRing"] = next;
  return {{"name", name}, {"position", {p.x, p.y, p.z}},
          {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {6, 4, 6}}, {"center", {0, 2, 0}}}, t}}};
}

using RacerTest = test::WorldTest;

// With the starting factor of 30 the racer should do 15 units a second, and 60 frames are one
// second. Far lies beyond the floor's edge, but the racer covers only about 30 units here.
TEST_F(RacerTest, DrivesAtHalfItsSpeedFactorTowardsTheWaypoint) {
  load({{"objects", {floor(), racer("Far"), {{"name", "Far"}, {"position", {0, 0, 300}}}}}});
  run(60);  // settle on the ground
  auto* mover = obj("Racer")->GetComponent<CharacterController>();
  EXPECT_TRUE(mover->isGrounded());
  float z0 = obj("Racer")->transform().position().z;
  run(60);
  EXPECT_NEAR(obj("Racer")->transform().position().z - z0, 15.0f, 0.6f);
  EXPECT_NEAR(obj("Racer")->transform().position().y, 0.0f, 0.15f);
}

// W1 hands on 40 and 12, which differ from the helper's defaults of 30 and 15, so a value that was
// not passed on shows. Other sits inside W1 from the start, so only its tag can keep it unchanged.
TEST_F(RacerTest, WaypointsHandOnTargetSpeedAndGravityAndTheLastOneStops) {
  load({{"objects",
         {floor(), racer("Course/W1"),
          {{"name", "Course"},
           {"children", {waypoint("W1", {0, 0, 10}, "Course/W2", 40, 12), waypoint("W2", {0, 0, 30}, nullptr)}}},
          {{"name", "Other"}, {"tag", "Car"}, {"position", {0, 0.05, 10}},
           {"components", {{{"type", "CharacterController"}}, {{"type", "BikesAI"}, {"BikesTarget", "Course/W1"}}}}}}}});
  auto* ai = obj("Racer")->GetComponent<BikesAI>();
  auto* other = obj("Other")->GetComponent<BikesAI>();
  // Stops on the very frame of the handover; the cap of 120 frames turns a racer that never
  // arrives into a failed assertion instead of a hang.
  for (int i = 0; i < 120 && ai->BikesTarget.get() != &obj("Course/W2")->transform(); ++i) run(1);
  ASSERT_EQ(ai->BikesTarget.get(), &obj("Course/W2")->transform());
  EXPECT_EQ(ai->maxForwardSpeed, 40);
  EXPECT_EQ(ai->gravity, 12);
  EXPECT_EQ(other->maxForwardSpeed, 30) << "another tag passes unchanged";
  float z0 = obj("Racer")->transform().position().z;
  // Half of 40 for half a second is 10 units, which ends well short of W2's trigger at z 27.
  run(30);
  EXPECT_NEAR(obj("Racer")->transform().position().z - z0, 10.0f, 0.6f) << "20 units a second";
  for (int i = 0; i < 240 && ai->maxForwardSpeed != 0; ++i) run(1);
  EXPECT_EQ(ai->maxForwardSpeed, 0);
  EXPECT_TRUE(obj("Racer")->GetComponent<Rigidbody>()->isKinematic);
  float z1 = obj("Racer")->transform().position().z;
  run(60);
  EXPECT_NEAR(obj("Racer")->transform().position().z, z1, 0.2f) << "no more forward drive once grounded";
}

TEST_F(RacerTest, ARemovedTargetLeavesTheRacerStillAndLoggingEveryFrame) {
  load({{"objects", {floor(), racer("Flag"), {{"name", "Flag"}, {"position", {0, 0, 50}}}}}});
  run(30);
  e_.destroy(obj("Flag"));
  // The racer still has its target during this frame, so it logs nothing yet: 11 frames follow the
  // destroy but 10 messages are expected.
  run(1);
  glm::vec3 p = obj("Racer")->transform().position();
  run(10);
  EXPECT_EQ(obj("Racer")->transform().position(), p);
  EXPECT_EQ(count("Bike Null"), 10);
  EXPECT_EQ(obj("Racer")->GetComponent<BikesAI>()->gravity, 0);
}

// Three rings stand at z 10, 20 and 30, and the hero waits at x 20, clear of them all. Only the
// first ring starts active, so each later one depends on its predecessor to switch it on.
class RingTest : public test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    auto ring = [](int i, bool last) {
      json t = {{"type", "RingTrigger"}};
      if (!last) t["NextRing"] = "Ring" + std::to_string(i + 1);
      return json{{"name", "Ring" + std::to_string(i)}, {"active", i == 1}, {"tag", i == 1 ? "FirstRing" : "Untagged"},
                  {"position", {0, 0, 10 * i}},
                  {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {3, 3, 1}}}, t}}};
    };
    load({{"objects",
           {ring(1, false), ring(2, false), ring(3, true),
            {{"name", "Arrow"}, {"tag", "Arrow"}, {"components", {{{"type", "ArrowPointer"}}}}},
            {{"name", "Hero"}, {"tag", "Player"}, {"position", {20, 0, 0}},
             {"components", {{{"type", "Rigidbody"}, {"useGravity", false}}, {{"type", "SphereCollider"}}}}}}}});
    run(1);
  }
  // Puts the hero in the ring and back out, with three frames each time for the physics to notice.
  // The ring may be destroyed in the first run, so r must not be used after it.
  void pass(const std::string& ring) {
    GameObject* r = e_.findPath(ring);
    ASSERT_NE(r, nullptr);
    obj("Hero")->transform().setPosition(r->transform().position());
    run(3);
    obj("Hero")->transform().setPosition({20, 0, 0});
    run(3);
  }
};

TEST_F(RingTest, RingsCountInOrderAndTheLastHidesTheArrow) {
  EXPECT_EQ(ArrowPointer::Target.get(), obj("Ring1"));
  // Switched on by hand, so that the order of the rings is tested and not merely that an inactive
  // ring ignores the hero.
  obj("Ring2")->SetActive(true);
  pass("Ring2");
  EXPECT_NE(obj("Ring2"), nullptr) << "out of turn: nothing happens";
  EXPECT_EQ(ArrowPointer::Target.get(), obj("Ring1"));
  // Off again, so that finding it active later proves Ring1 did it.
  obj("Ring2")->SetActive(false);

  pass("Ring1");
  EXPECT_EQ(obj("Ring1"), nullptr);
  EXPECT_TRUE(obj("Ring2")->activeSelf());
  EXPECT_EQ(ArrowPointer::Target.get(), obj("Ring2"));
  // A dot product above 0.999 allows an error of about 2.6 degrees.
  glm::vec3 toRing = glm::normalize(obj("Ring2")->transform().position() - obj("Arrow")->transform().position());
  EXPECT_GT(glm::dot(obj("Arrow")->transform().forward(), toRing), 0.999f) << "the arrow points at the next ring";

  // Ring3 is inactive until Ring2 has been passed, so these two can't be swapped.
  pass("Ring2");
  pass("Ring3");
  EXPECT_EQ(obj("Ring3"), nullptr);
  EXPECT_FALSE(obj("Arrow")->activeSelf());
}

}  // namespace
}  // namespace ht
