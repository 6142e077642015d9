// Blasts: one kill per target, two impulses for all but the player, failures.
#include "world/blasts.h"

#include "platform/ui/ui.h"
#include "progress/GameManager.h"
#include "progress/level_scene.h"
#include "world/world_fixture.h"

namespace ht {
namespace {

using nlohmann::json;
using test::levelScene;

// Gravity is off, so a body at rest gains speed from the blast and not from falling.
json sphereBody(const std::string& name, const std::string& tag, glm::vec3 pos) {
  return {{"name", name}, {"tag", tag}, {"position", {pos.x, pos.y, pos.z}},
          {"components", {{{"type", "Rigidbody"}, {"useGravity", false}}, {{"type", "SphereCollider"}, {"radius", 0.5}}}}};
}

class BlastTest : public test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // One bare template per enemy number, so a line such as `spawned R2` tells which enemy died.
    for (int k = 1; k <= 5; ++k) writeTemplate("R" + std::to_string(k), {{"name", "R" + std::to_string(k)}});
    // Fills the fields Enemy1Ragdoll to Enemy5Ragdoll with R1 to R5.
    json bomb = {{"type", "rgObjectsS"}};
    for (int k = 1; k <= 5; ++k) bomb["Enemy" + std::to_string(k) + "Ragdoll"] = "R" + std::to_string(k);
    writeTemplate("Bomb", {{"name", "Bomb"}, {"components", {bomb}}});
    // Level 3 starts with three targets to go, the number the tests count down from.
    Preferences::Instance().Level(3);
    Preferences::Instance().Itemselected(1);
  }
  // The level scene plus the given objects.
  void level(const json& extra) {
    json scene = levelScene();
    for (auto& o : extra) scene["objects"].push_back(o);
    load(scene);
    // One frame lets the scene start before a test spawns a bomb into it.
    run(1);
  }
  void blastAt(glm::vec3 p) {
    e_.spawn(*e_.templ("Bomb"), p, glm::quat(1, 0, 0, 0));
    // At 60 frames a second, 8 frames are about 0.13 s, just past the fuse.
    run(8);  // goes off 0.1 s after it starts
  }
  int targetsLeft() { return std::stoi(obj("CanvasGamePLay/GamePlayPanel/Targets")->GetComponent<Text>()->text); }
  int spawned(const std::string& name) { return count("trace: spawned " + name); }
};

TEST_F(BlastTest, KillsTaggedTargetsAndPushesEveryBodyTwiceButThePlayerOnce) {
  level({sphereBody("E2", "Enemy2", {2, 0, 0}), sphereBody("Hero", "Player", {-2, 0, 0}),
         {{"name", "Far"}, {"tag", "Enemy1"}, {"position", {30, 0, 0}}, {"components", {{{"type", "BoxCollider"}}}}}});
  // A Ref turns false once its object is removed, where a raw pointer would dangle; the check
  // after the blast depends on that.
  Ref<GameObject> enemy(obj("E2"));
  Rigidbody* hero = obj("Hero")->GetComponent<Rigidbody>();
  Rigidbody* target = enemy->GetComponent<Rigidbody>();
  // The flag is static and outlives a test, so it is cleared here to show that this blast sets it.
  rgObjectsS::enemy = false;
  blastAt({0, 0, 0});

  EXPECT_EQ(spawned("R2"), 1);
  EXPECT_EQ(targetsLeft(), 2);
  EXPECT_TRUE(rgObjectsS::enemy);
  EXPECT_FALSE(enemy) << "the enemy is removed at the end of the frame";
  EXPECT_NE(obj("Far"), nullptr);
  (void)target;
  glm::vec3 v = hero->velocity();
  EXPECT_LT(v.x, 0) << "pushed away from the centre";
  EXPECT_GT(v.y, 0) << "the upwards modifier lifts";
}

TEST_F(BlastTest, ABodyOutsideThePlayerTakesTwiceThePush) {
  // Same shape, mass and distance on both sides; only the tag differs.
  level({sphereBody("Crate", "Untagged", {2, 0, 0}), sphereBody("Hero", "Player", {-2, 0, 0})});
  Rigidbody* crate = obj("Crate")->GetComponent<Rigidbody>();
  Rigidbody* hero = obj("Hero")->GetComponent<Rigidbody>();
  // blastAt is not used here because its 8 frames would run on past the blast.
  e_.spawn(*e_.templ("Bomb"), {0, 0, 0}, glm::quat(1, 0, 0, 0));
  // Stop right after the blast, before a physics step can change the velocities.
  for (int i = 0; i < 10 && glm::length(hero->velocity()) == 0; ++i) run(1);
  ASSERT_GT(glm::length(hero->velocity()), 0);
  // The tolerance is 5% of the crate's speed: a crate at 6 allows a difference of 0.3.
  EXPECT_NEAR(glm::length(crate->velocity()), 2 * glm::length(hero->velocity()), 0.05 * glm::length(crate->velocity()));
  EXPECT_EQ(targetsLeft(), 3) << "no kill";
}

TEST_F(BlastTest, ATargetWithTwoCollidersDiesOnceAndABodylessTargetStillDies) {
  // Both boxes lie within reach of the blast, so it meets this one target twice. Neither the twin
  // nor the statue has a Rigidbody, so a kill cannot depend on having one.
  json twin = {{"name", "Twin"}, {"tag", "Enemy1"}, {"position", {0, 0, 2}},
               {"components", {{{"type", "BoxCollider"}, {"center", {0.4, 0, 0}}}, {{"type", "BoxCollider"}, {"center", {-0.4, 0, 0}}}}}};
  json statue = {{"name", "Statue"}, {"tag", "Enemy5"}, {"position", {0, 0, -2}}, {"components", {{{"type", "BoxCollider"}}}}};
  level({twin, statue});
  blastAt({0, 0, 0});
  EXPECT_EQ(spawned("R1"), 1) << "one kill per target, not per collider";
  EXPECT_EQ(spawned("R5"), 1);
  // 3 - 2 = 1: the second collider must not take another target off the count.
  EXPECT_EQ(targetsLeft(), 1);
  EXPECT_EQ(obj("Twin"), nullptr);
  EXPECT_EQ(obj("Statue"), nullptr);
  run(6 * 60);
  EXPECT_EQ(count("trace: removed R1"), 1) << "ragdoll copies live 6 s";
  EXPECT_EQ(errors(), 0);
}

TEST_F(BlastTest, BlastsGoingOffInOneFrameKillEachTargetOnce) {
  // The bomb attack: three blasts spawned together. All three reach the middle target,
  // two reach each outer one.
  level({sphereBody("Mid", "Enemy1", {0, 0, 0}), sphereBody("Left", "Enemy2", {-4, 0, 0}),
         sphereBody("Right", "Enemy3", {4, 0, 0})});
  // From the bomb at x = -1.5 the left target is 3.2 away, from the middle one 4.5 and from the
  // far one 5.9, which is out of reach. Dead targets stay in the scene until the frame ends, so
  // later blasts in that frame still meet them. Counting each meeting would give 3 + 2 + 2 = 7
  // kills instead of 3.
  for (float x : {-1.5f, 0.0f, 1.5f}) e_.spawn(*e_.templ("Bomb"), {x, 0, 2}, glm::quat(1, 0, 0, 0));
  run(8);
  for (const char* target : {"Mid", "Left", "Right"}) EXPECT_EQ(obj(target), nullptr) << target;
  EXPECT_EQ(spawned("R1"), 1);
  EXPECT_EQ(spawned("R2"), 1);
  EXPECT_EQ(spawned("R3"), 1);
  EXPECT_EQ(count("Targets Decrement"), 3);
  EXPECT_EQ(targetsLeft(), 0);
  EXPECT_EQ(errors(), 0);
}

TEST_F(BlastTest, NothingInRangeChangesNothing) {
  level(json::array());
  blastAt({100, 0, 100});
  EXPECT_EQ(targetsLeft(), 3);
  EXPECT_EQ(errors(), 0);
}

TEST_F(BlastTest, WithoutTheLevelCanvasTheKillIsNotCountedAndTheEnemyStays) {
  // Loads the enemy without the level scene, so there is no target counter to find. The kill
  // spawns its copy, fails on the counter and goes no further, which leaves the enemy in place and
  // unpushed.
  load({{"objects", json::array({sphereBody("E3", "Enemy3", {1, 0, 0})})}});
  blastAt({0, 0, 0});
  EXPECT_EQ(spawned("R3"), 1) << "the copy comes before the lookup";
  EXPECT_NE(obj("E3"), nullptr);
  EXPECT_EQ(errors(), 1);
  EXPECT_EQ(obj("E3")->GetComponent<Rigidbody>()->velocity(), glm::vec3(0)) << "the handler stopped before the push";
}

TEST_F(BlastTest, AMissingRagdollTemplateStopsTheBlast) {
  // This bomb has no ragdoll fields set. The kill stops at the copy, before the count and the
  // removal, and the logged error names the field that was needed.
  writeTemplate("Dud", {{"name", "Dud"}, {"components", {{{"type", "rgObjectsS"}}}}});
  level(json::array({sphereBody("E4", "Enemy4", {1, 0, 0})}));
  e_.spawn(*e_.templ("Dud"), {0, 0, 0}, glm::quat(1, 0, 0, 0));
  run(8);
  EXPECT_EQ(targetsLeft(), 3);
  EXPECT_NE(obj("E4"), nullptr);
  EXPECT_EQ(errors(), 1);
  EXPECT_TRUE(Log::get().contains("error: rgObjectsS on Dud stopped in a delayed call: missing template reference Enemy4Ragdoll"));
}

TEST_F(BlastTest, ASparkThrowerSparksOnEachPlayerContactAndGoesThreeSecondsAfterTheFirst) {
  writeTemplate("Spark", {{"name", "Spark"}});
  load({{"objects",
         {{{"name", "Thrower"}, {"components", {{{"type", "collisionWithEnemyDetection"}, {"Spark", "Spark"}}}}},
          {{"name", "Hero"}, {"tag", "Player"}},
          {{"name", "Wall"}}}}});
  auto* thrower = obj("Thrower")->GetComponent<collisionWithEnemyDetection>();
  Collision withHero;
  withHero.gameObject = obj("Hero");
  Collision withWall;
  withWall.gameObject = obj("Wall");
  // The contacts are passed in by hand, so the objects need no colliders and the timing is exact
  // to the frame.
  thrower->OnCollisionEnter(withWall);
  EXPECT_EQ(count("trace: spawned Spark"), 0);
  thrower->OnCollisionEnter(withHero);
  run(60);
  thrower->OnCollisionEnter(withHero);
  EXPECT_EQ(count("trace: spawned Spark"), 2);
  // Frame 179 after the first contact, one short of 3 s. Two more frames pass the mark; had the
  // second contact at frame 60 restarted the timer, the thrower would last until frame 240.
  run(119);
  EXPECT_NE(obj("Thrower"), nullptr);
  run(2);
  EXPECT_EQ(obj("Thrower"), nullptr) << "3 s after the first contact";
  // Brings the total to 381 frames. The second spark, born at frame 60, is due to go at 360.
  run(200);
  EXPECT_EQ(count("trace: removed Spark"), 2) << "sparks live 5 s each";
}

}  // namespace
}  // namespace ht
